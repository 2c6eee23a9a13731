// Spectral core: Fresnel terms per call (eight lanes) and the set-table build.

#include <benchmark/benchmark.h>

#include "engine/spectral/fresnel.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace {

using namespace ox::tovra;

// Prepares fixed inputs outside the timed loop, then calls one spectral routine per iteration and
// passes its output to DoNotOptimize so the work is kept. The Fresnel cases share one call and
// differ in the indices, optional pointers and film values they give it. In those, c climbs from
// 0.3 by 0.01 and returns to 0.3 once past 0.95, so the argument changes between calls.
Lanes8 ramp(float first, float step)
{
    Lanes8 r;
    for (int k = 0; k < 8; ++k)
        r[k] = first + step * k;
    return r;
}

void BM_FresnelDielectricUniform(benchmark::State& state)
{
    const Lanes8 outer = Lanes8::splat(1.0f), inner = Lanes8::splat(1.5f);
    Lanes8 out;
    float c = 0.3f;
    for (auto _ : state) {
        fresnelSpectral(out, c, outer, inner, nullptr, nullptr, nullptr, 0.0f, 1.0f, false);
        benchmark::DoNotOptimize(out);
        c = c > 0.95f ? 0.3f : c + 0.01f;
    }
}
BENCHMARK(BM_FresnelDielectricUniform);

void BM_FresnelDielectricDispersive(benchmark::State& state)
{
    // The lanes fall from 1.55 to 1.515, so unlike the uniform case no two lanes share an inner
    // index.
    const Lanes8 outer = Lanes8::splat(1.0f), inner = ramp(1.55f, -0.005f);
    Lanes8 out;
    float c = 0.3f;
    for (auto _ : state) {
        fresnelSpectral(out, c, outer, inner, nullptr, nullptr, nullptr, 0.0f, 1.0f, false);
        benchmark::DoNotOptimize(out);
        c = c > 0.95f ? 0.3f : c + 0.01f;
    }
}
BENCHMARK(BM_FresnelDielectricDispersive);

void BM_FresnelConductor(benchmark::State& state)
{
    // Across the lanes eta rises from 0.2 to 0.9 and kappa from 3.0 to 4.4; the dielectric cases
    // pass null where this one passes kappa.
    const Lanes8 outer = Lanes8::splat(1.0f), eta = ramp(0.2f, 0.1f), kappa = ramp(3.0f, 0.2f);
    Lanes8 out;
    float c = 0.3f;
    for (auto _ : state) {
        fresnelSpectral(out, c, outer, eta, nullptr, &kappa, nullptr, 0.0f, 1.0f, false);
        benchmark::DoNotOptimize(out);
        c = c > 0.95f ? 0.3f : c + 0.01f;
    }
}
BENCHMARK(BM_FresnelConductor);

void BM_FresnelThinFilm(benchmark::State& state)
{
    // Lane k of wl holds 401.5 + 43.125k, ending at 703.375.
    const Lanes8 outer = Lanes8::splat(1.0f), inner = Lanes8::splat(1.5f), wl = ramp(401.5f, 43.125f);
    Lanes8 out;
    float c = 0.3f;
    for (auto _ : state) {
        fresnelSpectral(out, c, outer, inner, nullptr, nullptr, &wl, 420.0f, 1.33f, false);
        benchmark::DoNotOptimize(out);
        c = c > 0.95f ? 0.3f : c + 0.01f;
    }
}
BENCHMARK(BM_FresnelThinFilm);

void BM_WavelengthSetTableBuild(benchmark::State& state)
{
    const WavelengthSampler sampler(2);
    WavelengthSetTable table;
    for (auto _ : state) {
        // One table object is refilled on each pass, so constructing it and the sampler stays out
        // of the figure.
        table.build(sampler.cmfTable, 0);
        benchmark::DoNotOptimize(table.sets().data());
    }
}
BENCHMARK(BM_WavelengthSetTableBuild);

void BM_ReflectanceSamplesFromRgb(benchmark::State& state)
{
    float out[256];
    float r = 0.2f;
    for (auto _ : state) {
        reflectanceSamplesFromRgb(out, r, 0.5f, 0.7f);
        benchmark::DoNotOptimize(out);
        r = r > 0.9f ? 0.2f : r + 0.01f;
    }
}
BENCHMARK(BM_ReflectanceSamplesFromRgb);

} // namespace
