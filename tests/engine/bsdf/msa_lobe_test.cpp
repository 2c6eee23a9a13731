// The microfacet lobe's sampling and evaluation: chi-square of the sampled
// directions against the evaluated densities, agreement of a sample with the
// evaluation in its direction, reciprocity (with the eta^2 rule across a
// refraction), the white furnace of a rough dielectric, and the edge cases of
// the reflection-or-refraction choice.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>
#include <algorithm>

#include "chi_square.h"
#include "engine/bsdf/microfacet_lobe.h"
#include "engine/sampling/random_manager.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

using test::MsaLobeSetup;
using Kind = MsaLobeSetup::Kind;

struct LobeCase {
    const char* name;
    Kind kind;
    float ru, rv, ior, outerIor, kappa, rotation;
    float woTheta, woPhi; // radians
};

const LobeCase kLobeCases[] = {
    {"ConductorIsotropic", Kind::Conductor, 0.5f, 0.5f, 0.2f, 1.0f, 3.0f, 0.0f, 0.6f, 0.3f},
    {"ConductorAnisotropicTurned", Kind::Conductor, 0.25f, 0.7f, 1.5f, 1.0f, 4.0f, 0.8f, 0.9f, 1.1f},
    {"DielectricEntering", Kind::Dielectric, 0.4f, 0.4f, 1.5f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f},
    {"DielectricRoughGrazing", Kind::Dielectric, 0.7f, 0.7f, 1.5f, 1.0f, 0.0f, 0.0f, 1.2f, 2.0f},
    {"DielectricLeaving", Kind::Dielectric, 0.35f, 0.35f, 1.0f, 1.5f, 0.0f, 0.0f, 0.3f, 0.7f},
    {"DielectricAnisotropic", Kind::Dielectric, 0.2f, 0.6f, 1.33f, 1.0f, 0.0f, 0.5f, 0.7f, -0.4f},
};

class MsaLobe : public ::testing::TestWithParam<LobeCase> {};

std::unique_ptr<MsaLobeSetup> makeSetup(const LobeCase& c, bool multiScattering = true)
{
    return std::make_unique<MsaLobeSetup>(c.kind, c.ru, c.rv, c.ior, c.outerIor, c.kappa, multiScattering,
                                          c.rotation);
}

// Sampled directions against the evaluated density, by the shape (the
// sampler retries rejected normals); refraction's sharp support edges get a
// token expected mass per bin.
template <class Sampler, class Pdf>
double directionChiSquare(Sampler&& sample, Pdf&& pdf, int samples)
{
    return test::chiSquareSphereShape(sample, pdf, 20, 30, samples, 16, 1e-3);
}

TEST_P(MsaLobe, SampledDirectionsFollowTheEvaluatedDensity)
{
    const LobeCase& c = GetParam();
    auto setup = makeSetup(c);
    const math::Vec3f wo = test::sphericalDirection(c.woTheta, c.woPhi);
    StandardRandomManager random(7, 3);
    const double p = directionChiSquare(
        [&]() -> std::optional<math::Vec3f> {
            BsdfSample s;
            Lanes8 R;
            setup->bsdf.sampleLobe(s, R, random, setup->lobe, wo);
            if (!(s.pdf >= 1e-6f))
                return std::nullopt;
            return s.direction;
        },
        [&](double x, double y, double z) {
            EvaluationEntry e{};
            const math::Vec3f wi(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            setup->bsdf.evaluateLobe(e, wi, wo, setup->lobe, -1.0f);
            return std::isfinite(e.pdf) ? static_cast<double>(e.pdf) : 0.0;
        },
        300000);
    EXPECT_GT(p, 0.01) << c.name;
}

TEST_P(MsaLobe, SampleAgreesWithTheEvaluationInItsDirection)
{
    const LobeCase& c = GetParam();
    auto setup = makeSetup(c);
    const math::Vec3f wo = test::sphericalDirection(c.woTheta, c.woPhi);
    StandardRandomManager random(11, 5);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        BsdfSample s;
        Lanes8 R;
        setup->bsdf.sampleLobe(s, R, random, setup->lobe, wo);
        if (!(s.pdf >= 1e-6f) || s.specularity == -1.0f)
            continue;
        // Grazing refractions that turn into reflections are sampled with
        // probability 1 but evaluated with the Fresnel choice; skip them.
        EvaluationEntry e{};
        setup->bsdf.evaluateLobe(e, s.direction, wo, setup->lobe, -1.0f);
        if (!(e.pdf >= 1e-6f))
            continue;
        ++checked;
        EXPECT_NEAR(e.pdf, s.pdf, 2e-3f * s.pdf) << "dir " << s.direction.x << " " << s.direction.y << " "
                                                 << s.direction.z;
        for (int k = 0; k < kLaneCount; ++k)
            EXPECT_NEAR(e.weight[k] * e.pdf, s.weight[k] * s.pdf, 3e-3f * s.weight[k] * s.pdf + 1e-6f);
    }
    EXPECT_GT(checked, 1500);
}

