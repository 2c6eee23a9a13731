/*
 * Checks the random managers against each other and against direct evaluation of the Halton
 * function. StandardRandomManager serves as the plain PCG32 reference: a test seeds it alike, or
 * copies another manager's state and increment into it, then compares exact values draw by draw.
 * Halton results are compared with permutedHalton, called with the manager's own table, dimension
 * and sampleIndex. A sample call in RandomManagerHF moves dimension on until it reaches the limit
 * and takes PCG32 values from there, so a test that starts a new sample sets sampleIndex and
 * dimension itself.
 */
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/sampling/halton.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/sampling/random_manager.h"
#include "engine/sampling/random_manager_hf.h"

namespace ox::tovra {
namespace {

using ptg2::RandomManagerHF;

// The PCG32 reference generator seeded with (42, 54).
constexpr u32 referenceOutputs[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330};

// The same seed and stream number reach the three managers by different routes: constructor
// arguments, init, and a bound table that holds the seed. They are drawn in step, so one extra
// draw in any of them would shift its later values.
TEST(SamplingManagers, Pcg32MatchesTheReferenceGenerator)
{
    StandardRandomManager standard(42, 54);
    auto hf = std::make_unique<RandomManagerHF>();
    hf->init(42, 54, 1, 1, 1);
    TikiSampleTable set;
    set.seed = 42;
    LdsSystemTiki2::Sampler tiki;
    tiki.bind(&set, 54);
    for (u32 expected : referenceOutputs) {
        EXPECT_EQ(standard.nextUInt32(), expected);
        EXPECT_EQ(hf->nextUInt32(), expected);
        EXPECT_EQ(tiki.nextUInt32(), expected);
    }
    // The double conversion reaches 1.0 at the largest output, while the float one stops at the
    // largest float under 1.
    EXPECT_EQ(pcg32ToDouble(0xffffffffu), 1.0);
    EXPECT_EQ(pcg32ToFloat(0xffffffffu), 0.99999994f);
    EXPECT_EQ(pcg32ToFloat(0xffffffffu), std::nextafter(1.0f, 0.0f));
}

// ---- RandomManagerHF ----

TEST(SamplingManagers, HfConstructorSeedsAndSetsAOnePixelGrid)
{
    auto m = std::make_unique<RandomManagerHF>();
    StandardRandomManager ref(2987345293ull, 1912839261ull);
    EXPECT_EQ(m->state, ref.state);
    EXPECT_EQ(m->increment, ref.increment);
    EXPECT_EQ(m->baseExponents[0], 0u);
    EXPECT_EQ(m->baseExponents[1], 0u);
    EXPECT_EQ(m->baseScales[0], 1.0f);
    EXPECT_EQ(m->baseScales[1], 1.0f);
    EXPECT_EQ(m->sampleStride, 1u);
    // With a single cell the stride is 1, and every number is 0 modulo 1, so both factors are 0.
    EXPECT_EQ(m->crtFactors[0], 0u);
    EXPECT_EQ(m->crtFactors[1], 0u);
    EXPECT_EQ(m->dimensionLimit, 256u);
    EXPECT_EQ(m->dimension, 0u);
    EXPECT_EQ(m->sampleIndex, 0u);
    std::vector<u16> table(haltonTableSize);
    initHaltonPermutations(table.data(), 7369937085ull);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), m->haltonTable));
}

TEST(SamplingManagers, HfSampleDoubleWalksTheDimensionsThenFallsBackToPcg32)
{
    auto m = std::make_unique<RandomManagerHF>();
    m->init(1, 3, 99, 64, 27);
    m->sampleIndex = 123456789;
    StandardRandomManager ref(1, 3);
    EXPECT_EQ(m->sampleDouble(), permutedHalton(m->haltonTable, 0, 123456789));
    for (u32 d = 1; d < 256; ++d)
        ASSERT_EQ(m->sampleDouble(), permutedHalton(m->haltonTable, d, 123456789)) << d;
    // The Halton draws left the PCG32 stream alone.
    EXPECT_EQ(m->state, ref.state);
    // The counter stops at the limit, and each further call takes one PCG32 value. Double and
    // float calls alternate to show that both draw from the same stream.
    EXPECT_EQ(m->dimension, 256u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->sampleDouble(), ref.randomDouble());
        EXPECT_EQ(m->sampleFloat(), ref.randomFloat());
    }
    EXPECT_EQ(m->dimension, 256u);

    // A fresh sample: index 0 gives 0 in dimension 0.
    m->sampleIndex = 0;
    // Changing sampleIndex does not rewind the dimension. Without this reset the next call would
    // still draw from PCG32.
    m->dimension = 0;
    EXPECT_EQ(m->sampleDouble(), 0.0);
    EXPECT_EQ(m->dimension, 1u);
}

