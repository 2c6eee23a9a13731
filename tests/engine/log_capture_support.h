#pragma once
// Collects the log's messages while alive, from any thread, for tests that
// check what a step reported.

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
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
        for (const auto& [type, m] : messages)
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Messages of the type that contain the text.
    int count(const std::string& text, ox::LogType type)
    {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (const auto& [t, m] : messages)
            n += t == type && m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Every message of the types, in order.
    std::vector<std::string> texts(std::initializer_list<ox::LogType> types)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> out;
        for (const auto& [t, m] : messages)
            for (ox::LogType wanted : types)
                if (t == wanted)
                    out.push_back(m);
        return out;
    }

    size_t size()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.size();
    }

private:
    static void receive(void* context, ox::LogType type, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->messages.emplace_back(type, text);
    }
    std::mutex mutex;
    std::vector<std::pair<ox::LogType, std::string>> messages;
};

} // namespace log_capture
