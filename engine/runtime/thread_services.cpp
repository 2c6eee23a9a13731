/*
 * Adjusts the calling thread's priority and floating-point state, names threads and gates
 * diagnostics behind environment variables. The priority setters consult one process-wide atomic
 * switch before handing a target to a shared helper. Log wrappers funnel into one function that
 * checks a cached, mutex-guarded setting. Floating-point monitoring goes from hardware flags to
 * portable bits, then into flags and a count that the caller owns, and finally into text.
 */
#include "engine/runtime/thread_services.h"

#include <ox/os.h>

#include <atomic>
#include <cfenv>
#include <cstdarg>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

namespace ox::tovra {

namespace {

std::mutex devLogMutex;
std::atomic<bool> lowerPriority{true};
bool devLogRead = false;
bool devLogOn = false;

// Takes a va_list so that the variadic wrappers can share the gate. Just one branch consumes args,
// and the wrapper that started the list also ends it.
void devLog(LogType type, bool timestamp, const char* format, va_list args)
{
    if (!isDevLogEnabled()) {
        return;
    }
    if (timestamp) {
        logMessageTsv(type, format, args);
    } else {
        logMessagev(type, format, args);
    }
}

// Makes the calling thread at least as nice as `target`; lowering a nice value
// needs privileges and would lift the thread above its peers.
void raiseNiceTo(int target)
{
    // Linux accepts a thread id for PRIO_PROCESS, so the nice value changes for this thread alone
    // rather than the whole process.
    const id_t tid = static_cast<id_t>(::gettid());
    // A nice value of -1 is legitimate, so the return value alone cannot signal failure. Clearing
    // errno first makes the test below reliable.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    // With a target of 5, a thread at 0 moves to 5, while one already at 10 stays there.
    if (errno != 0 || current >= target) {
        return;
    }
    ::setpriority(PRIO_PROCESS, tid, target);
}

} // namespace

bool devSwitch()
{
    static const bool on = os::getEnv(String("TOVRA_DEV")) == String("1");
    return on;
}

bool devSwitchA()
{
    // The && stops early: without the developer switch, TOVRA_A is not even looked up. The first
    // result holds for the life of the process.
    static const bool on = devSwitch() && os::getEnv(String("TOVRA_A")) == String("1");
    return on;
}

bool devSwitchO()
{
    static const bool on = devSwitch() && os::getEnv(String("TOVRA_O")) == String("1");
    return on;
}

bool isDevLogEnabled()
{
    // One lock covers both fields, so a second thread cannot see devLogRead set before devLogOn
    // has its value. It is released on return, before devLog writes anything.
    std::lock_guard<std::mutex> lock(devLogMutex);
    if (!devLogRead) {
        devLogRead = true;
        devLogOn = os::getEnv(String("TOVRA_LOG_DEV")) == String("1");
    }
    return devLogOn;
}

void logDevInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    devLog(LogType::Info, false, format, args);
    va_end(args);
}

void logDevInfoTs(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    devLog(LogType::Info, true, format, args);
    va_end(args);
}

void logDevWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    devLog(LogType::Warning, false, format, args);
    va_end(args);
}

void logDevError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    devLog(LogType::Error, false, format, args);
    va_end(args);
}

void setThreadPriorityBelowNormal()
{
    if (lowerRenderPriority())
        raiseNiceTo(belowNormalNice);
}

void setThreadPriorityLowest()
{
    if (lowerRenderPriority())
        raiseNiceTo(lowestNice);
}

void setLowerRenderPriority(bool lower)
{
    // Affects later priority calls only; threads that have already lowered themselves keep their
    // nice value.
    lowerPriority.store(lower);
}

bool lowerRenderPriority()
{
    return lowerPriority.load();
}

int threadNiceValue()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

void disallowSleep()
{
    if (!os::useHighPriority()) {
        return;
    }
    logDevInfo("Setting thread to disallow sleep.");
    // The developer line above can appear on every call, but this notice is logged once per
    // process, even when several threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] { logInfo("Keep-awake is not available here; the system may sleep during a render."); });
}

u32 readMxcsr()
{
    return _mm_getcsr();
}

