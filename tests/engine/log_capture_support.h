#pragma once
// Collects the log's messages while alive, from any thread, for tests that
// check what a step reported.

#include <mutex>
#include <string>
#include <vector>

#include <ox/log.h>

namespace log_capture {

class LogCapture {
public:
    LogCapture()
    {
        ox::flushStartupMessages();
        // A marker, so a message equal to the last one before is not dropped
        // as a repeat.
        ox::logInfo("log capture %p", static_cast<void*>(this));
        ox::subscribeLog(this, &LogCapture::receive);
    }
    ~LogCapture() { ox::unsubscribeLog(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Messages that contain the text.
    int count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (const std::string& m : messages)
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.size();
    }

private:
    static void receive(void* context, ox::LogType, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->messages.emplace_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> messages;
};

} // namespace log_capture
