// Environment base, sky dome and colour dome: the shared sun record and model
// states, the sky's lower-dome modes, the colour dome's blend and both kinds'
// sun discs. Nodes come from the built-in definitions.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/geometry/light_sample.h"
#include "engine/lights/colour_dome.h"
#include "engine/lights/environment.h"
#include "engine/lights/sky_dome.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/rgb_basis.h"
#include "material_test_support.h"

namespace {

using material_test::NodeScope;
using ox::math::Vec2f;
using ox::math::Vec3f;
using ox::tovra::ColorDome;
using ox::tovra::EnvironmentRole;
using ox::tovra::HosekSky;
using ox::tovra::Lanes8;
using ox::tovra::WavelengthSet;

constexpr double kPi = 3.14159265358979323846;

// Eight wavelengths across the range with their bins, colour matching and
// emission basis filled as a solver's set table would.
WavelengthSet lanesAcross()
{
    // Static, so the sampler and its colour matching table are built on the first call and reused
    // by every later one.
    static const ox::tovra::WavelengthSampler sampler(2);
    const ox::tovra::RgbBasis& e = ox::tovra::rgbEmissionBasis();
    WavelengthSet s{};
    for (int k = 0; k < 8; ++k) {
        // The lanes run from 385 to 385 + 42.5 * 7 = 682.5.
        s.wavelength[k] = 385.0f + 42.5f * float(k);
        // The engine's own bin lookup picks the table entries here and the sky state in
        // skyFormula(), so an expected value and the engine's value refer to the same bin.
        const int b = ox::tovra::binOfWavelength(s.wavelength[k]);
        s.bin[k] = b;
        s.emissionBasis[0][k] = e.red[b];
        s.emissionBasis[1][k] = e.green[b];
        s.emissionBasis[2][k] = e.blue[b];
        // The white lane is the sum of the three basis lanes clamped at zero, while the basis
        // lanes keep their sign. The two can therefore differ wherever the sum dips below zero.
        s.emissionWhite[k] = std::max(0.0f, e.red[b] + e.green[b] + e.blue[b]);
        s.cmfX[k] = sampler.cmfTable[b].x;
        s.cmfY[k] = sampler.cmfTable[b].y;
        s.cmfZ[k] = sampler.cmfTable[b].z;
    }
    return s;
}

Vec3f unit(float x, float y, float z) { return material_test::unit(x, y, z); }

// Evaluates the environment as the background at film position (0, 0) and checks that the return
// value is -1, meaning that no map cell was hit. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void.
Lanes8 radianceOf(const ox::tovra::Environment& env, const WavelengthSet& lanes, const Vec3f& d)
{
    // Filled with -1, which no test here expects as a radiance, so a lane that radiance() leaves
    // unwritten shows up as a mismatch.
    Lanes8 out = Lanes8::splat(-1.0f);
    EXPECT_EQ(env.radiance(out, lanes, d, Vec2f(0.0f, 0.0f), EnvironmentRole::Background), -1);
    return out;
}

// The sky formula at an (already adjusted) height z' for direction d.
Lanes8 skyFormula(const HosekSky& sky, const WavelengthSet& lanes, const Vec3f& d, float z, double scale)
{
    // Rounding can push the z of a unit vector just above 1, where acos gives NaN. The limit is
    // the largest float below 1, so anything from 1 upwards becomes exactly 1.
    const float cz = z > 0.99999994f ? 1.0f : z;
    const double theta = std::acos(cz);
    // The sun angle uses the adjusted height with the direction's own x and y. That vector is no
    // longer of unit length, so the product needs the upper clamp before acos. The lower clamp
    // treats directions more than 90 degrees from the sun as exactly 90 degrees away.
    const float cg = std::clamp(sky.sun.direction.x * d.x + sky.sun.direction.y * d.y + sky.sun.direction.z * z,
                                0.0f, 1.0f);
    Lanes8 out{};
    for (int k = 0; k < 8; ++k)
        out[k] = float(ox::tovra::hosekSkyRadiance(sky.states[lanes.bin[k]], theta, std::acos(cg), lanes.wavelength[k]) *
                       scale);
    return out;
}

// Compares lane by lane with a tolerance relative to the wanted value. The 1e-30 term keeps the
// tolerance above zero where the wanted lane is 0, so such a lane still has to be black for all
// practical purposes.
void expectLanesNear(const Lanes8& got, const Lanes8& want, float rel, const char* what)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(got[k], want[k], rel * std::fabs(want[k]) + 1e-30f) << what << " lane " << k;
}

