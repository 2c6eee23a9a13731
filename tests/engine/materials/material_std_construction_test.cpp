// The standard material's construction and shading set-up, from real nodes:
// which configuration each node type builds, priorities and flags, the
// failures and their messages, the layer medium's tables by medium-opacity
// mode, re-parsing, the layer path probability and the medium event, what
// begin-shading draws and sets up, shadow-ray opacity, the interior queries,
// the albedo, the clear fraction and the medium record, and the guards that
// keep degenerate layers finite.

#include <cmath>
#include <limits>
#include <string>

#include "layered_material_support.h"
#include "log_capture_support.h"
#include "material_test_support.h"

#include "engine/materials/layer_inputs.h"
#include "engine/materials/material_std.h"
#include "engine/materials/medium_record.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"

namespace material_test {
namespace {

using ox::tovra::EvaluateContext;
using ox::tovra::MaterialStd;
using ox::tovra::MediumRecord;
using ox::tovra::MsaLobeContext;
using ox::tovra::StandardRandomManager;
using ox::tovra::StdLayerMedium;
using ox::tovra::StdMediumEvent;
using ox::tovra::StdSampleState;
using ox::tovra::WavelengthSet;
using RgbaD = ox::math::RgbaT<double>;

// Builds MaterialStd objects from scene nodes and follows them through prepare() to shading,
// shadow-ray and interior queries. Inputs are set before the material is constructed; a later
// change takes effect through parse(), and prepare() must follow to refill the tables. Shaded
// carries most shading tests: it owns the prepared material, the record and the data handed to
// that record, and begin() starts the record afresh. Some tests then alter the sample state to
// force one path. The path and event tests do without the tables and fill a StdLayerMedium by
// hand.
constexpr float kLn2 = 0.693147182f;

// A prepared material of a node with a record begun at wo.
struct Shaded {
    // Preparing here means that the tables are filled before begin(), which takes its medium from
    // them. A node whose build fails is accepted as well; begin() then returns false.
    explicit Shaded(const sdk::Node& node) : material(node) { material.prepare(); }

    // A null random manager is allowed where the coat has full coverage, since nothing is drawn
    // then. A null far stands for no index on the far side.
    bool begin(ox::tovra::RandomManager* random, const Vec3f& wo = Vec3f(0, 0, 1), const Lanes8* far = nullptr)
    {
        prepareRecord(record, &context, &set);
        // Clearing the flags keeps those of an earlier begin() out of the next check; the sheet
        // test begins the same record twice.
        record.recordFlags = 0;
        // The state keeps the address of near rather than a copy, as the pointer checks below
        // show, so a Shaded must stay in place between begin() and those checks.
        return material.beginShading(record, random, wo, Vec3f(0, 0, 1), &near, far, 0, 0);
    }
    StdSampleState& state() { return MaterialStd::sampleState(record); }

