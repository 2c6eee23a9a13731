#pragma once
// The observer the interactive-latency benchmarks share: when the first
// image of each of the engine's image generations arrived, when a pass last
// started, and how many errors came.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <ox/string.h>

#include <tovra_sdk/engine.h>

#include "engine/facade/engine_impl.h"

namespace ipr_bench {

namespace sdk = ox::tovra_sdk;
using Clock = std::chrono::steady_clock;

// The arrival time of the first image of each of the engine's image
// generations.
class Arrivals : public sdk::EngineObserver {
public:
    explicit Arrivals(sdk::impl::Engine* e) : engine_(e) {}
    void onImage(ox::String, sdk::Image) override
    {
        const ox::u64 generation = engine_->imageGeneration.load();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (generation > newest_) {
                newest_ = generation;
                arrived_ = Clock::now();
            }
            any_ = true;
        }
        changed_.notify_all();
    }
    void onStarted(ox::String pass) override
    {
        if (pass.isEmpty())
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = Clock::now();
    }
    Clock::time_point lastStart()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    void onError(ox::String, ox::String) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++errors;
    }
    // Waits for the first image of a generation after `generation`; its
    // arrival time, or nothing after 10 s.
    bool waitAfter(ox::u64 generation, Clock::time_point& at)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return newest_ > generation; }))
            return false;
        at = arrived_;
        return true;
    }
    bool waitAny()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return any_; });
    }
    int errors = 0;

private:
    sdk::impl::Engine* engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ox::u64 newest_ = 0;
    bool any_ = false;
    Clock::time_point arrived_;
    Clock::time_point started_;
};

} // namespace ipr_bench
