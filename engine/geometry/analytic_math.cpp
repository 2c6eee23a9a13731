#include "engine/geometry/analytic_math.h"

#include <cmath>

#include "engine/geometry/intersector.h"

namespace ox::tovra {

int solveQuadratic(float c, float b, float a, float roots[2])
{
    if (std::fabs(a) >= 1e-24f) {
        const float d = b * b - 4.0f * a * c;
        if (!(d >= 0.0f))
            return 0;
        const float s = std::sqrt(d);
        roots[0] = (s - b) / (2.0f * a);
        roots[1] = (-b - s) / (2.0f * a);
        return 2;
    }
    if (std::fabs(b) >= 1e-24f) {
        roots[0] = -c / b;
        return 1;
    }
    return 0;
}

int solveQuadraticDouble(double c, double b, double a, double roots[2])
{
    if (std::fabs(a) >= 1e-75) {
        const double d = b * b - 4.0 * a * c;
        if (!(d >= 0.0))
            return 0;
        const double s = std::sqrt(d);
        roots[0] = (s - b) / (2.0 * a);
        roots[1] = (-b - s) / (2.0 * a);
        return 2;
    }
    if (std::fabs(b) >= 1e-75) {
        roots[0] = -c / b;
        return 1;
    }
    return 0;
}

void quadLocalPoint(float width, float height, SurfaceSample& sample, double u1, double u2)
{
    const double w = width;
    const double h = height;
    sample.position = math::Vec3d(w * u1 - w / 2.0, h * u2 - h / 2.0, 0.0);
    sample.uv = math::Vec2f(float(u1), float(u2));
}

} // namespace ox::tovra
