// The directional emitter and the sun: angular sizes, power normalisation,
// the light-tracing direction sampler against its pdf, and the sun's
// spectrum taken from an environment's solar model.

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

#include "engine/lights/emitter_directional.h"
#include "engine/lights/environment.h"
#include "engine/lights/hosek_sky.h"
#include "material_test_support.h"
#include "tests/engine/chi_square.h"

namespace {

using namespace ox::tovra;
using material_test::NodeScope;
using ox::math::Vec3d;
using ox::math::Vec3f;

constexpr double kPi = std::numbers::pi;

double tanHalfSquared(double degrees)
{
    const double t = std::tan(degrees * kPi / 360.0);
    return t * t;
}

// A wavelength set whose emission basis is red on lanes 0-2, green on 3-5,
// blue on 6-7, at wavelengths the sky model covers.
WavelengthSet emissionWavelengths()
{
    WavelengthSet set{};
    for (int k = 0; k < 8; ++k) {
        const int main = k < 3 ? 0 : (k < 6 ? 1 : 2);
        for (int c = 0; c < 3; ++c)
            set.emissionBasis[c][k] = c == main ? 0.9f : 0.05f;
        set.wavelength[k] = 400.0f + 40.0f * float(k);
        set.bin[k] = binOfWavelength(set.wavelength[k]);
    }
    return set;
}

// The smallest environment with the image and colour domes' solar model.
class SolarEnvironment : public Environment {
public:
    bool isAnalytic() const override { return true; }
    ox::i32 radiance(Lanes8& out, const WavelengthSet&, const Vec3f&, const ox::math::Vec2f&,
                 EnvironmentRole) const override
    {
        out = Lanes8{};
        return -1;
    }
    void sunRadiance(Lanes8& out, const WavelengthSet& lanes, const Vec3f& direction, float scale) const override
    {
        domeSunRadiance(out, lanes, direction, scale);
    }
};

TEST(LightsSun, AngularDiameterClampsTheSize)
{
    struct Case {
        double size;
        double degrees;
    };
    const Case cases[] = {{0.0, 1e-4}, {-3.0, 1e-4}, {150.0, 120.0}, {2.0, 2.0}, {120.0, 120.0}};
    for (const Case& c : cases) {
        NodeScope light("directionalLight");
        light.in("size") = c.size;
        EmitterDirectional e(light.node);
        EXPECT_NEAR(lightAngularDiameter(e), c.degrees * 0.017453292519943295, 1e-15) << c.size;
        EXPECT_FALSE(e.isSun());
    }
    // Without a node (a sky dome's sun before binding) the reference sun.
    EmitterDirectional unbound;
    EXPECT_DOUBLE_EQ(lightAngularDiameter(unbound), 0.5327457906377089 * 0.017453292519943295);
    EXPECT_FALSE(unbound.isSun());
    EXPECT_TRUE(unbound.isEmitter());
    EXPECT_EQ(unbound.coneCos(), 0.0f);
    // A "sun" node reads its own size (it is a directional light).
    NodeScope sun("sun");
    sun.in("size") = 1.0;
    EmitterDirectional s(sun.node);
    EXPECT_NEAR(lightAngularDiameter(s), 1.0 * 0.017453292519943295, 1e-15);
    EXPECT_TRUE(s.isSun());
}

TEST(LightsSun, SunPowerKeepsIrradiance)
{
    NodeScope sun("sun");
    EmitterDirectional e(sun.node);
    e.prepare();
    EXPECT_TRUE(e.prepared());
    // The node's default size is the reference sun up to its last digits.
    EXPECT_NEAR(e.power, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e.multiplier, 1.0f);

    sun.in("size") = 2 * 0.5327457906377089;
    sun.in("multiplier") = 3.0;
    e.parseNode(sun.node);
    e.prepare();
    const double expected = 3.0 * tanHalfSquared(0.5327457906377089) / tanHalfSquared(2 * 0.5327457906377089);
    EXPECT_NEAR(e.power, expected, 1e-6 * expected);
    EXPECT_NEAR(e.power / 3.0, 0.25, 1e-4);
    EXPECT_FLOAT_EQ(e.multiplier, 3.0f);
    // Power times the disk's solid angle (the irradiance) stays the same.
    const auto solidAngle = [](double degrees) { return 2 * kPi * (1 - std::cos(degrees * kPi / 360.0)); };
    EXPECT_NEAR(e.power * solidAngle(2 * 0.5327457906377089), 3.0 * solidAngle(0.5327457906377089),
                1e-4 * 3.0 * solidAngle(0.5327457906377089));
    // The reference constant is tan² of half the reference size.
    EXPECT_NEAR(kReferenceSunHalfTanSquared, tanHalfSquared(kReferenceSunDegrees), 1e-18);
}

TEST(LightsSun, DirectionalLightOutputModes)
{
    struct Case {
        const char* output;
        double size;
    };
    const Case cases[] = {{"absolute", 1.0}, {"absolute", 5.0}, {"scaleByArea", 1.0}, {"scaleByArea", 5.0},
                          {"absolute", 0.0}};
    for (const Case& c : cases) {
        NodeScope light("directionalLight");
        light.in("size") = c.size;
        light.in("output") = c.output;
        light.in("intensity") = 2.0;
        light.in("multiplier") = 1.5;
        EmitterDirectional e(light.node);
        e.prepare();
        double expected = 1.5 * 2.0 * 1e6;
        if (std::string(c.output) == "absolute")
            expected *= kReferenceSunHalfTanSquared / tanHalfSquared(std::max(c.size, 1e-4));
        EXPECT_NEAR(e.power, expected, 1e-6 * expected) << c.output << " " << c.size;
        EXPECT_FALSE(e.isDark());
    }
}

TEST(LightsSun, ZeroPowerIsDark)
{
    NodeScope light("directionalLight");
    light.in("multiplier") = 0.0;
    EmitterDirectional e(light.node);
    e.sceneRadius = 1.0;
    e.sceneDiskInvArea = 1.0 / kPi;
    e.prepare();
    EXPECT_EQ(e.power, 0.0f);
    EXPECT_TRUE(e.isDark());
    Lanes8 w;
    Vec3d origin, dir;
    EXPECT_EQ(e.sampleDirection(w, origin, Vec3d(0, 0, 100), dir, ShadingFrame::fromNormal(Vec3f(0, 0, -1)), 0.3,
                                0.6),
              0.0);
    Lanes8 out = Lanes8::splat(7.0f);
    const WavelengthSet set = emissionWavelengths();
    LightSample ls;
    ls.direction = Vec3f(0, 0, 1);
    e.evalEmission(out, set, ls);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], 0.0f);
}