void setFlushDenormals(bool on)
{
    // MXCSR belongs to the thread, so each thread must make this call itself. Starting from
    // 0x1F80, switching on gives 0x9F80 and then 0x9FC0; switching off again returns to 0x1F80.
    u32 csr = _mm_getcsr();
    csr = on ? (csr | mxcsrFlushToZero) : (csr & ~mxcsrFlushToZero);
    _mm_setcsr(csr);
    csr = on ? (csr | mxcsrDenormalsAreZero) : (csr & ~mxcsrDenormalsAreZero);
    _mm_setcsr(csr);
}

void enableFloatingPointTraps()
{
    if (!devSwitchA()) {
        return;
    }
    ::fedisableexcept(FE_ALL_EXCEPT);
    // Clear old flags while traps are still disabled: an x87 flag already raised would otherwise
    // trap at the next floating-point instruction after unmasking.
    std::feclearexcept(FE_ALL_EXCEPT);
    ::feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
}

u32 raisedFloatingPointFlags()
{
    // Testing does not clear: the flags stay raised until clearRaisedFloatingPointFlags runs.
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    u32 flags = 0;
    flags |= (raised & FE_INEXACT) ? fpInexact : 0u;
    flags |= (raised & FE_UNDERFLOW) ? fpUnderflow : 0u;
    flags |= (raised & FE_OVERFLOW) ? fpOverflow : 0u;
    flags |= (raised & FE_DIVBYZERO) ? fpDivideByZero : 0u;
    flags |= (raised & FE_INVALID) ? fpInvalid : 0u;
    return flags;
}

void clearRaisedFloatingPointFlags()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

bool updateFloatingPointErrors(u32 raised, u32 number, u32& flags, i32& errorCount)
{
    // Kept to detect growth, so a call that adds no counted error logs nothing. Inexact and
    // underflow bits are not folded in at all. One call can add two: overflow plus divide-by-zero
    // (0x0C) takes a count of 5 to 7, which returns false, whereas exactly 6 still passes.
    const i32 old = errorCount;
    if (raised & fpOverflow) {
        flags |= fpOverflow;
        ++errorCount;
    }
    if (raised & fpDivideByZero) {
        flags |= fpDivideByZero;
        ++errorCount;
    }
    // Invalid operations are recorded but tolerated.
    if (raised & fpInvalid) {
        flags |= fpInvalid;
    }
    if (errorCount != old) {
        logDevInfo("FP errors increased to %d on thread %d", errorCount, int(number));
    }
    return errorCount <= maxFloatingPointErrors;
}

String floatingPointErrorText(u32 number, u32 flags)
{
    // Table order fixes the order in the text, and names are joined without a separator: 0x0C
    // gives "[FE_OVERFLOW][FE_DIVBYZERO]".
    static const struct {
        u32 bit;
        const char* name;
    } names[] = {{fpInexact, "[FE_INEXACT]"},
                 {fpUnderflow, "[FE_UNDERFLOW]"},
                 {fpOverflow, "[FE_OVERFLOW]"},
                 {fpDivideByZero, "[FE_DIVBYZERO]"},
                 {fpInvalid, "[FE_INVALID]"}};
    String kinds;
    for (const auto& n : names) {
        if (flags & n.bit) {
            kinds += n.name;
        }
    }
    if (kinds.len() == 0) {
        return kinds;
    }
    return String::format("thread %llu reports floating point error(s): %s", static_cast<unsigned long long>(number),
                          kinds.buf());
}

String systemThreadName(const String& name)
{
    // Linux allows 16 bytes including the terminator, and pthread_setname_np rejects a longer name
    // instead of shortening it.
    constexpr u64 limit = 15;
    const char* text = name.buf();
    u64 length = name.len();
    if (length <= limit) {
        return name;
    }
    // The loop inspects the first byte that would be dropped. With 14 ASCII bytes and then a
    // two-byte character, text[15] is a continuation byte, so the cut moves back to 14 and drops
    // the whole character.
    length = limit;
    // Step back over continuation bytes so the cut falls between characters.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    // Length reaches 0 only if bytes 1 to 15 are all continuation bytes, which is not valid UTF-8.
    return length > 0 ? String(text, length) : String();
}

bool nameNativeThread(pthread_t thread, const String& name)
{
    const String cut = systemThreadName(name);
    return ::pthread_setname_np(thread, cut.buf()) == 0;
}

bool setThreadName(pthread_t thread, const String& name)
{
    if (!devSwitch()) {
        return true;
    }
    return nameNativeThread(thread, name);
}

u32 processorCount()
{
    const u32 count = os::numLogicalProcessors();
    return count > 0 ? count : 1;
}

} // namespace ox::tovra