    MaterialStd material;
    MaterialStd::Record record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 near = Lanes8::splat(1.0f);
};

// ---- which configuration each node type builds ---------------------------------------

struct KindCase {
    const char* name;
    const char* type;
    bool withLayer;
    // One per cent is enough to tell a rough coat from a smooth one: the coated subsurface case
    // goes from lobeSides 2 to 3.
    float coatRoughness; // per cent
    bool layered;
    ox::u8 lobeSides;
    ox::u8 hasSubstrate;
    const char* inner; // "base", "subsurface", "orenNayar"
};

class StdKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(StdKind, BuildsTheConfigurationOfItsNodeType)
{
    const KindCase c = GetParam();
    Layered n(c.type);
    if (!c.withLayer)
        n.material.in("layer").set(sdk::Node());
    n.layer.in("roughness").set(double(c.coatRoughness));
    MaterialStd m(n.material.node);
    const ox::tovra::Bsdf* inner = innerNamed(m, c.inner);
    // Plain materials have an inner lobe here too, so each case must name a real one; it is
    // dereferenced below.
    ASSERT_NE(inner, nullptr) << c.inner;
    expectConfiguration(m, c.layered, c.lobeSides, inner);
    EXPECT_EQ(m.hasSubstrate, c.hasSubstrate);
    // The coat is not built over a dielectric, so no case has the depth offset of 1 that
    // MaterialLayer gives its coated dielectric.
    EXPECT_EQ(m.depthBase, 0);
    m.prepare();
    EXPECT_TRUE(m.prepared());
    EXPECT_GE(m.stateSize, sizeof(ox::tovra::ShadingRecord) + inner->lobeContextSize());
    EXPECT_LE(m.stateSize, sizeof(MaterialStd::Record));
}

INSTANTIATE_TEST_SUITE_P(
    Types, StdKind,
    ::testing::Values(KindCase{"coatedConductor", "conductor", true, 0, true, 1, 1, "base"},
                      KindCase{"plainConductor", "conductor", false, 0, false, 1, 1, "base"},
                      // A layer over a dielectric is not built: the plain dielectric.
                      KindCase{"coatedDielectric", "dielectric", true, 0, false, 7, 1, "base"},
                      KindCase{"coatedOrenNayar", "orenNayar", true, 0, true, 1, 1, "orenNayar"},
                      KindCase{"plainOrenNayar", "orenNayar", false, 0, false, 1, 1, "orenNayar"},
                      KindCase{"smoothCoatSubsurface", "subsurface", true, 0, true, 2, 1, "subsurface"},
                      KindCase{"roughCoatSubsurface", "subsurface", true, 1, true, 3, 1, "subsurface"},
                      KindCase{"plainSubsurface", "subsurface", false, 0, false, 2, 1, "subsurface"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StdConstruction, SheetIsALayerWithoutSubstrate)
{
    NodeScope sheet("sheet");
    MaterialStd m(sheet.node);
    EXPECT_FALSE(m.buildFailed);
    EXPECT_TRUE(m.hasLayer());
    EXPECT_EQ(m.layerNode, sheet.node);
    EXPECT_EQ(m.hasSubstrate, 0);
    EXPECT_EQ(m.innerBsdf, &m.base);
    EXPECT_EQ(m.lobeSides, 7);
    // The default index; the shadow-ray test below builds its expected Fresnel loss on 1.51.
    EXPECT_FLOAT_EQ(m.coat.ownIor, 1.51f);
}

// ---- priorities and flags ------------------------------------------------------------

TEST(StdConstruction, AutoBooleanDielectricGivesWayAndAConductorIgnoresIt)
{
    NodeScope glass("dielectric");
    glass.in("priority").set(3);
    glass.in("autoBoolean").set(true);
    MaterialStd m(glass.node);
    // The flag lowers the priority by 50000000: 3 - 50000000 = -49999997.
    EXPECT_EQ(m.priority, -49999997);
    EXPECT_TRUE(m.flags & ox::tovra::kMaterialAutoBoolean);

    // Switched off, a re-parse restores the priority and drops the flag.
    glass.in("autoBoolean").set(false);
    // The priority is worked out from the node's input again, not from the stored value, so the
    // lowered -49999997 leaves no trace.
    EXPECT_TRUE(m.parse());
    EXPECT_EQ(m.priority, 3);
    EXPECT_FALSE(m.flags & ox::tovra::kMaterialAutoBoolean);

    NodeScope metal("conductor");
    metal.in("priority").set(3);
    MaterialStd c(metal.node);
    EXPECT_EQ(c.priority, 3);
    EXPECT_FALSE(c.flags & ox::tovra::kMaterialAutoBoolean);
}

TEST(StdConstruction, PriorityIsClampedForPlainAndLayeredMaterials)
{
    // A requested 5000000 is held at 1000000, with or without a layer.
    expectKeptPriority<MaterialStd>(5000000, 1000000);
}

TEST(StdConstruction, SmoothPlainDielectricIsClear)
{
    struct Case {
        double roughness;
        bool clear;
    } cases[] = {{0.0, true}, {30.0, false}};
    for (const Case& c : cases) {
        NodeScope glass("dielectric");
        glass.in("roughness").set(c.roughness);
        MaterialStd m(glass.node);
        EXPECT_EQ((m.flags & ox::tovra::kMaterialClear) != 0, c.clear) << c.roughness;
        EXPECT_EQ(m.clearFraction(nullptr), c.clear ? 1.0f : 0.0f);
    }
    // Smoothness alone is not enough: a conductor at zero roughness lets no light through and must
    // not be marked clear.
    NodeScope metal("conductor");
    metal.in("roughness").set(0.0);
    MaterialStd m(metal.node);
    EXPECT_EQ(m.clearFraction(nullptr), 0.0f);
    EXPECT_FALSE(m.flags & ox::tovra::kMaterialClear);
}

// ---- failures ----------------------------------------------------------------------------

TEST(StdConstruction, FailuresLogTheirMessageAndMarkTheBuild)
{
    expectRefusedNodeTypes<MaterialStd>([](MaterialStd& m, const sdk::Node& node) {
        // Parsing again must fail again, as the cause lies in the node, which has not changed.
        // Preparing the failed material must still return normally.
        EXPECT_FALSE(m.parse());
        m.prepare();
        Shaded s(node);
        EXPECT_FALSE(s.begin(nullptr)) << "a failed build shades nothing";
    });
}

TEST(StdConstruction, ComplexSheetWithAUselessLayerFails)
{
    NodeScope sheet("complexSheet");
    ASSERT_TRUE(sheet.node);
    sheet.in("surfaceOpacity").set(0.0);
    log_capture::LogCapture log;
    MaterialStd m(sheet.node);
    EXPECT_EQ(log.count("No Substrate or Layer defined in the material."), 1);
    EXPECT_TRUE(m.buildFailed);
    EXPECT_FALSE(m.hasLayer());

    // With its coverage back it is built as a coat over an inner lobe.
    sheet.in("surfaceOpacity").set(100.0);
    // The same object is parsed again, so buildFailed must be cleared by parse() and not only set
    // by it.
    EXPECT_TRUE(m.parse());
    EXPECT_FALSE(m.buildFailed);
    EXPECT_TRUE(m.hasLayer());
    EXPECT_EQ(m.hasSubstrate, 0);
    EXPECT_EQ(m.lobeSides, 1);
}

TEST(StdConstruction, UselessLayerIsDroppedButKeptOnASheetOrWithAnotherMode)
{
    // A layer is dropped when its coverage is zero and its mode is inherit, in either letter case.
    // Under ignore it stays, which the skipped-coat test below relies on to get a coat with zero
    // coverage.
    struct Case {
        const char* type;
        const char* mode;
        bool kept;
    } cases[] = {{"conductor", "inherit", false}, {"conductor", "ignore", true}, {"conductor", "INHERIT", false}};
    for (const Case& c : cases) {
        Layered n(c.type);
        n.layer.in("surfaceOpacity").set(0.0);
        n.layer.in("mediumOpacity").set(c.mode);
        MaterialStd m(n.material.node);
        EXPECT_EQ(m.hasLayer(), c.kept) << c.mode;
        EXPECT_FALSE(m.buildFailed);
    }
    // The sheet keeps its layer with no mode set as well, as it has no substrate to shade in its
    // place.
    NodeScope sheet("sheet");
    sheet.in("surfaceOpacity").set(0.0);
    MaterialStd m(sheet.node);
    EXPECT_TRUE(m.hasLayer());
}

// ---- the layer medium ------------------------------------------------------------------

struct MediumCase {
    const char* name;
    const char* type; // the material; "sheet" has a transmitting inner lobe
    const char* mode;
    double grey;      // transmittance colour
    bool hasMedium;
    float absorption; // every bin
};

class StdMedium : public ::testing::TestWithParam<MediumCase> {};

TEST_P(StdMedium, ModeAndTransmittanceGiveTheAbsorptionTable)
{
    const MediumCase c = GetParam();
    const bool sheet = std::string(c.type) == "sheet";
    NodeScope owner(c.type);
    NodeScope layer("layer");
    // A sheet is both the owner and the layer; for the other type a separate layer node takes the
    // inputs and is linked to the owner.
    sdk::Node layerNode = sheet ? owner.node : layer.node;
    if (!sheet)
        owner.in("layer").set(layer.node);
    layerNode.findInput(String("mediumOpacity")).set(c.mode);
    layerNode.findInput(String("transmittance")).set(RgbaD(c.grey, c.grey, c.grey, 1.0));
    MaterialStd m(owner.node);
    m.prepare();
    ASSERT_TRUE(m.hasLayer());
    EXPECT_EQ(m.hasMedium, c.hasMedium ? 1 : 0);
    EXPECT_EQ(m.hasScattering, 0);
    // Only inherit and ignore read the transmittance from the node. Opaque and disabled fix the
    // medium by themselves, so they hold no handle to the input.
    const bool handleKept = std::string(c.mode) == "inherit" || std::string(c.mode) == "ignore";
    EXPECT_EQ(static_cast<bool>(m.transmittanceInput), handleKept);
    if (!c.hasMedium)
        return;
    // Steps of 15 visit bins 0 to 255, both ends included.
    for (int i = 0; i < 256; i += 15)
        EXPECT_NEAR(m.absorptionTable[i], c.absorption, 2e-4f * c.absorption) << i;
    EXPECT_NEAR(m.meanAbsorption, c.absorption, 2e-4f * c.absorption);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StdMedium,
    ::testing::Values(MediumCase{"whiteInherit", "conductor", "inherit", 1.0, false, 0.0f},
                      MediumCase{"whiteIgnore", "conductor", "ignore", 1.0, false, 0.0f},
                      MediumCase{"disabled", "conductor", "disabled", 0.5, false, 0.0f},
                      MediumCase{"opaqueOverConductor", "conductor", "opaque", 1.0, true, 13.8155105f},
                      MediumCase{"opaqueInSheet", "sheet", "opaque", 1.0, true, 27.631021f},
                      MediumCase{"greyOverConductor", "conductor", "inherit", 0.5, true, 0.5f * kLn2},
                      MediumCase{"greyInSheet", "sheet", "inherit", 0.5, true, kLn2},
                      MediumCase{"blackOverConductor", "conductor", "inherit", 0.0, true, 13.8155105f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StdConstruction, ScatteringNeedsAnAlbedo)
{
    // A zero albedo turns scattering off while the medium stays. The albedo is held to at most 1,
    // so 5.0 is read as 1.0; the anisotropy keeps its sign.
    struct Case {
        double albedo;
        double anisotropy;
        ox::u8 hasScattering;
        float albedoRead;
        float anisotropyRead;
    } cases[] = {{0.0, 0.3, 0, 0.0f, 0.3f}, {0.7, 0.3, 1, 0.7f, 0.3f}, {5.0, -0.5, 1, 1.0f, -0.5f}};
    for (const Case& c : cases) {
        Layered n("conductor");
        NodeScope scattering("scattering");
        n.layer.in("scattering").set(scattering.node);
        scattering.in("albedo").set(c.albedo);
        scattering.in("anisotropy").set(c.anisotropy);
        scattering.in("color").set(RgbaD(0.5, 0.5, 0.5, 1.0));
        MaterialStd m(n.material.node);
        m.prepare();
        EXPECT_EQ(m.hasMedium, 1) << "a scattering node makes a medium";
        EXPECT_EQ(m.hasScattering, c.hasScattering) << c.albedo;
        EXPECT_FLOAT_EQ(m.scatteringAlbedo, c.albedoRead);
        EXPECT_FLOAT_EQ(m.scatteringAnisotropy, c.anisotropyRead);
        if (c.hasScattering) {
            EXPECT_NEAR(m.scatteringColorTable[128], 0.5f, 1e-3f);
        }
        for (int i = 0; i < 256; i += 51)
            EXPECT_NEAR(m.absorptionTable[i], 0.0f, 1e-4f) << "a white transmittance absorbs nothing";
    }
}

TEST(StdConstruction, ReparseAfterOpaqueRebindsTheMediumHandles)
{
    Layered n("conductor");
    NodeScope scattering("scattering");
    n.layer.in("scattering").set(scattering.node);
    n.layer.in("mediumOpacity").set("opaque");
    MaterialStd m(n.material.node);
    m.prepare();
    // Opaque releases both handles even though the scattering node is still linked, so
    // hasScattering drops to 0.
    EXPECT_EQ(m.mediumOpacityMode, MaterialStd::Opaque);
    EXPECT_FALSE(m.transmittanceInput);
    EXPECT_FALSE(m.scatteringNode);
    EXPECT_EQ(m.hasScattering, 0);

    n.layer.in("mediumOpacity").set("inherit");
    // parse() binds the handles and prepare() then refills the tables. Both are needed: bin 100
    // has to fall from 13.8155105 to 0, the value for the layer's white transmittance.
    EXPECT_TRUE(m.parse());
    m.prepare();
    EXPECT_EQ(m.mediumOpacityMode, MaterialStd::Inherit);
    EXPECT_TRUE(m.transmittanceInput);
    EXPECT_EQ(m.scatteringNode, scattering.node);
    EXPECT_EQ(m.hasScattering, 1);
    EXPECT_NEAR(m.absorptionTable[100], 0.0f, 1e-4f);
}

// ---- layer path probability and medium events -------------------------------------------

TEST(StdLayerPath, ProbabilityAndPathLength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool scattering;
        float albedo, meanAbsorption, thickness, z;
        // The length is thickness / z, capped at 10.555 thicknesses: z = 0.25 gives 4, and the cap
        // holds below a z of about 0.095. With albedo a, mean absorption m and length L the listed
        // probabilities fit (1 - a)(1 - a + a exp(-m L)). For a = 0.5, m = 1 and L = 1 that is 0.5
        // * (0.5 + 0.1839) = 0.342.
        float length, probability;
    } cases[] = {
        {false, 0.5f, 1.0f, 1.0f, 0.5f, 2.0f, 1.0f},
        {true, 1.0f, 1.0f, 1.0f, 0.5f, 2.0f, 0.0f},
        {true, 1.5f, 1.0f, 1.0f, 0.5f, 2.0f, 0.0f},
        {true, 0.0f, 3.0f, 1.0f, 0.25f, 4.0f, 1.0f},
        {true, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f},
        {true, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, (0.5f * std::exp(-1.0f) + 0.5f) * 0.5f},
        // Grazing, in-plane, downward and NaN directions take the longest path.
        {true, 0.5f, 1.0f, 1.0f, 1e-4f, 10.555f, (0.5f * std::exp(-10.555f) + 0.5f) * 0.5f},
        {false, 0.5f, 1.0f, 1.0f, 0.0f, 10.555f, 1.0f},
        {false, 0.5f, 1.0f, 1.0f, -0.5f, 10.555f, 1.0f},
        {false, 0.5f, 1.0f, 1.0f, nan, 10.555f, 1.0f},
        // A NaN albedo scatters nothing; a zero thickness has no path.
        {true, nan, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {true, 0.5f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f, 0.5f},
        {true, 0.5f, 2.0f, 0.0f, 0.5f, 0.0f, 0.5f},
    };
    NodeScope metal("conductor");
    // The material only supplies the method and hasScattering, which the loop sets directly, so it
    // is not prepared.
    MaterialStd m(metal.node);
    for (const Case& c : cases) {
        m.hasScattering = c.scattering ? 1 : 0;
        StdLayerMedium medium;
        medium.albedo = c.albedo;
        medium.meanAbsorption = c.meanAbsorption;
        medium.thickness = c.thickness;
        medium.maxPathLength = c.thickness * 10.555f;
        // A value that no path can have, so a length left unwritten is noticed.
        float L = -1.0f;
        const float p = m.layerPathProbability(L, medium, Vec3f(0.0f, 0.0f, c.z));
        EXPECT_FLOAT_EQ(L, c.length * (c.thickness > 0.0f ? 1.0f : 0.0f)) << c.z << " " << c.albedo;
        EXPECT_NEAR(p, c.probability, 1e-6f) << c.z << " " << c.albedo;
        // Infinite absorption times a zero length would be NaN, so the zero path must not depend
        // on that product.
        EXPECT_TRUE(std::isfinite(p));
    }
}

TEST(StdLayerPath, MediumEventFollowsTheNoScatterProbability)
{
    NodeScope metal("conductor");
    MaterialStd m(metal.node);
    StdLayerMedium medium;
    medium.noScatter = 1.0f; // the walk did not scatter: the first inner direction counts
    // The stored random number is compared with noScatter to pick the inner entry: 0 against 1
    // picks entry 0 here, and 0.5 against 0.2 picks entry 1 further down.
    medium.storedRandom = 0.0f;
    medium.innerNoScatter[0] = 0.3f;
    medium.innerNoScatter[1] = 0.9f;
    medium.innerPathLength[0] = 2.0f;
    medium.innerPathLength[1] = 5.0f;
    medium.absorption = Lanes8::splat(0.5f);
    medium.scatteringColour = Lanes8::splat(0.25f);
    medium.anisotropy = 0.0f;
    const Vec3f up(0.0f, 0.0f, 1.0f);

    StandardRandomManager random;
    int straight = 0, scattered = 0, refused = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        StdMediumEvent e;
        if (!m.sampleMediumEvent(e, random, medium, up)) {
            ++refused;
            continue;
        }
        if (e.scattered) {
            ++scattered;
            ASSERT_GE(e.direction.z, 1e-6f);
            // Isotropic phase density 1/(4 pi), times 1 - P.
            EXPECT_NEAR(e.weight, 0.7f * 0.0795775f, 1e-5f);
            EXPECT_NEAR(e.transmittance[0], std::min(std::exp(-0.5) * 2.0 * 0.25, 1.0), 1e-6);
        } else {
            ++straight;
            EXPECT_EQ(e.weight, 0.3f);
            // The straight path has length 2 and absorption 0.5, so exp(-1) = 0.368 remains.
            EXPECT_NEAR(e.transmittance[5], std::exp(-1.0f), 1e-6f);
            EXPECT_EQ(e.direction.z, 1.0f);
        }
    }
    // Straight through with probability 0.3; half the isotropic scatterings
    // point down and are refused.
    EXPECT_NEAR(straight / double(n), 0.3, 0.03);
    // Scattering has probability 0.7, split evenly into 0.35 up and 0.35 down. With 4000 draws the
    // standard error is about 0.0075, so the tolerance of 0.03 leaves room for four of them.
    EXPECT_NEAR(scattered / double(n), 0.35, 0.03);
    EXPECT_NEAR(refused / double(n), 0.35, 0.03);

    // Scattered on the way in: the second inner direction counts.
    medium.noScatter = 0.2f;
    medium.storedRandom = 0.5f;
    // With probability 1 the event must go straight, so a single draw gives a certain result
    // whatever the generator's state is.
    medium.innerNoScatter[1] = 1.0f;
    medium.innerPathLength[1] = 0.0f;
    StdMediumEvent e;
    ASSERT_TRUE(m.sampleMediumEvent(e, random, medium, up));
    EXPECT_FALSE(e.scattered);
    EXPECT_EQ(e.weight, 1.0f);
    EXPECT_EQ(e.transmittance[2], 1.0f) << "a zero path transmits everything";
}

// ---- begin-shading ------------------------------------------------------------------------

TEST(StdBeginShading, FullCoverageDrawsNothingAndPartialCoverageSkips)
{
    struct Case {
        double surfaceOpacity;
        // The coat is skipped with probability 1 - coverage: 40 per cent gives 0.6.
        double skipped; // expected fraction
    } cases[] = {{100.0, 0.0}, {40.0, 0.6}};
    for (const Case& c : cases) {
        Layered n("conductor");
        n.layer.in("surfaceOpacity").set(c.surfaceOpacity);
        Shaded s(n.material.node);
        ASSERT_TRUE(s.material.hasLayer());
        StandardRandomManager random;
        const ox::u64 before = random.state;
        int skipped = 0;
        const int count = 3000;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(s.begin(&random));
            skipped += s.state().coatSkipped ? 1 : 0;
            // The weight is the coverage itself, whether or not this draw skipped the coat.
            EXPECT_FLOAT_EQ(s.state().layerWeight, float(c.surfaceOpacity * 0.01));
        }
        EXPECT_NEAR(skipped / double(count), c.skipped, 0.03) << c.surfaceOpacity;
        // With full coverage there is no choice to make. The tests that begin with a null random
        // manager depend on this.
        if (c.surfaceOpacity >= 100.0) {
            EXPECT_EQ(random.state, before) << "no random number is drawn";
        }
    }
}

TEST(StdBeginShading, SkippedCoatTakesTheNearIndexAndOpaqueInnerLobeSetsUpFromTheNearSide)
{
    Layered n("conductor");
    // Zero coverage makes the skip certain, so a single begin() is enough.
    n.layer.in("surfaceOpacity").set(0.0);
    n.layer.in("mediumOpacity").set("ignore"); // keeps the layer
    // An index unlike near and far, so a skipped coat that kept its own index would be noticed in
    // the lanes below.
    n.layer.in("ior").set(1.8);
    Shaded s(n.material.node);
    s.near = Lanes8::splat(1.33f);
    // The far index of 1.7 must go unused: an opaque inner lobe sends the path back out on the
    // near side, so etaExit and the coat's outer index both point to near.
    const Lanes8 far = Lanes8::splat(1.7f);
    StandardRandomManager random;
    ASSERT_TRUE(s.begin(&random, Vec3f(0, 0, 1), &far));
    const StdSampleState& st = s.state();
    EXPECT_TRUE(st.coatSkipped);
    EXPECT_TRUE(st.innerOpaque);
    EXPECT_TRUE(s.record.recordFlags & ox::tovra::kRecordNoFarSideIndex);
    EXPECT_EQ(st.etaNearCopy, &s.near);
    EXPECT_EQ(st.etaExit, &s.near);
    EXPECT_EQ(st.coatLobe.outerEta, &s.near);
    for (int k = 0; k < 8; ++k) {
        // With the index of its surroundings and no absorption, the skipped coat is an interface
        // without reflection.
        EXPECT_EQ(st.coatLobe.ownEta[k], 1.33f);
        EXPECT_EQ(st.coatLobe.ownKappa[k], 0.0f);
    }
    EXPECT_EQ(st.coatLobe.filmIor, 1.33f);
    // The cast fits the base lobe, which is the inner lobe for a conductor and a sheet; it is not
    // meant for every inner lobe.
    const auto* inner = reinterpret_cast<const MsaLobeContext*>(st.innerLobe);
    // An address is compared, not a value: the inner lobe points into the coat's state in the same
    // record, so a record copied elsewhere would still point to the old one.
    EXPECT_EQ(inner->outerEta, &st.coatLobe.ownEta);

    // With the coat present it keeps its own index.
    n.layer.in("surfaceOpacity").set(100.0);
    Shaded covered(n.material.node);
    ASSERT_TRUE(covered.begin(&random));
    EXPECT_FALSE(covered.state().coatSkipped);
    EXPECT_NEAR(covered.state().coatLobe.ownEta[0], 1.8f, 1e-6f);
}

TEST(StdBeginShading, TransmittingInnerLobesChainTheIndices)
{
    // A sheet with no far side: the coat sees near on both sides and the
    // path leaves into the inner lobe's inner side.
    NodeScope sheet("sheet");
    Shaded s(sheet.node);
    ASSERT_TRUE(s.begin(nullptr));
    EXPECT_FALSE(s.state().innerOpaque);
    const auto* inner = reinterpret_cast<const MsaLobeContext*>(s.state().innerLobe);
    EXPECT_EQ(s.state().coatLobe.outerEta, &s.near);
    EXPECT_EQ(inner->outerEta, &s.near);
    EXPECT_EQ(inner->filmIor, s.state().coatLobe.filmIor);
    EXPECT_EQ(s.state().etaExit, inner->innerEta);

    // With a far side given the path leaves into the coat's inner side.
    const Lanes8 far = Lanes8::splat(1.2f);
    // The same record begins again, now with a far index, and both the coat's outer index and the
    // exit have to be replaced.
    ASSERT_TRUE(s.begin(nullptr, Vec3f(0, 0, 1), &far));
    EXPECT_FALSE(s.record.recordFlags & ox::tovra::kRecordNoFarSideIndex);
    EXPECT_EQ(s.state().coatLobe.outerEta, &far);
    EXPECT_EQ(s.state().etaExit, s.state().coatLobe.innerEta);

    // A subsurface inner lobe hands an interior walk to the solver.
    Layered sss("subsurface");
    Shaded w(sss.material.node);
    ASSERT_TRUE(w.begin(nullptr));
    EXPECT_TRUE(w.record.recordFlags & ox::tovra::kRecordInteriorWalk);
    EXPECT_NE(w.state().etaExit, nullptr);
}

TEST(StdBeginShading, ThicknessOfAComplexCoatIsClampedAndBoundsThePath)
{
    // Micrometres become metres: 250 gives 0.00025. The result is capped at 0.01, so 20000 and
    // 10000 end at the same thickness, and zero is kept as zero.
    struct Case {
        double micrometres;
        float thickness;
    } cases[] = {{20000.0, 0.01f}, {10000.0, 0.01f}, {250.0, 0.00025f}, {0.0, 0.0f}};
    for (const Case& c : cases) {
        Layered n("conductor", "complexLayer");
        ASSERT_TRUE(n.layer.node);
        n.layer.in("thickness").set(c.micrometres);
        Shaded s(n.material.node);
        // Only a coat with a complex index uses the thickness input; with a scalar index the
        // thickness would be 1 and no case would match.
        if (!s.material.coat.ggx.hasComplexIor()) {
            // The layer's measured index, when its node gives none here.
            const double nPairs[] = {380.0, 1.5, 500.0, 1.52, 600.0, 1.55, 725.0, 1.6};
            ASSERT_TRUE(s.material.coat.ggx.complexIor.set(nPairs, 4, nullptr, 0));
        }
        ASSERT_TRUE(s.material.thicknessInput);
        ASSERT_TRUE(s.begin(nullptr));
        const StdLayerMedium& m = s.state().medium;
        EXPECT_FLOAT_EQ(m.thickness, c.thickness) << c.micrometres;
        EXPECT_FLOAT_EQ(m.maxPathLength, c.thickness * 10.555f);
        // Even a zero thickness gives a finite path and probability.
        float L = -1.0f;
        // At z = 0.001 the uncapped path would be 1000 thicknesses, so the cap decides and L
        // equals maxPathLength, which is 0 for the zero thickness.
        EXPECT_TRUE(std::isfinite(s.material.layerPathProbability(L, m, Vec3f(0, 0, 1e-3f))));
        EXPECT_FLOAT_EQ(L, m.maxPathLength);
    }
    // A coat with a scalar index has unit thickness.
    Layered plain("conductor");
    Shaded s(plain.material.node);
    ASSERT_TRUE(s.begin(nullptr));
    EXPECT_EQ(s.state().medium.thickness, 1.0f);
    EXPECT_FLOAT_EQ(s.state().medium.maxPathLength, 10.555f);
}

TEST(StdBeginShading, MediumLanesComeFromTheTables)
{
    Layered n("conductor");
    NodeScope scattering("scattering");
    n.layer.in("scattering").set(scattering.node);
    n.layer.in("transmittance").set(RgbaD(0.0, 0.0, 0.0, 1.0));
    scattering.in("albedo").set(0.6);
    scattering.in("anisotropy").set(0.4);
    Shaded s(n.material.node);
    ASSERT_TRUE(s.begin(nullptr));
    const StdLayerMedium& m = s.state().medium;
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(m.absorption[k], 13.8155105f) << "black, halved over the conductor";
        // The scattering colour is not set on the node, so its default of white shows up as 1.
        EXPECT_NEAR(m.scatteringColour[k], 1.0f, 1e-3f);
    }
    EXPECT_NEAR(m.meanAbsorption, 13.8155105f, 1e-4f);
    EXPECT_FLOAT_EQ(m.albedo, 0.6f);
    EXPECT_FLOAT_EQ(m.anisotropy, 0.4f);
}

// ---- shadow rays ----------------------------------------------------------------------------

TEST(StdOpacity, SheetTransmitsThroughItsCoatAndMedium)
{
    const Lanes8 near = Lanes8::splat(1.0f);
    const WavelengthSet set = testWavelengths();
    // F is about 0.0413, so 0.9587 of the light passes the coat.
    const float F = (0.51f / 2.51f) * (0.51f / 2.51f); // 1 into 1.51 at normal incidence

    NodeScope clear("sheet");
    MaterialStd m(clear.node);
    m.prepare();
    Lanes8 tint{};
    // The return value is 1 whether the ray is blocked or not; the answer is in tint, which holds
    // the transmitted fraction per lane, or -1 in lane 0 for a blocked ray.
    EXPECT_EQ(m.opacity(tint, 1.0f, nullptr, &set, &near, nullptr, 0), 1.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(tint[k], 1.0f - F, 1e-5f);

    // Grey medium over the unit path: T = 0.5 (ln 2 per bin, not halved).
    clear.in("transmittance").set(RgbaD(0.5, 0.5, 0.5, 1.0));
    // The changed transmittance needs a new parse and prepare; otherwise opacity() would still
    // work from the tables of the clear sheet.
    ASSERT_TRUE(m.parse());
    m.prepare();
    m.opacity(tint, 1.0f, nullptr, &set, &near, nullptr, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(tint[k], 0.5f * (1.0f - F), 1e-4f);
    // Near grazing, the path is capped at 10.555 thicknesses.
    float cosT;
    // At a cosine of 0.05 the path would be 20 thicknesses; the cap makes it 10.555, so the medium
    // passes 0.5^10.555 = 0.00066 instead of about 0.000001. cosT is an output that is not used
    // here.
    const float grazingF = ox::tovra::fresnelDielectricCos(cosT, 0.05f, 1.0f, 1.51f);
    m.opacity(tint, 0.05f, nullptr, &set, &near, nullptr, 0);
    EXPECT_NEAR(tint[0], std::pow(0.5f, 10.555f) * (1.0f - grazingF), 1e-6f);
    // Edge-on the coat reflects everything; nothing is NaN.
    m.opacity(tint, 0.0f, nullptr, &set, &near, nullptr, 0);
    EXPECT_NEAR(tint[0], 0.0f, 1e-6f);

    // A sheet whose medium scatters everything, with full coverage, blocks.
    NodeScope scattering("scattering");
    NodeScope blocking("sheet");
    blocking.in("scattering").set(scattering.node);
    blocking.in("mediumOpacity").set("ignore");
    MaterialStd b(blocking.node);
    b.prepare();
    EXPECT_EQ(b.hasScattering, 1);
    EXPECT_FALSE(b.translucent());
    // A start value that is neither a fraction nor the blocked mark, so the -1 must have been
    // written by the call.
    tint = Lanes8::splat(7.0f);
    EXPECT_EQ(b.opacity(tint, 1.0f, nullptr, &set, &near, nullptr, 0), 1.0f);
    EXPECT_EQ(tint[0], -1.0f);
}

TEST(StdOpacity, PlainDielectricPassesShadowRaysOnlyWhenSmooth)
{
    const WavelengthSet set = testWavelengths();
    struct Case {
        double roughness; // per cent
        float nearEta, farEta;
        // Roughness up to and including 0.5 per cent counts as smooth; 0.51 blocks. The tint
        // follows the two indices passed by the caller: 1 against 1.5 loses (0.5 / 2.5)^2 = 0.04
        // and leaves 0.96 in either direction, while equal indices leave 1.
        float expected; // -1: blocked
    } cases[] = {
        {0.0, 1.4f, 1.4f, 1.0f},
        {0.5, 1.0f, 1.0f, 1.0f},
        {0.51, 1.0f, 1.0f, -1.0f},
        {30.0, 1.0f, 1.0f, -1.0f},
        {0.0, 1.0f, 1.5f, 0.96f},
        {0.0, 1.5f, 1.0f, 0.96f},
    };
    for (const Case& c : cases) {
        NodeScope glass("dielectric");
        glass.in("roughness").set(c.roughness);
        MaterialStd m(glass.node);
        m.prepare();
        const Lanes8 near = Lanes8::splat(c.nearEta), far = Lanes8::splat(c.farEta);
        Lanes8 tint = Lanes8::splat(7.0f);
        EXPECT_EQ(m.opacity(tint, 1.0f, nullptr, &set, &near, &far, 2), 1.0f);
        if (c.expected < 0.0f) {
            EXPECT_EQ(tint[0], -1.0f) << c.roughness;
            continue;
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(tint[k], c.expected, 1e-5f) << c.roughness;
    }
    // A smooth mirror is no window.
    NodeScope metal("conductor");
    metal.in("roughness").set(0.0);
    MaterialStd m(metal.node);
    m.prepare();
    const Lanes8 eta = Lanes8::splat(1.0f);
    Lanes8 tint{};
    m.opacity(tint, 1.0f, nullptr, &set, &eta, &eta, 0);
    EXPECT_EQ(tint[0], -1.0f);
}

// ---- interior queries, albedo and the medium record --------------------------------------------

TEST(StdQueries, InteriorOfAPlainDielectricOnly)
{
    const WavelengthSet set = testWavelengths();
    const Lanes8 near = Lanes8::splat(1.0f);
    NodeScope glass("dielectric");
    glass.in("ior").set(1.6);
    Shaded s(glass.node);
    Lanes8 out{};
    ASSERT_TRUE(s.material.interiorIor(out, near, nullptr, &set, 0));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], 1.6f, 1e-6f);
    EXPECT_TRUE(s.material.interiorAbsorption(out, nullptr, &set));
    EXPECT_GT(out[0], 0.0f) << "the 0.9 transmittance over 3 cm absorbs";
    // interiorMedium() takes a begun record, while the two queries above work without one.
    ASSERT_TRUE(s.begin(nullptr));
    Lanes8 farEta{}, absorption{};
    EXPECT_TRUE(s.material.interiorMedium(farEta, absorption, s.record));

    MediumRecord record;
    s.material.fillMediumRecord(&record, nullptr, &set);
    EXPECT_EQ(record.kind, ox::tovra::kMediumRecordVolume | ox::tovra::kMediumRecordExtinction);
    EXPECT_NEAR(record.index[4], 1.6f, 1e-6f);

    // Both types come with a layer and are opaque underneath: there is no interior to describe,
    // and the queries must say so through their result.
    for (const char* type : {"conductor", "orenNayar"}) {
        Layered n(type);
        Shaded other(n.material.node);
        EXPECT_FALSE(other.material.interiorIor(out, near, nullptr, &set, 0)) << type;
        EXPECT_FALSE(other.material.interiorAbsorption(out, nullptr, &set)) << type;
        ASSERT_TRUE(other.begin(nullptr));
        EXPECT_FALSE(other.material.interiorMedium(farEta, absorption, other.record)) << type;
    }
}

TEST(StdQueries, AlbedoOfThePlainConfigurations)
{
    NodeScope smooth("dielectric");
    smooth.in("roughness").set(0.0);
    Shaded s(smooth.node);
    ASSERT_TRUE(s.begin(nullptr));
    Lanes8 out{};
    ASSERT_TRUE(s.material.albedo(out, s.record));
    // Exactly 1: a smooth dielectric adds no colour of its own.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], 1.0f);

    NodeScope diffuse("orenNayar");
    diffuse.in("reflectance").set(RgbaD(0.2, 0.4, 0.6, 1.0));
    Shaded d(diffuse.node);
    ASSERT_TRUE(d.begin(nullptr));
    ASSERT_TRUE(d.material.albedo(out, d.record));
    // The expected value is worked out lane by lane from the three colour components, since
    // unequal components give lanes that differ.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], testLane(k, 0.2f, 0.4f, 0.6f), 1e-5f);

    // A terminated record gives nothing.
    d.record.wavelengths = nullptr;
    EXPECT_FALSE(d.material.albedo(out, d.record));

    // Layered: the inner lobe's colour; a sheet has none.
    Layered coated("orenNayar");
    coated.material.in("reflectance").set(RgbaD(0.3, 0.3, 0.3, 1.0));
    Shaded l(coated.material.node);
    ASSERT_TRUE(l.begin(nullptr));
    ASSERT_TRUE(l.material.albedo(out, l.record));
    EXPECT_NEAR(out[6], 0.3f, 1e-5f);
    // Scattered on the way in and sent back up: the inner lobe is not met.
    l.state().medium.noScatter = 0.2f;
    l.state().medium.storedRandom = 0.5f;
    l.state().medium.phase.phaseSplit = 0.9f;
    EXPECT_FALSE(l.material.albedo(out, l.record));
    NodeScope sheet("sheet");
    Shaded sh(sheet.node);
    ASSERT_TRUE(sh.begin(nullptr));
    EXPECT_FALSE(sh.material.albedo(out, sh.record));
}

} // namespace
} // namespace material_test