TEST(SamplingManagers, HfPairsTakeDimensionDInYAndDPlusOneInX)
{
    auto m = std::make_unique<RandomManagerHF>();
    m->sampleIndex = 77;
    // The two pairs use up dimensions 4 to 7, with y taking 4 and 6 and x taking 5 and 7.
    m->dimension = 4;
    const math::Vec2d d = m->sampleDouble2();
    EXPECT_EQ(d.y, permutedHalton(m->haltonTable, 4, 77));
    EXPECT_EQ(d.x, permutedHalton(m->haltonTable, 5, 77));
    const math::Vec2f f = m->sampleFloat2();
    EXPECT_EQ(f.y, static_cast<float>(permutedHalton(m->haltonTable, 6, 77)));
    EXPECT_EQ(f.x, static_cast<float>(permutedHalton(m->haltonTable, 7, 77)));
    EXPECT_EQ(m->dimension, 8u);

    // Across the last Halton dimension: y is dimension 255, x a PCG32 value.
    m->dimension = 255;
    // The reference copies the stream as it stands now, so x must be the very next PCG32 value.
    // That draw leaves the counter at 256.
    StandardRandomManager ref;
    ref.state = m->state;
    ref.increment = m->increment;
    const math::Vec2f edge = m->sampleFloat2();
    EXPECT_EQ(edge.y, static_cast<float>(permutedHalton(m->haltonTable, 255, 77)));
    EXPECT_EQ(edge.x, ref.randomFloat());
    EXPECT_EQ(m->dimension, 256u);
}

TEST(SamplingManagers, HfSampleFloatStaysBelowOne)
{
    // Dimension 0 of an index whose 25 low bits are ones is within 2^-25 of 1,
    // which would round to 1.0f.
    auto m = std::make_unique<RandomManagerHF>();
    // Mirroring 52 one bits gives 1 - 2^-52. Floats just below 1 are 2^-24 apart, so a plain cast
    // would round up to 1.0f.
    m->sampleIndex = (u64(1) << 52) - 1;
    EXPECT_EQ(m->sampleFloat(), 0.99999994f);
    // Twenty one bits give 1 - 2^-20, which a float holds exactly, so the upper limit must leave
    // it alone. The dimension is reset because the first call advanced it.
    m->sampleIndex = (u64(1) << 20) - 1;
    m->dimension = 0;
    EXPECT_EQ(m->sampleFloat(), static_cast<float>(permutedHalton(m->haltonTable, 0, m->sampleIndex)));
}

