// The orvane pixel sampler: Halton constants and indices, film positions, the
// width divisor, the preview's per-pixel seed and each pixel's first
// wavelength set.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine/orvane/halton_pixel_sampler.h"
#include "engine/sampling/halton.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra::orvane::cpu {
namespace {

struct SamplerCase {
    u32 w, h;
    u32 binaryExponent, ternaryExponent;
    float xScale, yScale;
    u32 stride, xMultiplier, yMultiplier;
};

// Multipliers from an independent modular inverse: a = G^-1 mod E, b = E^-1 mod G.
const SamplerCase samplerCases[] = {
    {1920, 1080, 11, 7, 2048.0f, 2187.0f, 4478976u, 3995649u, 483328u},
    {640, 480, 10, 6, 1024.0f, 729.0f, 746496u, 263169u, 483328u},
    {3, 2, 2, 1, 4.0f, 3.0f, 12u, 9u, 4u},
    {1, 1, 0, 0, 1.0f, 1.0f, 1u, 0u, 0u},
    {0, 0, 0, 0, 1.0f, 1.0f, 1u, 0u, 0u},
};

TEST(OrvaneHaltonPixelSampler, ConstantsOfPinnedSizes)
{
    for (const SamplerCase& c : samplerCases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        HaltonPixelSampler s;
        s.setup(c.w, c.h);
        EXPECT_EQ(s.binaryExponent, c.binaryExponent);
        EXPECT_EQ(s.ternaryExponent, c.ternaryExponent);
        EXPECT_EQ(s.xScale, c.xScale);
        EXPECT_EQ(s.yScale, c.yScale);
        EXPECT_EQ(s.stride, c.stride);
        EXPECT_EQ(s.xMultiplier, c.xMultiplier);
        EXPECT_EQ(s.yMultiplier, c.yMultiplier);
    }
}

TEST(OrvaneHaltonPixelSampler, MultipliersAreChineseRemainderUnits)
{
    const u32 sizes[][2] = {{1, 2}, {2, 1}, {2, 3}, {5, 7}, {17, 10}, {33, 28}, {1000, 1000}, {4097, 3},
                            {8192, 6561}, {65536, 59049}, {3, 100000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        HaltonPixelSampler s;
        s.setup(size[0], size[1]);
        const u64 e = u64(1) << s.binaryExponent;
        u64 g = 1;
        for (u32 k = 0; k < s.ternaryExponent; ++k)
            g *= 3;
        EXPECT_GE(e, size[0]);
        EXPECT_LT(e / 2, std::max<u32>(size[0], 1));
        EXPECT_GE(g, size[1]);
        EXPECT_EQ(u64(s.stride), e * g);
        EXPECT_EQ(s.xMultiplier % e, 1 % e);
        EXPECT_EQ(s.xMultiplier % g, 0u);
        EXPECT_EQ(s.yMultiplier % e, 0u);
        EXPECT_EQ(s.yMultiplier % g, 1 % g);
    }
}

TEST(OrvaneHaltonPixelSampler, HugeSidesEndAndNeverDivideByZero)
{
    // The power loops must not wrap to 0 and spin; a wrapped stride of 0 must
    // not divide.
    HaltonPixelSampler s;
    s.setup(0x80000001u, 1);
    EXPECT_EQ(s.binaryExponent, 32u);
    EXPECT_EQ(s.xScale, 4294967296.0f);
    EXPECT_EQ(s.stride, 0u);
    EXPECT_EQ(s.haltonIndex(5, 0, 0), u64(reverseBinaryDigits(5, 32)) * s.xMultiplier);
    s.setup(1, 0xffffffffu);
    EXPECT_EQ(s.ternaryExponent, 21u);
    EXPECT_EQ(s.yScale, 10460353203.0f);
}

TEST(OrvaneHaltonPixelSampler, IndicesGiveEachPixelItsOwnResidue)
{
    const u32 sizes[][2] = {{7, 5}, {16, 9}, {13, 28}};
    for (const auto& size : sizes) {
        HaltonPixelSampler s;
        s.setup(size[0], size[1]);
        const u64 e = u64(1) << s.binaryExponent;
        u64 g = 1;
        for (u32 k = 0; k < s.ternaryExponent; ++k)
            g *= 3;
        std::set<u64> residues;
        for (u32 y = 0; y < size[1]; ++y)
            for (u32 x = 0; x < size[0]; ++x) {
                const u64 first = s.haltonIndex(x, y, 0);
                ASSERT_LT(first, s.stride);
                residues.insert(first);
                // The residue carries x's reversed bits modulo E and y's
                // reversed base-3 digits modulo G.
                EXPECT_EQ(first % e, reverseBinaryDigits(x, s.binaryExponent));
                EXPECT_EQ(first % g, reverseTernaryDigits(y, s.ternaryExponent));
                // Base 2 is unscrambled: its point falls into column x.
                EXPECT_EQ(u32(std::floor(permutedHalton(nullptr, 0, first) * s.xScale)), x);
                for (u64 k : {u64(1), u64(7), u64(1) << 33})
                    EXPECT_EQ(s.haltonIndex(x, y, k), first + k * s.stride);
            }
        EXPECT_EQ(residues.size(), size_t(size[0]) * size[1]);
    }
}

// The index from the residue tables is the digit formula's to the bit: sides
// whose stride fits, one whose stride keeps only its low 32 bits, a side
// past the tables, and pixels outside the image.
TEST(OrvaneHaltonPixelSampler, TabledIndicesEqualTheDigitFormula)
{
    const u32 sizes[][2] = {{512, 512}, {1920, 1080}, {65536, 65536}, {65536, 3}, {3, 65536}, {65537, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        HaltonPixelSampler s;
        s.setup(size[0], size[1]);
        EXPECT_EQ(s.columnResidues.empty(), size[0] > HaltonPixelSampler::kResidueTableSide);
        auto formula = [&s](u32 x, u32 y, u64 k) {
            const u64 mixed = reverseTernaryDigits(y, s.ternaryExponent) * s.yMultiplier +
                              u64(reverseBinaryDigits(x, s.binaryExponent)) * s.xMultiplier;
            return mixed % s.stride + k * s.stride;
        };
        u32 state = 99u;
        for (u32 i = 0; i < 400; ++i) {
            state = state * 1664525u + 1013904223u;
            u32 x = (state >> 8) % size[0], y = (state >> 3) % size[1];
            if (i < 4) {
                x = i % 2 == 0 ? 0 : size[0] - 1;
                y = i < 2 ? 0 : size[1] - 1;
            } else if (i == 4) {
                x = size[0] + 3; // outside: the formula itself
            }
            for (const u64 k : {u64(0), u64(5), u64(1) << 33})
                ASSERT_EQ(s.haltonIndex(x, y, k), formula(x, y, k)) << x << ", " << y << ", sample " << k;
        }
    }
}

TEST(OrvaneHaltonPixelSampler, DigitReversal)
{
    EXPECT_EQ(reverseBinaryDigits(1, 11), 1024u);
    EXPECT_EQ(reverseBinaryDigits(0x5a5, 11), 0x52du);
    EXPECT_EQ(reverseBinaryDigits(123, 0), 0u);
    EXPECT_EQ(reverseBinaryDigits(1, 32), 0x80000000u);
    EXPECT_EQ(reverseTernaryDigits(1, 7), 729u);
    EXPECT_EQ(reverseTernaryDigits(5, 3), 21u); // 012 -> 210
    EXPECT_EQ(reverseTernaryDigits(5, 0), 0u);
}

TEST(OrvaneHaltonPixelSampler, FilmPositionsStayInsideThePixel)
{
    HaltonPixelSampler s;
    s.setup(1920, 1080);
    const float below960 = std::nextafter(960.0f, 0.0f);
    const float below360 = std::nextafter(360.0f, 0.0f);
    struct Case {
        double d0, d1;
        u32 x, y;
        float fx, fy;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {959.5 / 2048.0, 359.25 / 2187.0, 959, 359, 959.5f, 359.25f},
        {960.0 / 2048.0, 360.0 / 2187.0, 959, 359, below960, below360}, // x + 1 comes out
        {0.0, 0.0, 959, 359, 959.0f, 359.0f},                           // below the pixel
        {0.999999, 0.999999, 0, 0, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 0.0f)},
        {nan, nan, 3, 4, 3.0f, 4.0f},
    };
    for (const Case& c : cases) {
        const math::Vec2f f = s.filmPosition(c.d0, c.d1, c.x, c.y);
        EXPECT_EQ(f.x, c.fx);
        EXPECT_EQ(f.y, c.fy);
    }
    // Beyond 2^24 a float has no value strictly inside the pixel: the lower edge.
    const math::Vec2f far = s.filmPosition(1.0, 1.0, 1u << 24, 0);
    EXPECT_EQ(far.x, 16777216.0f);
}

// The pixel's upper clamp is the float below pixel + 1, as std::nextafter
// toward 0 gives it, for every size of pixel coordinate.
TEST(OrvaneHaltonPixelSampler, PixelClampEqualsTheNextAfterForm)
{
    const u32 pixels[] = {0u, 1u, 2u, 3u, 959u, 1023u, 1024u, 65535u, (1u << 23) - 1, 1u << 23, (1u << 24) - 2,
                          (1u << 24) - 1, 1u << 24, (1u << 24) + 1, (1u << 24) + 3, 1u << 31, 0xfffffffeu, 0xffffffffu};
    for (const u32 p : pixels) {
        const float lo = static_cast<float>(p);
        float hi = std::nextafter(static_cast<float>(u64(p) + 1), 0.0f);
        if (hi < lo)
            hi = lo;
        const float values[] = {lo, hi, std::nextafter(lo, 0.0f), static_cast<float>(u64(p) + 1), lo * 2.0f + 1.0f,
                                -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity()};
        for (const float v : values) {
            const float want = !(v >= lo) ? lo : (v > hi ? hi : v);
            EXPECT_EQ(std::bit_cast<u32>(HaltonPixelSampler::clampIntoPixel(v, p)), std::bit_cast<u32>(want))
                << "pixel " << p << " value " << v;
        }
    }
}

// The primary stage picks a sample's half-cell from its film position less
// the pixel's corner: the clamp's answer always floors to that corner.
TEST(OrvaneHaltonPixelSampler, ClampedPositionsFloorToTheirPixelsCorner)
{
    const u32 pixels[] = {0u, 1u, 2u, 511u, 1023u, 65535u, (1u << 23) - 1, 1u << 23, (1u << 24) - 1,
                          1u << 24, (1u << 24) + 1, (1u << 24) + 3, 1u << 31, 0xffffffffu};
    for (const u32 p : pixels) {
        const float lo = static_cast<float>(p);
        const float values[] = {lo,
                                lo + 0.5f,
                                std::nextafter(lo + 0.5f, 0.0f),
                                std::nextafter(static_cast<float>(u64(p) + 1), 0.0f),
                                static_cast<float>(u64(p) + 1),
                                std::nextafter(lo, 0.0f),
                                -1.0f,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity()};
        for (const float v : values) {
            const float film = HaltonPixelSampler::clampIntoPixel(v, p);
            EXPECT_EQ(std::bit_cast<u32>(std::floor(film)), std::bit_cast<u32>(lo)) << "pixel " << p << " value " << v;
            EXPECT_EQ(film - std::floor(film) >= 0.5f, film - lo >= 0.5f) << "pixel " << p << " value " << v;
        }
    }
}

TEST(OrvaneHaltonPixelSampler, PermutationsAreSeededAndComplete)
{
    HaltonPixelSampler a, b, c;
    a.buildPermutations();
    b.buildPermutations(7369937085ull);
    c.buildPermutations(1);
    ASSERT_EQ(a.permutations.size(), size_t(haltonTableSize));
    EXPECT_EQ(a.permutations, b.permutations);
    EXPECT_NE(a.permutations, c.permutations);
    // The base-3 block is a digit table of 3^5 entries: every value once.
    std::set<u16> block(a.permutations.begin(), a.permutations.begin() + 243);
    EXPECT_EQ(block.size(), 243u);
}

// ---- width divisor ----------------------------------------------------------------

TEST(OrvaneWidthDivisor, PinnedConstants)
{
    struct Case {
        u32 w;
        u8 shift;
        u32 multiplier;
    };
    const Case cases[] = {
        {640, 19, 2576980378u}, {512, 18, 1u}, {1, 0, 1u}, {2, 2, 1u}, {3, 3, 1431655766u}, {0x80000000u, 62, 1u},
    };
    for (const Case& c : cases) {
        WidthDivisor d;
        d.set(c.w);
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.shift, c.shift) << c.w;
        EXPECT_EQ(d.multiplier, c.multiplier) << c.w;
    }
}

TEST(OrvaneWidthDivisor, SplitsEveryIndexExactly)
{
    const u32 widths[] = {1,         2,          3,           5,           7,           10,          25,
                          640,       641,        1000,        1920,        4096,        4097,        65535,
                          65537,     1000003,    0x7fffffffu, 0x80000000u, 0x80000001u, 0xaaaaaaabu, 0xfffffffeu,
                          0xffffffffu};
    std::vector<u32> indices = {0, 1, 2, 3, 639, 640, 641, 1919, 1920, 0x7ffffffeu, 0x7fffffffu, 0x80000000u,
                                0x80000001u, 0xfffffffeu, 0xffffffffu};
    u64 state = 0, increment = 0;
    pcg32Seed(state, increment, 42, 54);
    for (int k = 0; k < 2000; ++k)
        indices.push_back(pcg32Step(state, increment));
    for (u32 w : widths) {
        WidthDivisor d;
        d.set(w);
        std::vector<u32> probes = indices;
        // Around multiples of w, where the quotient changes, including the top.
        for (u64 m : {u64(1), u64(2), u64(1000), u64(0xffffffffull / w)}) {
            const u64 edge = m * w;
            for (i64 delta = -2; delta <= 2; ++delta)
                if (i64(edge) + delta >= 0 && u64(i64(edge) + delta) <= 0xffffffffull)
                    probes.push_back(u32(i64(edge) + delta));
        }
        for (u32 i : probes) {
            u32 x = 0, y = 0;
            d.split(i, x, y);
            ASSERT_EQ(y, i / w) << "width " << w << " index " << i;
            ASSERT_EQ(x, i % w) << "width " << w << " index " << i;
        }
    }
}

TEST(OrvaneWidthDivisor, ZeroWidthDividesNothing)
{
    WidthDivisor d;
    d.set(0);
    u32 x = 9, y = 9;
    d.split(1234, x, y);
    EXPECT_EQ(x, 1234u);
    EXPECT_EQ(y, 0u);
}

// ---- preview seed -------------------------------------------------------------------

TEST(OrvanePreviewSeed, PinnedStreams)
{
    struct Case {
        u32 x, y;
        u64 state, increment;
    };
    // From an independent evaluation of the seeding arithmetic.
    const Case cases[] = {
        {0, 0, 0xb28c5aa113f50212ull, 0x151d24c35af8dull},
        {959, 359, 0x7c10ef3ab90edf04ull, 0x91c23e035a1ull},
        {1, 0, 0xedce1cb94736fed0ull, 0x9db06dc42539ull},
        {0, 1, 0x3ae16aef65d6010aull, 0xd1c24a1371a5ull},
        {0xffffffffu, 0xffffffffu, 0x52722a79db959a3eull, 0x31f3592d4077ull},
    };
    for (const Case& c : cases) {
        u64 state = 0, increment = 0;
        previewSeed(c.x, c.y, state, increment);
        EXPECT_EQ(state, c.state) << c.x << ", " << c.y;
        EXPECT_EQ(increment, c.increment) << c.x << ", " << c.y;
        EXPECT_EQ(increment & 1, 1u);
    }
}

TEST(OrvanePreviewSeed, NeighbouringPixelsGetDistinctStreams)
{
    std::set<std::pair<u64, u64>> seeds;
    std::set<u32> firstOutputs;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            u64 state = 0, increment = 0;
            previewSeed(x, y, state, increment);
            seeds.insert({state, increment});
            firstOutputs.insert(pcg32Step(state, increment));
        }
    EXPECT_EQ(seeds.size(), 4096u);
    // A 32-bit output repeats among 4096 draws with probability ~0.002.
    EXPECT_GE(firstOutputs.size(), 4095u);
}

