/*
 * Checks the Schlick phase function, its samplers and the attenuation terms of a layer. Fixed
 * values pin schlickK and schlickPhaseDensity first, and the sampler tests then use them as their
 * reference: returned densities are compared with the evaluated one, and chi-square tests do the
 * same for the spread of the drawn directions. The last two tests compare transmittance lane by
 * lane with closed forms and involve no sampling.
 */
#include <cmath>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/bsdf/phase.h"
#include "engine/geometry/shading_frame.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {
namespace {

using math::Vec2d;
using math::Vec3d;
using math::Vec3f;

TEST(Phase, SchlickParameter)
{
    struct Case {
        float g;
        float k;
    };
    // k is not odd in g: 0.5 gives 0.886822 but -0.5 gives -0.868054. Beyond ±1 the end results
    // hold, so 3 gives the same 0.995 as 1, and NaN falls back to the isotropic 0.
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.886822f}, {-0.5f, -0.868054f}, {1.0f, 0.995f}, {-1.0f, -0.95f},
                          {3.0f, 0.995f}, {-7.0f, -0.95f}, {NAN, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(schlickK(c.g), c.k, 5e-7) << c.g;
}

TEST(Phase, DensityValues)
{
    const Vec3d up(0, 0, 1);
    // Isotropic: 1/(4π) whatever the direction.
    EXPECT_NEAR(schlickPhaseDensity(up, Vec3d(1, 0, 0), 0.0f), 0.0795775, 1e-7);
    EXPECT_NEAR(schlickPhaseDensity(up, Vec3d(0, 0, -1), 0.0f), 0.0795775, 1e-7);
    // g = -1: k = -0.95.
    for (double c : {-1.0, -0.3, 0.0, 0.7, 1.0}) {
        const Vec3d b(std::sqrt(1 - c * c), 0, c);
        // This is (1 - k²) / (4π (1 - k c)²) with k = -0.95. The density peaks opposite the axis:
        // c = -1 gives 0.0975 / (4π · 0.0025) ≈ 3.10, c = 1 only about 0.002, hence the relative
        // tolerance.
        const double expected = (1 - 0.9025) / (4 * std::numbers::pi * (1 + 0.95 * c) * (1 + 0.95 * c));
        EXPECT_NEAR(schlickPhaseDensity(up, b, -1.0f), expected, 1e-6 * expected) << c;
    }
}

TEST(Phase, EndsOfTheSamplingRange)
{
    const Vec3d axis(0, 0, 1);
    for (float g : {0.0f, 0.5f, -0.5f, 1.0f, -1.0f}) {
        Vec3d d;
        sampleSchlickPhase(d, axis, g, Vec2d(0.0, 0.3));
        EXPECT_NEAR(d.z, -1.0, 1e-7) << g;
        sampleSchlickPhase(d, axis, g, Vec2d(1.0, 0.3));
        EXPECT_NEAR(d.z, 1.0, 1e-7) << g;
    }
    Vec3d d;
    sampleSchlickPhase(d, axis, 0.0f, Vec2d(0.25, 0.0));
    EXPECT_NEAR(d.z, -0.5, 1e-12); // cos θ = 2 u1 - 1
}

// The samplers against their own densities (g = 0, 0.5, -0.5), around a tilted axis.
class PhaseSampling : public ::testing::TestWithParam<float> {
protected:
    const Vec3d axis = math::normalize(Vec3d(0.3, -0.4, 0.8));
};

TEST_P(PhaseSampling, DoublePrecisionChiSquare)
{
    const float g = GetParam();
    StandardRandomManager rng(3, 17);
    const double p = test::chiSquareSphere(
        [&]() -> std::optional<Vec3d> {
            Vec3d d;
            const double density = sampleSchlickPhase(d, axis, g, rng.randomDouble2());
            // Ties the returned value to the evaluation at the direction just written. The
            // chi-square test sees only directions and would not notice a wrong return value.
            if (std::abs(density - schlickPhaseDensity(axis, d, g)) > 1e-6 * density)
                return std::nullopt; // the returned density must be the density of the direction
            return d;
        },
        [&](double x, double y, double z) { return schlickPhaseDensity(axis, Vec3d(x, y, z), g); }, 16, 32, 200000);
    EXPECT_GT(p, 0.01);
}

TEST_P(PhaseSampling, SinglePrecisionChiSquare)
{
    const float g = GetParam();
    // The sampler gets the rounded axis while the reference density keeps the double one, so
    // agreement is limited by float: 1e-3 here against 1e-6 in the double test.
    const Vec3f axisF(static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z));
    StandardRandomManager rng(6, 18);
    const double p = test::chiSquareSphere(
        [&]() -> std::optional<Vec3f> {
            Vec3f d;
            const float density = sampleSchlickPhaseF(d, axisF, g, rng.randomFloat2());
            const double expected = schlickPhaseDensity(axis, Vec3d(d.x, d.y, d.z), g);
            if (std::abs(density - expected) > 1e-3 * expected)
                return std::nullopt;
            return d;
        },
        [&](double x, double y, double z) { return schlickPhaseDensity(axis, Vec3d(x, y, z), g); }, 16, 32, 200000);
    EXPECT_GT(p, 0.01);
}

