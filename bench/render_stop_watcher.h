// The engine observer the whole-render benchmarks wait on: it counts the
// render's errors, keeps the last sampling rate the solver reported and
// wakes the waiting benchmark at the stopped event.

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/engine.h>

namespace tovra_bench {

class StopWatcher : public ox::tovra_sdk::EngineObserver {
public:
    void onProgress(ox::String, ox::tovra_sdk::Progress progress) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (progress.benchmark() > 0)
            kiloSamplesPerSecond = progress.benchmark();
    }
    void onError(ox::String, ox::String) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++errors;
    }
    void onStopped(ox::String) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    }
    // False when the render has not stopped within the time.
    bool wait(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return stopped; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    int errors = 0;
    ox::u64 kiloSamplesPerSecond = 0; // the last nonzero rate of the progress events
};

} // namespace tovra_bench