// ---- first wavelength set -------------------------------------------------------------

// Pixels must not all integrate the spectrum at the same wavelengths: the
// first sets of a block of pixels spread evenly over the range a set's offset
// takes, and neighbours share one no more often than chance has it.
TEST(OrvaneWavelengthSetStart, NeighbouringPixelsStartAtSpreadWavelengths)
{
    constexpr u32 side = 64;
    constexpr u32 bins = 8;
    u32 counts[bins] = {};
    u32 shared = 0;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const u32 set = wavelengthSetStart(x, y) & WavelengthSetTable::kIndexMask;
            const float offset = wavelengthSetOffset(set, 0);
            ++counts[std::min(bins - 1, u32(offset * 8.0f * bins))];
            shared += x > 0 && set == (wavelengthSetStart(x - 1, y) & WavelengthSetTable::kIndexMask);
            shared += y > 0 && set == (wavelengthSetStart(x, y - 1) & WavelengthSetTable::kIndexMask);
        }
    // 512 expected per bin; a uniform draw stays within 4 standard deviations
    // of about 21 each.
    for (u32 b = 0; b < bins; ++b)
        EXPECT_NEAR(double(counts[b]), side * side / double(bins), 90.0) << "bin " << b;
    // About one of the 8,064 neighbouring pairs by chance (one set in 8,192).
    EXPECT_LE(shared, 6u);
}

} // namespace
} // namespace ox::tovra::orvane::cpu
