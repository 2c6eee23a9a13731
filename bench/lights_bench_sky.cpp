// The physical sky: radiance evaluations (eight lanes per call, the per-path
// cost of an escaped ray) and sky samples (a cosine-weighted direction over
// the upper hemisphere with its radiance, the cost of one sky sample of a
// simple light-sampling loop), and the per-prepare cooking of 256 states.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/lights/sky_dome.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::tovra::HosekSky;
using ox::tovra::Lanes8;
using ox::tovra::WavelengthSet;

const ox::tovra::WavelengthSetTable& setTable()
{
    static const ox::tovra::WavelengthSetTable table = [] {
        ox::tovra::WavelengthSetTable t;
        const ox::tovra::WavelengthSampler sampler(2);
        t.build(sampler.cmfTable, 0);
        return t;
    }();
    return table;
}

std::unique_ptr<HosekSky> makeSky()
{
    auto sky = std::make_unique<HosekSky>();
    sky->parseNode(ox::tovra_sdk::Node());
    sky->lowerDome = ox::tovra::kLowerDomeGround;
    sky->sun.setValues(ox::math::Vec3f(0.5f, 0.3f, 0.6f), 0.0093f, 1.0f, 0.0f);
    sky->prepareStates();
    return sky;
}

// A cheap stream of numbers in [0, 1).
struct Lcg {
    ox::u32 x = 12345;
    float next()
    {
        x = x * 1664525u + 1013904223u;
        return float(x >> 8) * (1.0f / 16777216.0f);
    }
};

void BM_SkyRadiance(benchmark::State& state)
{
    const auto sky = makeSky();
    Lcg rng;
    ox::u32 i = 0;
    Lanes8 out{};
    for (auto _ : state) {
        const float z = rng.next() * 2.0f - 1.0f;
        const float phi = rng.next() * 6.2831853f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const ox::math::Vec3f d(r * std::cos(phi), r * std::sin(phi), z);
        sky->radiance(out, setTable().pick(i++), d, ox::math::Vec2f(0.0f, 0.0f),
                      ox::tovra::EnvironmentRole::Background);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkyRadiance);

void BM_SkySample(benchmark::State& state)
{
    const auto sky = makeSky();
    Lcg rng;
    ox::u32 i = 0;
    Lanes8 out{};
    for (auto _ : state) {
        // Cosine-weighted over the upper hemisphere: pdf = z / pi.
        const float u0 = rng.next(), u1 = rng.next();
        const float r = std::sqrt(u0);
        const float phi = u1 * 6.2831853f;
        const float z = std::sqrt(std::max(0.0f, 1.0f - u0));
        const ox::math::Vec3f d(r * std::cos(phi), r * std::sin(phi), z);
        sky->radiance(out, setTable().pick(i++), d, ox::math::Vec2f(0.0f, 0.0f),
                      ox::tovra::EnvironmentRole::Illumination);
        out *= 3.14159265f / std::max(z, 1e-6f);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkySample);

// The lane kernel alone, from directions drawn beforehand: range(0) 1 is the
// grey ground (one state for every bin, each channel once per direction), 0
// a coloured ground (a state per bin, each lane's two channels).
void BM_SkyLanes(benchmark::State& state)
{
    const auto sky = makeSky();
    const bool shared = state.range(0) != 0;
    if (!shared)
        for (int b = 0; b < ox::tovra::kSpectrumBins; ++b)
            sky->states[b].init(sky->sunElevation(), 3.0, b / 255.0, 1.0);
    struct Direction {
        float cosTheta, gamma, cosGamma;
    };
    constexpr int kDirections = 1024;
    std::vector<Direction> directions(kDirections);
    Lcg rng;
    for (Direction& d : directions) {
        d.cosTheta = rng.next();
        d.cosGamma = rng.next() * 2.0f - 1.0f;
        d.gamma = std::acos(d.cosGamma);
    }
    ox::u32 i = 0;
    Lanes8 out{};
    for (auto _ : state) {
        const Direction& d = directions[i & (kDirections - 1)];
        ox::tovra::hosekSkyRadianceLanes(sky->states, out, setTable().pick(i++), d.cosTheta, d.gamma, d.cosGamma,
                                         1.0, shared ? &sky->skyChannels : nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkyLanes)->Arg(1)->Arg(0);

void BM_SkySunRadiance(benchmark::State& state)
{
    const auto sky = makeSky();
    ox::u32 i = 0;
    Lanes8 out{};
    for (auto _ : state) {
        sky->sunRadiance(out, setTable().pick(i++), sky->sun.direction, 1.0f);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkySunRadiance);

void BM_SkyPrepare(benchmark::State& state)
{
    const auto sky = makeSky();
    for (auto _ : state) {
        sky->prepareStates();
        benchmark::DoNotOptimize(sky->states[255].radiances[0]);
    }
}
BENCHMARK(BM_SkyPrepare)->Unit(benchmark::kMillisecond);

} // namespace
