#pragma once
// Sine and cosine of one angle together, in single precision, without a
// library call and without a branch: the renderer's samplers turn a random
// number into an angle on every bounce, and glibc's sincosf was a visible
// share of a render.
//
// Both forms reduce the angle to r in [-pi/4, pi/4] and a quadrant q, then
// evaluate a minimax polynomial for sin r (odd, degree 7) and cos r (even,
// degree 8) and place them by q with a swap and sign flips done on the bits.
//
// Accuracy, measured against double precision by the core tests over dense
// sweeps and the quadrant points:
//  - sinCosTurn: at most 2 ulp of the true value (1.64 measured) for
//    |turns| < 2^20, near the zeros too.
//  - sinCos: at most 2 ulp (1.56 measured) for |radians| < 6000, except where
//    the true value is below 2^-12 in magnitude, where the error is at most
//    2^-32 absolute (the reduction's remainder of pi/2, times the quadrant
//    count; 2.1e-11 measured).
// Quarter turns are exact in sinCosTurn: 0, 1/4, 1/2 and 3/4 give exact
// 0 and +-1 (a zero may carry a minus sign). NaN gives NaN; infinities
// and arguments past the stated ranges give meaningless values.
//
// Pure inline functions on values, safe on any thread. They rely on IEEE
// round-to-nearest arithmetic as written (no fast-math reassociation).

#include <bit>

#include <ox/types.h>

namespace ox::math {

namespace detail {

// 1.5 * 2^23: a float of magnitude below 2^22 added to it is rounded to the
// nearest integer, which then sits in the low bits of the sum.
inline constexpr float kSinCosRound = 12582912.0f;

// Sine ps and cosine pc of the reduced angle, turned by q quarter turns: odd
// quadrants swap the two; quadrants 2 and 3 negate the sine, 1 and 2 the
// cosine. Done on the bits, so no branch depends on the angle.
inline void placeQuadrant(float ps, float pc, u32 q, float& s, float& c)
{
    const u32 swap = 0u - (q & 1u);
    const u32 sb = std::bit_cast<u32>(ps);
    const u32 cb = std::bit_cast<u32>(pc);
    const u32 sinBits = (sb & ~swap) | (cb & swap);
    const u32 cosBits = (cb & ~swap) | (sb & swap);
    s = std::bit_cast<float>(sinBits ^ ((q & 2u) << 30));
    c = std::bit_cast<float>(cosBits ^ (((q + 1u) & 2u) << 30));
}

} // namespace detail

// s = sin(2 pi turns), c = cos(2 pi turns). Taking the angle as a fraction of
// a turn skips the multiply by 2 pi before the reduction, whose rounding the
// reduction would carry: the quadrant split of a turn is exact, and the
// polynomials take the reduced turn r in [-1/8, 1/8] itself, with 2 pi in two
// parts for the leading term.
inline void sinCosTurn(float turns, float& s, float& c)
{
    const float big = turns * 4.0f + detail::kSinCosRound;
    const u32 q = std::bit_cast<u32>(big);
    const float quarters = big - detail::kSinCosRound;
    // Exact: turns and the nearest quarter differ by at most an eighth.
    const float r = turns - quarters * 0.25f;
    const float t = r * r;
    const float ps =
        r * 6.28318548f + r * (-1.74845553e-07f + t * (-41.341671f + t * (81.5937653f + t * -75.4454803f)));
    const float pc = 1.0f + t * (-19.7392082f + t * (64.9393234f + t * (-85.4432373f + t * 59.2291412f)));
    detail::placeQuadrant(ps, pc, q, s, c);
}

// s = sin(radians), c = cos(radians).
inline void sinCos(float radians, float& s, float& c)
{
    const float big = radians * 0.636619747f + detail::kSinCosRound;
    const u32 q = std::bit_cast<u32>(big);
    const float k = big - detail::kSinCosRound;
    // pi/2 in three parts; the first two have 12 significant bits, so their
    // products with the quadrant count are exact.
    const float r = ((radians - k * 0x1.92p0f) - k * 0x1.fb4p-12f) - k * 7.54979013e-8f;
    const float z = r * r;
    const float ps = r + r * z * (-0.166666552f + z * (0.00833216030f + z * -0.000195152505f));
    const float pc = 1.0f - 0.5f * z + z * z * (0.0416666456f + z * (-0.00138873165f + z * 2.44331204e-05f));
    detail::placeQuadrant(ps, pc, q, s, c);
}

} // namespace ox::math
