// The volumetric material: priorities lifted above every surface material,
// the constants read from the node (density floors, colour complements,
// anisotropy clamps), the spectral coefficients with constant and connected
// inputs, the medium record, and the straight-through boundary.

#include <cmath>

#include "material_test_support.h"

#include "engine/materials/medium_record.h"
#include "engine/materials/volumetric.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSampleD;
using ox::tovra::EvaluateContext;
using ox::tovra::MaterialVolumetric;
using ox::tovra::MediumRecord;
using ox::tovra::WavelengthSet;
using Rgba = ox::math::RgbaT<double>;

// The node's four coefficient inputs.
struct Medium {
    float scatter[3];
    double scatterDensity;
    float absorb[3];
    double absorbDensity;
};

// ASSERT_TRUE returns from this helper alone: if an input cannot be set, the failure is recorded,
// the later inputs keep their old values and the calling test goes on.
void setMedium(NodeScope& n, const Medium& m)
{
    ASSERT_TRUE(n.in("scatteringColor").set(Rgba(m.scatter[0], m.scatter[1], m.scatter[2], 1)));
    ASSERT_TRUE(n.in("scatteringDensity").set(m.scatterDensity));
    ASSERT_TRUE(n.in("absorptionColor").set(Rgba(m.absorb[0], m.absorb[1], m.absorb[2], 1)));
    ASSERT_TRUE(n.in("absorptionDensity").set(m.absorbDensity));
}

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The expected coefficients on lane k of testWavelengths().
void expected(const Medium& m, int k, float& sigmaS, float& sigmaT)
{
    // The floor applies after the factor 0.1, so a density of 3 gives 0.3 and a density of 0 gives
    // 1e-5.
    const float sd = std::fmax(float(m.scatterDensity * 0.1), 1e-5f);
    // The channels are limited from above alone, so a negative one enters the spectral value and
    // can pull a lane below 0; the outer clamp then stops that lane at 0.
    sigmaS = clamp01(testLane(k, std::fmin(m.scatter[0], 1.0f), std::fmin(m.scatter[1], 1.0f),
                              std::fmin(m.scatter[2], 1.0f))) *
             sd;
    // Absorption channels are clamped at both ends before the complement is taken: 0.25 gives
    // 0.75, 2 gives 0 and -1 gives 1. A darker colour therefore absorbs more.
    const float a = clamp01(testLane(k, 1.0f - clamp01(m.absorb[0]), 1.0f - clamp01(m.absorb[1]),
                                     1.0f - clamp01(m.absorb[2])));
    // Extinction is absorption plus scattering. The absorption density has no floor, so at density
    // 0 the sum is exactly the scattering.
    sigmaT = a * float(m.absorbDensity * 0.1) + sigmaS;
}

TEST(Volumetric, ParseSetsTheKindsFields)
{
    NodeScope n("volumetricMaterial");
    MaterialVolumetric m(n.node);
    EXPECT_EQ(m.priority, 100000000);
    EXPECT_EQ(m.lobeSides, 0);
    EXPECT_EQ(m.lobeCount, 1);
    EXPECT_EQ(m.minSmoothness, 0.0f);
    EXPECT_EQ(m.maxSmoothness, 0.0f);
    EXPECT_TRUE(m.flags & ox::tovra::kMaterialTranslucent);
    EXPECT_FALSE(m.flags & ox::tovra::kMaterialClear);
    EXPECT_TRUE(m.isVolumetric());
    EXPECT_EQ(m.stateSize, sizeof(MaterialVolumetric::Record));
    EXPECT_GE(m.stateSize, sizeof(ox::tovra::ShadingRecord) + 3 * sizeof(Lanes8));
    // The node definitions' defaults.
    EXPECT_FLOAT_EQ(m.scatteringDensity, 0.01f);
    EXPECT_EQ(m.absorptionDensity, 0.0f);
    EXPECT_EQ(m.anisotropy, 0.0f);
    EXPECT_FLOAT_EQ(m.scatteringColor.x, 0.5f);
    EXPECT_FLOAT_EQ(m.absorptionComplement.z, 0.5f);
    EXPECT_FALSE(m.prepared());
    m.prepare();
    EXPECT_TRUE(m.prepared());
}

