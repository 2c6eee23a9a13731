#include "engine/geometry/analytic_math.h"

#include <cmath>

namespace ox::tovra {

namespace {

// One body for both precisions. The reciprocal of 2a is taken once and
// multiplied into both roots.
template <class T>
int solve(T roots[2], const T coefficients[3], T threshold)
{
    const T c = coefficients[0];
    const T b = coefficients[1];
    const T a = coefficients[2];
    if (std::fabs(a) >= threshold) {
        const T d = b * b - a * T(4) * c;
        if (!(d >= T(0)))
            return 0;
        const T s = std::sqrt(d);
        const T half = T(0.5) / a;
        roots[0] = (s - b) * half;
        roots[1] = half * (-b - s);
        return 2;
    }
    if (std::fabs(b) >= threshold) {
        roots[0] = -(c / b);
        return 1;
    }
    return 0;
}

} // namespace

int solveQuadratic(float roots[2], const float coefficients[3])
{
    return solve(roots, coefficients, 1e-24f);
}

int solveQuadraticD(double roots[2], const double coefficients[3])
{
    return solve(roots, coefficients, 1e-75);
}

void quadLocalPoint(const float size[2], double point[3], float uvOut[2], const double uv[2])
{
    // The half sizes in single precision, as the rectangle stores its size.
    const float halfW = size[0] * -0.5f;
    const float halfH = size[1] * -0.5f;
    point[0] = double(size[0]) * uv[0] + double(halfW);
    point[1] = double(size[1]) * uv[1] + double(halfH);
    point[2] = 0.0;
    uvOut[0] = float(uv[0]);
    uvOut[1] = float(uv[1]);
}

} // namespace ox::tovra
