#pragma once
// Moving a ray's origin off the surface it starts on. Far from the origin a
// fixed offset is lost in the float's rounding, so there the position moves
// by a number of units in the last place proportional to the normal;
// near the origin a fixed small step along the normal does.

#include <bit>
#include <cmath>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

inline constexpr float kTikiOffsetScale = 256.0f;          // units in the last place per unit of normal
inline constexpr double kTikiOffsetStep = 1.52587890625e-05; // 2^-16
inline constexpr double kTikiOffsetFarFromOrigin = 32.0;

// One component: p moved along n. The result is held in single precision.
inline float offsetRayComponent(double p, float n)
{
    if (std::fabs(p) > kTikiOffsetFarFromOrigin) {
        const i32 k = i32(kTikiOffsetScale * n); // truncation toward zero
        const float f = float(p);
        // The bit pattern of a negative float grows away from zero, so moving
        // toward +n there lowers it. Unsigned arithmetic: wraps, never overflows.
        const u32 bits = std::bit_cast<u32>(f);
        return std::bit_cast<float>(p > 0.0 ? bits + u32(k) : bits - u32(k));
    }
    return float(p + double(n) * kTikiOffsetStep);
}

inline math::Vec3d offsetRayOrigin(const math::Vec3d& p, const math::Vec3f& n)
{
    return {double(offsetRayComponent(p.x, n.x)), double(offsetRayComponent(p.y, n.y)),
            double(offsetRayComponent(p.z, n.z))};
}

} // namespace ox::tovra
