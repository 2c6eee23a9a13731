#pragma once
// Normally distributed random numbers (sensor noise, film grain) and an
// unnormalised bivariate normal (the spectral-noise heightfield).

#include <ox/types.h>

namespace ox::tovra {

class StandardRandomManager;

// Polar Box-Muller in one pass, no rejection: two PCG32 steps of the stream
// (state, increment) give y and x in [-1, 1); q = x^2 + y^2; the result is
// mean + sigma y sqrt(max(-2 ln q / q, 0)). A pair outside the unit disc
// (q > 1) gives exactly the mean; so does the single pair with q = 0, whose
// logarithm would be infinite.
float gaussianRandom(u64& state, u64 increment, float mean, float sigma);
// The same on a StandardRandomManager's stream.
float gaussianRandom(StandardRandomManager& rng, float mean, float sigma);

struct Gaussian2D {
    float varX = 1.0f;
    float covXY = 0.0f;
    float varY = 1.0f;
    float meanX = 0.0f;
    float meanY = 0.0f;

    // Stores the five numbers; true when the covariance is positive definite
    // (varX varY - covXY^2 > 0).
    bool init(float meanX_, float meanY_, float varX_, float covXY_, float varY_);
    // scale exp(-0.5 / det (varX dy^2 + varY dx^2 - 2 covXY dx dy)); does not
    // check definiteness.
    double eval(float px, float py, float scale) const;
};

} // namespace ox::tovra
