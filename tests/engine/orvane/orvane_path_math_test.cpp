// The orvane path tracer's scalar rules, its production phases and the
// random manager of its sample slots.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bsdf/phase.h"
#include "engine/orvane/orvane_random.h"
#include "engine/orvane/path_math.h"
#include "engine/orvane/production_state.h"
#include "engine/solvers/render_levels.h"
#include "engine/runtime/assertion.h"
#include "engine/sampling/halton.h"
#include "tests/engine/chi_square.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using ox::math::Vec2f;
using ox::math::Vec3f;

// A quiet not-a-number, used to probe comparisons: every ordered comparison with it is false, so a
// rule written as "x < limit" and one written as "!(x >= limit)" part ways here.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Doubles as "no limit" and as the value an oversized limit saturates to, so the two can't be told
// apart in a result.
constexpr u32 kNoLimit = std::numeric_limits<u32>::max();

// ---- settings ------------------------------------------------------------------------

TEST(OrvaneSettings, BounceLimits)
{
    // Only -1 means unlimited, which is the cap of 250; other negative settings give 0. The clamp
    // has to come before the narrowing to u8: 300 cut to eight bits would be 44, not 250.
    const struct { i64 setting; u8 limit; } cases[] = {
        {-1, 250}, {-5, 0}, {0, 0}, {1, 1}, {7, 7}, {249, 249}, {250, 250}, {300, 250},
        {std::numeric_limits<i64>::min(), 0}, {std::numeric_limits<i64>::max(), 250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bounceLimit(c.setting), c.limit) << c.setting;
}

TEST(OrvaneSettings, GlossyClamp)
{
    // The curve for settings inside (0, 100). For 25: t = 3.17 - 0.7925 = 2.3775, and t^4 + 1 is
    // about 32.95. At 100, t is 0 and the level bottoms out at 1.
    const auto formula = [](float u) {
        const float t = 3.17f - 0.0317f * u;
        return t * t * t * t + 1.0f;
    };
    // Zero, negative and not-a-number settings turn the clamp off by giving a level too high to be
    // reached in practice, not the curve's value near 0, which would be about 102.
    EXPECT_EQ(glossyClampValue(0.0), 1e24f);
    EXPECT_EQ(glossyClampValue(-3.0), 1e24f);
    EXPECT_EQ(glossyClampValue(std::nan("")), 1e24f);
    EXPECT_NEAR(glossyClampValue(25.0), 32.95f, 0.01f);
    EXPECT_EQ(glossyClampValue(25.0), formula(25.0f));
    // At 99.9, t is 0.00317, so t^4 is around 1e-10 and vanishes when added to 1 in float.
    EXPECT_NEAR(glossyClampValue(99.9), 1.0f, 1e-6f);
    EXPECT_EQ(glossyClampValue(100.0), 1.0f);
    // Past 100 the polynomial would climb again because t turns negative and is raised to an even
    // power. The setting therefore has to be limited before the curve is evaluated.
    EXPECT_EQ(glossyClampValue(1e300), 1.0f);
}

TEST(OrvaneSettings, CausticSharpness)
{
    // The setting is held to 0..100 and scaled by 0.009: 50 gives 0.45, and 150 counts as 100 and
    // gives 0.9. Not-a-number lands on 0, the same as an unset value.
    EXPECT_FLOAT_EQ(causticSharpnessValue(150.0), 0.9f);
    EXPECT_EQ(causticSharpnessValue(-10.0), 0.0f);
    EXPECT_EQ(causticSharpnessValue(0.0), 0.0f);
    EXPECT_FLOAT_EQ(causticSharpnessValue(50.0), 0.45f);
    EXPECT_EQ(causticSharpnessValue(std::nan("")), 0.0f);
}

TEST(OrvaneSettings, SamplesLimit)
{
    // The limit is the setting times 1000 with the fraction dropped, but at least 1: 0.0123 gives
    // 12.3 and then 12, while 0.0005 gives 0.5 and is raised to 1. Settings too small to count as
    // set mean no limit, so a tiny value flips from unlimited to a single sample around 1e-9.
    // 1e300 must saturate before the cast, since converting an out-of-range double to an integer
    // is undefined.
    const struct { double setting; u32 limit; } cases[] = {
        {0.0, kNoLimit}, {-2.0, kNoLimit}, {1e-10, kNoLimit}, {9.99e-10, kNoLimit}, {std::nan(""), kNoLimit},
        {1.001e-9, 1},
        {0.0005, 1},     {0.001, 1},       {0.0123, 12},     {4.0, 4000},
        {1e300, kNoLimit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(samplesLimitFromSetting(c.setting), c.limit) << c.setting;
}

TEST(OrvaneSettings, SamplingTimeLeavesRoomForPreparationAndPostProcessing)
{
    const double nan = std::nan("");
    // Sampling gets what remains of the limit, floored at 0: 60 - 2.5 - 1.5 = 56. Negative or
    // not-a-number durations count as 0, so a bad measurement can't lengthen the sampling time,
    // and a not-a-number limit gives 0 rather than spreading into the result.
    const struct { double limit, preparation, post, sampling; } cases[] = {
        {60.0, 0.0, 0.0, 60.0}, {60.0, 2.5, 0.0, 57.5}, {60.0, 2.5, 1.5, 56.0},
        // Preparation and post-processing longer than the limit: no sampling
        // beyond the first pass.
        {2.0, 3.2, 1.1, 0.0}, {2.0, 0.5, 3.0, 0.0},
        {60.0, -1.0, -1.0, 60.0}, {60.0, nan, nan, 60.0}, {0.0, 0.0, 0.0, 0.0}, {nan, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(samplingSeconds(c.limit, c.preparation, c.post), c.sampling)
            << c.limit << " " << c.preparation << " " << c.post;
}

TEST(OrvaneSettings, NoiseThresholdAndTargetNoise)
{
    // The threshold is 0.11 raised to (1 / b)^level, where b also grows with the level: 1.025 at
    // 1, 1.075 at 6, 1.115 at 10. The exponent shrinks, so a higher level tolerates more noise:
    // roughly 0.116, 0.239 and 0.476.
    EXPECT_FLOAT_EQ(noiseThresholdFor(6), static_cast<float>(std::pow(0.11, std::pow(1.0 / 1.075, 6.0))));
    EXPECT_FLOAT_EQ(noiseThresholdFor(1), static_cast<float>(std::pow(0.11, 1.0 / 1.025)));
    EXPECT_FLOAT_EQ(noiseThresholdFor(10), static_cast<float>(std::pow(0.11, std::pow(1.0 / 1.115, 10.0))));

    // Interactive rendering uses level 8 whatever the setting says; otherwise the setting is
    // clamped to 1..10.
    const struct { bool interactive; i64 setting; u32 level; } cases[] = {
        {false, 0, 1}, {false, 6, 6}, {false, 12, 10}, {false, -4, 1}, {true, 3, 8}, {true, 12, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetNoiseFor(c.interactive, c.setting), c.level) << c.interactive << " " << c.setting;
}

// ---- Russian roulette --------------------------------------------------------------------

TEST(OrvaneRoulette, SurvivalTable)
{
    // One roulette decision: the largest throughput lane, the path's sharpness (negative when
    // unset), a factor on the survival, the depth and the expected probability.
    struct Case {
        float largest;
        float sharpness;
        float factor;
        u8 depth;
        float survival;
    };
    // The order of the rules matters. The first row survives with zero throughput because the
    // depth is tested before the dead-path rule. Past that, the largest lane is raised to at least
    // 0.49, multiplied by the factor and capped: 0.49 x 3 = 1.47 becomes 0.95 at depth 8. Above
    // sharpness 0.73 the lane is first blended towards 1: at 0.83 the blend is 0.5, so 0.3 becomes
    // 0.5 x 0.3 + 0.5 = 0.65.
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 3, 1.0f},                    // short paths always survive
        {0.3f, 0.5f, 1.0f, 8, 0.49f},                   // min(0.49 factor, 0.95)
        {0.3f, 0.5f, 3.0f, 8, 0.95f},
        {0.3f, 0.5f, 1.5f, 5, std::min(0.49f * 1.5f, 0.99f)},
        {0.3f, 0.5f, 1.0f, 5, 0.49f},
        {0.3f, 0.93f, 1.0f, 5, 1.0f},                   // blended to 1 by s = 1
        {0.3f, 0.83f, 1.0f, 5, std::min(0.5f * 0.3f + 0.5f + 0.0f, 1.0f)},
        {0.8f, 0.2f, 1.0f, 5, 0.8f},
        {0.999f, 0.2f, 1.0f, 5, 0.99f},                 // cap before depth 8
        {0.999f, 0.2f, 1.0f, 8, 0.95f},                 // cap from depth 8
        {1.0f, 0.2f, 1.0f, 9, 1.0f},
        {1e-10f, 0.2f, 1.0f, 9, 0.0f},                  // a dead path
        {0.3f, -1.0f, 1.0f, 9, 1.0f},                   // unset sharpness
    };
    for (const Case& c : cases) {
        // The largest value sits in lane 5 with a quarter of it everywhere else, so a result built
        // from the first lane or from an average would miss the expected number.
        Lanes8 lanes = Lanes8::splat(c.largest * 0.25f);
        lanes[5] = c.largest;
        EXPECT_NEAR(rouletteSurvival(lanes, c.sharpness, c.factor, c.depth), c.survival, 2e-6f)
            << "largest " << c.largest << " sharpness " << c.sharpness << " depth " << int(c.depth);
    }
}

TEST(OrvaneRoulette, NotANumberLanesDoNotSurviveAsNumbers)
{
    // With no usable lane the path counts as dead: survival 0 ends it instead of carrying
    // not-a-number into the division by the survival probability.
    Lanes8 all = Lanes8::splat(kNaN);
    EXPECT_EQ(rouletteSurvival(all, 0.5f, 1.0f, 6), 0.0f);
    Lanes8 some = Lanes8::splat(0.1f);
    // Lane 0 is the awkward place: a maximum seeded from it with std::max would keep the
    // not-a-number, since no comparison can replace it. The expected 0.6 comes from lane 3, above
    // the 0.49 floor and below the 0.99 cap.
    some[0] = kNaN;
    some[3] = 0.6f;
    EXPECT_FLOAT_EQ(rouletteSurvival(some, 0.5f, 1.0f, 6), 0.6f);
}

// The roulette's largest lane in one vector step against the lane loop: equal
// bits for every lane set, not-a-number, infinite and subnormal lanes among
// them, in every position; only the sign of a zero may differ. The survival
// built on it must match the loop form's bit for bit.
TEST(OrvaneRoulette, LargestLaneLanesAnswerBitForBitLikeTheLaneLoop)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float special[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1e-40f, -1e-40f, 1.0f, 0.99999994f, 1e-9f, 3e38f};
    std::vector<Lanes8> sets;
    // A small linear congruential generator with a fixed start, so each run checks the same lane
    // sets and a mismatch can be reproduced.
    u32 state = 12345u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int round = 0; round < 400; ++round) {
        Lanes8 l;
        for (int k = 0; k < kLaneCount; ++k) {
            const u32 r = next();
            // Scales run from 2^-30 to 2^9, so the sets contain lanes on both sides of the 1e-9
            // and 1.0 limits. The mantissa takes 24 bits, which a float holds exactly, and bit 8
            // of r picks the sign.
            const float scale = std::ldexp(1.0f, int(r % 40u) - 30);
            l[k] = float(next() >> 8) * (1.0f / 16777216.0f) * scale * ((r & 0x100u) != 0 ? -1.0f : 1.0f);
        }
        sets.push_back(l);
    }
    // Each special value visits each lane in three surroundings: among ordinary numbers, among
    // copies of itself, and as the one lane that may be a number. The last shows that a single
    // valid lane is found wherever it sits.
    for (float v : special)
        for (int k = 0; k < kLaneCount; ++k) {
            // Copied out before the vector grows, because push_back may move the elements. The
            // index is at most 49, well inside the 400 random sets.
            Lanes8 l = sets[size_t(k) * 7];
            l[k] = v;
            sets.push_back(l);
            sets.push_back(Lanes8::splat(v));
            Lanes8 m = Lanes8::splat(kNaN);
            m[k] = v;
            sets.push_back(m);
        }
    // The values surround the branch points: unset, just at and just above 0.73, and the end of
    // the blend at 0.93. The depths do the same for 3/4 and 7/8.
    const float sharpness[] = {-1.0f, 0.0f, 0.5f, 0.73f, 0.74f, 0.9f, 0.93f, 1.0f};
    const u8 depths[] = {3, 4, 7, 8, 12};
    u32 mismatches = 0;
    for (const Lanes8& l : sets) {
        const float loop = path_math_detail::largestLaneLoop(l);
        const float lanes = path_math_detail::largestLane(l);
        // Compared as bits, since == would call two equal not-a-number results different and would
        // hide nothing else worth allowing but the sign of zero, which is let through explicitly.
        const bool same = std::bit_cast<u32>(loop) == std::bit_cast<u32>(lanes) || (loop == 0.0f && lanes == 0.0f);
        mismatches += same ? 0u : 1u;
        for (float s : sharpness)
            for (u8 d : depths) {
                // The survival as the loop form gives it.
                float expected;
                float m = loop;
                // The branch order is part of the rule: the depth and full-throughput exits come
                // before the dead-path test, and that comes before the unset sharpness, so a dead
                // path ends even when no sharpness is known.
                if (d <= 3 || m >= 1.0f)
                    expected = 1.0f;
                else if (m < 1e-9f)
                    expected = 0.0f;
                else if (s < 0.0f)
                    expected = 1.0f;
                else if (s > 0.73f) {
                    // The slope is the reciprocal of the blend's width 0.2, so t runs from 0 at
                    // 0.73 to 1 at 0.93. It is written with the exact float constant because the
                    // result is compared bit for bit.
                    const float t = std::clamp((s - 0.73f) * 5.0000005f, 0.0f, 1.0f);
                    m = (1.0f - t) * m + t;
                    expected = std::min(std::max(m, 0.49f) * 1.0f, 1.0f);
                } else {
                    expected = std::min(std::max(m, 0.49f) * 1.0f, d >= 8 ? 0.95f : 0.99f);
                }
                const float got = rouletteSurvival(l, s, 1.0f, d);
                // Mismatches are counted and reported once at the end; with 40 combinations per
                // lane set, one broken rule would otherwise flood the log.
                mismatches += std::bit_cast<u32>(got) == std::bit_cast<u32>(expected) ? 0u : 1u;
            }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << sets.size() << " lane sets";
}

// ---- glossy clamp ------------------------------------------------------------------------

// The expected clamp, written out: the kept fraction g and the limited rest.
Vec3f expectedClamp(const Vec3f& xyz, float g, float level)
{
    // The limited part is scaled as a whole by its y, so its colour ratios survive. With (30, 100,
    // 50), g = 0.25 and level 2, the rest has y = 75 and is scaled by 2/75, giving (7.5 + 0.6, 25
    // + 2, 12.5 + 1) = (8.1, 27, 13.5).
    Vec3f part = xyz * (1.0f - g);
    if (part.y > level)
        part = part * (level / part.y);
    return xyz * g + part;
}

TEST(OrvaneClamp, GlossyIndirectFractions)
{
    const Vec3f xyz{30.0f, 100.0f, 50.0f};
    const float level = 2.0f;
    // The kept fraction falls linearly from 1 at sharpness 0.4 to 0 at 0.73, stays 0 up to 0.93,
    // then returns quadratically to 1 at 0.97. At 0.6 it is 1 - 0.2 x 3.03, about 0.394.
    const struct { float s; float g; } clamped[] = {
        {0.5f, 0.6969697f},   // 1 - 0.1 x 3.0303025
        {0.6f, 1.0f - (0.6f - 0.39999998f) * 3.0303025f},
        {0.95f, 0.25f},       // (0.02 x 24.999987)^2
        {0.8f, 0.0f},         // fully clamped between 0.73 and 0.93
    };
    for (const auto& c : clamped) {
        const Vec3f r = clampGlossyIndirect(xyz, c.s, level);
        const Vec3f e = expectedClamp(xyz, c.g, level);
        EXPECT_NEAR(r.x, e.x, 1e-3f) << c.s;
        EXPECT_NEAR(r.y, e.y, 1e-3f) << c.s;
        EXPECT_NEAR(r.z, e.z, 1e-3f) << c.s;
        EXPECT_LT(r.y, xyz.y) << c.s;
    }
    // The bounds are exclusive here, and an unset or not-a-number sharpness also skips the clamp.
    // The colour has to come back unchanged to the bit, hence EXPECT_EQ and no tolerance.
    for (float s : {-1.0f, 0.0f, 0.3f, 0.39999998f, 0.97f, 0.99f, 1.0f, kNaN}) {
        const Vec3f r = clampGlossyIndirect(xyz, s, level);
        EXPECT_EQ(r.x, xyz.x) << s;
        EXPECT_EQ(r.y, xyz.y) << s;
        EXPECT_EQ(r.z, xyz.z) << s;
    }
    // Below the level nothing changes (up to rounding).
    const Vec3f dim{0.1f, 0.5f, 0.2f};
    // Sharpness 0.8 clamps fully, yet y = 0.5 is under the level of 2, so the limited part is
    // passed on unscaled.
    const Vec3f r = clampGlossyIndirect(dim, 0.8f, level);
    EXPECT_NEAR(r.y, dim.y, 1e-7f);
}

TEST(OrvaneClamp, LightContributionHasInclusiveBounds)
{
    const Vec3f xyz{30.0f, 100.0f, 50.0f};
    // One sharpness from each section of the curve: falling, zero and rising. Inside the bounds
    // both functions must give the same y exactly.
    for (float s : {0.5f, 0.8f, 0.95f}) {
        const Vec3f a = clampLightContribution(xyz, s, 2.0f);
        const Vec3f b = clampGlossyIndirect(xyz, s, 2.0f);
        EXPECT_EQ(a.y, b.y) << s;
    }
    // At the bounds the rule applies; both ends keep everything (g = 1).
    for (float s : {0.39999998f, 0.97f}) {
        // A tolerance is needed because the colour now goes through the split and the sum, where
        // the exclusive form returns it untouched.
        const Vec3f a = clampLightContribution(xyz, s, 2.0f);
        EXPECT_NEAR(a.y, expectedClamp(xyz, 1.0f, 2.0f).y, 1e-3f) << s;
    }
    // Just inside the lower bound the clamp already takes a little.
    const Vec3f big{0.0f, 1e8f, 0.0f};
    // At 0.401 only about 0.3 % is exposed to the clamp. With y = 1e8 that is some 3e5 cut down to
    // 1, a loss far above the float spacing at this size, so the strict comparison is meaningful.
    EXPECT_LT(clampLightContribution(big, 0.401f, 1.0f).y, big.y);
}

// ---- sharpness multipliers, MIS, visibility -------------------------------------------------

TEST(OrvaneWeights, SharpnessMultiplier)
{
    const float rough = 2.0f, sharp = 10.0f;
    // The blend between the two multipliers is squared: at 0.83, t is 0.5 and t^2 is 0.25, giving
    // 2 + 8 x 0.25 = 4, where a linear blend would give 6.
    const struct { float s; float value; } cases[] = {
        {-1.0f, rough}, {0.5f, rough}, {0.73f, rough}, {0.83f, rough + 8.0f * 0.25f}, {0.93f, sharp}, {0.99f, sharp},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sharpnessMultiplier(c.s, rough, sharp), c.value, 2e-5f) << c.s;
}

TEST(OrvaneWeights, EmissionMisWeight)
{
    // The hit lies 2 units away with its normal facing the origin, so the squared distance is 4
    // and the cosine is 1 for the straight direction.
    const Vec3f origin{0.0f, 0.0f, 0.0f};
    const Vec3f hit{0.0f, 0.0f, 2.0f};
    const Vec3f normal{0.0f, 0.0f, -1.0f};
    const Vec3f back{0.0f, 0.0f, -1.0f};
    // Solid-angle densities compare directly.
    EXPECT_FLOAT_EQ(emissionMisWeight(2.0f, 1.0f, false, origin, hit, normal, back), 0.8f);
    // The weight is the power heuristic, p_b^2 / (p_b^2 + p_l^2): densities 2 and 1 give 4/5,
    // equal ones give 1/2.
    EXPECT_FLOAT_EQ(emissionMisWeight(1.0f, 1.0f, false, origin, hit, normal, back), 0.5f);
    // Area density: p_b = 1 x |cos| / 4 = 0.25 against p_l = 0.25.
    EXPECT_FLOAT_EQ(emissionMisWeight(1.0f, 0.25f, true, origin, hit, normal, back), 0.5f);
    // A tilted direction brings the cosine in: 1 x 0.8 / 4 = 0.2, equal to the light's density, so
    // the weight is again one half.
    const Vec3f slanted{0.0f, 0.6f, -0.8f};
    EXPECT_FLOAT_EQ(emissionMisWeight(1.0f, 0.2f, true, origin, hit, normal, slanted), 0.5f);
    // Nothing to weigh.
    EXPECT_EQ(emissionMisWeight(0.0f, 0.0f, false, origin, hit, normal, back), 0.0f);
    // The squares are only 1e-26 each; too small a sum is treated like zero rather than divided
    // by.
    EXPECT_EQ(emissionMisWeight(1e-13f, 1e-13f, false, origin, hit, normal, back), 0.0f);
    // Densities whose squares overflow still weigh by their ratio.
    EXPECT_FLOAT_EQ(emissionMisWeight(1e20f, 1e20f, false, origin, hit, normal, back), 0.5f);
    // 3e20 squared is 9e40, beyond the float range of about 3.4e38. The ratio 3 : 1 still has to
    // give 9/10 instead of infinity over infinity.
    EXPECT_NEAR(emissionMisWeight(3e20f, 1e20f, false, origin, hit, normal, back), 0.9f, 1e-6f);
    // A hit on the query point itself: the BSDF sample takes all.
    EXPECT_EQ(emissionMisWeight(1.0f, 0.5f, true, origin, origin, normal, back), 1.0f);
}

TEST(OrvaneWeights, LightSampleMisWeight)
{
    // The record's density p competes with q = lobePdf x survival, times areaFactor only when the
    // record holds an area density, and the weight is p^2 / (p^2 + q^2). In the first row the
    // factor 9 must be ignored; in the second it makes q = 2 and the weight 1/5. When both vanish
    // the answer is 1, where emissionMisWeight gives 0, so the two strategies still add up to 1.
    const struct {
        float recordPdf;
        bool area;
        float areaFactor;
        float lobePdf;
        float survival;
        float weight;
    } cases[] = {
        {1.0f, false, 9.0f, 1.0f, 1.0f, 0.5f},
        {1.0f, true, 2.0f, 1.0f, 1.0f, 0.2f},   // q = 2
        {1.0f, false, 2.0f, 2.0f, 0.5f, 0.5f},  // q = 1
        {2.0f, false, 1.0f, 1.0f, 1.0f, 0.8f},
        {0.0f, false, 1.0f, 0.0f, 1.0f, 1.0f},  // below 1e-24: the light sample keeps all
        {1e20f, false, 1.0f, 1e20f, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(lightSampleMisWeight(c.recordPdf, c.area, c.areaFactor, c.lobePdf, c.survival), c.weight, 1e-6f)
            << c.recordPdf << " " << c.lobePdf;
}

TEST(OrvaneWeights, LightVisibilityForLobe)
{
    // The visibility fades linearly from 1 at sharpness 0.93 to 0 at 0.995, the slope being 1 /
    // 0.065. At 0.96 this leaves about 0.54.
    const float fade96 = 1.0f - (0.96f - 0.93f) * 15.384616f;
    // Each flag fades one kind of lobe: 0x200 acts on kind 2 and 0x400 on kind 3. A flag paired
    // with the other kind leaves the light fully visible, as does kind 1.
    const struct { u16 flags; u32 kind; float s; float value; } cases[] = {
        {0x000, 2, 0.99f, 1.0f},   {0x200, 1, 0.99f, 1.0f},  {0x200, 2, 0.93f, 1.0f},
        {0x200, 2, 0.96f, fade96}, {0x200, 2, 0.995f, 0.0f}, {0x200, 3, 0.96f, 1.0f},
        {0x400, 2, 0.96f, 1.0f},   {0x400, 3, 0.96f, fade96}, {0x600, 3, 0.999f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(lightVisibilityForLobe(c.flags, c.kind, c.s), c.value, 1e-6f)
            << std::hex << c.flags << std::dec << " kind " << c.kind << " s " << c.s;

    // Kind 0 is a caller error: it records an assertion failure and is then handled like kind 3,
    // fading under 0x400 but not under 0x200. The record is shared, so it is cleared first to
    // count from zero and again at the end to keep these deliberate failures out of other tests.
    clearAssertions();
    EXPECT_NEAR(lightVisibilityForLobe(0x400, 0, 0.96f), fade96, 1e-6f);
    EXPECT_EQ(assertionRecord().failures, 1u);
    EXPECT_EQ(lightVisibilityForLobe(0x200, 0, 0.96f), 1.0f);
    EXPECT_EQ(assertionRecord().failures, 2u);
    clearAssertions();
}

// ---- phase-function lobe -------------------------------------------------------------------

// The Schlick parameter written out from its definition.
double kappaOf(double g)
{
    // Computed in double and apart from the tested code. For g = 0.5, t is 0.469, k about 0.670
    // and the result about 0.887. For g = -0.9 the square would give about -0.995 and is held at
    // -0.95. Keeping the magnitude below 1 is what stops 1 - k c from reaching zero in the
    // density.
    const double t = 0.9381 * g;
    const double k = (1.55 - 0.55 * t * t) * t;
    return k >= 0 ? 0.995 * (1 - (1 - k) * (1 - k)) : std::max((0.95 * k + 1) * (0.95 * k + 1) - 1, -0.95);
}

TEST(OrvanePhaseLobe, DensityMatchesDefinitionAndIntegratesToOne)
{
    for (float g : {-0.9f, -0.5f, 0.0f, 0.3f, 0.5f, 0.9f}) {
        const double k = kappaOf(g);
        double integral = 0;
        const int steps = 20000;
        for (int i = 0; i < steps; ++i) {
            // Midpoint rule over the cosine. The lobe is symmetric about its axis, so the azimuth
            // contributes the constant factor 2 pi.
            const double c = -1.0 + (i + 0.5) * 2.0 / steps;
            integral += 2 * std::numbers::pi * phaseLobeDensity(g, static_cast<float>(c)) * (2.0 / steps);
        }
        EXPECT_NEAR(integral, 1.0, 2e-3) << g;
        for (float c : {-1.0f, -0.2f, 0.4f, 1.0f}) {
            // The tolerance is relative because at g = 0.9 the density spans from about 2e-4
            // backwards to almost 30 forwards; one absolute bound would be too loose for one end
            // or too strict for the other.
            const double expected = (1 - k * k) / (4 * std::numbers::pi * (1 - k * c) * (1 - k * c));
            EXPECT_NEAR(phaseLobeDensity(g, c), expected, expected * 1e-4) << g << " " << c;
        }
    }
    // Unnormalised cosines stay finite.
    EXPECT_TRUE(std::isfinite(phaseLobeDensity(1.0f, 1.5f)));
}

TEST(OrvanePhaseLobe, DensityIsThatOfTheContinuationSampler)
{
    // The continuation samples scattering directions with the Schlick
    // sampler; light sampling weighs with phaseLobeDensity. The cosine
    // distribution of the one must be 2 pi times the other.
    const Vec3f axis{0.0f, 0.0f, 1.0f};
    for (float g : {-0.6f, 0.4f, 0.85f}) {
        StandardRandomManager random(17, 3);
        const double p = test::chiSquare1D(
            [&] {
                Vec3f d;
                const Vec2f u{random.randomFloat(), random.randomFloat()};
                sampleSchlickPhaseF(d, axis, g, u);
                // With the axis along z, the direction's z is the cosine. Rounding can push it
                // slightly past 1, outside the histogram's range, so it is clamped.
                return std::clamp(static_cast<double>(d.z), -1.0, 1.0);
            },
            [&](double c) { return 2 * std::numbers::pi * phaseLobeDensity(g, static_cast<float>(c)); }, -1.0, 1.0,
            40, 100000, 4096); // strongly forward lobes vary steeply within a bin
        EXPECT_GT(p, 0.01) << g;
    }
}

TEST(OrvanePhaseLobe, Sharpness)
{
    // The sharpness is g^4 for forward lobes, capped at 0.995: 0.5 gives 0.0625 and 0.9 gives
    // 0.6561. Backward, isotropic and not-a-number lobes count as fully rough.
    const struct { float g; float s; } cases[] = {
        {-0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0625f}, {0.9f, 0.6561f}, {1.0f, 0.995f}, {kNaN, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(phaseLobeSharpness(c.g), c.s, 1e-6f) << c.g;
}

// ---- production phases ---------------------------------------------------------------------

using orvane::cpu::ProductionState;

TEST(OrvaneProduction, ResetAndPhaseSequence)
{
    ProductionState p;
    // The fields are dirtied first, so the checks show that reset clears them and doesn't merely
    // find the defaults.
    p.phase = 3;
    p.passCounter = 9;
    p.productionPasses = 7;
    p.elapsed = 5;
    p.reset(false, 2);
    EXPECT_EQ(p.phase, 0u);
    EXPECT_EQ(p.passCounter, 0u);
    EXPECT_EQ(p.productionPasses, 0u);
    EXPECT_EQ(p.firstDisplayedPass, 2u);
    EXPECT_FALSE(p.adaptive);
    EXPECT_EQ(p.elapsed, 0.0f);

    // Phase 0 lasts five passes. The first four are only counted in passCounter; the fifth moves
    // on to phase 1.
    for (int pass = 1; pass <= 4; ++pass) {
        p.updateProductionPhase();
        EXPECT_EQ(p.phase, 0u);
        EXPECT_EQ(p.passCounter, u32(pass));
    }
    // Leftovers planted just before the switch: entering phase 1 has to clear them, or the
    // convergence check would start from another run's energy. energyChange restarts at the
    // largest float, so it can't be taken for a small change.
    p.burstGrowth = 9;
    p.energy = 3;
    p.updateProductionPhase(); // fifth preview pass
    EXPECT_EQ(p.phase, 1u);
    EXPECT_EQ(p.passCounter, 0u);
    EXPECT_EQ(p.samplesPerPixel, 0u);
    EXPECT_EQ(p.burstGrowth, 1u);
    EXPECT_EQ(p.energy, 0.0f);
    EXPECT_EQ(p.energyChange, std::numeric_limits<float>::max());

    // Each phase 1 pass adds one sample per pixel. The eighth completes the uniform phase and
    // restarts passCounter.
    for (int pass = 1; pass <= 7; ++pass)
        p.updateProductionPhase();
    EXPECT_EQ(p.phase, 1u);
    EXPECT_EQ(p.samplesPerPixel, 7u);
    p.updateProductionPhase(); // the eighth uniform pass
    EXPECT_EQ(p.phase, 2u);
    EXPECT_EQ(p.passCounter, 0u);
    EXPECT_EQ(p.samplesPerPixel, 8u);
    // The five preview passes are not among the production passes.
    EXPECT_EQ(p.productionPasses, 8u);

    // A phase 2 pass raises the samples per pixel by more than one, here from 8 to 16, yet counts
    // as a single production pass.
    p.updateProductionPhase();
    EXPECT_EQ(p.samplesPerPixel, 16u);
    EXPECT_EQ(p.productionPasses, 9u);
    // Phase 4 is set by hand here. Its pass reports 0 samples per pixel, while productionPasses
    // goes on counting.
    p.phase = 4;
    p.updateProductionPhase();
    EXPECT_EQ(p.samplesPerPixel, 0u);
    EXPECT_EQ(p.productionPasses, 10u);
}

TEST(OrvaneProduction, ImagesInTheAdaptivePhaseNeedASecond)
{
    ProductionState p;
    // Outside phase 4 an image is due however little time has passed.
    for (u32 phase : {0u, 1u, 2u, 3u}) {
        p.phase = phase;
        p.elapsed = 0.1f;
        EXPECT_TRUE(p.shouldProduceImage()) << phase;
    }
    p.phase = 4;
    // The limit is strict: exactly one second is not enough, and a refusal leaves the elapsed time
    // running.
    p.elapsed = 1.0f;
    EXPECT_FALSE(p.shouldProduceImage());
    EXPECT_EQ(p.elapsed, 1.0f);
    p.elapsed = 1.5f;
    EXPECT_TRUE(p.shouldProduceImage());
    // Saying yes restarts the clock at 0 and drops the surplus half second, so the query has a
    // side effect and should be asked once per image.
    EXPECT_EQ(p.elapsed, 0.0f);
}

// A state in phase 2 as the run leaves it, ready for energy measurements.
ProductionState convergingState(bool adaptive)
{
    ProductionState p;
    p.reset(adaptive, 0);
    // Five preview passes and eight uniform ones lead exactly to the start of phase 2.
    for (int pass = 0; pass < 13; ++pass)
        p.updateProductionPhase();
    EXPECT_EQ(p.phase, 2u);
    return p;
}

TEST(OrvaneProduction, EnergyConvergence)
{
    struct Case {
        bool adaptive;
        std::vector<float> series;
        u32 phaseAfter; // after the whole series
        int switchAt;   // index of the measurement that switches; -1 none
    };
    // Four stable changes in a row end phase 2, leading to phase 4 when adaptive and to phase 3
    // otherwise. In the first series the opening value has no predecessor and the second rises 2
    // %, so indices 2 to 5 are the four and the switch comes at 5. In the third series the 1.2 %
    // rise to 1.015 voids three stable changes, and only three follow. In the last series,
    // skipping the not-a-number would leave four stable changes, so it has to break the run.
    const Case cases[] = {
        {true, {1.0f, 1.02f, 1.021f, 1.0215f, 1.022f, 1.0221f}, 4, 5},
        {false, {1.0f, 1.02f, 1.021f, 1.0215f, 1.022f, 1.0221f}, 3, 5},
        // A rise of 0.5 % or more resets the count.
        {true, {1.0f, 1.001f, 1.002f, 1.003f, 1.015f, 1.016f, 1.017f, 1.018f}, 2, -1},
        {true, {1.0f, 1.001f, 1.002f, 1.003f, 1.015f, 1.016f, 1.017f, 1.018f, 1.019f}, 4, 8},
        // Falls count as changes below 0.5 %.
        {true, {1.0f, 0.9f, 0.8f, 0.7f, 0.6f}, 4, 4},
        // An image that stays black converges too.
        {true, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 4, 4},
        // Not-a-number measurements never count as stable.
        {true, {1.0f, kNaN, kNaN, kNaN, kNaN, kNaN}, 2, -1},
        {true, {1.0f, 1.0f, kNaN, 1.0f, 1.0f, 1.0f}, 2, -1},
    };
    for (const Case& c : cases) {
        ProductionState p = convergingState(c.adaptive);
        int switchedAt = -1;
        for (size_t i = 0; i < c.series.size(); ++i) {
            p.checkEnergyConvergence(c.series[i]);
            // Only the first departure from phase 2 is recorded, and the pass count must restart
            // at that very moment.
            if (switchedAt < 0 && p.phase != 2) {
                switchedAt = static_cast<int>(i);
                EXPECT_EQ(p.passCounter, 0u);
            }
        }
        EXPECT_EQ(p.phase, c.phaseAfter) << "series of " << c.series.size() << " starting " << c.series[0];
        EXPECT_EQ(switchedAt, c.switchAt) << "series of " << c.series.size() << " starting " << c.series[0];
    }
}

TEST(OrvaneProduction, EnergyRecordsTheLastChange)
{
    ProductionState p = convergingState(true);
    p.checkEnergyConvergence(2.0f);
    EXPECT_EQ(p.energy, 2.0f);
    // energyChange is in percent. With no earlier energy to compare with, the first measurement is
    // reported as a change of 100 and can't count as stable.
    EXPECT_EQ(p.energyChange, 100.0f);
    EXPECT_EQ(p.stableChecks, 0u);
    p.checkEnergyConvergence(2.02f);
    EXPECT_EQ(p.energy, 2.02f);
    // From 2 to 2.02 is a rise of 1 %, above the 0.5 % limit, so the count stays at 0. The way
    // back is a negative change and counts.
    EXPECT_NEAR(p.energyChange, 1.0f, 1e-4f);
    EXPECT_EQ(p.stableChecks, 0u);
    p.checkEnergyConvergence(2.0f);
    EXPECT_LT(p.energyChange, 0.0f);
    EXPECT_EQ(p.stableChecks, 1u);
}

// ---- random manager ------------------------------------------------------------------------

using Slot = OrvaneRandomManager<256>;

// PCG32 written out from its definition.
u32 referenceStep(u64& state, u64 increment)
{
    // The output is made from the state before the step: an xorshift to 32 bits, then a rotation
    // by the top five bits. A rotation by 0 is taken apart because shifting a 32-bit value by 32
    // is undefined.
    const u64 old = state;
    state = old * 6364136223846793005ull + increment;
    const u32 x = static_cast<u32>(((old >> 45) ^ (old >> 27)) & 0xffffffffu);
    const u32 r = static_cast<u32>(old >> 59);
    return r == 0 ? x : (x >> r) | (x << (32 - r));
}

const std::vector<u16>& haltonTable()
{
    // Built once on first use and kept until the program ends, so the raw pointers that the slots
    // hold into it stay valid.
    static const std::vector<u16> table = [] {
        std::vector<u16> t(haltonTableSize);
        initHaltonPermutations(t.data(), 7369937085ull);
        return t;
    }();
    return table;
}

TEST(OrvaneRandom, ConstructedAndSeededState)
{
    const Slot fresh;
    EXPECT_EQ(fresh.state, 0xea1b84321029ee21ull);
    EXPECT_EQ(fresh.increment, 0xb47c73972972b7b7ull);
    EXPECT_EQ(fresh.sampleIndex, 0u);
    EXPECT_EQ(fresh.dimension, 0u);
    EXPECT_EQ(fresh.halton, nullptr);

    for (u32 k : {0u, 1u, 7u, 511u}) {
        Slot s;
        s.seedSlot(k);
        // The increment 2k + 1 is odd for every k, which a generator with a power-of-two modulus
        // needs for its full period. Slot 3 gets 7. The state is one generator step taken from the
        // increment plus a constant.
        const u64 inc = 2ull * k + 1;
        EXPECT_EQ(s.increment, inc) << k;
        EXPECT_EQ(s.state, (inc + 0xb20f458dull) * 6364136223846793005ull + inc) << k;
        // Slot k starts the same stream every time, and a different one from
        // its neighbour.
        Slot again;
        // A draw before seeding moves the state, so equal streams afterwards show that seedSlot
        // forgets what came before.
        again.nextUInt32();
        again.seedSlot(k);
        Slot neighbour;
        neighbour.seedSlot(k + 1);
        bool differs = false;
        for (int i = 0; i < 8; ++i) {
            const u32 a = s.nextUInt32();
            EXPECT_EQ(a, again.nextUInt32());
            differs |= a != neighbour.nextUInt32();
        }
        EXPECT_TRUE(differs) << k;
    }
}

TEST(OrvaneRandom, PcgDrawRules)
{
    Slot s;
    s.seedSlot(3);
    // The reference runs in step with the slot from a copy of its state. The comparison of both
    // states at the end then proves that no draw consumed more or fewer steps than expected.
    u64 state = s.state;
    const u64 inc = s.increment;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.nextUInt32(), referenceStep(state, inc));
    for (int i = 0; i < 4; ++i) {
        const u32 u = referenceStep(state, inc);
        // The factor is the float just below 2^-32. The largest output rounds up to 2^32 as a
        // float, so multiplying by 2^-32 itself would give exactly 1.
        EXPECT_EQ(s.randomFloat(), static_cast<float>(u) * 2.3283063e-10f);
    }
    for (int i = 0; i < 4; ++i) {
        const u32 u = referenceStep(state, inc);
        EXPECT_EQ(s.randomDouble(), static_cast<double>(u) * 2.328306437080797e-10);
    }
    // randomFloat3 draws z, then y, then x.
    const float z = static_cast<float>(referenceStep(state, inc)) * 2.3283063e-10f;
    const float y = static_cast<float>(referenceStep(state, inc)) * 2.3283063e-10f;
    const float x = static_cast<float>(referenceStep(state, inc)) * 2.3283063e-10f;
    const Vec3f v = s.randomFloat3();
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(s.state, state);

    // The largest output stays below 1 in both precisions.
    EXPECT_LT(static_cast<float>(0xffffffffu) * 2.3283063e-10f, 1.0f);
    EXPECT_LT(orvane_random::toDouble(0xffffffffu), 1.0);
    // The double factor is close to 1 / (2^32 - 1), a little above 2^-32, so the largest output
    // comes within a few units of rounding of 1 but stays below it.
    EXPECT_EQ(orvane_random::toDouble(0xffffffffu), 0.9999999999999998);

    // n = 1 leaves 0 as the only valid result.
    for (u32 n : {1u, 2u, 7u, 1000u}) {
        for (int i = 0; i < 50; ++i)
            EXPECT_LT(s.uniformUInt(n), n);
    }
}

TEST(OrvaneRandom, HaltonDimensionsThenPcg)
{
    const std::vector<u16>& table = haltonTable();
    Slot s;
    s.seedSlot(9);
    s.halton = table.data();
    s.sampleIndex = 12345;

    // The first draws walk the dimensions; pairs fill y first.
    const double d0 = permutedHalton(table.data(), 0, 12345);
    EXPECT_EQ(s.sampleDouble(), d0);
    const Vec2f pair = s.sampleFloat2();
    EXPECT_EQ(pair.y, sampleToFloat(permutedHalton(table.data(), 1, 12345)));
    EXPECT_EQ(pair.x, sampleToFloat(permutedHalton(table.data(), 2, 12345)));
    EXPECT_EQ(s.dimension, 3u);

    // Dimension 255: the second component from Halton, the first from PCG32.
    s.dimension = 255;
    // The Halton draws so far have not touched the generator, so its seeded state is still the
    // start of the PCG32 part.
    u64 state = s.state;
    const Vec2f mixed = s.sampleFloat2();
    EXPECT_EQ(mixed.y, sampleToFloat(permutedHalton(table.data(), 255, 12345)));
    EXPECT_EQ(mixed.x, static_cast<float>(referenceStep(state, s.increment)) * 2.3283063e-10f);
    // Only the Halton component advances the dimension: 255 becomes 256, not 257.
    EXPECT_EQ(s.dimension, 256u);
    // From there on everything is PCG32, and the dimension stays.
    EXPECT_EQ(s.sampleDouble(), static_cast<double>(referenceStep(state, s.increment)) * 2.328306437080797e-10);
    EXPECT_EQ(s.dimension, 256u);

    // Without a table the sample draws fall back to PCG32.
    Slot bare;
    bare.seedSlot(9);
    u64 bareState = bare.state;
    EXPECT_EQ(bare.sampleFloat(), static_cast<float>(referenceStep(bareState, bare.increment)) * 2.3283063e-10f);
    EXPECT_EQ(bare.dimension, 0u);
}

TEST(OrvaneRandom, HaltonDimensionZeroStaysBelowOne)
{
    // Index 2^52 - 1 reversed is 1 - 2^-52, which rounds to 1.0f.
    Slot s;
    s.halton = haltonTable().data();
    s.sampleIndex = (1ull << 52) - 1;
    EXPECT_LT(s.sampleFloat(), 1.0f);
}

// A pair draw is two single draws, y first, at every dimension whose pair
// lies inside the table: dimension 0 with its index that rounds to 1.0f,
// the other dimensions at the largest values their draws reach.
TEST(OrvaneRandom, PairDrawsAreTwoSingleDrawsAtEveryDimension)
{
    const std::vector<u16>& table = haltonTable();
    // The last pair starts at dimension 254. From 255 on the pair no longer fits in the table and
    // the mixed rule applies.
    for (u32 d = 0; d + 1 < haltonDimensions; ++d) {
        for (const u64 index : {u64(0), u64(1), u64(12345), (u64(1) << 52) - 1, u64(halton::layout[d + 1].period) - 1,
                                ~u64(0)}) {
            Slot s;
            s.halton = table.data();
            s.sampleIndex = index;
            s.dimension = d;
            const Vec2f pair = s.sampleFloat2();
            EXPECT_EQ(pair.y, sampleToFloat(permutedHalton(table.data(), d, index))) << d << " " << index;
            EXPECT_EQ(pair.x, sampleToFloat(permutedHalton(table.data(), d + 1, index))) << d << " " << index;
            EXPECT_LT(pair.y, 1.0f);
            EXPECT_LT(pair.x, 1.0f);
            EXPECT_EQ(s.dimension, d + 2);
        }
    }
}

// Passing over a pair leaves the manager as drawing it does: inside the
// table, across its last dimension, past it, and without a table; the next
// draws then agree too.
TEST(OrvaneRandom, SkippedPairLeavesTheStateOfADrawnOne)
{
    const std::vector<u16>& table = haltonTable();
    for (const bool withTable : {true, false}) {
        // 254 is the last pair inside the table, 255 takes one component from it, and 256 and 300
        // take none. Skipping must therefore advance the generator by zero, one or two steps
        // depending on the dimension, and by two without a table.
        for (const u32 d : {0u, 1u, 100u, 253u, 254u, 255u, 256u, 300u}) {
            Slot drawn;
            drawn.seedSlot(5);
            drawn.halton = withTable ? table.data() : nullptr;
            drawn.sampleIndex = 4321;
            drawn.dimension = d;
            // The copy is taken before either one draws, so both start from the same state, index
            // and dimension.
            Slot skipped = drawn;
            (void)drawn.sampleFloat2();
            skipped.skipFloat2();
            EXPECT_EQ(skipped.dimension, drawn.dimension) << withTable << " " << d;
            EXPECT_EQ(skipped.state, drawn.state) << withTable << " " << d;
            const Vec2f a = drawn.sampleFloat2();
            const Vec2f b = skipped.sampleFloat2();
            EXPECT_EQ(a.x, b.x) << withTable << " " << d;
            EXPECT_EQ(a.y, b.y) << withTable << " " << d;
        }
    }
}

TEST(OrvaneRandom, SampleDimensionsAreUniform)
{
    // One dimension over consecutive sample indices, and the PCG32 tail.
    const std::vector<u16>& table = haltonTable();
    // 300 lies beyond the table, so those samples come from the generator, whose state runs on
    // from one sample to the next.
    for (u32 dimension : {0u, 1u, 17u, 254u, 300u}) {
        Slot s;
        s.seedSlot(dimension);
        s.halton = table.data();
        u64 index = 0;
        const double p = test::chiSquare1D(
            [&] {
                s.sampleIndex = index++;
                // Set anew for each sample because a Halton draw moves on to the next dimension;
                // without it the samples would wander through the table.
                s.dimension = dimension;
                return static_cast<double>(s.sampleFloat());
            },
            [](double) { return 1.0; }, 0.0, 1.0, 50, 50000);
        EXPECT_GT(p, 0.01) << dimension;
    }
}

} // namespace
