// GGX microfacet sample + evaluate throughput on one core: a visible normal
// drawn, the view mirrored about it, and the reflection evaluated, in both
// precisions, and with the energy compensation looked up.

#include <benchmark/benchmark.h>

#include <cmath>

#include <ox/pcg_rng.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/microfacet_ggx.h"

namespace {

using ox::tovra::MicrofacetGGX;

// The view wi is a unit vector (0.36 + 0.64 = 1), and mirroring it about a unit normal m keeps
// that length, so wo needs no normalizing before it is evaluated. The rng is built with constants,
// so a repeated run draws the same numbers.
void BM_GgxSampleEvalDouble(benchmark::State& state)
{
    ox::PcgRng rng(7, 1);
    const float rough[2] = {0.4f, 0.6f};
    const double wi[3] = {0.6, 0.0, 0.8};
    const float F[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float fwd[8], rev[8];
    for (auto _ : state) {
        // A 32-bit draw times 2^-32 lies in [0, 1). The largest draw gives 1 - 2^-32, which a
        // double holds exactly but a float would round up to 1.
        const double u[2] = {rng.uniformUInt() * 0x1p-32, rng.uniformUInt() * 0x1p-32};
        double m[3];
        MicrofacetGGX::ggxSampleVisibleNormal(m, wi, rough, u);
        const double c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
        // Mirrors wi about m as 2(wi·m)m - wi. With m = (0, 0, 1), c is 0.8 and wo comes out as
        // (-0.6, 0, 0.8).
        const double wo[3] = {2 * c * m[0] - wi[0], 2 * c * m[1] - wi[1], 2 * c * m[2] - wi[2]};
        double pdf[2];
        MicrofacetGGX::evalReflection(pdf, fwd, rev, F, wo, wi, m, rough);
        // Marks the result as used; without this the optimizer could drop the work being timed.
        benchmark::DoNotOptimize(pdf);
        benchmark::DoNotOptimize(fwd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GgxSampleEvalDouble);

void BM_GgxSampleEvalFloat(benchmark::State& state)
{
    ox::PcgRng rng(7, 2);
    const float rough[2] = {0.4f, 0.6f};
    const float wi[3] = {0.6f, 0.0f, 0.8f};
    const float F[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float fwd[8];
    for (auto _ : state) {
        const float u[2] = {rng.uniformFloat(), rng.uniformFloat()};
        float m[3];
        MicrofacetGGX::sampleVisibleNormalF(m, wi, rough, u);
        const float c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
        const float wo[3] = {2 * c * m[0] - wi[0], 2 * c * m[1] - wi[1], 2 * c * m[2] - wi[2]};
        float pdf = MicrofacetGGX::evalReflectionF(fwd, F, wo, wi, m, rough);
        benchmark::DoNotOptimize(pdf);
        benchmark::DoNotOptimize(fwd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GgxSampleEvalFloat);

void BM_GgxSampleEvalFloatCompensated(benchmark::State& state)
{
    // Set up ahead of the loop so that its cost stays out of the timing. On failure the benchmark
    // is skipped and returns before the lookup that depends on the tables.
    if (!ox::tovra::initBsdfTables()) {
        state.SkipWithError("internal BSDF tables unavailable");
        return;
    }
    ox::PcgRng rng(7, 3);
    const float rough[2] = {0.4f, 0.6f};
    const float wi[3] = {0.6f, 0.0f, 0.8f};
    const float F[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float fwd[8];
    for (auto _ : state) {
        const float u[2] = {rng.uniformFloat(), rng.uniformFloat()};
        float m[3];
        MicrofacetGGX::sampleVisibleNormalF(m, wi, rough, u);
        const float c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
        const float wo[3] = {2 * c * m[0] - wi[0], 2 * c * m[1] - wi[1], 2 * c * m[2] - wi[2]};
        float pdf = MicrofacetGGX::evalReflectionF(fwd, F, wo, wi, m, rough);
        // Has to follow evalReflectionF, whose fwd and pdf it takes as input. The call sees the
        // uncompensated pdf, and the factor it returns then scales that pdf.
        pdf *= ox::tovra::reflectCompensationF(fwd, pdf, F, wo, wi, rough, 1.0f);
        benchmark::DoNotOptimize(pdf);
        benchmark::DoNotOptimize(fwd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GgxSampleEvalFloatCompensated);

} // namespace
