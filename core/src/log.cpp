// The process-wide log: repeat suppression, the start-up buffer and its replay,
// subscribers, and the coloured console output used while nobody listens.

#include <ox/log.h>

#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "load_time.h"
#include "text_util.h"

namespace ox {

namespace {

using impl::LoadTimeTables;

// After the replay nobody reads the start-up buffer again; it only has to stay
// bounded while no subscriber listens. When it reaches this many records the
// older half is dropped.
constexpr u64 kBufferCapAfterFlush = 1024;

// Set while this thread holds the log lock. The lock is not recursive, so a
// subscriber that logs would otherwise deadlock: its nested message is dropped,
// and its subscribe or unsubscribe works on the table directly (the lock is
// already held by this thread).
thread_local bool t_holdingLog = false;

class LogGuard {
public:
    explicit LogGuard(LoadTimeTables& t) : m_lock(t.logLock) { t_holdingLog = true; }
    ~LogGuard() { t_holdingLog = false; }
    LogGuard(const LogGuard&) = delete;
    LogGuard& operator=(const LogGuard&) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
};

// ---- console --------------------------------------------------------------------

// -1: colours when standard output is a terminal; 0: never; 1: always.
std::atomic<int> g_colorMode{-1};
// Set once a colour has been written: only then is there something to restore.
std::atomic<bool> g_colorSaved{false};

bool colorsWanted()
{
    const int mode = g_colorMode.load(std::memory_order_relaxed);
    if (mode >= 0)
        return mode == 1;
    return ::isatty(STDOUT_FILENO) == 1;
}

const char* colorSequence(ConsoleColor color)
{
    switch (color) {
    case ConsoleColor::Default:
        return "\x1b[0m";
    case ConsoleColor::Red:
        return "\x1b[91m"; // bright red
    case ConsoleColor::Yellow:
        return "\x1b[93m"; // bright yellow
    case ConsoleColor::Cyan:
        return "\x1b[96m"; // bright cyan
    }
    return nullptr;
}

const char* tagOf(LogType type)
{
    switch (type) {
    case LogType::Info:
        return "[INFO]";
    case LogType::Warning:
        return "[WARN]";
    case LogType::Error:
        return "[ERROR]";
    default:
        return nullptr;
    }
}

ConsoleColor colorOf(LogType type)
{
    switch (type) {
    case LogType::Info:
        return ConsoleColor::Cyan;
    case LogType::Warning:
        return ConsoleColor::Yellow;
    default:
        return ConsoleColor::Red;
    }
}

void printTagged(LogType type, const char* text)
{
    setConsoleColor(colorOf(type));
    std::printf("%s", tagOf(type));
    resetConsoleColor();
    std::printf(" %s\n", text);
}

void printToConsole(LogType type, const String& text)
{
    switch (type) {
    case LogType::Info:
    case LogType::Warning:
    case LogType::Error:
        printTagged(type, text.buf());
        break;
    case LogType::Custom: {
        // A leading kind tag is coloured like the message of that kind.
        const char* s = text.buf();
        for (LogType t : {LogType::Info, LogType::Warning, LogType::Error}) {
            const String tag(tagOf(t));
            if (text.len() >= tag.len() && String(s, tag.len()) == tag) {
                printTagged(t, s + tag.len());
                return;
            }
        }
        std::printf("%s\n", s);
        break;
    }
    default:
        break;
    }
}

// ---- delivery -------------------------------------------------------------------

// Calls every subscriber in table order. The contexts are gathered first so a
// callback that unsubscribes (itself or another) does not disturb the walk.
void deliver(LoadTimeTables& t, LogType type, const String& text)
{
    ds::Vector<void*> contexts;
    t.logSubscribers.forEach([&](void* context, LogCallback) { contexts.push_back(context); });
    for (void* context : contexts) {
        const LogCallback* cb = t.logSubscribers.find(context);
        if (cb && *cb)
            (*cb)(context, type, text.buf());
    }
}

void keepInBuffer(LoadTimeTables& t, LogType type, const String& text)
{
    ds::Vector<impl::LogRecord>& buffer = t.logStartupBuffer;
    if (t.logFlushed && buffer.size() >= kBufferCapAfterFlush) {
        ds::Vector<impl::LogRecord> kept;
        kept.reserve(kBufferCapAfterFlush);
        for (u64 i = buffer.size() - kBufferCapAfterFlush / 2; i < buffer.size(); ++i)
            kept.push_back(buffer[i]);
        buffer = std::move(kept);
    }
    buffer.push_back(impl::LogRecord{type, text});
}

// ---- formatting -----------------------------------------------------------------

// A message that cannot be formatted (or allocated) is logged empty: logging
// never throws on its own account.
String formatText(const char* format, va_list args) { return impl::FormattedText(format, args).text(); }

String timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!::localtime_r(&now, &local))
        local = std::tm{};
    char buf[64];
    const u64 n = std::strftime(buf, sizeof(buf), "%d-%m-%Y %I:%M:%S", &local);
    return n ? String(buf, n) : String();
}

} // namespace

