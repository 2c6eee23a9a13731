#pragma once
// Cellular patterns from a jittered lattice of feature points: the thirteen
// kernels behind the voronoi node, one per mode, dimension and chromatic
// setting. They are pure functions of their arguments (no node, no context, no
// state, no allocation), computed in 32-bit floats and 32-bit unsigned
// hashing, so that every render thread and every run draws the same pattern;
// the hash, the random stream and the order of the draws are therefore fixed,
// down to the last bit.
//
// Every kernel takes the sample point already scaled into lattice units. Any
// float is a valid coordinate: huge, infinite or NaN coordinates fall into a
// well-defined cell (see voronoiCellAxis) instead of tripping a float-to-integer
// conversion that does not fit.

#include <cmath>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::nodes {

// Colour results: red, green, blue, each in [0, 1).
using VoronoiRgb = math::RgbT<float>;

// ---- kernels ------------------------------------------------------------------

// Distance to the closest feature point of the 3x3 (3x3x3) cells around p.
float voronoiClosest2D(float x, float y, float jitter);
float voronoiClosest3D(float x, float y, float z, float jitter);

// 2D: distance to the border between the closest cell and its neighbours;
// 3.4028235e38 when no neighbour point is distinct from the closest one.
float voronoiEdge2D(float x, float y, float jitter);
// 3D: second-closest minus closest feature distance (a different quantity
// from the 2D kernel, by design).
float voronoiEdge3D(float x, float y, float z, float jitter);

// Weighted mean feature distance over the 5x5 (5x5x5) cells; smoothness 0
// keeps only the nearest points, 1 blends widely.
float voronoise2D(float x, float y, float jitter, float smoothness);
float voronoise3D(float x, float y, float z, float jitter, float smoothness);

// Closest distance softened over the cells at about the same distance; with
// smoothness 0 it is the closest distance.
float voronoiWatercolor2D(float x, float y, float jitter, float smoothness);
float voronoiWatercolor3D(float x, float y, float z, float jitter, float smoothness);

// Colour of the closest cell (later cell in scan order wins ties).
VoronoiRgb voronoiCellColor2D(float x, float y, float jitter);
VoronoiRgb voronoiCellColor3D(float x, float y, float z, float jitter);

// Weighted mean cell colour; white (2D) or black (3D) when no cell weighs.
VoronoiRgb voronoiseColor2D(float x, float y, float jitter, float smoothness);
VoronoiRgb voronoiseColor3D(float x, float y, float z, float jitter, float smoothness);

// Smoothed cell colour over 3x3x3 cells; the 2D case passes z = 0, so its
// cells carry the 3D seeds.
VoronoiRgb voronoiWatercolorColor(float x, float y, float z, float jitter, float smoothness);

// ---- building blocks (shared by the kernels, open to tests) -------------------

// The cell of one coordinate: the low 32 bits of floor(p) as an integer, and
// the fraction p - floor(p).
struct VoronoiAxis {
    u32 cell = 0;
    float fraction = 0.f;
};

// floor(p) is truncation minus 1 for negative non-integral p; a value whose
// truncation does not fit 32 bits is integral already and is its own floor.
// The cell bits are those of the exact integer, converted without ever
// casting a float that does not fit its integer type: every float of
// magnitude 2^55 or more is a multiple of 2^32, so its low bits are 0. An
// infinite or NaN coordinate takes the limit of the huge ones: cell 0 with
// fraction 0 (the pattern at the origin), never a NaN fraction.
inline VoronoiAxis voronoiCellAxis(float p)
{
    if (!std::isfinite(p))
        return {};
    if (p > -2147483648.f && p < 2147483648.f) {
        i32 t = static_cast<i32>(p);
        if (p < 0.f && static_cast<float>(t) != p)
            --t; // |p| < 2^23 here, so t - 1 neither overflows nor rounds
        return {static_cast<u32>(t), p - static_cast<float>(t)};
    }
    const u32 bits = std::fabs(p) < 0x1p63f ? static_cast<u32>(static_cast<u64>(static_cast<i64>(p))) : 0u;
    return {bits, 0.f};
}

inline constexpr u32 kVoronoiPrimeX = 73856093u;
inline constexpr u32 kVoronoiPrimeY = 19349669u;
inline constexpr u32 kVoronoiSalt3D = 83492791u;

// Seeds of the cell at integer coordinate c (offsets already added, wrapped
// to 32 bits). The 3D seed adds z to the y term rather than giving it a prime.
constexpr u32 voronoiSeed2D(u32 cx, u32 cy)
{
    return (cy * kVoronoiPrimeY) ^ (cx * kVoronoiPrimeX);
}
constexpr u32 voronoiSeed3D(u32 cx, u32 cy, u32 cz)
{
    return (cy * kVoronoiPrimeY + cz) ^ (cx * kVoronoiPrimeX) ^ kVoronoiSalt3D;
}

constexpr u32 voronoiWang(u32 s)
{
    s = (s ^ 61u) ^ (s >> 16);
    s *= 9u;
    s ^= s >> 4;
    s *= 668265261u;
    s ^= s >> 15;
    return s;
}

constexpr u32 voronoiXorshift(u32 x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Random stream of a cell: the state before r1; each draw advances it once.
constexpr u32 voronoiStreamStart(u32 seed)
{
    return voronoiWang(voronoiWang(seed + 1u));
}

// The largest float below 2^-32, so that even r = 2^32 - 1 (which rounds to
// 2^32 as a float) maps below 1.
inline constexpr float kVoronoiUnitScale = 2.3283063e-10f;
static_assert(kVoronoiUnitScale == 0x1.fffffep-33f);

// Advances the stream and returns the next number u in [0, 1).
constexpr float voronoiDraw(u32& state)
{
    state = voronoiXorshift(state);
    return static_cast<float>(state) * kVoronoiUnitScale;
}

} // namespace ox::nodes
