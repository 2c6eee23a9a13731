#include "engine/runtime/parallel.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include <cstdlib>
#include <exception>

#include <sys/resource.h>

#include <OpenImageIO/imageio.h>

#include <ox/log.h>
#include <ox/os.h>

#if !defined(TOVRA_THREAD_SANITIZER)
#include <oneapi/tbb/global_control.h>
#endif

namespace ox::tovra {

u32 taskThreadsForAddressSpace(u64 addressSpaceLimit, u64 roomLeft, u32 processors)
{
    if (addressSpaceLimit == ~u64(0))
        return processors;
    return u32(std::clamp<u64>(roomLeft / kTaskThreadAddressBytes, 1, std::max(1u, processors)));
}

void capTaskSchedulerToAddressSpace()
{
#if !defined(TOVRA_THREAD_SANITIZER)
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return;
        // The image library's own pools end or hang the process when a thread
        // of theirs cannot start, and their work (colour conversions, file
        // encoding) is short: under a limit it runs on the caller's thread.
        // The pools are made on first use, so this reaches them in time.
        // Asked for one thread, the library would first make its pool of one
        // per processor, and a thread of those that cannot start ends the
        // process: the pool is made at one thread from the start. (No other
        // thread reads the environment while the engine is made.) Should even
        // that one fail, the library has none, which is what is asked anyway.
        ::setenv("OPENIMAGEIO_THREADS", "1", 0);
        try {
            OIIO::attribute("threads", 1);
        } catch (const std::exception&) {
        }
        try {
            OIIO::attribute("exr_threads", 1);
        } catch (const std::exception&) {
        }
        const os::MemoryReadings readings = os::readMemoryReadings();
        const u64 used = os::vmSizeOf(readings.status);
        const u64 cap = u64(limit.rlim_cur);
        const u64 room = used >= cap ? 0 : cap - used;
        const u32 processors = std::max(1u, std::thread::hardware_concurrency());
        const u32 threads = taskThreadsForAddressSpace(cap, room, processors);
        if (threads >= processors)
            return;
        // Held for the life of the process: the scheduler reads it whenever
        // it would add a worker.
        static std::unique_ptr<tbb::global_control> control = std::make_unique<tbb::global_control>(
            tbb::global_control::max_allowed_parallelism, size_t(threads));
        logWarning("The address space is limited to %.1f GiB: parallel work uses %u of %u threads.",
                   double(cap) / (1024.0 * 1024.0 * 1024.0), threads, processors);
    });
#endif
}

} // namespace ox::tovra