// A minimal concrete environment: it supplies a black radiance() and calls itself analytic, so
// everything else the base tests call on it is the behaviour of Environment itself.
struct BareEnvironment : ox::tovra::Environment {
    bool isAnalytic() const override { return true; }
    ox::i32 radiance(Lanes8& out, const WavelengthSet&, const Vec3f&, const Vec2f&, EnvironmentRole) const override
    {
        out = Lanes8{};
        return -1;
    }
};

TEST(EnvironmentBase, DefaultsAndBaseOperations)
{
    auto env = std::make_unique<BareEnvironment>();
    EXPECT_EQ(env->sun.intersector, nullptr);
    EXPECT_EQ(env->sun.material, nullptr);
    EXPECT_EQ(env->sun.instance, nullptr);
    EXPECT_FALSE(bool(env->node));
    EXPECT_EQ(env->lightIndex, -1);
    ox::tovra::LightSample sample;
    // The sample gets a plausible cell index, so the -1 below comes from an environment without
    // cells and not from an empty sample.
    sample.primitive = 17;
    EXPECT_EQ(env->cellPdf(sample), -1.0f);
    // Starts non-zero to prove that the base sunRadiance() writes black instead of leaving its
    // output alone.
    Lanes8 out = Lanes8::splat(3.0f);
    env->sunRadiance(out, lanesAcross(), Vec3f(0, 0, 1), 1.0f);
    EXPECT_EQ(out, Lanes8{});
    // Both pointers start as non-null dummies that are never dereferenced. They show that a
    // refused lightGeometry() also clears its outputs, so a caller can't go on with stale ones.
    ox::tovra::Intersector* geometry = reinterpret_cast<ox::tovra::Intersector*>(&out);
    ox::tovra::Emitter* emitter = reinterpret_cast<ox::tovra::Emitter*>(&out);
    EXPECT_FALSE(env->lightGeometry(&geometry, &emitter));
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(emitter, nullptr);
    // Pins the numeric value of the role: inserting or reordering roles before it fails here.
    EXPECT_EQ(int(EnvironmentRole::Refraction), 3);
    // States read before the first prepare are cooked (finite), not garbage.
    EXPECT_EQ(env->states[255].turbidity, 3.0);
}

