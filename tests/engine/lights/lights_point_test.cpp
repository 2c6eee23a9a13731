// Point and spot emitters: strength, the spot's cone angles, falloff and
// projected texture coordinates, their direction sampling against the pdf
// (integral and chi-square), and dark lights.

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/lights/emitter_point.h"
#include "lights_emitter_test_support.h"

namespace {

using namespace emitter_test;
using ox::tovra::EmitterCone;
using ox::tovra::EmitterPoint;
using ox::tovra::LightSample;
using ox::tovra::ShadingFrame;

// Builds point and spot emitters from light nodes and compares them with values worked out in the
// tests. An emitter takes its settings from the node when constructed, and the tests call
// parseNode again after changing an input. Cone angles are full angles in degrees, so they are
// halved before the cosine is taken. Direction sampling is checked from two sides: the pdf must
// integrate to 1 over the sphere, and the drawn directions must be distributed as that pdf says.
double deg(double d) { return d * M_PI / 180.0; }

TEST(LightsPoint, PowerAndIsotropicEmission)
{
    NodeScope n("pointLight");
    ASSERT_TRUE(n.node);
    n.in("intensity").set(2.0);
    n.in("multiplier").set(3.0);
    EmitterPoint e(n.node);
    EXPECT_NEAR(e.power, 0.036f, 1e-9f);
    EXPECT_FALSE(e.isDark());
    const auto set = emissionWavelengths();
    // White converted to the eight lanes, scaled by the emitter's power over its whiteRadiant.
    // Neither direction nor distance enters.
    const Lanes8 expected = [&] {
        Lanes8 l = ox::tovra::rgbToLanes(set, 1.0f, 1.0f, 1.0f);
        l *= static_cast<float>(0.036f / e.whiteRadiant);
        return l;
    }();
    LightSample s;
    const Vec3f dirs[] = {{0, 0, 1}, {0.6f, 0.8f, 0}, {0, -1, 0}};
    // The same value is expected at 0.1 and at 10, so evalEmission applies no inverse-square
    // falloff; with one, the two would differ by a factor of 10000.
    for (const Vec3f& d : dirs)
        for (float dist : {0.1f, 10.0f}) {
            s.direction = d;
            s.distance = dist;
            Lanes8 out;
            e.evalEmission(out, set, s);
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(out[k], expected[k], 1e-6f * expected[k]);
        }
    ox::tovra::ShadingRecord r;
    // The point emitter declines shading, whereas the cone emitter accepts the same arguments in
    // the last test.
    EXPECT_FALSE(e.beginShading(r, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), nullptr, nullptr, 0, 0));
}

TEST(LightsPoint, DirectionsAreTheSurfaceNormalsWithUniformPdf)
{
    NodeScope n("pointLight");
    EmitterPoint e(n.node);
    EXPECT_NEAR(integrateSphere([&](const Vec3d& l) { return e.directionPdf(l, Vec3d(), ShadingFrame()); }), 1.0,
                1e-9);
    // The point surface hands uniformly distributed normals; the emitter
    // sends along them with weight 4π.
    Uniform u(21);
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3d> {
            // A uniform z with a uniform angle around the axis gives directions uniform over the
            // sphere. The fmax keeps rounding from handing sqrt a negative number.
            const double z = 1.0 - 2.0 * u();
            const double phi = 2.0 * M_PI * u();
            const double s = std::sqrt(std::fmax(0.0, 1.0 - z * z));
            const ShadingFrame f =
                ShadingFrame::fromNormal(Vec3f(float(s * std::cos(phi)), float(s * std::sin(phi)), float(z)));
            Lanes8 w;
            Vec3d o, d;
            const double pdf = e.sampleDirection(w, o, Vec3d(1, 2, 3), d, f, u(), u());
            // The pdf is 1 / (4π) and the weight its inverse, both compared exactly. A draw that
            // differs is returned as no sample instead of being counted.
            if (pdf != 0.07957747154594767 || w[0] != 12.566370964050293f)
                return std::nullopt;
            return d;
        },
        [](double, double, double) { return 1.0 / (4.0 * M_PI); }, 20, 16, 100000);
    EXPECT_GT(p, 0.01);
}

TEST(LightsPoint, ZeroPowerIsDark)
{
    NodeScope n("pointLight");
    n.in("intensity").set(0.0);
    EmitterPoint e(n.node);
    EXPECT_TRUE(e.isDark());
    // Starts at 1 so that the zero checked below must have been written by evalEmission.
    Lanes8 w, out = Lanes8::splat(1.0f);
    Vec3d o, d;
    // A pdf of 0 means that there is no sample; the weight, origin and direction are not looked
    // at.
    EXPECT_EQ(e.sampleDirection(w, o, Vec3d(), d, ShadingFrame(), 0.5, 0.5), 0.0);
    EXPECT_EQ(e.directionPdf(Vec3d(0, 0, 1), Vec3d(), ShadingFrame()), 0.0);
    e.evalEmission(out, emissionWavelengths(), LightSample());
    EXPECT_EQ(out.maxLane(), 0.0f);
}

