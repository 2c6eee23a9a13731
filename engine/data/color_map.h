#pragma once
// Copies of the false-colour maps for the orvane solver's display.

#include <ox/math.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

// Sizes `dest` to the triples in [begin, end) and copies them; with `decode`
// each channel is turned from sRGB-encoded to linear (single precision).
// Returns dest (empty when the allocation fails).
Vector<math::Rgbf>& copyColorMap(Vector<math::Rgbf>& dest, const math::Rgbf* begin, const math::Rgbf* end,
                                 bool decode);

} // namespace ox::tovra