// Width is rounded up to 2^a and height to 3^b, with 0 treated like 1. For 1280 x 720 that gives
// 2^11 = 2048 and 3^6 = 729, and the stride is the cell count, 2048 * 729 = 1492992.
TEST(SamplingManagers, HfGridConstants)
{
    struct Case {
        u32 resX, resY, a, b, stride;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1},       {1, 1, 0, 0, 1},         {2, 3, 1, 1, 6},
        {7, 1, 3, 0, 8},       {1, 10, 0, 3, 27},       {1280, 720, 11, 6, 1492992},
        {1920, 1080, 11, 7, 2048 * 2187},
    };
    auto m = std::make_unique<RandomManagerHF>();
    for (const Case& c : cases) {
        m->init(1, 0, 5, c.resX, c.resY);
        EXPECT_EQ(m->baseExponents[0], c.a) << c.resX;
        EXPECT_EQ(m->baseExponents[1], c.b) << c.resY;
        EXPECT_EQ(m->sampleStride, c.stride) << c.resX << "x" << c.resY;
        EXPECT_EQ(m->baseScales[0], static_cast<float>(1u << c.a));
        EXPECT_EQ(m->baseScales[1], static_cast<float>(std::pow(3.0, c.b)));
        // Dividing the stride by 2^a recovers 3^b. In the 2 x 3 case the factors are 3 and 4: 3 is
        // 1 modulo 2 and 0 modulo 3, and 4 is 0 modulo 2 and 1 modulo 3.
        const u64 scale2 = u64(1) << c.a, scale3 = c.stride / scale2;
        // crtFactors[0] is 1 modulo 2^a and 0 modulo 3^b; crtFactors[1] the other way round.
        EXPECT_EQ(m->crtFactors[0] % scale2, scale2 == 1 ? 0u : 1u);
        EXPECT_EQ(m->crtFactors[0] % scale3, 0u);
        EXPECT_EQ(m->crtFactors[1] % scale3, scale3 == 1 ? 0u : 1u);
        EXPECT_EQ(m->crtFactors[1] % scale2, 0u);
        EXPECT_LT(m->crtFactors[0], m->sampleStride + (m->sampleStride == 1));
        EXPECT_LT(m->crtFactors[1], m->sampleStride + (m->sampleStride == 1));
    }
    // A grid too large for a u32 stride gives up digits of its larger side.
    m->init(1, 0, 5, 100000, 100000);
    EXPECT_LE(u64(1) << m->baseExponents[0], 131072u);
    // The full grid of 2^17 x 3^11 cells, about 2.3e10, does not fit a u32. The product is
    // recomputed in double, so a stride that had wrapped would differ from it.
    EXPECT_EQ(static_cast<double>(m->sampleStride), std::ldexp(std::pow(3.0, m->baseExponents[1]), m->baseExponents[0]));
    EXPECT_GE(m->sampleStride, 1u << 31);
}

// Four passes over 72 cells make 288 calls, and each index below 288 must turn up exactly once, so
// no two pixels or passes share a sample.
TEST(SamplingManagers, HfPixelIndicesLandInTheirPixel)
{
    auto m = std::make_unique<RandomManagerHF>();
    m->init(1, 0, 5, 8, 9); // 2^3 x 3^2 cells
    ASSERT_EQ(m->sampleStride, 72u);
    std::vector<int> seen(72 * 4, 0);
    for (u32 s = 0; s < 4; ++s) {
        for (u32 y = 0; y < 9; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                const u64 index = m->pixelSampleIndex(x, y, s);
                // This bound also keeps the write into seen within its 288 entries.
                ASSERT_LT(index, u64(72) * (s + 1));
                ++seen[index];
                // Dimension 0 mirrors the bits of the index, so the low three choose the column:
                // an index ending in 100 gives a fraction starting 0.001 in binary, and times 8
                // that falls in column 1.
                const double u = permutedHalton(m->haltonTable, 0, index) * m->baseScales[0];
                const double v = permutedHalton(m->haltonTable, 1, index) * m->baseScales[1];
                EXPECT_EQ(static_cast<u32>(u), x);
                // The (1 - 2^-23) factor of dimension 1 may put a cell's
                // lower edge a hair below it.
                EXPECT_EQ(static_cast<u32>(v + 1e-6), y) << x << "," << y << " s " << s;
            }
        }
    }
    for (int count : seen)
        EXPECT_EQ(count, 1);
    // Pixels beyond the grid repeat it.
    EXPECT_EQ(m->pixelSampleIndex(8 + 3, 9 + 4, 2), m->pixelSampleIndex(3, 4, 2));
}

TEST(SamplingManagers, HfSamplesAreUniform)
{
    auto m = std::make_unique<RandomManagerHF>();
    u64 index = 0;
    const double p = test::chiSquare1D(
        [&] {
            m->sampleIndex = index++;
            // The dimension is pinned for every draw. Left to advance, it would run through the
            // other dimensions and end in PCG32 values.
            m->dimension = 17;
            return static_cast<double>(m->sampleFloat());
        },
        [](double) { return 1.0; }, 0, 1, 50, 20000);
    EXPECT_GT(p, 0.01);
}

// ---- slot behaviour of every manager ----

struct Slot {
    const char* name;
    // Components are weighted by powers of 3, so swapping two unequal ones changes the number.
    std::function<double(RandomManager&)> call; // a summary of the result
};

