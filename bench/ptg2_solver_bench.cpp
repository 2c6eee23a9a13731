// The path-guiding solver on the example Cornell box: 128 x 128 pixels
// (rendered at 256 x 256), level 4 (five iterations, 31 samples per render
// pixel), 16 workers. Reports render-pixel samples per second over the wall
// time from start to stop, scene translation and tree updates included.
// And the display conversion's filter and 2 x 2 downsample of a 1280 x 960
// render. Run by hand.

#include <chrono>

#include <benchmark/benchmark.h>

#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/guiding/ptg2_tiles.h"

#include "cornell_bench_scene.h"
#include "render_stop_watcher.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

constexpr int kSize = 128;
constexpr int kThreads = 16;
constexpr ox::u64 kLevel = 4;
constexpr double kRenderSamples = 31; // per render pixel after five iterations

using tovra_bench::StopWatcher;

void BM_Ptg2CornellBox(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        sdk::Scene scene;
        if (!tovra_bench::readCornell(scene, 0.0, kSize, kThreads)) {
            state.SkipWithError("cannot read or set up examples/cornell.kfa");
            return;
        }
        sdk::Node pass = scene.beautyPass();
        if (!pass[String("solver")].set(String("tessimar")) || !pass[String("targetLevel")].set(kLevel) ||
            !pass[String("timeLimit")].set(0.0)) {
            state.SkipWithError("the pass refused the path-guiding settings");
            return;
        }
        StopWatcher watcher;
        sdk::Engine engine;
        engine.subscribe(&watcher);
        if (!engine.loadScene(scene)) {
            state.SkipWithError("the engine did not take the scene");
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        if (!engine.start()) {
            engine.unsubscribe(&watcher);
            state.SkipWithError("the render did not start");
            return;
        }
        const bool stopped = watcher.wait(std::chrono::seconds(3600));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        engine.stop(true, false);
        engine.unsubscribe(&watcher);
        if (!stopped || watcher.errors > 0) {
            state.SkipWithError("the render failed or did not end");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    const double samples = 4.0 * double(kSize) * double(kSize) * kRenderSamples * double(state.iterations());
    state.counters["samples/s"] = samples / seconds;
}

BENCHMARK(BM_Ptg2CornellBox)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_Ptg2BlurAndDownsample(benchmark::State& state)
{
    ox::tovra::ImageRgb source;
    if (!source.create(1280, 960)) {
        state.SkipWithError("no memory");
        return;
    }
    for (ox::u32 y = 0; y < source.height; ++y)
        for (ox::u32 x = 0; x < source.width; ++x)
            source.at(x, y) = ox::math::RgbT<float>{float(x % 7) / 7.0f, float(y % 5) / 5.0f, 0.5f};
    ox::tovra::ImageRgb8 out;
    for (auto _ : state) {
        ox::tovra::ptg2::blurAndDownsample(source, out);
        benchmark::DoNotOptimize(out.pixels);
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 960);
}

BENCHMARK(BM_Ptg2BlurAndDownsample)->Unit(benchmark::kMillisecond);

} // namespace
