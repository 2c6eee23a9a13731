#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "engine/materials/material.h"
#include "engine/tiki/tiki_steps.h"
#include "tiki_path_support.h"

namespace ox::tovra {
namespace {

using tiki_test::ScriptedRandom;

struct SurvivalCase {
    u32 depth;
    float specularity;
    float throughput;
    float expected;
    float expectedLight;
};

TEST(TikiSteps, SurvivalProbabilityTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SurvivalCase cases[] = {
        {3, 0.2f, 0.01f, 1.0f, 0.208f},     // camera: always below depth 4; light: pulled towards 1
        {5, 0.2f, 0.01f, 0.35f, 0.208f},    // the camera floor
        {20, 0.5f, 2.0f, 0.99f, 0.99f},     // capped
        {7, 0.1f, 0.0f, 0.0f, 0.0f},        // no throughput: never survives
        {2, 0.99f, 1e-10f, 0.0f, 0.0f},     // below 1e-9 even for a mirror at the lens
        {9, 0.95f, 0.01f, 1.0f, 1.0f},      // 0.93 or more always survives
        {10, 0.2f, 0.5f, 0.6f, 0.6f},       // (1 - x) m + x below depth 16
        {16, 0.2f, 0.5f, 0.5f, 0.5f},       // not from depth 16 on
        {20, 0.0f, 0.05f, 0.35f, 0.125f},   // the light floor is lower
        {2, 0.0f, 0.05f, 1.0f, 1.0f},
    };
    for (const SurvivalCase& c : cases) {
        EXPECT_FLOAT_EQ(survivalProbability(c.depth, c.specularity, c.throughput), c.expected)
            << c.depth << " " << c.specularity << " " << c.throughput;
        EXPECT_FLOAT_EQ(survivalProbabilityLight(c.depth, c.specularity, c.throughput), c.expectedLight)
            << c.depth << " " << c.specularity << " " << c.throughput;
    }
    EXPECT_EQ(survivalProbability(2, 0.5f, nan), 0.0f);
    EXPECT_EQ(survivalProbabilityLight(2, 0.5f, nan), 0.0f);
}

TEST(TikiSteps, CountBounceBlendsBetweenDiffuseAndSpecular)
{
    struct Case {
        float x;
        float diffuse;
        float specular;
    } const cases[] = {
        {0.65f, 0.5f, 0.5f}, {0.55f, 1.0f, 0.0f}, {0.2f, 1.0f, 0.0f},  {0.75f, 0.0f, 1.0f},
        {1.0f, 0.0f, 1.0f},  {0.6f, 0.75f, 0.25f}, {-1.0f, 0.0f, 0.0f}, {-0.3f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TikiBounceCounters counters{2.0f, 3.0f};
        countBounce(counters, c.x);
        EXPECT_NEAR(counters.diffuse, 2.0f + c.diffuse, 1e-6f) << c.x;
        EXPECT_NEAR(counters.specular, 3.0f + c.specular, 1e-6f) << c.x;
    }
}

// Over a fine grid of u, the share of paths the soft limit ends is e².
double endedShare(const TikiBounceCounters& counters, float bd, float bs)
{
    const int n = 100000;
    int ended = 0;
    for (int i = 0; i < n; ++i) {
        double u = (i + 0.5) / n;
        if (!softBounceLimit(u, counters, bd, bs))
            ++ended;
        else
            EXPECT_TRUE(u >= 0.0 && u < 1.0) << u;
    }
    return double(ended) / n;
}

TEST(TikiSteps, SoftBounceLimitProbabilities)
{
    // Three diffuse bounces against "bouncesDiffuse" 2 end the path always.
    EXPECT_DOUBLE_EQ(endedShare({3.0f, 0.0f}, 2.0f, 8.0f), 1.0);
    // 2.5 (blended) counts: excess 0.5, ends with probability 0.25.
    EXPECT_NEAR(endedShare({2.5f, 0.0f}, 2.0f, 8.0f), 0.25, 1e-4);
    // The excesses of both counters add before squaring.
    EXPECT_NEAR(endedShare({2.25f, 8.25f}, 2.0f, 8.0f), 0.25, 1e-4);
    // Within the limits: nothing ends and u is untouched.
    EXPECT_DOUBLE_EQ(endedShare({2.0f, 1.0f}, 2.0f, 8.0f), 0.0);
    double u = 0.3;
    EXPECT_TRUE(softBounceLimit(u, {2.0f, 1.0f}, 2.0f, 8.0f));
    EXPECT_DOUBLE_EQ(u, 0.3);
    // A surviving u is rescaled to be uniform again: (u - e²) / (1 - e²).
    u = 0.625;
    EXPECT_TRUE(softBounceLimit(u, {2.5f, 0.0f}, 2.0f, 8.0f));
    EXPECT_DOUBLE_EQ(u, 0.5);
}

TEST(TikiSteps, SpecularityCombinationAndClassChance)
{
    EXPECT_EQ(tikiCombineSpecularity(-1.0f, 0.3f), 0.3f);
    EXPECT_EQ(tikiCombineSpecularity(0.3f, -1.0f), 0.3f);
    // x = 0.9, y = 0.4: max(0.5, 1 - 0.01) * 0.4.
    EXPECT_FLOAT_EQ(tikiCombineSpecularity(0.9f, 0.4f), 0.99f * 0.4f);
    EXPECT_FLOAT_EQ(tikiCombineSpecularity(0.4f, 0.9f), 0.99f * 0.4f);
    // A rough pair is floored at half the smaller one.
    EXPECT_FLOAT_EQ(tikiCombineSpecularity(0.2f, 0.1f), 0.5f * 0.1f);
    EXPECT_EQ(tikiSpecularChance(0.55f), 0.0f);
    EXPECT_EQ(tikiSpecularChance(0.75f), 1.0f);
    EXPECT_NEAR(tikiSpecularChance(0.65f), 0.25f, 1e-6f);
}

TikiLobeEntry lobeOf(float specularity, double pdf, double reversePdf)
{
    TikiLobeEntry lobe;
    lobe.weights[0] = pdf;
    lobe.weights[1] = reversePdf;
    for (int k = 0; k < 8; ++k) {
        lobe.throughput[k] = 0.5f + 0.05f * float(k);
        lobe.companion[k] = 0.25f;
    }
    lobe.direction = math::Vec3d(0.0, 0.0, 1.0);
    lobe.specularity = specularity;
    return lobe;
}

TEST(TikiSteps, NextPathStateFactorsFlagsAndThroughput)
{
    TikiVertex vertex;
    vertex.reset();
    const TikiBounceCounters counters{1.5f, 0.5f};

    // A rough lobe: the pdf factors carry the survival probability and the
    // lobe's pdfs; the throughput is divided by p.
    TikiPathState s;
    nextPathState(s, vertex, counters, nullptr, lobeOf(0.3f, 0.8, 0.6), 0.7, 0.5f, nullptr);
    EXPECT_DOUBLE_EQ(s.pdfFactors[0], 0.5 * 0.8);
    EXPECT_DOUBLE_EQ(s.pdfFactors[1], 0.6);
    EXPECT_DOUBLE_EQ(s.directionWeight, 0.7);
    EXPECT_FLOAT_EQ(s.throughput[3], (0.5f + 0.15f) / 0.5f);
    EXPECT_FLOAT_EQ(s.companion[3], 0.25f);
    EXPECT_EQ(s.diffuseBounces, 1.5f);
    EXPECT_EQ(s.specularBounces, 0.5f);
    EXPECT_EQ(s.vertex, &vertex);
    EXPECT_NE(s.flags & kTikiStateLastLobeNoInterface, 0u);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 0u) << "no sampler: the class stays";

    // A delta lobe (|specularity| above 0.995): (p, 1).
    nextPathState(s, vertex, counters, nullptr, lobeOf(0.999f, 5.0, 3.0), 1.0, 0.9f, nullptr);
    EXPECT_DOUBLE_EQ(s.pdfFactors[0], double(0.9f));
    EXPECT_DOUBLE_EQ(s.pdfFactors[1], 1.0);

    // A lobe tied to one lane: that lane times eight, the others zero.
    TikiLobeEntry single = lobeOf(0.3f, 1.0, 1.0);
    single.lane = 2;
    single.flag = 1;
    nextPathState(s, vertex, counters, nullptr, single, 1.0, 1.0f, nullptr);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(s.throughput[k], k == 2 ? 8.0f * (0.5f + 0.1f) : 0.0f) << k;
    EXPECT_NE(s.flags & kTikiStateSingleLane, 0u);
    EXPECT_NE(s.flags & kTikiStateLobeFlag, 0u);

    // The ray class: a diffuse choice when u reaches the specular chance.
    ScriptedRandom high{0.9};
    nextPathState(s, vertex, counters, nullptr, lobeOf(0.65f, 1.0, 1.0), 1.0, 1.0f, &high);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 1u);
    ScriptedRandom low{0.1};
    nextPathState(s, vertex, counters, nullptr, lobeOf(0.65f, 1.0, 1.0), 1.0, 1.0f, &low);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 2u) << "a specular reflection chain";
    // A class 1 is kept and draws nothing.
    vertex.arrivingFlags = 1;
    ScriptedRandom none;
    nextPathState(s, vertex, counters, nullptr, lobeOf(0.9f, 1.0, 1.0), 1.0, 1.0f, &none);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 1u);
    EXPECT_EQ(none.draws, 0u);
    // A pass-through keeps the class and points at the vertex.
    vertex.arrivingFlags = 3;
    nextPathState(s, vertex, counters, nullptr, lobeOf(-1.0f, 1.0, 1.0), 1.0, 1.0f, &none);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 3u);
    EXPECT_EQ(s.passThrough, &vertex);
    EXPECT_EQ(none.draws, 0u);
}

