#include "engine/geometry/surface.h"

#include <cmath>

namespace ox::tovra {

void Surface::uvTangent(math::Vec4f& out, const Hit&, const math::MatT<4, double>& m, i32) const
{
    // The image of the x axis (points are row vectors: row 0 of the matrix).
    const math::Vec3d t = math::transformVector(m, math::Vec3d(1.0, 0.0, 0.0));
    const double x = t.x;
    const double y = t.y;
    const double z = t.z;
    const double len2 = x * x + y * y + z * z;
    if (len2 >= 1e-16) {
        const double inv = 1.0 / std::sqrt(len2);
        out = math::Vec4f(float(x * inv), float(y * inv), float(z * inv), 1.0f);
    } else {
        out = math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
}

} // namespace ox::tovra