TEST(EnvironmentBase, FlatAlbedoSharesOneState)
{
    // A ground spectrum flat to 1e-6 (a grey's basis sum wobbles in its last
    // bits) cooks one state for all bins and marks them shared, with the
    // channels the sky's lanes read; anything else cooks bin by bin.
    struct AlbedoCase {
        const char* what;
        // A plain function pointer, which the lambdas below can convert to because they capture
        // nothing.
        float (*albedo)(int bin);
        bool shared;
    };
    // The cases lie on both sides of the 1e-6 limit. The wobble spans about 3e-8 around 0.2 and is
    // shared, while the single step of 4e-6 at bin 130 is not. One NaN is enough to prevent
    // sharing.
    const AlbedoCase cases[] = {
        {"grey wobble", [](int b) { return 0.2f + (b % 3 - 1) * 1.5e-8f; }, true},
        {"constant", [](int) { return 0.7f; }, true},
        {"ramp", [](int b) { return b / 255.0f; }, false},
        {"one step", [](int b) { return b == 130 ? 0.2f + 4e-6f : 0.2f; }, false},
        {"a NaN bin", [](int b) { return b == 9 ? NAN : 0.2f; }, false},
    };
    auto env = std::make_unique<BareEnvironment>();
    // The sun comes first because the states are cooked for its elevation.
    env->sun.setValues(unit(0.3f, 0.2f, 0.5f), 0.0093f, 1.0f, 0.0f);
    // One environment serves all cases in turn, so each prepareModelStates() call must replace the
    // flag and states left by the case before it.
    for (const AlbedoCase& c : cases) {
        float albedo[256];
        for (int b = 0; b < 256; ++b)
            albedo[b] = c.albedo(b);
        env->prepareModelStates(4.0f, albedo);
        EXPECT_EQ(env->statesShared, c.shared) << c.what;
        // Both end bins, plus the two bins that the NaN and step cases single out.
        for (int b : {0, 9, 130, 255}) {
            // An albedo that is not finite is cooked as 0, so the NaN case expects 0 at bin 9 and
            // 0.2 elsewhere.
            const float want = std::isfinite(albedo[b]) ? albedo[b] : 0.0f;
            // A shared state carries one albedo for all bins and may differ from a bin's own by
            // the flatness limit. A state cooked for its own bin has to match far more closely.
            EXPECT_NEAR(env->states[b].albedo, want, c.shared ? 1e-6 : 1e-9) << c.what << " bin " << b;
            if (c.shared) {
                EXPECT_EQ(env->states[b].radiances[4], env->states[0].radiances[4]) << c.what;
            }
        }
        if (c.shared) {
            // The channels are derived again from state 0 and compared exactly, so channels left
            // over from an earlier case would fail.
            ox::tovra::HosekSkyChannels want;
            ox::tovra::hosekSkyChannels(want, env->states[0]);
            for (int j = 0; j < ox::tovra::HosekSkyChannels::kParameters; ++j)
                for (int slot = 0; slot < ox::tovra::HosekSkyChannels::kSlots; ++slot)
                    EXPECT_EQ(env->skyChannels.p[j][slot], want.p[j][slot]) << c.what;
        }
    }
    // One albedo for all: shared again.
    env->prepareModelStates(3.0f, 0.4f);
    // The last case in the loop left the flag false, so this shows that the single-albedo overload
    // sets it again.
    EXPECT_TRUE(env->statesShared);
    // Pins the layout of the channels: parameter 9 holds the state's radiances, here slot 2.
    EXPECT_EQ(env->skyChannels.p[9][2], env->states[0].radiances[2]);
}

TEST(EnvironmentBase, SunRecordValues)
{
    ox::tovra::SunLight sun;
    // The direction has length 2, so an exact cosTheta of 1 shows that setValues() normalises it.
    // At this angular size sizeFactor comes out as 1.
    sun.setValues(Vec3f(0, 0, 2), float(0.5327457906377089 * kPi / 180), 2.5f, 10.0f);
    EXPECT_EQ(sun.cosTheta, 1.0f);
    // Straight up, the azimuth is undefined; the record settles on sine 1 and cosine 0.
    EXPECT_EQ(sun.sinPhi, 1.0f);
    EXPECT_EQ(sun.cosPhi, 0.0f);
    EXPECT_NEAR(sun.sizeFactor, 1.0f, 1e-6f);
    EXPECT_EQ(sun.skyScale, 2.5f);
    // The horizon value is in degrees: cos(10°) - 1 is about -0.0152.
    EXPECT_FLOAT_EQ(sun.horizonTerm, std::cos(10.0f * 0.017453292f) - 1.0f);
    sun.setValues(Vec3f(0, 3, 4), 0.01f, 1.0f, 90.0f); // horizon clamped to 45
    // (0, 3, 4) has length 5, which gives cosine 4/5 and sine 3/5. Its horizontal part lies along
    // y, hence sinPhi 1.
    EXPECT_FLOAT_EQ(sun.cosTheta, 0.8f);
    EXPECT_FLOAT_EQ(sun.sinTheta, 0.6f);
    EXPECT_FLOAT_EQ(sun.sinPhi, 1.0f);
    EXPECT_FLOAT_EQ(sun.horizonTerm, std::cos(45.0f * 0.017453292f) - 1.0f);
    // Below the horizon: cos theta 0, so the states cook for elevation 0.
    auto env = std::make_unique<BareEnvironment>();
    env->sun.setValues(Vec3f(1, 0, -0.2f), 0.0093f, 1.0f, 0.0f);
    EXPECT_EQ(env->sun.cosTheta, 0.0f);
    EXPECT_EQ(env->sunElevation(), 0.0f);
    env->prepareModelStates(3.0f, 0.2f);
    EXPECT_EQ(env->states[100].elevation, 0.0);
    // A zero direction counts as the zenith instead of dividing by zero.
    env->sun.setValues(Vec3f(0, 0, 0), 0.0093f, 1.0f, 0.0f);
    EXPECT_EQ(env->sun.direction.z, 1.0f);
    EXPECT_FLOAT_EQ(env->sunElevation(), 1.5707963f);
}

