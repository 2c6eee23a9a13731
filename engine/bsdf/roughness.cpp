/*
 * Scales the smaller of two smoothness values by a factor taken from the larger: 0.9 and 0.5 give
 * 0.99 * 0.5 = 0.495.
 */
#include "engine/bsdf/roughness.h"

#include <algorithm>
#include <cmath>

namespace ox::tovra {

float combineRoughness(float a, float b)
{
    if (a == -1.0f || std::isnan(a))
        return b;
    if (b == -1.0f || std::isnan(b))
        return a;
    if (a > b) {
        const float m = 1.0f - a;
        return std::max(1.0f - m * m, 0.5f) * b;
    }
    const float m = 1.0f - b;
    return std::max(1.0f - m * m, 0.5f) * a;
}

} // namespace ox::tovra
