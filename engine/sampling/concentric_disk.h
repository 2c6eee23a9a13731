#pragma once
// The concentric mapping of the unit square to the unit disk (Shirley and
// Chiu): a = 2x - 1, b = 2y - 1, mapped by π/4 wedges so that areas keep their
// proportions; the centre of the square goes to the centre of the disk. One
// body serves the single-precision planar surfaces and the double-precision
// lights, so both draw exactly the same pattern.
//
// Shirley and Chiu 1997, "A Low Distortion Map Between Disk and Square", Journal of Graphics Tools 2(3).

#include <algorithm>
#include <cmath>

#include <ox/math.h>

namespace ox::tovra {

template <typename T>
inline math::VecT<2, T> concentricDiskMap(T x, T y)
{
    const T quarterPi = T(0.7853981633974483);
    const T a = T(2) * x - T(1);
    const T b = T(2) * y - T(1);
    T rho;
    T phi;
    if (a > -b) {
        if (a > b) {
            rho = a;
            phi = quarterPi * (b / a);
        } else {
            rho = b;
            phi = quarterPi * (T(2) - a / b);
        }
    } else {
        if (a < b) {
            rho = -a;
            phi = quarterPi * (b / a) + T(3.141592653589793);
        } else if (b != T(0)) {
            rho = -b;
            phi = quarterPi * (T(6) - a / b);
        } else {
            return {T(0), T(0)};
        }
    }
    return {rho * std::cos(phi), rho * std::sin(phi)};
}

inline math::Vec2d concentricDiskSampleDouble(const math::Vec2d& u) { return concentricDiskMap(u.x, u.y); }

// The square point that concentricDiskMap takes to the disk point (x, y),
// each coordinate in [0, 1]; a point off the disk maps to the square's edge
// along its ray. Guiding that learns over a light's square samples reads a
// sampled direction back through it.
inline math::Vec2d concentricDiskInverse(double x, double y)
{
    const double quarterPi = 0.7853981633974483;
    const double r = std::fmin(std::sqrt(x * x + y * y), 1.0);
    if (!(r > 0.0))
        return {0.5, 0.5};
    double phi = std::atan2(y, x);
    if (phi < -quarterPi)
        phi += 2.0 * 3.141592653589793;
    double a;
    double b;
    if (phi < quarterPi) {
        a = r;
        b = r * phi / quarterPi;
    } else if (phi < 3.0 * quarterPi) {
        b = r;
        a = r * (2.0 - phi / quarterPi);
    } else if (phi < 5.0 * quarterPi) {
        a = -r;
        b = -r * (phi / quarterPi - 4.0);
    } else {
        b = -r;
        a = -r * (6.0 - phi / quarterPi);
    }
    return {std::clamp((a + 1.0) * 0.5, 0.0, 1.0), std::clamp((b + 1.0) * 0.5, 0.0, 1.0)};
}

} // namespace ox::tovra
