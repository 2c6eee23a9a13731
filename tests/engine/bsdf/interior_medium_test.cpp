// The interior medium of a transmissive microfacet lobe: when it switches
// off, the tint and absorption rules, the complex-index absorption, the
// scattering node and the scene-scale unit.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/interior_medium.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

// Each test sets the inputs of an MsaMedium (a transmittance input with a depth, or an extinction
// source), calls prepare, then checks the fields it derives and the answers of tint, absorption
// and scattering. These queries rest on what prepare worked out, so it has to run first, and their
// bool says whether the medium has such a term. A null node passed to prepare means no scattering.
// Nodes come from one shared scene, except in the scattering test, which loads its own.
tovra_sdk::Scene& definedScene()
{
    static tovra_sdk::Scene* scene = [] {
        auto* s = new tovra_sdk::Scene();
        EXPECT_TRUE(s->loadDefs(String()));
        return s;
    }();
    return *scene;
}

// A dielectric node of the shared scene whose transmittance input drives the medium.
tovra_sdk::Node dielectric(const char* name, double r, double g, double b)
{
    tovra_sdk::Node node = definedScene().createNode("dielectric", name);
    node["transmittance"].set(math::RgbaT<double>{r, g, b, 1.0});
    return node;
}

TEST(InteriorMedium, WhiteWithoutScatteringIsOff)
{
    // White keeps all light at any distance (-ln 1 = 0), so even the depth of 2 leaves nothing to
    // absorb.
    tovra_sdk::Node node = dielectric("mediumWhite", 1.0, 1.0, 1.0);
    MsaMedium medium;
    medium.transmittanceInput = node["transmittance"];
    medium.depth = 2.0f;
    medium.prepare(tovra_sdk::Node());
    EXPECT_FALSE(medium.enabled);
    const WavelengthSet set = test::flatWavelengthSet();
    // The value -1 shows that a query answering false leaves its output alone.
    Lanes8 out = Lanes8::splat(-1.0f);
    EXPECT_FALSE(medium.tint(out, nullptr, set));
    EXPECT_FALSE(medium.absorption(out, nullptr, set));
    EXPECT_FALSE(medium.scattering(out, set));
    EXPECT_EQ(out[0], -1.0f);
}

TEST(InteriorMedium, NoTransmittanceInputIsOff)
{
    MsaMedium medium;
    medium.depth = 1.0f;
    medium.prepare(tovra_sdk::Node());
    EXPECT_FALSE(medium.enabled);
    // The depth is still inverted although the medium is off, so inverseDepth alone does not tell
    // whether it is active.
    EXPECT_FLOAT_EQ(medium.inverseDepth, 1.0f);
}

TEST(InteriorMedium, ColourWithDepthBecomesAbsorption)
{
    tovra_sdk::Node node = dielectric("mediumHalf", 0.5, 0.5, 0.5);
    MsaMedium medium;
    medium.transmittanceInput = node["transmittance"];
    medium.depth = 2.0f;
    medium.prepare(tovra_sdk::Node());
    ASSERT_TRUE(medium.enabled);
    // The colour is what remains after travelling one depth: absorption is -ln(0.5) * 0.5 =
    // 0.3466, and exp(-0.3466 * 2) gives 0.5 back.
    EXPECT_FLOAT_EQ(medium.inverseDepth, 0.5f);
    const WavelengthSet set = test::flatWavelengthSet();
    Lanes8 out;
    ASSERT_TRUE(medium.absorption(out, nullptr, set));
    for (int k = 0; k < kLaneCount; ++k)
        EXPECT_NEAR(out[k], 0.34657359f, 2e-6f); // ln 2 / 2
}

TEST(InteriorMedium, ColourWithoutDepthIsATint)
{
    tovra_sdk::Node node = dielectric("mediumTint", 0.25, 0.25, 0.25);
    MsaMedium medium;
    medium.transmittanceInput = node["transmittance"];
    medium.depth = 0.0f;
    medium.prepare(tovra_sdk::Node());
    ASSERT_TRUE(medium.enabled);
    // A zero depth cannot be inverted; 0 is stored, and the colour is then used directly by tint
    // while absorption declines, so it is not applied twice.
    EXPECT_EQ(medium.inverseDepth, 0.0f);
    const WavelengthSet set = test::flatWavelengthSet();
    Lanes8 out;
    ASSERT_TRUE(medium.tint(out, nullptr, set));
    for (int k = 0; k < kLaneCount; ++k)
        EXPECT_NEAR(out[k], 0.25f, 1e-5f);
    EXPECT_FALSE(medium.absorption(out, nullptr, set));
}

