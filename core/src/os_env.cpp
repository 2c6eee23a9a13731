// The process environment. All reads and writes made here are serialised by the
// environment lock; the C library's own getenv callers are not, which is why
// nothing here hands out pointers into the environment.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <ox/error.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/string_vector.h>

#include "load_time.h"

extern char** environ;

namespace ox::os {

String getEnv(const String& name)
{
    // A name with "=" can never be set, but glibc's getenv would match it against
    // the start of another variable's entry ("A=B" finding "A=B=c").
    if (name.isEmpty() || std::strchr(name.buf(), '=') != nullptr)
        return String();
    std::lock_guard<std::mutex> lock(impl::environmentLock());
    clearCurrentError();
    const char* value = ::getenv(name.buf());
    captureCurrentError("getEnv");
    // Copied under the lock: another setEnv may replace the entry right after.
    return value ? String(value) : String();
}

i64 setEnv(const String& name, const String& value, bool overwrite)
{
    if (name.isEmpty())
        return -1;
    // Read before locking: the lock is not recursive, so check and update are
    // two separate steps.
    if (!overwrite && !getEnv(name).isEmpty())
        return 0;
    std::lock_guard<std::mutex> lock(impl::environmentLock());
    clearCurrentError();
    const int rc = value.isEmpty() ? ::unsetenv(name.buf()) : ::setenv(name.buf(), value.buf(), 1);
    captureCurrentError("setEnv");
    return rc == 0 ? 0 : -1;
}

i64 putEnv(const String& assignment)
{
    const char* text = assignment.buf();
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr || eq == text) {
        logError("Expected 'name=value' input for putEnv, got '%s'.", text);
        return -1;
    }
    const String name(text, static_cast<u64>(eq - text));
    // Everything after the first "=" is the value, further "=" included.
    const String value = eq[1] != '\0' ? String(eq + 1) : String();
    return value.isEmpty() ? unsetEnv(name) : setEnv(name, value, true);
}

i64 unsetEnv(const String& name)
{
    return setEnv(name, String(), true);
}

StringVector env()
{
    StringVector result;
    std::lock_guard<std::mutex> lock(impl::environmentLock());
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        result.push_back(String(*entry));
    return result;
}

String getPath()
{
    return getEnv("PATH");
}

i64 setPath(const String& value)
{
    return setEnv("PATH", value, true);
}

} // namespace ox::os
