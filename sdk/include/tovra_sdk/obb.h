#pragma once
// Oriented bounding boxes around point buffers.

#include <ox/data_type.h>
#include <ox/export.h>
#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

// A box around every point of points (elements of type Pos3f or Vec3f, read
// at the buffer's offset and stride). Up to maxExact points get the box of
// smallest volume the search finds among the directions of the points'
// convex hull faces, the coordinate axes and the principal axes; larger sets
// (and any set when maxExact is negative) get the box along the principal
// axes of the points' covariance. Rows 0-2 of the transform are the unit box
// axes, row 3 the centre; the extents are half-lengths along those axes,
// largest first on the exact path. Points with a non-finite coordinate are
// ignored.
// An empty or null buffer, or another element type, logs an error and gives
// the identity transform with zero extents; so does a buffer without any
// finite point, without a message.
OX_API math::ObbT<double> computeObb(BufRef points, i64 maxExact);

} // namespace ox::tovra_sdk
