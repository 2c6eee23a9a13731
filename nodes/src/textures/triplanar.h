#pragma once
// The triplanar projection: three textures, one per axis plane of the 3D
// texture mapping, each evaluated at its own plane's coordinate and blended
// by the surface normal.

#include "textures/texture_base.h"

namespace ox::nodes {

// The share of each plane's colour at a shading point: the absolute
// components of the unit transformed normal, divided by their sum so that
// they sum to 1 and a blend of three equal colours is that colour. A normal
// with no direction gives the dominant axis alone.
Vec3 triplanarWeights(const TextureProjection& projection);

// The colour of the three plane colours cx, cy, cz at blend b: b of the
// weighted mix and 1 - b of the dominant plane's colour, in all four
// channels, unclamped.
Rgba triplanarBlend(const TextureProjection& projection, double b, const Rgba& cx, const Rgba& cy, const Rgba& cz);

} // namespace ox::nodes
