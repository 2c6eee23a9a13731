/*
 * Checks the sampling tables by building them from known weights and comparing cumulative entries,
 * drawn indices and reported densities with hand-computed values. Both table types follow the same
 * path: build first, then draw with a number from the unit interval, which fills in an index and
 * returns a density relative to a uniform choice over the table's cells. Exact tests cover
 * padding, zero weights and unusable sums, and chi-square tests then compare long runs of draws
 * with the weights. The last test checks the chi-square helper that those runs rely on.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/sampling/distribution.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {
namespace {

TEST(SamplingDistribution1D, FiveWeightsFillToEight)
{
    const float w[] = {1, 2, 3, 4, 5};
    Distribution1D d;
    EXPECT_NEAR(d.build(w, 5), 1.0, 1e-7);
    // Five weights are padded to eight cells, and the padding repeats the last cumulative value,
    // so cells 5 to 7 have zero width and can't be drawn.
    ASSERT_EQ(d.cdf.size(), 8u);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(d.cdf[i], d.cdf[4]);
    EXPECT_LT(d.sampleMax, d.cdf[7]);
    // sampleMax is exactly one float step below the final entry. Keys held to it can't run past
    // the last weight, even for the largest double below 1, which rounds to 1.0f as a float.
    EXPECT_EQ(std::nextafter(d.sampleMax, 2.0f), d.cdf[7]);
    for (double u : {0.0, 0.5, 0.999999, std::nextafter(1.0, 0.0)}) {
        u32 index = 0;
        const double density = d.sample(index, u);
        ASSERT_LT(index, 5u) << u;
        // Density is table size times probability, and the size is the padded 8, not 5: index 4
        // gives 8 * 5 / 15, about 2.667.
        EXPECT_NEAR(density, 8.0 * w[index] / 15.0, 1e-5);
    }
}

TEST(SamplingDistribution1D, FilledCounts)
{
    struct Case {
        u64 n;
        u64 floatFilled;
        u64 doubleFilled;
    };
    // Float tables grow to the next power of two (9 to 16, 100 to 128), while double tables pad
    // less (17 to 18, 100 to 108). Code that scales by the size must read cdf.size() and not the
    // weight count.
    const Case cases[] = {{1, 1, 1}, {3, 4, 3}, {8, 8, 8}, {9, 16, 9}, {16, 16, 16}, {17, 32, 18}, {100, 128, 108},
                          {262144, 262144, 262144}};
    for (const Case& c : cases) {
        std::vector<float> wf(c.n, 1.0f);
        std::vector<double> wd(c.n, 1.0);
        Distribution1D f, d;
        f.build(wf.data(), c.n);
        d.buildFromDoubles(wd.data(), c.n);
        EXPECT_EQ(f.cdf.size(), c.floatFilled) << c.n;
        EXPECT_EQ(d.cdf.size(), c.doubleFilled) << c.n;
        // Every index drawn lies among the weights, even from the top of the range.
        for (double u : {0.0, 0.3, 0.7, std::nextafter(1.0, 0.0), 1.0}) {
            u32 i = 0, j = 0;
            f.sample(i, u);
            d.sample(j, u);
            EXPECT_LT(i, c.n);
            EXPECT_LT(j, c.n);
        }
    }
}

TEST(SamplingDistribution1D, ZeroWeightsAreNeverChosen)
{
    const float w[] = {0, 1, 0, 1};
    Distribution1D d;
    d.build(w, 4);
    EXPECT_EQ(d.cdf[0], 0.0f);
    EXPECT_EQ(d.cdf[1], 0.5f);
    EXPECT_EQ(d.cdf[2], 0.5f);
    EXPECT_EQ(d.cdf[3], 1.0f);
    // 7 lies outside the table, so a draw that left the index untouched would fail the next check.
    u32 index = 7;
    EXPECT_EQ(d.sample(index, 0.0), 2.0); // u = 0 gives the first index with mass
    EXPECT_EQ(index, 1u);
    d.sample(index, 0.5); // the key falls just below 0.5
    EXPECT_EQ(index, 1u);
    // Entry 2 repeats 0.5 and so has no width; a key just above 0.5 passes over it to index 3.
    d.sample(index, 0.51);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(d.density(0), 0.0);
    EXPECT_EQ(d.density(2), 0.0);
}

TEST(SamplingDistribution1D, DegenerateWeightSumsSampleNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The signed sum decides: {1, -5, 1} adds up to -3 and is rejected although two weights are
    // positive. The last list adds opposite infinities, which gives NaN.
    const std::vector<std::vector<float>> lists = {{}, {0, 0, 0}, {-1, -2}, {1, -5, 1}, {nan, 1}, {1, inf}, {-inf, inf}};
    for (const auto& w : lists) {
        Distribution1D d;
        EXPECT_EQ(d.build(w.data(), w.size()), 0.0);
        EXPECT_FALSE(d.valid());
        u32 index = 0;
        EXPECT_EQ(d.sample(index, 0.5), 0.0);
        EXPECT_EQ(index, Distribution1D::none);
    }
    // A NaN double sum as well.
    const double dw[] = {1, std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, 1, 1, 1, 1};
    Distribution1D d;
    EXPECT_EQ(d.buildFromDoubles(dw, 9), 0.0);
    EXPECT_FALSE(d.valid());
    // The sum 2e-70 is positive as a double but far below the smallest positive float, and the
    // build reports it as no mass.
    const double tiny[] = {1e-70, 1e-70, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(d.buildFromDoubles(tiny, 8), 0.0);
    // A negative weight in a list with a positive sum counts as zero.
    const float mixed[] = {1, -0.5f, 1};
    EXPECT_NEAR(d.build(mixed, 3), 1.0, 1e-7);
    EXPECT_EQ(d.density(1), 0.0);
    // Three weights pad to four cells and the usable mass is 2, so the density is 4 * 1 / 2 = 2.
    // Dividing by the signed sum 1.5 would give about 2.67.
    EXPECT_NEAR(d.density(0), 2.0, 1e-6);
}

// Frequencies proportional to weights; table sizes that exercise the linear,
// one-stride and multi-stride searches.
TEST(SamplingDistribution1D, ChiSquareFrequenciesFollowWeights)
{
    for (u64 n : {5u, 13u, 100u, 700u}) {
        std::vector<float> w(n);
        std::vector<double> wd(n);
        StandardRandomManager r(n, 11);
        double sum = 0;
        for (u64 i = 0; i < n; ++i) {
            // One weight in seven is zero, so the searches also meet flat steps; the 0.05 offset
            // keeps the other weights clear of zero.
            w[i] = i % 7 == 3 ? 0.0f : r.randomFloat() + 0.05f;
            // Copied from the float weight, so both tables are judged against the same
            // probabilities.
            wd[i] = w[i];
            sum += w[i];
        }
        std::vector<double> p(n);
        for (u64 i = 0; i < n; ++i)
            p[i] = w[i] / sum;
        Distribution1D f, d;
        f.build(w.data(), n);
        d.buildFromDoubles(wd.data(), n);
        for (const Distribution1D* dist : {&f, &d}) {
            StandardRandomManager s(1234, n);
            const double pValue = test::chiSquareDiscrete(
                [&]() -> long long {
                    u32 index = 0;
                    const double density = dist->sample(index, s.randomDouble());
                    // The reported density matches the table: size times probability.
                    if (std::abs(density - dist->cdf.size() * p[index]) > 1e-4 * dist->cdf.size())
                        return -1;
                    return index;
                },
                p, 200000);
            EXPECT_GT(pValue, 0.01) << n;
        }
    }
}

class SamplingCdfTree : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts from all zeros. Braces
    // in place of this form would be read as a list of two elements.
    std::vector<double> weights = std::vector<double>(CdfTree::cellCount, 0.0);
};

TEST_F(SamplingCdfTree, UniformWeightsGiveDensityOne)
{
    std::fill(weights.begin(), weights.end(), 1.0);
    CdfTree t;
    ASSERT_TRUE(t.build(weights.data()));
    EXPECT_EQ(t.total, 2097152.0f);
    EXPECT_EQ(t.scale, 1.0f);
    // Levels are stored one after another with eight times as many entries each: 8 + 64 + 512 +
    // 4096 + 32768 = 37448 entries come before level 6. An entry of the first level spans 262144
    // cells, one of level 6 spans 8.
    EXPECT_EQ(CdfTree::levelStart(6), 37448u);
    EXPECT_EQ(t.splits[0], 262144.0f);
    EXPECT_EQ(t.splits[CdfTree::levelStart(6)], 8.0f);
    for (float u : {0.0f, 0.25f, 0.5f, 0.9999999f}) {
        u32 index = 0;
        EXPECT_EQ(t.sample(index, u), 1.0f);
        // With equal weights the index is u times the cell count, rounded down; 0.9999999f gives
        // 2097151, the last cell.
        EXPECT_EQ(index, static_cast<u32>(static_cast<double>(u) * 2097152.0)) << u;
    }
}

TEST_F(SamplingCdfTree, TinyWeightAfterLargeSumKeepsItsCell)
{
    weights[0] = 1e9;
    weights[1] = 1e-6;
    weights[5] = 1;
    CdfTree t;
    ASSERT_TRUE(t.build(weights.data()));
    // Near 1e9 neighbouring floats are 64 apart, so plain rounding would make these two entries
    // equal and cell 1 could never be drawn.
    EXPECT_GT(t.cdf[1], t.cdf[0]);
    EXPECT_GT(t.density(1), 0.0f);
    EXPECT_EQ(t.density(2), 0.0f);
}

TEST_F(SamplingCdfTree, DegenerateTotalsSampleNothing)
{
    for (double fill : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        std::fill(weights.begin(), weights.end(), fill);
        CdfTree t;
        EXPECT_FALSE(t.build(weights.data()));
        EXPECT_FALSE(t.valid());
        u32 index = 0;
        EXPECT_EQ(t.sample(index, 0.5f), 0.0f);
        EXPECT_EQ(index, CdfTree::none);
    }
}

TEST_F(SamplingCdfTree, ChiSquareFrequenciesFollowWeights)
{
    // A few hundred weighted cells spread over the whole tree, the rest zero.
    StandardRandomManager r(5, 9);
    std::vector<u32> cells;
    double sum = 0;
    for (int i = 0; i < 300; ++i) {
        const u32 c = r.uniformUInt(CdfTree::cellCount);
        // A repeated cell is skipped, so the sum counts it once and it gets a single place in the
        // list.
        if (weights[c] != 0)
            continue;
        weights[c] = 0.1 + r.randomDouble();
        cells.push_back(c);
        sum += weights[c];
    }
    weights[CdfTree::cellCount - 1] = 0.5; // the very last cell
    cells.push_back(CdfTree::cellCount - 1);
    sum += 0.5;
    CdfTree t;
    ASSERT_TRUE(t.build(weights.data()));
    std::vector<double> p(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        p[i] = weights[cells[i]] / sum;
    StandardRandomManager s(77, 1);
    const double pValue = test::chiSquareDiscrete(
        [&]() -> long long {
            u32 index = 0;
            const float density = t.sample(index, s.randomFloat());
            // The helper counts by position in p, not by cell number, so the drawn cell is mapped
            // back to its place in the list.
            const auto it = std::find(cells.begin(), cells.end(), index);
            if (it == cells.end())
                return static_cast<long long>(cells.size()); // a zero-weight cell: fails the test
            const std::size_t k = static_cast<std::size_t>(it - cells.begin());
            // The tolerance is relative to the cell's own density, so light cells are checked as
            // strictly as heavy ones.
            if (std::abs(density - p[k] * CdfTree::cellCount) > 1e-3 * p[k] * CdfTree::cellCount)
                return -1;
            return static_cast<long long>(k);
        },
        p, 200000);
    EXPECT_GT(pValue, 0.01);
}

} // namespace
} // namespace ox::tovra

namespace ox::tovra {
namespace {

// The helper itself: it accepts a sampler that matches its pdf and rejects
// one that does not, and counts failed draws against the mass the pdf leaves out.
TEST(SamplingChiSquare, HelperSeparatesMatchingAndWrongDensities)
{
    StandardRandomManager r(9, 9);
    auto linear = [&] { return std::sqrt(r.randomDouble()); }; // density 2x on [0, 1]
    EXPECT_GT(test::chiSquare1D(linear, [](double x) { return 2 * x; }, 0, 1, 40, 50000), 0.01);
    // A flat pdf expects 1250 of the 50000 draws in the first of 40 bins, but the linear sampler
    // puts only about 31 there.
    EXPECT_LT(test::chiSquare1D(linear, [](double) { return 1.0; }, 0, 1, 40, 50000), 1e-6);
    // A sampler that fails half the time against a pdf that claims all the mass.
    auto halfFailing = [&]() -> std::optional<double> {
        if (r.randomDouble() < 0.5)
            return std::nullopt;
        return r.randomDouble();
    };
    EXPECT_LT(test::chiSquare1D(halfFailing, [](double) { return 1.0; }, 0, 1, 20, 20000), 1e-6);
    // This pdf integrates to 0.5, and the failed draws account for the other half. With the pdf of
    // 1 above, each bin expects 1000 draws and gets about 500.
    EXPECT_GT(test::chiSquare1D(halfFailing, [](double) { return 0.5; }, 0, 1, 20, 20000), 0.01);
    // Uniform directions on the sphere against 1/(4π), and against a cosine lobe.
    auto uniform = [&]() -> std::optional<math::Vec3d> {
        // Equal steps in z cut equal areas from a sphere, so a uniform z and a uniform angle give
        // uniform directions.
        const double z = 2 * r.randomDouble() - 1, phi = 2 * std::numbers::pi * r.randomDouble();
        const double s = std::sqrt(std::max(0.0, 1 - z * z));
        return math::Vec3d(s * std::cos(phi), s * std::sin(phi), z);
    };
    EXPECT_GT(test::chiSquareSphere(uniform, [](double, double, double) { return 0.25 / std::numbers::pi; }, 10, 20,
                                    50000),
              0.01);
    // The lobe integrates to 1 over the upper half and is zero below, where half of the uniform
    // directions fall.
    EXPECT_LT(test::chiSquareSphere(
                  uniform, [](double, double, double z) { return z > 0 ? z / std::numbers::pi : 0.0; }, 10, 20, 50000),
              1e-6);
    // Both are standard 5% critical values, for 1 and 10 degrees of freedom.
    EXPECT_NEAR(test::chiSquareSurvival(3.84146, 1), 0.05, 1e-5);
    EXPECT_NEAR(test::chiSquareSurvival(18.307, 10), 0.05, 1e-4);
}

} // namespace
} // namespace ox::tovra
