// Orvane pixel bookkeeping: the preview order build (a render-preparation
// step on every resolution or region change), the width divisor against a
// plain division, Halton pixel indices, and the class-image combination on
// the worker pool.

#include <benchmark/benchmark.h>

#include "engine/orvane/halton_pixel_sampler.h"
#include "engine/orvane/luminance.h"
#include "engine/orvane/preview_order.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using namespace ox::tovra::orvane::cpu;

// The region starts at (0, 0) and spans the whole w x h image. The order object is new in each
// iteration, so creating and freeing its storage counts towards the time.
void BM_PreviewOrderBuild(benchmark::State& state)
{
    const u32 w = static_cast<u32>(state.range(0));
    const u32 h = static_cast<u32>(state.range(1));
    for (auto _ : state) {
        PreviewOrder order;
        order.build(w, h, {0, 0}, {int(w), int(h)});
        benchmark::DoNotOptimize(order.stages.data());
    }
    // Widening w first makes the product 64-bit.
    state.SetItemsProcessed(state.iterations() * i64(w) * h);
}
BENCHMARK(BM_PreviewOrderBuild)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_WidthDivisorSplit(benchmark::State& state)
{
    WidthDivisor d;
    d.set(1920);
    u32 i = 12345;
    for (auto _ : state) {
        u32 x, y;
        d.split(i, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        // Steps to the next dividend, wrapping modulo 2^32, so the split cannot be computed once
        // and reused. BM_PlainDivisionSplit has the same start and step, which leaves the split
        // itself as the difference.
        i = i * 1664525u + 1013904223u;
    }
}
BENCHMARK(BM_WidthDivisorSplit);

void BM_PlainDivisionSplit(benchmark::State& state)
{
    u32 w = 1920;
    // Hides the constant from the compiler, which would otherwise replace the division by 1920
    // with a multiplication and shift. The first dividend, 12345, gives y = 6 and x = 825.
    benchmark::DoNotOptimize(w);
    u32 i = 12345;
    for (auto _ : state) {
        u32 y = i / w, x = i % w;
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        i = i * 1664525u + 1013904223u;
    }
}
BENCHMARK(BM_PlainDivisionSplit);

void BM_HaltonPixelIndex(benchmark::State& state)
{
    HaltonPixelSampler s;
    s.setup(1920, 1080);
    u32 x = 0, y = 0;
    u64 k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.haltonIndex(x, y, k++));
        // Walks the image row by row and returns to (0, 0) after (1919, 1079), staying inside the
        // size given to setup. The sample number k keeps growing across pixels.
        if (++x == 1920) {
            x = 0;
            y = y == 1079 ? 0 : y + 1;
        }
    }
}
BENCHMARK(BM_HaltonPixelIndex);

void BM_CombineClasses(benchmark::State& state)
{
    // The counts image has w x h pixels while the classes and the luminance are twice that in both
    // directions: 1920 x 1080 here. That is why the item count below is 4 * w * h.
    const u32 w = 960, h = 540;
    ImageU32 counts;
    counts.create(w, h);
    for (u64 i = 0; i < counts.pixelCount(); ++i)
        counts.pixels[i] = 16;
    ImageF32 classes[8];
    for (ImageF32& c : classes) {
        c.create(2 * w, 2 * h);
        for (u64 i = 0; i < c.pixelCount(); ++i)
            c.pixels[i] = 0.5f;
    }
    ImageF32 luminance;
    luminance.create(2 * w, 2 * h);
    ThreadPool<ThreadRegion> pool;
    pool.startOrRunHere(0, false);
    for (auto _ : state)
        combineClasses(pool, luminance, classes, counts);
    state.SetItemsProcessed(state.iterations() * i64(4) * w * h);
}
// Wall time is used because the CPU time of the calling thread would miss work done on the pool's
// threads.
BENCHMARK(BM_CombineClasses)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
