// Set-up of the microfacet lobe: parse from nodes by role, the smoothness
// range, the dispersive index table, the path-roughness rule of the per-sample
// set-up, the conductor's diffuse stand-in, and the interior medium handed to
// the shading record.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

using test::MsaLobeSetup;
using Kind = MsaLobeSetup::Kind;

// One scene serves every test here. It is built on the first call and never deleted, so nodes made
// from it stay valid until the process ends. The check on loadDefs sits inside the static
// initializer, so it runs once and a failure is reported in whichever test called first.
tovra_sdk::Scene& definedScene()
{
    static tovra_sdk::Scene* scene = [] {
        auto* s = new tovra_sdk::Scene();
        EXPECT_TRUE(s->loadDefs(String()));
        return s;
    }();
    return *scene;
}

// The static counter gives each node a name of its own, which matters because all nodes end up in
// the same shared scene.
tovra_sdk::Node makeNode(const char* type)
{
    static int counter = 0;
    const std::string name = std::string("msaSetup") + std::to_string(counter++);
    tovra_sdk::Node node = definedScene().createNode(type, name.c_str());
    EXPECT_FALSE(node.isNull());
    return node;
}

// Role 0 differs from the others only in ownIor, which stays 0. The index table is filled from
// "ior" for that role too.
TEST(MsaParse, CoatRolesAndTheirOwnIndex)
{
    tovra_sdk::Node layer = makeNode("layer");
    layer["ior"].set(1.6);
    struct Row {
        u32 role;
        bool ownIndex;
    };
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{2, true}, Row{4, true}}) {
        BsdfMSA bsdf;
        bsdf.parse(layer, row.role);
        EXPECT_TRUE(bsdf.transmits()) << row.role;
        EXPECT_EQ(bsdf.hasOwnIndex(), row.ownIndex) << row.role;
        EXPECT_EQ(bsdf.transmitsWithoutOwnIndex(), !row.ownIndex) << row.role;
        EXPECT_FLOAT_EQ(bsdf.ownIor, row.ownIndex ? 1.6f : 0.0f);
        EXPECT_TRUE(bsdf.multiScattering);
        EXPECT_FLOAT_EQ(bsdf.ggx.nTable[17], 1.6f);
    }
    // Roles past 4 leave the lobe as it was.
    BsdfMSA bsdf;
    // The 7 is a marker no parse here would produce, so finding it again shows that the call wrote
    // nothing.
    bsdf.ownIor = 7.0f;
    bsdf.parse(layer, 5);
    EXPECT_FLOAT_EQ(bsdf.ownIor, 7.0f);
    EXPECT_FALSE(bsdf.transmits());
}

TEST(MsaParse, ConstantRoughnessFixesTheSmoothnessRange)
{
    tovra_sdk::Node node = makeNode("dielectric");
    // Anisotropy 5/6 and roughness sqrt(0.08) give the pair (0.2, 0.4).
    node["roughness"].set(100.0 * std::sqrt(0.08));
    node["anisotropy"].set(100.0 * 5.0 / 6.0);
    BsdfMSA bsdf;
    bsdf.parse(node, BsdfMSA::Substrate);
    EXPECT_NEAR(bsdf.ggx.roughness[0], 0.2f, 1e-5f);
    EXPECT_NEAR(bsdf.ggx.roughness[1], 0.4f, 1e-5f);
    EXPECT_NEAR(bsdf.minSmoothness(), 0.6f, 1e-5f);
    EXPECT_NEAR(bsdf.maxSmoothness(), 0.8f, 1e-5f);

    // The same lobe is parsed again, so each parse has to replace the earlier roughness. Zero is
    // raised to 0.001, which keeps the roughness positive, and 100 percent maps to 1.
    node["roughness"].set(0.0);
    node["anisotropy"].set(0.0);
    bsdf.parse(node, BsdfMSA::Substrate);
    EXPECT_FLOAT_EQ(bsdf.ggx.roughness[0], 0.001f);
    node["roughness"].set(100.0);
    bsdf.parse(node, BsdfMSA::Substrate);
    EXPECT_FLOAT_EQ(bsdf.ggx.roughness[1], 1.0f);
}

