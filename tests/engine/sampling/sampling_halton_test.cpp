#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/sampling/halton.h"

namespace ox::tovra {
namespace {

constexpr u64 orvaneSeed = 7369937085ull;

std::unique_ptr<u16[]> makeTable(u64 seed)
{
    auto table = std::make_unique<u16[]>(haltonTableSize);
    initHaltonPermutations(table.get(), seed);
    return table;
}

// ---- an independent model of the sequence, written from its definition ----

std::vector<u32> firstPrimes(u32 count)
{
    std::vector<u32> primes;
    for (u32 n = 2; primes.size() < count; ++n) {
        bool prime = true;
        for (u32 q : primes)
            prime = prime && n % q != 0;
        if (prime)
            primes.push_back(n);
    }
    return primes;
}

// pi[m] for every m up to 1619: identity up to 3, then one Fisher-Yates
// shuffle per m (i ascending, j uniform on 0..i by rejection), all from one
// mt19937_64.
std::vector<std::vector<u32>> referencePermutations(u64 seed)
{
    std::mt19937_64 engine(seed);
    std::vector<std::vector<u32>> pi(1620);
    for (u32 m = 0; m < 1620; ++m) {
        pi[m].resize(m);
        for (u32 i = 0; i < m; ++i)
            pi[m][i] = i;
        if (m <= 3)
            continue;
        for (u32 i = 1; i < m; ++i) {
            const u64 n = i + 1;
            const u64 M = ~u64(0);
            u64 r;
            do
                r = engine();
            while (!(r / n < M / n || M % n == n - 1));
            const u32 j = static_cast<u32>(r % n);
            if (j != i)
                std::swap(pi[m][i], pi[m][j]);
        }
    }
    return pi;
}

// The group size k of the table layout, per base.
u32 referenceGroupDigits(u32 p)
{
    return p == 3 ? 5 : p <= 7 ? 3 : p <= 19 ? 2 : 1;
}

// Digit count N: the most digits with p^N < 2^32, cut down to a multiple of k.
u32 referenceDigits(u32 p)
{
    u32 n = 0;
    while (std::pow(static_cast<long double>(p), n + 1) < 4294967296.0L)
        ++n;
    return n - n % referenceGroupDigits(p);
}

// The table as its layout describes it: entry v of a base's block holds the
// k digits of v, lowest first, each permuted, as the highest digit first.
std::vector<u16> referenceTable(const std::vector<std::vector<u32>>& pi)
{
    std::vector<u16> table;
    const std::vector<u32> primes = firstPrimes(256);
    for (std::size_t d = 1; d < primes.size(); ++d) {
        const u32 p = primes[d];
        const u32 k = referenceGroupDigits(p);
        u32 size = 1;
        for (u32 i = 0; i < k; ++i)
            size *= p;
        for (u32 v = 0; v < size; ++v) {
            u32 value = 0, weight = size / p, rest = v;
            for (u32 i = 0; i < k; ++i, weight /= p, rest /= p)
                value += pi[p][rest % p] * weight;
            table.push_back(static_cast<u16>(value));
        }
    }
    return table;
}

// Digit j of the index, permuted, weighs p^(N-1-j); the sum times
// (1 - 2^-23) / p^N.
double referenceHalton(const std::vector<std::vector<u32>>& pi, u32 p, u64 index)
{
    const u32 n = referenceDigits(p);
    u64 sum = 0;
    for (u32 j = 0; j < n; ++j, index /= p)
        sum = sum * p + pi[p][index % p];
    double full = 1;
    for (u32 j = 0; j < n; ++j)
        full *= p;
    return static_cast<double>(sum) * ((1.0 - 0x1p-23) / full);
}

// ---- layout ----

TEST(SamplingHalton, LayoutMatchesTheBlockTable)
{
    constexpr u32 any = ~0u; // offset not pinned here; checked by the chain below
    struct Row {
        u32 dimension, prime, k, blockSize, offset, digits;
    };
    const Row rows[] = {
        {1, 3, 5, 243, 0, 20},     {2, 5, 3, 125, 243, 12},   {3, 7, 3, 343, 368, 9},
        {4, 11, 2, 121, 711, 8},   {5, 13, 2, 169, 832, 8},   {6, 17, 2, 289, 1001, 6},
        {7, 19, 2, 361, 1290, 6},  {8, 23, 1, 23, 1651, 7},   {9, 29, 1, 29, 1674, 6},
        {10, 31, 1, 31, 1703, 6},  {11, 37, 1, 37, 1734, 6},  {12, 41, 1, 41, 1771, 5},
        {22, 83, 1, 83, any, 5},   {23, 89, 1, 89, any, 4},   {53, 251, 1, 251, any, 4},
        {54, 257, 1, 257, any, 3},   {255, 1619, 1, 1619, 191710, 3},
    };
    for (const Row& r : rows) {
        const halton::DimensionLayout& l = halton::layout[r.dimension];
        EXPECT_EQ(l.prime, r.prime) << r.dimension;
        EXPECT_EQ(l.digitsPerBlock, r.k) << r.dimension;
        EXPECT_EQ(l.blockSize, r.blockSize) << r.dimension;
        EXPECT_EQ(l.blockCount * l.digitsPerBlock, r.digits) << r.dimension;
        if (r.offset != any) {
            EXPECT_EQ(l.offset, r.offset) << r.dimension;
        }
    }
    EXPECT_EQ(halton::layout[0].prime, 2u);
    // Every block follows the previous one.
    const std::vector<u32> primes = firstPrimes(256);
    for (u32 d = 2; d < haltonDimensions; ++d) {
        EXPECT_EQ(halton::layout[d].prime, primes[d]);
        EXPECT_EQ(halton::layout[d].offset, halton::layout[d - 1].offset + halton::layout[d - 1].blockSize) << d;
        EXPECT_EQ(halton::layout[d].blockCount * halton::layout[d].digitsPerBlock, referenceDigits(primes[d])) << d;
    }
    EXPECT_EQ(halton::layout[1].scale, 2.8679716489035376e-10);
    EXPECT_EQ(halton::layout[255].scale, 2.3564563634831076e-10);
}

// ---- dimension 0 ----

TEST(SamplingHalton, DimensionZeroIsTheExactBinaryRadicalInverse)
{
    const auto table = makeTable(orvaneSeed);
    struct Case {
        u64 index;
        double value;
    };
    const Case cases[] = {
        {0, 0.0},
        {1, 0.5},
        {2, 0.25},
        {3, 0.75},
        {u64(1) << 51, 0x1p-52},
        {u64(1) << 52, 0.0},
        {(u64(1) << 52) - 1, 1.0 - 0x1p-52},
        {~u64(0), 1.0 - 0x1p-52}, // bits from 52 up are ignored
        {0x8000000000000001ull, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(permutedHalton(table.get(), 0, c.index), c.value) << c.index;

    std::mt19937_64 rng(3);
    for (int i = 0; i < 1000; ++i) {
        const u64 index = rng();
        double expected = 0, weight = 0.5;
        for (int b = 0; b < 52; ++b, weight *= 0.5)
            if ((index >> b) & 1)
                expected += weight;
        EXPECT_EQ(permutedHalton(table.get(), 0, index), expected) << index;
    }
}

// ---- dimension 1 ----

TEST(SamplingHalton, DimensionOneIsTheBase3RadicalInverseOf20Digits)
{
    // pi_3 is the identity: the base-3 block is a plain digit reversal, for
    // every seed.
    const auto table = makeTable(12345);
    const double scale = (1.0 - 0x1p-23) / 3486784401.0; // 3^20
    EXPECT_EQ(permutedHalton(table.get(), 1, 1), 1162261467.0 * scale);
    EXPECT_DOUBLE_EQ(permutedHalton(table.get(), 1, 1), (1.0 - 0x1p-23) / 3);
    EXPECT_LT(permutedHalton(table.get(), 1, 1), 1.0 / 3);
    EXPECT_EQ(permutedHalton(table.get(), 1, 0), 0.0);

    std::mt19937_64 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const u64 index = i < 500 ? static_cast<u64>(i) : rng();
        u64 reversed = 0, rest = index;
        for (int j = 0; j < 20; ++j, rest /= 3)
            reversed = reversed * 3 + rest % 3;
        EXPECT_EQ(permutedHalton(table.get(), 1, index), static_cast<double>(reversed) * scale) << index;
    }
    // Digits beyond the twentieth are ignored.
    EXPECT_EQ(permutedHalton(table.get(), 1, 3486784401ull + 17), permutedHalton(table.get(), 1, 17));
}

// ---- the permutation tables ----

TEST(SamplingHalton, TablesComeFromTheMersenneTwisterShuffles)
{
    for (u64 seed : {orvaneSeed, u64(0), u64(1912839261)}) {
        const auto pi = referencePermutations(seed);
        const std::vector<u16> expected = referenceTable(pi);
        ASSERT_EQ(expected.size(), haltonTableSize);
        const auto table = makeTable(seed);
        // A few entries by name, then the whole table.
        EXPECT_EQ(table[243 + 0], expected[243]) << seed;              // base 5, v = 0
        EXPECT_EQ(table[368 + 342], expected[368 + 342]) << seed;      // base 7, last entry
        EXPECT_EQ(table[1651 + 22], pi[23][22]) << seed;               // base 23
        EXPECT_EQ(table[191710 + 1618], pi[1619][1618]) << seed;       // base 1619, last entry
        EXPECT_EQ(table[243 + 1], 25 * pi[5][1] + 5 * pi[5][0] + pi[5][0]) << seed; // digits (1, 0, 0)
        u32 mismatches = 0;
        for (u32 i = 0; i < haltonTableSize; ++i)
            mismatches += table[i] != expected[i];
        EXPECT_EQ(mismatches, 0u) << seed;
    }
}

TEST(SamplingHalton, ScrambledDimensionsMatchTheDigitDefinition)
{
    const auto pi = referencePermutations(orvaneSeed);
    const auto table = makeTable(orvaneSeed);
    const std::vector<u32> primes = firstPrimes(256);
    std::mt19937_64 rng(11);
    // Every dimension, through the same indices: small ones, the edges of
    // the digit groups, and random ones of every size.
    for (u32 d = 1; d < haltonDimensions; ++d) {
        const u32 p = primes[d];
        const u64 group = u64(p) * (d < 2 ? p * p * p * p : d < 4 ? p * p : d < 8 ? p : 1);
        for (int i = 0; i < 200; ++i) {
            const u64 index = i < 60    ? static_cast<u64>(i)
                              : i < 100 ? group * u64(i - 59) - u64(i % 2) // at and below a group's edge
                                        : rng() >> (i % 48);
            EXPECT_EQ(permutedHalton(table.get(), d, index), referenceHalton(pi, primes[d], index))
                << "dimension " << d << " index " << index;
        }
    }
}

// Where the digit groups are hardest to tell apart: at and around every
// multiple of B^j (B the block size, j = 1 .. groups - 1) with the higher
// groups at 1, in the middle and at their largest, and at the last indices
// of the first periods. Pair, leading and single draws (through the checked
// and the unchecked call) all against the digit definition.
TEST(SamplingHalton, DigitGroupEdgesMatchTheDigitDefinition)
{
    const auto pi = referencePermutations(orvaneSeed);
    const auto table = makeTable(orvaneSeed);
    const std::vector<u32> primes = firstPrimes(256);
    for (u32 d = 1; d < haltonDimensions; ++d) {
        const halton::DimensionLayout& l = halton::layout[d];
        const u64 period = l.period;
        std::vector<u64> indices = {period - 2, period - 1, period, period + 1, 2 * period - 1, 2 * period,
                                    period * period - 1, ~u64(0), ~u64(0) - 1};
        u64 edge = 1;
        for (u32 j = 1; j < l.blockCount; ++j) {
            edge *= l.blockSize;
            for (const u64 m : {u64(1), u64(2), period / edge / 2, period / edge - 1}) {
                if (m == 0)
                    continue;
                for (const u64 k : {m * edge - 1, m * edge, m * edge + 1, m * edge + edge - 1})
                    indices.push_back(k);
            }
        }
        for (const u64 index : indices) {
            const double expected = referenceHalton(pi, primes[d], index);
            EXPECT_EQ(permutedHalton(table.get(), d, index), expected) << "dimension " << d << " index " << index;
            EXPECT_EQ(permutedHaltonBelowEnd(table.get(), d, index), expected) << "dimension " << d << " index " << index;
            if (d + 1 < haltonDimensions) {
                EXPECT_EQ(permutedHaltonPairBelowLast(table.get(), d, index).first, expected)
                    << "dimension " << d << " index " << index;
            }
            EXPECT_EQ(permutedHaltonPairBelowLast(table.get(), d - 1, index).second, expected)
                << "dimension " << d << " index " << index;
            if (d < 5) {
                double h[5] = {-1, -1, -1, -1, -1};
                permutedHaltonLeading(table.get(), index, h);
                EXPECT_EQ(h[d], expected) << "dimension " << d << " index " << index;
            }
        }
    }
}

// A pair draw gives each of its two dimensions exactly what a single draw
// gives, at every dimension (the last one pairs with 0) and past the end.
TEST(SamplingHalton, PairDrawsEqualTwoSingleDraws)
{
    const auto table = makeTable(orvaneSeed);
    std::mt19937_64 rng(5);
    for (u32 d = 0; d <= haltonDimensions; ++d) {
        for (int i = 0; i < 40; ++i) {
            const u64 index = i < 20 ? static_cast<u64>(i) : rng();
            double first = -1.0, second = -1.0;
            permutedHaltonPair(table.get(), d, index, first, second);
            EXPECT_EQ(first, permutedHalton(table.get(), d, index)) << "dimension " << d << " index " << index;
            EXPECT_EQ(second, permutedHalton(table.get(), d + 1, index)) << "dimension " << d + 1 << " index " << index;
        }
    }
}

// The leading five dimensions in one call are the single draws, to the bit,
// inside and beyond every period.
TEST(SamplingHalton, LeadingDrawsEqualSingleDraws)
{
    const auto table = makeTable(orvaneSeed);
    std::mt19937_64 rng(11);
    for (int i = 0; i < 400; ++i) {
        const u64 index = i < 40 ? static_cast<u64>(i) : i < 80 ? ~u64(0) - u64(i) : rng() >> (i % 40);
        double h[5] = {-1, -1, -1, -1, -1};
        permutedHaltonLeading(table.get(), index, h);
        for (u32 d = 0; d < 5; ++d) {
            EXPECT_EQ(h[d], permutedHalton(table.get(), d, index)) << "dimension " << d << " index " << index;
            EXPECT_EQ(h[d], permutedHaltonBelowEnd(table.get(), d, index)) << "dimension " << d << " index " << index;
        }
    }
}

TEST(SamplingHalton, SameSeedSameTableAndOtherSeedsDiffer)
{
    const auto a = makeTable(99);
    const auto b = makeTable(99);
    const auto c = makeTable(100);
    EXPECT_TRUE(std::equal(a.get(), a.get() + haltonTableSize, b.get()));
    EXPECT_FALSE(std::equal(a.get() + 243, a.get() + haltonTableSize, c.get() + 243));
    // The base-3 block does not depend on the seed.
    EXPECT_TRUE(std::equal(a.get(), a.get() + 243, c.get()));
}

// ---- range, period, strata ----

TEST(SamplingHalton, ValuesStayBelowOneAndRepeatWithTheirPeriod)
{
    const auto table = makeTable(orvaneSeed);
    std::mt19937_64 rng(21);
    for (u32 d = 1; d < haltonDimensions; ++d) {
        for (int i = 0; i < 50; ++i) {
            const double v = permutedHalton(table.get(), d, rng());
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 1.0 - 0x1p-23) << d;
            EXPECT_LT(static_cast<float>(v), 1.0f) << d;
        }
    }
    // The largest digit sum of every scrambled dimension still converts to
    // an f32 below 1: no draw of theirs needs clamping.
    for (u32 d = 1; d < haltonDimensions; ++d)
        EXPECT_LT(static_cast<float>(static_cast<double>(halton::layout[d].period - 1) * halton::layout[d].scale), 1.0f)
            << d;
    // Index 0 of a scrambled dimension is the scrambled all-zero digit string.
    const auto pi = referencePermutations(orvaneSeed);
    EXPECT_EQ(permutedHalton(table.get(), 2, 0), referenceHalton(pi, 5, 0));
    const u64 period = 1619ull * 1619ull * 1619ull;
    for (u64 x = 0; x < 20; ++x)
        EXPECT_EQ(permutedHalton(table.get(), 255, period + x), permutedHalton(table.get(), 255, x));
    for (u32 d : {256u, 257u, 1000u, ~0u})
        EXPECT_EQ(permutedHalton(table.get(), d, 12345), 0.0);
}

TEST(SamplingHalton, OneDigitDimensionsStratifyTheirFirstPIndices)
{
    // Indices 0..p-1 differ only in their lowest digit, which becomes the
    // leading digit of the result: one index per 1/p stratum of the
    // sequence's range [0, 1 - 2^-23). (Measured against [0, 1), a value on a
    // stratum's lower edge - a leading digit m followed by scrambled zeros
    // that are zeros - sits 2^-23 m/p below m/p; seed 7369937085 has one
    // such dimension, 30.) The stratum is read exactly from the integer sum.
    for (u64 seed : {orvaneSeed, u64(4)}) {
        const auto table = makeTable(seed);
        for (u32 d = 8; d < haltonDimensions; ++d) {
            const halton::DimensionLayout& l = halton::layout[d];
            const u32 p = l.prime;
            u64 lead = 1; // p^(N-1)
            for (u32 i = 1; i < l.blockCount; ++i)
                lead *= p;
            std::set<u64> strata;
            for (u32 i = 0; i < p; ++i) {
                const double v = permutedHalton(table.get(), d, i);
                const u64 sum = static_cast<u64>(std::llround(v / l.scale));
                EXPECT_EQ(static_cast<double>(sum) * l.scale, v);
                strata.insert(sum / lead);
                // With the scale applied to the edges too, the value lies in
                // its stratum.
                const double m = static_cast<double>(sum / lead);
                EXPECT_GE(v, m * (1.0 - 0x1p-23) / p * (1 - 0x1p-50));
                EXPECT_LT(v, (m + 1) * (1.0 - 0x1p-23) / p);
            }
            EXPECT_EQ(strata.size(), p) << "dimension " << d << " seed " << seed;
        }
    }
}

TEST(SamplingHalton, ScrambledDimensionIsUniform)
{
    const auto table = makeTable(orvaneSeed);
    for (u32 d : {2u, 9u, 60u}) {
        u64 index = 0;
        const double p = test::chiSquare1D([&] { return permutedHalton(table.get(), d, index++); },
                                           [](double) { return 1.0; }, 0, 1, 64, 20000);
        EXPECT_GT(p, 0.01) << d;
    }
}

} // namespace
} // namespace ox::tovra
