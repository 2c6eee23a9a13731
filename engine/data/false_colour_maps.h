#pragma once
// The four built-in false-colour maps of the diagnostic displays: matplotlib's
// perceptual maps inferno, magma and viridis and Google's turbo, 256 linear
// RGB entries each, from the low (entry 0) to the high end.
//
// Built when the module loads (before anything can call into it) from the
// embedded published tables, decoded from sRGB to linear; entries 1 to 9 of
// every map then repeat entry 10, so the lowest non-zero values of a display
// stand out from zero. Never changed afterwards: read them without a lock.
// A map is empty only if its embedded table could not be read.

#include <ox/math.h>
#include <ox/string.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

extern Vector<math::Rgbf> colorMapInferno;
extern Vector<math::Rgbf> colorMapMagma;
extern Vector<math::Rgbf> colorMapTurbo;
extern Vector<math::Rgbf> colorMapViridis;

// The map called "inferno", "magma", "turbo" or "viridis" (exact, lower
// case); null for any other name.
const Vector<math::Rgbf>* colorMapNamed(const String& name);

} // namespace ox::tovra
