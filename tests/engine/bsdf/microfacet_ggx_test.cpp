// GGX distribution: pinned values, normalisation, masking, the visible-normal
// sampler against its density, and the reflection and refraction densities
// against the directions the sampler produces.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include <ox/pcg_rng.h>

#include "engine/bsdf/microfacet_ggx.h"
#include "tests/engine/chi_square.h"

namespace ox::tovra {
namespace {

// The tests work in a local frame with z as the surface normal, wi pointing away from the surface,
// and roughness values that are squared to give the distribution's widths. The sampling tests draw
// a visible normal, mirror or refract wi about it, and hand chiSquareSphere both these directions
// and the density the evaluators report, so sampler and evaluator check each other. Before that,
// single values are pinned by hand and D is integrated. The last test runs the float versions on
// the same inputs as the double ones.
struct Dir {
    double x, y, z;
};

// Divides without a zero check, so the vector must not vanish. The half vectors built below meet
// this: wi + o has positive z when both lie above the surface, and wi + 1.5 o is at least 0.5 long
// for unit vectors.
Dir normalised(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// Scales a 32-bit integer to [0, 1). The largest value, 1 - 2^-32, rounds to 1 when cast to float,
// so the float sampler can be handed exactly 1.
double uniform(PcgRng& rng) { return rng.uniformUInt() * (1.0 / 4294967296.0); }

TEST(MicrofacetGgx, PinnedValues)
{
    const MicrofacetGGX ggx;
    const float rough[2] = {0.5f, 0.5f};
    const double up[3] = {0, 0, 1};
    // Roughness 0.5 gives a width of 0.25, and D at the pole is 1 / (pi * 0.25^2) = 16 / pi.
    EXPECT_NEAR(ggx.distribution(up, rough), 16.0 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(ggx.distribution(up, rough), 5.0930, 1e-4);
    const double sixty[3] = {std::sin(std::numbers::pi / 3), 0, 0.5};
    // At 60 degrees tan^2 is 3, so G1 = 2 / (1 + sqrt(1 + 0.0625 * 3)) = 2 / 2.08972 = 0.95706.
    EXPECT_NEAR(MicrofacetGGX::masking(sixty, up, rough), 0.95706, 1e-5);
    EXPECT_DOUBLE_EQ(MicrofacetGGX::masking(up, up, rough), 1.0);
    // The second direction is straight up and unmasked, so the joint term reduces to the G1 of the
    // first.
    EXPECT_NEAR(ggx.shadowingMasking(sixty, up, up, rough), 0.95706, 1e-5);
}

TEST(MicrofacetGgx, BelowSurfaceAndFlatNormalsGiveNothing)
{
    const MicrofacetGGX ggx;
    const float rough[2] = {0.4f, 0.7f};
    const double up[3] = {0, 0, 1};
    // Below the surface but in front of a tilted microfacet.
    const double below[3] = {0.6, 0, -0.8};
    // The normal is about (0.894, 0, 0.447). Its dot product with below is +0.18 and with behind
    // -0.63, so each direction fails just one of the two side conditions.
    const Dir t = normalised(1, 0, 0.5);
    const double tilted[3] = {t.x, t.y, t.z};
    EXPECT_EQ(MicrofacetGGX::masking(below, tilted, rough), 0.0);
    // In front of the surface but behind the microfacet.
    const double behind[3] = {-0.8, 0, 0.2};
    EXPECT_EQ(MicrofacetGGX::masking(behind, tilted, rough), 0.0);
    // NaN fails every ordered comparison; the result must be 0 so that a bad direction does not
    // carry NaN into products with the masking term.
    const double nan[3] = {NAN, 0, NAN};
    EXPECT_EQ(MicrofacetGGX::masking(nan, up, rough), 0.0);
    // A normal in the tangent plane (m.z below 1e-6) has no density, so every
    // evaluation through it yields a zero pdf.
    const double flat[3] = {1, 0, 5e-7};
    EXPECT_EQ(ggx.distribution(flat, rough), 0.0);
    const double wi[3] = {0.6, 0, 0.8};
    double wo[3];
    // wo is the exact mirror of wi about flat, roughly (0.6, 0, -0.8), so flat is a true half
    // vector of the pair. The y term is left out because both y components are 0.
    const double c = wi[0] * flat[0] + wi[2] * flat[2];
    for (int k = 0; k < 3; ++k)
        wo[k] = 2 * c * flat[k] - wi[k];
    // Starting at -1 shows that evalReflection writes the zeros itself.
    double pdf[2] = {-1, -1};
    float fwd[8] = {}, rev[8] = {};
    const float F[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    MicrofacetGGX::evalReflection(pdf, fwd, rev, F, wo, wi, flat, rough);
    EXPECT_EQ(pdf[0], 0.0);
    EXPECT_EQ(pdf[1], 0.0);
}

// The integral of D(m) m.z over the hemisphere is 1, isotropic or not.
TEST(MicrofacetGgx, DistributionIsNormalised)
{
    const MicrofacetGGX ggx;
    const float cases[][2] = {{0.3f, 0.3f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.4f, 0.8f}, {0.9f, 0.35f}};
    for (const auto& r : cases) {
        // cos = 1 - v^2 concentrates points near the pole, where D peaks.
        const int nv = 3000, nphi = 256;
        double sum = 0;
        for (int i = 0; i < nv; ++i) {
            const double v = (i + 0.5) / nv;
            const double c = 1 - v * v;
            const double s = std::sqrt(std::max(0.0, 1 - c * c));
            for (int j = 0; j < nphi; ++j) {
                const double phi = (j + 0.5) * 2 * std::numbers::pi / nphi;
                const double m[3] = {s * std::cos(phi), s * std::sin(phi), c};
                // The first c is the projection m.z. The factor 2 * v is |dc/dv|, which turns the
                // even steps in v back into solid angle; without it the sum would not tend to 1.
                sum += ggx.distribution(m, r) * c * 2 * v;
            }
        }
        // The cell size dv * dphi is the same for each term, so it is applied once here.
        sum *= (1.0 / nv) * (2 * std::numbers::pi / nphi);
        EXPECT_NEAR(sum, 1.0, 2e-3) << r[0] << ", " << r[1];
    }
}

TEST(MicrofacetGgx, NormalIncidenceUsesTheXAxisAsFirstTangent)
{
    // v = +z: T1 = (1, 0, 0), T2 = T1 x V = (0, -1, 0). With u = (0.25, 0.25),
    // a = 1/2, phi = pi/2, so P = (0, 0.5) and N = (0, -0.5, sqrt(0.75)).
    const float rough[2] = {0.5f, 0.8f};
    const double v[3] = {0, 0, 1};
    const double u[2] = {0.25, 0.25};
    double m[3];
    MicrofacetGGX::ggxSampleVisibleNormal(m, v, rough, u);
    // Squared in float and only then widened. The float product is rounded, and squaring in double
    // would differ by far more than the 1e-12 tolerance.
    const double ay = static_cast<double>(0.8f * 0.8f);
    // The sampled normal is scaled by the widths and renormalised: (0, -0.32, 0.8660) becomes
    // about (0, -0.3466, 0.9380). The x width drops out because N.x is 0.
    const Dir e = normalised(0.0, ay * -0.5, std::sqrt(0.75));
    EXPECT_NEAR(m[0], e.x, 1e-12);
    EXPECT_NEAR(m[1], e.y, 1e-12);
    EXPECT_NEAR(m[2], e.z, 1e-12);
    // Nearly normal views after stretching take the same frame.
    const double v2[3] = {0.001, 0, std::sqrt(1 - 1e-6)};
    double m2[3];
    MicrofacetGGX::ggxSampleVisibleNormal(m2, v2, rough, u);
    EXPECT_NEAR(m2[1], e.y, 1e-3);
}

// rx and ry are roughnesses, not widths: 0.3 here means a width of 0.09.
struct VisibleCase {
    float rx, ry;
    double theta, phi; // view direction, radians
};

// Runs from normal incidence to 1.5 radians (about 86 degrees), with equal and unequal roughness
// and views off the x axis.
const VisibleCase kVisibleCases[] = {
    {0.5f, 0.5f, 0.0, 0.0}, {0.5f, 0.5f, 1.0, 0.3}, {0.6f, 0.6f, 1.3, 2.0},
    {1.0f, 1.0f, 1.5, 0.0}, {0.3f, 0.9f, 0.8, 0.7}, {0.9f, 0.5f, 1.2, 4.0},
};

// Density of visible normals per solid angle. It divides by v.z, so the view must lie above the
// surface; the steepest case here still has v.z = cos 1.5 = 0.071.
double visibleDensity(const double v[3], const double m[3], const float rough[2])
{
    const MicrofacetGGX ggx;
    const double vm = v[0] * m[0] + v[1] * m[1] + v[2] * m[2];
    return MicrofacetGGX::masking(v, m, rough) * std::max(0.0, vm) * ggx.distribution(m, rough) / v[2];
}

// Draws follow D_v(m) = G1(v, m) max(0, v.m) D(m) / v.z, in both precisions.
// (Widths are kept at 0.09 and above, where the binned integral of the
// density is accurate enough for the statistic.)
TEST(MicrofacetGgx, VisibleNormalsFollowTheirDensity)
{
    int index = 0;
    for (const VisibleCase& c : kVisibleCases) {
        const float rough[2] = {c.rx, c.ry};
        const double v[3] = {std::sin(c.theta) * std::cos(c.phi), std::sin(c.theta) * std::sin(c.phi),
                             std::cos(c.theta)};
        for (int precision = 0; precision < 2; ++precision) {
            // Created anew for each precision with the same seed, so both samplers see the same
            // stream of uniforms, apart from rounding to float.
            PcgRng rng(1234 + index, 99);
            auto sample = [&]() -> std::optional<Dir> {
                if (precision == 0) {
                    // Braced initialisers are evaluated left to right, so u[0] always takes the
                    // earlier draw.
                    const double u[2] = {uniform(rng), uniform(rng)};
                    double m[3];
                    MicrofacetGGX::ggxSampleVisibleNormal(m, v, rough, u);
                    return Dir{m[0], m[1], m[2]};
                }
                const float u[2] = {static_cast<float>(uniform(rng)), static_cast<float>(uniform(rng))};
                const float vf[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
                float m[3];
                MicrofacetGGX::sampleVisibleNormalF(m, vf, rough, u);
                return Dir{m[0], m[1], m[2]};
            };
            auto pdf = [&](double x, double y, double z) {
                const double m[3] = {x, y, z};
                return visibleDensity(v, m, rough);
            };
            const double p = test::chiSquareSphere(sample, pdf, 80, 32, 100000, 16);
            // With twelve checks at a threshold of 0.01, correct code would still fail somewhere
            // for about 11 % of seed choices (1 - 0.99^12). The fixed seeds keep the outcome
            // repeatable.
            EXPECT_GT(p, 0.01) << "case " << index << " precision " << precision;
        }
        ++index;
    }
}

// Mirrored visible normals are distributed as evalReflection's forward pdf;
// the normals whose mirror leaves below the surface are the mass it leaves out.
TEST(MicrofacetGgx, ReflectionDensityMatchesMirroredNormals)
{
    const double thetas[] = {0.4, 1.1};
    const float roughs[][2] = {{0.5f, 0.5f}, {0.3f, 0.7f}};
    int index = 0;
    for (double theta : thetas)
        for (const auto& rough : roughs) {
            const double wi[3] = {std::sin(theta), 0, std::cos(theta)};
            PcgRng rng(77 + index, 3);
            auto sample = [&]() -> std::optional<Dir> {
                const double u[2] = {uniform(rng), uniform(rng)};
                double m[3];
                MicrofacetGGX::ggxSampleVisibleNormal(m, wi, rough, u);
                const double c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
                // Mirror of wi about m: o = 2 (wi.m) m - wi.
                const Dir o{2 * c * m[0] - wi[0], 2 * c * m[1] - wi[1], 2 * c * m[2] - wi[2]};
                if (!(o.z > 0))
                    return std::nullopt;
                return o;
            };
            auto pdf = [&](double x, double y, double z) {
                // Matches the draws rejected in the sampler. It also keeps the half vector from
                // vanishing, since o = -wi lies below the surface.
                if (z <= 0)
                    return 0.0;
                const double wo[3] = {x, y, z};
                const Dir h = normalised(wi[0] + x, wi[1] + y, wi[2] + z);
                const double m[3] = {h.x, h.y, h.z};
                double p[2] = {0, 0};
                float fwd[8], rev[8];
                const float F[8] = {1, 1, 1, 1, 1, 1, 1, 1};
                MicrofacetGGX::evalReflection(p, fwd, rev, F, wo, wi, m, rough);
                return p[0];
            };
            const double p = test::chiSquareSphere(sample, pdf, 80, 32, 100000, 16);
            EXPECT_GT(p, 0.01) << "case " << index;
            // Advanced in the inner loop, so each pair of angle and roughness has its own seed.
            ++index;
        }
}

// Refracting every visible normal (into the denser side: no total internal
// reflection) gives directions distributed as evalRefraction's forward pdf.
TEST(MicrofacetGgx, RefractionDensityMatchesRefractedNormals)
{
    const float etaI = 1.0f, etaO = 1.5f;
    const double thetas[] = {0.3, 1.2};
    const float roughs[][2] = {{0.5f, 0.5f}, {0.8f, 0.6f}};
    int index = 0;
    for (double theta : thetas)
        for (const auto& rough : roughs) {
            const double wi[3] = {std::sin(theta), 0, std::cos(theta)};
            const double eta = static_cast<double>(etaO) / etaI;
            PcgRng rng(500 + index, 11);
            auto sample = [&]() -> std::optional<Dir> {
                const double u[2] = {uniform(rng), uniform(rng)};
                double m[3];
                MicrofacetGGX::ggxSampleVisibleNormal(m, wi, rough, u);
                const double c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
                // Cosine on the far side by Snell's law. With eta = 1.5 the root's argument is at
                // least 1 - 1 / 2.25 = 0.556, so it never turns negative; swapping the indices
                // would break that.
                const double ct = std::sqrt(1 - (1 - c * c) / (eta * eta));
                // Check with m = wi, where c = ct = 1: the result is -wi / 1.5 + (1 / 1.5 - 1) wi
                // = -wi, straight through.
                const Dir t{-wi[0] / eta + (c / eta - ct) * m[0], -wi[1] / eta + (c / eta - ct) * m[1],
                            -wi[2] / eta + (c / eta - ct) * m[2]};
                // A refraction that leaves above the surface is no transmission.
                if (!(t.z < 0))
                    return std::nullopt;
                return t;
            };
            auto pdf = [&](double x, double y, double z) {
                const double wo[3] = {x, y, z};
                // Generalised half vector, turned to the upper side.
                Dir h = normalised(-(etaI * wi[0] + etaO * x), -(etaI * wi[1] + etaO * y), -(etaI * wi[2] + etaO * z));
                // For wi = +z, o = -z gives z = -(1 - 1.5) = 0.5, already upward. o = +z gives
                // -2.5 and is turned; evalRefraction then meets an o on wi's side of m, which has
                // zero density.
                if (h.z < 0)
                    h = {-h.x, -h.y, -h.z};
                const double m[3] = {h.x, h.y, h.z};
                double p[2] = {0, 0};
                float fwd[8], rev[8];
                const float F[8] = {};
                MicrofacetGGX::evalRefraction(p, fwd, rev, F, wo, wi, m, rough, etaI, etaO);
                return p[0];
            };
            const double p = test::chiSquareSphere(sample, pdf, 80, 32, 100000, 16);
            EXPECT_GT(p, 0.01) << "case " << index;
            ++index;
        }
}

TEST(MicrofacetGgx, RefractionMaskingBlendAroundIndexMatching)
{
    // The blend is the index difference relative to the larger index, 0.01 / 1.01 = 0.0099, in
    // either argument order. Just past that, at 1.0101, it is already exactly 1: a jump, not a
    // continued ramp.
    EXPECT_EQ(MicrofacetGGX::refractionMaskingBlend(1.0f, 1.0f), 0.0f);
    EXPECT_NEAR(MicrofacetGGX::refractionMaskingBlend(1.01f, 1.0f), 0.00990099f, 1e-7);
    EXPECT_NEAR(MicrofacetGGX::refractionMaskingBlend(1.0f, 1.01f), 0.00990099f, 1e-7);
    EXPECT_EQ(MicrofacetGGX::refractionMaskingBlend(1.0101f, 1.0f), 1.0f);

    // With equal indices both weights are 1 - F whatever the masking.
    const float rough[2] = {0.9f, 0.9f};
    const double wi[3] = {0.6, 0, 0.8};
    // Close to the straight continuation (-0.6, 0, -0.8) but not equal to it, because with equal
    // indices the generalised half vector of exactly opposite directions is zero.
    const double wo[3] = {-0.5, 0, -std::sqrt(0.75)};
    const double m[3] = {0, 0, 1};
    const float F[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    double pdf[2];
    float fwd[8], rev[8];
    MicrofacetGGX::evalRefraction(pdf, fwd, rev, F, wo, wi, m, rough, 1.3f, 1.3f);
    for (int l = 0; l < 8; ++l) {
        EXPECT_FLOAT_EQ(fwd[l], 1 - F[l]);
        EXPECT_FLOAT_EQ(rev[l], 1 - F[l]);
    }
    EXPECT_GT(pdf[0], 0.0);
    // A wo on wi's side of the microfacet is no refraction.
    const double same[3] = {0.6, 0, 0.8};
    // pdf still holds the positive value from the call above, so the zeros checked next must have
    // been written by this call.
    MicrofacetGGX::evalRefraction(pdf, fwd, rev, F, same, wi, m, rough, 1.0f, 1.5f);
    EXPECT_EQ(pdf[0], 0.0);
    EXPECT_EQ(pdf[1], 0.0);
}

// The single-precision twins agree with the double-precision operations.
TEST(MicrofacetGgx, SinglePrecisionTwinsAgree)
{
    PcgRng rng(42, 7);
    const float F[8] = {0.04f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f};
    for (int n = 0; n < 200; ++n) {
        const float r = 0.05f + 0.95f * static_cast<float>(uniform(rng));
        // Odd rounds use equal roughness; even ones take a second value between 0.125 and 0.6 that
        // follows r.
        const float rough[2] = {r, n % 2 ? r : 0.5f * r + 0.1f};
        // Angles stay below 1.4 radians, so cos is at least about 0.17 and divisions by it do not
        // magnify float rounding too far.
        const double th = 1.4 * uniform(rng), ph = 6.28 * uniform(rng);
        const double wi[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
        const double u[2] = {uniform(rng), uniform(rng)};
        double m[3];
        MicrofacetGGX::ggxSampleVisibleNormal(m, wi, rough, u);
        const float wif[3] = {float(wi[0]), float(wi[1]), float(wi[2])};
        const float uf[2] = {float(u[0]), float(u[1])};
        float mf[3];
        MicrofacetGGX::sampleVisibleNormalF(mf, wif, rough, uf);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mf[k], m[k], 2e-4);

        const double c = wi[0] * m[0] + wi[1] * m[1] + wi[2] * m[2];
        const double wo[3] = {2 * c * m[0] - wi[0], 2 * c * m[1] - wi[1], 2 * c * m[2] - wi[2]};
        double pdf[2] = {0, 0};
        float fwd[8] = {}, rev[8] = {}, fwdF[8] = {};
        MicrofacetGGX::evalReflection(pdf, fwd, rev, F, wo, wi, m, rough);
        const float wof[3] = {float(wo[0]), float(wo[1]), float(wo[2])};
        // Rounded from the double-precision m, not taken from mf, so the evaluators are compared
        // on the same normal and sampler differences stay out.
        const float mff[3] = {float(m[0]), float(m[1]), float(m[2])};
        const float pf = MicrofacetGGX::evalReflectionF(fwdF, F, wof, wif, mff, rough);
        // A mirrored direction can fall below the surface, or so near the horizon that rounding
        // puts the two precisions on different sides; such rounds are skipped.
        if (pdf[0] > 0 && pf > 0) {
            EXPECT_NEAR(pf, pdf[0], 1e-3 * pdf[0] + 1e-5);
            for (int l = 0; l < 8; ++l)
                EXPECT_NEAR(fwdF[l], fwd[l], 1e-4);
        }

        const float etaI = 1.0f, etaO = 1.33f;
        const double eta = 1.33;
        // Going into the denser side again, so the root is real for any m.
        const double ct = std::sqrt(1 - (1 - c * c) / (eta * eta));
        const double wt[3] = {-wi[0] / eta + (c / eta - ct) * m[0], -wi[1] / eta + (c / eta - ct) * m[1],
                              -wi[2] / eta + (c / eta - ct) * m[2]};
        MicrofacetGGX::evalRefraction(pdf, fwd, rev, F, wt, wi, m, rough, etaI, etaO);
        const float wtf[3] = {float(wt[0]), float(wt[1]), float(wt[2])};
        const float pt = MicrofacetGGX::evalRefractionF(fwdF, F, wtf, wif, mff, rough, etaI, etaO);
        // The tolerance below is purely relative, with no absolute part as in the reflection
        // check, so very small densities are left out.
        if (pdf[0] > 1e-3 && pt > 0) {
            EXPECT_NEAR(pt, pdf[0], 2e-3 * pdf[0]);
            for (int l = 0; l < 8; ++l)
                EXPECT_NEAR(fwdF[l], fwd[l], 1e-4);
        }
    }
}

} // namespace
} // namespace ox::tovra
