// Hair of spheres: the node's settings and clamps, the radii along a hair,
// the first hair placed from the stream's first four outputs, the pinned arc
// cases (no arc, a half turn, no turn at all), finite centres for every
// corner of the settings, counts, bounds and determinism.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <ox/os.h>
#include <ox/pcg_rng.h>

#include "engine/geometry/grass.h"
#include "engine/geometry/hair.h"
#include "engine/geometry/input_reports.h"
#include "material_test_support.h"
#include "scene_test_support.h"

namespace ox::tovra {
namespace {

using math::Vec3f;

// One hair's four draws after scaling: psi is an azimuth in radians, from 0 to about 2π, and u1,
// u2 and u3 run from 0 to about 1. The tests below turn u1 into the length, u2 into the root's y
// and u3 into its x.
struct FirstDraws {
    float psi, u1, u2, u3;
};

// The first four outputs of the hair stream, computed by the core generator.
FirstDraws firstDraws()
{
    // State and increment are assigned directly, with no seeding step between, so the first output
    // here is the first one that the stored stream position gives.
    PcgRng rng;
    rng.state = kScatterStream.state;
    rng.inc = kScatterStream.increment;
    FirstDraws d;
    // Each call advances the generator, so the order of these four statements decides which output
    // becomes which value; swapping two of them would break the expected roots and lengths. The
    // factor for psi is 2π / 2^32, the one for the others 1 / 2^32.
    d.psi = float(rng.uniformUInt()) * 1.462918e-9f;
    d.u1 = float(rng.uniformUInt()) * 2.3283063e-10f;
    d.u2 = float(rng.uniformUInt()) * 2.3283063e-10f;
    d.u3 = float(rng.uniformUInt()) * 2.3283063e-10f;
    return d;
}

// The direction leaning w·90° from +z towards the azimuth ψ.
Vec3f growth(float psi, float w)
{
    // The factor is π/2, so w = 0 gives (0, 0, 1) and w = 1 lies flat in the xy plane. With w =
    // 0.3 the lean is 27°: about 0.454 sideways and 0.891 up.
    const double lean = double(w) * 1.5707963267948966;
    return Vec3f(float(std::cos(psi) * std::sin(lean)), float(std::sin(psi) * std::sin(lean)),
                 float(std::cos(lean)));
}

// The tolerance is absolute and applies to each component by itself, so a failure shows which axis
// is off.
void expectNear(const Vec3f& a, const Vec3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Baseline for the generator tests. The sides differ (2 and 3), so a root with x and y swapped
// would not match. A deviation of 0.4 lets the length range from 0.6 to 1.4 times 0.05, that is
// 0.03 to 0.07. Settings not assigned here keep the defaults of HairSettings.
HairSettings oneHair()
{
    HairSettings s;
    s.hairs = 1;
    s.sizeX = 2.0f;
    s.sizeY = 3.0f;
    s.length = 0.05f;
    s.lengthDeviation = 0.4f;
    s.inclination = 0.3f;
    return s;
}

TEST(Hair, RadiiShrinkFromRootToTip)
{
    float r[kSpheresPerHair];
    hairRadii(r, 0.001f, 0.00005f);
    // The radii fall in six equal steps of (0.001 - 0.00005) / 6 = 0.000158333, so sphere 3 has
    // 0.001 - 3 * 0.000158333 = 0.000525. Both ends are hit: sphere 0 has the base radius, sphere
    // 6 the tip radius.
    const float expected[kSpheresPerHair] = {0.001f, 0.00084166666f, 0.00068333333f, 0.000525f,
                                             0.00036666667f, 0.00020833333f, 0.00005f};
    for (u32 k = 0; k < kSpheresPerHair; ++k)
        EXPECT_NEAR(r[k], expected[k], 1e-9f) << k;
}

TEST(Hair, SettingsComeFromTheNodeWithTheirClamps)
{
    material_test::NodeScope node("spheres");
    ASSERT_TRUE(node.node);
    // Nothing has been set on the node yet, so this first read shows the defaults.
    HairSettings s = readHairSettings(node.node);
    EXPECT_EQ(s.hairs, 1000u);
    EXPECT_FLOAT_EQ(s.length, 0.03f) << "the built-in 30 mm";
    EXPECT_FLOAT_EQ(s.baseRadius, 0.001f);
    EXPECT_FLOAT_EQ(s.tipRadius, 0.00005f);
    EXPECT_FLOAT_EQ(s.sizeX, 1.0f);

    node.in("hairs").set(u64(0));
    node.in("inclinationBase").set(1.0);
    // Lean and turn share one range: the turn may be at most 1 minus the clamped lean, here 1 -
    // 0.99 = 0.01. The subtraction rounds in float, which is why the check below uses a tolerance.
    node.in("curveRotation").set(1.0);
    node.in("sizeX").set(1e9);
    s = readHairSettings(node.node);
    EXPECT_EQ(s.hairs, 1u) << "no hairs still makes one";
    EXPECT_FLOAT_EQ(s.inclination, 0.99f);
    EXPECT_NEAR(s.curveRotation, 0.01f, 1e-6f) << "the turn is limited by the lean";
    EXPECT_FLOAT_EQ(s.sizeX, 1e6f);

    // Seven times the largest count would not fit 32-bit sphere ids.
    node.in("hairs").set(u64(4000000000ull));
    EXPECT_EQ(readHairSettings(node.node).hairs, kMaxHairs);
    // The bound leaves room for two more values above the sphere count, so kMaxHairs can be at
    // most 613566756: seven times that, plus 2, is 4294967294. Raising the constant past it fails
    // here.
    EXPECT_LE(kMaxHairs * kSpheresPerHair + 2, u64(0xFFFFFFFFu));
}

TEST(Hair, TheFirstHairUsesTheStreamsFirstFourOutputs)
{
    const FirstDraws d = firstDraws();
    HairSettings s = oneHair();
    // With the bend starting at the full length, nothing is left for the arc or the part after it,
    // so spheres 1 to 6 should all sit at the tip.
    s.curveBegin = 1.0f; // straight: no arc and no second straight part
    Vector<Sphere> spheres;
    ASSERT_TRUE(generateHairs(spheres, s));
    ASSERT_EQ(spheres.size(), kSpheresPerHair);

    // The third draw places y and the fourth places x. Subtracting 0.5 centres the rectangle on
    // the origin: u3 = 0.75 with a width of 2 gives x = 0.5.
    const Vec3f root((d.u3 - 0.5f) * s.sizeX, (d.u2 - 0.5f) * s.sizeY, 0.0f);
    // u1 is mapped to -1..1 before the deviation scales it: u1 = 0.25 gives (-0.5 * 0.4 + 1) *
    // 0.05 = 0.04.
    const float length = ((2.0f * d.u1 - 1.0f) * s.lengthDeviation + 1.0f) * s.length;
    const Vec3f n = growth(d.psi, s.inclination);
    expectNear(spheres[0].centre, root, 1e-6f);
    for (u32 k = 1; k < kSpheresPerHair; ++k)
        expectNear(spheres[k].centre, root + n * length, 1e-6f);

    // More hairs leave the first one where it was.
    s.hairs = 5;
    // A second vector keeps the single hair for comparison. The checks are for exact equality,
    // because the first hair must come from the same draws and arithmetic whatever the count is.
    Vector<Sphere> more;
    ASSERT_TRUE(generateHairs(more, s));
    ASSERT_EQ(more.size(), 5 * kSpheresPerHair);
    for (u32 k = 0; k < kSpheresPerHair; ++k) {
        EXPECT_EQ(more[k].centre.x, spheres[k].centre.x);
        EXPECT_EQ(more[k].radius, spheres[k].radius);
    }
}

TEST(Hair, AHalfTurnBringsTheArcBackBesideTheStraightPart)
{
    const FirstDraws d = firstDraws();
    HairSettings s = oneHair();
    s.inclination = 0.0f; // upright
    s.curveBegin = 0.4f;
    s.curveDuration = 0.5f;
    // A full turn setting of 1 bends the hair by 180°. The lean of 0 leaves room for it, and makes
    // the expected centres simple offsets from the vertical.
    s.curveRotation = 1.0f;
    Vector<Sphere> spheres;
    ASSERT_TRUE(generateHairs(spheres, s));
    const float length = ((2.0f * d.u1 - 1.0f) * s.lengthDeviation + 1.0f) * s.length;
    const float a = length * 0.4f;
    const float e = (length - a) * 0.5f;
    // The arc is 2e long (spheres 1 to 5, in steps of e / 2), and a half circle of that length has
    // the radius 2e / π, hence the factor 0.63661975.
    const float rho = e * 0.63661975f;
    const Vec3f top = spheres[0].centre + Vec3f(0, 0, a);
    expectNear(spheres[1].centre, top, 1e-6f);
    // Sphere 5 ends the arc. After a half turn it is back at the height of the arc's start, one
    // diameter away.
    const Vec3f besideTop = spheres[5].centre - top;
    EXPECT_NEAR(besideTop.z, 0.0f, 1e-6f);
    EXPECT_NEAR(math::length(besideTop), 2.0f * rho, 1e-6f);
    // The middle of the arc stands ρ above the straight part, ρ aside.
    const Vec3f middle = spheres[3].centre - top;
    EXPECT_NEAR(middle.z, rho, 1e-6f);
    // The sideways direction depends on the drawn azimuth, so only its length is compared.
    EXPECT_NEAR(std::hypot(middle.x, middle.y), rho, 1e-6f);
}

TEST(Hair, NoTurnContinuesStraightWithoutNaN)
{
    const FirstDraws d = firstDraws();
    HairSettings s = oneHair();
    s.curveBegin = 0.2f;
    s.curveDuration = 0.25f;
    // An arc radius is arc length over angle, which has no finite value for a zero turn; the
    // centres must then continue along the growth direction.
    s.curveRotation = 0.0f;
    Vector<Sphere> spheres;
    ASSERT_TRUE(generateHairs(spheres, s));
    const float length = ((2.0f * d.u1 - 1.0f) * s.lengthDeviation + 1.0f) * s.length;
    const float a = length * 0.2f;
    const float e = (length - a) * 0.25f;
    const float m = length - a - e;
    const Vec3f n = growth(d.psi, s.inclination);
    const Vec3f root = spheres[0].centre;
    // Distances from the root. For a length of 1, a = 0.2 and e = 0.2, so spheres 1 to 5 stand at
    // 0.2, 0.3, 0.4, 0.5 and 0.6, and the last one m further on.
    const float along[kSpheresPerHair] = {0, a, a + 0.5f * e, a + e, a + 1.5f * e, a + 2.0f * e, a + 2.0f * e + m};
    for (u32 k = 0; k < kSpheresPerHair; ++k)
        expectNear(spheres[k].centre, root + n * along[k], 1e-6f);
}

TEST(Hair, EveryCornerOfTheSettingsGivesFiniteCentres)
{
    const float fractions[] = {0.0f, 0.5f, 1.0f};
    for (float begin : fractions)
        for (float duration : fractions)
            for (float rotation : {0.0f, 1e-30f, 0.01f, 1.0f})
                for (float inclination : {0.0f, 0.99f}) {
                    // The settings go straight to the generator, past the clamps of
                    // readHairSettings, so pairs such as a turn of 1 with a lean of 0.99 occur
                    // too. The turn of 1e-30 is not zero, yet dividing by it could overflow a
                    // float.
                    HairSettings s = oneHair();
                    s.hairs = 3;
                    s.curveBegin = begin;
                    s.curveDuration = duration;
                    s.curveRotation = rotation;
                    s.inclination = inclination;
                    Vector<Sphere> spheres;
                    ASSERT_TRUE(generateHairs(spheres, s));
                    for (const Sphere& sp : spheres)
                        ASSERT_TRUE(std::isfinite(sp.centre.x) && std::isfinite(sp.centre.y) &&
                                    std::isfinite(sp.centre.z))
                            << begin << " " << duration << " " << rotation << " " << inclination;
                }
}

TEST(Hair, CountsPastTheLimitAreRefusedWithoutWriting)
{
    HairSettings s = oneHair();
    s.hairs = kMaxHairs + 1;
    Vector<Sphere> spheres;
    // The vector starts with one sphere, so the check for emptiness proves that a refusal clears
    // the output and does not just leave it alone.
    const Sphere one;
    spheres.assign(&one, &one + 1);
    EXPECT_FALSE(generateHairs(spheres, s));
    EXPECT_TRUE(spheres.empty());
}

// A count of hairs the memory available now cannot hold is refused before
// any hair is made, named by node and input; the surface is left empty.
TEST(Hair, ACountPastTheAvailableMemoryIsLeftOutWithAnError)
{
    const u64 available = ox::os::availableMemory();
    // Computed in double, so the product cannot wrap. The test only makes sense on a machine where
    // this exceeds the available memory; otherwise the build would really be attempted.
    const double needed = double(kMaxHairs) * double(kSpheresPerHair) * double(kHairSphereBytesEstimate);
    if (available == 0 || double(available) >= needed)
        GTEST_SKIP() << "the available memory is unknown or holds the greatest count";
    material_test::NodeScope node("spheres");
    // The request is cut to kMaxHairs when the node is read, so the expected message names that
    // count and not 4000000000.
    ASSERT_TRUE(node.in("hairs").set(u64(4000000000)));
    clearInputReports();
    scene_test::LogCapture log;
    Spheres surface;
    EXPECT_FALSE(buildHairs(surface, node.node));
    EXPECT_EQ(surface.primitiveCount(), 0u);
    const std::string head = "Node '" + std::string(node.node.name().buf()) + "', input 'hairs': " +
                             std::to_string(kMaxHairs) + " hairs need about ";
    // The two amounts in GiB depend on the machine, so only the text before, between and after
    // them is matched.
    const std::string tail = " GiB available now; the hairs are left out.";
    int said = 0;
    for (const std::string& m : log.messages)
        if (m.rfind(head, 0) == 0 && m.find("GiB of memory, more than the ") != std::string::npos &&
            m.size() > tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
            ++said;
    EXPECT_EQ(said, 1) << ::testing::PrintToString(log.messages);
}

TEST(Hair, TheSurfaceHoldsSevenSpheresPerHairInsideItsBounds)
{
    material_test::NodeScope node("spheres");
    node.in("hairs").set(u64(40));
    node.in("sizeX").set(0.5);
    node.in("sizeY").set(0.25);
    Spheres surface;
    ASSERT_TRUE(buildHairs(surface, node.node));
    ASSERT_EQ(surface.primitiveCount(), 280u);
    EXPECT_TRUE(surface.dirty);
    // The box starts inside out, so the first sphere replaces all six values. Minima are in 0 to
    // 2, maxima in 3 to 5.
    float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (const Sphere& sp : surface.spheres())
        for (int k = 0; k < 3; ++k) {
            // Bounds cover whole spheres, not just centres. They are compared exactly, so the
            // surface must get them from the same float sums.
            box[k] = std::min(box[k], sp.centre[k] - sp.radius);
            box[3 + k] = std::max(box[3 + k], sp.centre[k] + sp.radius);
        }
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(surface.bounds[k], box[k]) << k;
    // Roots stand on the rectangle.
    for (u64 i = 0; i < 40; ++i) {
        // Spheres are stored hair by hair, root first, so hair i starts at index 7i. Half of each
        // side, 0.25 and 0.125, limits the root.
        const Sphere& root = surface.spheres()[i * kSpheresPerHair];
        EXPECT_LE(std::fabs(root.centre.x), 0.25f);
        EXPECT_LE(std::fabs(root.centre.y), 0.125f);
        EXPECT_EQ(root.centre.z, 0.0f);
    }

    // The same node builds the same spheres.
    Spheres again;
    ASSERT_TRUE(buildHairs(again, node.node));
    for (u64 i = 0; i < surface.spheres().size(); ++i)
        ASSERT_EQ(again.spheres()[i].centre.y, surface.spheres()[i].centre.y);
}

} // namespace
} // namespace ox::tovra
