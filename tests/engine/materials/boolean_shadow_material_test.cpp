// The render scene's built-in boolean and shadow materials: their fields,
// the boolean surface that light crosses unchanged (both sampling families,
// shadow-ray opacity, priority below every other material), and the white
// diffuse shadow material (sample edge cases, evaluation side rules, its
// sampling against its pdf, the white furnace).

#include <cmath>
#include <numbers>
#include <optional>

#include "chi_square.h"
#include "material_test_support.h"

#include "engine/materials/boolean_shadow.h"
#include "engine/materials/lambert.h"
#include "engine/materials/volumetric.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSample;
using ox::tovra::BsdfSampleD;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationList;
using ox::tovra::MaterialBoolean;
using ox::tovra::MaterialShadow;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;

// Checks two materials that need no authored scene node. The boolean one is shown to let light
// through unchanged in the float and double sampling families and for shadow rays; the shadow one
// is shown to be a white diffuse reflector whose sampling, evaluation and total energy agree. Each
// shading test begins a record with an outgoing direction and then samples or evaluates that same
// record, which is where the material reads the local direction and the media on both sides.
constexpr float kInvPi = 0.31830987f;

TEST(BooleanMaterial, ConstructorSetsTheFields)
{
    MaterialBoolean m{sdk::Node()};
    EXPECT_EQ(m.priority, -2147483647);
    EXPECT_EQ(m.minSmoothness, 1.0f);
    EXPECT_EQ(m.maxSmoothness, 1.0f);
    EXPECT_EQ(m.lobeCount, 1);
    EXPECT_EQ(m.lobeSides, 0);
    EXPECT_EQ(m.stateSize, sizeof(MaterialBoolean::Record));
    // The boolean's record extends the common one with room for a set of lanes, which beginShading
    // uses when no medium behind the surface is given.
    EXPECT_GE(m.stateSize, sizeof(ox::tovra::ShadingRecord) + sizeof(Lanes8));
    EXPECT_TRUE(m.flags & ox::tovra::kMaterialTranslucent);
    EXPECT_FALSE(m.flags & ox::tovra::kMaterialClear);
    // This field is 1 although opacity returns 0 for shadow rays, so the field must not be read as
    // the answer of that call.
    EXPECT_EQ(m.constantOpacity, 1.0f);
    EXPECT_EQ(m.dirty, 1);
    EXPECT_FALSE(m.isVolumetric());
    EXPECT_FALSE(m.prepared());
    m.prepare();
    EXPECT_TRUE(m.prepared());
}

TEST(ShadowMaterial, ConstructorSetsTheFields)
{
    MaterialShadow m;
    EXPECT_EQ(m.priority, -1000000);
    EXPECT_EQ(m.minSmoothness, -1.0f);
    EXPECT_EQ(m.maxSmoothness, -1.0f);
    EXPECT_EQ(m.lobeCount, -1);
    // This is the largest u32 and cannot serve as a byte count for reserving a record. The shading
    // tests below give the shadow material a plain ShadingRecord instead.
    EXPECT_EQ(m.stateSize, ~ox::u32(0));
    EXPECT_EQ(m.lobeSides, ox::tovra::kReflectSide);
    EXPECT_TRUE(m.flags & ox::tovra::kMaterialTranslucent);
    EXPECT_FALSE(m.flags & ox::tovra::kMaterialClear);
    EXPECT_EQ(m.constantOpacity, 0.0f);
    EXPECT_EQ(m.uvChannel, 0);
    EXPECT_EQ(m.dirty, 1);
    m.prepare();
    EXPECT_TRUE(m.prepared());
}

TEST(BooleanMaterial, PriorityLiesBelowEveryOtherMaterial)
{
    MaterialBoolean boolean{sdk::Node()};
    MaterialShadow shadow;
    // The lowest priorities the other kinds can have.
    NodeScope lambertNode("lambert");
    lambertNode.in("priority").set(ox::i64(-1000000));
    ox::tovra::MaterialLambert lambert(lambertNode.node);
    NodeScope volumeNode("volumetricMaterial");
    volumeNode.in("priority").set(ox::i64(-1000000));
    ox::tovra::MaterialVolumetric volume(volumeNode.node);
    const ox::i32 others[] = {lambert.priority, volume.priority, shadow.priority,
                              -50000000 - 1000000 /* auto-boolean dielectrics */};
    for (ox::i32 p : others)
        EXPECT_LT(boolean.priority, p);
    // Confirms that the lowest value set on the node reached the object unchanged; otherwise the
    // loop above might have compared against some higher priority.
    EXPECT_EQ(lambert.priority, -1000000);
}