// The upper sampler: for azimuth φ around the axis it draws u1 over (t(φ), 1),
// so its density is p(c) / (1 - t(φ)) above the plane and 0 below.
TEST_P(PhaseSampling, UpperHemisphereChiSquare)
{
    const float g = GetParam();
    const double k = schlickK(g);
    const Vec3f axisF(static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z));
    const ShadingFrame frame = ShadingFrame::fromNormal(axisF);
    // Gives t(φ), the share of u1 that falls below the plane z = 0 at the azimuth of d. At fixed φ
    // the z component is cos θ · normal.z + sin θ · w, which is zero at cos θ = -w / o for a
    // normal pointing up. Putting that into the distribution of the cosine, (1 - k)(1 + cos θ) /
    // (2 (1 - k cos θ)), yields the returned expression. With k = 0 and w = 0 it is 0.5.
    auto split = [&](const Vec3d& d) {
        const double cosPhiRaw = d.x * frame.tangent.x + d.y * frame.tangent.y + d.z * frame.tangent.z;
        const double sinPhiRaw = d.x * frame.bitangent.x + d.y * frame.bitangent.y + d.z * frame.bitangent.z;
        const double phi = std::atan2(sinPhiRaw, cosPhiRaw);
        const double c = std::cos(phi), s = std::sin(phi);
        const double w = c * frame.tangent.z + s * frame.bitangent.z;
        const double o = std::sqrt(w * w + double(frame.normal.z) * frame.normal.z);
        return 0.5 * (1 - k) * (o - w) / (o + k * w);
    };
    StandardRandomManager rng(5, 19);
    const double p = test::chiSquareSphere(
        [&]() -> std::optional<Vec3d> {
            Vec3d d;
            double full = 0;
            // Two densities come back: full is the one over the whole sphere, while the return
            // value is restricted to the upper half and so larger by 1 / (1 - t).
            const double density = sampleSchlickPhaseUpper(full, d, axis, g, rng.randomDouble2());
            if (density == 0)
                return std::nullopt;
            if (std::abs(full - schlickPhaseDensity(axis, d, g)) > 1e-6 * full)
                return Vec3d(0, 0, -1); // a wrong full density lands where the pdf is 0
            // Evaluation must give the density the sampler returned.
            if (std::abs(density - schlickPhaseUpperDensity(axis, d, g)) > 1e-5 * density)
                return Vec3d(0, 0, -1);
            return d;
        },
        [&](double x, double y, double z) {
            if (z <= 0)
                return 0.0;
            const Vec3d d(x, y, z);
            return schlickPhaseDensity(axis, d, g) / (1 - split(d));
        },
        16, 32, 200000);
    EXPECT_GT(p, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Anisotropy, PhaseSampling, ::testing::Values(0.0f, 0.5f, -0.5f));

TEST(Phase, SplitAroundAnUpAxis)
{
    for (float g : {0.0f, 0.5f, -0.5f}) {
        const double k = schlickK(g);
        PhaseSplitSample s;
        const float upper = sampleSchlickPhaseSplit(s, Vec3d(0, 0, 1), g, Vec2d(0.4, 0.7));
        // With the axis straight up, tangent and bitangent have no z part, so the split is the
        // same at any azimuth: 0.5 for g = 0, about 0.0566 for g = 0.5 and 0.934 for g = -0.5.
        EXPECT_NEAR(s.phaseSplit, 0.5 * (1 - k), 1e-7) << g;
        EXPECT_EQ(upper, s.phaseUpperDensity);
        EXPECT_GT(s.phaseUpper.z, 0.0f);
        EXPECT_LT(s.phaseLower.z, 0.0f);
        const Vec3d u(s.phaseUpper.x, s.phaseUpper.y, s.phaseUpper.z);
        const Vec3d l(s.phaseLower.x, s.phaseLower.y, s.phaseLower.z);
        EXPECT_NEAR(s.phaseUpperDensity, schlickPhaseDensity(Vec3d(0, 0, 1), u, g), 1e-5);
        EXPECT_NEAR(s.phaseLowerDensity, schlickPhaseDensity(Vec3d(0, 0, 1), l, g), 1e-5);
        // Both directions share the azimuth.
        EXPECT_NEAR(std::atan2(s.phaseUpper.y, s.phaseUpper.x), std::atan2(s.phaseLower.y, s.phaseLower.x), 1e-5);
    }
    // An axis lying in the plane with a tangent in the plane too: no direction
    // leaves the plane, both densities are 0 and nothing is NaN.
    PhaseSplitSample s;
    sampleSchlickPhaseSplit(s, Vec3d(1, 0, 0), 0.5f, Vec2d(0.5, 0.25));
    EXPECT_FALSE(std::isnan(s.phaseSplit));
    EXPECT_EQ(s.phaseLowerDensity, 0.0f);
}