const std::vector<Slot>& slots()
{
    static const std::vector<Slot> table = {
        {"uniformUInt", [](RandomManager& m) { return double(m.uniformUInt(1000)); }},
        {"nextUInt32", [](RandomManager& m) { return double(m.nextUInt32()); }},
        {"sampleDouble", [](RandomManager& m) { return m.sampleDouble(); }},
        {"sampleDouble2", [](RandomManager& m) { auto v = m.sampleDouble2(); return v.x * 3 + v.y; }},
        {"sampleFloat", [](RandomManager& m) { return double(m.sampleFloat()); }},
        {"sampleFloat2", [](RandomManager& m) { auto v = m.sampleFloat2(); return v.x * 3.0 + v.y; }},
        {"randomFloat", [](RandomManager& m) { return double(m.randomFloat()); }},
        {"randomFloat2", [](RandomManager& m) { auto v = m.randomFloat2(); return v.x * 3.0 + v.y; }},
        {"randomFloat3", [](RandomManager& m) { auto v = m.randomFloat3(); return v.x * 9.0 + v.y * 3 + v.z; }},
        {"randomFloat4",
         [](RandomManager& m) { auto v = m.randomFloat4(); return v.x * 27.0 + v.y * 9 + v.z * 3 + v.w; }},
        {"randomDouble", [](RandomManager& m) { return m.randomDouble(); }},
        {"randomDouble2", [](RandomManager& m) { auto v = m.randomDouble2(); return v.x * 3 + v.y; }},
        {"randomDouble3", [](RandomManager& m) { auto v = m.randomDouble3(); return v.x * 9 + v.y * 3 + v.z; }},
        {"randomDouble4", [](RandomManager& m) { auto v = m.randomDouble4(); return v.x * 27 + v.y * 9 + v.z * 3 + v.w; }},
    };
    return table;
}

bool isSampleSlot(std::size_t i)
{
    // Positions 2 to 5 in slots() are sampleDouble, sampleDouble2, sampleFloat and sampleFloat2.
    // Adding or moving entries there means adjusting this range.
    return i >= 2 && i <= 5;
}

TEST(SamplingManagers, HfRandomSlotsArePcg32AndSampleSlotsAreHalton)
{
    auto seeded = std::make_unique<RandomManagerHF>();
    seeded->init(9, 4, 1, 1, 1);
    seeded->sampleIndex = 31;
    for (std::size_t i = 0; i < slots().size(); ++i) {
        // Each slot works on a fresh copy, so the draws of one cannot shift the state or dimension
        // the next one starts from.
        auto m = std::make_unique<RandomManagerHF>(*seeded);
        StandardRandomManager ref(9, 4);
        const double got = slots()[i].call(*m);
        if (isSampleSlot(i)) {
            EXPECT_EQ(m->state, ref.state) << slots()[i].name; // no PCG32 draw
            EXPECT_GT(m->dimension, 0u) << slots()[i].name;
        } else {
            EXPECT_EQ(got, slots()[i].call(ref)) << slots()[i].name;
            EXPECT_EQ(m->state, ref.state) << slots()[i].name;
            EXPECT_EQ(m->dimension, 0u) << slots()[i].name;
        }
    }
}

TEST(SamplingManagers, UniformUIntDrawsABoundedPcg32ValueInEveryManager)
{
    auto hf = std::make_unique<RandomManagerHF>();
    LdsSystemTiki2::Sampler tiki;
    StandardRandomManager ref;
    ref.state = tiki.state;
    ref.increment = tiki.increment;
    StandardRandomManager refHf;
    refHf.state = hf->state;
    refHf.increment = hf->increment;
    // Outputs below 2^32 mod n are rejected and drawn again. For 0x80000001 that remainder is
    // 0x7fffffff, so nearly half of all outputs are rejected, while n = 1 rejects none. The
    // streams carry on from one n to the next, so a differing number of draws would upset later
    // comparisons too.
    for (u32 n : {1u, 3u, 7u, 1000u, 0x80000001u}) {
        EXPECT_EQ(tiki.uniformUInt(n), ref.uniformUInt(n)) << n;
        EXPECT_EQ(hf->uniformUInt(n), refHf.uniformUInt(n)) << n;
    }
    const std::vector<double> p(5, 0.2);
    EXPECT_GT(test::chiSquareDiscrete([&] { return static_cast<long long>(tiki.uniformUInt(5)); }, p, 50000), 0.01);
}

} // namespace
} // namespace ox::tovra