TEST(BooleanMaterial, ShadowRaysPassUntinted)
{
    MaterialBoolean m{sdk::Node()};
    EvaluateContext context;
    const WavelengthSet set = testWavelengths();
    const Lanes8 eta = Lanes8::splat(1.5f);
    for (float cosine : {1.0f, 0.3f, 0.0f}) {
        // Starts at -1 so that a tint of 1 proves the call wrote it. The loop goes down to a
        // cosine of 0 because the result must not depend on the angle.
        Lanes8 tint = Lanes8::splat(-1.0f);
        EXPECT_EQ(m.opacity(tint, cosine, &context, &set, &eta, &eta, 0), 0.0f);
        EXPECT_EQ(tint, Lanes8::splat(1.0f));
    }
}

// A boolean material with a record begun at wo.
struct BooleanShaded : BegunMaterial<MaterialBoolean> {
    BooleanShaded() : BegunMaterial(sdk::Node()) {}
};

TEST(BooleanMaterial, BeginShadingKeepsTheMedium)
{
    BooleanShaded s;
    // Stands for media left in a record by an earlier use. Both pointers must be null after begin,
    // or the old absorption and scattering would be applied at this surface.
    Lanes8 stale = Lanes8::splat(3.0f);
    s.record.absorptionLanes = &stale;
    s.record.scatteringLanes = &stale;
    ASSERT_TRUE(s.begin(unit(0.2f, 0.1f, 0.8f)));
    EXPECT_EQ(s.record.etaNear, &s.eta);
    // Without a medium given for the far side, etaAfter points to the record's own copy of the
    // near index. That pointer is good only as long as the record stays alive and in place.
    ASSERT_EQ(s.record.etaAfter, &s.record.eta);
    EXPECT_EQ(s.record.eta, s.eta);
    EXPECT_EQ(s.record.absorptionLanes, nullptr);
    EXPECT_EQ(s.record.scatteringLanes, nullptr);

    BooleanShaded t;
    const Lanes8 after = Lanes8::splat(1.33f);
    ASSERT_TRUE(t.begin(unit(0, 0, 1), &after));
    // A medium that is given is passed on by address and not copied into the record, so it has to
    // outlive the shading.
    EXPECT_EQ(t.record.etaAfter, &after);

    BooleanShaded u;
    EXPECT_FALSE(u.begin(unit(0.1f, 0, -1))) << "the base refuses a wo below the surface";
}

TEST(BooleanMaterial, BothFamiliesSampleStraightThrough)
{
    const Vec3f wos[] = {unit(0, 0, 1), unit(0.3f, -0.2f, 0.9f), unit(-0.9f, 0.3f, 0.05f)};
    for (const Vec3f& wo : wos) {
        BooleanShaded s;
        ASSERT_TRUE(s.begin(wo));
        expectFloatStraightThrough(s.material, s.record, 5, 9);

        BsdfSampleD d;
        s.material.sampleD(d, s.record);
        ASSERT_EQ(d.count, 1u);
        const ox::tovra::BsdfSampleEntryD& e = d.entry;
        EXPECT_EQ(e.pdf, 1.0);
        EXPECT_EQ(e.reversePdf, 1.0);
        EXPECT_EQ(e.weight, Lanes8::splat(1.0f));
        EXPECT_EQ(e.reverseWeight, Lanes8::splat(1.0f));
        // Compared exactly, since negating a float and widening it to double involve no rounding.
        // This holds for the nearly grazing third direction too.
        EXPECT_EQ(e.direction.x, -double(s.record.woLocal.x));
        EXPECT_EQ(e.direction.y, -double(s.record.woLocal.y));
        EXPECT_EQ(e.direction.z, -double(s.record.woLocal.z));
        EXPECT_EQ(e.enteredSide, s.record.etaAfter);
        EXPECT_EQ(e.specularity, -1.0f);
        EXPECT_EQ(e.lobe, ox::tovra::kAllLanes);
        EXPECT_EQ(e.record, &s.record);

        // A second entry finds no room and is counted, not written.
        s.material.sampleD(d, s.record);
        // The sample object is not reset between the calls, so its one place is still taken by the
        // first entry.
        EXPECT_EQ(d.count, 1u);
        EXPECT_EQ(d.refused, 1u);
    }
}

