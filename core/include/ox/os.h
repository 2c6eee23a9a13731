#pragma once
// ox::os: operating-system services of the core — the process environment,
// dynamic modules, starting programs, dialogs, machine information and
// processor placement. Failures of system calls are described by the current-
// error record (<ox/error.h>); what a user should see goes to the log.

#include <thread>

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::os {

// ---- environment -------------------------------------------------------------
// Every read and write below takes the one process-wide environment lock.

// The variable's value; empty when the name is empty, the variable is not set
// (or set to the empty text) or reading fails. A missing variable is not logged.
OX_API String getEnv(const String& name);
// 0 on success, -1 on failure (empty name, a name the system refuses). When
// overwrite is false and the variable already has a non-empty value, nothing
// changes and the result is 0. An empty value removes the variable.
OX_API i64 setEnv(const String& name, const String& value, bool overwrite = true);
// "name=value": the name is the text before the first "=", the value all of the
// text after it. No name logs an error and gives -1; an empty value unsets.
OX_API i64 putEnv(const String& assignment);
OX_API i64 unsetEnv(const String& name);
// Every variable as one "name=value" text, in the environment's own order.
OX_API StringVector env();
OX_API String getPath();
OX_API i64 setPath(const String& value);

// ---- dynamic modules -----------------------------------------------------------
// A loaded module; null means failure.
using ModuleHandle = void*;

// Loads a module. The empty name gives the handle of the module that holds this
// code (the plug-in, not the host program) without touching the error record.
// Each search folder is tried first, in order (an entry naming a file stands for
// its folder); then the system's own search applies. A name without a module
// extension also gets ".so" appended. Folders that do not exist do not stop the
// load; they are named at the end of the recorded message. Null on failure, the
// reason in the error record.
OX_API ModuleHandle dlOpen(const String& name, const StringVector& searchDirs = StringVector());
// The exported symbol's address in the module (this module when module is
// null), or null with the reason in the error record.
OX_API void* dlSym(const String& name, ModuleHandle module);
// Unloads the module; null and this module's own handle give true at once.
OX_API bool dlClose(ModuleHandle module);

// ---- programs ------------------------------------------------------------------

// Starts program (a path; the folders of PATH are not searched) with the given
// arguments, each handed over as one argument unchanged, and exactly the given
// environment entries except those whose name begins with "QT_" in any letter
// case (pass env() to hand on the caller's own). Standard input, output and
// error are shared with the caller; no other descriptor is.
// With wait: the program's exit code (128 + the signal number when a signal
// ended it). Without wait: 0 once the program runs; it is not the caller's child
// and needs no reaping. A program that cannot be started gives the system's
// error code (2 for a missing file), also left in the error record.
OX_API i64 execV(const String& program, const StringVector& arguments, bool wait, const StringVector& environment);
// Opens a file or an address ("scheme://...", whose "\" become "/") with the
// application the desktop associates with it. On failure the result is false
// and error receives the reason; error is emptied otherwise.
OX_API bool openPath(const String& path, String& error);

// ---- dialogs -------------------------------------------------------------------
// Modal, meant for the thread that owns the user interface. A dialog that cannot
// be shown (no graphical session, no dialog program) counts as cancelled.

enum class DialogType : i32 { OkCancel = 0, YesNo = 1, YesNoCancel = 2 };

OX_API void errorBox(const String& title, const String& message);
OX_API void infoBox(const String& title, const String& message);
OX_API void warningBox(const String& title, const String& message);
// True when OK was chosen.
OX_API bool okCancelBox(const String& title, const String& message, bool defaultOk = true);
// True when Yes was chosen.
OX_API bool yesNoBox(const String& title, const String& message, bool defaultYes = true);
// True when Yes was chosen; *cancelled (when given) is true exactly when Cancel was.
OX_API bool yesNoCancelBox(const String& title, const String& message, bool defaultYes = true, bool* cancelled = nullptr);
// One of the three boxes above by type (cancelled is used for YesNoCancel only);
// any other type shows nothing and gives false.
OX_API bool questionBox(const String& title, const String& message, DialogType type, bool defaultButton = true,
                        bool* cancelled = nullptr);
// The entered text, or empty when cancelled.
OX_API String inputBox(const String& title, const String& message, const String& defaultText = String());
// The chosen colour (channels 0..1), or initial exactly when cancelled.
OX_API math::RgbT<double> chooseColor(const String& title, const math::RgbT<double>& initial);

// ---- language and machine ------------------------------------------------------

// The item for language, else for currentLocale(), else for "en", else empty.
OX_API String localizedItem(const ds::HashMap<String, String>& items, const String& language);
// The two-letter code of the language of localised texts ("en").
OX_API String currentLocale();
// The machine's host name, or "unknown" when it cannot be read.
OX_API String machineName();
// An audible signal on the terminal, when there is one.
OX_API void beep();

// ---- memory --------------------------------------------------------------------

// What the system reports about memory, as read from its files, so that the
// reckoning below can be given any machine's readings.
struct MemoryReadings {
    // The text of /proc/meminfo.
    String meminfo;
    // The texts of the process's memory control group limit and usage files
    // (memory.max and memory.current, or memory.limit_in_bytes and
    // memory.usage_in_bytes); empty when there is none.
    String cgroupLimit;
    String cgroupUsage;
    // The text of /proc/self/status, for the address space in use (VmSize).
    String status;
    // The soft address-space limit in bytes; the largest u64 for none.
    u64 addressSpaceLimit = ~u64(0);
};

// "MemAvailable" of meminfo text in bytes (without that line, MemFree plus
// Buffers plus Cached); 0 when none of them can be read.
OX_API u64 memAvailableOf(const String& meminfo);
// The room left under a control group's memory limit: limit - usage, 0 when
// the usage is at or over it; the largest u64 when the limit is "max", not a
// number, or so large that it bounds nothing.
OX_API u64 cgroupMemoryRoom(const String& limit, const String& usage);
// "VmSize" of /proc/self/status text in bytes; 0 when absent.
OX_API u64 vmSizeOf(const String& status);
// The least of the available memory, the control group's room and the
// address space left under the limit; 0 when the available memory cannot be
// read (then nothing is known).
OX_API u64 availableMemoryOf(const MemoryReadings& readings);
// This process's readings now.
OX_API MemoryReadings readMemoryReadings();
// Bytes of memory this process can take now without pushing the machine into
// swapping or its out-of-memory killer: availableMemoryOf(readMemoryReadings()).
// 0 when unknown.
OX_API u64 availableMemory();
// The machine's physical memory in bytes; 0 when unknown.
OX_API u64 physicalMemory();
// Hands the pages of freed heap memory back to the system. A step that has
// just freed many small blocks calls it when what comes next allocates on
// other threads, which would not reuse them.
OX_API void releaseFreeMemory();

// ---- processors, threads and priority ------------------------------------------
// The logical processors are those this process may run on, numbered from 0 in
// the system's order; they form one processor group.

// group -1: all logical processors; group 0: the same; any other group: 0.
OX_API u32 numLogicalProcessors(int group = -1);
OX_API u32 numProcessorGroups();
// Pins the thread to logical processor index (processor 0 when index is not
// below the count). Nothing happens for a thread that is not running.
OX_API void setThreadAffinity(std::thread& thread, u32 index);
// True when the thread library's hardware concurrency is below both the count of
// logical processors and threads, i.e. the default placement would leave
// processors idle.
OX_API bool shouldSetThreadAffinity(u32 threads);
// The process-wide high-priority switch the engine reads when rendering starts.
OX_API void enableHighPriority();
OX_API void disableHighPriority();
OX_API bool useHighPriority();

} // namespace ox::os