TEST(Volumetric, PrioritiesLieAboveEverySurfaceMaterial)
{
    // The stored priority is 100000000 plus the node's value held to its range: 7 gives 100000007,
    // while -5000000 is read as -1000000 and gives 99000000, the lowest possible.
    struct Case {
        ox::i64 node;
        ox::i32 priority;
    };
    // The node stores values beyond its +-1,000,000 range; the read clamps.
    const Case cases[] = {{-5000000, 99000000}, {-1000000, 99000000}, {0, 100000000},
                          {7, 100000007},       {5000000, 101000000}};
    for (const Case& c : cases) {
        NodeScope n("volumetricMaterial");
        ASSERT_TRUE(n.in("priority").set(c.node));
        MaterialVolumetric m(n.node);
        EXPECT_EQ(m.priority, c.priority) << "node priority " << c.node;
    }
}

TEST(Volumetric, ConstantsReadFromTheNode)
{
    struct Case {
        double anisotropy;
        float stored;
    };
    const Case cases[] = {{3.0, 1.0f}, {-2.0, -1.0f}, {0.25, 0.25f}, {-1.0, -1.0f}};
    for (const Case& c : cases) {
        NodeScope n("volumetricMaterial");
        ASSERT_TRUE(n.in("anisotropy").set(c.anisotropy));
        MaterialVolumetric m(n.node);
        EXPECT_FLOAT_EQ(m.anisotropy, c.stored) << c.anisotropy;
    }

    NodeScope n("volumetricMaterial");
    setMedium(n, Medium{{2.0f, 0.5f, -1.0f}, 0.0, {1.5f, 0.25f, -3.0f}, 4.0});
    MaterialVolumetric m(n.node);
    EXPECT_EQ(m.scatteringDensity, 1e-5f) << "a zero density keeps a floor";
    EXPECT_FLOAT_EQ(m.absorptionDensity, 0.4f);
    EXPECT_EQ(m.scatteringColor.x, 1.0f);
    EXPECT_EQ(m.scatteringColor.y, 0.5f);
    EXPECT_EQ(m.scatteringColor.z, -1.0f) << "only the top is limited";
    // Unlike the scattering colour, the absorption colour is clamped at both ends before it is
    // subtracted from 1: 1.5 gives 0 and -3 gives 1.
    EXPECT_EQ(m.absorptionComplement.x, 0.0f);
    EXPECT_EQ(m.absorptionComplement.y, 0.75f);
    EXPECT_EQ(m.absorptionComplement.z, 1.0f);

    // A changed node is re-read by parse.
    n.in("scatteringDensity").set(20.0);
    n.in("priority").set(ox::i64(-3));
    EXPECT_TRUE(m.parse());
    // 20 times 0.1 is 2, and 100000000 - 3 is 99999997.
    EXPECT_FLOAT_EQ(m.scatteringDensity, 2.0f);
    EXPECT_EQ(m.priority, 99999997);
}

class VolumetricCoefficients : public ::testing::TestWithParam<Medium> {};

// The same medium is read in three ways: through coefficients(), the medium record and
// interiorAbsorption(). The first is compared with the values worked out by expected() within a
// tolerance, the other two with the first exactly, so they may not differ even by rounding.
// interiorAbsorption() has to give the whole extinction, scattering included.
TEST_P(VolumetricCoefficients, LanesAreTheColoursTimesTheDensities)
{
    const Medium c = GetParam();
    NodeScope n("volumetricMaterial");
    setMedium(n, c);
    MaterialVolumetric m(n.node);
    const WavelengthSet set = testWavelengths();
    EvaluateContext context;
    Lanes8 sigmaS{}, sigmaT{};
    m.coefficients(sigmaS, sigmaT, &context, set);
    MediumRecord record;
    m.fillMediumRecord(&record, &context, &set);
    Lanes8 absorption = Lanes8::splat(-7.0f);
    EXPECT_TRUE(m.interiorAbsorption(absorption, &context, &set));
    // The literal pins the numeric value of the three flags together; the check below would still
    // pass if a flag were renumbered.
    EXPECT_EQ(record.kind, 387);
    EXPECT_EQ(record.kind, ox::tovra::kMediumRecordVolume | ox::tovra::kMediumRecordExtinction |
                               ox::tovra::kMediumRecordScattering);
    EXPECT_EQ(record.anisotropy, m.anisotropy);
    for (int k = 0; k < 8; ++k) {
        float s = 0, t = 0;
        expected(c, k, s, t);
        // The tolerance is absolute up to 1 and relative above it, since float rounding grows with
        // the value.
        EXPECT_NEAR(sigmaS[k], s, 1e-6f * std::fmax(1.0f, s)) << "lane " << k;
        EXPECT_NEAR(sigmaT[k], t, 1e-6f * std::fmax(1.0f, t)) << "lane " << k;
        EXPECT_EQ(record.scattering[k], sigmaS[k]);
        EXPECT_EQ(record.extinction[k], sigmaT[k]);
        EXPECT_EQ(absorption[k], sigmaT[k]);
        EXPECT_EQ(record.index[k], 1.0f);
        // The quotient is taken strictly above 1e-24; at or below it the albedo is 0, which also
        // avoids 0 / 0 in a lane without extinction.
        const float albedo = sigmaT[k] > 1e-24f ? sigmaS[k] / sigmaT[k] : 0.0f;
        EXPECT_EQ(record.albedo[k], albedo) << "lane " << k;
    }
}

