// Rough conductor and dielectric interfaces in double precision: the
// reflection probability, chi-square of the complete sampler against the
// evaluated density, reciprocity of the evaluation (with the eta^2 rule of
// refraction), the white furnace of a rough dielectric with and without the
// multiple-scattering compensation, and the edge cases of the choices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "chi_square.h"
#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/rough_interface.h"
#include "engine/sampling/random_manager.h"
#include "msa_lobe_support.h"

namespace ox::tovra {
namespace {

using V = math::Vec3d;

// A BSDF with a constant-roughness lobe and its state, built in place.
struct Interface {
    // The members refer to each other by address: record points to set, state.context to record,
    // and setupLobeState is handed the address of outer. They must stay where they were built for
    // as long as the lobe is used.
    WavelengthSet set = test::flatWavelengthSet();
    ShadingRecord record;
    Lanes8 outer = Lanes8::splat(1.0f);
    BsdfMSA bsdf;
    SpecularLobeState state;

    // A copy would keep pointers into the object it was made from.
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // dielectric: index `ior` seen from `outerIor`; else a conductor (ior, kappa).
    Interface(bool dielectric, float rx, float ry, float ior, float outerIor = 1.0f, float kappa = 0.0f,
              float rotation = 0.0f, bool multiScattering = true)
    {
        initBsdfTables();
        record.wavelengths = &set;
        record.detailWeight = 1.0f;
        outer = Lanes8::splat(outerIor);
        bsdf.ggx.roughness[0] = rx;
        bsdf.ggx.roughness[1] = ry;
        bsdf.ggx.rotation = rotation;
        bsdf.ggx.constantRoughness = 1;
        bsdf.multiScattering = multiScattering;
        bsdf.ggx.dielectric = dielectric ? 1 : 0;
        if (dielectric) {
            bsdf.ggx.setConstantIor(ior);
        } else {
            for (int i = 0; i < 256; ++i) {
                bsdf.ggx.nTable[i] = ior;
                bsdf.ggx.kTable[i] = kappa;
            }
        }
        setup();
    }