TEST(MsaParse, DielectricDepthAndMedium)
{
    tovra_sdk::Node node = makeNode("dielectric");
    // The lobe stores a hundredth of the node's depth, so 250 becomes 2.5.
    node["depth"].set(250.0);
    node["transmittance"].set(math::RgbaT<double>{0.5, 0.5, 0.5, 1.0});
    BsdfMSA bsdf;
    bsdf.parse(node, BsdfMSA::Substrate);
    EXPECT_FLOAT_EQ(bsdf.medium.depth, 2.5f);
    EXPECT_TRUE(bsdf.medium.enabled);
    EXPECT_FLOAT_EQ(bsdf.ownIor, 0.0f);
    EXPECT_TRUE(bsdf.transmitsWithoutOwnIndex());
    EXPECT_TRUE(bsdf.multiScattering);
}

TEST(MsaParse, ConductorFromAColour)
{
    tovra_sdk::Node node = makeNode("conductor");
    node["reflectance"].set(math::RgbaT<double>{0.9, 0.9, 0.9, 1.0});
    BsdfMSA bsdf;
    bsdf.parse(node, BsdfMSA::Substrate);
    EXPECT_FALSE(bsdf.transmits());
    EXPECT_EQ(bsdf.ggx.reflectanceMode, 1);
    EXPECT_FALSE(bsdf.colourConnected());
    // The tables give back the colour at normal incidence.
    Lanes8 n = Lanes8::splat(bsdf.ggx.nTable[100]), k = Lanes8::splat(bsdf.ggx.kTable[100]), f0;
    conductorF0(f0, n, k);
    EXPECT_NEAR(f0[0], 0.9f, 1e-3f);
}

TEST(MsaParse, ComplexSpectrumDecidesConductorOrDielectric)
{
    // Five samples in range; k >= 0.01 everywhere, then one bin below.
    const double nPairs[] = {380, 1.5, 450, 1.5, 550, 1.5, 650, 1.5, 725, 1.5};
    // The arrays hold wavelength and value in turn, and the counts passed along are numbers of
    // pairs, not of doubles.
    const double kMetal[] = {380, 2.0, 725, 2.0};
    ComplexIorSpectrum spectrum;
    ASSERT_TRUE(spectrum.set(nPairs, 5, kMetal, 2));
    EXPECT_FALSE(complexIorIsDielectric(nPairs, 5, kMetal, 2));
    const double kGlass[] = {380, 0.005, 725, 2.0};
    EXPECT_TRUE(complexIorIsDielectric(nPairs, 5, kGlass, 2));

    // Both lobes are set up from the same k = 2 spectrum, yet only the second transmits. The
    // set-up method fixes the kind of lobe, so a caller has to ask complexIorIsDielectric first.
    BsdfMSA conductor;
    conductor.setupConductorIor(spectrum, {}, {}, {}, {}, false);
    EXPECT_FALSE(conductor.transmits());
    BsdfMSA glass;
    glass.setupDielectricIor(spectrum, {}, {}, {}, {}, false);
    EXPECT_TRUE(glass.transmits());
    // The interior absorbs by k: 4 pi k / lambda.
    EXPECT_EQ(glass.medium.inverseDepth, -1.0f);
    // The wavelength is in metres: at 380 nm, 4 pi * 2 / 3.8e-7 is about 6.61e7. The tolerance is
    // scaled by the same value, because an absolute one would mean nothing at this size.
    EXPECT_NEAR(glass.medium.absorptionTable[0], 12.566371 * 2.0 / 3.8e-7, 1e-6 * 12.566371 * 2.0 / 3.8e-7);
}

// A larger pathSmoothness makes the lobe rougher. The result is not simply the larger of the two
// inputs: 0.7 with 0.8 gives 0.832, and 0.3 with 0.05 gives 0.172, below the path's value.
TEST(MsaSetupLobe, PathRoughnessRule)
{
    struct Row {
        float path, lobe, expected;
    };
    const Row rows[] = {{0.7f, 0.2f, 0.7f},   {0.7f, 0.6f, 0.748f}, {0.7f, 0.8f, 0.832f},
                        {0.7f, 0.99f, 1.0f},  {0.05f, 0.01f, 0.05f}, {0.3f, 0.05f, 0.1f + 0.36f * 0.2f}};
    for (const Row& row : rows) {
        MsaLobeSetup setup(Kind::Dielectric, row.lobe, row.lobe, 1.5f);
        setup.record.pathSmoothness = row.path;
        setup.setup(nullptr);
        EXPECT_NEAR(setup.lobe.roughness[0], row.expected, 1e-5f) << row.path << " " << row.lobe;
        // Specularity follows the lobe's own roughness and ignores the path: a lobe of 0.2 gives
        // 0.802 even though its roughness was raised to 0.7.
        EXPECT_NEAR(setup.lobe.specularity, 1.0f - 0.99f * row.lobe, 1e-6f);
    }
}

