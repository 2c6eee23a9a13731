// Sample-sequence throughput on one core: scrambled Halton draws (one
// dimension each, walking the dimensions of consecutive sample indices, and
// in pairs of neighbouring dimensions), the
// path-guiding manager's sampleFloat2 through the manager interface, and the
// plain PCG32 manager for comparison.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/sampling/halton.h"
#include "engine/sampling/random_manager.h"
#include "engine/sampling/random_manager_hf.h"

namespace {

using namespace ox;
using namespace ox::tovra;

void BM_PermutedHaltonAllDimensions(benchmark::State& state)
{
    auto table = std::make_unique<u16[]>(haltonTableSize);
    initHaltonPermutations(table.get(), 7369937085ull);
    u64 index = 1000003;
    u32 dimension = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(permutedHalton(table.get(), dimension, index));
        if (++dimension == haltonDimensions) {
            dimension = 0;
            ++index;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PermutedHaltonAllDimensions);

// The first 16 dimensions: the multi-digit bases a path's first bounces use.
void BM_PermutedHaltonFirst16(benchmark::State& state)
{
    auto table = std::make_unique<u16[]>(haltonTableSize);
    initHaltonPermutations(table.get(), 7369937085ull);
    u64 index = 1000003;
    u32 dimension = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(permutedHalton(table.get(), dimension, index));
        if (++dimension == 16) {
            dimension = 0;
            ++index;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PermutedHaltonFirst16);

// The same 16 dimensions as pairs, as sampleFloat2 of the orvane slots draws
// them: one dispatch per two dimensions (items count dimensions).
void BM_PermutedHaltonPairsFirst16(benchmark::State& state)
{
    auto table = std::make_unique<u16[]>(haltonTableSize);
    initHaltonPermutations(table.get(), 7369937085ull);
    u64 index = 1000003;
    u32 dimension = 0;
    for (auto _ : state) {
        double first, second;
        permutedHaltonPair(table.get(), dimension, index, first, second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        dimension += 2;
        if (dimension == 16) {
            dimension = 0;
            ++index;
        }
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_PermutedHaltonPairsFirst16);

void BM_RandomManagerHFSampleFloat2(benchmark::State& state)
{
    auto hf = std::make_unique<ptg2::RandomManagerHF>();
    hf->init(1, 0, 7369937085ull, 1280, 720);
    RandomManager& m = *hf;
    u64 index = 0;
    for (auto _ : state) {
        // A 32-dimension path per sample, as a solver resets it.
        if (hf->dimension >= 32) {
            hf->dimension = 0;
            hf->sampleIndex = ++index;
        }
        benchmark::DoNotOptimize(m.sampleFloat2());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomManagerHFSampleFloat2);

void BM_StandardRandomManagerSampleFloat2(benchmark::State& state)
{
    StandardRandomManager standard(1, 0);
    RandomManager& m = standard;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.sampleFloat2());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StandardRandomManagerSampleFloat2);

void BM_InitHaltonPermutations(benchmark::State& state)
{
    auto table = std::make_unique<u16[]>(haltonTableSize);
    u64 seed = 1;
    for (auto _ : state) {
        initHaltonPermutations(table.get(), seed++);
        benchmark::DoNotOptimize(table[0]);
    }
}
BENCHMARK(BM_InitHaltonPermutations)->Unit(benchmark::kMillisecond);

} // namespace