    // Derives the state from the current fields of bsdf.ggx and from outer, so it has to run again
    // after a change to them. For a dispersive lobe, lane is the one that a refraction reports in
    // rec.lobe.
    void setup(u8 lane = 0)
    {
        state.context = &record;
        bsdf.ggx.setupLobeState(state, &outer, nullptr, lane);
    }
};

V direction(double cosTheta, double phi)
{
    // cosTheta has to lie in [-1, 1], since the root is NaN beyond that; a negative value gives a
    // direction below the surface.
    const double s = std::sqrt(1.0 - cosTheta * cosTheta);
    return V(s * std::cos(phi), s * std::sin(phi), cosTheta);
}

double dot3(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(RoughInterface, ReflectionProbability)
{
    struct Row {
        float Fbar, expected;
    };
    // The low rows fit 100 · Fbar held between 1/32 and 1/8, with the high end mirrored: 0.001
    // gives 0.1, 0.0002 gives 0.02 raised to 0.03125, and 0.9995 gives 1 - 0.05 = 0.95. At 0 and
    // 0.9999995 the choice becomes certain. In between, a weak branch keeps a probability large
    // enough to bound the weight that is divided by it.
    const Row rows[] = {
        {0.05f, 0.125f}, {0.0002f, 0.03125f}, {0.5f, 0.5f},   {0.95f, 0.875f},
        {0.9998f, 0.96875f}, {0.9995f, 0.95f}, {0.9999995f, 1.0f}, {0.0f, 0.0f},
        {0.1f, 0.125f}, {0.001f, 0.1f},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(reflectionProbability(row.Fbar), row.expected, 1e-5f) << row.Fbar;
    EXPECT_EQ(reflectionProbability(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

struct SamplingCase {
    const char* name;
    bool dielectric;
    // outerIor is the index on the side wi comes from and ior the one beyond the interface; a
    // conductor uses ior and kappa together.
    float rx, ry, ior, outerIor, kappa, rotation;
    double cosWi, phiWi;
};

class RoughInterfaceSampling : public ::testing::TestWithParam<SamplingCase> {};

// Sampler and evaluation share the lobe, its state and wi, so the drawn directions must be spread
// as rec.pdf says. For a dielectric this covers the choice between reflection and refraction too:
// a wrong probability would move samples from one hemisphere to the other.
TEST_P(RoughInterfaceSampling, ChiSquareAgainstTheEvaluatedDensity)
{
    const SamplingCase& c = GetParam();
    Interface lobe(c.dielectric, c.rx, c.ry, c.ior, c.outerIor, c.kappa, c.rotation);
    const V wi = direction(c.cosWi, c.phiWi);
    StandardRandomManager random(12345, 7);
    auto sample = [&]() -> std::optional<V> {
        const math::Vec2d u = random.sampleDouble2();
        const double uu[2] = {u.x, u.y};
        BsdfSampleEntryD rec{};
        Lanes8 F;
        if (!lobeSample(lobe.bsdf, rec, F, random, lobe.state, wi, uu, false, true))
            return std::nullopt;
        return rec.direction;
    };
    auto pdf = [&](double x, double y, double z) {
        BsdfSampleEntryD rec{};
        lobeEvaluate(lobe.bsdf, rec, V(x, y, z), wi, lobe.state, false, true, -1.0f);
        return rec.pdf;
    };
    const double p = test::chiSquareSphere(sample, pdf, 24, 48, 200000, 6);
    EXPECT_GT(p, 0.01) << c.name;
}

// Isotropic lobes from the rarer side: there the tables' acceptance rate is
// the sampler's, so the compensated density is the sampling density itself.
const SamplingCase kSamplingCases[] = {
    {"conductor", false, 0.5f, 0.5f, 0.2f, 1.0f, 3.0f, 0.0f, 0.7, 0.3},
    {"conductorRotated", false, 0.35f, 0.35f, 0.2f, 1.0f, 3.0f, 0.8f, 0.5, 1.1},
    {"dielectricEntering", true, 0.5f, 0.5f, 1.5f, 1.0f, 0.0f, 0.0f, 0.6, 0.0},
    {"dielectricRotated", true, 0.5f, 0.5f, 1.5f, 1.0f, 0.0f, 1.3f, 0.4, 2.0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoughInterfaceSampling, ::testing::ValuesIn(kSamplingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every sample's pdf and weights are what the evaluation gives for its
// direction, also for anisotropic lobes (whose compensated density is scaled
// by the tables' acceptance rate of one representative roughness) and from
// the denser side (where total internal reflection removes refraction).
TEST(RoughInterface, SamplesAgreeWithTheEvaluation)
{
    const SamplingCase cases[] = {
        {"conductorAnisotropic", false, 0.3f, 0.7f, 0.2f, 1.0f, 3.0f, 0.8f, 0.5, 1.1},
        {"dielectricAnisotropic", true, 0.35f, 0.7f, 1.5f, 1.0f, 0.0f, 1.3f, 0.8, 2.0},
        {"dielectricLeaving", true, 0.6f, 0.6f, 1.0f, 1.5f, 0.0f, 0.0f, 0.5, 0.4},
    };
    for (const SamplingCase& c : cases) {
        Interface lobe(c.dielectric, c.rx, c.ry, c.ior, c.outerIor, c.kappa, c.rotation);
        const V wi = direction(c.cosWi, c.phiWi);
        StandardRandomManager random(777, 5);
        int made = 0, differ = 0;
        for (int i = 0; i < 20000; ++i) {
            const math::Vec2d u = random.sampleDouble2();
            const double uu[2] = {u.x, u.y};
            BsdfSampleEntryD rec{}, e{};
            Lanes8 F;
            if (!lobeSample(lobe.bsdf, rec, F, random, lobe.state, wi, uu, false, true))
                continue;
            ++made;
            lobeEvaluate(lobe.bsdf, e, rec.direction, wi, lobe.state, false, true, -1.0f);
            // The comparisons are relative and use <=, so a value that is 0 in the sample has to
            // be exactly 0 in the evaluation, and a NaN on either side makes the sample count as
            // different.
            const bool same = std::fabs(e.pdf - rec.pdf) <= 1e-5 * rec.pdf &&
                              std::fabs(e.reversePdf - rec.reversePdf) <= 1e-5 * rec.reversePdf &&
                              std::fabs(e.weight[3] - rec.weight[3]) <= 1e-4f * rec.weight[3] &&
                              std::fabs(e.reverseWeight[3] - rec.reverseWeight[3]) <= 1e-4f * rec.reverseWeight[3];
            differ += same ? 0 : 1;
        }
        EXPECT_GT(made, 15000) << c.name;
        // Only refractions that would leave upwards, sampled as certain
        // reflections, may differ (a few per cent from the denser side).
        EXPECT_LT(differ, c.outerIor > c.ior ? made / 20 : made / 1000) << c.name;
    }
}

// pdf x weight / |cos| of the sampled direction is the BSDF value; the
// reverse terms give the same value over |cos| of the given direction.
TEST(RoughInterface, EvaluationIsReciprocal)
{
    struct Row {
        float ior, outerIor;
        bool transport;
    };
    const Row rows[] = {{1.5f, 1.0f, false}, {1.5f, 1.0f, true}, {1.0f, 1.5f, false}, {1.0f, 1.5f, true}};
    StandardRandomManager random(99, 3);
    for (const Row& row : rows) {
        // The compensation is off, which leaves the lobe by itself; unequal roughness and a
        // rotation keep reciprocity from resting on symmetry about the normal.
        Interface lobe(true, 0.4f, 0.6f, row.ior, row.outerIor, 0.0f, 0.5f, false);
        int checked[2] = {0, 0};
        for (int i = 0; i < 3000; ++i) {
            const math::Vec4d u = random.randomDouble4();
            const V wi = direction(0.05 + 0.95 * u.x, 6.283185307179586 * u.y);
            const V wo = direction(-1.0 + 2.0 * u.z, 6.283185307179586 * u.w);
            BsdfSampleEntryD rec{};
            lobeEvaluate(lobe.bsdf, rec, wo, wi, lobe.state, row.transport, true, -1.0f);
            if (!(rec.pdf > 0.0))
                continue;
            ++checked[wo.z > 0 ? 0 : 1];
            for (int l = 0; l < kLaneCount; ++l) {
                // A weight is value times cosine over density, so these products recover the value
                // itself. The factor for the squared indices sits in the forward weight or,
                // inverted, in the reverse one. Either way fwd / rev is 1, so one check serves
                // both settings of transport.
                const double fwd = rec.pdf * rec.weight[l] / std::fabs(wo.z);
                const double rev = rec.reversePdf * rec.reverseWeight[l] / std::fabs(wi.z);
                ASSERT_TRUE(std::isfinite(fwd) && std::isfinite(rev));
                EXPECT_NEAR(fwd / rev, 1.0, 2e-4) << row.ior << " " << row.transport << " " << wo.z;
            }
        }
        EXPECT_GT(checked[0], 50);
        EXPECT_GT(checked[1], 50);
    }

    // Conductor reflection through the half vector (no loss term).
    Interface metal(false, 0.4f, 0.4f, 0.2f, 1.0f, 3.0f);
    for (int i = 0; i < 200; ++i) {
        const math::Vec4d u = random.randomDouble4();
        const V wi = direction(0.05 + 0.95 * u.x, 6.283185307179586 * u.y);
        const V wo = direction(0.05 + 0.95 * u.z, 6.283185307179586 * u.w);
        V h(wi.x + wo.x, wi.y + wo.y, wi.z + wo.z);
        // Both z components are at least 0.05, so the sum of the two directions cannot vanish and
        // the division is defined.
        const double len = std::sqrt(dot3(h, h));
        h = V(h.x / len, h.y / len, h.z / len);
        BsdfSampleEntryD rec{};
        const Lanes8 F = Lanes8::splat(0.7f);
        if (!lobeReflectionPdf(metal.bsdf, rec, F, wo, wi, h, metal.state.roughness))
            continue;
        EXPECT_NEAR(rec.pdf * rec.weight[0] / wo.z, rec.reversePdf * rec.reverseWeight[0] / wi.z,
                    1e-6 * rec.pdf * rec.weight[0] / wo.z);
    }
}

// Transport with refraction: the forward weight carries (etaOut/etaIn)^2, or
// the reverse one its inverse.
TEST(RoughInterface, RefractionEtaSquaredRule)
{
    Interface lobe(true, 0.4f, 0.4f, 1.5f, 1.0f, 0.0f, 0.0f, false);
    const V wi = direction(0.8, 0.2);
    const V m(0.0, 0.0, 1.0);
    V t;
    const double e = 1.0 / 1.5, c = wi.z, k = 1.0 - (1.0 - c * c) * e * e;
    t = V(-wi.x * e, -wi.y * e, c * e - std::sqrt(k));
    const Lanes8 F = Lanes8::splat(0.04f);
    BsdfSampleEntryD plain{}, carried{};
    ASSERT_TRUE(lobeRefractionPdf(lobe.bsdf, plain, F, 1.0f, 1.5f, t, wi, m, lobe.state.roughness, false));
    ASSERT_TRUE(lobeRefractionPdf(lobe.bsdf, carried, F, 1.0f, 1.5f, t, wi, m, lobe.state.roughness, true));
    // For indices 1 and 1.5 the factor is (1 / 1.5)² = 1 / 2.25 ≈ 0.444. With the flag set it
    // scales the forward weight; without it the reverse weight is 2.25 times larger instead. The
    // density does not depend on the flag, hence the exact comparison of the pdfs.
    EXPECT_FLOAT_EQ(carried.weight[0], plain.weight[0] * (1.0f / 2.25f));
    EXPECT_FLOAT_EQ(plain.reverseWeight[0], carried.reverseWeight[0] * 2.25f);
    EXPECT_EQ(plain.pdf, carried.pdf);
}

// Estimates the share of the light along wi that is reflected or refracted. The weights are
// already divided by their density, so a plain mean is enough. A failed sample adds nothing but
// still counts in samples; dividing by the successes alone would hide that lost energy. Each call
// builds its generator from the same constants, so two lobes start out equal.
double furnaceAlbedo(Interface& lobe, double cosWi, int samples)
{
    StandardRandomManager random(4242, 11);
    const V wi = direction(cosWi, 0.4);
    double sum = 0.0;
    for (int s = 0; s < samples; ++s) {
        const math::Vec2d u = random.sampleDouble2();
        const double uu[2] = {u.x, u.y};
        BsdfSampleEntryD rec{};
        Lanes8 F;
        if (lobeSample(lobe.bsdf, rec, F, random, lobe.state, wi, uu, false, true))
            sum += rec.weight.mean();
    }
    return sum / samples;
}

// Light arriving from the rarer side (index 1 onto 1.5): reflection plus
// refraction keep the energy with the compensation, and lose it without.
TEST(RoughInterface, WhiteFurnaceOfARoughDielectric)
{
    const float roughs[] = {0.3f, 0.6f, 1.0f};
    const double cosines[] = {0.3, 0.6, 0.95};
    for (float r : roughs) {
        for (double c : cosines) {
            // The two lobes differ only in the compensation, so the gap between a and b is the
            // energy it restores. No gap is demanded at roughness 0.3, more than 0.005 from 0.6
            // on, and at 1.0 b must also fall outside the 0.01 tolerance granted to a.
            Interface with(true, r, r, 1.5f, 1.0f, 0.0f, 0.0f, true);
            Interface without(true, r, r, 1.5f, 1.0f, 0.0f, 0.0f, false);
            const double a = furnaceAlbedo(with, c, 40000);
            const double b = furnaceAlbedo(without, c, 40000);
            SCOPED_TRACE(::testing::Message() << "roughness " << r << ", cos " << c);
            EXPECT_NEAR(a, 1.0, 0.01);
            if (r >= 0.6f) {
                EXPECT_LT(b, a - 0.005);
            }
            if (r >= 1.0f) {
                EXPECT_LT(b, 0.99); // the roughest lobes lose visibly more than the tolerance
            }
        }
    }
}

TEST(RoughInterface, IndexMatchedPassThrough)
{
    Interface lobe(true, 0.4f, 0.4f, 1.33f, 1.33f, 0.0f, 0.9f);
    const V wi = direction(0.6, 0.7);
    const Lanes8 F = Lanes8::splat(0.0f);
    BsdfSampleEntryD reflection{}, refraction{};
    const V m(0.0, 0.0, 1.0);
    // lobeSampleBoth takes wi in the turned frame and turns the pass-through back.
    const double half = 0.5 * static_cast<double>(0.9f);
    const double ca = 1.0 - 2.0 * std::sin(half) * std::sin(half), sa = 2.0 * std::sin(half) * std::cos(half);
    const V turned(wi.x * ca - wi.y * sa, wi.x * sa + wi.y * ca, wi.z);
    ASSERT_TRUE(lobeSampleBoth(lobe.bsdf, reflection, refraction, F, turned, m, lobe.state, false));
    // With no reflectance P is 0, so the pass-through is expected with weight 1 and pdf 1. Equal
    // indices do not bend the ray, so its direction is -wi in the unturned frame.
    const float P = reflectionProbability(0.0f);
    EXPECT_NEAR(refraction.direction.x, -wi.x, 1e-12);
    EXPECT_NEAR(refraction.direction.y, -wi.y, 1e-12);
    EXPECT_NEAR(refraction.direction.z, -wi.z, 1e-12);
    EXPECT_EQ(refraction.specularity, -1.0f);
    EXPECT_FLOAT_EQ(refraction.weight[0], 1.0f / (1.0f - P));
    EXPECT_NEAR(refraction.pdf, 1.0 - P, 1e-7);
    EXPECT_EQ(refraction.enteredSide, lobe.state.etaIn);

    // lobeSampleOne with u >= P passes through as well.
    BsdfSampleEntryD one{};
    ASSERT_TRUE(lobeSampleOne(lobe.bsdf, one, F, turned, m, lobe.state, 0.9, false, false, -1.0f));
    EXPECT_EQ(one.specularity, -1.0f);
    EXPECT_NEAR(one.direction.z, -wi.z, 1e-12);
}

TEST(RoughInterface, SampleBothCompensatedStatus)
{
    Interface lobe(true, 0.4f, 0.4f, 1.5f);
    const Lanes8 F = Lanes8::splat(0.04f);
    BsdfSampleEntryD reflection{}, refraction{};
    // Both densities start from a value the call must overwrite, so the zeros below show that a
    // failed call clears the records instead of leaving them stale.
    reflection.pdf = refraction.pdf = 7.0;
    // wi perpendicular to m.
    EXPECT_EQ(lobeSampleBothCompensated(lobe.bsdf, reflection, refraction, F, V(1, 0, 0), V(0, 0, 1), lobe.state,
                                        false),
              kLobeBelowNormal);
    EXPECT_EQ(reflection.pdf, 0.0);
    EXPECT_EQ(refraction.pdf, 0.0);
    const V wi = direction(0.7, 0.0);
    EXPECT_EQ(lobeSampleBothCompensated(lobe.bsdf, reflection, refraction, F, wi, V(0, 0, 1), lobe.state, false),
              kLobeBothValid);
    EXPECT_GT(reflection.pdf, 0.0);
    EXPECT_GT(refraction.pdf, 0.0);
    EXPECT_EQ(reflection.enteredSide, nullptr);
    EXPECT_LT(refraction.direction.z, 0.0);
}

TEST(RoughInterface, OwnScalarIndexRefusesTransmission)
{
    Interface lobe(true, 0.4f, 0.4f, 1.5f);
    // This field is the only difference from the setup in which SampleBothCompensatedStatus gets a
    // valid refraction, so the samplers' refusals come from it. The evaluated direction points
    // below the surface, so its side is no reason for refusal.
    lobe.bsdf.ownIor = 1.5f;
    const Lanes8 F = Lanes8::splat(0.04f);
    Lanes8 Fout;
    BsdfSampleEntryD rec{};
    const V wi = direction(0.7, 0.0);
    EXPECT_FALSE(lobeSampleTransmission(lobe.bsdf, rec, F, wi, V(0, 0, 1), lobe.state, false));
    EXPECT_FALSE(lobeSampleTransmissionCompensated(lobe.bsdf, rec, F, wi, V(0, 0, 1), lobe.state, false));
    EXPECT_FALSE(lobeEvaluateTransmission(lobe.bsdf, rec, Fout, direction(-0.7, 3.0), wi, lobe.state, false));
}

TEST(RoughInterface, TotalInternalReflectionOfTheTransmissionSampler)
{
    Interface lobe(true, 0.4f, 0.4f, 1.0f, 1.5f);
    const Lanes8 F = Lanes8::splat(1.0f);
    BsdfSampleEntryD rec{};
    const V wi = direction(0.5, 0.0); // sin 0.866 x 1.5 > 1
    EXPECT_FALSE(lobeSampleTransmissionCompensated(lobe.bsdf, rec, F, wi, V(0, 0, 1), lobe.state, false));
    // The squared cosine after refraction would be 1 - 0.75 · 2.25 = -0.6875, so there is no
    // refracted direction. The record is marked with a pdf of -1, not 0, yet still holds a
    // direction above the surface; callers have to test the result before using it.
    EXPECT_EQ(rec.pdf, -1.0);
    EXPECT_EQ(rec.enteredSide, nullptr);
    EXPECT_GT(rec.direction.z, 0.0);
}

TEST(RoughInterface, NearSpecularLobesAreNotEvaluated)
{
    const V wi = direction(0.8, 0.0);
    // This is the mirror direction of wi, where a narrow lobe peaks, so a zero density cannot come
    // from looking outside the lobe.
    const V wo(-wi.x, -wi.y, wi.z);
    struct Row {
        float rx, ry;
        bool evaluated;
    };
    // The first row shows that 0.005 itself still counts as too smooth. In the second, rx just
    // above it is enough, although ry is far below.
    for (const Row& row : {Row{0.005f, 0.005f, false}, Row{0.0051f, 0.001f, true}}) {
        Interface lobe(false, row.rx, row.ry, 0.2f, 1.0f, 3.0f);
        BsdfSampleEntryD rec{};
        lobeEvaluate(lobe.bsdf, rec, wo, wi, lobe.state, false, true, -1.0f);
        EXPECT_EQ(rec.pdf > 0.0, row.evaluated) << row.rx;
    }
}

TEST(RoughInterface, DispersiveRefractionCarriesItsLane)
{
    Interface lobe(true, 0.3f, 0.3f, 1.5f);
    lobe.bsdf.ggx.dispersion = 1;
    lobe.bsdf.ggx.abbe = 40.0f;
    lobe.bsdf.ggx.setConstantIor(1.5f);
    lobe.setup(5);
    const Lanes8 F = Lanes8::splat(0.04f);
    const V wi = direction(0.8, 0.0);
    BsdfSampleEntryD rec{};
    ASSERT_TRUE(lobeSampleOne(lobe.bsdf, rec, F, wi, V(0, 0, 1), lobe.state, 0.9, false, false, -1.0f));
    EXPECT_LT(rec.direction.z, 0.0);
    // With dispersion a refracted direction fits one lane only, so the record names lane 5. The
    // direction of a reflection does not depend on the index, so the second call has to set
    // kAllLanes again in the same record.
    EXPECT_EQ(rec.lobe, 5);
    ASSERT_TRUE(lobeSampleOne(lobe.bsdf, rec, F, wi, V(0, 0, 1), lobe.state, 0.01, false, false, -1.0f));
    EXPECT_GT(rec.direction.z, 0.0);
    EXPECT_EQ(rec.lobe, kAllLanes);
}

TEST(RoughInterface, UpwardRefractionBecomesACertainReflection)
{
    // Leaving the denser side at a grazing angle through a steep microfacet.
    Interface lobe(true, 0.5f, 0.5f, 1.0f, 1.5f);
    const Lanes8 F = Lanes8::splat(0.1f);
    const V wi = direction(0.2, 0.0);
    // Find a normal whose refraction does not go below the surface while the
    // mirror direction stays above it.
    bool found = false;
    for (int i = 1; i < 700 && !found; ++i) {
        const double tilt = 0.002 * i;
        const V m = direction(std::cos(tilt), 0.0);
        // k is the squared cosine after refraction. A negative value means total internal
        // reflection, a different path, so it is skipped like a facet seen from behind.
        const double c = dot3(wi, m), e = 1.5, k = 1.0 - (1.0 - c * c) * e * e;
        if (c <= 0 || k < 0)
            continue;
        const double a = c * e - std::sqrt(k);
        // These are the z components of the refracted and the mirrored direction. The first hit is
        // at tilt 0.64, where c ≈ 0.746, tz ≈ 0.58 and rz ≈ 1.0, so the refraction would point
        // upwards.
        const double tz = m.z * a - wi.z * e;
        const double rz = 2 * c * m.z - wi.z;
        if (!(tz >= -1e-6 && rz >= 1e-6))
            continue;
        found = true;
        BsdfSampleEntryD rec{}, direct{};
        // reflectionProbability(0.1) is 0.125, so 0.999 picks the refraction and the reflection
        // that comes back replaces it. Its pdf must then be the bare one of lobeReflectionPdf,
        // without the factor 0.125 of an ordinary choice.
        ASSERT_TRUE(lobeSampleOne(lobe.bsdf, rec, F, wi, m, lobe.state, 0.999, false, false, -1.0f));
        EXPECT_EQ(rec.enteredSide, nullptr);
        EXPECT_GT(rec.direction.z, 0.0);
        ASSERT_TRUE(lobeReflectionPdf(lobe.bsdf, direct, F, rec.direction, wi, m, lobe.state.roughness));
        EXPECT_DOUBLE_EQ(rec.pdf, direct.pdf); // chosen with probability 1
    }
    // Without this the test would pass with nothing checked if the search found no normal.
    EXPECT_TRUE(found);
}

} // namespace
} // namespace ox::tovra
