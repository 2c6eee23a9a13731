// The random-walk subsurface lobe: the interior coefficients it hands to the
// solver (exact values of the albedo inversion and the radius rule), the
// crossing's sampler against its density, and the inputs read from a node.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <tovra_sdk/tovra_sdk.h>

#include "chi_square.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/sampling/random_manager.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

// The coefficient and sampling tests build an RwSetup, call setupLobe to fill its context and
// record, then check those fields or pass the context on to sample and sampleD. evaluate and
// evaluateD take no context, so the rejection test calls them on a bare lobe. The parse test fills
// its lobe from a scene node instead. That node comes from definedScene, which builds its scene on
// first use and hands the same one to later callers.
tovra_sdk::Scene& definedScene()
{
    static tovra_sdk::Scene* scene = [] {
        // Never deleted, so no scene destructor runs at program exit.
        auto* s = new tovra_sdk::Scene();
        EXPECT_TRUE(s->loadDefs(String()));
        return s;
    }();
    return *scene;
}

struct RwSetup {
    WavelengthSet set = test::flatWavelengthSet();
    ShadingRecord record;
    Lanes8 outer = Lanes8::splat(1.25f);
    BssdfRW lobe;
    RwLobeContext context;

    // The record points at this object's own set, and setupLobe later stores addresses inside
    // context in the record. A copied RwSetup would still point into the original, so use it where
    // it was built.
    RwSetup(float colour, float radius, float scale)
    {
        record.wavelengths = &set;
        for (int c = 0; c < 3; ++c) {
            lobe.colour[c] = colour;
            lobe.radiusColour[c] = radius;
        }
        lobe.scale = scale;
        lobe.anisotropy = 0.25f;
    }
};

TEST(BssdfCoefficients, AlbedoOneAndUnitRadius)
{
    // Radius 1 at scale 100 gives an extinction of exactly 1, so the scattering checked below is
    // the inverted albedo itself. context.albedo keeps the colour as given, 1.
    RwSetup s(1.0f, 1.0f, 100.0f);
    const float g = s.lobe.setupLobe(&s.context, &s.record, &s.outer, nullptr, 0, 0);
    EXPECT_FLOAT_EQ(g, 0.25f);
    for (int k = 0; k < kLaneCount; ++k) {
        EXPECT_NEAR(s.context.extinction[k], 1.0f, 1e-6f);
        // 1 - exp(2.61188 - 4.31805 - 5.09406) = 1 - exp(-6.80023)
        EXPECT_NEAR(s.context.scattering[k], 0.99889f, 1e-5f);
        EXPECT_FLOAT_EQ(s.context.albedo[k], 1.0f);
        EXPECT_FLOAT_EQ(s.context.outerCopy[k], 1.25f);
    }
    // Without an inner index the context refers to its own copy of the outer one. The record's two
    // lane pointers also lead into the context, which therefore has to outlive their use.
    EXPECT_EQ(s.context.innerEta, &s.context.outerCopy);
    EXPECT_EQ(s.record.absorptionLanes, &s.context.extinction);
    EXPECT_EQ(s.record.scatteringLanes, &s.context.scattering);
    EXPECT_EQ(s.record.mediumKind, kMediumRandomWalk);
    EXPECT_FLOAT_EQ(s.record.phaseAnisotropy, 0.25f);
    EXPECT_EQ(s.record.recordFlags & kRecordInteriorWalk, kRecordInteriorWalk);
}

TEST(BssdfCoefficients, BlackRadiusAndBlackColourStayFinite)
{
    // A zero radius has no finite reciprocal, so the extinction is pinned at 1e6. The black colour
    // must give exactly zero scattering, not a small remainder.
    RwSetup s(0.0f, 0.0f, 100.0f);
    s.lobe.setupLobe(&s.context, &s.record, &s.outer, nullptr, 0, 0);
    for (int k = 0; k < kLaneCount; ++k) {
        EXPECT_FLOAT_EQ(s.context.extinction[k], 1e6f);
        EXPECT_EQ(s.context.scattering[k], 0.0f);
    }
}

TEST(BssdfCoefficients, GivenInnerIndexOnlyMarksTheWalk)
{
    RwSetup s(0.5f, 0.5f, 10.0f);
    Lanes8 inner = Lanes8::splat(1.4f);
    // Planted in both record fields to tell a cleared pointer from an untouched one.
    Lanes8 previous = Lanes8::splat(3.0f);
    s.record.absorptionLanes = &previous;
    s.record.scatteringLanes = &previous;
    s.lobe.setupLobe(&s.context, &s.record, &s.outer, &inner, 0, 0);
    EXPECT_EQ(s.context.innerEta, &inner);
    EXPECT_EQ(s.record.absorptionLanes, nullptr);
    EXPECT_EQ(s.record.scatteringLanes, &previous); // left as it was
    EXPECT_EQ(s.record.mediumKind, kMediumRandomWalk);
    EXPECT_EQ(s.context.kappaRef, nullptr);
}

TEST(BssdfCoefficients, CephesExpFollowsTheLibrary)
{
    // The tolerance is relative, under two float epsilons. 88 lies near the top of the range: e^88
    // is about 1.65e38 and the largest float 3.4e38.
    for (float x : {-88.0f, -20.0f, -6.80023f, -1.0f, -1e-3f, 0.0f, 0.5f, 3.0f, 40.0f, 88.0f})
        EXPECT_NEAR(cephesExp(x), std::exp(x), 2e-7f * std::exp(x)) << x;
    // std::exp in float would return infinity here and zero for -1000; cephesExp has to stay
    // finite and positive.
    EXPECT_TRUE(std::isfinite(cephesExp(1000.0f)));
    EXPECT_GT(cephesExp(-1000.0f), 0.0f);
}

