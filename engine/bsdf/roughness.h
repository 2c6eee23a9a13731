#pragma once
// Carries a path's smoothness from one scattering event to the next. Values
// are the `specularity` of the sample records: 1 minus the larger roughness of
// a lobe, or -1 when unset.

#include <algorithm>
#include <cmath>

namespace ox::tovra {

// The combined smoothness of two events: an unset (-1) or NaN argument yields
// the other one; otherwise the smaller value is scaled by
// max(1 - (1 - larger)², 0.5) (the second branch on ties). Single precision.
// Inline: every shaded hit of a deep path asks it, and a call costs more than
// its arithmetic.
inline float combineRoughness(float a, float b)
{
    // Neither less nor greater than -1: unset or NaN, told by one comparison
    // where the two tests took four.
    if (!std::islessgreater(a, -1.0f))
        return b;
    if (!std::islessgreater(b, -1.0f))
        return a;
    if (a > b) {
        const float m = 1.0f - a;
        return std::max(1.0f - m * m, 0.5f) * b;
    }
    const float m = 1.0f - b;
    return std::max(1.0f - m * m, 0.5f) * a;
}

} // namespace ox::tovra