TEST(Phase, TransmittanceTerms)
{
    const Lanes8 zero = Lanes8::splat(0.0f), one = Lanes8::splat(1.0f);
    const Vec3d a(0.1, 0.2, -0.6), b(0.0, 0.3, 0.8);
    Lanes8 out[4];
    layerScatterTransmittance(out[0], zero, one, a, b, 1.0);
    layerScatterTransmittanceCos(out[1], zero, one, 0.6, 0.8);
    layerPathTransmittance(out[2], zero, one, a, b, 1.0);
    layerPathTransmittanceCos(out[3], zero, one, 0.6, 0.8);
    for (const Lanes8& o : out)
        for (int k = 0; k < kLaneCount; ++k)
            EXPECT_EQ(o[k], 1.0f);

    Lanes8 sigma, colour;
    for (int k = 0; k < kLaneCount; ++k) {
        sigma[k] = 0.25f * k;
        colour[k] = 0.05f + 0.02f * k;
    }
    Lanes8 equal, unequal, scatter;
    layerPathTransmittanceCos(equal, sigma, colour, 0.5, 0.5);
    layerPathTransmittanceCos(unequal, sigma, colour, 0.5, 0.7);
    layerScatterTransmittance(scatter, sigma, colour, a, b, 0.0);
    for (int k = 0; k < kLaneCount; ++k) {
        // Equal cosines give half the value of unequal ones; going from 0.5 to 0.7 has no other
        // effect.
        EXPECT_FLOAT_EQ(equal[k] * 2, unequal[k]);
        // A last argument of 0 brings in the full 1 / (|a.z| + b.z) = 1 / 1.4 ≈ 0.714. Lane 4,
        // with sigma 1 and colour 0.13, expects (0.368 + 0.714) · 0.13 ≈ 0.141.
        const double expected = (std::exp(-double(sigma[k])) + 1 / (0.6 + 0.8)) * colour[k];
        EXPECT_FLOAT_EQ(scatter[k], static_cast<float>(expected));
    }
}

TEST(Phase, ScatterTransmittanceGuardsItsDivisor)
{
    // Cosines adding up to nothing cancel the 1/(|a.z| + b.z) term instead of
    // dividing by zero.
    Lanes8 sigma = Lanes8::splat(1.0f), colour = Lanes8::splat(0.2f);
    const double grazing[][2] = {{0.0, 0.0}, {0.5, -0.5}, {-0.5, 0.5}, {0.3, -0.9}, {NAN, 0.2}};
    for (const auto& c : grazing) {
        Lanes8 out, outCos;
        layerScatterTransmittance(out, sigma, colour, Vec3d(0, 0, c[0]), Vec3d(0, 0, c[1]), 1.0);
        layerScatterTransmittanceCos(outCos, sigma, colour, c[0], c[1]);
        for (int k = 0; k < kLaneCount; ++k) {
            EXPECT_TRUE(std::isfinite(outCos[k])) << c[0] << " " << c[1];
            EXPECT_FLOAT_EQ(outCos[k], static_cast<float>(std::exp(-1.0) * 0.2)) << c[0] << " " << c[1];
            // The vector variant takes |a.z|, so {-0.5, 0.5} sums to 1 and is left out here, while
            // {0.3, -0.9} sums to -0.6 and is checked. NaN needs its own test because comparing it
            // with 1e-24 is false.
            if (std::abs(c[0]) + c[1] < 1e-24 || std::isnan(c[0])) {
                EXPECT_FLOAT_EQ(out[k], static_cast<float>(std::exp(-1.0) * 0.2));
            }
        }
    }
}

} // namespace
} // namespace ox::tovra
