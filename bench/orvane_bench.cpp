// The orvane path tracer on the example Cornell box: 512 x 512 pixels, 256
// samples per pixel, 8 bounces of every kind, no denoising, 16 render
// workers. Reports camera samples per second (512 x 512 x 256 over the wall
// time from start to stop, scene translation included), the camera rays and
// all rays the solver counted over the same time (the counted camera rays
// include the preview passes and leave out the pixels the adaptive phase
// stopped early), and the rate the solver itself reports during its uniform
// passes. Run by hand: a render takes seconds, far too long for test runs.

#include <chrono>

#include <benchmark/benchmark.h>

#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/orvane_solver.h"

#include "cornell_bench_scene.h"
#include "render_stop_watcher.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

constexpr int kSize = 512;
constexpr double kSamples = 256;
constexpr int kBounces = 8;
constexpr int kThreads = 16;

using tovra_bench::StopWatcher;

// The statistics counters of the engine's orvane solver, summed over its
// passes; false when it has none.
bool solverCounts(sdk::Engine& engine, double& primaries, double& rays)
{
    namespace cpu = ox::tovra::orvane::cpu;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    if (e == nullptr || e->engineObject() == nullptr)
        return false;
    bool found = false;
    primaries = rays = 0;
    for (ox::tovra::PassSolver* solver : e->engineObject()->solvers())
        if (auto* orvane = dynamic_cast<cpu::Solver*>(solver)) {
            primaries += double(orvane->statistics[cpu::statPrimaries].load());
            rays += double(orvane->statistics[cpu::statRays].load());
            found = true;
        }
    return found;
}

// The Cornell box at kSamples samples per pixel and kBounces bounces of
// every kind.
bool readScene(sdk::Scene& scene)
{
    if (!tovra_bench::readCornell(scene, kSamples / 1000.0 + 1e-9, kSize, kThreads))
        return false;
    sdk::Node pass = scene.beautyPass();
    bool ok = true;
    for (const char* bounces : {"bouncesDiffuse", "bouncesSpecular", "bouncesGlossy", "bouncesRefraction",
                                "bouncesTransparent", "bouncesScattering", "bouncesVolumetric"})
        ok = pass[String(bounces)].set(ox::i64(kBounces)) && ok;
    return ok;
}

void BM_OrvaneCornellBox(benchmark::State& state)
{
    double seconds = 0;
    ox::u64 reported = 0;
    double primaries = 0;
    double rays = 0;
    for (auto _ : state) {
        sdk::Scene scene;
        if (!readScene(scene)) {
            state.SkipWithError("cannot read or set up examples/cornell.kfa");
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
        double p = 0;
        double r = 0;
        if (stopped && solverCounts(engine, p, r)) {
            primaries += p;
            rays += r;
        }
        engine.stop(true, false);
        engine.unsubscribe(&watcher);
        if (!stopped || watcher.errors > 0) {
            state.SkipWithError("the render failed or did not end");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        reported = watcher.kiloSamplesPerSecond;
    }
    const double samples = double(kSize) * double(kSize) * kSamples * double(state.iterations());
    state.counters["samples/s"] = samples / seconds;
    state.counters["camera rays/s"] = primaries / seconds;
    state.counters["rays/s"] = rays / seconds;
    state.counters["solver samples/s"] = double(reported) * 1000.0;
}

BENCHMARK(BM_OrvaneCornellBox)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace
