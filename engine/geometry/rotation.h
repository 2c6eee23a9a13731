#pragma once
// Rotation of a direction about an axis, as the shading code bends normals.

#include <cmath>

#include <ox/math.h>

namespace ox::math {

// Rotates v about the unit axis by angle radians (right-handed), through the
// quaternion (axis sin(angle/2), cos(angle/2)) applied to v, in single
// precision.
inline void rotateAxisAngle(Vec3f& out, const Vec3f& v, const Vec3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    const float w = std::cos(angle * 0.5f);
    const Vec3f q = axis * s;
    // v' = v + 2w (q × v) + 2 q × (q × v)
    const Vec3f t = cross(q, v) * 2.0f;
    out = v + t * w + cross(q, t);
}

} // namespace ox::math
