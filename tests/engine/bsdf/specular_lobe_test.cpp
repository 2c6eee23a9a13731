// The specular lobe's parameters: roughness, anisotropy and rotation folded
// from node inputs, the index table (constant, clamped, Cauchy curve from an
// Abbe number), the thin film, the path-roughness rule and the per-hit lobe
// state of conductors and dielectrics.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/specular_lobe.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/fresnel.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

tovra_sdk::Scene& definedScene()
{
    static tovra_sdk::Scene* scene = [] {
        auto* s = new tovra_sdk::Scene();
        EXPECT_TRUE(s->loadDefs(String()));
        return s;
    }();
    return *scene;
}

tovra_sdk::Node makeNode(const char* type)
{
    static int counter = 0;
    const std::string name = std::string("specularLobe") + std::to_string(counter++);
    tovra_sdk::Node node = definedScene().createNode(type, name.c_str());
    EXPECT_FALSE(node.isNull());
    return node;
}

// A dielectric lobe configured from a "dielectric" node's inputs.
MicrofacetGGX dielectricFrom(tovra_sdk::Node node, bool dispersion, bool noIor = false)
{
    MicrofacetGGX ggx;
    ggx.configureDielectric(node["roughness"], node["anisotropy"], node["rotation"], node["ior"], node["abbe"],
                            tovra_sdk::Node(), dispersion, noIor);
    return ggx;
}

TEST(SpecularLobe, ConstructedEmpty)
{
    const MicrofacetGGX ggx;
    EXPECT_EQ(ggx.roughness[0], FLT_MAX);
    EXPECT_EQ(ggx.roughness[1], FLT_MAX);
    EXPECT_EQ(ggx.nTable[0], -FLT_MAX);
    EXPECT_FALSE(ggx.hasComplexIor());
    EXPECT_TRUE(ggx.colorInput.isNull());
    EXPECT_TRUE(ggx.roughnessInput.isNull());
}

TEST(SpecularLobe, RoughnessFromPerCent)
{
    struct Row {
        double roughness, anisotropy, rotation;
        float rx, ry, angle;
    };
    const Row rows[] = {
        {0.0, 0.0, 0.0, 0.001f, 0.001f, 0.0f},
        {100.0, 0.0, 0.0, 1.0f, 1.0f, 0.0f},
        {50.0, 100.0, 90.0, 0.2812f, 0.8891f, 1.5707964f}, // h = 0.1^(1/4) = 0.5623
        {50.0, 0.0, 90.0, 0.5f, 0.5f, 0.0f},                // no anisotropy: the rotation stays 0
    };
    for (const Row& row : rows) {
        tovra_sdk::Node node = makeNode("dielectric");
        node["roughness"].set(row.roughness);
        node["anisotropy"].set(row.anisotropy);
        node["rotation"].set(row.rotation);
        const MicrofacetGGX ggx = dielectricFrom(node, false);
        SCOPED_TRACE(::testing::Message() << row.roughness << " " << row.anisotropy);
        EXPECT_NEAR(ggx.roughness[0], row.rx, 1e-4f);
        EXPECT_NEAR(ggx.roughness[1], row.ry, 1e-4f);
        EXPECT_NEAR(ggx.rotation, row.angle, 1e-6f);
        EXPECT_EQ(ggx.constantRoughness, 1);
        float pair[2];
        EXPECT_NEAR(ggx.evalRoughness(pair, nullptr), row.angle, 1e-6f);
        EXPECT_EQ(pair[0], ggx.roughness[0]);
        EXPECT_EQ(pair[1], ggx.roughness[1]);
    }
}

TEST(SpecularLobe, IndexClampsAndCauchyCurve)
{
    struct Row {
        double ior, abbe;
        bool dispersion;
        float bin0, bin128, bin255;
    };
    const Row rows[] = {
        {1.5, 50.0, true, 1.521177f, 1.502033f, 1.494886f},
        {1.5, 100.0, true, 1.5f, 1.5f, 1.5f}, // an Abbe number of 100 turns dispersion off
        {1.5, 50.0, false, 1.5f, 1.5f, 1.5f},
        {0.05, 59.0, false, 0.1f, 0.1f, 0.1f},
        {12.0, 59.0, false, 8.0f, 8.0f, 8.0f},
    };
    for (const Row& row : rows) {
        tovra_sdk::Node node = makeNode("dielectric");
        node["ior"].set(row.ior);
        node["abbe"].set(row.abbe);
        const MicrofacetGGX ggx = dielectricFrom(node, row.dispersion);
        SCOPED_TRACE(::testing::Message() << row.ior << " " << row.abbe << " " << row.dispersion);
        EXPECT_EQ(ggx.dielectric, 1);
        EXPECT_EQ(ggx.reflectanceMode, 0);
        EXPECT_NEAR(ggx.nTable[0], row.bin0, 2e-6f);
        EXPECT_NEAR(ggx.nTable[128], row.bin128, 2e-6f);
        EXPECT_NEAR(ggx.nTable[255], row.bin255, 2e-6f);
    }
    tovra_sdk::Node low = makeNode("dielectric");
    low["abbe"].set(3.0);
    EXPECT_FLOAT_EQ(dielectricFrom(low, true).abbe, 5.0f);
    // Without an index input the table marks "no index".
    EXPECT_EQ(dielectricFrom(low, false, true).nTable[77], -FLT_MAX);
}

