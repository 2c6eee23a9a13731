#pragma once
// Small numeric routines shared by node implementations and scene code: colour
// model conversions, 3 x 3 inversion, decomposition of a 4 x 4 transform and
// quaternion rotation. All are pure functions on values, safe on any thread.
//
// A magnitude below 1e-12 counts as zero throughout (the node library's "zero"
// for doubles). Matrices follow the row-vector convention of <ox/math.h>:
// rows 0..2 are the axes, row 3 the translation.

#include <ox/export.h>
#include <ox/math.h>

namespace ox::math {

// Hue of an RGB triple in degrees, in [0, 360); 0 for any grey.
OX_API double rgbToHue(const RgbT<double>& rgb);

// (hue in degrees, saturation, value); saturation 0 for a grey.
OX_API HsvT<double> rgbToHsv(const RgbT<double>& rgb);

// HSV (hue in degrees) to an opaque colour; hues of 360 and beyond fall in the
// last sector rather than wrapping.
OX_API RgbaT<double> hsvToRgba(const HsvT<double>& hsv);

// Inverse by cofactors. A (near-)singular matrix does not fail: its determinant
// is replaced by +1e-12, so the result is the adjugate times 1e12.
OX_API MatT<3, double> inverse(const MatT<3, double>& m);

// Per-axis scale of a transform: each of rows 0..2 gives its length, negative
// when the product of the row's four elements is negative, times element [3][3].
OX_API VecT<3, double> scaleOf(const MatT<4, double>& m);

// Unit quaternion (x, y, z, w) of a 3 x 3 rotation matrix. The largest of
// the trace and the diagonal picks the case (ties go to the later one); a
// matrix without a direction (zero, NaN) gives the identity.
OX_API QuatT<double> toQuat(const MatT<3, double>& r);

// Rotation matrix of a quaternion, normalised first; the zero quaternion gives
// the identity.
OX_API MatT<3, double> toMat3(const QuatT<double>& q);

// Rotation of three Euler angles in radians applied in the named order
// ("xyz", "xzy", "yxz", "yzx", "zxy", "zyx", case-sensitive; the first letter
// is applied first, so it is the leftmost factor with row vectors). Any other
// text, and null, is "xyz".
OX_API MatT<3, double> eulerToMat3(double x, double y, double z, const char* order);

// Decomposition into translation, rotation and scale; the rotation is the
// identity when any scale is (near) zero.
OX_API XformT<double> toXform(const MatT<4, double>& m);

// Scale, then rotate (the quaternion is normalised first), then translate.
OX_API PosT<3, double> transformPoint(const XformT<double>& xf, const PosT<3, double>& p);

// Vector rotated by a unit quaternion.
OX_API VecT<3, double> rotate(const QuatT<double>& q, const VecT<3, double>& v);

} // namespace ox::math