INSTANTIATE_TEST_SUITE_P(Cases, MsaLobe, ::testing::ValuesIn(kLobeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// f(wi, wo) |cos wi| = pdf weight. Reflection is symmetric. Across a
// refraction the densities carry the square of the index on the side of the
// given direction, so f(wi, wo) / eta(wi)^2 = f(wo, wi) / eta(wo)^2. The
// energy compensation (a factor of wo alone) is left out: it is not
// reciprocal.
TEST(MsaLobeReciprocity, ReflectionAndRefractionObeyTheEtaSquaredRule)
{
    struct Pair {
        float ru, rv, ior;
        math::Vec3f wi, wo;
    };
    const Pair pairs[] = {
        {0.3f, 0.3f, 1.5f, test::sphericalDirection(0.4f, 0.2f), test::sphericalDirection(0.9f, 2.5f)},
        {0.5f, 0.2f, 1.5f, test::sphericalDirection(1.1f, -1.0f), test::sphericalDirection(0.3f, 0.4f)},
        {0.6f, 0.6f, 1.5f, test::sphericalDirection(2.6f, 0.3f), test::sphericalDirection(0.5f, 3.0f)},
        {0.4f, 0.7f, 1.33f, test::sphericalDirection(2.3f, 0.5f), test::sphericalDirection(0.8f, 3.6f)},
        {0.25f, 0.25f, 2.0f, test::sphericalDirection(3.0f, -0.8f), test::sphericalDirection(0.2f, 2.4f)},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::Message() << "ior " << p.ior << " wi.z " << p.wi.z << " wo.z " << p.wo.z);
        // Outside view: wo above in index 1, wi on either side.
        MsaLobeSetup outside(Kind::Dielectric, p.ru, p.rv, p.ior, 1.0f);
        // Inside view: the same interface seen from the glass, z flipped.
        MsaLobeSetup inside(Kind::Dielectric, p.ru, p.rv, 1.0f, p.ior);
        const bool refraction = p.wi.z < 0.0f;
        EvaluationEntry forward{}, reverse{};
        outside.bsdf.evaluateLobe(forward, p.wi, p.wo, outside.lobe, -1.0f, false);
        if (refraction) {
            const math::Vec3f wiFlip(p.wo.x, p.wo.y, -p.wo.z), woFlip(p.wi.x, p.wi.y, -p.wi.z);
            inside.bsdf.evaluateLobe(reverse, wiFlip, woFlip, inside.lobe, -1.0f, false);
        } else {
            outside.bsdf.evaluateLobe(reverse, p.wo, p.wi, outside.lobe, -1.0f, false);
        }
        ASSERT_GT(forward.pdf, 1e-6f);
        ASSERT_GT(reverse.pdf, 1e-6f);
        const float etaWi = refraction ? p.ior : 1.0f; // index on wi's side
        const float etaWo = 1.0f;
        for (int k = 0; k < kLaneCount; ++k) {
            const double fForward = forward.pdf * forward.weight[k] / std::fabs(p.wi.z);
            const double fReverse = reverse.pdf * reverse.weight[k] / std::fabs(p.wo.z);
            EXPECT_NEAR(fForward / (etaWi * etaWi), fReverse / (etaWo * etaWo), 2e-4 * fReverse + 1e-7);
        }
    }
}

// Albedo of a rough dielectric: the mean sample weight over many samples.
double dielectricAlbedo(float roughness, float cosTheta, bool multiScattering, int samples)
{
    MsaLobeSetup setup(Kind::Dielectric, roughness, roughness, 1.5f, 1.0f, 0.0f, multiScattering);
    const math::Vec3f wo(std::sqrt(1.0f - cosTheta * cosTheta), 0.0f, cosTheta);
    StandardRandomManager random(3, 9);
    double sum = 0;
    for (int i = 0; i < samples; ++i) {
        BsdfSample s;
        Lanes8 R;
        setup.bsdf.sampleLobe(s, R, random, setup.lobe, wo);
        if (s.pdf >= 1e-6f)
            sum += s.weight.mean();
    }
    return sum / samples;
}

TEST(MsaLobeFurnace, RoughDielectricKeepsItsEnergyWithMultipleScattering)
{
    for (float roughness : {0.3f, 0.6f, 1.0f})
        for (float cosTheta : {0.2f, 0.5f, 0.8f, 1.0f}) {
            const double multi = dielectricAlbedo(roughness, cosTheta, true, 200000);
            const double single = dielectricAlbedo(roughness, cosTheta, false, 200000);
            EXPECT_NEAR(multi, 1.0, 0.01) << "roughness " << roughness << " cos " << cosTheta;
            // The same draws without the compensation: never more, and
            // clearly less where rough grazing light scatters more than once.
            EXPECT_TRUE(single <= multi) << "roughness " << roughness << " cos " << cosTheta << ": " << single;
            EXPECT_TRUE(single <= 1.0 + 0.005) << single;
            if (roughness >= 0.6f && cosTheta <= 0.5f) {
                EXPECT_TRUE(single < multi - 0.03) << "roughness " << roughness << " cos " << cosTheta;
            }
        }
}

// ---- edge cases of the choice ---------------------------------------------------------------

TEST(MsaLobeEdges, EqualIndicesPassStraightThrough)
{
    MsaLobeSetup setup(Kind::Dielectric, 0.4f, 0.4f, 1.0f, 1.0f);
    const math::Vec3f wo = test::sphericalDirection(0.5f, 0.3f);
    const math::Vec3f h(0.0f, 0.0f, 1.0f);
    Lanes8 R{};
    BsdfSample s;
    setup.bsdf.sampleWithNormal(s, R, wo, h, setup.lobe, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ(s.pdf, 1.0f);
    EXPECT_FLOAT_EQ(s.specularity, -1.0f);
    EXPECT_EQ(s.enteredSide, setup.lobe.innerEta);
    EXPECT_FLOAT_EQ(s.direction.z, -wo.z);
    EXPECT_FLOAT_EQ(s.direction.x, -wo.x);
    EXPECT_FLOAT_EQ(s.weight[3], 1.0f);
}

// A perfectly smooth dielectric met by a path that is no longer sharp (its
// detail weight 0, as after a diffuse bounce) passes the path straight
// through, unbent and without loss; a sharp path, or a glass only nearly
// smooth, is refracted by Snell's law, which is what focuses a caustic.
TEST(MsaLobeEdges, OnlySmoothGlassOnADiffusePathPassesStraight)
{
    struct Case {
        float roughness, detailWeight;
        bool straight;
    };
    const Case cases[] = {
        {0.001f, 0.0f, true},  // smooth glass seen after a diffuse bounce
        {0.001f, 0.5f, false}, // the same glass on a sharp path
        {0.01f, 0.0f, false},  // nearly smooth glass (specularity below 0.995)
    };
    const float theta = 0.6f;
    const math::Vec3f wo = test::sphericalDirection(theta, 0.4f);
    const math::Vec3f h(0.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roughness " << c.roughness << " detail " << c.detailWeight);
        MsaLobeSetup setup(Kind::Dielectric, c.roughness, c.roughness, 1.5f, 1.0f);
        setup.record.detailWeight = c.detailWeight;
        Lanes8 R = Lanes8::splat(0.04f);
        BsdfSample s;
        setup.bsdf.sampleWithNormal(s, R, wo, h, setup.lobe, 0.9f, -1.0f); // u above the reflection choice
        ASSERT_GT(s.pdf, 0.0f);
        EXPECT_EQ(s.enteredSide, setup.lobe.innerEta);
        ASSERT_LT(s.direction.z, 0.0f);
        const float sinOut = std::sqrt(s.direction.x * s.direction.x + s.direction.y * s.direction.y);
        if (c.straight) {
            EXPECT_FLOAT_EQ(s.specularity, -1.0f);
            EXPECT_FLOAT_EQ(s.direction.x, -wo.x);
            EXPECT_FLOAT_EQ(s.direction.y, -wo.y);
            // The far side's index is known: nothing is reflected, nothing lost.
            EXPECT_FLOAT_EQ(s.pdf, 1.0f);
            EXPECT_FLOAT_EQ(s.weight[0], 1.0f);
        } else {
            EXPECT_GE(s.specularity, 0.99f);
            EXPECT_NEAR(sinOut, std::sin(theta) / 1.5f, 1e-5f);
        }
    }
}

TEST(MsaLobeEdges, TotalInternalReflectionRejectsTheRefraction)
{
    // From glass into air at a steep microfacet: k < 0.
    MsaLobeSetup setup(Kind::Dielectric, 0.4f, 0.4f, 1.0f, 1.5f);
    const math::Vec3f wo = test::sphericalDirection(0.9f, 0.0f); // cos 0.62 < 0.745
    const math::Vec3f h(0.0f, 0.0f, 1.0f);
    Lanes8 R = Lanes8::splat(0.5f);
    BsdfSample s;
    setup.bsdf.sampleWithNormal(s, R, wo, h, setup.lobe, 0.9f, 0.5f); // u >= P: refraction chosen
    EXPECT_EQ(s.pdf, 0.0f);
}

TEST(MsaLobeEdges, UpwardRefractionBecomesACertainReflection)
{
    // Inside glass at grazing incidence, through a steep microfacet: the
    // refracted direction would leave upwards while the mirror stays above.
    MsaLobeSetup setup(Kind::Dielectric, 0.8f, 0.8f, 1.0f, 1.5f);
    const float eps = 0.05f, tilt = 0.9f;
    const math::Vec3f wo(std::cos(eps), 0.0f, std::sin(eps));
    const math::Vec3f h(std::sin(tilt), 0.0f, std::cos(tilt));
    Lanes8 R = Lanes8::splat(0.1f);
    BsdfSample s;
    setup.bsdf.sampleWithNormal(s, R, wo, h, setup.lobe, 0.99f, 0.25f); // u >= P: refraction chosen
    ASSERT_GT(s.pdf, 0.0f);
    EXPECT_EQ(s.enteredSide, nullptr);
    EXPECT_GT(s.direction.z, 0.0f);
    // m = 1: neither the weight nor the pdf carries a choice probability.
    Lanes8 w;
    const math::Vec3f r = h * (2.0f * (wo.x * h.x + wo.z * h.z)) - wo;
    const float pdf = microfacetReflectionTerm(w, R, r.data(), wo.data(), h.data(), setup.lobe.roughness);
    EXPECT_FLOAT_EQ(s.pdf, pdf);
    EXPECT_FLOAT_EQ(s.weight[0], w[0]);
}

TEST(MsaLobeEdges, SmoothLobeEvaluatesToNothing)
{
    for (Kind kind : {Kind::Conductor, Kind::Dielectric}) {
        MsaLobeSetup setup(kind, 0.005f, 0.004f, 1.5f, 1.0f, 2.0f);
        for (const math::Vec3f& wi : {test::sphericalDirection(0.3f, 0.1f), test::sphericalDirection(2.8f, 0.1f)}) {
            EvaluationEntry e{};
            e.pdf = 7.0f;
            setup.bsdf.evaluateLobe(e, wi, test::sphericalDirection(0.3f, 3.2f), setup.lobe, -1.0f);
            EXPECT_EQ(e.pdf, 0.0f);
        }
    }
}

TEST(MsaLobeEdges, DispersiveRefractionRecordsItsLane)
{
    MsaLobeSetup setup(Kind::Dielectric, 0.3f, 0.3f, 1.5f, 1.0f);
    setup.bsdf.ggx.dispersion = 1;
    setup.bsdf.ggx.abbe = 40.0f;
    setup.bsdf.ggx.setConstantIor(1.5f);
    setup.bsdf.setupLobe(&setup.lobe, &setup.record, &setup.outer, nullptr, 5, 1);
    EXPECT_NE(setup.lobe.ownEta[0], setup.lobe.ownEta[7]);
    const math::Vec3f wo = test::sphericalDirection(0.3f, 0.0f);
    const math::Vec3f h(0.0f, 0.0f, 1.0f);
    Lanes8 R = Lanes8::splat(0.04f);
    BsdfSample refracted, reflected;
    setup.bsdf.sampleWithNormal(refracted, R, wo, h, setup.lobe, 0.9f, 0.5f);
    ASSERT_GT(refracted.pdf, 0.0f);
    EXPECT_EQ(refracted.lobe, 5);
    EXPECT_LT(refracted.direction.z, 0.0f);
    setup.bsdf.sampleWithNormal(reflected, R, wo, h, setup.lobe, 0.1f, 0.5f);
    ASSERT_GT(reflected.pdf, 0.0f);
    EXPECT_EQ(reflected.lobe, kAllLanes);
}

TEST(MsaLobeEdges, GrazingDirectionsCanExhaustTheNormalAttempts)
{
    MsaLobeSetup setup(Kind::Conductor, 1.0f, 1.0f, 0.2f, 1.0f, 3.0f);
    const math::Vec3f wo = test::sphericalDirection(1.5706f, 0.0f);
    // Pairs that pick normals on the far side of the visible disc.
    math::Vec2f pairs[8];
    for (auto& p : pairs)
        p = math::Vec2f(0.999f, 0.999f);
    math::Vec3f h(9.0f, 9.0f, 9.0f);
    u32 attempts = 77;
    const float d = setup.bsdf.sampleNormal(h, attempts, wo, setup.lobe, pairs);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(attempts, 77u);
    EXPECT_EQ(h.x, 9.0f);
}

TEST(MsaLobeEdges, AcceptedNormalsSatisfyTheThreeTests)
{
    MsaLobeSetup setup(Kind::Dielectric, 0.6f, 0.3f, 1.5f);
    StandardRandomManager random(5, 5);
    for (int i = 0; i < 2000; ++i) {
        const math::Vec3f wo = test::sphericalDirection(1.4f * random.randomFloat(), 6.28f * random.randomFloat());
        math::Vec3f h;
        u32 attempts = 0;
        const float d = setup.bsdf.sampleNormalDrawing(h, attempts, random, wo, setup.lobe, random.sampleFloat2());
        if (d == 0.0f)
            continue;
        EXPECT_GE(attempts, 1u);
        EXPECT_LE(attempts, 8u);
        EXPECT_GE(h.z, 1e-6f);
        EXPECT_GE(d, 1e-6f);
        EXPECT_GE(2.0f * d * h.z - wo.z, 1e-6f);
        // The double form with the same pair agrees.
        const math::Vec3d woD(wo.x, wo.y, wo.z);
        math::Vec3d hD;
        u32 attemptsD = 0;
        math::Vec2d pairsD[8];
        for (auto& p : pairsD)
            p = math::Vec2d(0.3, 0.4);
        const double dD = setup.bsdf.sampleNormalD(hD, attemptsD, woD, setup.lobe, pairsD);
        if (dD != 0.0) {
            EXPECT_EQ(attemptsD, 1u);
            EXPECT_NEAR(dD, woD.x * hD.x + woD.y * hD.y + woD.z * hD.z, 1e-12);
            EXPECT_GE(hD.z, 1e-6);
        }
    }
}

} // namespace
} // namespace ox::tovra
