#pragma once
// The lines the core log said while a test's capture lived: all of them, or
// only warnings and errors. Engine threads log too, so the lines are guarded.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <ox/log.h>

namespace test_support {

class LogCapture {
public:
    enum class Levels { WarningsAndErrors, All };

    explicit LogCapture(Levels levels = Levels::WarningsAndErrors) : levels_(levels)
    {
        ox::subscribeLog(this, &LogCapture::receive);
        // Until then the log keeps what it is told for its first subscriber.
        ox::flushStartupMessages();
        // The log drops a message equal to the one before it: a marker keeps
        // the first line of this test from being taken for a repeat of the
        // last line of an earlier one.
        ox::logInfo("log capture %p", static_cast<void*>(this));
        std::lock_guard lock(mutex_);
        lines.clear();
    }
    ~LogCapture() { ox::unsubscribeLog(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether a captured line holds the text.
    bool has(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // The captured lines, one per line.
    std::string all()
    {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        return text;
    }

    // Read it once the code under test has stopped logging.
    std::vector<std::string> lines;

private:
    static void receive(void* context, ox::LogType type, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        if (self->levels_ == Levels::WarningsAndErrors && type != ox::LogType::Error && type != ox::LogType::Warning)
            return;
        std::lock_guard lock(self->mutex_);
        self->lines.emplace_back(text);
    }

    Levels levels_;
    std::mutex mutex_;
};

} // namespace test_support
