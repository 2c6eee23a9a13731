#pragma once
// The "sensorNoise" post effect: per-pixel noise on the final colour image,
// either of fixed deviation ("gaussian") or growing with the square root of
// the signal ("poisson"), mixed between colour noise and luminance-only noise
// by a chromaticity weight K:
//
//   noisy_c = clamp(normal(mean_c, sigma_c), 0, 1)       per channel
//   L       = 0.7152 dG + 0.2126 dR + 0.0722 dB           (noisy - reference)
//   out_c   = (1 - K) clamp(ref_c + L, 0, 1) + K noisy_c
//
// Gaussian: mean and reference are the channel value, sigma = gaussianSigma.
// Poisson: mean and reference are the channel limited to 0.9999, sigma =
// sqrt(mean) x poissonScale (a negative channel counts as 0 there, so the
// deviation never becomes NaN).
//
// Every pixel (x, y) has its own PCG32 generator (initial state 0, stream
// seed x 2^26 + y x width + x), so the result depends on the seed alone, not
// on how many threads share the image.

#include <ox/types.h>

#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

// The settings the render-state record keeps for the effect.
struct SensorNoiseSettings {
    float gaussianSigma = 0.0f; // weight x 0.0625
    float poissonScale = 0.0f;  // weight x 0.1875
    float chromaticity = 0.0f;
    u32 type = 0; // 0 none, 1 gaussian, 2 poisson
};

class SensorNoiseEffect {
public:
    SensorNoiseEffect() { reset(); }

    // Chromaticity and type back to 0 (no noise).
    void reset();

    // Copies the settings, then runs the Gaussian job (type 1), the Poisson job
    // (type 2) or nothing (any other type: `out` keeps its pixels). `in` and
    // `out` must be different images; `out` must be at least as wide and as
    // high as `in` (otherwise nothing is written and an error is logged).
    // `threads` 0 means one worker per logical processor; the count is kept
    // between 1 and the rows of `in`. The result does not depend on it.
    void apply(ImageRgb& out, const ImageRgb& in, unsigned seed, const SensorNoiseSettings& settings,
               unsigned threads = 0);
    // The Gaussian job alone, with the effect's current fields.
    void applyGaussian(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads = 0);

    float gaussianSigma = 0.0f;
    float poissonScale = 0.0f;
    float chromaticity = 0.0f;
    u32 type = 0;

private:
    void applyPoisson(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads);
};

} // namespace ox::tovra