// All four are full angles in degrees: the two node inputs, then the cone expected from them.
struct ConeCase {
    double aperture, penumbra, outer, inner;
};

class LightsSpotAngles : public ::testing::TestWithParam<ConeCase> {};

TEST_P(LightsSpotAngles, OuterAndInnerCone)
{
    const ConeCase& c = GetParam();
    NodeScope n("spotLight");
    ASSERT_TRUE(n.node);
    n.in("aperture").set(c.aperture);
    n.in("penumbra").set(c.penumbra);
    EmitterCone e(n.node);
    EXPECT_NEAR(e.cosOuter, std::cos(deg(c.outer / 2)), 1e-6);
    EXPECT_NEAR(e.cosInner, std::cos(deg(c.inner / 2)), 1e-6);
}

// A positive penumbra widens the outer cone on both sides, 60 + 2 * 5 = 70. A negative one narrows
// the inner cone, 60 - 2 * 5 = 50. At -100 the inner angle would be -140 and is held at 0.01.
INSTANTIATE_TEST_SUITE_P(All, LightsSpotAngles,
                         ::testing::Values(ConeCase{60, 5, 70, 60}, ConeCase{60, -5, 60, 50}, ConeCase{60, 0, 60, 60},
                                           ConeCase{60, -100, 60, 0.01}));

TEST(LightsSpot, ApertureLimitsFallback)
{
    NodeScope n("spotLight");
    EmitterCone e(n.node);
    // What the node would clamp itself the parse clamps too.
    e.parseNode(n.node);
    const double limits[][2] = {{0.0, 0.01}, {200.0, 179.99}};
    for (const auto& l : limits) {
        n.in("aperture").set(l[0]);
        n.in("penumbra").set(0.0);
        e.parseNode(n.node);
        // Reads back what the node kept, which may already be limited, and applies the emitter's
        // limits to that. For 200 the result is 179.99 whether the node stored 200 or cut it to
        // 180.
        const double a = n.in("aperture").asReal();
        const double used = a > 0.01 ? (a < 179.99 ? a : 179.99) : 0.01;
        EXPECT_NEAR(e.cosOuter, std::cos(deg(used / 2)), 1e-6) << l[0];
    }
}

TEST(LightsSpot, FalloffAtChosenAngles)
{
    NodeScope n("spotLight");
    n.in("aperture").set(60.0);
    n.in("penumbra").set(5.0);
    EmitterCone e(n.node);
    const double c35 = std::cos(deg(35)), c30 = std::cos(deg(30));
    // The ramp is linear in the cosine, not in the angle, and is then squared: at 32.5 degrees x
    // is about 0.517, giving a falloff of about 0.267.
    const double x = (std::cos(deg(32.5)) - c35) / (c30 - c35);
    EXPECT_NEAR(e.falloff(float(std::cos(deg(32.5)))), x * x, 1e-4);
    // Inside the inner cone and outside the outer one the result is exactly 1 or 0, with no
    // tolerance.
    EXPECT_EQ(e.falloff(float(std::cos(deg(20)))), 1.0f);
    EXPECT_EQ(e.falloff(float(std::cos(deg(36)))), 0.0f);
    // No penumbra: a hard edge.
    n.in("penumbra").set(0.0);
    e.parseNode(n.node);
    // Inner and outer cosines coincide now, leaving no ramp to divide by. The angles sit 0.1
    // degrees either side of the 30 degree edge, clear of float rounding on it.
    EXPECT_EQ(e.falloff(float(std::cos(deg(29.9)))), 1.0f);
    EXPECT_EQ(e.falloff(float(std::cos(deg(30.1)))), 0.0f);
}