// Each Medium lists the scattering colour and density, then the absorption colour and density. In
// the white case the complement is 0, so even 1000 * 0.1 = 100 adds nothing and the albedo is 1.
// In the last case the scattering colour is used as (1, -0.5, 0.7) and the absorption complement
// as (0.9, 0, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumetricCoefficients,
    ::testing::Values(
        // The node's defaults: scattering only.
        Medium{{0.5f, 0.5f, 0.5f}, 0.1, {0.5f, 0.5f, 0.5f}, 0.0},
        // Black absorption: full strength.
        Medium{{0.2f, 0.4f, 0.6f}, 3.0, {0.0f, 0.0f, 0.0f}, 5.0},
        // White absorption: none, whatever the density.
        Medium{{0.2f, 0.4f, 0.6f}, 3.0, {1.0f, 1.0f, 1.0f}, 1000.0},
        // Both densities 0: extinction 1e-5 x the scattering colour, albedo 1.
        Medium{{0.9f, 0.3f, 0.1f}, 0.0, {0.0f, 0.0f, 0.0f}, 0.0},
        // Coloured absorption, colours out of range.
        Medium{{3.0f, -0.5f, 0.7f}, 12.0, {0.1f, 2.0f, -1.0f}, 7.5}));

TEST(Volumetric, AlbedoEdgeCases)
{
    const WavelengthSet set = testWavelengths();
    EvaluateContext context;

    // Both densities 0: albedo 1 wherever the scattering colour is above 0.
    {
        NodeScope n("volumetricMaterial");
        setMedium(n, Medium{{0.9f, 0.3f, 0.1f}, 0.0, {0.0f, 0.0f, 0.0f}, 0.0});
        MaterialVolumetric m(n.node);
        MediumRecord r;
        m.fillMediumRecord(&r, &context, &set);
        for (int k = 0; k < 8; ++k) {
            // The values are near 1e-5, so the tolerance has to be far smaller than the one used
            // for ordinary densities.
            EXPECT_NEAR(r.extinction[k], 1e-5f * testLane(k, 0.9f, 0.3f, 0.1f), 1e-11f);
            // Absorption adds exactly 0 here, so extinction and scattering are the same float and
            // their quotient is exactly 1.
            EXPECT_EQ(r.albedo[k], 1.0f) << "lane " << k;
        }
    }
    // A lane whose extinction vanishes gets albedo 0: a scattering colour
    // whose spectral value is 0 on the green lanes, with no absorption.
    {
        NodeScope n("volumetricMaterial");
        // White absorption has complement 0, which leaves scattering as the sole source of
        // extinction. The green channel of -1 takes lanes 3 to 5 to 0 or below, and the clamp
        // makes them exactly 0.
        setMedium(n, Medium{{1.0f, -1.0f, 0.0f}, 1.0, {1.0f, 1.0f, 1.0f}, 1.0});
        MaterialVolumetric m(n.node);
        MediumRecord r;
        m.fillMediumRecord(&r, &context, &set);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(r.albedo[k], 1.0f) << "lane " << k;
        for (int k = 3; k < 6; ++k) {
            EXPECT_EQ(r.extinction[k], 0.0f) << "lane " << k;
            EXPECT_EQ(r.albedo[k], 0.0f) << "lane " << k;
        }
    }
    // Extinction at the 1e-24 threshold: albedo 0. A wavelength set whose
    // basis gives 1e-20 scattering colour, times the 1e-5 floor, is 1e-25.
    {
        WavelengthSet tiny{};
        for (int c = 0; c < 3; ++c)
            tiny.reflectanceBasis[c] = Lanes8::splat(1e-20f / 3.0f);
        // Lane 0 gets 1 * 1e-5 = 1e-5, far above the threshold, so its albedo of 1 shows that the
        // cut is made lane by lane.
        tiny.reflectanceBasis[0][0] = 1.0f; // lane 0 stays regular
        NodeScope n("volumetricMaterial");
        setMedium(n, Medium{{1.0f, 1.0f, 1.0f}, 0.0, {1.0f, 1.0f, 1.0f}, 0.0});
        MaterialVolumetric m(n.node);
        MediumRecord r;
        m.fillMediumRecord(&r, &context, &tiny);
        EXPECT_EQ(r.albedo[0], 1.0f);
        for (int k = 1; k < 8; ++k) {
            EXPECT_LE(r.extinction[k], 1e-24f);
            // The extinction is tiny but not 0, so an albedo of 0 must come from the threshold and
            // not from a test for zero.
            EXPECT_GT(r.extinction[k], 0.0f);
            EXPECT_EQ(r.albedo[k], 0.0f) << "lane " << k;
        }
    }
}

