// Interactive rendering of the example Cornell box, 512 x 512 pixels on 16
// render workers: the time from an edit (a material's colour, the light
// moved, the camera moved) to the first image handed to the host that shows
// it. The edit is made through the public SDK inside an event group; the
// time runs from the group's close to the observer's onImage for the first
// image of the render restarted for it (the engine drops the images of the
// stopped render, so that image is the first to show the edit). Each edit
// follows the previous image by 100 ms, while the render is under way, as a
// host's edits follow its user. Reported per kind: the mean (the iteration
// time), the median and the worst, and where the engine's batch spent its
// time (stopping the render (mean and median), replaying the changes, updating the render
// scene and starting again), and the time from the solver's start to the
// image (its set-up, first preview pass, development and the hand-over). Run by hand (ox_bench
// --benchmark_filter=Ipr). The goal is under 50 ms, below one host frame at
// 30 Hz.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/engine_impl.h"

#include "cornell_bench_scene.h"
#include "ipr_arrivals.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;
using Clock = std::chrono::steady_clock;
using ipr_bench::Arrivals;

constexpr int kSize = 512;
constexpr int kThreads = 16;
constexpr int kEdits = 40;


ox::math::MatT<4, double> placed(double x, double y, double z, bool camera)
{
    ox::math::MatT<4, double> m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m(i, j) = i == j ? 1.0 : 0.0;
    if (camera) {
        // The camera's half turn about its view axis (image up is world +y).
        m(0, 0) = -1;
        m(1, 1) = -1;
    } else {
        // The light's emitting side faces down.
        m(1, 1) = 0;
        m(1, 2) = 1;
        m(2, 1) = -1;
        m(2, 2) = 0;
    }
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

sdk::Input stepXform(sdk::Node xform) { return xform.input(String("steps")).input(u64(0)).input(String("xform")); }

// Runs kEdits edits of one kind (edit(k) makes the k-th) against the
// interactive render and reports their latencies.
void measure(benchmark::State& state, const std::function<void(sdk::Scene&, int)>& edit)
{
    sdk::Scene scene;
    // Far more samples than an edit's interval renders: the render is always
    // under way when the next edit comes.
    if (!tovra_bench::readCornell(scene, 4.0, kSize, kThreads)) {
        state.SkipWithError("cannot read or set up examples/cornell.kfa");
        return;
    }
    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    Arrivals arrivals(e);
    engine.subscribe(&arrivals);
    engine.enableInteractiveMode();
    if (!engine.loadScene(scene) || !engine.start() || !arrivals.waitAny()) {
        state.SkipWithError("the interactive render did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::vector<double> latencies;
    std::vector<double> stops;
    double stop = 0, replay = 0, restart = 0, startToImage = 0;
    int k = 0;
    for (auto _ : state) {
        const u64 generation = e->imageGeneration.load();
        const u64 batch = e->lastBatch().number;
        Clock::time_point begin;
        {
            sdk::Scene::EventScope group(scene);
            edit(scene, k++);
            begin = Clock::now();
        }
        Clock::time_point shown;
        if (!arrivals.waitAfter(generation, shown)) {
            state.SkipWithError("no image followed an edit");
            break;
        }
        const double seconds = std::chrono::duration<double>(shown - begin).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000.0);
        startToImage += std::chrono::duration<double, std::milli>(shown - arrivals.lastStart()).count();
        const sdk::impl::BatchReport r = e->lastBatch();
        if (r.number > batch) {
            stop += r.stopMs;
            stops.push_back(r.stopMs);
            replay += r.replayMs;
            restart += r.restartMs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    engine.stop(true, false);
    engine.unsubscribe(&arrivals);
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const double n = double(latencies.size());
    state.counters["median ms"] = latencies[latencies.size() / 2];
    state.counters["worst ms"] = latencies.back();
    state.counters["stop ms"] = stop / n;
    if (!stops.empty()) {
        // The mean follows the few stops a busy machine drags out; the
        // median is the stop itself.
        std::sort(stops.begin(), stops.end());
        state.counters["stop median ms"] = stops[stops.size() / 2];
    }
    state.counters["replay ms"] = replay / n;
    state.counters["update+start ms"] = restart / n;
    state.counters["solver start to image ms"] = startToImage / n;
    if (arrivals.errors > 0)
        state.SkipWithError("the engine reported errors");
}

void BM_IprColourChange(benchmark::State& state)
{
    measure(state, [](sdk::Scene& scene, int k) {
        const double v = 0.3 + 0.4 * (k % 2);
        scene.findNode(String("red"))[String("reflectance")] = ox::math::RgbaT<double>(v, 0.1, 0.1, 1);
    });
}

void BM_IprLightMove(benchmark::State& state)
{
    measure(state, [](sdk::Scene& scene, int k) {
        stepXform(scene.findNode(String("ceilingLightXf"))) = placed(0.2 + 0.15 * (k % 2), 0.5478, 0.2795, false);
    });
}

void BM_IprCameraMove(benchmark::State& state)
{
    measure(state, [](sdk::Scene& scene, int k) {
        // The first edit moves the camera away from where the scene has it.
        stepXform(scene.findNode(String("camXf"))) = placed(0.278 + 0.02 * ((k + 1) % 2), 0.273, -0.8, true);
    });
}

BENCHMARK(BM_IprColourChange)->Unit(benchmark::kMillisecond)->Iterations(kEdits)->UseManualTime();
BENCHMARK(BM_IprLightMove)->Unit(benchmark::kMillisecond)->Iterations(kEdits)->UseManualTime();
BENCHMARK(BM_IprCameraMove)->Unit(benchmark::kMillisecond)->Iterations(kEdits)->UseManualTime();

} // namespace
