// The Tiki's guiding update between iterations: rebuilding one light's
// emission guide from the grids of n workers (262,144 cells each: merge,
// pyramid, level choice, distribution build), against the plain merge of the
// same grids, which any rebuild has to do. The difference is the pyramid and
// the distribution. Also the block-mask update of a 1920 x 1080 image with
// 64 lights, and the drawing of one guided emission cell.
//
// Compare within one run: BM_TikiRebuildLightGuide/n against
// BM_TikiMergeGridsOnly/n.

#include <vector>

#include <benchmark/benchmark.h>

#include <ox/pcg_rng.h>

#include "engine/tiki/tiki_guiding.h"

namespace {

using namespace ox::tovra;

struct GuidedScene {
    explicit GuidedScene(ox::u32 workerCount, ox::u32 w = 64, ox::u32 h = 64, ox::u32 lights = 1,
                         bool masks = false)
        : records(lights), counters(workerCount)
    {
        records[0].objectFlags = kTikiLightGuideFlag;
        guiding.setup(w, h, SampledLights{records.data(), records.size()}, true, masks, masks, false);
        guiding.setWorkerCount(workerCount);
        ox::PcgRng rng(7);
        for (ox::u32 i = 0; i < workerCount; ++i) {
            counters[i].create(guiding, i);
            TikiGuideCell* grid = counters[i].grid(0);
            for (ox::u32 c = 0; c < kTikiGuideCells; ++c) {
                grid[c].samples = float(rng.uniformUInt(40));
                grid[c].success = grid[c].samples * rng.uniformFloat();
            }
        }
    }
    std::vector<LightRecord> records;
    TikiGuiding guiding;
    std::vector<TikiGuideCounters> counters;
};

void BM_TikiRebuildLightGuide(benchmark::State& state)
{
    GuidedScene s(ox::u32(state.range(0)));
    for (auto _ : state) {
        s.guiding.rebuildLightGuides();
        benchmark::DoNotOptimize(s.guiding.guides[0].valid);
    }
    state.SetItemsProcessed(state.iterations() * kTikiGuideCells);
}
BENCHMARK(BM_TikiRebuildLightGuide)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The baseline: the cell-wise sum of the workers' grids alone.
void BM_TikiMergeGridsOnly(benchmark::State& state)
{
    GuidedScene s(ox::u32(state.range(0)));
    std::vector<TikiGuideCell> sum(kTikiGuideCells);
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), TikiGuideCell{});
        for (const TikiGuideCounters& w : s.counters) {
            const TikiGuideCell* g = w.grid(0);
            for (ox::u32 c = 0; c < kTikiGuideCells; ++c) {
                sum[c].success += g[c].success;
                sum[c].samples += g[c].samples;
            }
        }
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTikiGuideCells);
}
BENCHMARK(BM_TikiMergeGridsOnly)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TikiBlockMasks1080p(benchmark::State& state)
{
    GuidedScene s(1, 1920, 1080, 64, true);
    for (ox::u64 b = 0; b < s.guiding.blockCount(); ++b)
        for (ox::u32 j = 0; j < 64; ++j)
            s.guiding.blocks[b].dlCounters[j].store((b * 131 + j * 977) % 4096);
    ox::PcgRng stream;
    for (auto _ : state) {
        s.guiding.updateBlockMasks(stream);
        benchmark::DoNotOptimize(s.guiding.blocks[0].dlActiveMask());
    }
    state.SetItemsProcessed(state.iterations() * ox::i64(s.guiding.blockCount()));
}
BENCHMARK(BM_TikiBlockMasks1080p)->Unit(benchmark::kMillisecond);

// One guided emission draw with its bookkeeping, as a light path starts.
void BM_TikiDrawEmission(benchmark::State& state)
{
    GuidedScene s(1);
    s.guiding.rebuildLightGuides();
    TikiGuideCounters& w = s.counters[0];
    ox::PcgRng rng(3);
    for (auto _ : state) {
        w.beginSample(0, 0);
        const TikiEmissionDraw d = w.drawEmission(0, rng.uniformDouble(), 0.5, 0.5);
        benchmark::DoNotOptimize(d);
        w.finishSample();
    }
}
BENCHMARK(BM_TikiDrawEmission);

} // namespace
