// Grass: the fixed random streams, element scattering over a mesh (counts,
// caps, area-proportional face choice, normals and UVs, determinism), the
// shape of one blade in its pinned edge cases, and the blade build (density
// keep test, length cut, per-blade UVs, the node's settings and connected
// inputs) down to rays hitting the blades.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/pcg_rng.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/grass.h"
#include "engine/geometry/mesh.h"
#include "engine/scene/engine_scene.h"
#include "engine/geometry/input_reports.h"
#include "material_test_support.h"
#include "scene_test_support.h"
#include "world_test_support.h"

namespace ox::tovra {
namespace {

namespace sdk = tovra_sdk;
using math::Vec2f;
using math::Vec3f;
using math::Vec4f;
using math::Vec4u;

// The unit square in z = 0 (1 m² at scale 1), UV channel 0 = (x, y).
std::unique_ptr<Mesh> unitSquare(float size = 1.0f)
{
    // One quad, its corners listed counter-clockwise seen from +z, so the face normal is (0, 0,
    // 1). Size stretches only the positions, which makes the area size squared.
    auto mesh = test::makeMesh({Vec3f(0, 0, 0), Vec3f(size, 0, 0), Vec3f(size, size, 0), Vec3f(0, size, 0)},
                               {Vec4u(0, 1, 2, 3)});
    // One UV per corner, in the order of the positions and independent of size. On a square of
    // size 2 a point at x = 1.5 therefore has u = 0.75.
    const Vec2f uvs[] = {Vec2f(0, 0), Vec2f(1, 0), Vec2f(1, 1), Vec2f(0, 1)};
    mesh->_vUVs.assign(uvs, uvs + 4);
    mesh->options.uvChannelCount = 1;
    return mesh;
}

// The reference generator gets its state and increment written straight into its fields, with no
// seeding step, so both generators start from the same point and must agree from the first draw.
TEST(GrassRandom, StreamsArePcg32FromTheirFixedStates)
{
    for (const GrassStream& s : {kScatterStream, kDensityStream, kLengthStream, kRotationStream}) {
        GrassRandom ours(s);
        PcgRng reference;
        reference.state = s.state;
        reference.inc = s.increment;
        for (int i = 0; i < 64; ++i) {
            const u32 expected = reference.uniformUInt();
            const u32 got = ours.next();
            // Once one draw differs the two sequences have parted, so the test stops there instead
            // of reporting the rest of the 64.
            ASSERT_EQ(got, expected) << "draw " << i;
        }
        // Fresh generators make this the first draw of each stream. The comparison is exact, so
        // the conversion from integer to float has to match the reference bit for bit.
        GrassRandom a(s);
        PcgRng b;
        b.state = s.state;
        b.inc = s.increment;
        EXPECT_EQ(a.nextFloat(), b.uniformFloat());
    }
}

// ---- scattering -----------------------------------------------------------------------

struct ScatterCase {
    // Doubles as the test's name once its spaces are replaced, so it must stay unique among the
    // cases.
    const char* what;
    // Elements per square metre, 64 bits wide so that a case can go beyond the 32-bit range.
    u64 density;
    // Upper limit on the element count. Zero means no elements at all, not "no limit".
    u64 maxBlades;
    // Turns object-space area into square metres: 1e-4 for centimetres, so the unit square at
    // density 10000 yields 10000 * 1 * 1e-4 = 1 element.
    double areaFactor;
    u64 expected;
};

class GrassScatterCounts : public ::testing::TestWithParam<ScatterCase> {};

TEST_P(GrassScatterCounts, GiveTheExpectedElementCount)
{
    const ScatterCase c = GetParam();
    auto mesh = unitSquare();
    ScatterOutput out;
    scene_test::LogCapture log;
    const u32 result = scatterElements(*mesh, out, c.density, c.maxBlades, c.areaFactor);
    // Points and frames hold one entry per element, while the UVs are one flat array with
    // kHitUvChannels entries per element.
    EXPECT_EQ(out.points.size(), c.expected);
    EXPECT_EQ(out.frames.size(), c.expected);
    EXPECT_EQ(out.uvs.size(), c.expected * kHitUvChannels);
    EXPECT_EQ(result, c.expected == 0 ? 0u : 1u);
    // The square has area 1, so density times areaFactor is the count before the cap, computed in
    // double and thus free of integer wrap. "capped" gives 10000 > 5000 and expects the message;
    // "no cap" has a limit of 0 and must stay silent.
    const bool capped = c.density * c.areaFactor > double(c.maxBlades) && c.maxBlades > 0;
    EXPECT_EQ(log.has("Restricting grass to max blades: " + std::to_string(c.maxBlades)), capped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrassScatterCounts,
    ::testing::Values(ScatterCase{"plain", 10000, 1000000, 1.0, 10000}, ScatterCase{"capped", 10000, 5000, 1.0, 5000},
                      // A scene in centimetres: the same object-space area is 10000 times smaller.
                      ScatterCase{"centimetres", 10000, 1000000, 1e-4, 1},
                      ScatterCase{"no density", 0, 1000, 1.0, 0}, ScatterCase{"no cap", 10000, 0, 1.0, 0},
                      ScatterCase{"no scale", 10000, 1000, 1e-13, 0},
                      // 2^32 elements would wrap to 0 as a 32-bit count; the cap wins instead.
                      ScatterCase{"wrapping", 0xFFFFFFFFull, 100, 1.0, 100},
                      // A density beyond 32 bits saturates rather than losing its high bits.
                      ScatterCase{"huge density", 100000000000ull, 300, 1.0, 300}),
    [](const ::testing::TestParamInfo<ScatterCase>& info) {
        // GoogleTest does not accept spaces in parameterised test names, so "no density" becomes
        // "no_density".
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// Blades the memory available cannot hold are refused before any is made,
// named by the grass node's density input; a count that fits scatters as
// before, in silence.
TEST(GrassScatter, ACountPastTheAvailableMemoryIsLeftOutWithAnError)
{
    material_test::NodeScope grass("grass");
    ASSERT_TRUE(grass.node);
    const ox::tovra_sdk::Input density = grass.in("density");
    ASSERT_TRUE(density);
    // The first two rows sit on either side of the limit: memory one byte short of the estimate
    // for 10000 blades refuses them all, and exactly enough accepts them all. There is no partial
    // result.
    struct Case {
        u64 density;
        u64 available;
        u64 expected;
    } cases[] = {
        {10000, 10000 * kGrassBladeBytesEstimate - 1, 0},
        {10000, 10000 * kGrassBladeBytesEstimate, 10000},
        {10000, 0, 10000}, // the available memory unknown: no bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        auto mesh = unitSquare();
        ScatterOutput out;
        // The cases share one density input, so reports from the previous case are cleared before
        // the log is captured.
        clearInputReports();
        scene_test::LogCapture log;
        // The cap of 1000000 lies far above 10000, so only the memory bound can change the count
        // here. The density input is passed along so that the error can name it.
        scatterElements(*mesh, out, c.density, 1000000, 1.0, c.available, &density);
        EXPECT_EQ(out.points.size(), c.expected);
        // Only the start of the message is compared. The byte figures after it depend on the
        // per-blade estimate and are left unchecked.
        const std::string said = "Node '" + std::string(grass.node.name().buf()) +
                                 "', input 'density': 10000 blades need about ";
        EXPECT_EQ(log.any(said), c.expected == 0) << ::testing::PrintToString(log.messages);
    }
}

TEST(GrassScatter, ElementsLieOnTheSurfaceWithItsNormalAndUvs)
{
    auto mesh = unitSquare(2.0f); // UVs still run 0..1 over the square
    ScatterOutput out;
    ASSERT_EQ(scatterElements(*mesh, out, 500, 1000000, 1.0), 1u);
    // 500 per square metre on a 2 by 2 square: 500 * 4 = 2000.
    ASSERT_EQ(out.points.size(), 2000u);
    for (u64 k = 0; k < out.points.size(); ++k) {
        const Vec3f& p = out.points[k];
        ASSERT_GE(p.x, 0.0f);
        ASSERT_LE(p.x, 2.0f);
        ASSERT_GE(p.y, 0.0f);
        ASSERT_LE(p.y, 2.0f);
        // Exact comparison works because all corners have z = 0, and so has any weighted sum of
        // them.
        ASSERT_EQ(p.z, 0.0f);
        const ShadingFrame& f = out.frames[k];
        EXPECT_FLOAT_EQ(f.normal.z, 1.0f);
        EXPECT_NEAR(math::dot(f.normal, f.tangent), 0.0f, 1e-6f);
        // Element k's channels start at k * kHitUvChannels, with channel 0 first.
        const Vec2f* uv = &out.uvs[k * kHitUvChannels];
        EXPECT_NEAR(uv[0].x, p.x * 0.5f, 1e-5f);
        EXPECT_NEAR(uv[0].y, 1.0f - p.y * 0.5f, 1e-5f) << "the mesh's own V flip applies";
        EXPECT_EQ(uv[1].x, 0.0f) << "channels past the mesh's own are zero";
    }

    // Flipped normals grow the elements from the other side.
    mesh->options.flipNormals = true;
    // Flipping must not disturb the random draws, so element k of this run is compared with
    // element k of the first one: same position, opposite normal.
    ScatterOutput flipped;
    ASSERT_EQ(scatterElements(*mesh, flipped, 500, 1000000, 1.0), 1u);
    for (u64 k = 0; k < flipped.points.size(); ++k) {
        EXPECT_EQ(flipped.points[k].x, out.points[k].x);
        EXPECT_FLOAT_EQ(flipped.frames[k].normal.z, -1.0f);
    }
}

TEST(GrassScatter, VertexNormalsAreInterpolatedUnlessFlat)
{
    auto mesh = unitSquare();
    // Normals leaning towards +x at x = 1 and upright at x = 0.
    const Vec3f lean = Vec3f(1, 0, 1) * 0.70710678f;
    // In corner order: corners 1 and 2 lie at x = 1 and lean, corners 0 and 3 lie at x = 0 and
    // stand upright.
    const Vec3f normals[] = {Vec3f(0, 0, 1), lean, lean, Vec3f(0, 0, 1)};
    mesh->_vNormals.assign(normals, normals + 4);
    ScatterOutput out;
    ASSERT_EQ(scatterElements(*mesh, out, 200, 1000000, 1.0), 1u);
    for (u64 k = 0; k < out.points.size(); ++k) {
        // The corner normals vary only with x, so the blend is the same however the quad is split
        // into triangles. At x = 0.5 the sum is about (0.354, 0, 0.854), which normalises to
        // (0.383, 0, 0.924).
        const Vec3f expected = safeNormalize(Vec3f(0, 0, 1) * (1.0f - out.points[k].x) + lean * out.points[k].x);
        EXPECT_NEAR(out.frames[k].normal.x, expected.x, 1e-4f);
        EXPECT_NEAR(out.frames[k].normal.z, expected.z, 1e-4f);
    }
    // Flat shading ignores the vertex normals and falls back to the face's own (0, 0, 1). The
    // output is reused, so the second call has to replace the first run's elements, or the leaning
    // normals left over would fail the loop.
    mesh->options.flatNormals = 1;
    ASSERT_EQ(scatterElements(*mesh, out, 200, 1000000, 1.0), 1u);
    for (u64 k = 0; k < out.points.size(); ++k)
        EXPECT_FLOAT_EQ(out.frames[k].normal.z, 1.0f);
}

TEST(GrassScatter, FacesAreChosenInProportionToTheirAreaAndRunsRepeat)
{
    // Two unit-wide strips, of heights 1 and 3, side by side.
    auto mesh = test::makeMesh({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0), Vec3f(2, 0, 0),
                                Vec3f(2, 3, 0), Vec3f(1, 3, 0)},
                               {Vec4u(0, 1, 2, 3), Vec4u(1, 4, 5, 6)});
    ScatterOutput a, b;
    ASSERT_EQ(scatterElements(*mesh, a, 1000, 1000000, 1.0), 1u);
    // The strips cover 1 + 3 = 4 square metres, at 1000 elements each.
    ASSERT_EQ(a.points.size(), 4000u);
    // The strips meet at x = 1, so x alone tells which face an element came from.
    u64 inFirst = 0;
    for (const Vec3f& p : a.points)
        inFirst += p.x < 1.0f ? 1 : 0;
    // Binomial(4000, 1/4): mean 1000, deviation 27.4; five deviations.
    EXPECT_NEAR(double(inFirst), 1000.0, 137.0);

    // A second run on the same mesh must give the same bits, which holds only if no random state
    // carries over from one call to the next.
    ASSERT_EQ(scatterElements(*mesh, b, 1000, 1000000, 1.0), 1u);
    ASSERT_EQ(b.points.size(), a.points.size());
    for (u64 k = 0; k < a.points.size(); ++k) {
        ASSERT_EQ(a.points[k].x, b.points[k].x);
        ASSERT_EQ(a.points[k].y, b.points[k].y);
        ASSERT_EQ(a.frames[k].tangent.x, b.frames[k].tangent.x);
    }
}

TEST(GrassScatter, BrokenMeshesScatterNothing)
{
    // Index 7 points past the three vertices, so the mesh must be refused rather than read out of
    // bounds.
    auto broken = test::makeMesh({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0)}, {Vec4u(0, 1, 2, 7)});
    ScatterOutput out;
    EXPECT_EQ(scatterElements(*broken, out, 1000, 1000, 1.0), 0u);
    EXPECT_TRUE(out.points.empty());
    // Three points on one line, with the last index repeated to make a triangle. The total area is
    // zero, so there is no face to choose.
    auto flat = test::makeMesh({Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0)}, {Vec4u(0, 1, 2, 2)});
    EXPECT_EQ(scatterElements(*flat, out, 1000, 1000, 1.0), 0u);
    EXPECT_TRUE(out.frames.empty());
}

// ---- one blade ------------------------------------------------------------------------

void expectNear(const Vec4f& a, const Vec3f& b, float tolerance = 1e-5f)
{
    // Compares the position only. The w component holds the radius, which RadiiRunFromBaseToTip
    // checks.
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

Vec3f xyz(const Vec4f& v) { return Vec3f(v.x, v.y, v.z); }

// Away from the origin and different on each axis, so that a forgotten root offset or a swapped
// coordinate shows up.
const Vec3f kRoot(1, 2, 3);
const Vec3f kUp(0, 0, 1);
const Vec3f kSide(1, 0, 0);

TEST(GrassBlade, StiffBladesStandOnTheNormal)
{
    // With stiffness 1 the whole length belongs to the stiff part. The free part has length zero,
    // so points 1 to 3 all coincide at the tip.
    BladeSettings s;
    s.stiffness = 1.0f;
    Vec4f p[4];
    bladeControlPoints(p, kRoot, kUp, kSide, 0.2f, s, 0.01f);
    expectNear(p[0], kRoot);
    for (int k = 1; k < 4; ++k)
        expectNear(p[k], kRoot + kUp * 0.2f);
}

TEST(GrassBlade, BendDecidesHowFarTheFreePartTurns)
{
    BladeSettings s;
    s.stiffness = 0.25f; // W = 0.05, F = 0.15
    s.bend = 1.0f;
    Vec4f p[4];
    bladeControlPoints(p, kRoot, kUp, kSide, 0.2f, s, 0.01f);
    // Point 1 ends the stiff part at (1, 2, 3.05). A bend of 1 turns the free part a full quarter
    // turn onto the tangent, which puts the tip at (1.15, 2, 3.05).
    expectNear(p[1], kRoot + kUp * 0.05f);
    expectNear(p[3], kRoot + kUp * 0.05f + kSide * 0.15f);

    s.bend = 0.001f; // almost straight
    bladeControlPoints(p, kRoot, kUp, kSide, 0.2f, s, 0.01f);
    // The turn is 0.001 of a right angle, about 0.00157 rad, so the tip moves sideways by roughly
    // 0.15 * 0.00157 = 0.00024. That is within the tolerance, yet enough for the next check to see
    // its direction.
    expectNear(p[3], kRoot + kUp * 0.2f, 5e-4f);
    EXPECT_GT(p[3].x, kRoot.x);
}

TEST(GrassBlade, RoundnessMovesTheMiddlePointFromChordToArc)
{
    BladeSettings s;
    s.stiffness = 0.3f;
    s.bend = 0.6f;
    Vec4f p[4];
    s.roundness = 0.0f; // clamped to 0.001: all but on the chord
    BladeSettings chord = s;
    chord.roundness = 0.001f;
    bladeControlPoints(p, kRoot, kUp, kSide, 0.5f, chord, 0.01f);
    // Nearly on the chord, point 2 sits at the midpoint between points 1 and 3.
    expectNear(p[2], (xyz(p[1]) + xyz(p[3])) * 0.5f, 2e-4f);

    s.roundness = 1.0f;
    bladeControlPoints(p, kRoot, kUp, kSide, 0.5f, s, 0.01f);
    // The arc leaves point 1 along the normal: its centre lies beside point
    // 1 along the tangent, equally far from points 1, 2 and 3.
    const float f = 0.5f * 0.7f;
    // The chord from point 1 to point 3 makes an angle of 0.6 * 90 = 54 degrees with the normal. A
    // chord of length f equals 2 r sin(angle), so r = 0.35 / (2 * 0.809), about 0.216.
    const float x = std::sin(0.6f * 1.5707963f);
    const Vec3f centre = xyz(p[1]) + kSide * (f * 0.5f / x);
    const float r1 = math::length(xyz(p[1]) - centre);
    EXPECT_NEAR(math::length(xyz(p[2]) - centre), r1, 1e-5f);
    EXPECT_NEAR(math::length(xyz(p[3]) - centre), r1, 1e-5f);
}

TEST(GrassBlade, RadiiRunFromBaseToTip)
{
    BladeSettings s;
    s.baseRadius = 0.3f;
    s.tipRadius = 0.0f;
    Vec4f p[4];
    bladeControlPoints(p, kRoot, kUp, kSide, 0.2f, s, 0.01f);
    // Radii are given in centimetres and scaled by the last argument: 0.3 * 0.01 = 0.003. They
    // fall evenly over the four control points: 0.003, 0.002, 0.001, 0.
    const float r0 = 0.003f;
    EXPECT_FLOAT_EQ(p[0].w, r0);
    EXPECT_NEAR(p[1].w, r0 * 2.0f / 3.0f, 1e-9f);
    EXPECT_NEAR(p[2].w, r0 / 3.0f, 1e-9f);
    EXPECT_EQ(p[3].w, 0.0f);
}

// ---- the blade build ---------------------------------------------------------------------

ScatterOutput scatteredSquare(u64 density)
{
    auto mesh = unitSquare();
    ScatterOutput out;
    // The cap is far above any density used here, so the element count equals the density. EXPECT
    // is needed because ASSERT returns without a value, which a function with a result cannot do.
    EXPECT_EQ(scatterElements(*mesh, out, density, 100000000, 1.0), 1u);
    return out;
}

TEST(GrassBuild, TheDensityMultiplierKeepsItsShareOfTheElements)
{
    const ScatterOutput e = scatteredSquare(10000);
    // The tolerance is five deviations for the half share and zero for the others: a multiplier of
    // 1 must keep every element, and 0 or less must keep none.
    struct Case {
        float multiplier;
        double expected;
        double tolerance;
    };
    // Binomial(10000, 1/2): deviation 50.
    for (const Case& c : {Case{0.5f, 5000, 250}, Case{1.0f, 10000, 0}, Case{0.0f, 0, 0}, Case{-3.0f, 0, 0}}) {
        Grass grass;
        BladeSettings s;
        s.densityMultiplier = c.multiplier;
        // Keeping no blade is still a successful build, so this holds for the cases that end up
        // empty too.
        ASSERT_TRUE(grass.buildBlades(s, 0.01f, false, e));
        EXPECT_NEAR(double(grass.primitiveCount()), c.expected, c.tolerance) << c.multiplier;
        // Each blade is one curve of four control points, and its index names the first of them:
        // blade 3 starts at point 12.
        EXPECT_EQ(grass.points.size(), 4 * grass.indices.size());
        for (u64 b = 0; b < grass.indices.size(); ++b)
            ASSERT_EQ(grass.indices[b], u32(4 * b));
        EXPECT_TRUE(grass.segmentUvs.empty());
    }
}

TEST(GrassBuild, LengthsStayWithinTheVariationAndShortBladesDropOut)
{
    const ScatterOutput e = scatteredSquare(2000);
    Grass grass;
    BladeSettings s;
    s.densityMultiplier = 1.0f;
    s.stiffness = 1.0f; // the tip stands at the blade's length on the normal
    s.length = 10.0f;
    s.lengthVariation = 0.5f;
    s.lengthMultiplier = 2.0f;
    ASSERT_TRUE(grass.buildBlades(s, 0.01f, false, e));
    ASSERT_EQ(grass.primitiveCount(), 2000u);
    float shortest = 1e9f, longest = 0.0f;
    for (u64 b = 0; b < grass.indices.size(); ++b) {
        // Point 3 is the tip and point 0 the root. With stiffness 1 the height between them is the
        // blade's full length.
        const float l = grass.points[4 * b + 3].z - grass.points[4 * b].z;
        shortest = std::min(shortest, l);
        longest = std::max(longest, l);
    }
    // 10 cm ± 50 %, doubled: 0.1 m to 0.3 m.
    EXPECT_GE(shortest, 0.1f - 1e-6f);
    EXPECT_LE(longest, 0.3f + 1e-6f);
    // The allowed range is 0.2 m wide, so these limits ask that some blades fall in its lowest and
    // highest twentieth. That catches a variation applied too weakly or to one side only.
    EXPECT_LT(shortest, 0.11f);
    EXPECT_GT(longest, 0.29f);
    // Bounds hold every blade, widened by at most the base radius.
    EXPECT_GE(grass.bounds[5], longest);
    EXPECT_LE(grass.bounds[5], longest + 0.0025f);

    // Every length becomes zero, so every blade drops out. The same object is rebuilt, so the
    // arrays from the previous build must be emptied as well.
    s.lengthMultiplier = 0.0f;
    ASSERT_TRUE(grass.buildBlades(s, 0.01f, false, e));
    EXPECT_EQ(grass.primitiveCount(), 0u);
    EXPECT_TRUE(grass.points.empty());
}

TEST(GrassBuild, AreaMappingGivesEachBladeItsRootUv)
{
    const ScatterOutput e = scatteredSquare(500);
    Grass grass;
    BladeSettings s;
    ASSERT_TRUE(grass.buildBlades(s, 0.01f, true, e));
    ASSERT_GT(grass.primitiveCount(), 0u);
    ASSERT_EQ(grass.segmentUvs.size(), grass.indices.size());
    for (u64 b = 0; b < grass.indices.size(); ++b) {
        // The density test may skip elements, so blade b need not be element b. The expected UV is
        // therefore taken from the blade's own root: on the unit square, a root at y = 0.3 has v =
        // 0.7.
        const Vec4f& root = grass.points[4 * b];
        EXPECT_NEAR(grass.segmentUvs[b].x, root.x, 1e-5f);
        EXPECT_NEAR(grass.segmentUvs[b].y, 1.0f - root.y, 1e-5f);
    }
}

TEST(GrassBuild, ShapeChangesReshapeWithoutMovingAnyBlade)
{
    const ScatterOutput e = scatteredSquare(1000);
    // a and b share all settings and show that a build repeats, while c differs only in stiffness.
    // If the shape influenced which elements are kept or how many random numbers are drawn, the
    // roots in c would move.
    Grass a, b, c;
    BladeSettings s;
    ASSERT_TRUE(a.buildBlades(s, 0.01f, false, e));
    ASSERT_TRUE(b.buildBlades(s, 0.01f, false, e));
    s.stiffness = 0.9f;
    ASSERT_TRUE(c.buildBlades(s, 0.01f, false, e));
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.points.size(), c.points.size());
    bool reshaped = false;
    for (u64 i = 0; i < a.points.size(); ++i) {
        ASSERT_EQ(a.points[i].x, b.points[i].x);
        ASSERT_EQ(a.points[i].z, b.points[i].z);
        // Every fourth point, starting at 0, is a root.
        if (i % 4 == 0)
            ASSERT_EQ(a.points[i].y, c.points[i].y) << "roots stay";
        else
            reshaped = reshaped || a.points[i].z != c.points[i].z;
    }
    EXPECT_TRUE(reshaped);
}

TEST(GrassBuild, InconsistentArraysClearTheGrass)
{
    ScatterOutput e = scatteredSquare(100);
    Grass grass;
    // A good build comes first, so that the failing one has blades and UVs to clear.
    ASSERT_TRUE(grass.buildBlades(BladeSettings(), 0.01f, true, e));
    ASSERT_GT(grass.primitiveCount(), 0u);
    ScatterOutput fewerFrames = scatteredSquare(100);
    const ShadingFrame frame;
    // Leaves one frame for 100 points, which breaks the rule of one frame per element.
    fewerFrames.frames.assign(&frame, &frame + 1);
    EXPECT_FALSE(grass.buildBlades(BladeSettings(), 0.01f, true, fewerFrames));
    EXPECT_EQ(grass.primitiveCount(), 0u);
    EXPECT_TRUE(grass.points.empty());
    EXPECT_TRUE(grass.segmentUvs.empty());

    // Empty arrays agree with one another, so this is a valid build of no blades and returns true,
    // unlike the mismatch above.
    ScatterOutput none;
    EXPECT_TRUE(grass.buildBlades(BladeSettings(), 0.01f, true, none));
    EXPECT_EQ(grass.primitiveCount(), 0u);
}

TEST(GrassBuild, RaysHitTheBladesOfBothKinds)
{
    // Twenty blades on the square: a short ray beside each meets only it.
    const ScatterOutput e = scatteredSquare(20);
    for (bool flat : {false, true}) {
        Grass grass;
        // The blade kind has to be set before the blades are built and committed.
        grass.flatBlades = flat;
        BladeSettings s;
        s.densityMultiplier = 1.0f;
        s.stiffness = 1.0f; // upright blades, easy to aim at from the side
        s.baseRadius = 1.0f;
        s.tipRadius = 1.0f;
        ASSERT_TRUE(grass.buildBlades(s, 0.01f, false, e));
        ASSERT_EQ(grass.primitiveCount(), 20u);
        // The committed scene is what the rays are traced against, so this must follow the build.
        grass.commit(test::sharedDevice());
        for (u32 b = 0; b < 20; ++b) {
            const Vec4f& root = grass.points[4 * b];
            TraceRayHit r;
            // The ray starts 5 cm beside the root and 4 cm above it and runs along +x for at most
            // 10 cm. It meets a ribbon at 5 cm and a tube of radius 1 cm at 5 - 1 = 4 cm.
            r.ray.originX = root.x - 0.05f;
            r.ray.originY = root.y;
            r.ray.originZ = root.z + 0.04f;
            r.ray.directionX = 1.0f;
            r.ray.farDistance = 0.1f;
            embree::intersect1(grass.scene, r, false, false);
            ASSERT_EQ(r.hit.geometryId, grass.geometryId) << "flat " << flat << " blade " << b;
            EXPECT_EQ(r.hit.primitiveId, b);
            // A tube of radius 1 cm is met on its surface, a ribbon at its centre.
            EXPECT_NEAR(r.ray.farDistance, flat ? 0.05f : 0.04f, 1e-3f);
        }
    }
}

// ---- the node ---------------------------------------------------------------------------

TEST(GrassNode, SettingsAndConnectedInputsComeFromTheGrassNode)
{
    material_test::NodeScope node("grass");
    ASSERT_TRUE(node.node);
    // A density multiplier of 1 and no length variation turn each element into a blade of exactly
    // the set length, so the counts and heights below can be compared directly.
    node.in("densityMultiplier").set(1.0);
    node.in("stiffness").set(1.0);
    node.in("lengthVariation").set(0.0);
    node.in("length").set(20.0);
    node.in("type").set("round");
    node.in("mapping").set("area");
    const ScatterOutput e = scatteredSquare(50);
    ASSERT_EQ(e.points.size(), 50u);

    EngineScene renderScene;
    Grass* grass = renderScene.createGrass();
    ASSERT_NE(grass, nullptr);
    // Creating the grass enters it in the grass pool and in the scene's intersector table, at the
    // slot given by its own index.
    EXPECT_EQ(renderScene.pool(SurfacePool::grass).size(), 1u);
    EXPECT_EQ(renderScene.intersectors[grass->index], grass);

    ASSERT_TRUE(grass->createOrUpdate(sdk::Path(), node.node, e));
    EXPECT_FALSE(grass->flatBlades);
    EXPECT_EQ(grass->primitiveCount(), 50u);
    EXPECT_EQ(grass->segmentUvs.size(), 50u);
    // 20 cm in a scene of scale 1.
    EXPECT_NEAR(grass->points[3].z - grass->points[0].z, 0.2f, 1e-6f);

    // A connected length is evaluated per element.
    material_test::NodeScope number("number");
    number.in("value").set(30.0);
    ASSERT_TRUE(number.prep());
    // The connection takes precedence over the 20 set on the input earlier, so the blades grow to
    // 30 cm, or 0.3 in scene units.
    ASSERT_TRUE(number.out("outValue").connect(node.in("length")));
    node.in("type").set("flat");
    node.in("mapping").set("blade");
    // Updates the grass built above. Switching the mapping from area to blade has to drop the 50
    // UVs of the first build.
    ASSERT_TRUE(grass->createOrUpdate(sdk::Path(), node.node, e));
    EXPECT_TRUE(grass->flatBlades);
    EXPECT_TRUE(grass->segmentUvs.empty());
    EXPECT_EQ(grass->primitiveCount(), 50u);
    EXPECT_NEAR(grass->points[3].z - grass->points[0].z, 0.3f, 1e-6f);
}

TEST(GrassNode, ScatteringReadsDensityAndCapFromTheNode)
{
    material_test::NodeScope node("grass");
    node.in("density").set(u64(300));
    node.in("maxBlades").set(u64(120));
    auto mesh = unitSquare();
    ScatterOutput out;
    // This overload takes the node's inputs instead of plain numbers. One square metre at density
    // 300 would give 300 elements, and the cap of 120 limits them.
    EXPECT_EQ(scatterElements(*mesh, out, node.in("density"), node.in("maxBlades")), 1u);
    EXPECT_EQ(out.points.size(), 120u);
}

} // namespace
} // namespace ox::tovra