TEST(SpecularLobe, ThinFilmRange)
{
    MicrofacetGGX ggx;
    ggx.readThinFilm(tovra_sdk::Node());
    EXPECT_EQ(ggx.filmThickness, 0.0f);
    EXPECT_EQ(ggx.filmThicknessMin, 0.0f);
    EXPECT_EQ(ggx.filmThicknessMax, 1000000.0f);
    // A thickness map with min 800 and max 200 maps every value to 800.
    ggx.setThinFilm(1.2f, 400.0f, 800.0f, 200.0f);
    EXPECT_EQ(ggx.filmThicknessMin, 800.0f);
    EXPECT_EQ(ggx.filmThicknessMax, 800.0f);
    ggx.setThinFilm(0.01f, 400.0f, -5.0f, 2e6f);
    EXPECT_EQ(ggx.filmIor, 0.1f);
    EXPECT_EQ(ggx.filmThicknessMin, 0.0f);
    EXPECT_EQ(ggx.filmThicknessMax, 1000000.0f);
    ggx.setThinFilm(9.0f, 400.0f, 0.0f, 1.0f);
    EXPECT_EQ(ggx.filmIor, 8.0f);

    tovra_sdk::Node film = makeNode("thinFilm");
    film["thickness"].set(250.0);
    film["ior"].set(1.4);
    ggx.readThinFilm(film);
    EXPECT_FLOAT_EQ(ggx.filmThickness, 250.0f);
    EXPECT_FLOAT_EQ(ggx.filmIor, 1.4f);
    EXPECT_EQ(ggx.filmThicknessMax, 1.0f);
}