// A sky from a `skyDome` node with a sun at 30 degrees elevation.
std::unique_ptr<HosekSky> makeSky(const char* lowerDome, double turbidity = 3.0)
{
    NodeScope node("skyDome");
    node.in("turbidity").set(turbidity);
    node.in("lowerDome").set(lowerDome);
    auto sky = std::make_unique<HosekSky>();
    EXPECT_TRUE(sky->parseNode(node.node));
    // 0.6708204 is the length of (0.6, 0.3), so multiplying it by tan 30° gives the z that puts
    // the sun at exactly 30 degrees. The 1.5 is the sky scale that the tests pass to skyFormula().
    sky->sun.setValues(unit(0.6f, 0.3f, std::tan(float(30.0 * kPi / 180)) * 0.6708204f), 0.0093f, 1.5f, 0.0f);
    // Must follow both parseNode() and setValues(), because the states depend on the node's
    // turbidity and ground albedo and on the sun's elevation.
    sky->prepareStates();
    return sky;
}

TEST(SkyDome, ParsesItsNode)
{
    NodeScope node("skyDome");
    auto sky = std::make_unique<HosekSky>();
    EXPECT_TRUE(sky->parseNode(node.node));
    EXPECT_EQ(sky->turbidity, 3.0f);
    EXPECT_EQ(sky->lowerDome, ox::tovra::kLowerDomeGround); // the node's default
    ASSERT_EQ(sky->groundAlbedo.count(), 256u);
    for (double s : sky->groundAlbedo.samples) {
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 1.0);
    }
    EXPECT_TRUE(sky->isAnalytic());
    // Null output pointers are accepted here, since there is no geometry to hand out.
    EXPECT_FALSE(sky->lightGeometry(nullptr, nullptr));
    EXPECT_EQ(sky->cellPdf(ox::tovra::LightSample{}), -1.0f);

    // Both the turbidity and the red of the ground lie beyond their ranges: 15 is read as 10, and
    // the albedo samples stay at or below 1.
    node.in("turbidity").set(15.0);
    node.in("lowerDome").set("reflect");
    node.in("groundAlbedo").set(ox::math::RgbaT<double>(2.0, 0.0, 0.0, 1.0));
    sky->parseNode(node.node);
    EXPECT_EQ(sky->turbidity, 10.0f);
    EXPECT_EQ(sky->lowerDome, ox::tovra::kLowerDomeReflect);
    for (double s : sky->groundAlbedo.samples)
        EXPECT_LE(s, 1.0);
    // Another node type: turbidity 3, black lower dome.
    NodeScope other("colorDome");
    sky->parseNode(other.node);
    EXPECT_EQ(sky->turbidity, 3.0f);
    EXPECT_EQ(sky->lowerDome, ox::tovra::kLowerDomeBlack);
}

TEST(SkyDome, UpperDomeIsTheModelTimesTheSkyScale)
{
    auto sky = makeSky("black", 4.5);
    const WavelengthSet lanes = lanesAcross();
    EXPECT_EQ(sky->states[0].turbidity, 4.5);
    EXPECT_NEAR(sky->states[0].elevation, 30.0 * kPi / 180, 1e-6);
    // The zenith, two directions well away from the sun, and one close beside it.
    for (const Vec3f& d : {unit(0, 0, 1), unit(1, 2, 1), unit(-1, 0.2f, 0.3f), unit(0.6f, 0.3f, 0.35f)}) {
        const Lanes8 got = radianceOf(*sky, lanes, d);
        expectLanesNear(got, skyFormula(*sky, lanes, d, d.z, 1.5), 1e-6f, "upper");
        for (int k = 0; k < 8; ++k)
            EXPECT_GT(got[k], 0.0f);
    }
    // Brighter towards the sun than away from it.
    EXPECT_GT(radianceOf(*sky, lanes, unit(0.6f, 0.3f, 0.4f))[4], radianceOf(*sky, lanes, unit(-0.6f, -0.3f, 0.4f))[4]);
}

TEST(SkyDome, ColouredGroundReadsEachBinsState)
{
    // A coloured ground gives each bin its own state; the lanes then read
    // their own, and a grey ground reads the one shared state.
    for (const bool coloured : {true, false}) {
        NodeScope node("skyDome");
        node.in("lowerDome").set("black");
        node.in("groundAlbedo").set(coloured ? ox::math::RgbaT<double>(0.7, 0.3, 0.05, 1.0)
                                             : ox::math::RgbaT<double>(0.3, 0.3, 0.3, 1.0));
        auto sky = std::make_unique<HosekSky>();
        ASSERT_TRUE(sky->parseNode(node.node));
        sky->sun.setValues(unit(0.6f, 0.3f, 0.4f), 0.0093f, 1.0f, 0.0f);
        sky->prepareStates();
        EXPECT_EQ(sky->statesShared, !coloured);
        const WavelengthSet lanes = lanesAcross();
        if (coloured) {
            // Without different albedos in the outermost lanes, reading the wrong bin's state
            // could go unnoticed.
            EXPECT_NE(sky->states[lanes.bin[0]].albedo, sky->states[lanes.bin[7]].albedo);
        }
        for (const Vec3f& d : {unit(0, 0, 1), unit(1, 2, 1), unit(-1, 0.2f, 0.3f), unit(0.6f, 0.3f, 0.42f)})
            expectLanesNear(radianceOf(*sky, lanes, d), skyFormula(*sky, lanes, d, d.z, 1.0), 1e-6f,
                            coloured ? "coloured" : "grey");
    }
}

TEST(SkyDome, LowerDomeModes)
{
    const WavelengthSet lanes = lanesAcross();
    const float s = 0.8f;
    {
        // Black: nothing below the horizon, the plain formula in the band.
        auto sky = makeSky("black");
        EXPECT_EQ(radianceOf(*sky, lanes, unit(s, 0, -0.1f)), Lanes8{});
        // z = 0.01 is above the horizon but below 0.025, the height under which the ground and
        // extend modes alter the sky. The black mode must leave this band alone.
        const Vec3f d(0.99995f, 0.0f, 0.01f);
        expectLanesNear(radianceOf(*sky, lanes, d), skyFormula(*sky, lanes, d, 0.01f, 1.5), 1e-6f, "black band");
    }
    {
        // Reflect: z = -0.5 sees the sky of z = 0.5.
        auto sky = makeSky("reflect");
        // Both vectors have unit length: 0.09 + 0.66 + 0.25 = 1.
        const Vec3f down(0.3f, 0.8124038f, -0.5f);
        const Vec3f up(0.3f, 0.8124038f, 0.5f);
        expectLanesNear(radianceOf(*sky, lanes, down), radianceOf(*sky, lanes, up), 1e-6f, "reflect");
    }
    for (const char* mode : {"ground", "extend"}) {
        // The horizon's radiance (cooked at z = 0.025), darkened and blended
        // towards a grey of its luminance.
        auto sky = makeSky(mode);
        const bool ground = std::string(mode) == "ground";
        // One height inside the band above the horizon and one well below it, giving drops of
        // 0.015 and 0.325. The cap of 0.99 is not reached by either.
        for (float z : {0.01f, -0.3f}) {
            const Vec3f d(std::sqrt(1 - z * z), 0.0f, z);
            const float drop = std::min(0.025f - z, 0.99f);
            // At z = -0.3 the drop is 0.325, so extend keeps 0.675² = 0.456 of the radiance and
            // ground keeps 0.456 * 0.75 + 0.25 = 0.592. The ground mode thus never darkens below a
            // quarter.
            const double keep = ground ? (1 - drop) * (1 - drop) * 0.75f + 0.25f : (1 - drop) * (1 - drop);
            Lanes8 want = skyFormula(*sky, lanes, d, 0.025f, 1.5 * keep);
            // The luminance is taken from the already darkened lanes, so the grey that replaces
            // the colour is darkened as well.
            const Vec3f xyz = ox::tovra::lanesToXyz(want, lanes);
            ox::tovra::Triple rgb;
            ox::tovra::xyzToRgb(rgb, xyz);
            const float L = 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z;
            // Extend measures this weight from the uncapped drop and ground from the capped one.
            // At the two heights tested they give the same u.
            const float u = ground ? 1 - drop : 1 - (0.025f - z);
            // The share of the sky's own colour that remains; the rest becomes grey. At z = -0.3,
            // u⁴ is about 0.208, so extend keeps 0.208 and ground 0.406.
            const float a = ground ? u * u * u * u * 0.75f + 0.25f : u * u * u * u;
            for (int k = 0; k < 8; ++k)
                want[k] = (1 - a) * lanes.emissionWhite[k] * L + a * want[k];
            expectLanesNear(radianceOf(*sky, lanes, d), want, 1e-5f, mode);
        }
    }
    // The pinned weights at z = 0.01 with the ground.
    EXPECT_FLOAT_EQ((1 - 0.015f) * (1 - 0.015f) * 0.75f + 0.25f, 0.9776688f);
}

