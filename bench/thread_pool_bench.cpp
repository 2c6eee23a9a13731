// The engine worker pool: what a dispatch costs, and what stealing costs on a
// range of trivial items.

#include <benchmark/benchmark.h>

#include <atomic>

#include "engine/runtime/thread_pool.h"

namespace {

using ox::u32;
using ox::u64;
using ox::tovra::Thread;
using ox::tovra::ThreadPool;
using ox::tovra::ThreadRegion;

// One run of an empty job on every worker, waiting for it: wake-up, job call
// and completion.
void BM_PoolDispatchEmptyJob(benchmark::State& state)
{
    ThreadPool<Thread> pool;
    pool.startOrRunHere(static_cast<u32>(state.range(0)), false);
    for (auto _ : state)
        pool.run([](Thread&) {}, true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolDispatchEmptyJob)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

constexpr u32 rangeItems = 1u << 20;

// Sums the indices of the range; each worker keeps its own total.
struct RangeSums {
    std::atomic<u64> total{0};
};

void BM_PoolRangeWithStealing(benchmark::State& state)
{
    ThreadPool<ThreadRegion> pool;
    pool.startOrRunHere(static_cast<u32>(state.range(0)), false);
    RangeSums sums;
    for (auto _ : state) {
        pool.runRange(rangeItems, [&](ThreadRegion& w) {
            u64 local = 0;
            do {
                do
                    local += w.first;
                while (w.advance());
            } while (w.stealWork());
            sums.total.fetch_add(local, std::memory_order_relaxed);
        });
    }
    benchmark::DoNotOptimize(sums.total.load());
    state.SetItemsProcessed(state.iterations() * rangeItems);
}
BENCHMARK(BM_PoolRangeWithStealing)->Arg(4)->Arg(16)->UseRealTime();

void BM_PoolRangeWithoutStealing(benchmark::State& state)
{
    ThreadPool<ThreadRegion> pool;
    pool.startOrRunHere(static_cast<u32>(state.range(0)), false);
    RangeSums sums;
    for (auto _ : state) {
        pool.runRange(rangeItems, [&](ThreadRegion& w) {
            u64 local = 0;
            for (u32 i = w.first; i < w.last; ++i)
                local += i;
            sums.total.fetch_add(local, std::memory_order_relaxed);
        });
    }
    benchmark::DoNotOptimize(sums.total.load());
    state.SetItemsProcessed(state.iterations() * rangeItems);
}
BENCHMARK(BM_PoolRangeWithoutStealing)->Arg(4)->Arg(16)->UseRealTime();

} // namespace
