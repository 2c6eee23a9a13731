// 1024 x 1024 complex 2D Fourier transforms, the size of a lens-effect
// convolution, on one thread and on sixteen.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/image/fft.h"

namespace {

// Times two Fourier entry points on a 1024 x 1024 image: the general complex transform and the one
// for real input. The complex benchmark fills its image once and passes the same image to every
// call, while the real one refills it before each call. Both report wall-clock time, as the work
// can be spread over several threads.
void BM_Fft2d1024(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    const int direction = int(state.range(1));
    ox::tovra::ImageComplex image;
    image.create({1024, 1024});
    for (ox::u64 i = 0; i < 1024ull * 1024; ++i)
        image.pixels[i] = {std::sin(float(i) * 0.001f), std::cos(float(i) * 0.0007f)};
    for (auto _ : state) {
        ox::tovra::fft2d(image, direction, threads);
        benchmark::DoNotOptimize(image.pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = transforms");
}
// The product gives four runs: 1 or 16 threads, each with direction 0 and 1.
BENCHMARK(BM_Fft2d1024)->ArgsProduct({{1, 16}, {0, 1}})->ArgNames({"threads", "inverse"})->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_FftReal1024(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    ox::tovra::ImageComplex image;
    image.create({1024, 1024});
    for (auto _ : state) {
        // The call works on the image itself, so the real signal with its zero imaginary part must
        // be restored each time; pausing keeps the refill out of the result.
        state.PauseTiming();
        for (ox::u64 i = 0; i < 1024ull * 1024; ++i)
            image.pixels[i] = {std::sin(float(i) * 0.001f), 0.0f};
        state.ResumeTiming();
        ox::tovra::fftRealParallel(image, threads);
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftReal1024)->Arg(1)->Arg(16)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