TEST(SkyDome, FadesAsTheSunSinks)
{
    auto sky = makeSky("black");
    const WavelengthSet lanes = lanesAcross();
    sky->sun.setValues(unit(1, 0, -0.1f), 0.0093f, 1.0f, 0.0f);
    // makeSky() cooked the states for 30 degrees, so they have to be cooked again for the new sun.
    sky->prepareStates();
    EXPECT_EQ(sky->states[7].elevation, 0.0);
    const Vec3f d = unit(0.2f, 0.5f, 0.7f);
    // Normalised, the sun's z is about -0.0995, so the sky keeps 0.9005 to the power 32, roughly
    // 3.5 percent. The sky scale is 1 here, which leaves the fade as the whole scale.
    const double fade = std::pow(1.0 + sky->sun.direction.z, 32);
    expectLanesNear(radianceOf(*sky, lanes, d), skyFormula(*sky, lanes, d, d.z, fade), 1e-5f, "fade");
}

TEST(SkyDome, SunDiscFollowsTheSolarRadiance)
{
    const WavelengthSet lanes = lanesAcross();
    for (const char* mode : {"black", "ground"}) {
        auto sky = makeSky(mode);
        const Vec3f toSun = sky->sun.direction;
        Lanes8 got{}, want{};
        sky->sunRadiance(got, lanes, toSun, 2.0f);
        // The final 0 is the angle from the disc's centre, matching the call above that looks
        // straight at the sun. The 2.0 passed there acts as a plain factor.
        ox::tovra::hosekSunRadiance(sky->states, want, lanes, std::acos(toSun.z), 0.0);
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(got[k], 2.0f * want[k], 1e-5f * want[k]) << mode;
            EXPECT_GT(got[k], 0.0f);
        }
        const Vec3f below = unit(0.5f, 0.1f, -0.3f);
        sky->sunRadiance(got, lanes, below, 1.0f);
        if (std::string(mode) == "black") {
            EXPECT_EQ(got, Lanes8{});
        } else {
            // Below the horizon the ground mode uses the disc's radiance at z = 0, with x and y
            // left as they are and not normalised again. The match is exact.
            sky->sunRadiance(want, lanes, Vec3f(below.x, below.y, 0.0f), 1.0f);
            EXPECT_EQ(got, want);
        }
    }
}

std::unique_ptr<ColorDome> makeDome(double altitude, bool hemispherical, bool white = true)
{
    NodeScope node("colorDome");
    node.in("altitude").set(altitude);
    node.in("hemispherical").set(hemispherical);
    // Colours only the horizon and leaves the zenith at the node's default, so the dome gets a
    // real gradient.
    if (!white)
        node.in("horizon").set(ox::math::RgbaT<double>(1.0, 0.5, 0.25, 1.0));
    auto dome = std::make_unique<ColorDome>();
    dome->parseNode(node.node);
    return dome;
}

