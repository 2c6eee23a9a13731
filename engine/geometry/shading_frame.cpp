/*
 * Builds an orthonormal frame from a unit normal alone, and turns polar angles into world
 * directions within it.
 */
#include "engine/geometry/shading_frame.h"

#include <cmath>

namespace ox::tovra {

void ShadingFrame::buildFromNormal(const math::Vec3f& n)
{
    const float x = n.x;
    const float y = n.y;
    const float z = n.z;
    // Dividing by the root that holds the larger of |x| and |y| keeps the divisor well above zero
    // for a unit n. For n = (0, 0, 1) the tie goes here: k = 1, tangent (1, 0, 0), bitangent (0,
    // 1, 0).
    if (std::fabs(x) >= std::fabs(y)) {
        const float k = 1.0f / std::sqrt(x * x + z * z);
        tangent = math::Vec3f(z * k, 0.0f, -x * k);
    } else {
        const float k = std::sqrt(y * y + z * z);
        tangent = math::Vec3f(0.0f, z / k, -y / k);
    }
    normal = n;
    bitangent = math::Vec3f(y * tangent.z - z * tangent.y, z * tangent.x - x * tangent.z, x * tangent.y - y * tangent.x);
}

ShadingFrame ShadingFrame::fromNormal(const math::Vec3f& n)
{
    ShadingFrame f;
    f.buildFromNormal(n);
    return f;
}

math::Vec3d ShadingFrame::toWorld(double cosTheta, double sinTheta, double cosPhi, double sinPhi) const
{
    const double a = cosTheta;
    const double e = sinTheta * cosPhi;
    const double f = sinTheta * sinPhi;
    math::Vec3d v(double(tangent.x) * e + double(normal.x) * a + double(bitangent.x) * f,
                  double(tangent.y) * e + double(normal.y) * a + double(bitangent.y) * f,
                  double(tangent.z) * e + double(normal.z) * a + double(bitangent.z) * f);
    // The axes are single precision and only nearly orthonormal, so the sum is rescaled to unit
    // length.
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0.0)
        v = v / len;
    return v;
}

} // namespace ox::tovra
