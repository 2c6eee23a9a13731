// The Tiki sampler's per-sample cost: a camera sample's start and a path's
// worth of table draws, beside plain PCG32 draws of the same count as the
// baseline (report the ratio of the two from one run).

#include <benchmark/benchmark.h>

#include "engine/sampling/lds_tiki.h"

namespace {

using namespace ox;
using namespace ox::tovra;

constexpr int kDrawsPerSample = 24; // about a few bounces of camera-path dimensions

void BM_TikiCameraSample(benchmark::State& state)
{
    TikiSampleTable table;
    table.build(64, 64, 17);
    LdsSystemTiki2::Sampler s;
    s.bind(&table, 0);
    u32 sample = 0;
    for (auto _ : state) {
        const u32 pixel = sample & 4095u;
        double sum = s.startSample(pixel & 63u, pixel >> 6, sample >> 12);
        for (int i = 0; i < kDrawsPerSample; ++i)
            sum += s.get1D();
        benchmark::DoNotOptimize(sum);
        ++sample;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TikiCameraSample);

void BM_Pcg32SameDrawCount(benchmark::State& state)
{
    StandardRandomManager r;
    for (auto _ : state) {
        double sum = 0.0;
        // startSample's own draws (word, offset, lens, first bounce) plus the path's.
        for (int i = 0; i < kDrawsPerSample + 8; ++i)
            sum += r.randomDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pcg32SameDrawCount);

} // namespace