TEST(LightsSpot, OutputModeAndArea)
{
    NodeScope n("spotLight");
    n.in("aperture").set(90.0);
    const auto set = emissionWavelengths();
    LightSample s;
    s.normal = Vec3f(0, 0, 1);
    // Opposite to the normal, which puts the sample on the cone's axis, where falloff plays no
    // part.
    s.direction = Vec3f(0, 0, -1);
    const AreaInstance small(0.5f), large(2.0f);

    n.in("output").set("absolute");
    EmitterCone e(n.node);
    EXPECT_TRUE(e.emitterFlags & ox::tovra::kTotalUnit);
    Lanes8 a, b;
    s.instance = &small.instance;
    e.evalEmission(a, set, s);
    s.instance = &large.instance;
    e.evalEmission(b, set, s);
    // In absolute mode the output is spread over the area, so the disk of 0.5 is 2.0 / 0.5 = 4
    // times as bright as the disk of 2.0.
    EXPECT_NEAR(a[3], 4.0f * b[3], 1e-5f * a[3]);
    const double expected = 4.0 / M_PI / e.whiteLuminous / 0.5 * ox::tovra::rgbToLanes(set, 1, 1, 1)[3];
    EXPECT_NEAR(a[3], expected, 1e-5 * expected);

    // A disk without area: dark, never infinite.
    const AreaInstance none(0.0f);
    s.instance = &none.instance;
    e.evalEmission(a, set, s);
    EXPECT_EQ(a.maxLane(), 0.0f);

    n.in("output").set("scaleByArea");
    e.parseNode(n.node);
    EXPECT_FALSE(e.emitterFlags & ox::tovra::kTotalUnit);
    s.instance = &small.instance;
    e.evalEmission(a, set, s);
    s.instance = &large.instance;
    e.evalEmission(b, set, s);
    // With scaleByArea the emission no longer depends on the area, so both disks give the same
    // lane value.
    EXPECT_FLOAT_EQ(a[3], b[3]);
}

TEST(LightsSpot, ProjectedTextureCoordinates)
{
    NodeScope n("spotLight");
    n.in("aperture").set(90.0);
    EmitterCone e(n.node);
    const Vec3f nrm(0, 0, 1);
    const auto axis = e.projectedUv(nrm, nrm);
    EXPECT_FLOAT_EQ(axis.x, 0.5f);
    EXPECT_FLOAT_EQ(axis.y, 0.5f);
    const ShadingFrame f = ShadingFrame::fromNormal(nrm);
    // Sine and cosine of 45 degrees, the half angle of this cone, so the directions below are unit
    // vectors lying on its rim.
    const float s45 = std::sqrt(0.5f);
    const auto edge = e.projectedUv(f.tangent * s45 + nrm * s45, nrm);
    EXPECT_NEAR(edge.x, 1.0f, 1e-6f);
    EXPECT_NEAR(edge.y, 0.5f, 1e-6f);
    // Tilting against the bitangent reaches y = 0, so y grows along the bitangent just as x grows
    // along the tangent.
    const auto other = e.projectedUv(f.bitangent * -s45 + nrm * s45, nrm);
    EXPECT_NEAR(other.y, 0.0f, 1e-6f);
}

TEST(LightsSpot, DirectionsFitTheirPdf)
{
    NodeScope n("spotLight");
    n.in("aperture").set(120.0); // cos 0.5 on a bin edge
    EmitterCone e(n.node);
    const ShadingFrame f; // normal +z
    // The tolerance is far wider than for the point light because the density drops to zero at the
    // rim, a step that a grid integrates less exactly than a constant.
    EXPECT_NEAR(integrateSphere([&](const Vec3d& l) { return e.directionPdf(l, Vec3d(), f); }, 1000), 1.0, 5e-3);
    Uniform u(31);
    // Counted and checked once at the end, so a systematic error gives one failure instead of one
    // for each of the many draws.
    int mismatches = 0;
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3d> {
            Lanes8 w;
            Vec3d o, d;
            const double pdf = e.sampleDirection(w, o, Vec3d(), d, f, u(), u());
            if (pdf == 0.0)
                return std::nullopt;
            // directionPdf must return the pdf the sampler reported for its own direction, and the
            // weight must be cosine over pdf; d.z is that cosine because the frame's normal is +z.
            if (std::fabs(e.directionPdf(d, Vec3d(), f) - pdf) > 1e-9 * pdf ||
                std::fabs(w[0] - float(d.z / pdf)) > 1e-5f * w[0])
                ++mismatches;
            return d;
        },
        [&](double x, double y, double z) { return e.directionPdf(Vec3d(x, y, z), Vec3d(), f); }, 40, 16, 200000);
    EXPECT_GT(p, 0.01);
    EXPECT_EQ(mismatches, 0);
}

TEST(LightsSpot, RadianceTowardsHitsInsideTheCone)
{
    NodeScope n("spotLight");
    n.in("aperture").set(60.0);
    EmitterCone e(n.node);
    const auto set = emissionWavelengths();
    ox::tovra::EmitterShadingRecord r;
    // The record keeps a pointer to the set, so the set has to outlive the radiance calls below.
    r.wavelengths = &set;
    ASSERT_TRUE(e.beginShading(r, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), nullptr, nullptr, 0, 0));
    Lanes8 out;
    e.radianceTowards(out, r, Vec3f(0, 0, -1));
    EXPECT_GT(out.maxLane(), 0.0f);
    // The cosine to the axis is 0.6, below the 0.866 of this cone's 30 degree half angle.
    e.radianceTowards(out, r, Vec3f(-0.8f, 0, -0.6f)); // 53° off the axis
    EXPECT_EQ(out.maxLane(), 0.0f);
}

} // namespace