// Without interface records (the engine's surfaces have none), the state's
// material is the one the path travels in: a lobe through a solid's front
// enters it, one through its back leaves it for the world; a reflection
// stays on its side, and a surface without an inside is never entered.
TEST(TikiSteps, NextPathStateMaterialAcrossASurface)
{
    const auto glass = std::make_unique<Material>(tovra_sdk::Node());
    glass->priority = 1;
    const auto sheet = std::make_unique<Material>(tovra_sdk::Node());
    sheet->flags = kTikiMaterialNoInside;
    struct Case {
        const Material* material;
        bool front;
        u8 transmission;
        float specularity;
        const Material* expected;
    } const cases[] = {
        {glass.get(), true, 1, 0.999f, glass.get()},   // refracted into the ball
        {glass.get(), false, 1, 0.999f, nullptr},      // refracted out of it
        {glass.get(), false, 1, -1.0f, nullptr},       // out through an index-matched face
        {glass.get(), false, 0, 0.999f, glass.get()},  // reflected inside: still in the glass
        {glass.get(), true, 0, 0.999f, nullptr},       // reflected outside: the room stays visible
        {sheet.get(), true, 1, 0.999f, nullptr},       // through a surface with no inside
    };
    for (const Case& c : cases) {
        TikiVertex vertex;
        vertex.reset();
        vertex.material = c.material;
        vertex.flags = c.front ? kTikiVertexFront : 0;
        TikiLobeEntry lobe = lobeOf(c.specularity, 1.0, 1.0);
        lobe.transmission = c.transmission;
        TikiPathState s;
        nextPathState(s, vertex, {}, nullptr, lobe, 1.0, 1.0f, nullptr);
        EXPECT_EQ(s.material, c.expected) << c.front << " " << int(c.transmission) << " " << c.specularity;
    }
}

