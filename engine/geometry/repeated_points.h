#pragma once
// Exact welding of a point list: which stored points are one position held
// several times (the seams along which exporters split vertices for UVs or
// normals). Mesh subdivision, displacement and smooth normals weld through it.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

struct Geometry {
    // Work record of the search: a position and the input index it came from.
    struct RemoveRepeated {
        float x, y, z;
        u32 index;
    };

    // Finds the distinct positions of `points`: `vPointsUnique` receives them
    // in increasing (x, y, z) order, `vIndices` the distinct position of every
    // input point. Two points are one position when all three coordinates
    // compare equal (no tolerance; -0 equals +0; a NaN coordinate never counts
    // as different). False when an array cannot be created; the outputs are
    // then incomplete and must not be used.
    static bool SearchRepeatedPoints(Vector<u32>& vIndices, Vector<math::Vec3f>& vPointsUnique,
                                     const Vector<math::Vec3f>& points);
};

} // namespace ox::tovra