namespace impl {
void setConsoleColorMode(int mode) { g_colorMode.store(mode < 0 ? -1 : (mode ? 1 : 0), std::memory_order_relaxed); }
} // namespace impl

// ---- central entry ----------------------------------------------------------------

void logMessage(LogType type, const String& text)
{
    if (t_holdingLog)
        return; // logged from inside a subscriber: dropped
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return; // the log is gone (unload has begun)
    LogGuard guard(*t);
    if (text == t->logPrevious)
        return;
    t->logPrevious = text;
    if (text.isEmpty())
        return;
    if (t->logFlushed && !t->logSubscribers.empty()) {
        deliver(*t, type, text);
        return;
    }
    keepInBuffer(*t, type, text);
    printToConsole(type, text);
}

void logMessagev(LogType type, const char* format, va_list args) { logMessage(type, formatText(format, args)); }

void logMessageTsv(LogType type, const char* format, va_list args)
{
    const String message = formatText(format, args);
    logMessage(type, String("[") + timeStamp() + "] " + message);
}

void logMessage(LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logMessagev(type, format, args);
    va_end(args);
}

#define OX_LOG_FORWARD(name, type, fn)   \
    void name(const char* format, ...)   \
    {                                    \
        va_list args;                    \
        va_start(args, format);          \
        fn(type, format, args);          \
        va_end(args);                    \
    }

OX_LOG_FORWARD(logInfo, LogType::Info, logMessagev)
OX_LOG_FORWARD(logWarning, LogType::Warning, logMessagev)
OX_LOG_FORWARD(logError, LogType::Error, logMessagev)
OX_LOG_FORWARD(logCustom, LogType::Custom, logMessagev)
OX_LOG_FORWARD(logInfoTs, LogType::Info, logMessageTsv)
OX_LOG_FORWARD(logWarningTs, LogType::Warning, logMessageTsv)
OX_LOG_FORWARD(logErrorTs, LogType::Error, logMessageTsv)
OX_LOG_FORWARD(logCustomTs, LogType::Custom, logMessageTsv)

#undef OX_LOG_FORWARD

void logBanner(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const String m = formatText(format, args);
    va_end(args);
    const i64 n = (78 - static_cast<i64>(m.len())) / 2;
    if (n < 1) {
        logMessage(LogType::Custom, String("==== ") + m + " ====");
        return;
    }
    const String bar('=', static_cast<u64>(n));
    logMessage(LogType::Custom, bar + " " + m + " " + bar);
}

void logSeparator() { logMessage(LogType::Custom, String('=', 80)); }

void logNewLine() { logMessage(LogType::Custom, String()); }

// ---- subscribers and start-up replay -----------------------------------------------

void subscribeLog(void* context, LogCallback callback)
{
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return;
    if (t_holdingLog) {
        t->logSubscribers.set(context, callback);
        return;
    }
    LogGuard guard(*t);
    t->logSubscribers.set(context, callback);
}

void unsubscribeLog(void* context)
{
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return;
    if (t_holdingLog) {
        t->logSubscribers.remove(context);
        return;
    }
    LogGuard guard(*t);
    t->logSubscribers.remove(context);
}

void flushStartupMessages()
{
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t || t_holdingLog)
        return; // a replay from inside a subscriber would replay into itself
    LogGuard guard(*t);
    if (t->logFlushed)
        return;
    // Moved out first so the buffer is empty even if a callback throws.
    ds::Vector<impl::LogRecord> records(std::move(t->logStartupBuffer));
    t->logFlushed = true;
    for (const impl::LogRecord& r : records)
        deliver(*t, r.type, r.text);
}

void openLogFile(const String& path)
{
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return;
    if (t_holdingLog) {
        t->logFilePath = path;
        return;
    }
    LogGuard guard(*t);
    t->logFilePath = path;
}

void closeLogFile()
{
    LoadTimeTables* t = impl::loadTimeTables();
    if (!t || t_holdingLog)
        return;
    LogGuard guard(*t);
}

// ---- console colours ---------------------------------------------------------------

void setConsoleColor(ConsoleColor color)
{
    const char* seq = colorSequence(color);
    if (!seq || !colorsWanted())
        return;
    g_colorSaved.store(true, std::memory_order_relaxed);
    std::fputs(seq, stdout);
}

void resetConsoleColor()
{
    if (!g_colorSaved.load(std::memory_order_relaxed) || !colorsWanted())
        return;
    std::fputs(colorSequence(ConsoleColor::Default), stdout);
}

} // namespace ox
