/*
 * Compares the processor counts and the pinning of ox::os with the affinity masks the system
 * reports. allowedCpus supplies the expected values, so the tests also hold where the process may
 * use only some processors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ox/os.h>

namespace {

namespace os = ox::os;
using ox::u32;

// Returns processor ids in ascending order. They may have gaps: a mask of 2 and 5 gives {2, 5}, so
// an index into this list is not a processor id.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(::getpid(), sizeof set, &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &set))
                cpus.push_back(i);
        }
    }
    return cpus;
}

TEST(OsThreadsTest, OneGroupHoldsEveryProcessor)
{
    // -1 asks for the total over all groups and 0 for the single group; other group numbers hold
    // no processors.
    const u32 all = os::numLogicalProcessors(-1);
    EXPECT_GE(all, 1u);
    EXPECT_EQ(all, allowedCpus().size());
    EXPECT_EQ(os::numLogicalProcessors(0), all);
    EXPECT_EQ(os::numLogicalProcessors(1), 0u);
    EXPECT_EQ(os::numLogicalProcessors(-2), 0u);
    EXPECT_EQ(os::numProcessorGroups(), 1u);
    // The thread library already sees every processor of the single group.
    EXPECT_FALSE(os::shouldSetThreadAffinity(all * 4));
}

TEST(OsThreadsTest, AffinityPinsToOneAllowedProcessor)
{
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    struct Case {
        u32 index;
        int cpu;
    };
    // An index past the end falls back to the first allowed processor. It does not wrap around:
    // with 4 processors 0xFFFFFFFF would wrap to the last one, yet the first is expected.
    std::vector<Case> cases = {{0, cpus[0]}, {static_cast<u32>(cpus.size()), cpus[0]}, {0xFFFFFFFFu, cpus[0]}};
    if (cpus.size() > 1)
        cases.push_back({static_cast<u32>(cpus.size() - 1), cpus.back()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::atomic<bool> stop{false};
        // The worker spins so that its handle still names a live thread while the mask is set and
        // read.
        std::thread worker([&] {
            while (!stop.load())
                std::this_thread::yield();
        });
        os::setThreadAffinity(worker, c.index);
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(::pthread_getaffinity_np(worker.native_handle(), sizeof set, &set), 0);
        EXPECT_EQ(CPU_COUNT(&set), 1);
        EXPECT_TRUE(CPU_ISSET(c.cpu, &set));
        stop = true;
        worker.join();
    }

    std::thread notStarted;
    os::setThreadAffinity(notStarted, 0); // nothing to pin; must not crash
}

TEST(OsThreadsTest, HighPriorityFlag)
{
    // The flag outlives a call, so the test ends by putting it back to off.
    EXPECT_FALSE(os::useHighPriority());
    os::enableHighPriority();
    EXPECT_TRUE(os::useHighPriority());
    os::disableHighPriority();
    EXPECT_FALSE(os::useHighPriority());
}

} // namespace
