#pragma once
// Rotation of a vector about an axis through the rotation matrix of a unit
// quaternion, in single precision. The cameras, materials and the main solver
// use it.

#include <cmath>

#include <ox/math.h>

namespace ox::math {

// Rotates v by `angle` radians (right-handed) about `axis`. The axis is not
// normalised: callers pass a unit axis.
inline Vec3f rotateAxisAngle(const Vec3f& v, const Vec3f& axis, float angle)
{
    // One single-precision sine-and-cosine of the half angle.
    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(angle * 0.5f, &s, &c);
    const float x = axis.x * s;
    const float y = axis.y * s;
    const float z = axis.z * s;
    const float w = c;
    Vec3f out;
    out.x = (1.0f - 2.0f * (y * y + z * z)) * v.x + 2.0f * (x * y - w * z) * v.y + 2.0f * (x * z + w * y) * v.z;
    out.y = 2.0f * (x * y + w * z) * v.x + (1.0f - 2.0f * (x * x + z * z)) * v.y + 2.0f * (y * z - w * x) * v.z;
    out.z = 2.0f * (x * z - w * y) * v.x + 2.0f * (y * z + w * x) * v.y + (1.0f - 2.0f * (x * x + y * y)) * v.z;
    return out;
}

} // namespace ox::math
