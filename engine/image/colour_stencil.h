#pragma once
// Small numeric helpers of the image post-process and the camera: a 3 × 3
// neighbourhood of colours (principal axis, extremes along it, edge
// measure), the rotation of a vector about an axis, and the test whether a
// tabulated complex index lets light through. The CAM16 response
// compression lives with the viewing conditions (engine/runtime/cam16.h).

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/cam16.h"

namespace ox::tovra {

// Nine colours in row order (c0 c1 c2 / c3 c4 c5 / c6 c7 c8); c4 is the
// centre pixel.
using ColourStencil = math::Vec3f[9];

// Power iteration towards the dominant direction of the nine colours: each
// step sets axis to Σ (axis · c_k) c_k + 1e-4 per component, normalised.
// Zero iterations leave the axis unchanged. The axis should be non-zero and
// not orthogonal to every colour.
void principalAxis(math::Vec3f& axis, const ColourStencil& stencil, u32 iterations);

// The neighbours whose projections on the unit axis through the centre are
// the smallest and the largest, among those whose squared distance from the
// axis line is below 3 · tolerance (both indices stay 4 when none is). True
// when the smallest projection is <= 0, the largest >= 0, and they lie more
// than `threshold` apart.
bool stencilExtremesAlongAxis(u32& minIndex, u32& maxIndex, const ColourStencil& stencil,
                              const math::Vec3f& axis, float tolerance, float threshold);

// Sobel-like edge measure: per component the vertical and horizontal sums of
// neighbouring row/column differences, squared and added over the three
// components, times 1/16. 0 for a constant stencil.
float stencilGradient(const ColourStencil& stencil);

// Rotates v in place by `angle` radians (right-handed) about `axis`, which
// need not have unit length (it must not be zero).
void rotateAroundAxis(math::Vec3f& v, const math::Vec3f& axis, float angle);

// True when the complex index built from the (wavelength nm, value) pairs has
// a resampled k below 0.01 (f32), so the material lets light through; false
// when none is or the index cannot be built from the pairs.
bool hasLowExtinction(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount);

} // namespace ox::tovra