TEST(LightsSun, ColourAndFlags)
{
    NodeScope light("directionalLight");
    light.in("color") = ox::math::RgbaT<double>(2.0, 0.5, 0.25, 1.0);
    EmitterDirectional e(light.node);
    EXPECT_FLOAT_EQ(e.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(e.colour.y, 0.5f);
    EXPECT_FLOAT_EQ(e.colour.z, 0.25f);
    e.prepare();
    // Plain lanes: the colour over the white spectrum's radiant integral.
    const WavelengthSet set = emissionWavelengths();
    LightSample ls;
    ls.direction = Vec3f(0, 0, 1);
    Lanes8 out;
    e.evalEmission(out, set, ls);
    const Lanes8 expected = rgbToLanes(set, 1.0f, 0.5f, 0.25f) * static_cast<float>(e.power / e.whiteRadiant);
    ASSERT_GT(e.whiteRadiant, 1e-9);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k], expected[k], 1e-6f * expected[k]);

    // A sky dome's sun gets NoIllumination without sun shadows; a sun node
    // never does.
    NodeScope sky("skyDome");
    sky.in("sunShadows") = false;
    e.parseNode(sky.node);
    EXPECT_TRUE(e.isSun());
    EXPECT_NE(e.emitterFlags & kNoIllumination, 0);
    EXPECT_FLOAT_EQ(e.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(e.colour.z, 1.0f);
    sky.in("sunShadows") = true;
    e.parseNode(sky.node);
    EXPECT_EQ(e.emitterFlags & kNoIllumination, 0);
    e.prepare();
    EXPECT_FLOAT_EQ(e.multiplier, 1.0f);
    EXPECT_NEAR(e.power, 1.0f, 1e-6f);
    NodeScope sun("sun");
    e.parseNode(sun.node);
    EXPECT_EQ(e.emitterFlags & kNoIllumination, 0);
    // Any other node leaves the emitter unbound.
    NodeScope point("pointLight");
    e.parseNode(point.node);
    EXPECT_FALSE(e.node);
    EXPECT_FALSE(e.isSun());
}

