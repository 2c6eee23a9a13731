// The embedded CIE 1964 observer, the sampler's colour-matching table, the
// XYZ integral of tabulated spectra and the Gaussian random numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sampling/random_manager.h"
#include "engine/spectral/cie.h"
#include "engine/spectral/gaussian.h"

namespace ox::tovra {
namespace {

TEST(SpectralCie, EmbeddedRowsAsPublished)
{
    struct Row {
        int nm;
        float x, y, z;
    };
    const Row rows[] = {{360, 1.222e-7f, 1.3398e-8f, 5.35027e-7f},
                        {380, 0.000159952f, 0.000017364f, 0.000704776f},
                        {555, 0.616053f, 0.99911f, 0.001091f},
                        {600, 1.12399f, 0.658341f, 0.0f},
                        {830, 1.55314e-6f, 6.297e-7f, 0.0f}};
    for (const Row& r : rows) {
        const math::Vec3f c = cie1964Row(r.nm);
        EXPECT_FLOAT_EQ(c.x, r.x) << r.nm;
        EXPECT_FLOAT_EQ(c.y, r.y) << r.nm;
        EXPECT_FLOAT_EQ(c.z, r.z) << r.nm;
    }
    // Outside the table: the end rows.
    EXPECT_EQ(cie1964(300.0).y, cie1964Row(360).y);
    EXPECT_EQ(cie1964(360.0).x, cie1964Row(360).x);
    EXPECT_EQ(cie1964(900.0).x, cie1964Row(830).x);
    // Between rows: linear.
    EXPECT_FLOAT_EQ(cie1964(555.5).y, 0.5f * (cie1964Row(555).y + cie1964Row(556).y));
}

TEST(SpectralCie, SamplerTableSpansTheRange)
{
    const WavelengthSampler sampler(2);
    ASSERT_EQ(sampler.cmfTable.size(), 256u);
    const math::Vec3f first = cie1964Row(380), last = cie1964Row(725);
    EXPECT_FLOAT_EQ(sampler.cmfTable[0].x, first.x * 0.37113303f);
    EXPECT_FLOAT_EQ(sampler.cmfTable[0].z, first.z * 0.37113303f);
    EXPECT_FLOAT_EQ(sampler.cmfTable[255].y, last.y * 0.37113303f);
    // Any count: entry i at 380 + 345 i / (count - 1).
    CmfEntry three[3];
    cieTable1964(three, 3);
    EXPECT_FLOAT_EQ(three[1].y, cie1964(552.5).y * 0.37113303f);
}

TEST(SpectralCie, SpectrumToXyzTrapezoid)
{
    float xyz[3] = {9, 9, 9};
    TabulatedSpectrum single;
    const double one[] = {550.0, 1.0};
    ASSERT_TRUE(single.fromPairs(one, 1));
    spectrumToXyz(xyz, single);
    EXPECT_EQ(xyz[0], 0.0f);
    EXPECT_EQ(xyz[1], 0.0f);
    EXPECT_EQ(xyz[2], 0.0f);

    // Below 360 nm the 360 nm values hold: a flat segment from 300 to 350.
    TabulatedSpectrum low;
    const double lowPairs[] = {300.0, 1.0, 350.0, 1.0};
    ASSERT_TRUE(low.fromPairs(lowPairs, 2));
    spectrumToXyz(xyz, low);
    EXPECT_FLOAT_EQ(xyz[1], static_cast<float>(2.0 * 1.3398e-8 * 50.0) * 0.008605983f);

    // A flat spectrum on the 1 nm rows: the sum of the trapezoids.
    std::vector<double> pairs;
    double y = 0.0;
    for (int nm = 400; nm <= 700; ++nm) {
        pairs.push_back(nm);
        pairs.push_back(0.5);
        if (nm > 400)
            y += (cie1964Row(nm).y + cie1964Row(nm - 1).y) * 0.5;
    }
    TabulatedSpectrum flat;
    ASSERT_TRUE(flat.fromPairs(pairs.data(), pairs.size() / 2));
    spectrumToXyz(xyz, flat);
    EXPECT_NEAR(xyz[1], y * 0.008605983, 1e-4 * y);
}

TEST(SpectralGaussian, OutsideTheDiscGivesTheMean)
{
    // Walk a stream and check each draw against the polar form by hand.
    u64 state = 0x1234567ull, inc = 0x9abcdef1ull;
    int outside = 0;
    for (int i = 0; i < 200; ++i) {
        u64 copy = state;
        const float y = 2.0f * pcg32ToFloat(pcg32Step(copy, inc)) - 1.0f;
        const float x = 2.0f * pcg32ToFloat(pcg32Step(copy, inc)) - 1.0f;
        const float q = x * x + y * y;
        const float g = gaussianRandom(state, inc, 3.0f, 2.0f);
        EXPECT_EQ(state, copy); // two steps
        if (q > 1.0f) {
            EXPECT_EQ(g, 3.0f);
            ++outside;
        } else {
            EXPECT_FLOAT_EQ(g, 3.0f + 2.0f * y * std::sqrt(-2.0f * std::log(q) / q));
        }
    }
    EXPECT_GT(outside, 10);
    StandardRandomManager rng;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(gaussianRandom(rng, -1.5f, 0.0f), -1.5f);
}

TEST(SpectralGaussian, AcceptedDrawsAreNormal)
{
    // Chi-square of the draws that are not exactly the mean (the pairs inside
    // the unit disc) against the standard normal over 20 equiprobable cells.
    StandardRandomManager rng(42, 7);
    constexpr int kCells = 20;
    // Boundaries: the normal quantiles at i / 20.
    const double q[kCells - 1] = {-1.6449, -1.2816, -1.0364, -0.8416, -0.6745, -0.5244, -0.3853, -0.2533, -0.1257, 0.0,
                                  0.1257,  0.2533,  0.3853,  0.5244,  0.6745,  0.8416,  1.0364,  1.2816,  1.6449};
    int counts[kCells] = {};
    int accepted = 0, total = 200000, atMean = 0;
    for (int i = 0; i < total; ++i) {
        const float g = gaussianRandom(rng, 0.0f, 1.0f);
        if (g == 0.0f) {
            ++atMean;
            continue;
        }
        int cell = 0;
        while (cell < kCells - 1 && g > q[cell])
            ++cell;
        ++counts[cell];
        ++accepted;
    }
    // About 1 - pi/4 of the pairs fall outside the disc.
    EXPECT_NEAR(static_cast<double>(atMean) / total, 1.0 - M_PI / 4.0, 0.005);
    double chi2 = 0.0;
    const double expected = static_cast<double>(accepted) / kCells;
    for (int c : counts)
        chi2 += (c - expected) * (c - expected) / expected;
    // 19 degrees of freedom: p = 0.01 at 36.19.
    EXPECT_LT(chi2, 36.19);
}

TEST(SpectralGaussian, Bivariate)
{
    Gaussian2D g;
    EXPECT_FALSE(g.init(0, 0, 1, 1, 1));
    EXPECT_TRUE(g.init(1.0f, 2.0f, 2.0f, 0.5f, 1.0f));
    EXPECT_DOUBLE_EQ(g.eval(1.0f, 2.0f, 3.0f), 3.0);
    // det = 1.75; at (2, 2): dx = 1, dy = 0 -> exp(-0.5 / 1.75 * varY).
    EXPECT_NEAR(g.eval(2.0f, 2.0f, 1.0f), std::exp(-0.5 / 1.75 * 1.0), 1e-6);
    EXPECT_NEAR(g.eval(2.0f, 3.0f, 1.0f), std::exp(-0.5 / 1.75 * (2.0 + 1.0 - 1.0)), 1e-6);
}

} // namespace
} // namespace ox::tovra
