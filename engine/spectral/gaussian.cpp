/*
 * Draws normal samples by advancing a caller's random stream in place, and evaluates a bivariate
 * bell, dividing by the determinant that init tests.
 */
#include "engine/spectral/gaussian.h"

#include <cmath>

#include "engine/sampling/random_manager.h"

namespace ox::tovra {

float gaussianRandom(u64& state, u64 increment, float mean, float sigma)
{
    // Both steps run before the early return, so every call advances the stream equally.
    const float y = 2.0f * pcg32ToFloat(pcg32Step(state, increment)) - 1.0f;
    const float x = 2.0f * pcg32ToFloat(pcg32Step(state, increment)) - 1.0f;
    const float q = x * x + y * y;
    // Outside the disc, and the degenerate centre, keep the mean.
    if (!(q <= 1.0f) || !(q > 0.0f))
        return mean;
    // At q = 0.5, f is about 2.77 and the offset about 1.67 sigma y.
    const float f = -2.0f * std::log(q) / q;
    return mean + sigma * y * std::sqrt(f > 0.0f ? f : 0.0f);
}

float gaussianRandom(StandardRandomManager& rng, float mean, float sigma)
{
    return gaussianRandom(rng.state, rng.increment, mean, sigma);
}

// Stores the values even when returning false.
bool Gaussian2D::init(float meanX_, float meanY_, float varX_, float covXY_, float varY_)
{
    meanX = meanX_;
    meanY = meanY_;
    varX = varX_;
    covXY = covXY_;
    varY = varY_;
    return varX * varY - covXY * covXY > 0.0f;
}

double Gaussian2D::eval(float px, float py, float scale) const
{
    const float dx = px - meanX, dy = py - meanY;
    const float det = varX * varY - covXY * covXY;
    // Inverse covariance written out, hence varX pairs with dy; at the default covariance, dx = 1,
    // dy = 0 gives -0.5.
    const float e = -0.5f / det * (varX * dy * dy + varY * dx * dx - 2.0f * covXY * dx * dy);
    return static_cast<double>(scale) * std::exp(static_cast<double>(e));
}

} // namespace ox::tovra
