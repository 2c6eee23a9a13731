// The process-wide current-error record.

#include <ox/error.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "load_time.h"
#include "text_util.h"

namespace ox::os {

namespace {

// System texts may carry a line break; the record keeps the text without blank
// bytes (tab, line feed, carriage return, space) at either end.
String trimmed(const String& text)
{
    const std::string_view t = impl::trimBlanks(std::string_view(text.buf(), text.len()));
    if (t.size() == text.len())
        return text;
    return t.empty() ? String() : String(t.data(), t.size());
}

// strerror_r comes in two flavours; both end here with the text.
[[maybe_unused]] const char* errorText(int result, const char* buf) { return result == 0 ? buf : nullptr; }
[[maybe_unused]] const char* errorText(const char* result, const char*) { return result; }

String systemText(int code)
{
    char buf[256] = {};
    const char* text = errorText(::strerror_r(code, buf, sizeof(buf)), buf);
    if (text && *text)
        return String(text);
    // The system has no text for the code.
    std::snprintf(buf, sizeof(buf), "Error in FormatMessage for code %i.", code);
    return String(buf);
}

} // namespace

void setCurrentError(i64 code, const String& caller, const String& message)
{
    const String text = trimmed(message);
    impl::LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return;
    std::lock_guard<std::mutex> lock(t->errorLock);
    t->currentError.code = code;
    t->currentError.caller = caller;
    t->currentError.message = text;
}

// Linux has no last-error value apart from errno, so the capture reads errno.
void captureCurrentError(const String& caller)
{
    const int e = errno;
    setCurrentError(static_cast<i64>(static_cast<i32>(e)), caller, systemText(e));
    errno = e; // reading the text must not disturb the caller's errno
}

void clearCurrentError()
{
    if (impl::LoadTimeTables* t = impl::loadTimeTables()) {
        std::lock_guard<std::mutex> lock(t->errorLock);
        t->currentError = ErrorInfo();
    }
    errno = 0;
}

ErrorInfo currentError()
{
    impl::LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return ErrorInfo();
    std::lock_guard<std::mutex> lock(t->errorLock);
    return t->currentError;
}

i64 currentErrorCode()
{
    impl::LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return 0;
    std::lock_guard<std::mutex> lock(t->errorLock);
    return t->currentError.code;
}

String currentErrorCaller()
{
    impl::LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return String();
    std::lock_guard<std::mutex> lock(t->errorLock);
    return t->currentError.caller;
}

String currentErrorMessage()
{
    impl::LoadTimeTables* t = impl::loadTimeTables();
    if (!t)
        return String();
    std::lock_guard<std::mutex> lock(t->errorLock);
    return t->currentError.message;
}

} // namespace ox::os