TEST(ColourDome, WhiteDomeCarriesTheLuminance)
{
    auto dome = makeDome(45.0, false);
    EXPECT_GT(dome->whiteLuminance, 0.0f);
    EXPECT_EQ(dome->luminanceScale, 13830.0f);
    // The node's luminance is divided by the luminance of white, so a colour channel of 1 becomes
    // this radiance.
    const float v = 13830.0f / dome->whiteLuminance;
    EXPECT_FLOAT_EQ(dome->horizonRadiance.x, v);
    EXPECT_FLOAT_EQ(dome->zenithRadiance.z, v);
    EXPECT_FLOAT_EQ(dome->blendExponent, 1.0f);
    EXPECT_TRUE(dome->isAnalytic());
    EXPECT_FALSE(dome->lightGeometry(nullptr, nullptr));
    // A white dome is the white emission spectrum scaled, in every direction.
    const WavelengthSet lanes = lanesAcross();
    const Lanes8 r = radianceOf(*dome, lanes, unit(0.3f, 0.1f, 0.5f));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(r[k], v * (lanes.emissionBasis[0][k] + lanes.emissionBasis[1][k] + lanes.emissionBasis[2][k]),
                    1e-3f * r[k]);
}

TEST(ColourDome, GradientBlend)
{
    const WavelengthSet lanes = lanesAcross();
    auto dome = makeDome(45.0, false, false);
    const Lanes8 h = ox::tovra::rgbToLanes(lanes, dome->horizonRadiance.x, dome->horizonRadiance.y,
                                           dome->horizonRadiance.z);
    const Lanes8 z = ox::tovra::rgbToLanes(lanes, dome->zenithRadiance.x, dome->zenithRadiance.y,
                                           dome->zenithRadiance.z);
    // 45 degrees: the plain average; the zenith: t = 2/pi (elevation capped
    // at one radian); the horizon: the horizon colour.
    const struct {
        Vec3f d;
        float t;
    } cases[] = {{unit(1, 0, 1), 0.5f}, {Vec3f(0, 0, 1), 0.6366198f}, {Vec3f(1, 0, 0), 0.0f}};
    for (const auto& c : cases) {
        const Lanes8 r = radianceOf(*dome, lanes, c.d);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(r[k], (1 - c.t) * h[k] + c.t * z[k], 1e-4f * h[k]) << c.t;
    }
    // The lower half mirrors the upper one unless the dome is hemispherical.
    expectLanesNear(radianceOf(*dome, lanes, unit(0.4f, 0, -0.2f)), radianceOf(*dome, lanes, unit(0.4f, 0, 0.2f)),
                    1e-6f, "mirror");
    auto half = makeDome(45.0, true, false);
    EXPECT_EQ(radianceOf(*half, lanes, unit(0.4f, 0, -0.2f)), Lanes8{});

    // Altitude 70: t stays below one half everywhere; 0 and 90 stay finite.
    auto high = makeDome(70.0, false, false);
    // Elevations from 0 to 90 degrees in steps of 4.5. The blend reaches one half at the altitude,
    // but the elevation is capped at one radian, about 57 degrees, and so stays short of 70.
    for (int i = 0; i <= 20; ++i) {
        const float e = float(i) * float(kPi) / 40;
        const Lanes8 r = radianceOf(*high, lanes, Vec3f(std::cos(e), 0, std::sin(e)));
        const Lanes8 hh = ox::tovra::rgbToLanes(lanes, high->horizonRadiance.x, high->horizonRadiance.y,
                                                high->horizonRadiance.z);
        const Lanes8 zz = ox::tovra::rgbToLanes(lanes, high->zenithRadiance.x, high->zenithRadiance.y,
                                                high->zenithRadiance.z);
        // Solves r = (1 - t) * h + t * z for t. This needs a lane in which horizon and zenith
        // differ, which the coloured horizon provides.
        const float t = (r[0] - hh[0]) / (zz[0] - hh[0]);
        EXPECT_LT(t, 0.5f);
    }
    for (double altitude : {0.0, 90.0}) {
        auto d = makeDome(altitude, false, false);
        EXPECT_TRUE(std::isfinite(d->blendExponent));
        const Lanes8 r = radianceOf(*d, lanes, unit(0.3f, 0.3f, 0.5f));
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(std::isfinite(r[k]));
    }
    // The ends of the altitude range are held just inside 0 and 1, which keeps the exponent
    // finite.
    EXPECT_FLOAT_EQ(makeDome(0.0, false)->blendPoint, 1e-5f);
    EXPECT_FLOAT_EQ(makeDome(90.0, false)->blendPoint, 0.99999f);
}

