#pragma once
// CIE XYZ to CAM16-UCS (J', a', b') under the engine's default viewing
// conditions, the space in which perceptual colour differences are measured.
//
// Li et al. 2017, "Comprehensive Color Solutions: CAM16, CAT16, and CAM16-UCS", Color Research & Application 42(6).

#include <ox/math.h>

namespace ox::tovra {

// XYZ is relative (Y = 1 for the white). Pure single-precision function of its
// input and the default conditions: safe from any thread, no allocation.
// Colours whose achromatic response is not positive (far outside the spectrum
// locus) map to the origin, never to NaN.
math::Vec3f xyzToCam16Ucs(const math::Vec3f& xyz);

// Perceptual difference of two CAM16-UCS colours:
// 1.41 · (dJ'² + da'² + db'²)^0.315.
float cam16UcsDifference(const math::Vec3f& a, const math::Vec3f& b);

} // namespace ox::tovra
