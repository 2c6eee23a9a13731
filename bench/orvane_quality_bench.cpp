// Time to quality of the orvane path tracer on the example Cornell box at
// 256 x 256 pixels, with and without the adaptive production phase. A long
// uniform render (kReferenceSpp samples per pixel) is made once as the
// reference; the uniform mode then renders with growing per-pixel sample
// limits, the adaptive mode with the same limits at the strictest target
// noise (its pixels stop by the noise estimate or at the limit) and with
// ever stricter target noise under a high limit, until the relative mean
// squared error
//   relMSE = mean over pixels and channels of (x - ref)^2 / (ref^2 + 0.01)
// drops below kTargetRelMse. Reported: wall seconds (render start to finish,
// world built beforehand), total camera samples and the mean samples per pixel
// of the first render that reached the target, and its relMSE. Every step is
// printed as well. Run by hand: the reference alone takes a while.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <ox/string.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/scene/engine_scene.h"

namespace {

namespace tv = ox::tovra;
using ox::String;
using ox::u32;
using ox::u64;

constexpr u32 kSize = 256;
constexpr double kReferenceSpp = 4096;
constexpr double kTargetRelMse = 2.5e-4;
// The adaptive phase starts after the energy-convergence passes (about 48
// samples per pixel), so the budgets start there.
constexpr double kBudgets[] = {64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048};
// Target noise settings from the loosest to the strictest.
constexpr int kNoiseTargets[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

std::string cornellPath()
{
    return (std::filesystem::path(TOVRA_EXAMPLES_DIR) / "cornell.kfa").string();
}

struct RenderResult {
    bool ok = false;
    double seconds = 0;
    u64 samples = 0;
    std::vector<float> rgb; // linear sensor image, three floats per pixel
};

// One render of the box with a solver of its own.
RenderResult renderBox(double samplesLimit, bool adaptive, int targetNoise)
{
    RenderResult result;
    ox::tovra_sdk::Scene scene;
    if (!scene.loadDefs(String()) || !scene.read(String(cornellPath().c_str())))
        return result;
    scene.findNode(String("cam"))[String("resolution")].set(ox::math::VecT<2, double>(kSize, kSize));
    ox::tovra_sdk::Node beauty = scene.findNode(String("beauty"));
    beauty[String("samplesLimit")].set(samplesLimit / 1000.0 + 1e-9);
    beauty[String("saveImage")].set(ox::i64(-1));
    beauty[String("saveKfi")].set(ox::i64(-1));
    beauty[String("resume")].set(String("disabled"));
    beauty[String("denoiseImage")].set(String("never"));
    beauty[String("targetNoise")].set(ox::u64(targetNoise));
    tv::EngineScene render;
    render.setScene(scene);
    bool prepared = render.prepare(1, true);
    tv::UpdateFlags flags;
    flags.geometry = 1;
    bool worldChanged = false;
    prepared = prepared && render.prepareWorld(flags, worldChanged);
    if (!prepared)
        return result;
    render.world.startCommit(render);
    render.world.waitForCommit();
    auto orvane = std::make_unique<tv::orvane::cpu::Solver>(false, render.settingsNode, beauty);
    // The workers are the scene's, taken by the start.
    orvane->adaptiveSampling = adaptive;
    const auto start = std::chrono::steady_clock::now();
    if (!orvane->start(tv::renderInputOf(&render, 0, orvane->passNode())) ||
        !orvane->waitFinished(std::chrono::seconds(3600)) || orvane->hasFailed())
        return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const tv::ImageBuffer<u32>& counts = orvane->kfi.sampleCounts;
    for (u64 i = 0; i < u64(counts.width) * counts.height; ++i)
        result.samples += counts.pixels[i];
    const tv::ImageRgb& d = orvane->kfi.display;
    result.rgb.resize(u64(d.width) * d.height * 3);
    for (u64 i = 0; i < u64(d.width) * d.height; ++i) {
        result.rgb[i * 3] = d.pixels[i].r;
        result.rgb[i * 3 + 1] = d.pixels[i].g;
        result.rgb[i * 3 + 2] = d.pixels[i].b;
    }
    result.ok = !result.rgb.empty();
    return result;
}

const RenderResult& reference()
{
    static const RenderResult r = [] {
        RenderResult ref = renderBox(kReferenceSpp, false, 6);
        std::printf("reference: %.0f spp uniform, %.2f s\n", kReferenceSpp, ref.seconds);
        return ref;
    }();
    return r;
}

double relMse(const std::vector<float>& x, const std::vector<float>& ref)
{
    if (x.size() != ref.size() || x.empty())
        return NAN;
    double sum = 0;
    for (u64 i = 0; i < x.size(); ++i) {
        const double d = double(x[i]) - double(ref[i]);
        sum += d * d / (double(ref[i]) * double(ref[i]) + 1e-2);
    }
    return sum / double(x.size());
}

enum class Sweep { uniformLimits, adaptiveLimits, adaptiveTargets };

// Renders the steps of a sweep until one reaches the target relMSE.
void timeToQuality(benchmark::State& state, Sweep sweep)
{
    const RenderResult& ref = reference();
    if (!ref.ok) {
        state.SkipWithError("the reference render failed");
        return;
    }
    const char* name = sweep == Sweep::uniformLimits    ? "uniform, samples limit"
                       : sweep == Sweep::adaptiveLimits ? "adaptive, samples limit (target noise 1)"
                                                        : "adaptive, target noise (limit 4096)";
    const int steps = sweep == Sweep::adaptiveTargets ? int(std::size(kNoiseTargets)) : int(std::size(kBudgets));
    for (auto _ : state) {
        bool reached = false;
        for (int i = 0; i < steps && !reached; ++i) {
            const double limit = sweep == Sweep::adaptiveTargets ? 4096 : kBudgets[i];
            const int target = sweep == Sweep::adaptiveTargets ? kNoiseTargets[i] : 1;
            const RenderResult r = renderBox(limit, sweep != Sweep::uniformLimits, target);
            if (!r.ok) {
                state.SkipWithError("a render failed");
                return;
            }
            const double e = relMse(r.rgb, ref.rgb);
            const double spp = double(r.samples) / (double(kSize) * kSize);
            std::printf("%s %5.0f: %7.2f s, %7.1f spp mean, relMSE %.6g\n", name,
                        sweep == Sweep::adaptiveTargets ? double(target) : limit, r.seconds, spp, e);
            std::fflush(stdout);
            if (e < kTargetRelMse) {
                state.SetIterationTime(r.seconds);
                state.counters["seconds"] = r.seconds;
                state.counters["samples"] = double(r.samples);
                state.counters["spp"] = spp;
                state.counters["relMSE"] = e;
                reached = true;
            }
        }
        if (!reached) {
            state.SkipWithError("the target relMSE was not reached");
            return;
        }
    }
}

void BM_OrvaneTimeToQualityUniform(benchmark::State& state) { timeToQuality(state, Sweep::uniformLimits); }
void BM_OrvaneTimeToQualityAdaptive(benchmark::State& state) { timeToQuality(state, Sweep::adaptiveLimits); }
void BM_OrvaneTimeToQualityAdaptiveTargets(benchmark::State& state) { timeToQuality(state, Sweep::adaptiveTargets); }

BENCHMARK(BM_OrvaneTimeToQualityUniform)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OrvaneTimeToQualityAdaptive)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OrvaneTimeToQualityAdaptiveTargets)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
