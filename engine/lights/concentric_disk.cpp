/*
 * Picks a wedge of the square by comparing a and b, takes the larger magnitude as the radius, and
 * turns the ratio of the two into the angle.
 */
#include "engine/lights/concentric_disk.h"

#include <cmath>

namespace ox::tovra {

math::Vec2d concentricDiskSampleDouble(const math::Vec2d& u)
{
    const double quarterPi = 0.7853981633974483;
    const double a = 2.0 * u.x - 1.0;
    const double b = 2.0 * u.y - 1.0;
    double rho;
    double phi;
    if (a > -b) {
        if (a > b) {
            rho = a;
            phi = quarterPi * (b / a);
        } else {
            rho = b;
            phi = quarterPi * (2.0 - a / b);
        }
    } else {
        if (a < b) {
            rho = -a;
            phi = quarterPi * (b / a) + 3.141592653589793;
        } else if (b != 0.0) {
            rho = -b;
            phi = quarterPi * (6.0 - a / b);
        } else {
            // For finite input only a = b = 0 arrives here, where the ratio would be 0/0.
            return {0.0, 0.0};
        }
    }
    return {rho * std::cos(phi), rho * std::sin(phi)};
}

} // namespace ox::tovra