TEST(Volumetric, ConnectedInputsAreEvaluatedPerHit)
{
    NodeScope n("volumetricMaterial");
    // These constants differ from the connected values below, so a result that used them by
    // mistake would stand out.
    setMedium(n, Medium{{1.0f, 1.0f, 1.0f}, 100.0, {1.0f, 1.0f, 1.0f}, 100.0});
    NodeScope scatter("color");
    NodeScope absorb("color");
    NodeScope scatterDensity("number");
    NodeScope absorbDensity("number");
    scatter.in("color").set(Rgba(0.2, 0.4, 0.6, 1));
    absorb.in("color").set(Rgba(0.25, 1.5, 0.0, 1));
    scatterDensity.in("value").set(0.0); // the floor applies to evaluated values too
    absorbDensity.in("value").set(30.0);
    for (NodeScope* s : {&scatter, &absorb, &scatterDensity, &absorbDensity})
        ASSERT_TRUE(s->prep());
    ASSERT_TRUE(scatter.out("outColor").connect(n.in("scatteringColor")));
    ASSERT_TRUE(absorb.out("outColor").connect(n.in("absorptionColor")));
    ASSERT_TRUE(scatterDensity.out("outValue").connect(n.in("scatteringDensity")));
    ASSERT_TRUE(absorbDensity.out("outValue").connect(n.in("absorptionDensity")));
    // The material is built after the connections are made, so that its first read of the node
    // finds them.
    MaterialVolumetric m(n.node);
    const WavelengthSet set = testWavelengths();
    EvaluateContext context;
    Lanes8 sigmaS{}, sigmaT{};
    m.coefficients(sigmaS, sigmaT, &context, set);
    // The evaluated inputs must go through the same limits as constants: the absorption complement
    // becomes (0.75, 0, 1), density 30 becomes 3 and the scattering density 0 becomes 1e-5.
    const Medium effective{{0.2f, 0.4f, 0.6f}, 0.0, {0.25f, 1.5f, 0.0f}, 30.0};
    for (int k = 0; k < 8; ++k) {
        float s = 0, t = 0;
        expected(effective, k, s, t);
        EXPECT_NEAR(sigmaS[k], s, 1e-9f) << "lane " << k;
        EXPECT_NEAR(sigmaT[k], t, 1e-5f) << "lane " << k;
    }
    // Without a context the constants apply.
    m.coefficients(sigmaS, sigmaT, nullptr, set);
    // The node's own scattering density is 100, hence the factor 10, and its colour is white.
    EXPECT_NEAR(sigmaS[0], 10.0f * testLane(0, 1, 1, 1), 1e-5f);
}

// A prepared volumetric material with a record begun at wo.
struct Shaded : BegunMaterial<MaterialVolumetric> {
    // The constructor goes no further than prepare(); the record is begun by the test's own call
    // to begin(), whose result must be checked before the record is read.
    explicit Shaded(NodeScope& n) : BegunMaterial(n.node) { material.prepare(); }
};

