/*
 * Adds seeded noise to a float colour image on a worker pool that lives for one job. apply copies
 * the settings into the effect's fields and picks the job by type. The job checks the sizes, seeds
 * a generator for each pixel, draws the three channels from it and lets writeMixed store the
 * result. Workers share no random state, so the draws need no lock.
 */
#include "engine/post/sensor_noise_effect.h"

#include <algorithm>
#include <cmath>

#include <ox/log.h>

#include "engine/runtime/thread_pool.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/gaussian.h"

namespace ox::tovra {

namespace {

using Rgb = math::RgbT<float>;

// min with 1 first (NaN becomes 1), then anything below 0 becomes 0.
inline float clampUnit(float v)
{
    v = v < 1.0f ? v : 1.0f;
    return v < 0.0f ? 0.0f : v;
}

bool fits(const ImageRgb& out, const ImageRgb& in)
{
    if (in.empty())
        return false;
    if (out.empty() || out.width < in.width || out.height < in.height) {
        ox::logError("Sensor noise: the output image (%u x %u) is smaller than the input (%u x %u).", out.width,
                     out.height, in.width, in.height);
        return false;
    }
    return true;
}

// Runs pixel(x, y) for every pixel of `in` on workers that live for this call
// only; each worker takes a contiguous row-major range of pixels.
template <class Pixel>
void runPerPixel(const ImageRgb& in, unsigned threads, Pixel&& pixel)
{
    // More workers than rows would leave most without a share; 0 would divide by zero.
    const u32 n = std::clamp<u32>(resolveThreadCount(threads), 1u, in.height);
    ThreadPool<ThreadRegion> pool;
    pool.startOrRunHere(n, false);
    pool.runRegion(math::Vec2u(0, 0), math::Vec2u(in.width, in.height), false, [&](ThreadRegion& worker) {
        do {
            do
                pixel(worker.cursor.x, worker.cursor.y);
            while (worker.advance());
        } while (worker.stealWork());
    });
}

// Mixes the noisy colour with its luminance-only form and writes it.
inline void writeMixed(ImageRgb& out, u32 x, u32 y, const float noisy[3], const float ref[3], float chromaticity)
{
    // The luminance change is one number added to all three channels. From a grey of 0.5 with
    // noisy green 0.6, l is 0.07152: K = 0 gives 0.57152 in each channel, K = 1 keeps 0.5, 0.6,
    // 0.5.
    const float l = 0.7152f * (noisy[1] - ref[1]) + 0.2126f * (noisy[0] - ref[0]) + 0.0722f * (noisy[2] - ref[2]);
    float o[3];
    for (int c = 0; c < 3; ++c)
        o[c] = (1.0f - chromaticity) * clampUnit(ref[c] + l) + chromaticity * noisy[c];
    // The row stride is that of out, which may be wider than in; pixels beyond the input's size
    // keep their values.
    out.pixels[u64(y) * out.width + x] = Rgb(o[0], o[1], o[2]);
}

// Seed 3 at pixel (5, 2) of a 1920-wide image selects stream 3 x 67108864 + 3845 = 201330437.
// Streams of neighbouring seeds do not overlap while the image has at most 2^26 pixels.
inline void seedPixel(u64& state, u64& increment, unsigned seed, const ImageRgb& in, u32 x, u32 y)
{
    pcg32Seed(state, increment, 0, (u64(seed) << 26) + u64(y) * in.width + x);
}

} // namespace

// The two strengths stay, so applyGaussian called directly after a reset still uses the last
// gaussianSigma.
void SensorNoiseEffect::reset()
{
    chromaticity = 0.0f;
    type = 0;
}

void SensorNoiseEffect::apply(ImageRgb& out, const ImageRgb& in, unsigned seed, const SensorNoiseSettings& settings,
                              unsigned threads)
{
    gaussianSigma = settings.gaussianSigma;
    poissonScale = settings.poissonScale;
    chromaticity = settings.chromaticity;
    type = settings.type;
    if (type == 1)
        applyGaussian(out, in, seed, threads);
    else if (type == 2)
        applyPoisson(out, in, seed, threads);
}

void SensorNoiseEffect::applyGaussian(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads)
{
    if (!fits(out, in))
        return;
    const float sigma = gaussianSigma, k = chromaticity;
    runPerPixel(in, threads, [&](u32 x, u32 y) {
        const Rgb& p = in.at(x, y);
        const float ref[3] = {p.r, p.g, p.b};
        u64 state, increment;
        seedPixel(state, increment, seed, in, x, y);
        float noisy[3];
        // The channels draw from one generator in the order r, g, b; another order changes the
        // image for a given seed.
        for (int c = 0; c < 3; ++c)
            noisy[c] = clampUnit(gaussianRandom(state, increment, ref[c], sigma));
        writeMixed(out, x, y, noisy, ref, k);
    });
}

void SensorNoiseEffect::applyPoisson(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads)
{
    if (!fits(out, in))
        return;
    const float scale = poissonScale, k = chromaticity;
    runPerPixel(in, threads, [&](u32 x, u32 y) {
        const Rgb& p = in.at(x, y);
        // A full channel is treated as 0.9999, both as mean and as reference.
        const float ref[3] = {std::min(p.r, 0.9999f), std::min(p.g, 0.9999f), std::min(p.b, 0.9999f)};
        u64 state, increment;
        seedPixel(state, increment, seed, in, x, y);
        float noisy[3];
        // With poissonScale 0.1875 a channel of 0.25 gets the deviation 0.5 x 0.1875 = 0.09375,
        // and a channel at or below 0 gets 0.
        for (int c = 0; c < 3; ++c)
            noisy[c] = clampUnit(gaussianRandom(state, increment, ref[c], std::sqrt(std::max(ref[c], 0.0f)) * scale));
        writeMixed(out, x, y, noisy, ref, k);
    });
}

} // namespace ox::tovra