TEST(BssdfCrossing, DirectionsInTheSurfacePlaneAreRejected)
{
    BssdfRW lobe;
    EvaluationEntry e{};
    // A nonzero start shows that a rejection writes the zero.
    e.pdf = 5.0f;
    EXPECT_FALSE(lobe.evaluate(e, math::Vec3f(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(e.pdf, 0.0f);
    EvaluationEntryD d{};
    EXPECT_FALSE(lobe.evaluateD(d, math::Vec3d(1.0, 0.0, 0.0), math::Vec3d(0.0, 0.0, 1.0)));
    // The density is |z| / pi, so a direction below the surface counts: 0.8 / pi.
    EXPECT_TRUE(lobe.evaluate(e, math::Vec3f(0.0f, 0.6f, -0.8f)));
    EXPECT_FLOAT_EQ(e.pdf, 0.8f * 0.31830987f);
    EXPECT_FLOAT_EQ(e.weight[4], 1.0f);
    // The last vector has length 0.5. The reverse density is read from its z without normalising:
    // 0.5 / pi.
    EXPECT_TRUE(lobe.evaluateD(d, math::Vec3d(0.0, 0.6, -0.8), math::Vec3d(0.0, 0.0, 0.5)));
    EXPECT_DOUBLE_EQ(d.reversePdf, 0.5 / M_PI);
}

TEST(BssdfCrossing, SamplesFollowTheCosineDensity)
{
    RwSetup s(0.5f, 0.5f, 1.0f);
    s.lobe.setupLobe(&s.context, &s.record, &s.outer, nullptr, 0, 0);
    StandardRandomManager random(21, 4);
    const double p = test::chiSquareSphere(
        [&]() -> std::optional<math::Vec3f> {
            BsdfSample out;
            s.lobe.sample(out, s.context, random.sampleFloat2());
            // Written as a negation so that a NaN pdf is also dropped.
            if (!(out.pdf > 0.0f))
                return std::nullopt;
            EXPECT_EQ(out.enteredSide, s.context.innerEta);
            EXPECT_EQ(out.lobe, kAllLanes);
            EvaluationEntry e{};
            s.lobe.evaluate(e, out.direction);
            EXPECT_NEAR(e.pdf, out.pdf, 1e-5f);
            return out.direction;
        },
        [&](double x, double y, double z) {
            EvaluationEntry e{};
            s.lobe.evaluate(e, math::Vec3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
            return static_cast<double>(e.pdf);
        },
        10, 24, 200000);
    // Even a correct sampler falls below 0.01 for about one random stream in a hundred, so
    // changing the generator's constants can fail this by chance.
    EXPECT_GT(p, 0.01);
}

TEST(BssdfCrossing, DoubleSamplerRefusesFrontOnly)
{
    RwSetup s(0.5f, 0.5f, 1.0f);
    s.lobe.setupLobe(&s.context, &s.record, &s.outer, nullptr, 0, 0);
    BsdfSampleEntryD out{};
    // The sampled directions point below the surface (z = -0.8 in the next case), so a front-only
    // request has nothing to return.
    EXPECT_FALSE(s.lobe.sampleD(out, s.context, math::Vec2d(0.3, 0.6), true));
    // u1 = 0.36 gives a disc radius of 0.6 and z = -sqrt(1 - 0.36) = -0.8; u2 = 0.25 is a quarter
    // turn, which brings y to 0.
    ASSERT_TRUE(s.lobe.sampleD(out, s.context, math::Vec2d(0.36, 0.25), false));
    EXPECT_NEAR(out.direction.z, -0.8, 1e-12);
    EXPECT_NEAR(out.direction.y, -0.6 * std::cos(M_PI / 2), 1e-12);
    EXPECT_NEAR(out.pdf, 0.8 / M_PI, 1e-12);
    EXPECT_EQ(out.reversePdf, 0.0);
    // u1 = 1: the direction would lie in the surface.
    EXPECT_FALSE(s.lobe.sampleD(out, s.context, math::Vec2d(1.0, 0.6), false));
}

TEST(BssdfParse, ReadsTheNodeInputs)
{
    tovra_sdk::Scene& scene = definedScene();
    tovra_sdk::Node node = scene.createNode("subsurface", "bssdfParse");
    ASSERT_FALSE(node.isNull());
    // Green 2.0 here and red 3.0 in the radius lie above 1 and must come back as 1; the anisotropy
    // of 1.5 must stop just short of 1.
    node["color"].set(math::RgbaT<double>{0.5, 2.0, 0.25, 1.0});
    node["radius"].set(math::RgbaT<double>{3.0, 0.5, 0.75, 1.0});
    node["scale"].set(250.0);
    node["anisotropy"].set(1.5);
    BssdfRW lobe;
    lobe.parse(node);
    EXPECT_FLOAT_EQ(lobe.colour[0], 0.5f);
    EXPECT_FLOAT_EQ(lobe.colour[1], 1.0f);
    EXPECT_FLOAT_EQ(lobe.colour[2], 0.25f);
    EXPECT_FLOAT_EQ(lobe.radiusColour[0], 1.0f);
    EXPECT_FLOAT_EQ(lobe.radiusColour[1], 0.5f);
    EXPECT_FLOAT_EQ(lobe.scale, 250.0f);
    EXPECT_FLOAT_EQ(lobe.anisotropy, 0.999999f);
    node["anisotropy"].set(-0.5);
    // readParameters takes no node: it reads again through what parse kept, so the edited input
    // arrives without a second parse.
    lobe.readParameters();
    EXPECT_FLOAT_EQ(lobe.anisotropy, -0.5f);
}

} // namespace
} // namespace ox::tovra
