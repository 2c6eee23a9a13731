#pragma once
// Small shading terms shared by the materials and the solvers.

#include "engine/spectral/lanes.h"

namespace ox::tovra {

// Remaps the probability of choosing reflection (the mean of eight Fresnel
// lanes) so that neither choice becomes too rare to converge: 0 below 1e-6
// (and for NaN), 1 above 0.999999; below 0.125 it is min(100 p, 0.125) but at
// least 0.03125; p itself from 0.125 to 0.875; above 0.875 it is
// min(1 - 100 (1 - p), 0.96875) but at least 0.875.
float clampChoiceProbability(float p);

// Eight-lane Beer-Lambert attenuation out[k] = exp(-x σ[k]) in single
// precision with a branch-free polynomial exponential. The exponent is
// clamped to [-87.3, 88.3762589], so the result is never 0 (at least about
// 1.2192e-38, a normal float) and never infinite; a NaN exponent gives the
// smallest value. beerLambert(σ = 1, x = 1) is 0.36787945. Returns out.
Lanes8& beerLambert(Lanes8& out, const Lanes8& sigma, float x);

} // namespace ox::tovra