// A shadow material with a record begun at wo.
struct ShadowShaded {
    // Prepares the material once; begin can then be called for any number of directions on the
    // same record.
    ShadowShaded() { material.prepare(); }

    bool begin(const Vec3f& wo)
    {
        prepareRecord(record, &context, &set);
        return material.beginShading(record, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0);
    }

    MaterialShadow material;
    ox::tovra::ShadingRecord record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
};

TEST(ShadowMaterial, SampleEdgeCases)
{
    ShadowShaded s;
    ASSERT_TRUE(s.begin(unit(0.2f, 0.3f, 0.9f)));
    BsdfSample out;
    // A leftover value, so that the 0 expected next shows that the call clears the pdf when it
    // yields no sample.
    out.pdf = 5.0f;
    s.material.sampleWith(out, Vec2f(1.0f, 0.3f), s.record);
    EXPECT_EQ(out.pdf, 0.0f) << "u1 = 1 lies on the horizon: no sample";

    // With u1 = 0 the radius is 0 and the direction is the normal itself, so u2 has no influence.
    // The pdf is at its peak there, 1 / pi.
    s.material.sampleWith(out, Vec2f(0.0f, 0.7f), s.record);
    EXPECT_FLOAT_EQ(out.pdf, kInvPi);
    EXPECT_EQ(out.direction.x, 0.0f);
    EXPECT_EQ(out.direction.y, 0.0f);
    EXPECT_EQ(out.direction.z, 1.0f);
    EXPECT_EQ(out.weight, Lanes8::splat(1.0f));
    EXPECT_EQ(out.enteredSide, nullptr);
    EXPECT_EQ(out.specularity, 0.0f);
    EXPECT_EQ(out.lobe, ox::tovra::kAllLanes);
    EXPECT_EQ(out.record, &s.record);

    // A quarter turn: u2 = 0.25 points along the tangent.
    s.material.sampleWith(out, Vec2f(0.75f, 0.25f), s.record);
    EXPECT_NEAR(out.direction.x, std::sqrt(0.75f), 1e-6f);
    EXPECT_NEAR(out.direction.y, 0.0f, 1e-6f);
    // The height is sqrt(1 - u1) = sqrt(0.25) = 0.5 and the radius sqrt(u1), about 0.866. The pdf
    // is the height over pi, about 0.159.
    EXPECT_NEAR(out.direction.z, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(out.pdf, 0.5f * kInvPi);
}

TEST(ShadowMaterial, EvaluateSideRules)
{
    struct Case {
        Vec3f wo, wi, geometricNormal;
        bool entry;
    };
    // An entry needs both directions above the surface and the geometric normal in agreement with
    // the shading normal. In the last case wi.z is positive, but the product with the geometric
    // normal has the sign of 0.2 * -0.3 = -0.06, so the two sides disagree and nothing is added.
    const Case cases[] = {
        {unit(0, 0, 1), unit(0.3f, 0.2f, 0.8f), Vec3f(0, 0, 1), true},
        {unit(0.5f, 0, 0.5f), unit(-0.6f, 0.1f, 0.2f), Vec3f(0, 0, 1), true},
        {unit(0, 0, 1), unit(0.3f, 0.2f, -0.8f), Vec3f(0, 0, 1), false},  // below: it only reflects
        {unit(0, 0, 1), unit(1.0f, 0.0f, 0.0f), Vec3f(0, 0, 1), false},   // grazing wi
        {unit(0, 0, 1), unit(0.3f, 0.0f, 0.2f), unit(0, 0.9f, -0.3f), false}, // geometric side differs
    };
    for (const Case& c : cases) {
        ShadowShaded s;
        ASSERT_TRUE(s.begin(c.wo));
        EvaluationList list;
        s.material.evaluate(list, s.record, c.wi, c.geometricNormal);
        ASSERT_EQ(list.count, c.entry ? 1u : 0u) << c.wi.x << " " << c.wi.y << " " << c.wi.z;
        if (!c.entry)
            continue;
        EXPECT_FLOAT_EQ(list.entries[0].pdf, c.wi.z * kInvPi);
        EXPECT_EQ(list.entries[0].weight, Lanes8::splat(1.0f));
        EXPECT_EQ(list.entries[0].record, &s.record);
        EXPECT_EQ(list.entries[0].specularity, 0.0f);
    }
    // A grazing outgoing direction evaluates nothing.
    ShadowShaded g;
    ASSERT_TRUE(g.begin(unit(0, 0, 1)));
    // Overwritten after a successful begin, because evaluate reads the local direction from the
    // record. Its z is still positive, which shows that grazing is decided by a small threshold
    // and not by the sign.
    g.record.woLocal = Vec3f(1.0f, 0.0f, 5e-7f);
    EvaluationList list;
    g.material.evaluate(list, g.record, unit(0, 0, 1), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u);
}

TEST(ShadowMaterial, SamplingFollowsTheEvaluatedPdf)
{
    ShadowShaded s;
    ASSERT_TRUE(s.begin(unit(0.4f, -0.1f, 0.6f)));
    StandardRandomManager random(1234, 17);
    // The pdf the chi-square compares with is the one evaluate reports.
    auto evaluatedPdf = [&](double x, double y, double z) {
        // A fresh list for each query keeps the first entry the one just evaluated. An empty list
        // counts as density 0, which is how the half below the surface enters the comparison.
        EvaluationList list;
        s.material.evaluate(list, s.record, Vec3f(float(x), float(y), float(z)), Vec3f(0, 0, 1));
        return list.count == 0 ? 0.0 : double(list.entries[0].pdf);
    };
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3f> {
            BsdfSample out;
            s.material.sample(out, random, s.record);
            // A pdf of 0 means no direction was produced, so none may be counted in the histogram.
            if (out.pdf == 0.0f)
                return std::nullopt;
            // The sample's own pdf agrees with evaluate's.
            EXPECT_NEAR(out.pdf, evaluatedPdf(out.direction.x, out.direction.y, out.direction.z),
                        2e-6f * std::fmax(1.0f, out.pdf));
            return out.direction;
        },
        evaluatedPdf, 10, 16, 200000);
    // Even a correct sampler falls below 0.01 for about one seed in a hundred. The fixed seed
    // keeps the outcome the same from run to run, but a change in how random numbers are drawn can
    // move it.
    EXPECT_GT(p, 0.01);
}

