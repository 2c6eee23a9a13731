#include "engine/orvane/halton_pixel_sampler.h"

#include <bit>
#include <cmath>

#include "engine/sampling/halton.h"

namespace ox::tovra::orvane::cpu {

namespace {

// Extended Euclid: x, y with a x + b y = gcd(a, b).
void extendedEuclid(i64 a, i64 b, i64& x, i64& y)
{
    i64 x0 = 1, y0 = 0, x1 = 0, y1 = 1;
    while (b != 0) {
        const i64 q = a / b;
        i64 t = a - q * b;
        a = b;
        b = t;
        t = x0 - q * x1;
        x0 = x1;
        x1 = t;
        t = y0 - q * y1;
        y0 = y1;
        y1 = t;
    }
    x = x0;
    y = y0;
}

// v reduced into [0, m).
i64 reduce(i64 v, i64 m)
{
    const i64 r = v % m;
    return r < 0 ? r + m : r;
}

} // namespace

void HaltonPixelSampler::setup(u32 w, u32 h)
{
    // 64-bit powers: a width above 2^31 needs E = 2^32, a height above 3^20 a
    // G beyond 32 bits; in 32 bits the loops would never end.
    u64 e = 1;
    u32 j = 0;
    while (e < w) {
        e *= 2;
        ++j;
    }
    u64 g = 1;
    u32 k = 0;
    while (g < h) {
        g *= 3;
        ++k;
    }
    binaryExponent = j;
    ternaryExponent = k;
    xScale = static_cast<float>(e);
    yScale = static_cast<float>(g);
    stride = static_cast<u32>(e * g);

    // Chinese remainder: G a = 1 (mod E) and E b = 1 (mod G).
    const i64 ei = static_cast<i64>(e);
    const i64 gi = static_cast<i64>(g);
    i64 x = 0, y = 0;
    extendedEuclid(ei, gi % ei, x, y);
    const i64 q = gi / ei;
    const i64 a = reduce(y, ei);
    const i64 b = reduce(x - q * y, gi);
    xMultiplier = static_cast<u32>(static_cast<u64>(a) * g);
    yMultiplier = static_cast<u32>(static_cast<u64>(b) * e);

    // Within these sides each product stays below 2^50, so the sum of the two
    // residues reduced once is the residue of the whole sum haltonIndex forms.
    columnResidues.clear();
    rowResidues.clear();
    if (w <= kResidueTableSide && h <= kResidueTableSide && stride != 0) {
        columnResidues.resize(w);
        rowResidues.resize(h);
        for (u32 i = 0; i < w; ++i)
            columnResidues[i] = static_cast<u32>(u64(reverseBinaryDigits(i, binaryExponent)) * xMultiplier % stride);
        for (u32 i = 0; i < h; ++i)
            rowResidues[i] = static_cast<u32>(reverseTernaryDigits(i, ternaryExponent) * yMultiplier % stride);
    }
}

void HaltonPixelSampler::buildPermutations(u64 seed)
{
    permutations.assign(haltonTableSize, 0);
    initHaltonPermutations(permutations.data(), seed);
}

u32 reverseBinaryDigits(u32 x, u32 binaryExponent)
{
    if (binaryExponent == 0)
        return 0;
    const u32 r = ((x & 0x0000ffffu) << 16) | ((x & 0xffff0000u) >> 16);
    u32 v = ((r & 0x00ff00ffu) << 8) | ((r & 0xff00ff00u) >> 8);
    v = ((v & 0x0f0f0f0fu) << 4) | ((v & 0xf0f0f0f0u) >> 4);
    v = ((v & 0x33333333u) << 2) | ((v & 0xccccccccu) >> 2);
    v = ((v & 0x55555555u) << 1) | ((v & 0xaaaaaaaau) >> 1);
    return binaryExponent >= 32 ? v : v >> (32 - binaryExponent);
}

u64 reverseTernaryDigits(u32 y, u32 ternaryExponent)
{
    u64 acc = 0;
    for (u32 i = 0; i < ternaryExponent; ++i) {
        acc = acc * 3 + y % 3;
        y /= 3;
    }
    return acc;
}

u64 HaltonPixelSampler::haltonIndexByDigits(u32 x, u32 y, u64 sampleIndex) const
{
    const u64 rev2 = reverseBinaryDigits(x, binaryExponent);
    const u64 rev3 = reverseTernaryDigits(y, ternaryExponent);
    const u64 mixed = rev3 * yMultiplier + rev2 * xMultiplier;
    // A zero stride (the 32-bit wrap of E = 2^32 with G = 1) keeps the sum whole
    // instead of dividing by zero.
    const u64 residue = stride != 0 ? mixed % stride : mixed;
    return residue + sampleIndex * stride;
}

void WidthDivisor::set(u32 w)
{
    width = w;
    if (w == 0) {
        multiplier = 0;
        shift = 0;
        return;
    }
    const u32 s = w < 2 ? 0u : static_cast<u32>(std::bit_width(w >> 1));
    const u32 p = std::has_single_bit(w) ? 0u : 1u;
    shift = static_cast<u8>(p | (2 * s));
    if (s + p < 32) {
        multiplier = static_cast<u32>((u64(1) << (32 + s + p)) / w + 1);
    } else {
        // 2^64 / w does not fit 64 bits; floor(2^32 (2^32 - w) / w) + 1 is the
        // same value less 2^32, which leaves the stored low 32 bits unchanged.
        multiplier = static_cast<u32>((((u64(1) << 32) - w) << 32) / w + 1);
    }
}

void previewSeed(u32 x, u32 y, u64& state, u64& increment)
{
    const u32 a = y * 1664525u + 1013904223u;
    const u32 b = x * 1664525u + 1013904223u;
    const u32 c = a * b + 1013904223u;
    const u32 d = c * a + b;
    const u32 e = d ^ (d >> 16);
    const u32 f = d * c + a;
    const u32 g = c ^ (c >> 16);
    const u32 h = f ^ (f >> 16);
    const u32 i = g + h * e;
    const u32 j = e + i * h;
    increment = ((u64(j) << 16) + i) * 2 + 1;
    const u32 low = j * i + h;
    state = (u64(low) + increment) * 6364136223846793005ull + increment;
}

} // namespace ox::tovra::orvane::cpu
