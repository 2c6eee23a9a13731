// The standard material's layer steps: the pass-through sample, the layer's
// choice for a path refracted into it (event spectra, weights, the phase
// roughness), the reflection off the surface, the layer terms and the
// scattering event with the substrate it meets.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/materials/std_layer_steps.h"
#include "engine/sampling/random_manager.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

// A dielectric GGX surface over an attenuating layer, filled by hand with values whose results a
// test can work out on paper.
struct Layered {
    WavelengthSet set = test::flatWavelengthSet();
    Lanes8 outer = Lanes8::splat(1.0f);
    StdLayerSteps material;
    StdLayerState state;
    int substrateData = 1;

    // A copy would keep pointers into the fixture it came from, since wavelengths, substrateData
    // and surfaceLobe.context hold addresses of members. Deleting both copy operations turns such
    // a copy into a compile error.
    Layered(const Layered&) = delete;
    Layered& operator=(const Layered&) = delete;

    Layered()
    {
        initBsdfTables();
        state.wavelengths = &set;
        state.detailWeight = 1.0f;
        state.woLocal = math::Vec3f(0.0f, 0.0f, 1.0f);
        MicrofacetGGX& ggx = material.surfaceBsdf.ggx;
        ggx.dielectric = 1;
        ggx.roughness[0] = ggx.roughness[1] = 0.2f;
        ggx.constantRoughness = 1;
        ggx.setConstantIor(1.5f);
        state.surfaceLobe.context = &state;
        ggx.setupLobeState(state.surfaceLobe, &outer, nullptr, 0);
        state.substrateData = &substrateData;
        state.surfaceDirA = math::Vec3f(0.0f, 0.0f, 1.0f);
        for (int i = 0; i < 8; ++i) {
            state.pairs[i][0] = 0.3f + 0.05f * static_cast<float>(i);
            state.pairs[i][1] = 0.6f;
        }
        material.layerAttenuates = 1;
        state.w = 0.0f; // always into the layer
        // The two spectra differ, and 0.25 and 0.75 are exact in binary, so one lane tells which
        // spectrum was used and can be compared without a tolerance.
        state.layer.spectrumA = Lanes8::splat(0.25f);
        state.layer.spectrumE = Lanes8::splat(0.75f);
        state.layer.directionA = math::Vec3f(0.0f, 0.6f, 0.8f);
        state.layer.directionB = math::Vec3f(0.0f, 0.6f, -0.8f);
        state.layer.colour = Lanes8::splat(0.5f);
        state.layer.depth = Lanes8::splat(0.1f);
        state.layer.r = 0.5f;
    }
};

TEST(StdLayerSteps, PassThrough)
{
    Layered l;
    BsdfSample out;
    l.material.passThroughSampleF(out, math::Vec3f(0.6f, 0.0f, 0.8f), l.state, &l.outer);
    EXPECT_EQ(out.direction.x, -0.6f);
    EXPECT_EQ(out.direction.y, -0.0f);
    // -0.0f equals 0.0f in a comparison, so the check above accepts either; the sign bit shows
    // that y was negated like x and z.
    EXPECT_TRUE(std::signbit(out.direction.y));
    EXPECT_EQ(out.direction.z, -0.8f);
    EXPECT_EQ(out.pdf, 1.0f);
    EXPECT_EQ(out.weight, Lanes8::splat(1.0f));
    EXPECT_EQ(out.enteredSide, &l.outer);
    EXPECT_EQ(out.specularity, 1.0f);
    EXPECT_EQ(out.lobe, kAllLanes);
}