// Light tracing: uniform points on the scene disk seen from the light.
struct DiskSetup {
    Vec3d centre{0.5, -0.25, 1.0};
    double radius = 1.0;
    Vec3d point{0.5, -0.25, 4.0}; // the distant disk's point, 3 radii above
};

EmitterDirectional& sceneEmitter(EmitterDirectional& e, const DiskSetup& s)
{
    e.sceneCenter = s.centre;
    e.sceneRadius = s.radius;
    e.sceneDiskInvArea = 1.0 / (kPi * s.radius * s.radius);
    e.sceneDiagonal = 2 * s.radius;
    e.prepare();
    return e;
}

TEST(LightsSun, SampleDirectionMatchesDirectionPdf)
{
    NodeScope light("directionalLight");
    EmitterDirectional e(light.node);
    const DiskSetup s;
    sceneEmitter(e, s);
    const ShadingFrame frame = ShadingFrame::fromNormal(Vec3f(0, 0, -1));
    ox::PcgRng rng(7);
    for (int i = 0; i < 2000; ++i) {
        Lanes8 w;
        Vec3d origin, dir;
        const double pdf = e.sampleDirection(w, origin, s.point, dir, frame, rng.uniformDouble(), rng.uniformDouble());
        ASSERT_GT(pdf, 0.0);
        EXPECT_NEAR(ox::math::length(dir), 1.0, 1e-12);
        const Vec3d local(ox::math::dot(dir, Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z)),
                          ox::math::dot(dir, Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z)),
                          ox::math::dot(dir, Vec3d(frame.normal.x, frame.normal.y, frame.normal.z)));
        EXPECT_NEAR(e.directionPdf(local, s.point, frame), pdf, 1e-5 * pdf);
        EXPECT_FLOAT_EQ(w[0], static_cast<float>(local.z / pdf));
        // The origin lies 1.01 radii behind the scene-disk point, on the
        // light's side: the ray from it passes the target after 1.01 R.
        const Vec3d target = origin + dir * (1.01 * s.radius);
        const Vec3d fromCentre = target - s.centre;
        EXPECT_NEAR(fromCentre.z, 0.0, 1e-9); // the disk faces the light
        EXPECT_LE(ox::math::length(fromCentre), s.radius * (1 + 1e-9));
        EXPECT_GT(origin.z, target.z);
    }
    // A direction that misses the scene disk has no density.
    EXPECT_EQ(e.directionPdf(Vec3d(0.9, 0, std::sqrt(1 - 0.81)), s.point, frame), 0.0);
}

TEST(LightsSun, DirectionPdfIntegratesToOne)
{
    NodeScope light("directionalLight");
    EmitterDirectional e(light.node);
    const DiskSetup s;
    sceneEmitter(e, s);
    const ShadingFrame frame = ShadingFrame::fromNormal(Vec3f(0, 0, -1));
    // Integrate over the cap around -z holding the cone (half angle atan(1/3)).
    const double cosMax = std::cos(0.4);
    const int nu = 600, nphi = 300;
    double sum = 0;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nphi; ++j) {
            const double u = cosMax + (1 - cosMax) * (i + 0.5) / nu;
            const double phi = 2 * kPi * (j + 0.5) / nphi;
            const double r = std::sqrt(1 - u * u);
            // Local frame z is the normal (-z in the world): the cone's axis.
            sum += e.directionPdf(Vec3d(r * std::cos(phi), r * std::sin(phi), u), s.point, frame);
        }
    sum *= (1 - cosMax) * 2 * kPi / (nu * nphi);
    EXPECT_NEAR(sum, 1.0, 5e-3);
}

