#pragma once
// Eight-float vectors for the lane forms, the work done for several paths at
// once. Each helper is one step of the scalar vector code in the same
// operation order, so a lane gets the bits the scalar form gives it: no fused
// multiply-adds (the lane files build without FMA), square roots correctly
// rounded, min and max with std::min's and std::max's NaN rules. Every helper
// is inlined into its caller's target clones.

#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra::lanes {

using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using U8 = std::uint32_t __attribute__((vector_size(32)));
constexpr u32 kLanes = 8;

// A 3-vector of eight lanes.
struct V3 {
    F8 x, y, z;
};

[[gnu::always_inline]] inline V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
[[gnu::always_inline]] inline V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[gnu::always_inline]] inline V3 mul(const V3& a, const F8& s) { return {a.x * s, a.y * s, a.z * s}; }
[[gnu::always_inline]] inline V3 neg(const V3& a) { return {-a.x, -a.y, -a.z}; }
[[gnu::always_inline]] inline V3 select(const I8& m, const V3& a, const V3& b)
{
    return {m ? a.x : b.x, m ? a.y : b.y, m ? a.z : b.z};
}
// As math::dot: the sum starts from +0.
[[gnu::always_inline]] inline F8 dot(const V3& a, const V3& b)
{
    F8 s = F8{} + a.x * b.x;
    s = s + a.y * b.y;
    return s + a.z * b.z;
}
[[gnu::always_inline]] inline V3 cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Correctly rounded, as std::sqrt, in two four-wide halves so that the
// default target needs no wider instruction.
[[gnu::always_inline]] inline F8 sqrt8(const F8& x)
{
    const F4 lo = __builtin_shufflevector(x, x, 0, 1, 2, 3);
    const F4 hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    const F4 rlo = __builtin_bit_cast(F4, _mm_sqrt_ps(__builtin_bit_cast(__m128, lo)));
    const F4 rhi = __builtin_bit_cast(F4, _mm_sqrt_ps(__builtin_bit_cast(__m128, hi)));
    return __builtin_shufflevector(rlo, rhi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline F8 abs8(const F8& x)
{
    return __builtin_bit_cast(F8, __builtin_bit_cast(I8, x) & 0x7fffffff);
}
// std::max(a, b) and std::min(a, b), NaNs included.
[[gnu::always_inline]] inline F8 max8(const F8& a, const F8& b) { return a < b ? b : a; }
[[gnu::always_inline]] inline F8 min8(const F8& a, const F8& b) { return b < a ? b : a; }
// Whether any lane of a mask is set.
[[gnu::always_inline]] inline bool anySet(const I8& m)
{
    std::uint64_t q[4];
    std::memcpy(q, &m, sizeof q);
    return ((q[0] | q[1]) | (q[2] | q[3])) != 0;
}
// A mask's lanes as bits, lane j in bit j.
[[gnu::always_inline]] inline u32 laneBits(const I8& m)
{
    const F8 f = __builtin_bit_cast(F8, m);
    const F4 lo = __builtin_shufflevector(f, f, 0, 1, 2, 3);
    const F4 hi = __builtin_shufflevector(f, f, 4, 5, 6, 7);
    return u32(_mm_movemask_ps(__builtin_bit_cast(__m128, lo))) |
           u32(_mm_movemask_ps(__builtin_bit_cast(__m128, hi))) << 4;
}

// Eight rows of eight floats turned into their eight columns: column k holds
// element k of every row, row j in lane j. Shuffles only, so a gather of
// eight records' fields costs no stores to read back.
[[gnu::always_inline]] inline void transpose8(const F8 (&rows)[8], F8 (&cols)[8])
{
    F8 s[8];
    for (int h = 0; h < 2; ++h) {
        const F8* r = rows + 4 * h;
        const F8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const F8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
        s[4 * h + 0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        s[4 * h + 1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        s[4 * h + 2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        s[4 * h + 3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        cols[k] = __builtin_shufflevector(s[k], s[4 + k], 0, 1, 2, 3, 8, 9, 10, 11);
        cols[4 + k] = __builtin_shufflevector(s[k], s[4 + k], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Eight floats from p, as one vector.
[[gnu::always_inline]] inline F8 load8(const float* p)
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// p[0] and p[1] in one eight-byte load, zeros behind them: the compiler
// builds such a vector from single floats otherwise.
[[gnu::always_inline]] inline F4 loadPair(const float* p)
{
    using Q2 = std::uint64_t __attribute__((vector_size(16)));
    std::uint64_t xy;
    std::memcpy(&xy, p, sizeof xy);
    return __builtin_bit_cast(F4, Q2{xy, 0u});
}
// A 3-vector as x and y in one load, z put in behind them.
[[gnu::always_inline]] inline F4 row3(const math::Vec3f& v)
{
    F4 r = loadPair(&v.x);
    r[2] = v.z;
    return r;
}

} // namespace ox::tovra::lanes
