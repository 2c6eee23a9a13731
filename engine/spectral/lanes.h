#pragma once
// Lanes8: the spectral value of a path, one f32 per wavelength of its
// WavelengthSet (eight lanes, two groups of four). Radiance, throughput,
// reflectance and Fresnel terms are all Lanes8. The struct is 32-byte aligned
// so that a lane array can be read with one 256-bit load; the arithmetic is
// written lane by lane and left to the compiler to vectorise.
//
// Lanes8 is passed by reference (a 32-byte aligned value argument changes
// the calling convention).
//
// Lanes8 is an aggregate: `Lanes8 x{}` is all zeros, `Lanes8::splat(v)` fills.

#include <cmath>
#include <cstdint>

namespace ox::tovra {

inline constexpr int kLaneCount = 8;

struct alignas(32) Lanes8 {
    float v[kLaneCount];

    static constexpr Lanes8 splat(float x) { return {{x, x, x, x, x, x, x, x}}; }

    constexpr float& operator[](int i) { return v[i]; }
    constexpr const float& operator[](int i) const { return v[i]; }
    float* data() { return v; }
    const float* data() const { return v; }

    Lanes8& operator+=(const Lanes8& o) { for (int i = 0; i < kLaneCount; ++i) v[i] += o.v[i]; return *this; }
    Lanes8& operator-=(const Lanes8& o) { for (int i = 0; i < kLaneCount; ++i) v[i] -= o.v[i]; return *this; }
    Lanes8& operator*=(const Lanes8& o) { for (int i = 0; i < kLaneCount; ++i) v[i] *= o.v[i]; return *this; }
    Lanes8& operator/=(const Lanes8& o) { for (int i = 0; i < kLaneCount; ++i) v[i] /= o.v[i]; return *this; }
    Lanes8& operator+=(float s) { for (float& x : v) x += s; return *this; }
    Lanes8& operator-=(float s) { for (float& x : v) x -= s; return *this; }
    Lanes8& operator*=(float s) { for (float& x : v) x *= s; return *this; }
    Lanes8& operator/=(float s) { for (float& x : v) x /= s; return *this; }

    // Sum and mean in lane order (0..7), so results repeat bit for bit.
    float sum() const
    {
        float s = 0.0f;
        for (float x : v)
            s += x;
        return s;
    }
    float mean() const { return sum() * 0.125f; }
    float maxLane() const
    {
        float m = v[0];
        for (int i = 1; i < kLaneCount; ++i)
            m = v[i] > m ? v[i] : m;
        return m;
    }
    float minLane() const
    {
        float m = v[0];
        for (int i = 1; i < kLaneCount; ++i)
            m = v[i] < m ? v[i] : m;
        return m;
    }
    // True when every lane equals lane 0 (a non-dispersive quantity).
    bool uniform() const
    {
        for (int i = 1; i < kLaneCount; ++i)
            if (v[i] != v[0])
                return false;
        return true;
    }
};

static_assert(sizeof(Lanes8) == 32 && alignof(Lanes8) == 32);

inline Lanes8 operator+(const Lanes8& a, const Lanes8& b) { Lanes8 r = a; return r += b; }
inline Lanes8 operator-(const Lanes8& a, const Lanes8& b) { Lanes8 r = a; return r -= b; }
inline Lanes8 operator*(const Lanes8& a, const Lanes8& b) { Lanes8 r = a; return r *= b; }
inline Lanes8 operator/(const Lanes8& a, const Lanes8& b) { Lanes8 r = a; return r /= b; }
inline Lanes8 operator+(const Lanes8& a, float s) { Lanes8 r = a; return r += s; }
inline Lanes8 operator-(const Lanes8& a, float s) { Lanes8 r = a; return r -= s; }
inline Lanes8 operator*(const Lanes8& a, float s) { Lanes8 r = a; return r *= s; }
inline Lanes8 operator/(const Lanes8& a, float s) { Lanes8 r = a; return r /= s; }
inline Lanes8 operator+(float s, const Lanes8& a) { Lanes8 r = a; return r += s; }
inline Lanes8 operator*(float s, const Lanes8& a) { Lanes8 r = a; return r *= s; }
inline Lanes8 operator-(float s, const Lanes8& a)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = s - a.v[i];
    return r;
}
inline Lanes8 operator/(float s, const Lanes8& a)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = s / a.v[i];
    return r;
}
inline Lanes8 operator-(const Lanes8& a) { return 0.0f - a; }

inline bool operator==(const Lanes8& a, const Lanes8& b)
{
    for (int i = 0; i < kLaneCount; ++i)
        if (a.v[i] != b.v[i])
            return false;
    return true;
}

// Elementwise helpers. min/max/clamp keep the lane when it compares false, so
// the order of operands decides what a NaN lane becomes: lanesMax(x, 0) turns
// NaN into 0 (the comparison x > 0 fails), as the shading thresholds want.
inline Lanes8 lanesMin(const Lanes8& a, float s)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = a.v[i] < s ? a.v[i] : s;
    return r;
}
inline Lanes8 lanesMax(const Lanes8& a, float s)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = a.v[i] > s ? a.v[i] : s;
    return r;
}
inline Lanes8 lanesMin(const Lanes8& a, const Lanes8& b)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline Lanes8 lanesMax(const Lanes8& a, const Lanes8& b)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return r;
}
// [lo, hi]; a NaN lane becomes lo.
inline Lanes8 lanesClamp(const Lanes8& a, float lo, float hi) { return lanesMin(lanesMax(a, lo), hi); }
inline Lanes8 lanesSqrt(const Lanes8& a)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = std::sqrt(a.v[i]);
    return r;
}
inline Lanes8 lanesExp(const Lanes8& a)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = std::exp(a.v[i]);
    return r;
}
inline Lanes8 lanesAbs(const Lanes8& a)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = std::fabs(a.v[i]);
    return r;
}

// Reads a 256-entry spectral table (indexed by wavelength bin, 0..255) at
// eight bins. Bins are taken as given: callers pass a set's bins, which the
// set table keeps in range.
inline Lanes8 gatherBins(const float* table256, const std::int32_t* bins)
{
    Lanes8 r;
    for (int i = 0; i < kLaneCount; ++i)
        r.v[i] = table256[bins[i]];
    return r;
}

} // namespace ox::tovra