TEST(InteriorMedium, BlackColourAbsorbsFinitely)
{
    tovra_sdk::Node node = dielectric("mediumBlack", 0.0, 0.0, 0.0);
    MsaMedium medium;
    medium.transmittanceInput = node["transmittance"];
    medium.depth = 1.0f;
    medium.prepare(tovra_sdk::Node());
    const WavelengthSet set = test::flatWavelengthSet();
    Lanes8 out;
    ASSERT_TRUE(medium.absorption(out, nullptr, set));
    // -ln 0 is infinite; the result is held at a finite 1e24.
    EXPECT_EQ(out[2], 1e24f);
}

TEST(InteriorMedium, ComplexIndexAbsorbsByItsExtinction)
{
    // One extinction value for each of the 256 wavelength bins, constant here so that the table
    // varies only with 1 / lambda: about 3.307 at the first bin and 1.733 at the last, with lambda
    // in metres.
    float k[256];
    for (float& v : k)
        v = 1e-7f;
    MsaMedium medium;
    medium.extinctionSource = k;
    medium.prepare(tovra_sdk::Node());
    EXPECT_TRUE(medium.enabled);
    // The negative value sets this case apart from the depth-driven ones, which give 0 or a
    // positive inverse. The medium is on without any transmittance input.
    EXPECT_EQ(medium.inverseDepth, -1.0f);
    // 4 pi k / lambda at bin 0 (380 nm).
    EXPECT_NEAR(medium.absorptionTable[0], 12.566371 * 1e-7 / 3.8e-7, 1e-3);
    EXPECT_NEAR(medium.absorptionTable[255], 12.566371 * 1e-7 / 7.25e-7, 1e-3);
}

TEST(InteriorMedium, ScatteringNodeUsesTheSceneScale)
{
    tovra_sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    tovra_sdk::Node settings = scene.settings();
    tovra_sdk::Node scattering = scene.createNode("scattering", "mediumScattering");
    ASSERT_FALSE(scattering.isNull());
    scattering["color"].set(math::RgbaT<double>{1.0, 1.0, 1.0, 1.0});
    scattering["albedo"].set(0.5);
    scattering["anisotropy"].set(1.5);
    tovra_sdk::Node node = scene.createNode("dielectric", "mediumScatteringHost");
    node["transmittance"].set(math::RgbaT<double>{1.0, 1.0, 1.0, 1.0});
    MsaMedium medium;
    medium.transmittanceInput = node["transmittance"];
    medium.depth = 1.0f;
    medium.prepare(scattering);
    // White transmittance alone would leave the medium off; here the scattering node switches it
    // on.
    ASSERT_TRUE(medium.enabled);
    // The input of 1.5 is limited to 1.
    EXPECT_FLOAT_EQ(medium.anisotropy, 1.0f);
    const math::VecT<3, double> s = scene.scale();
    // Ten divided by the mean absolute scale: a scale of (1, 1, 1) gives 10. The floor of 1e-8
    // keeps a zero scale finite, at 1e9.
    const double expectedUnit = 10.0 / std::max((std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0, 1e-8);
    EXPECT_DOUBLE_EQ(medium.unitScale, expectedUnit);
    const WavelengthSet set = test::flatWavelengthSet();
    Lanes8 sigmaS, sigmaT;
    ASSERT_TRUE(medium.scattering(sigmaS, set));
    ASSERT_TRUE(medium.absorption(sigmaT, nullptr, set));
    for (int k = 0; k < kLaneCount; ++k) {
        // Colour 1 times albedo 0.5 times the unit. The tolerance grows with the unit, so the
        // check is equally strict at any scene scale.
        EXPECT_NEAR(sigmaS[k], 0.5 * expectedUnit, 1e-4 * expectedUnit);
        // A white colour absorbs nothing: extinction is the scattering.
        EXPECT_NEAR(sigmaT[k], sigmaS[k], 1e-3f * sigmaS[k]);
    }
    (void)settings;
}

} // namespace
} // namespace ox::tovra
