/*
 * Exercises thread priority, denormal flushing, floating point error counting, thread naming, the
 * processor count and the environment gates. Tests that alter per-thread state do so on a
 * throwaway thread made by onThread, so nothing leaks into the next test. Tests that depend on
 * environment variables run in an EXPECT_EXIT child, which sets the variable before the first
 * gated call and reports through its exit code. The lower-priority switch is shared by all
 * threads, so the test that turns it off turns it back on.
 */
#include "engine/runtime/thread_services.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <xmmintrin.h>

namespace {

using namespace ox;
using namespace ox::tovra;

// Runs `body` on a fresh thread so priority and MXCSR changes stay there.
template <class F>
void onThread(F body)
{
    std::thread t(body);
    // Joining here makes the call synchronous, so the body may use the caller's locals and its
    // expectations are settled before the test goes on.
    t.join();
}

TEST(RuntimeThreads, PrioritiesOnlyEverGetNicer)
{
    const int mainBefore = threadNiceValue();
    onThread([] {
        const int start = threadNiceValue();
        setThreadPriorityBelowNormal();
        const int control = threadNiceValue();
        // A larger nice value means a lower priority. If the test process already starts at 19,
        // the maximum is 19 and the call must not pull it back to belowNormalNice.
        EXPECT_EQ(control, std::max(start, belowNormalNice));
        setThreadPriorityLowest();
        EXPECT_EQ(threadNiceValue(), lowestNice);
        // Asking for the control thread's level again must not raise it.
        setThreadPriorityBelowNormal();
        EXPECT_EQ(threadNiceValue(), lowestNice);
    });
    // Linux keeps a nice value for each thread, so lowering the worker must leave the calling
    // thread where it was.
    EXPECT_EQ(threadNiceValue(), mainBefore);
}

TEST(RuntimeThreads, RenderThreadsKeepTheirPriorityWhenTheSwitchIsOff)
{
    EXPECT_TRUE(lowerRenderPriority()); // the default, for a render inside a host
    setLowerRenderPriority(false);
    onThread([] {
        const int start = threadNiceValue();
        setThreadPriorityBelowNormal();
        setThreadPriorityLowest();
        EXPECT_EQ(threadNiceValue(), start);
    });
    // The switch is shared state that later tests would inherit. The second thread also shows that
    // it is consulted at each call: the earlier calls with it off did not fix the answer.
    setLowerRenderPriority(true);
    onThread([] {
        setThreadPriorityLowest();
        EXPECT_EQ(threadNiceValue(), lowestNice);
    });
}

TEST(RuntimeThreads, FlushDenormalsSetsAndClearsBothBits)
{
    onThread([] {
        const u32 original = readMxcsr();
        const u32 both = mxcsrFlushToZero | mxcsrDenormalsAreZero;

        setFlushDenormals(true);
        EXPECT_EQ(readMxcsr(), original | both);
        // Volatile forces the multiplication to happen at run time. With denormals read as zero
        // the product is an exact 0, so no sticky status bit is raised that could upset the
        // register comparison below.
        volatile float tiny = 1e-39f; // a denormal
        volatile float product = tiny * 0.5f;
        EXPECT_EQ(product, 0.0f);

        // Clearing removes both even when only one was set.
        setFlushDenormals(false);
        _mm_setcsr(readMxcsr() | mxcsrFlushToZero);
        setFlushDenormals(false);
        EXPECT_EQ(readMxcsr(), original & ~both);
        // 5e-40 still fits a float as a denormal, so it must survive now. This comes after the
        // register check because reading a denormal operand raises a sticky flag in MXCSR.
        product = tiny * 0.5f;
        EXPECT_NE(product, 0.0f);
    });
}

TEST(RuntimeThreads, ErrorMonitorCountsOverflowAndDivision)
{
    u32 flags = 0;
    i32 count = 0;
    // Invalid alone is recorded and tolerated however often it happens.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(updateFloatingPointErrors(fpInvalid | fpInexact, 3, flags, count));
    }
    EXPECT_EQ(count, 0);
    // Inexact was passed in twenty times as well, yet it is not recorded.
    EXPECT_EQ(flags, u32(fpInvalid));

