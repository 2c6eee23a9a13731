#include "engine/geometry/shading_frame.h"

#include <cmath>

namespace ox::tovra {

ShadingFrame ShadingFrame::fromNormal(const math::Vec3f& n)
{
    ShadingFrame f;
    f.normal = n;
    if (std::fabs(n.x) >= std::fabs(n.y)) {
        const float inv = 1.0f / std::sqrt(n.x * n.x + n.z * n.z);
        f.tangent = math::Vec3f(n.z * inv, 0.0f, -n.x * inv);
    } else {
        const float inv = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        f.tangent = math::Vec3f(0.0f, n.z * inv, -n.y * inv);
    }
    f.bitangent = math::cross(n, f.tangent);
    return f;
}

ShadingFrame ShadingFrame::fromNormalTangent(const math::Vec3f& n, const math::Vec3f& t)
{
    const math::Vec3f c = math::cross(n, t);
    const float len = std::sqrt(math::dot(c, c));
    // Written so that a NaN length also falls back.
    if (!(len >= 1e-6f))
        return fromNormal(n);
    ShadingFrame f;
    f.normal = n;
    f.bitangent = c / len;
    f.tangent = math::cross(f.bitangent, n);
    return f;
}

math::Vec3d ShadingFrame::toWorld(double cosTheta, double sinTheta, double cosPhi, double sinPhi) const
{
    const double a = sinTheta * cosPhi;
    const double b = sinTheta * sinPhi;
    math::Vec3d v(double(tangent.x) * a + double(bitangent.x) * b + double(normal.x) * cosTheta,
                  double(tangent.y) * a + double(bitangent.y) * b + double(normal.y) * cosTheta,
                  double(tangent.z) * a + double(bitangent.z) * b + double(normal.z) * cosTheta);
    const double len = std::sqrt(math::dot(v, v));
    if (len > 0.0)
        v = v / len;
    return v;
}

} // namespace ox::tovra
