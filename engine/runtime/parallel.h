#pragma once
// Parallel loops and sorts of the render scene's preparation.
//
// They run on oneTBB, except under the thread sanitizer: oneTBB hands tasks
// over inside its uninstrumented library, where the sanitizer cannot see the
// synchronisation, so every loop body would look racy and has to be
// suppressed wholesale. There the loops run on the engine's own (instrumented)
// worker pool and the sort runs serially, so races in our loop bodies stay
// visible.

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>
#include <type_traits>

#include <ox/types.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVRA_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TOVRA_THREAD_SANITIZER 1
#endif

#if defined(TOVRA_THREAD_SANITIZER)
#include "engine/runtime/thread_pool.h"
#else
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#endif

namespace ox::tovra {

// The address space one thread of the task scheduler is given room for: its
// stack and the memory arena the C library reserves for a new thread.
constexpr u64 kTaskThreadAddressBytes = u64(72) << 20;

// The task scheduler's threads that roomLeft bytes of address space under
// the limit hold (at least 1, at most processors); all of the processors
// without a limit (the largest u64).
u32 taskThreadsForAddressSpace(u64 addressSpaceLimit, u64 roomLeft, u32 processors);

// Under an address-space limit (`ulimit -v`) caps the threads of the task
// scheduler and of the image library's pools at what the space left holds:
// the scheduler ends the process, and the image library hangs, when one of
// their own threads cannot start, where no caller can catch it. Decided once,
// at the first call (the engine object's construction).
void capTaskSchedulerToAddressSpace();

// Calls body(i) for every i in [0, count), in any order and on any thread.
template <class Body>
void parallelFor(u64 count, const Body& body)
{
    if (count == 0)
        return;
#if defined(TOVRA_THREAD_SANITIZER)
    std::atomic<u64> next{0};
    ThreadPool<Thread> pool;
    pool.startOrRunHere(count == 1 ? 1 : 0, true);
    pool.run(
        [&](Thread&) {
            for (u64 i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                body(i);
        },
        true);
#else
    tbb::parallel_for(tbb::blocked_range<u64>(0, count, 1), [&](const tbb::blocked_range<u64>& range) {
        for (u64 i = range.begin(); i < range.end(); ++i)
            body(i);
    });
#endif
}

// Starts f() on a helper thread, for work that can go on beside the caller's.
// When no thread can be had, f is deferred instead: it runs on the caller's
// thread at the future's get() or wait(), and never when the future is
// dropped unasked.
template <class F>
std::future<std::invoke_result_t<F>> startBeside(F f)
{
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, f);
    }
}

// Sorts [first, last) by `before`, which must be a strict weak order.
template <class Iterator, class Compare>
void parallelSort(Iterator first, Iterator last, const Compare& before)
{
#if defined(TOVRA_THREAD_SANITIZER)
    std::sort(first, last, before);
#else
    tbb::parallel_sort(first, last, before);
#endif
}

} // namespace ox::tovra