    // Overflow plus division count two per check; the seventh error stops.
    EXPECT_TRUE(updateFloatingPointErrors(fpOverflow | fpDivideByZero, 3, flags, count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(updateFloatingPointErrors(fpOverflow | fpDivideByZero, 3, flags, count));
    EXPECT_TRUE(updateFloatingPointErrors(fpOverflow | fpDivideByZero, 3, flags, count));
    EXPECT_EQ(count, 6);
    // The count was 2, 4 and 6 after the three calls before, each of them accepted. This single
    // overflow makes it 7, and the call returns false.
    EXPECT_FALSE(updateFloatingPointErrors(fpOverflow, 3, flags, count));
    // Flags gather over the calls: invalid was last seen in the loop and is still set.
    EXPECT_EQ(flags, u32(fpInvalid | fpOverflow | fpDivideByZero));
}

TEST(RuntimeThreads, ErrorMonitorReadsTheThreadFlags)
{
    // A local struct is enough because the monitor functions are templates that need only the
    // right members, not a particular worker type.
    struct Worker {
        u32 number = 4;
        u32 fpFlags = 0;
        i32 fpErrorCount = 0;
    };
    onThread([] {
        Worker w;
        clearFloatingPointErrors(w);
        EXPECT_TRUE(checkFloatingPointErrors(w));
        EXPECT_EQ(w.fpFlags, 0u);
        // Volatile keeps the division from being folded at compile time. 1/0 gives an exact
        // infinity, so division by zero is the only flag raised.
        volatile float zero = 0.0f;
        volatile float q = 1.0f / zero;
        (void)q;
        EXPECT_TRUE(checkFloatingPointErrors(w));
        EXPECT_EQ(w.fpFlags, u32(fpDivideByZero));
        EXPECT_EQ(w.fpErrorCount, 1);
        clearFloatingPointErrors(w);
        EXPECT_EQ(w.fpFlags, 0u);
        // Clearing resets the recorded flags and the thread's raised ones but keeps the count, so
        // the error limit spans several clears.
        EXPECT_EQ(w.fpErrorCount, 1);
        EXPECT_EQ(raisedFloatingPointFlags(), 0u);
        EXPECT_STREQ(floatingPointErrorText(w).buf(), "");
    });
}

TEST(RuntimeThreads, ErrorText)
{
    const struct {
        u32 flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {fpInvalid, "thread 2 reports floating point error(s): [FE_INVALID]"},
        {0x1F, "thread 2 reports floating point error(s): "
               "[FE_INEXACT][FE_UNDERFLOW][FE_OVERFLOW][FE_DIVBYZERO][FE_INVALID]"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(floatingPointErrorText(2, c.flags).buf(), c.text);
    }
}

TEST(RuntimeThreads, NamesAreCutToFifteenBytes)
{
    EXPECT_STREQ(systemThreadName(String("render")).buf(), "render");
    // Linux allows 16 bytes for a thread name with its terminator. This name has 17 characters, so
    // the last two go.
    EXPECT_STREQ(systemThreadName(String("tovra-worker-0123")).buf(), "tovra-worker-01");
    // A two-byte character straddling byte 15 is dropped whole.
    EXPECT_STREQ(systemThreadName(String("abcdefghijklmn\xc3\xa9z")).buf(), "abcdefghijklmn");

    // The sleep keeps the thread alive while it is named and its name is read back.
    std::thread t([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    // pthread_setname_np refuses a name that is too long instead of shortening it, so this 20-byte
    // name succeeds only if it is cut first.
    EXPECT_TRUE(nameNativeThread(t.native_handle(), String("tovra-control-thread")));
    char name[32] = {};
    ASSERT_EQ(pthread_getname_np(t.native_handle(), name, sizeof name), 0);
    t.join();
    EXPECT_STREQ(name, "tovra-control-t");
}

TEST(RuntimeThreads, ProcessorCountFollowsAffinity)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The mask counts the processors this thread may run on: pinned to 2 of 16, the expected
    // answer is 2.
    EXPECT_EQ(processorCount(), u32(CPU_COUNT(&set)));
    EXPECT_GE(processorCount(), 1u);
}

// The environment gates are read once per process, so each case runs in a
// fresh re-executed child.
class RuntimeThreadsGate : public testing::Test {
protected:
    // The default style only forks, and such a child would inherit gate values the parent had
    // already read.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RuntimeThreadsGate, DevLogNeedsExactlyOne)
{
    const struct {
        const char* value;
        int enabled;
    } cases[] = {{"1", 1}, {" 1", 0}, {"true", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv("TOVRA_LOG_DEV", c.value, 1);
                std::_Exit(isDevLogEnabled() ? 1 : 0);
            },
            testing::ExitedWithCode(c.enabled), "")
            << c.value;
    }
}

TEST_F(RuntimeThreadsGate, DevLogIsReadOnce)
{
    EXPECT_EXIT(
        {
            unsetenv("TOVRA_LOG_DEV");
            const bool first = isDevLogEnabled();
            setenv("TOVRA_LOG_DEV", "1", 1);
            std::_Exit(!first && !isDevLogEnabled() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeThreadsGate, SetNameWithoutDeveloperSwitchLeavesThreadUnnamed)
{
    EXPECT_EXIT(
        {
            unsetenv("TOVRA_DEV");
            char before[32] = {};
            pthread_getname_np(pthread_self(), before, sizeof before);
            const bool ok = setThreadName(pthread_self(), String("renamed"));
            char after[32] = {};
            pthread_getname_np(pthread_self(), after, sizeof after);
            std::_Exit(ok && std::strcmp(before, after) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // This needs a child of its own, since the first one has already read the gate as off.
    EXPECT_EXIT(
        {
            setenv("TOVRA_DEV", "1", 1);
            const bool ok = setThreadName(pthread_self(), String("renamed"));
            char after[32] = {};
            pthread_getname_np(pthread_self(), after, sizeof after);
            std::_Exit(ok && std::strcmp(after, "renamed") == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The trapped division ends the process with SIGFPE; under the address
// sanitizer its own handler takes the signal and exits with an error instead.
bool trappedDivision(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGFPE;
    // A zero exit status means the child ran past the division to its _Exit(0), so no trap fired.
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST_F(RuntimeThreadsGate, TrapsOnlyWithDeveloperSwitchA)
{
    // Without switch A a division by zero just raises its flag.
    EXPECT_EXIT(
        {
            unsetenv("TOVRA_A");
            enableFloatingPointTraps();
            volatile float zero = 0.0f;
            volatile float q = 1.0f / zero;
            (void)q;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("TOVRA_DEV", "1", 1);
            setenv("TOVRA_A", "1", 1);
            enableFloatingPointTraps();
            volatile float zero = 0.0f;
            volatile float q = 1.0f / zero;
            (void)q;
            std::_Exit(0);
        },
        trappedDivision, "");
}

} // namespace
