/*
 * Pins three small shading helpers to known results: per-lane attenuation exp(-sigma · distance),
 * the clamping of a choice probability and the merging of two roughness values. The emphasis is on
 * their ends, where NaN, negative, infinite or out-of-range input still has to give a defined
 * result.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"

namespace ox::tovra {
namespace {

TEST(ShadingTerms, BeerLambertPinnedValues)
{
    Lanes8 out;
    EXPECT_EQ(&beerLambert(out, Lanes8::splat(1.0f), 1.0f), &out);
    for (int k = 0; k < kLaneCount; ++k)
        EXPECT_EQ(out[k], 0.36787945f);
    // Deep attenuation stays a normal float, never 0.
    for (float product : {100.0f, 1000.0f, std::numeric_limits<float>::infinity()}) {
        beerLambert(out, Lanes8::splat(product), 1.0f);
        EXPECT_NEAR(out[0], 1.2192e-38f, 0.0001e-38f) << product;
        EXPECT_TRUE(std::isnormal(out[0]));
    }
    // Negative products saturate at about 2.4e38, never infinity.
    beerLambert(out, Lanes8::splat(-1000.0f), 1.0f);
    EXPECT_NEAR(out[0], 2.4e38f, 0.01e38f);
    EXPECT_TRUE(std::isfinite(out[0]));
    // A NaN exponent takes the smallest value.
    beerLambert(out, Lanes8::splat(NAN), 1.0f);
    EXPECT_NEAR(out[0], 1.2192e-38f, 0.0001e-38f);
}

TEST(ShadingTerms, BeerLambertFollowsTheExponential)
{
    Lanes8 sigma, out;
    for (float x = -80.0f; x <= 80.0f; x += 0.37f) {
        for (int k = 0; k < kLaneCount; ++k)
            sigma[k] = 0.1f * k + 0.3f;
        beerLambert(out, sigma, x);
        for (int k = 0; k < kLaneCount; ++k) {
            const double v = -double(x) * double(sigma[k]);
            if (v < -87.3 || v > 88.3)
                continue;
            // The exponent is rounded to float before exp, as the reference for a float product.
            // Near 80 that rounding alone can shift it by 3.8e-6, more than the 3e-7 allowed here.
            const double expected = std::exp(double(-x * sigma[k]));
            EXPECT_NEAR(out[k] / expected, 1.0, 3e-7) << x << " lane " << k;
        }
    }
}

TEST(ShadingTerms, ClampChoiceProbability)
{
    const float cases[][2] = {{0.0f, 0.0f},       {9e-7f, 0.0f},      {NAN, 0.0f},       {-0.5f, 0.0f},
                              {0.0001f, 0.03125f}, {0.001f, 0.1f},     {0.01f, 0.125f},   {0.125f, 0.125f},
                              {0.5f, 0.5f},        {0.875f, 0.875f},   {0.9f, 0.875f},    {0.999f, 0.9f},
                              {0.9999f, 0.96875f}, {0.9999995f, 1.0f}, {1.0f, 1.0f},      {2.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(clampChoiceProbability(c[0]), c[1], 1e-5) << c[0];
}

TEST(ShadingTerms, CombineRoughness)
{
    // A negative or NaN value counts as absent and the other is returned unchanged. Two valid
    // values fit lo · (1 - (1 - hi)²) in most rows: 0.9 with 0.5 gives 0.5 · 0.99 = 0.495. For 0.2
    // with 0.1 that would be 0.036, but half the smaller value, 0.05, is expected.
    const float cases[][3] = {{-1, 0.3f, 0.3f},   {0.7f, -1, 0.7f},  {-1, -1, -1},       {NAN, 0.4f, 0.4f},
                              {0.6f, NAN, 0.6f},  {0.9f, 0.5f, 0.495f}, {0.2f, 0.1f, 0.05f}, {0.5f, 0.5f, 0.375f},
                              {0.5f, 0.9f, 0.495f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(combineRoughness(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
}

} // namespace
} // namespace ox::tovra
