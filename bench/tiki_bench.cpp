// Camera samples per second of the Tiki on the example Cornell box with 16
// workers, in its camera-path mode with light samples and weights ("ptmis")
// and in its bidirectional mode ("bpt"), beside the main solver on the same
// scene, size and sample count in the same run.
//
// Whole renders through the SDK engine: the time runs from the start of the
// render to its stopped event, so it includes the pass's set-up (for the
// Tiki its sample table, guiding state, path records and radius pass).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/control/solver_factory.h"
#include "engine/tiki/tiki_solver.h"

#include "cornell_bench_scene.h"
#include "render_stop_watcher.h"

namespace {

namespace sdk = ox::tovra_sdk;
namespace tv = ox::tovra;
using ox::String;

constexpr int kSize = 256;
constexpr double kSamples = 16;
constexpr int kThreads = 16;

using tovra_bench::StopWatcher;

// A Tiki held at the benchmark's mode and sample count, whatever the pass's
// options say.
class BenchTiki final : public tv::Tiki {
public:
    BenchTiki(sdk::Node pass, tv::TikiMode mode) : Tiki(std::move(pass))
    {
        tikiMode = static_cast<ox::i32>(mode);
        ownContext().options.endingMode = tv::SolverOptions::EndsByLevel;
        ownContext().options.targetIterations = ox::u32(kSamples);
    }
    bool applyOption(const tv::SolverOption& option) override
    {
        if (option.name == "tikiMode" || option.name == "renderLevel" || option.name == "endingMode")
            return true;
        return Tiki::applyOption(option);
    }
};

// Seconds of one render of the box; negative when it failed.
double renderSeconds(bool tiki)
{
    sdk::Scene scene;
    if (!tovra_bench::readCornell(scene, kSamples / 1000.0 + 1e-9, kSize, kThreads))
        return -1.0;
    if (tiki && !scene.beautyPass()[String("solver")].set(String("tiki")))
        return -1.0;
    StopWatcher watcher;
    sdk::Engine engine;
    engine.subscribe(&watcher);
    if (!engine.loadScene(scene)) {
        engine.unsubscribe(&watcher);
        return -1.0;
    }
    const auto begin = std::chrono::steady_clock::now();
    const bool started = engine.start();
    const bool stopped = started && watcher.wait(std::chrono::seconds(3600));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    engine.stop(true, false);
    engine.unsubscribe(&watcher);
    return stopped && watcher.errors == 0 ? elapsed : -1.0;
}

void report(benchmark::State& state, double seconds)
{
    state.counters["camera samples/s"] = double(kSize) * double(kSize) * kSamples * double(state.iterations()) / seconds;
}

void BM_TikiCornellBox(benchmark::State& state)
{
    const auto mode = static_cast<tv::TikiMode>(state.range(0));
    const tv::SolverFactory previous = tv::solverFactory(tv::SolverClass::tiki);
    tv::setSolverFactory(tv::SolverClass::tiki, [mode](bool, sdk::Node, sdk::Node pass) {
        return static_cast<tv::PassSolver*>(new BenchTiki(std::move(pass), mode));
    });
    double seconds = 0.0;
    for (auto _ : state) {
        const double s = renderSeconds(true);
        if (s < 0.0) {
            state.SkipWithError("the Tiki's render failed or did not end");
            break;
        }
        state.SetIterationTime(s);
        seconds += s;
    }
    tv::setSolverFactory(tv::SolverClass::tiki, previous);
    if (seconds > 0.0)
        report(state, seconds);
}

void BM_OrvaneCornellBoxBesideTiki(benchmark::State& state)
{
    double seconds = 0.0;
    for (auto _ : state) {
        const double s = renderSeconds(false);
        if (s < 0.0) {
            state.SkipWithError("the main solver's render failed or did not end");
            return;
        }
        state.SetIterationTime(s);
        seconds += s;
    }
    report(state, seconds);
}

BENCHMARK(BM_TikiCornellBox)
    ->Arg(static_cast<int>(tv::TikiMode::PtMis))
    ->Arg(static_cast<int>(tv::TikiMode::Bpt))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_OrvaneCornellBoxBesideTiki)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace
