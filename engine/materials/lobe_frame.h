#pragma once
// Double-precision steps between a shading frame and a lobe turned about its
// normal, shared by the substrate and the layered material's walks.

#include <cmath>

#include <ox/math.h>

namespace ox::tovra {

// v in the frame of a lobe turned by angle about z.
inline math::Vec3d turnToLobeD(const math::Vec3d& v, float angle)
{
    if (angle == 0.0f)
        return v;
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    return math::Vec3d(v.x * c + v.y * s, v.y * c - v.x * s, v.z);
}

// The inverse of turnToLobeD.
inline math::Vec3d turnFromLobeD(const math::Vec3d& v, float angle)
{
    if (angle == 0.0f)
        return v;
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    return math::Vec3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

inline double dotD(const math::Vec3d& a, const math::Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v mirrored about the half vector h.
inline math::Vec3d mirrorD(const math::Vec3d& v, const math::Vec3d& h) { return h * (2.0 * dotD(v, h)) - v; }

} // namespace ox::tovra