TEST(ShadowMaterial, WhiteFurnace)
{
    // A white reflector returns all light: the integral of pdf x weight over
    // the sphere is 1.
    ShadowShaded s;
    ASSERT_TRUE(s.begin(unit(0.1f, 0.2f, 0.9f)));
    const int thetaSteps = 400, phiSteps = 200;
    double sum = 0.0;
    for (int i = 0; i < thetaSteps; ++i)
        for (int j = 0; j < phiSteps; ++j) {
            // Midpoints in z and phi split the sphere into cells of equal area, 4 pi over the
            // number of cells, so a plain sum is enough. The steps cover the lower half too, where
            // an entry added by mistake would push the result above 1.
            const double z = -1.0 + 2.0 * (i + 0.5) / thetaSteps;
            const double r = std::sqrt(std::fmax(0.0, 1.0 - z * z));
            const double phi = 2.0 * std::numbers::pi * (j + 0.5) / phiSteps;
            EvaluationList list;
            s.material.evaluate(list, s.record, Vec3f(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)),
                                Vec3f(0, 0, 1));
            for (ox::u32 e = 0; e < list.count; ++e)
                sum += double(list.entries[e].pdf) * list.entries[e].weight[0];
        }
    EXPECT_NEAR(sum * 4.0 * std::numbers::pi / (thetaSteps * phiSteps), 1.0, 2e-3);
}

} // namespace
} // namespace material_test