TEST(LightsSun, SampleHistogramFitsPdf)
{
    NodeScope light("directionalLight");
    EmitterDirectional e(light.node);
    const DiskSetup s;
    sceneEmitter(e, s);
    const ShadingFrame frame = ShadingFrame::fromNormal(Vec3f(0, 0, -1));
    // Bins in (1 - cos α, φ) around the cone axis -z.
    const double cosMax = std::cos(std::atan(1.0 / 3.0));
    const int ub = 10, pb = 8, samples = 100000, sub = 12;
    std::vector<double> observed(ub * pb, 0.0), expected(ub * pb, 0.0);
    for (int a = 0; a < ub; ++a)
        for (int b = 0; b < pb; ++b) {
            double m = 0;
            for (int i = 0; i < sub; ++i)
                for (int j = 0; j < sub; ++j) {
                    const double u = 1 - (1 - cosMax) * (a + (i + 0.5) / sub) / ub;
                    const double phi = 2 * kPi * (b + (j + 0.5) / sub) / pb;
                    const double r = std::sqrt(1 - u * u);
                    m += e.directionPdf(Vec3d(r * std::cos(phi), r * std::sin(phi), u), s.point, frame);
                }
            expected[a * pb + b] = m * (1 - cosMax) / ub * (2 * kPi / pb) / (sub * sub) * samples;
        }
    ox::PcgRng rng(11);
    for (int i = 0; i < samples; ++i) {
        Lanes8 w;
        Vec3d origin, dir;
        ASSERT_GT(e.sampleDirection(w, origin, s.point, dir, frame, rng.uniformDouble(), rng.uniformDouble()), 0.0);
        const double u = -dir.z;
        double phi = std::atan2(dir.y, dir.x);
        // The local frame of -z: express φ in its tangent and bitangent.
        phi = std::atan2(dir.x * frame.bitangent.x + dir.y * frame.bitangent.y,
                         dir.x * frame.tangent.x + dir.y * frame.tangent.y);
        if (phi < 0)
            phi += 2 * kPi;
        const int a = std::min(ub - 1, static_cast<int>((1 - u) / (1 - cosMax) * ub));
        const int b = std::min(pb - 1, static_cast<int>(phi / (2 * kPi) * pb));
        observed[a * pb + b] += 1;
    }
    EXPECT_GT(ox::tovra::test::chiSquarePValue(observed, expected), 0.01);
}

TEST(LightsSun, FarDiskSamplerStaysConsistent)
{
    // The engine's real geometry: the light's disk 1e5 scene sizes away.
    NodeScope sun("sun");
    EmitterDirectional e(sun.node);
    DiskSetup s;
    s.point = s.centre + Vec3d(0.6, 0.0, 0.8) * 2e5;
    sceneEmitter(e, s);
    const ShadingFrame frame = ShadingFrame::fromNormal(Vec3f(-0.6f, 0.0f, -0.8f));
    ox::PcgRng rng(3);
    for (int i = 0; i < 200; ++i) {
        Lanes8 w;
        Vec3d origin, dir;
        const double pdf = e.sampleDirection(w, origin, s.point, dir, frame, rng.uniformDouble(), rng.uniformDouble());
        ASSERT_GT(pdf, 0.0);
        const Vec3d local(ox::math::dot(dir, Vec3d(frame.tangent.x, frame.tangent.y, frame.tangent.z)),
                          ox::math::dot(dir, Vec3d(frame.bitangent.x, frame.bitangent.y, frame.bitangent.z)),
                          ox::math::dot(dir, Vec3d(frame.normal.x, frame.normal.y, frame.normal.z)));
        EXPECT_NEAR(e.directionPdf(local, s.point, frame), pdf, 1e-4 * pdf);
        // Density of a disk of radius 1 seen from 2e5: d²/(πR²).
        EXPECT_NEAR(pdf, 4e10 / kPi, 1e-3 * 4e10 / kPi);
    }
}

