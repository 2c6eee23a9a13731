#pragma once
// The core library's process-wide objects, built once in a fixed order when the
// module loads and destroyed in reverse order when it unloads. Private to the
// core: the log, the error record, the environment functions, paths and dialogs
// reach their state through here.

#include <atomic>
#include <mutex>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/error.h>
#include <ox/export.h>
#include <ox/log.h>
#include <ox/string.h>

namespace ox::impl {

// One message kept by the log until the host asks for the start-up replay.
struct LogRecord {
    LogType type = LogType::Info;
    ox::String text;
};

// The members are declared in the order they must be built; destruction runs in
// reverse (the environment lock first, the prefix "//" last).
struct LoadTimeTables {
    LoadTimeTables();
    ~LoadTimeTables();
    LoadTimeTables(const LoadTimeTables&) = delete;
    LoadTimeTables& operator=(const LoadTimeTables&) = delete;

    // Path prefixes: "//", a UNC path "\\", the device namespace "\\.\", a long
    // path "\\?\" and the long form of a UNC path "\\?\UNC\".
    const ox::String prefixSlashes;
    const ox::String prefixUnc;
    const ox::String prefixDevice;
    const ox::String prefixLong;
    const ox::String prefixLongUnc;

    // Texts handed to the dialog functions are UTF-8.
    std::atomic<bool> dialogUtf8{true};

    // Log state; everything from logFilePath to logFlushed is guarded by logLock.
    ox::String logFilePath;
    std::mutex logLock;
    ds::Vector<LogRecord> logStartupBuffer;
    ds::HashMap<void*, LogCallback> logSubscribers;
    bool logFlushed = false;
    // The previous message, for repeat suppression. Kept here rather than built
    // on first use so that it lives exactly as long as the lock guarding it.
    ox::String logPrevious;

    // The current-error record, guarded by errorLock.
    os::ErrorInfo currentError;
    std::mutex errorLock;

    std::mutex environmentLock;
};

// The tables; built on first use if a load-time initialiser of another unit gets
// here before this unit's own initialiser. Null once they have been destroyed at
// unload, so late callers (static destructors of other units) can back off.
LoadTimeTables* loadTimeTables();

// Shortcuts for the users of single objects. Valid from load until unload.
const ox::String& pathPrefixSlashes();  // "//"
const ox::String& pathPrefixUnc();      // "\\\\"
const ox::String& pathPrefixDevice();   // "\\\\.\\"
const ox::String& pathPrefixLong();     // "\\\\?\\"
const ox::String& pathPrefixLongUnc();  // "\\\\?\\UNC\\"
bool dialogUtf8();
void setDialogUtf8(bool on);
std::mutex& environmentLock();

// For the log's tests: -1 decides by whether standard output is a terminal
// (the default), 0 never writes colour sequences, 1 always does.
void setConsoleColorMode(int mode);

} // namespace ox::impl

// Seconds since 1970-01-01 00:00 UTC at which the module was built.
OX_C_API ox::u64 tovraMayaBuildDate();
