#pragma once
// Services a render thread calls on itself: priority, keep-awake, the SSE
// floating-point state and its error monitor, thread names, the processor
// count, and the developer log gate (TOVRA_LOG_DEV) for diagnostics.

#include <ox/log.h>
#include <ox/string.h>
#include <ox/types.h>

#include <pthread.h>

namespace ox::tovra {

// ---- developer switches -----------------------------------------------------------
// TOVRA_DEV is "1"; A and O also need TOVRA_A or TOVRA_O to be "1". Each is
// read once per process.
bool devSwitch();
bool devSwitchA();
bool devSwitchO();

// ---- developer log ------------------------------------------------------------
// True when TOVRA_LOG_DEV is exactly "1"; the variable is read once per process.
bool isDevLogEnabled();
void logDevInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDevInfoTs(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDevWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logDevError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- priority and power (calling thread) ----------------------------------------
// Priorities are per-thread nice values. A thread is only ever made nicer, never
// raised above where it stands (that needs privileges), so workers
// (setThreadPriorityLowest) always run below the control thread
// (setThreadPriorityBelowNormal).
constexpr int belowNormalNice = 5;
constexpr int lowestNice = 19;
// Both do nothing while the process-wide switch below is off.
void setThreadPriorityBelowNormal();
void setThreadPriorityLowest();
// Whether render threads lower themselves: on unless a program turns it off.
void setLowerRenderPriority(bool lower);
bool lowerRenderPriority();
// The calling thread's nice value.
int threadNiceValue();
// Keeps the machine awake while rendering, when high priority is on. No session
// manager is asked on this system: one log line says so.
void disallowSleep();

// ---- floating-point state (calling thread) ---------------------------------------
constexpr u32 mxcsrFlushToZero = 0x8000;
constexpr u32 mxcsrDenormalsAreZero = 0x40;
// Sets (on) or clears (off) flush-to-zero and denormals-are-zero in MXCSR,
// leaving every other bit as it was.
void setFlushDenormals(bool on);
u32 readMxcsr();
// Developer switch A only: divide-by-zero and overflow trap on this thread.
void enableFloatingPointTraps();

// Exception kinds of the monitor, with the C run-time's values.
enum FloatingPointFlag : u32 {
    fpInexact = 0x01,
    fpUnderflow = 0x02,
    fpOverflow = 0x04,
    fpDivideByZero = 0x08,
    fpInvalid = 0x10,
};
// More counted errors than this stop a worker.
constexpr i32 maxFloatingPointErrors = 6;

// The thread's raised exception flags as FloatingPointFlag bits, and clearing them.
u32 raisedFloatingPointFlags();
void clearRaisedFloatingPointFlags();
// One check of the monitor: folds `raised` into flags/errorCount and logs when
// the count grew. True while the worker may go on.
bool updateFloatingPointErrors(u32 raised, u32 number, u32& flags, i32& errorCount);
// "" when no flag is set, otherwise the sentence naming every flag.
String floatingPointErrorText(u32 number, u32 flags);

// The monitor on a worker record with the fields number, fpFlags, fpErrorCount.
template <class Worker>
void clearFloatingPointErrors(Worker& worker)
{
    clearRaisedFloatingPointFlags();
    worker.fpFlags = 0;
}
template <class Worker>
bool checkFloatingPointErrors(Worker& worker)
{
    return updateFloatingPointErrors(raisedFloatingPointFlags(), u32(worker.number), worker.fpFlags,
                                     worker.fpErrorCount);
}
template <class Worker>
String floatingPointErrorText(const Worker& worker)
{
    return floatingPointErrorText(u32(worker.number), worker.fpFlags);
}

// ---- thread names and processors ------------------------------------------------
// The system keeps 15 bytes of a name; the cut never splits a UTF-8 sequence.
String systemThreadName(const String& name);
// Names the thread (cut as above); false when the system refuses.
bool nameNativeThread(pthread_t thread, const String& name);
// What a worker's setName does: names only with TOVRA_DEV set to "1", otherwise
// reports success and leaves the thread unnamed.
bool setThreadName(pthread_t thread, const String& name);
// Processors this process may run on (its affinity mask), at least 1.
u32 processorCount();

} // namespace ox::tovra
