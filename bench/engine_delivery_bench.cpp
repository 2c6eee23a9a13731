// The SDK engine's image path: how long an image a solver posts takes to
// reach an observer (the delivery thread runs every 10 ms, so this is mostly
// the wait for its next round), and what storing one image costs the
// solver's thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include <tovra_sdk/engine.h>

#include "engine/facade/engine_impl.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;

struct Pixels {
    Pixels(u64 w, u64 h) : width(w), height(h), rgba(w * h), rgbf(w * h)
    {
        for (u64 i = 0; i < w * h; ++i) {
            rgba[i] = ox::math::RgbaT<unsigned char>(static_cast<unsigned char>(i), 1, 2, 255);
            rgbf[i] = ox::math::RgbT<float>(float(i), 0.5f, 0.25f);
        }
    }
    sdk::Image image() { return sdk::Image(width, height, rgba.data(), rgbf.data()); }
    u64 width;
    u64 height;
    std::vector<ox::math::RgbaT<unsigned char>> rgba;
    std::vector<ox::math::RgbT<float>> rgbf;
};

class Arrival : public sdk::EngineObserver {
public:
    void onImage(String, sdk::Image) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++arrived;
        }
        changed.notify_all();
    }
    void waitFor(u64 n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return arrived >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    u64 arrived = 0;
};

// Time from the post on the sender's thread to the observer's onImage.
void BM_ImageDeliveryLatency(benchmark::State& state)
{
    const u64 w = u64(state.range(0));
    const u64 h = u64(state.range(1));
    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    Arrival observer;
    engine.subscribe(&observer);
    Pixels pixels(w, h);
    const String pass("beauty");
    u64 posted = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        e->onImage(pass, pixels.image());
        observer.waitFor(++posted);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    engine.unsubscribe(&observer);
}
BENCHMARK(BM_ImageDeliveryLatency)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);

// What onImage costs the solver: the copy into the pass's store (buffers of
// the same size are reused).
void BM_ImageStore(benchmark::State& state)
{
    const u64 w = u64(state.range(0));
    const u64 h = u64(state.range(1));
    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    Pixels pixels(w, h);
    const String pass("beauty");
    for (auto _ : state)
        e->onImage(pass, pixels.image());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w * h * 16));
}
BENCHMARK(BM_ImageStore)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
