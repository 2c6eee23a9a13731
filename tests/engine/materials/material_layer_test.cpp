// The layered material's construction from real nodes: retrieving a
// material's layer, the configuration each node type builds, the coat that
// is dropped, priorities, the failures and their messages, the sheet's
// translucency, and the layer medium's tables after prepare.

#include <cmath>
#include <string>

#include "layered_material_support.h"
#include "log_capture_support.h"
#include "material_test_support.h"

#include "engine/materials/layer_inputs.h"
#include "engine/materials/material_layer.h"

namespace material_test {
namespace {

using ox::tovra::MaterialLayer;
using ox::tovra::retrieveLayer;
using RgbaD = ox::math::RgbaT<double>;

// Builds MaterialLayer objects from scene nodes and compares their fields with expected values.
// Inputs are set on the nodes first, because the constructor reads them to choose the layer, the
// inner lobe and the priority; prepare() then fills the absorption tables, so the table checks
// come after it. The last tests call the input-reading functions directly, since the table values
// rest on them. kLn2 is -ln(0.5), the absorption that a transmittance of 0.5 gives over a unit
// path.
constexpr float kLn2 = 0.693147182f;

TEST(RetrieveLayer, FindsTheLayerOfAMaterialOrTheLayerItself)
{
    Layered coated("conductor");
    EXPECT_EQ(retrieveLayer(coated.material.node), coated.layer.node);
    EXPECT_EQ(retrieveLayer(coated.layer.node), coated.layer.node);
    NodeScope sheet("sheet");
    EXPECT_EQ(retrieveLayer(sheet.node), sheet.node);
    NodeScope bare("orenNayar");
    EXPECT_FALSE(retrieveLayer(bare.node));

    // The capture opens after the lookups above, so the counts cover just the two refused nodes
    // below.
    log_capture::LogCapture log;
    EXPECT_FALSE(retrieveLayer(sdk::Node()));
    EXPECT_EQ(log.count("Cannot retrieve layer from null material."), 1);
    NodeScope scattering("scattering");
    EXPECT_FALSE(retrieveLayer(scattering.node));
    EXPECT_EQ(log.count("Cannot retrieve layer from node of type scattering."), 1);
}

struct KindCase {
    const char* name;
    const char* type;
    bool withLayer;
    bool layered;
    ox::u8 lobeSides;
    ox::u8 depthBase;
    ox::u8 subsurfaceBase;
    const char* inner; // "base", "subsurface", "orenNayar", "none"
};

class LayerKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(LayerKind, BuildsTheConfigurationOfItsNodeType)
{
    const KindCase c = GetParam();
    Layered n(c.type);
    // The link has to go before the constructor runs, since that is when the material looks for
    // its layer.
    if (!c.withLayer)
        n.material.in("layer").set(sdk::Node());
    MaterialLayer m(n.material.node);
    const ox::tovra::Bsdf* expected = innerNamed(m, c.inner);
    expectConfiguration(m, c.layered, c.lobeSides, expected);
    EXPECT_EQ(m.depthBase, c.depthBase);
    EXPECT_EQ(m.subsurfaceBase, c.subsurfaceBase);
    m.prepare();
    EXPECT_TRUE(m.prepared());
    if (c.layered) {
        // The record holds the base part, both lobe contexts and the rest of
        // the layered state.
        EXPECT_GE(m.stateSize,
                  sizeof(ox::tovra::ShadingRecord) + m.coat.lobeContextSize() + expected->lobeContextSize());
        EXPECT_EQ(m.stateSize, ox::tovra::layerStateSize(*expected));
        EXPECT_LE(m.stateSize, sizeof(MaterialLayer::Record));
        // The two lobes' values multiply, so with 0.5 for the inner lobe and 0.8 for the coat the
        // material reports 0.4.
        EXPECT_FLOAT_EQ(m.minSmoothness, expected->minSmoothness() * m.coat.minSmoothness());
    } else {
        EXPECT_EQ(m.stateSize, m.substrate.stateSize);
        EXPECT_EQ(m.lobeSides, m.substrate.lobeSides);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, LayerKind,
    ::testing::Values(KindCase{"coatedConductor", "conductor", true, true, 1, 0, 0, "base"},
                      // A dielectric substrate has a depth: the coat sits over its medium.
                      KindCase{"coatedDielectric", "dielectric", true, true, 7, 1, 0, "base"},
                      KindCase{"coatedSubsurface", "subsurface", true, true, 3, 0, 1, "subsurface"},
                      KindCase{"coatedOrenNayar", "orenNayar", true, true, 1, 0, 0, "orenNayar"},
                      KindCase{"plainConductor", "conductor", false, false, 1, 0, 0, "none"},
                      KindCase{"plainDielectric", "dielectric", false, false, 7, 0, 0, "none"},
                      KindCase{"plainSubsurface", "subsurface", false, false, 2, 0, 0, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerConstruction, UselessCoatIsDroppedExceptOnASheet)
{
    // Zero coverage makes the coat useless, so the material falls back to its plain substrate: one
    // lobe, no inner lobe, and the priority of 4 as set. This does not count as a failed build.
    Layered n("dielectric");
    n.material.in("priority").set(4);
    n.layer.in("surfaceOpacity").set(0.0);
    MaterialLayer m(n.material.node);
    EXPECT_FALSE(m.hasLayer());
    EXPECT_FALSE(m.buildFailed);
    EXPECT_EQ(m.lobeCount, 1);
    EXPECT_EQ(m.priority, 4);
    EXPECT_EQ(m.innerBsdf, nullptr);

    // A sheet has no substrate to fall back on, so the coat stays even at zero coverage and the
    // base lobe serves as the inner one.
    NodeScope sheet("sheet");
    sheet.in("surfaceOpacity").set(0.0);
    MaterialLayer s(sheet.node);
    EXPECT_TRUE(s.hasLayer());
    EXPECT_EQ(s.hasSubstrate, 0);
    EXPECT_EQ(s.lobeSides, 7);
    EXPECT_EQ(s.innerBsdf, &s.base);
}

TEST(LayerConstruction, LayeredPriorityIsStoredAsReadAndPlainComesFromTheSubstrate)
{
    // The same check on MaterialStd expects 1000000 as its second number; here 5000000 comes back,
    // because this class does not clamp a layered priority.
    expectKeptPriority<MaterialLayer>(5000000, 5000000);
}

TEST(LayerConstruction, FailuresLogTheirMessage)
{
    // A failed build still prepares without harm.
    const auto preparesHarmlessly = [](MaterialLayer& m, const sdk::Node&) {
        // prepared() turns true even after a failed build, so it says nothing about success;
        // buildFailed does.
        m.prepare();
        EXPECT_TRUE(m.prepared());
        EXPECT_EQ(m.hasMedium, 0);
    };
    expectRefusedNodeTypes<MaterialLayer>(preparesHarmlessly);
    {
        // A complex sheet without coverage has neither layer nor substrate.
        NodeScope n("complexSheet");
        ASSERT_TRUE(n.node);
        n.in("surfaceOpacity").set(0.0);
        // The constructor logs the message, so the capture has to exist before the material.
        log_capture::LogCapture log;
        MaterialLayer m(n.node);
        EXPECT_EQ(log.count("Cannot render base material with no layers."), 1);
        EXPECT_TRUE(m.buildFailed);
        preparesHarmlessly(m, n.node);
    }
    // With coverage the complex sheet is a coat over an inner lobe.
    NodeScope sheet("complexSheet");
    MaterialLayer m(sheet.node);
    EXPECT_FALSE(m.buildFailed);
    EXPECT_TRUE(m.hasLayer());
    EXPECT_EQ(m.lobeSides, 1);
}

TEST(LayerConstruction, SheetTranslucencyFollowsItsMedium)
{
    // Under inherit the sheet is opaque only when albedo and coverage are both full: an albedo of
    // 0.5 or a coverage of 50 per cent lets light through. Under ignore the 50 per cent no longer
    // counts.
    struct Case {
        double albedo;
        const char* mode;
        double surfaceOpacity;
        bool translucent;
    } cases[] = {
        {1.0, "inherit", 100.0, false}, {0.5, "inherit", 100.0, true}, {1.0, "inherit", 50.0, true},
        {1.0, "ignore", 50.0, false},   {1.0, "opaque", 100.0, true}, // no scattering node in mode 3
    };
    for (const Case& c : cases) {
        NodeScope sheet("sheet");
        NodeScope scattering("scattering");
        sheet.in("scattering").set(scattering.node);
        scattering.in("albedo").set(c.albedo);
        sheet.in("mediumOpacity").set(c.mode);
        sheet.in("surfaceOpacity").set(c.surfaceOpacity);
        MaterialLayer m(sheet.node);
        EXPECT_EQ(m.translucent(), c.translucent) << c.albedo << " " << c.mode << " " << c.surfaceOpacity;
    }
}

TEST(LayerConstruction, PrepareFillsTheMediumTables)
{
    // A transmittance of 0.5 gives ln 2 when the inner lobe transmits and half of it over a
    // conductor: two crossings at 0.3466 multiply to exp(-0.6931) = 0.5. Opaque replaces white by
    // the strongest absorption, 27.631021, or half of that over the conductor.
    struct Case {
        const char* type;
        const char* mode;
        double grey;
        bool hasMedium;
        float absorption;
    } cases[] = {
        {"conductor", "opaque", 1.0, true, 13.8155105f},
        {"dielectric", "opaque", 1.0, true, 27.631021f}, // the inner lobe transmits
        {"conductor", "inherit", 0.5, true, 0.5f * kLn2},
        {"dielectric", "inherit", 0.5, true, kLn2},
        {"conductor", "disabled", 0.5, false, 0.0f},
        {"conductor", "inherit", 1.0, false, 0.0f},
    };
    for (const Case& c : cases) {
        Layered n(c.type);
        n.layer.in("mediumOpacity").set(c.mode);
        n.layer.in("transmittance").set(RgbaD(c.grey, c.grey, c.grey, 1.0));
        MaterialLayer m(n.material.node);
        m.prepare();
        ASSERT_TRUE(m.hasLayer());
        EXPECT_EQ(m.hasMedium, c.hasMedium ? 1 : 0) << c.type << " " << c.mode;
        if (c.hasMedium) {
            // A grey transmittance gives the same value in each bin, so one bin stands for the
            // table and the mean must equal it. The tolerance is relative: about 0.0028 at 13.8.
            EXPECT_NEAR(m.absorptionTable[77], c.absorption, 2e-4f * c.absorption) << c.type << " " << c.mode;
            EXPECT_NEAR(m.meanAbsorption, c.absorption, 2e-4f * c.absorption);
        }
    }
}

TEST(LayerInputs, AbsorptionOfTransmittanceIsFiniteAndNeverNegative)
{
    // Absorption is -ln(t) with t held between 1e-12 and 1, and -ln(1e-12) = 27.631021. So 1e-13,
    // zero and negative values meet at that ceiling, and values above 1 give 0. NaN must land on
    // the ceiling too, which a clamp does only if its failed comparisons pick the lower bound.
    const float nan = std::nanf("");
    struct Case {
        float t, a;
    } cases[] = {{1.0f, 0.0f}, {0.5f, kLn2}, {0.0f, 27.631021f}, {1e-13f, 27.631021f},
                 {nan, 27.631021f}, {2.0f, 0.0f}, {INFINITY, 0.0f}, {-1.0f, 27.631021f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ox::tovra::absorptionOfTransmittance(c.t), c.a) << c.t;
}

TEST(LayerInputs, CoverageAndModeReading)
{
    NodeScope layer("layer");
    struct Case {
        const char* mode;
        ox::u32 expected;
    } modes[] = {{"inherit", 0}, {"Ignore", 1}, {"disabled", 2}, {"OPAQUE", 3}};
    // Names are matched without regard to case. The one node is read again after each change, so a
    // result kept from an earlier read would show.
    for (const Case& c : modes) {
        layer.in("mediumOpacity").set(c.mode);
        EXPECT_EQ(ox::tovra::mediumOpacityModeOf(layer.node), c.expected) << c.mode;
    }
    struct Cov {
        double percent;
        float coverage;
    } covs[] = {{100.0, 1.0f}, {40.0, 0.4f}, {0.0, 0.0f}};
    for (const Cov& c : covs) {
        layer.in("surfaceOpacity").set(c.percent);
        EXPECT_FLOAT_EQ(ox::tovra::layerCoverage(layer.in("surfaceOpacity")), c.coverage);
    }
}

} // namespace
} // namespace material_test