TEST(TikiSteps, CleanLobesPassThroughByOpacity)
{
    TikiVertex vertex;
    vertex.reset();
    vertex.incoming = math::Vec3d(0.0, 0.6, -0.8);
    TikiBsdfRecord record;
    record.opacity = 0.3f;
    vertex.bsdf = &record;
    TikiLobeList lobes;
    ScriptedRandom u{0.5}; // at least the opacity: straight through
    cleanLobes(vertex, lobes, u);
    ASSERT_EQ(lobes.count, 1u);
    const TikiLobeEntry& pass = lobes.lobes[0];
    EXPECT_EQ(pass.specularity, -1.0f);
    EXPECT_DOUBLE_EQ(pass.weights[0], double(0.7f));
    EXPECT_DOUBLE_EQ(pass.weights[1], double(0.7f));
    EXPECT_EQ(pass.direction.y, 0.6);
    EXPECT_EQ(pass.lane, kTikiAllLanes);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(pass.throughput[k], 1.0f);
}

TEST(TikiSteps, CleanSampledLobesDropsMirrorsAndScales)
{
    TikiVertex vertex;
    vertex.reset();
    vertex.facingNormal = math::Vec3f(0.0f, 0.0f, 1.0f);
    TikiLobeList lobes;
    auto add = [&](float specularity, math::Vec3d direction, double pdf, u8 transmission = 0) {
        TikiLobeEntry lobe = lobeOf(specularity, pdf, 0.5);
        lobe.transmission = transmission;
        const double len = std::sqrt(math::dot(direction, direction));
        lobe.direction = direction * (1.0 / len);
        lobes.append(lobe);
    };
    add(0.3f, {0.0, 0.6, 0.8}, 0.9);      // 0: kept, weights scaled by the opacity
    add(0.7f, {1.0, 0.0, -0.01}, 0.9);    // 1: sharp, just below: mirrored and darkened
    add(0.3f, {1.0, 0.0, -0.01}, 0.9);    // 2: rough and below: dropped
    add(0.9f, {1.0, 0.0, -1e-7}, 0.9);    // 3: grazing: dropped
    add(0.3f, {0.0, 0.0, 1.0}, 1e-7);     // 4: below 1e-6: untouched
    add(0.95f, {1.0, 0.0, -0.01}, 0.9);   // 5: from 0.85 not darkened
    add(0.3f, {0.0, 0.6, -0.8}, 0.9, 1);  // 6: a transmission lobe belongs below
    add(0.3f, {0.0, 0.6, 0.8}, 0.9, 1);   // 7: ... and not above
    cleanSampledLobes(vertex, lobes, 0, 0.5f);

    EXPECT_DOUBLE_EQ(lobes.lobes[0].weights[0], 0.45);
    EXPECT_DOUBLE_EQ(lobes.lobes[0].weights[1], 0.25);
    EXPECT_EQ(lobes.lobes[0].flag, 0);

    const TikiLobeEntry& mirrored = lobes.lobes[1];
    EXPECT_GT(mirrored.direction.z, 0.0);
    EXPECT_NEAR(mirrored.direction.z, 0.01 / std::sqrt(1.0001), 1e-12);
    EXPECT_EQ(mirrored.flag, 1);
    const float darkening = 1.0f - (0.85f - 0.7f) * 3.3333335f;
    EXPECT_FLOAT_EQ(mirrored.throughput[0], 0.5f * darkening);
    EXPECT_FLOAT_EQ(mirrored.companion[0], 0.25f) << "the companion lanes are not darkened";

    EXPECT_EQ(lobes.lobes[2].weights[0], 0.0);
    EXPECT_EQ(lobes.lobes[3].weights[0], 0.0);
    EXPECT_DOUBLE_EQ(lobes.lobes[4].weights[0], 1e-7);
    EXPECT_FLOAT_EQ(lobes.lobes[5].throughput[0], 0.5f);
    EXPECT_DOUBLE_EQ(lobes.lobes[6].weights[0], 0.45);
    EXPECT_NEAR(lobes.lobes[6].direction.z, -0.8, 1e-12);
    EXPECT_EQ(lobes.lobes[7].weights[0], 0.0);

    // A lobe that crosses marks its state as such: no reflection flag,
    // interface class 3 on a specular choice.
    TikiPathState s;
    ScriptedRandom low{0.0};
    nextPathState(s, vertex, {}, nullptr, lobes.lobes[6], 1.0, 1.0f, &low);
    EXPECT_EQ(s.flags & kTikiStateLastLobeNoInterface, 0u);
    TikiLobeEntry sharp = lobes.lobes[6];
    sharp.specularity = 0.9f;
    ScriptedRandom low2{0.0};
    nextPathState(s, vertex, {}, nullptr, sharp, 1.0, 1.0f, &low2);
    EXPECT_EQ(s.flags & kTikiRayClassMask, 3u);
}

} // namespace
} // namespace ox::tovra