TEST(MsaSetupLobe, RoughPathTurnsAColourConductorDiffuse)
{
    tovra_sdk::Node node = makeNode("conductor");
    node["reflectance"].set(math::RgbaT<double>{0.6, 0.6, 0.6, 1.0});
    MsaLobeSetup setup(Kind::Conductor, 0.3f, 0.3f, 0.2f, 1.0f, 3.0f);
    // Parsing replaces the constants given to the constructor. The lobe context changes only when
    // setup() runs again, after the record's fields are set.
    setup.bsdf.parse(node, BsdfMSA::Substrate);
    setup.record.pathSmoothness = 1.0f;
    setup.record.detailWeight = 0.0f;
    setup.setup(nullptr);
    EXPECT_EQ(setup.lobe.diffuse, 1);
    // In the diffuse case ownEta carries the colour instead of an index.
    EXPECT_NEAR(setup.lobe.ownEta[3], 0.6f, 1e-5f);
    // This is 1 - 0.99 * 1 in float. The lobe's own 0.3 would have given about 0.703, so the lobe
    // counts as fully rough.
    EXPECT_FLOAT_EQ(setup.lobe.specularity, 0.00999999f);

    // The diffuse stand-in: cosine sampling, weight = colour.
    StandardRandomManager random(1, 1);
    BsdfSample s;
    Lanes8 R;
    setup.bsdf.sampleLobe(s, R, random, setup.lobe, math::Vec3f(0.0f, 0.0f, 1.0f));
    ASSERT_GT(s.pdf, 0.0f);
    EXPECT_NEAR(s.pdf, s.direction.z * 0.31830987f, 1e-6f);
    EXPECT_NEAR(s.weight[0], 0.6f, 1e-5f);

    // With detail weight the lobe stays specular but fully rough.
    setup.record.detailWeight = 0.5f;
    setup.setup(nullptr);
    EXPECT_EQ(setup.lobe.diffuse, 0);
    EXPECT_FLOAT_EQ(setup.lobe.roughness[0], 1.0f);
    EXPECT_EQ(setup.lobe.kappaRef, &setup.lobe.ownKappa);
}

TEST(MsaSetupLobe, InteriorMediumReachesTheRecord)
{
    tovra_sdk::Node node = makeNode("dielectric");
    node["depth"].set(200.0);
    node["transmittance"].set(math::RgbaT<double>{0.5, 0.5, 0.5, 1.0});
    MsaLobeSetup setup(Kind::Dielectric, 0.3f, 0.3f, 1.5f);
    setup.bsdf.parse(node, BsdfMSA::Substrate);
    setup.setup(nullptr);
    ASSERT_EQ(setup.record.absorptionLanes, &setup.lobe.tint);
    // The depth of 200 is stored as 2, and the absorption is -ln(0.5) / 2 = 0.34657. The record
    // points into the lobe context, which must therefore outlive it.
    EXPECT_NEAR(setup.lobe.tint[2], 0.34657359f, 2e-6f);
    EXPECT_EQ(setup.record.mediumKind, kMediumNone);
    EXPECT_EQ(setup.record.scatteringLanes, nullptr);
    // The index is the parsed node's, which this test leaves unset, and not the 1.5 passed to the
    // constructor.
    EXPECT_FLOAT_EQ(setup.lobe.ownEta[0], 1.51f);
    EXPECT_EQ(setup.lobe.innerEta, &setup.lobe.ownEta);

    // A given inner index: no medium in the record.
    Lanes8 inner = Lanes8::splat(1.33f);
    setup.setup(&inner);
    // The first set-up had left a pointer to the tint here, so null means that it was cleared.
    EXPECT_EQ(setup.record.absorptionLanes, nullptr);
    EXPECT_EQ(setup.lobe.innerEta, &setup.inner);
}

} // namespace
} // namespace ox::tovra
