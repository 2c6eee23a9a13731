// Processor counting and thread placement. Linux presents the processors this
// process may run on as one group; the numbering used for pinning is the order
// of that set, so index i always names an allowed processor.

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ox/os.h>

namespace ox::os {
namespace {

std::atomic<bool> highPriority{false};

// The processors this process may run on, in the system's order.
std::vector<int> allowedProcessors()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(::getpid(), sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
    if (cpus.empty()) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < (online > 0 ? online : 1); ++cpu)
            cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

} // namespace

u32 numLogicalProcessors(int group)
{
    if (group != -1 && group != 0)
        return 0;
    return static_cast<u32>(allowedProcessors().size());
}

u32 numProcessorGroups()
{
    return 1;
}

void setThreadAffinity(std::thread& thread, u32 index)
{
    if (!thread.joinable())
        return;
    const std::vector<int> cpus = allowedProcessors();
    const int cpu = index < cpus.size() ? cpus[index] : cpus.front();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

bool shouldSetThreadAffinity(u32 threads)
{
    const u32 reported = std::thread::hardware_concurrency();
    return reported < numLogicalProcessors(-1) && reported < threads;
}

void enableHighPriority()
{
    highPriority.store(true, std::memory_order_relaxed);
}

void disableHighPriority()
{
    highPriority.store(false, std::memory_order_relaxed);
}

bool useHighPriority()
{
    return highPriority.load(std::memory_order_relaxed);
}

} // namespace ox::os