TEST(StdLayerSteps, LayerChoiceForARefractedPath)
{
    struct Row {
        float e, f, m, g;
        bool continues;
        float weight, through, roughness;
    };
    // With e = 0.2 and f = 0.6 the threshold is 0.4 / 0.8 = 0.5, so m = 0.5 sits right on it and
    // still continues, with weight 0.8 * 0.5 = 0.4. Spectrum A reports a roughness of g to the
    // fourth power: 0.3 gives 0.0081, a negative g gives 0, and g = 1 stops at 0.995. Spectrum E
    // reports -1 although g is 0.3 there.
    const Row rows[] = {
        {0.7f, 0.5f, 0.5f, 0.3f, true, 0.7f, 0.75f, -1.0f},   // e > f: spectrum E
        {0.2f, 0.6f, 0.5f, 0.3f, true, 0.4f, 0.25f, 0.0081f}, // m <= (f - e)/(1 - e): spectrum A
        {0.2f, 0.6f, 0.5f, -0.2f, true, 0.4f, 0.25f, 0.0f},
        {0.2f, 0.6f, 0.5f, 0.95f, true, 0.4f, 0.25f, 0.81450625f},
        {0.2f, 0.6f, 0.5f, 1.0f, true, 0.4f, 0.25f, 0.995f},
    };
    for (const Row& row : rows) {
        Layered l;
        l.state.layer.e = row.e;
        l.state.layer.f = row.f;
        l.state.layer.m = row.m;
        l.state.layer.g = row.g;
        StandardRandomManager random(5, 1);
        BsdfSample out;
        Lanes8 through;
        float weight = -7.0f, roughness = -7.0f;
        const bool continues = l.material.sampleSurfaceThroughLayer(out, random, through, weight, roughness, l.state);
        SCOPED_TRACE(::testing::Message() << row.e << " " << row.f << " " << row.g);
        EXPECT_EQ(continues, row.continues);
        EXPECT_NEAR(weight, row.weight, 1e-6f);
        EXPECT_EQ(through[0], row.through);
        EXPECT_NEAR(roughness, row.roughness, 1e-6f);
        EXPECT_NE(out.enteredSide, nullptr);
    }
}

TEST(StdLayerSteps, TransmittedLayerPathIsFinal)
{
    Layered l;
    l.state.layer.e = 0.2f;
    l.state.layer.f = 0.6f;
    l.state.layer.m = 0.9f; // above (f - e)/(1 - e) = 0.5
    l.state.layer.g = 0.5f;
    StandardRandomManager random(5, 1);
    BsdfSample out;
    Lanes8 through;
    float weight = 0.0f, roughness = 0.0f;
    // False here means that the sample is complete and needs no further step, not that sampling
    // failed; the positive pdf tells the two apart.
    EXPECT_FALSE(l.material.sampleSurfaceThroughLayer(out, random, through, weight, roughness, l.state));
    // The share left to this path is (1 - e)(1 - 0.5) = 0.8 * 0.5 = 0.4, which is 1 - f. With 0.2
    // and 0.4 for the two continuing choices, the shares add up to 1.
    EXPECT_NEAR(out.pdf, 0.8f * 0.5f * 1.0f, 1e-6f);
    EXPECT_EQ(out.enteredSide, nullptr);
    EXPECT_NEAR(out.direction.z, 0.8f, 1e-6f);
    EXPECT_EQ(out.specularity, 0.0625f);
    // min((exp(-0.1) + 1/(0.8 + 1)) 0.5, 1)
    EXPECT_NEAR(through[2], (std::exp(-0.1f) + 1.0f / 1.8f) * 0.5f, 1e-6f);
}

TEST(StdLayerSteps, NoSubstrateDataOrAReflectionEndsTheSample)
{
    Layered l;
    l.state.substrateData = nullptr;
    StandardRandomManager random(5, 1);
    BsdfSample out;
    // A stale value shows that the step itself writes pdf 0 when there is no substrate data.
    out.pdf = 3.0f;
    Lanes8 through;
    float weight = 0.0f, roughness = 0.0f;
    EXPECT_FALSE(l.material.sampleSurfaceThroughLayer(out, random, through, weight, roughness, l.state));
    EXPECT_EQ(out.pdf, 0.0f);
    EXPECT_EQ(roughness, -1.0f);

    Layered r;
    r.state.w = 1.0f; // always off the surface
    r.state.surfaceDirA = math::Vec3f(0.0f, 0.6f, 0.8f);
    EXPECT_FALSE(r.material.sampleSurfaceThroughLayer(out, random, through, weight, roughness, r.state));
    EXPECT_GT(out.pdf, 0.0f);
    EXPECT_EQ(out.enteredSide, nullptr);
    EXPECT_EQ(out.record, &r.state);
    // The 0.2 is the surface roughness set in the fixture, so the expected value is 1 - 0.198 =
    // 0.802.
    EXPECT_NEAR(out.specularity, 1.0f - 0.99f * 0.2f, 1e-6f);
}

