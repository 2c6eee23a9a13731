#include "engine/sampling/random_manager_hf.h"

namespace ox::tovra::ptg2 {

namespace {

// The inverse of a modulo m, in [0, m); 0 when m is 1. a and m are coprime
// (a power of 2 and a power of 3).
u64 inverseModulo(u64 a, u64 m)
{
    i64 r0 = static_cast<i64>(m), r1 = static_cast<i64>(a % m);
    i64 t0 = 0, t1 = 1;
    while (r1 != 0) {
        const i64 q = r0 / r1;
        const i64 r2 = r0 - q * r1;
        r0 = r1;
        r1 = r2;
        const i64 t2 = t0 - q * t1;
        t0 = t1;
        t1 = t2;
    }
    // r0 is the gcd (1); t0 the coefficient of a.
    if (t0 < 0)
        t0 += static_cast<i64>(m);
    return static_cast<u64>(t0) % m;
}

} // namespace

RandomManagerHF::RandomManagerHF()
{
    init(2987345293ull, 1912839261ull, 7369937085ull, 1, 1);
}

void RandomManagerHF::init(u64 initState, u64 stream, u64 haltonSeed, u32 resX, u32 resY)
{
    dimensionLimit = haltonDimensions;
    dimension = 0;
    sampleIndex = 0;
    initHaltonPermutations(haltonTable, haltonSeed);
    seed(initState, stream);

    u32 a = 0, b = 0;
    u64 scale2 = 1, scale3 = 1;
    while (scale2 < resX) {
        scale2 *= 2;
        ++a;
    }
    while (scale3 < resY) {
        scale3 *= 3;
        ++b;
    }
    // The stride is a u32 (and dimension 1 has 20 base-3 digits): a grid too
    // large for it gives up digits of its larger side.
    while (scale2 * scale3 > 0xffffffffull) {
        if (scale2 >= scale3) {
            scale2 /= 2;
            --a;
        } else {
            scale3 /= 3;
            --b;
        }
    }
    baseExponents[0] = a;
    baseExponents[1] = b;
    baseScales[0] = static_cast<float>(scale2);
    baseScales[1] = static_cast<float>(scale3);
    sampleStride = static_cast<u32>(scale2 * scale3);
    const u64 inv3 = inverseModulo(scale3, scale2);
    const u64 inv2 = inverseModulo(scale2, scale3);
    crtFactors[0] = static_cast<u32>(scale3 * inv3);
    crtFactors[1] = static_cast<u32>(scale2 * inv2);
}

u64 RandomManagerHF::pixelSampleIndex(u32 x, u32 y, u64 s) const
{
    u64 r2 = 0;
    for (u32 i = 0; i < baseExponents[0]; ++i, x >>= 1)
        r2 = r2 * 2 + (x & 1);
    u64 r3 = 0;
    for (u32 i = 0; i < baseExponents[1]; ++i, y /= 3)
        r3 = r3 * 3 + y % 3;
    // Chinese remainder: the offset is r2 modulo 2^a and r3 modulo 3^b.
    const u64 offset = (r2 * crtFactors[0] + r3 * crtFactors[1]) % sampleStride;
    return s * sampleStride + offset;
}

double RandomManagerHF::sampleDouble()
{
    // Halton dimensions end at 256 whatever the limit says: past them the
    // sequence has no values, only PCG32 does.
    if (dimension < haltonDimensions)
        return permutedHalton(haltonTable, dimension++, sampleIndex);
    return randomDouble();
}

math::Vec2d RandomManagerHF::sampleDouble2()
{
    return drawLastFirst<math::Vec2d>([this] { return sampleDouble(); });
}

float RandomManagerHF::sampleFloat()
{
    if (dimension < haltonDimensions)
        return sampleToFloat(permutedHalton(haltonTable, dimension++, sampleIndex));
    return randomFloat();
}

math::Vec2f RandomManagerHF::sampleFloat2()
{
    return drawLastFirst<math::Vec2f>([this] { return sampleFloat(); });
}

} // namespace ox::tovra::ptg2
