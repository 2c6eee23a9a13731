// The Oren-Nayar lobe: its A and B terms, the roughness read from "gd", the
// smooth limit equal to Lambert, chi-square of its sampling against its pdf,
// the double family, and the albedo over angles and roughness (the polar-angle
// form lets it exceed 1 at grazing angles; the table records by how much).

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "chi_square.h"
#include "material_test_support.h"

#include "engine/bsdf/oren_nayar.h"
#include "engine/materials/lambert.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfOrenNayar;
using ox::tovra::BsdfSample;
using ox::tovra::BsdfSampleEntryD;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationEntry;
using ox::tovra::EvaluationEntryD;
using ox::tovra::OrenNayarLobeContext;
using ox::tovra::ShadingRecord;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;

// A lobe parsed from an "orenNayar" node and set up for one record.
struct Lobe {
    // The order matters: parse fills the lobe from the node, prepareRecord ties the record to the
    // context and the wavelengths, and only then can setup() resolve the lobe for that record. The
    // wavelength set is initialized before this body runs, although it is declared last. The lobe
    // context keeps a pointer to the record beside it, so a copy of this struct would still refer
    // to the original's record.
    explicit Lobe(NodeScope& n)
    {
        bsdf.parse(n.node);
        prepareRecord(record, &context, &set);
        setup();
    }
    void setup() { bsdf.setupLobe(&lobe, &record, nullptr, nullptr, 0, 0); }

    BsdfOrenNayar bsdf;
    OrenNayarLobeContext lobe;
    ShadingRecord record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
};

// The expected numbers follow from A = 1 - 0.5 * 4 / 4.33 = 0.538106 and B = 0.45 * 4 / 4.09 =
// 0.440098.
TEST(OrenNayar, TermsAtSigmaSquaredFour)
{
    double a = 0, b = 0;
    ox::tovra::orenNayarTerms(4.0, a, b);
    EXPECT_NEAR(a, 0.538106, 5e-7);
    EXPECT_NEAR(b, 0.440098, 5e-7);
    // gd = 100 gives exactly that roughness parameter.
    NodeScope n("orenNayar");
    n.in("gd").set(100.0);
    BsdfOrenNayar bsdf;
    EXPECT_TRUE(bsdf.parse(n.node));
    EXPECT_EQ(bsdf.sigma2, 4.0);
}

TEST(OrenNayar, RoughnessFromGd)
{
    NodeScope n("orenNayar");
    const struct {
        double gd;
        double sigma2;
    } cases[] = {{0, 0}, {50, 0.5}, {100, 4}, {150, 4}, {-20, 0}};
    // The rows fit 4 * (gd / 100)^3 with the fraction held to [0, 1]: 50 gives 4 * 0.125 = 0.5,
    // 150 stops at 4 and -20 at 0.
    for (const auto& c : cases) {
        n.in("gd").set(c.gd);
        if (n.in("gd").asReal() != c.gd)
            continue; // the scene limited the value itself
        BsdfOrenNayar bsdf;
        bsdf.parse(n.node);
        EXPECT_DOUBLE_EQ(bsdf.sigma2, c.sigma2) << "gd " << c.gd;
    }

    // A connected gd is a fraction, not a percentage, clamped to [0, 1].
    NodeScope number("number");
    ASSERT_TRUE(number.out("outValue").connect(n.in("gd")));
    // The value 50 would be half as a percentage, but as a fraction it is clamped to 1 and gives
    // the full 4.
    const struct {
        double value;
        float sigma2;
    } connected[] = {{0.5, 0.5f}, {50, 4.0f}, {0, 0.0f}};
    for (const auto& c : connected) {
        number.in("value").set(c.value);
        // The number node has to be prepared again after each change, before the lobe reads it. A
        // connected roughness is resolved by the set-up, so the result is checked in the lobe
        // context and not in the parsed lobe.
        ASSERT_TRUE(number.prep());
        Lobe l(n);
        EXPECT_FLOAT_EQ(l.lobe.sigma2, c.sigma2) << "connected " << c.value;
    }
}

TEST(OrenNayar, ReflectanceLanesConstantOrConnected)
{
    NodeScope n("orenNayar");
    // Blue is set to 2 on purpose: lanes that would reflect more than they receive are cut to 1,
    // while the others keep their value.
    n.in("reflectance").set(ox::math::RgbaT<double>(0.9, 0.1, 2.0, 1));
    {
        Lobe l(n);
        EXPECT_FALSE(l.bsdf.colourConnected());
        for (int k = 0; k < 8; ++k) {
            const float v = testLane(k, 0.9f, 0.1f, 2.0f);
            EXPECT_FLOAT_EQ(l.lobe.reflectance[k], v > 1 ? 1.0f : v);
        }
        EXPECT_EQ(l.lobe.record, &l.record);
    }
    // A grey input makes the expected lane value independent of wavelength, so looking at one lane
    // is enough.
    NodeScope colour("color");
    colour.in("color").set(ox::math::RgbaT<double>(0.25, 0.25, 0.25, 1));
    ASSERT_TRUE(colour.prep());
    ASSERT_TRUE(colour.out("outColor").connect(n.in("reflectance")));
    Lobe l(n);
    EXPECT_TRUE(l.bsdf.colourConnected());
    EXPECT_FLOAT_EQ(l.lobe.reflectance[5], 0.25f);
}

