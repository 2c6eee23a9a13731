#pragma once
// The concentric mapping of the unit square to the unit disk (Shirley and
// Chiu) in double precision: a = 2x - 1, b = 2y - 1, mapped by π/4 wedges so
// that areas keep their proportions; the centre of the square goes to the
// centre of the disk.

#include <ox/math.h>

namespace ox::tovra {

math::Vec2d concentricDiskSampleDouble(const math::Vec2d& u);

} // namespace ox::tovra