TEST(Volumetric, BeginShadingPublishesTheMedium)
{
    NodeScope n("volumetricMaterial");
    setMedium(n, Medium{{0.2f, 0.4f, 0.6f}, 3.0, {0.0f, 0.5f, 1.0f}, 5.0});
    n.in("anisotropy").set(0.3);
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(0.3f, -0.2f, 0.9f)));
    EXPECT_TRUE(s.record.recordFlags & ox::tovra::kRecordInteriorWalk);
    EXPECT_EQ(s.record.etaNear, &s.eta);
    // etaAfter points into the record itself, and its value equals the near side's index, so
    // nothing is refracted at the boundary.
    ASSERT_EQ(s.record.etaAfter, &s.record.eta) << "the boundary keeps the index";
    EXPECT_EQ(s.record.eta, s.eta);
    Lanes8 sigmaS{}, sigmaT{};
    s.material.coefficients(sigmaS, sigmaT, &s.context, s.set);
    // The published pointers refer to lanes stored in the record, so they are valid no longer than
    // the record is.
    ASSERT_EQ(s.record.absorptionLanes, &s.record.extinction);
    ASSERT_EQ(s.record.scatteringLanes, &s.record.scattering);
    EXPECT_EQ(s.record.extinction, sigmaT);
    EXPECT_EQ(s.record.scattering, sigmaS);
    EXPECT_FLOAT_EQ(s.record.phaseAnisotropy, 0.3f);
    EXPECT_EQ(s.record.mediumKind, ox::tovra::kMediumVolumetric);

    // With a far-side index given: no medium published.
    Shaded t(n);
    const Lanes8 after = Lanes8::splat(1.33f);
    ASSERT_TRUE(t.begin(unit(0, 0, 1), &after));
    EXPECT_EQ(t.record.etaAfter, &after);
    // The interior walk flag is set even so. Code that reads the lanes has to test the pointer,
    // since the flag does not tell whether a medium was published.
    EXPECT_EQ(t.record.absorptionLanes, nullptr);
    EXPECT_TRUE(t.record.recordFlags & ox::tovra::kRecordInteriorWalk);

    // From below the surface the base refuses.
    Shaded u(n);
    // A false result is the expected outcome for a direction with negative z, so the record is not
    // looked at afterwards.
    EXPECT_FALSE(u.begin(unit(0, 0.2f, -1)));
}

TEST(Volumetric, TheBoundaryContinuesStraightOn)
{
    NodeScope n("volumetricMaterial");
    Shaded s(n);
    const Vec3f wo = unit(0.3f, -0.2f, 0.9f);
    ASSERT_TRUE(s.begin(wo));
    expectFloatStraightThrough(s.material, s.record, 7, 3);

    // No double-family sample.
    BsdfSampleD d;
    // An empty double-family result shows as a count of 0.
    s.material.sampleD(d, s.record);
    EXPECT_EQ(d.count, 0u);

    // Interior index: the near side's; opacity: tint 1 and the constant.
    Lanes8 ior{};
    EXPECT_TRUE(s.material.interiorIor(ior, s.eta, &s.context, &s.set, 0));
    EXPECT_EQ(ior, s.eta);
    Lanes8 tint{};
    EXPECT_EQ(s.material.opacity(tint, 1.0f, &s.context, &s.set, nullptr, nullptr, 0), 1.0f);
    EXPECT_EQ(tint, Lanes8::splat(1.0f));
}

TEST(Volumetric, OpacityFollowsTheBaseInput)
{
    NodeScope n("volumetricMaterial");
    ASSERT_TRUE(n.in("opacity").set(40.0));
    MaterialVolumetric m(n.node);
    EvaluateContext context;
    const WavelengthSet set = testWavelengths();
    Lanes8 tint{};
    // The input is a percentage: 40 gives 0.4. The 0.5 passed in neither replaces nor scales it,
    // which would give 0.5 or 0.2.
    EXPECT_FLOAT_EQ(m.opacity(tint, 0.5f, &context, &set, nullptr, nullptr, 0), 0.4f);
    EXPECT_EQ(tint, Lanes8::splat(1.0f));
    EXPECT_TRUE(m.flags & ox::tovra::kMaterialTranslucent);
}

} // namespace
} // namespace material_test