// With gd 0 the Oren-Nayar factor is exactly 1, which is why the weights can be compared for
// equality and not just closeness. Both lobes are given the local outgoing direction that the
// Lambert material computed, so a difference cannot come from the shading frame.
TEST(OrenNayar, SmoothLobeEqualsLambert)
{
    NodeScope on("orenNayar");
    NodeScope lam("lambert");
    on.in("gd").set(0.0);
    on.in("reflectance").set(ox::math::RgbaT<double>(0.3, 0.5, 0.7, 1));
    lam.in("reflectance").set(ox::math::RgbaT<double>(0.3, 0.5, 0.7, 1));
    Lobe l(on);
    ox::tovra::MaterialLambert lambert(lam.node);
    lambert.prepare();
    ox::tovra::MaterialLambert::Record lr;
    EvaluateContext ctx;
    const WavelengthSet set = testWavelengths();
    const Lanes8 eta = Lanes8::splat(1.0f);

    const Vec3f wos[] = {unit(0, 0, 1), unit(0.7f, 0.2f, 0.3f), unit(-1, 0, 0.05f)};
    const Vec3f wis[] = {unit(0, 0, 1), unit(0.1f, -0.9f, 0.4f), unit(1, 1, 0.02f)};
    for (const Vec3f& wo : wos) {
        prepareRecord(lr, &ctx, &set);
        // beginShading fills lr.woLocal, which both the evaluations and the samples below read, so
        // it has to run again for every outgoing direction.
        ASSERT_TRUE(lambert.beginShading(lr, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
        for (const Vec3f& wi : wis) {
            EvaluationEntry e{};
            ASSERT_TRUE(l.bsdf.evaluate(e, wi, lr.woLocal, l.lobe));
            ox::tovra::EvaluationList list;
            lambert.evaluate(list, lr, wi, Vec3f(0, 0, 1));
            ASSERT_EQ(list.count, 1u);
            EXPECT_NEAR(e.pdf, list.entries[0].pdf, 1e-7f);
            EXPECT_EQ(e.weight, list.entries[0].weight);
        }
        // The same random pair goes to both samplers, and the directions must match exactly, so
        // the two have to map the unit square to the hemisphere in the same way. The values stop
        // at 0.99 because u1 = 1 yields no sample.
        for (float u1 : {0.0f, 0.3f, 0.99f}) {
            BsdfSample a, b;
            ASSERT_TRUE(l.bsdf.sample(a, l.lobe, lr.woLocal, Vec2f(u1, 0.4f)));
            lambert.sampleWith(b, Vec2f(u1, 0.4f), lr);
            EXPECT_EQ(a.pdf, b.pdf);
            EXPECT_EQ(a.weight, b.weight);
            EXPECT_EQ(a.direction.x, b.direction.x);
            EXPECT_EQ(a.direction.z, b.direction.z);
        }
    }
}

// For s = 0.5 the terms are A = 1 - 0.25 / 0.83 = 0.6988 and B = 0.225 / 0.59 = 0.3814. With both
// angles at one radian, sin * tan is 1.3105, so the factor is about 1.1986. At normal incidence
// only A is left.
TEST(OrenNayar, FactorCases)
{
    const float s = 0.5f;
    const float a = 1.0f - 0.5f * s / (s + 0.33f);
    const float b = 0.45f * s / (s + 0.09f);
    // Equal angles: cos(0) = 1 in the B term.
    const float c = std::cos(1.0f);
    EXPECT_NEAR(ox::tovra::orenNayarFactor(c, c, s), a + b * std::sin(1.0f) * std::tan(1.0f), 1e-6f);
    // Normal incidence: tan(0) = 0.
    EXPECT_FLOAT_EQ(ox::tovra::orenNayarFactor(1.0f, 0.3f, s), a);
    // Below 1e-6 (and NaN) the lobe is Lambertian.
    EXPECT_EQ(ox::tovra::orenNayarFactor(0.2f, 0.9f, 5e-7f), 1.0f);
    EXPECT_EQ(ox::tovra::orenNayarFactor(0.2f, 0.9f, std::nanf("")), 1.0f);
    // Both forms agree.
    EXPECT_NEAR(ox::tovra::orenNayarFactorD(0.3, -0.8, 4.0), ox::tovra::orenNayarFactor(0.3f, -0.8f, 4.0f), 1e-5);
}

TEST(OrenNayar, DegenerateDirectionsMakeNoSample)
{
    NodeScope n("orenNayar");
    n.in("gd").set(60.0);
    Lobe l(n);
    BsdfSample out;
    // Cosine sampling takes sqrt(1 - u1) as the height of the direction, so u1 = 1 lands on the
    // horizon, where the density is 0.
    EXPECT_FALSE(l.bsdf.sample(out, l.lobe, Vec3f(0, 0, 1), Vec2f(1.0f, 0.2f)));
    EXPECT_EQ(out.pdf, 0.0f);
    EvaluationEntry e{};
    // The preset density shows that a refused evaluation writes 0 and does not leave the caller's
    // old value in place.
    e.pdf = 3.0f;
    EXPECT_FALSE(l.bsdf.evaluate(e, Vec3f(1, 0, 0), Vec3f(0, 0, 1), l.lobe));
    EXPECT_EQ(e.pdf, 0.0f);
    BsdfSampleEntryD d{};
    // The sampled direction itself is fine, with a height of sqrt(0.5) and a density near 0.225.
    // The outgoing direction lies in the surface, so the density of sampling it in reverse is 0,
    // and the double form needs both to be positive.
    EXPECT_FALSE(l.bsdf.sampleD(d, l.lobe, Vec3d(1, 0, 0), ox::math::Vec2d(0.5, 0.5))) << "reverse pdf 0";
}

TEST(OrenNayar, DoubleFamilyIsReciprocal)
{
    NodeScope n("orenNayar");
    n.in("gd").set(70.0);
    n.in("reflectance").set(ox::math::RgbaT<double>(0.4, 0.6, 0.8, 1));
    Lobe l(n);
    // All four directions have a positive z, since the comparison below divides by it to turn pdf
    // times weight, which includes the cosine, back into the plain reflectance function.
    const Vec3d dirs[] = {Vec3d(0, 0, 1), Vec3d(0.6, 0, 0.8), Vec3d(0, -0.96, 0.28), Vec3d(0.7, 0.7, 0.1414213562)};
    for (const Vec3d& wo : dirs)
        for (const Vec3d& wi : dirs) {
            EvaluationEntryD e{};
            ASSERT_TRUE(l.bsdf.evaluateD(e, wi, wo, l.lobe));
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(e.pdf * e.weight[k] / wi.z, e.reversePdf * e.reverseWeight[k] / wo.z, 1e-6);
            // The float form agrees.
            EvaluationEntry f{};
            ASSERT_TRUE(l.bsdf.evaluate(f, Vec3f(float(wi.x), float(wi.y), float(wi.z)),
                                        Vec3f(float(wo.x), float(wo.y), float(wo.z)), l.lobe));
            EXPECT_NEAR(f.weight[2], e.weight[2], 2e-5f);
        }
    BsdfSampleEntryD d{};
    // u1 = 0.36 gives a height of sqrt(0.64) = 0.8, the same as that of the outgoing direction, so
    // the forward and reverse densities are both 0.8 / pi.
    ASSERT_TRUE(l.bsdf.sampleD(d, l.lobe, Vec3d(0.6, 0, 0.8), ox::math::Vec2d(0.36, 0.25)));
    EXPECT_NEAR(d.pdf, 0.8 / std::numbers::pi, 1e-12);
    EXPECT_NEAR(d.reversePdf, 0.8 / std::numbers::pi, 1e-12);
    EXPECT_EQ(d.lobe, ox::tovra::kAllLanes);
}

// The parameter is the node's gd in percent.
class OrenNayarChiSquare : public ::testing::TestWithParam<double> {};

TEST_P(OrenNayarChiSquare, SamplingFollowsItsPdf)
{
    NodeScope n("orenNayar");
    n.in("gd").set(GetParam());
    Lobe l(n);
    StandardRandomManager random(2024, 9);
    const Vec3f wo = unit(0.5f, -0.3f, 0.4f);
    // The expected density is written out as cos / pi instead of being taken from the lobe, so the
    // sampler is held to an independent formula. Roughness changes only the weight, which is why
    // one density serves every gd. Refused samples are passed on as empty.
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3f> {
            BsdfSample out;
            if (!l.bsdf.sample(out, l.lobe, wo, random.sampleFloat2()))
                return std::nullopt;
            return out.direction;
        },
        [](double, double, double z) { return z > 0 ? z / std::numbers::pi : 0.0; }, 10, 16, 200000);
    EXPECT_GT(p, 0.01);
}

// These settings correspond to sigma2 values of 0, 0.5 and 4: the Lambertian limit, a middle value
// and the upper clamp.
INSTANTIATE_TEST_SUITE_P(Gd, OrenNayarChiSquare, ::testing::Values(0.0, 50.0, 100.0));

// The albedo ∫ f cos dωi = R·E[factor] under cosine sampling. The factor
// depends on the polar angles only, so a fine midpoint rule in u1 is exact
// enough.
double albedoAt(double degrees, double sigma2)
{
    const double cosOut = std::cos(degrees * std::numbers::pi / 180.0);
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        // The midpoints keep u1 strictly between 0 and 1, so the incoming cosine never reaches 0,
        // where the tangent of that angle would blow up.
        const double u1 = (i + 0.5) / steps;
        // sqrt(1 - u1) is the incoming cosine under cosine sampling. The density cancels the
        // cosine and the 1 / pi, so the plain mean of the factor is the albedo for a white
        // surface.
        sum += ox::tovra::orenNayarFactorD(std::sqrt(1.0 - u1), cosOut, sigma2);
    }
    return sum / steps;
}