TEST(LightsSun, SunSpectrumFollowsSolarModel)
{
    SolarEnvironment env;
    const Vec3f toSun = material_test::unit(0.3f, -0.2f, 0.6f);
    env.sun.setValues(toSun, static_cast<float>(kReferenceSunDegrees * kDegreesToRadians), 1.0f, 0.0f);
    env.prepareModelStates(3.0f, 0.2f);

    NodeScope sun("sun");
    sun.in("multiplier") = 2.0;
    EmitterDirectional e(sun.node);
    e.prepare();
    e.sunEnvironment = &env;
    const WavelengthSet set = emissionWavelengths();

    // Straight at the sun and slightly off its centre, inside the disk.
    const Vec3f dirs[] = {toSun, material_test::unit(0.3f, -0.2f + 0.0015f, 0.6f)};
    for (const Vec3f& d : dirs) {
        LightSample ls;
        ls.direction = d;
        Lanes8 got;
        e.evalEmission(got, set, ls);
        // Independently from the model: zenith angle acos(z), angle gamma
        // from the sun's centre, times the sun's power.
        Lanes8 model;
        const double gamma = std::acos(std::min(1.0f, ox::math::dot(d, env.sun.direction)));
        hosekSunRadiance(env.states, model, set, std::acos(d.z), gamma);
        bool anyPositive = false;
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(got[k], model[k] * e.power, 1e-4f * std::abs(model[k] * e.power) + 1e-6f) << k;
            anyPositive = anyPositive || got[k] > 0.0f;
        }
        EXPECT_TRUE(anyPositive);
        // The same spectrum on a path that hits the sun and in light tracing.
        Lanes8 traced;
        e.emissionAtSample(traced, set, EmissionPoint{}, d * -1.0f, nullptr);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(traced[k], got[k]);
    }
    EXPECT_NEAR(e.power, 2.0f, 1e-5f);
    // Below the horizon the dome's model gives nothing.
    LightSample below;
    below.direction = material_test::unit(0.3f, 0.0f, -0.2f);
    Lanes8 none;
    e.evalEmission(none, set, below);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(none[k], 0.0f);
    // Re-binding clears the environment: back to plain lanes.
    e.parseNode(sun.node);
    EXPECT_EQ(e.sunEnvironment, nullptr);
}

TEST(LightsSun, HitStoresLanesForRadianceTowards)
{
    SolarEnvironment env;
    const Vec3f toSun = material_test::unit(0.0f, 0.0f, 1.0f);
    env.sun.setValues(toSun, static_cast<float>(kReferenceSunDegrees * kDegreesToRadians), 1.0f, 0.0f);
    env.prepareModelStates(3.0f, 0.2f);
    NodeScope sun("sun");
    EmitterDirectional e(sun.node);
    e.prepare();
    e.sunEnvironment = &env;
    const WavelengthSet set = emissionWavelengths();

    // The disk's normal faces the scene (down); the path comes up from below.
    EmitterShadingRecord record;
    record.frame = ShadingFrame::fromNormal(Vec3f(0, 0, -1));
    record.wavelengths = &set;
    const Vec3f wo(0, 0, -1); // towards the scene
    ASSERT_TRUE(e.beginShading(record, nullptr, wo, record.frame.normal, nullptr, nullptr, 0, 0));
    Lanes8 out;
    e.radianceTowards(out, record, wo);
    Lanes8 expected;
    LightSample ls;
    ls.direction = toSun;
    e.evalEmission(expected, set, ls);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(out[k], expected[k]);
    // From behind the disk nothing is emitted.
    EXPECT_FALSE(e.beginShading(record, nullptr, Vec3f(0, 0, 1), record.frame.normal, nullptr, nullptr, 0, 0));
}

} // namespace