TEST(ColourDome, BlackDomeIsZeroEverywhereAndOneBlackEndStillBlends)
{
    const WavelengthSet lanes = lanesAcross();
    const Vec3f directions[] = {Vec3f(0, 0, 1), Vec3f(1, 0, 0), unit(1, 0, 1), unit(0.2f, 0.3f, -0.9f)};
    // No luminance, or black at both ends: nothing in any direction.
    for (const bool noLuminance : {true, false}) {
        NodeScope node("colorDome");
        if (noLuminance)
            node.in("luminance").set(0.0);
        node.in("horizon").set(ox::math::RgbaT<double>(0.0, 0.0, 0.0, 1.0));
        if (!noLuminance)
            node.in("zenith").set(ox::math::RgbaT<double>(0.0, 0.0, 0.0, 1.0));
        ColorDome dome;
        dome.parseNode(node.node);
        for (const Vec3f& d : directions)
            EXPECT_EQ(radianceOf(dome, lanes, d), Lanes8{}) << noLuminance;
    }
    // A black horizon under a white zenith: black at the horizon only.
    NodeScope node("colorDome");
    node.in("horizon").set(ox::math::RgbaT<double>(0.0, 0.0, 0.0, 1.0));
    ColorDome dome;
    dome.parseNode(node.node);
    // An assertion, because with a black zenith the checks below would compare zero with zero and
    // pass.
    ASSERT_GT(dome.zenithRadiance.y, 0.0f);
    EXPECT_EQ(radianceOf(dome, lanes, Vec3f(1, 0, 0)), Lanes8{});
    const Lanes8 z = ox::tovra::rgbToLanes(lanes, dome.zenithRadiance.x, dome.zenithRadiance.y, dome.zenithRadiance.z);
    const Lanes8 up = radianceOf(dome, lanes, Vec3f(0, 0, 1));
    // The elevation cap applies straight up too, so the zenith shows 2/pi of its colour and the
    // rest comes from the black horizon.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(up[k], 0.6366198f * z[k], 1e-4f * z[k]);
}

TEST(ColourDome, EmptyOrForeignNodeIsBlack)
{
    const WavelengthSet lanes = lanesAcross();
    auto dome = std::make_unique<ColorDome>();
    dome->parseNode(ox::tovra_sdk::Node());
    EXPECT_EQ(dome->luminanceScale, 0.0f);
    EXPECT_EQ(radianceOf(*dome, lanes, unit(0, 1, 1)), Lanes8{});
    EXPECT_EQ(radianceOf(*dome, lanes, unit(0, 1, -1)), Lanes8{});
    // The same dome is parsed again, now from a node of another type, and has to end up black with
    // the exponent at its neutral 1.
    NodeScope sky("skyDome");
    dome->parseNode(sky.node);
    EXPECT_EQ(radianceOf(*dome, lanes, unit(1, 0, 0.1f)), Lanes8{});
    EXPECT_FLOAT_EQ(dome->blendExponent, 1.0f);
}

TEST(ColourDome, SunDisc)
{
    const WavelengthSet lanes = lanesAcross();
    auto dome = makeDome(45.0, false);
    dome->sun.setValues(unit(-0.2f, 0.4f, 0.6f), 0.0093f, 1.0f, 0.0f);
    dome->prepareStates();
    // The dome's node sets neither value: its sun states are cooked with turbidity 3 and a ground
    // albedo of 0.2.
    EXPECT_EQ(dome->states[0].turbidity, 3.0);
    EXPECT_NEAR(dome->states[200].albedo, 0.2, 1e-7);
    Lanes8 got{}, want{};
    dome->sunRadiance(got, lanes, dome->sun.direction, 0.5f);
    ox::tovra::hosekSunRadiance(dome->states, want, lanes, std::acos(dome->sun.direction.z), 0.0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(got[k], 0.5f * want[k], 1e-5f * want[k]);
        EXPECT_GT(got[k], 0.0f);
    }
    // Inside the disc but off centre: darker towards the rim.
    Lanes8 off{};
    dome->sunRadiance(off, lanes, unit(-0.2f + 0.004f, 0.4f, 0.6f), 0.5f);
    EXPECT_LT(off[3], got[3]);
    // The disc is black just below the horizon, even though this dome is not hemispherical and its
    // own colour is mirrored there.
    dome->sunRadiance(got, lanes, unit(0, 1, -0.01f), 1.0f);
    EXPECT_EQ(got, Lanes8{});
}

} // namespace
