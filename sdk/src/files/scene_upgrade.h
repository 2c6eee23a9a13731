#pragma once
// The upgrade of scenes written by older versions of the scene format, and
// the small matrix helpers its coordinate conversions need.
//
// Matrices follow the scene's row-vector convention: a 4 x 4 transform keeps
// its basis vectors in rows 0 to 2 and its translation in row 3.

#include <ox/math.h>
#include <ox/math_routines.h>
#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Scene;

// The version that the current writers stamp and that every upgraded scene carries.
inline constexpr u64 currentFileVersion = 20241014;

// Rewrites the nodes that an older file version wrote into the form the
// current node types expect, then sets the scene's file version to
// currentFileVersion. The scene reader calls it after a read (not for reads
// that keep the scene's identity), while the scene's reading flag is set, so
// nothing is recorded for undo. Never writes an infinite or NaN value: a
// conversion that would (a zero scale, a zero frequency) leaves its input as
// it was. Does nothing for a null scene.
void upgradeLegacyScene(Scene* scene);

namespace upgrade_math {

using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;
using Vec3 = ox::math::VecT<3, double>;
using Quat = ox::math::QuatT<double>;

// Rotation from angles (radians) about X, Y and Z, multiplied in the order the
// three letters name ("xzy", "yxz", "yzx", "zxy", "zyx"); any other text gives
// the order "xyz".
Mat3 eulerRotation(double ax, double ay, double az, const char* order);
// The transform with the quaternion's rotation rows (normalised first; a zero
// quaternion counts as no rotation) scaled per axis, translation in row 3.
Mat4 composeTransform(const Vec3& translation, const Quat& rotation, const Vec3& scale);
// m times r extended by a 1 in the corner (r applied on the right).
Mat4 mul(const Mat4& m, const Mat3& r);
// Rows 0 to 2 of m replaced by r times them (r applied on the left).
Mat4 mul(const Mat3& r, const Mat4& m);

using ox::math::inverse;
using ox::math::scaleOf;
using ox::math::toQuat;

} // namespace upgrade_math

} // namespace ox::tovra_sdk::impl