// The table is printed for reading. Its only checked row is sigma2 = 0, where the factor is 1 at
// every step and the albedo must be 1 at any angle. The rough settings are checked at chosen
// points after the loop.
TEST(OrenNayarAlbedo, TableOverAnglesAndRoughness)
{
    const double angles[] = {0, 30, 60, 80, 89};
    const double sigmas[] = {0, 0.1, 0.25, 0.5, 1, 4};
    std::printf("Oren-Nayar albedo (white reflectance)\n  sigma2 |");
    for (double a : angles)
        std::printf("  %5.0f deg", a);
    std::printf("\n");
    for (double s : sigmas) {
        std::printf("  %6.2f |", s);
        for (double a : angles) {
            const double albedo = albedoAt(a, s);
            std::printf("  %9.4f", albedo);
            if (s == 0.0) {
                EXPECT_NEAR(albedo, 1.0, 1e-12);
            }
        }
        std::printf("\n");
    }
    // The polar-angle form is kept: rough settings pass 1 at grazing angles.
    EXPECT_NEAR(albedoAt(80, 0.5), 1.17, 0.01);
    EXPECT_NEAR(albedoAt(0, 4), 0.538106, 1e-6) << "at normal incidence only A remains";

    // The lobe's own sampling gives the same estimate (white lanes).
    NodeScope n("orenNayar");
    n.in("gd").set(50.0); // sigma2 0.5
    n.in("reflectance").set(ox::math::RgbaT<double>(1, 1, 1, 1));
    Lobe l(n);
    ASSERT_NEAR(l.lobe.sigma2, 0.5f, 1e-6f);
    // The constant is pi / 180, which places this direction 80 degrees from the normal, at the
    // angle whose albedo of about 1.17 was checked above.
    const Vec3f wo(std::sin(80.0f * 0.017453292f), 0.0f, std::cos(80.0f * 0.017453292f));
    StandardRandomManager random(5, 5);
    double sum = 0.0;
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        BsdfSample out;
        // A refused sample adds nothing but still counts in the divisor, as it must for the mean
        // to estimate the albedo. Lane 0 is enough because the reflectance is white.
        if (l.bsdf.sample(out, l.lobe, wo, random.sampleFloat2()))
            sum += out.weight[0];
    }
    EXPECT_NEAR(sum / samples, albedoAt(80, 0.5), 0.005);
}

} // namespace
} // namespace material_test