TEST(StdLayerSteps, LayerTerms)
{
    const Lanes8 depth = Lanes8::splat(1.0f), colour = Lanes8::splat(0.9f);
    Lanes8 out;
    StdLayerSteps::layerAttenuation(out, depth, colour, 0.5, 0.8, 1.0);
    EXPECT_FLOAT_EQ(out[0], std::exp(-1.0f) * 0.9f * 2.0f);
    StdLayerSteps::layerAttenuation(out, depth, colour, 0.5, 0.5, 1.0);
    EXPECT_FLOAT_EQ(out[0], std::exp(-1.0f) * 0.9f);
    // At depth 0 the exponential is 1 and |-0.5| + 0.5 is 1, so the value before the cap is (1 +
    // 1) * 0.9 = 1.8. Adding a.z with its sign would give 0 and drop the term, leaving 0.9, so
    // this also checks the absolute value.
    StdLayerSteps::layerTransmittance(out, Lanes8::splat(0.0f), colour, math::Vec3d(0, 0, -0.5), math::Vec3d(0, 0, 0.5));
    EXPECT_FLOAT_EQ(out[0], 1.0f); // capped
    // |a.z| + b.z = 0: the term is dropped, never a division by zero.
    StdLayerSteps::layerTransmittance(out, depth, colour, math::Vec3d(1, 0, 0), math::Vec3d(1, 0, 0));
    EXPECT_FLOAT_EQ(out[0], std::exp(-1.0f) * 0.9f);
}

TEST(StdLayerSteps, ScatterEventAndTheSurfaceItMeets)
{
    Layered l;
    l.state.layer.g = 0.3f;
    l.state.layer.colour = Lanes8::splat(0.8f);
    l.material.currentSubstrate = &l.material.subsurface;
    const math::Vec3f wi(0.0f, 0.0f, 1.0f);
    // An upward draw: with the subsurface substrate the step ends there.
    bool any = false;
    // A draw may fail to end the step, so up to 32 values of u.x from 0 to 0.93 are tried and the
    // loop stops at the first success. The ASSERT after the loop makes sure that the checks inside
    // it ran.
    for (int i = 0; i < 32 && !any; ++i) {
        const math::Vec2f u(0.03f * static_cast<float>(i), 0.4f);
        if (l.material.sampleLayerAndSubstrate(l.state, wi, u)) {
            any = true;
            EXPECT_GE(l.state.layer.directionA.z, 1e-6f);
            EXPECT_GT(l.state.layer.scatterPdf, 0.0f);
        }
    }
    ASSERT_TRUE(any);

    // Without a substrate the path meets the surface from below.
    l.material.currentSubstrate = nullptr;
    l.material.substrate = 0;
    l.material.surfaceBsdf.ownIor = 1.5f;
    l.state.layerDisabled = 1;
    // The flag must be cleared or the second loop would not run. That loop goes on with the layer
    // state the first one left.
    any = false;
    for (int i = 0; i < 32 && !any; ++i) {
        const math::Vec2f u(0.03f * static_cast<float>(i), 0.4f);
        if (l.material.sampleLayerAndSubstrate(l.state, wi, u)) {
            any = true;
            EXPECT_EQ(l.state.scratchFresnel, Lanes8{});
            EXPECT_EQ(l.state.layer.results[0], FLT_MAX);
        }
    }
    EXPECT_TRUE(any);
}

} // namespace
} // namespace ox::tovra
