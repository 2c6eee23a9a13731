// Film grain and sensor noise on a mid-grey image: the table renderer (grains
// below the size threshold), the disk renderer (rasterised grains) and the
// per-pixel noise, by thread count.

#include <benchmark/benchmark.h>

#include "engine/post/film_grain.h"
#include "engine/post/sensor_noise_effect.h"

namespace {

using ox::tovra::ImageRgb;

ImageRgb greyImage(ox::u32 side)
{
    ImageRgb image;
    image.create(side, side);
    for (ox::u64 i = 0; i < image.pixelCount(); ++i)
        image.pixels[i] = ox::math::RgbT<float>(0.45f, 0.4f, 0.35f);
    return image;
}

// Arguments: image side, mean radius in thousandths of a pixel, threads.
void BM_FilmGrain(benchmark::State& state)
{
    const ImageRgb in = greyImage(ox::u32(state.range(0)));
    ImageRgb out = greyImage(ox::u32(state.range(0)));
    const float settings[3] = {float(state.range(1)) * 0.001f, 0.0f, 0.5f};
    ox::tovra::FilmGrainEffect effect;
    for (auto _ : state) {
        effect.apply(out, in, 0, unsigned(state.range(2)), settings);
        benchmark::DoNotOptimize(out.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.pixelCount()));
}
BENCHMARK(BM_FilmGrain)
    ->Args({512, 25, 1})
    ->Args({512, 25, 8})
    ->Args({256, 50, 1})
    ->Args({256, 50, 8})
    ->Unit(benchmark::kMillisecond);

void BM_SensorNoise(benchmark::State& state)
{
    const ImageRgb in = greyImage(1024);
    ImageRgb out = greyImage(1024);
    ox::tovra::SensorNoiseSettings settings;
    settings.type = ox::u32(state.range(0));
    settings.gaussianSigma = 0.0625f;
    settings.poissonScale = 0.1875f;
    settings.chromaticity = 0.5f;
    ox::tovra::SensorNoiseEffect effect;
    for (auto _ : state) {
        effect.apply(out, in, 0, settings, unsigned(state.range(1)));
        benchmark::DoNotOptimize(out.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.pixelCount()));
}
BENCHMARK(BM_SensorNoise)->Args({1, 1})->Args({1, 8})->Args({2, 8})->Unit(benchmark::kMillisecond);

} // namespace
