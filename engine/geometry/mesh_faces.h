#pragma once
// Face geometry of meshes: attribute interpolation at a point of a polygon,
// face normals and areas, point sampling on a polygon and the oriented box.
// The operations are members of Mesh (declared in mesh.h, defined in
// mesh_faces.cpp); this header names the small vector helpers they share.

#include <cmath>

#include <ox/math.h>

#include "engine/geometry/mesh.h"

namespace ox::tovra::meshgeo {

inline math::Vec3f sub(const math::Vec3f& a, const math::Vec3f& b) { return a - b; }

// The unit vector of v, or `fallback` when its length is below 1e-24.
inline math::Vec3f unitOr(const math::Vec3f& v, const math::Vec3f& fallback)
{
    const float len = std::sqrt(math::dot(v, v));
    return len >= 1e-24f ? v / len : fallback;
}

// v divided by its length, without a fallback.
inline math::Vec3f plainNormalize(const math::Vec3f& v) { return v / std::sqrt(math::dot(v, v)); }

// Mᵀ·n for the upper 3 x 3 block (normals through an inverse matrix).
template <class T>
inline math::VecT<3, T> transposeTimes(const math::MatT<4, T>& m, const math::VecT<3, T>& n)
{
    return math::VecT<3, T>(m[0][0] * n.x + m[1][0] * n.y + m[2][0] * n.z,
                            m[0][1] * n.x + m[1][1] * n.y + m[2][1] * n.z,
                            m[0][2] * n.x + m[1][2] * n.y + m[2][2] * n.z);
}

// M·p with translation (column vectors).
template <class T>
inline math::VecT<3, T> affineTimes(const math::MatT<4, T>& m, const math::VecT<3, T>& p)
{
    return math::VecT<3, T>(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

// M·v without translation.
template <class T>
inline math::VecT<3, T> linearTimes(const math::MatT<4, T>& m, const math::VecT<3, T>& v)
{
    return math::VecT<3, T>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

} // namespace ox::tovra::meshgeo