TEST(SpecularLobe, PathRoughnessRule)
{
    struct Row {
        float path, lobe, expected;
    };
    const Row rows[] = {
        {0.7f, 0.2f, 0.7f}, {0.7f, 0.6f, 0.748f}, {0.7f, 0.8f, 0.832f}, {0.7f, 0.99f, 1.0f},
        {0.05f, 0.01f, 0.05f}, {0.05f, 0.3f, 0.3f}, {0.0f, 0.3f, 0.3f},
        // 0.1 < a <= 0.5: at least 0.1, pulled towards a by (2a)^2.
        {0.3f, 0.05f, 0.64f * 0.1f + 0.36f * 0.3f}, {0.3f, 0.4f, 0.4f},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(regulariseRoughness(row.lobe, row.path), row.expected, 1e-5f) << row.path << " " << row.lobe;
}

TEST(SpecularLobe, ConductorFromReflectanceCapsAtOneBelowOne)
{
    const WavelengthSet set = test::flatWavelengthSet();
    Lanes8 n, k, f0;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    conductorFromReflectance(set, n, k, white);
    conductorF0(f0, n, k);
    for (int l = 0; l < kLaneCount; ++l) {
        EXPECT_TRUE(std::isfinite(n[l]) && std::isfinite(k[l]));
        EXPECT_NEAR(f0[l], 0.999f, 1e-4f);
    }
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    conductorFromReflectance(set, n, k, grey);
    conductorF0(f0, n, k);
    EXPECT_NEAR(f0[3], 0.5f, 1e-4f);
}

struct LobeStateFixture {
    WavelengthSet set = test::flatWavelengthSet();
    ShadingRecord record;
    Lanes8 outer = Lanes8::splat(1.0f);
    SpecularLobeState state;

    LobeStateFixture()
    {
        record.wavelengths = &set;
        record.detailWeight = 1.0f;
        state.context = &record;
    }
};

TEST(SpecularLobe, DielectricStateLanes)
{
    LobeStateFixture f;
    MicrofacetGGX ggx;
    ggx.dielectric = 1;
    ggx.roughness[0] = ggx.roughness[1] = 0.3f;
    ggx.constantRoughness = 1;
    ggx.dispersion = 1;
    ggx.abbe = 50.0f;
    ggx.setConstantIor(1.5f);
    ggx.setupLobeState(f.state, &f.outer, nullptr, 3);
    EXPECT_EQ(f.state.k, nullptr);
    EXPECT_EQ(f.state.etaIn, &f.state.n);
    EXPECT_EQ(f.state.etaOut, &f.outer);
    EXPECT_EQ(f.state.lane, 3);
    EXPECT_NEAR(f.state.specularity, 1.0f - 0.99f * 0.3f, 1e-6f);
    for (int l = 0; l < kLaneCount; ++l) {
        EXPECT_EQ(f.state.n[l], ggx.nTable[f.set.bin[l]]);
        EXPECT_EQ(f.state.n[l], ggx.iorAt(f.set, static_cast<u8>(l)));
    }
    EXPECT_GT(f.state.n[0], f.state.n[7]); // blue bends more

    // No index: the inside takes the outside's lanes.
    MicrofacetGGX matched;
    matched.dielectric = 1;
    matched.roughness[0] = matched.roughness[1] = 0.3f;
    matched.constantRoughness = 1;
    f.outer = Lanes8::splat(1.33f);
    matched.setupLobeState(f.state, &f.outer, nullptr, 0);
    EXPECT_EQ(f.state.n[5], 1.33f);

    // An override replaces the inside lanes.
    const Lanes8 other = Lanes8::splat(1.7f);
    ggx.setupLobeState(f.state, &f.outer, &other, 0);
    EXPECT_EQ(f.state.etaIn, &other);
}

TEST(SpecularLobe, RoughPathOverrideOfConductors)
{
    LobeStateFixture f;
    MicrofacetGGX ggx;
    ggx.dielectric = 0;
    ggx.roughness[0] = ggx.roughness[1] = 0.2f;
    ggx.constantRoughness = 1;
    for (int i = 0; i < 256; ++i) {
        ggx.nTable[i] = 0.2f;
        ggx.kTable[i] = 3.0f;
    }
    f.record.pathSmoothness = 1.0f;
    f.record.detailWeight = 1.0f;
    ggx.setupLobeState(f.state, &f.outer, nullptr, 0);
    EXPECT_EQ(f.state.presetReflectance, 0);
    EXPECT_FLOAT_EQ(f.state.specularity, 0.01f);
    EXPECT_EQ(f.state.roughness[0], 1.0f);
    EXPECT_EQ(f.state.roughness[1], 1.0f);
    EXPECT_EQ(f.state.n[2], 0.2f);
    EXPECT_EQ(f.state.k, &f.state.kValues);
    EXPECT_EQ(f.state.kValues[2], 3.0f);

    // With no loss blend the lobe becomes its colour (an empty colour input
    // reads as the default colour, whatever it is, clamped to [0, 1]).
    f.record.detailWeight = 0.0f;
    ggx.setupLobeState(f.state, &f.outer, nullptr, 0);
    EXPECT_EQ(f.state.presetReflectance, 1);
    for (int l = 0; l < kLaneCount; ++l)
        EXPECT_TRUE(f.state.n[l] >= 0.0f && f.state.n[l] <= 1.0f);

    // A dielectric never takes the override.
    ggx.dielectric = 1;
    ggx.setConstantIor(1.5f);
    ggx.setupLobeState(f.state, &f.outer, nullptr, 0);
    EXPECT_EQ(f.state.presetReflectance, 0);
    EXPECT_EQ(f.state.roughness[0], 1.0f); // the path rule: a = 1 makes every lobe fully rough
}

TEST(SpecularLobe, ConductorColourConfiguration)
{
    tovra_sdk::Node node = makeNode("conductor");
    node["reflectance"].set(math::RgbaT<double>{0.8, 0.8, 0.8, 1.0});
    node["roughness"].set(40.0);
    MicrofacetGGX ggx;
    ggx.configureReflectance(node["reflectance"], node["roughness"], node["anisotropy"], node["rotation"],
                             tovra_sdk::Node());
    EXPECT_EQ(ggx.dielectric, 0);
    EXPECT_EQ(ggx.reflectanceMode, 1);
    EXPECT_EQ(ggx.dispersion, 0);
    EXPECT_NEAR(ggx.roughness[0], 0.4f, 1e-6f);
    Lanes8 n = Lanes8::splat(ggx.nTable[60]), k = Lanes8::splat(ggx.kTable[60]), f0;
    conductorF0(f0, n, k);
    EXPECT_NEAR(f0[0], 0.8f, 2e-3f);
}

} // namespace
} // namespace ox::tovra
