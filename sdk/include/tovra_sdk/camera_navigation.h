#pragma once
// Camera navigation for viewport gestures: orbit, pan, zoom (dolly) and
// framing a sphere.
//
// Each function takes the instance path of a camera, computes a new local
// matrix for the transform node directly above the camera, stores it in that
// node's first motion step (an ordinary, undoable input assignment),
// refreshes the step's "pos", "rot" and "sca" metadata and returns the new
// matrix. World up is +Z; the camera looks along its +z axis row. Nothing is
// kept between calls, and missing nodes or inputs read as defaults.

#include <ox/export.h>
#include <ox/math.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk {

// Turns the camera around the pivot on its axis at focus distance / zoom:
// one unit of delta.x is one degree about world +Z, one unit of delta.y one
// degree about the camera's horizontal axis; positive deltas turn the
// negative way.
OX_API math::MatT<4, double> orbitCamera(Path path, math::VecT<2, double> delta);

// Moves the camera in its own plane; delta is in fractions of the frame, so
// that a point on the focus plane follows the pointer.
OX_API math::MatT<4, double> panCamera(Path path, math::VecT<2, double> delta);

// Dollies towards (delta.x + delta.y >= 0) or away from the pivot by the
// factor 1 + |delta.x + delta.y| / 190, keeping the pivot in place. With
// updateFocus the lens focuses on the pivot's new distance.
OX_API math::MatT<4, double> zoomCamera(Path path, math::VecT<2, double> delta, bool updateFocus);

// Places the camera, orientation unchanged, so that the sphere (centre,
// radius) fills the shorter side of the film, and focuses on the centre. A
// radius of 1e24 or more keeps the current focus distance.
OX_API math::MatT<4, double> zoomExtents(Path path, math::VecT<3, double> centre, double radius);

// Writes the decomposed position ("pos"), rotation in radians ("rot") and
// scale ("sca") of matrix into the metadata of the transform input xform.
OX_API void updateTransformMeta(Input xform, const math::MatT<4, double>& matrix);

namespace detail {

// Full cofactor expansion.
OX_API double determinant(const math::MatT<4, double>& m);
// Adjugate over the determinant; a determinant of magnitude below 1e-12 is
// taken as +1e-12, so a singular matrix gives its adjugate times 1e12.
OX_API math::MatT<4, double> inverse(const math::MatT<4, double>& m);

} // namespace detail

} // namespace ox::tovra_sdk
