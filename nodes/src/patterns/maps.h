#pragma once
// The arithmetic of the displacement and thickness maps, apart from their
// nodes.

#include "framework/texture_records.h"

namespace ox::nodes {

// The displacement of the map colour c along normal (not normalised): (c.r +
// offset) * height in absolute mode, that many tenths of the box's mean
// extent in relative mode. A black colour, or a zero height, is returned as
// it is. A box without finite, non-negative extents displaces nothing in
// relative mode.
Vec3 displacementOf(const Vec3& c, double height, double offset, const Vec3& normal, bool absolute,
                    const math::AabbT<double>& box);

// t mapped linearly from [0, 1] onto [lo, hi] (the bounds swapped when they
// cross); no clamping.
double thicknessOf(double t, double lo, double hi);

} // namespace ox::nodes
