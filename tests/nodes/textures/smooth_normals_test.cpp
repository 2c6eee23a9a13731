// The smoothNormals modifier applied the way the render engine applies it:
// modifierNode.nodeModify(meshNode), with the mesh's buffers read back
// through the public handles. Results are compared with a brute-force
// reference that sums face normals over every corner at the same position.

#include "nodes_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "textures/smooth_normals.h"

namespace nodes_test {
namespace {

using ox::BufRef;
using ox::DataType;
using ox::i64;
using ox::u32;
using ox::u64;
using ox::math::Vec3d;
using ox::math::Vec3f;
using sdk::AttrType;

using Points = std::vector<Vec3f>;
using Tris = std::vector<u32>;

// A mesh of the shared scene with a triangle index buffer and time steps.
struct Mesh {
    NodeScope scope{"mesh"};
    u64 stepsAdded = 0;

    explicit Mesh(const Tris& tris)
    {
        // Three 32-bit indices make one 12-byte element. Indices left over after the last full
        // triple are not passed on, and an empty list gives a buffer of count zero.
        setTriangles(BufRef(tris.data(), DataType::Vec3u, tris.size() / 3, 12));
    }

    void setTriangles(BufRef b)
    {
        sdk::Input t = scope.node.createInput(String("triangles"), AttrType::Buffer);
        EXPECT_TRUE(t.setBuffer(b));
    }

    sdk::Input steps() { return scope.node.input(String("steps")); }

    sdk::Input member(u64 step, const char* name)
    {
        // Used for writing and for reading back, so it relies on createInput returning the
        // existing input of that name when there is one.
        return steps().input(step).createInput(String(name), AttrType::Buffer);
    }

    // A new mesh comes with one empty step, which the first call fills.
    void addStep(const Points& points)
    {
        const u64 index = stepsAdded++;
        if (index > 0) {
            ASSERT_TRUE(steps().appendElement());
        }
        // On the first call nothing is appended and the count must already be 1. ASSERT leaves
        // this helper but not the calling test, which goes on with the failure recorded.
        ASSERT_EQ(steps().inputCount(), index + 1);
        ASSERT_TRUE(member(index, "points").setBuffer(BufRef(points.data(), DataType::Pos3f, points.size(), 12)));
    }

    void setNormals(u64 step, const Points& normals)
    {
        ASSERT_TRUE(member(step, "normals").setBuffer(BufRef(normals.data(), DataType::Vec3f, normals.size(), 12)));
    }

    Points normals(u64 step)
    {
        const BufRef b = member(step, "normals").asBuffer();
        // A null pointer reads as no normals at all, whatever the count says. The copy assumes
        // tightly packed elements of 12 bytes.
        Points out(b.ptr ? b.count : 0);
        if (!out.empty())
            std::memcpy(out.data(), b.ptr, 12 * out.size());
        return out;
    }
};

struct Modifier {
    NodeScope scope{"smoothNormals"};

    // Setting a text the enum does not list is expected to succeed here; such a mode is refused
    // later, when apply runs.
    explicit Modifier(const char* mode) { EXPECT_TRUE(scope.in("mode").set(mode)); }

    bool apply(Mesh& mesh) { return scope.node.nodeModify(mesh.scope.node); }
};

// The same sums as the modifier, without its hash table: every corner of
// every triangle is compared with every point.
Points reference(const Points& p, const Tris& t, bool area, bool angle)
{
    // Cost grows with points times triangles, which is acceptable for the small meshes used here.
    // Sums are kept in double and narrowed to float at the end.
    Points out(p.size());
    for (size_t j = 0; j < p.size(); ++j) {
        Vec3d sum(0, 0, 0);
        for (size_t f = 0; f < t.size() / 3; ++f) {
            const Vec3f& a = p[t[3 * f]];
            const Vec3f& b = p[t[3 * f + 1]];
            const Vec3f& c = p[t[3 * f + 2]];
            const Vec3d da(a.x, a.y, a.z), db(b.x, b.y, b.z), dc(c.x, c.y, c.z);
            const Vec3d n = ox::math::cross(db - da, dc - da);
            const double len = ox::math::length(n);
            // A triangle without area has no direction of its own and counts as (0, 0, 1), which
            // also avoids dividing by zero.
            const Vec3d unit = len < 1e-64 ? Vec3d(0, 0, 1) : n / len;
            for (int k = 0; k < 3; ++k) {
                const Vec3f& q = p[t[3 * f + k]];
                // Exact float equality decides which corners share a normal. Signed zeros match
                // each other, while a NaN matches nothing, not even itself, so such a point keeps
                // a zero sum.
                if (!(q.x == p[j].x && q.y == p[j].y && q.z == p[j].z))
                    continue;
                double w = 1;
                if (area)
                    w *= 0.5 * len;
                if (angle) {
                    // o is the corner itself and u and v are the other two in cyclic order, so for
                    // k = 1 they are b, c and a. The weight is the angle between the two edges
                    // leaving o.
                    const Vec3d& o = k == 0 ? da : k == 1 ? db : dc;
                    const Vec3d& u = k == 0 ? db : k == 1 ? dc : da;
                    const Vec3d& v = k == 0 ? dc : k == 1 ? da : db;
                    // An edge of no length has no angle, so the weight becomes 0. The clamp keeps
                    // a cosine that rounding pushed past 1 from making acos return NaN.
                    const double lu = ox::math::length(u - o), lv = ox::math::length(v - o);
                    w *= (lu < 1e-64 || lv < 1e-64)
                             ? 0
                             : std::acos(std::clamp(ox::math::dot(u - o, v - o) / (lu * lv), -1.0, 1.0));
                }
                sum += unit * w;
            }
        }
        // Normals that cancel out, or weights that are all zero, leave a sum with no direction; it
        // stays as it is instead of being divided by zero.
        const double len = ox::math::length(sum);
        if (len > 1e-64)
            sum = sum / len;
        out[j] = Vec3f(float(sum.x), float(sum.y), float(sum.z));
    }
    return out;
}

// A tolerance of 0 demands the exact values and is used where normals must not have been touched.
// The size check comes first because the loop indexes both lists.
void expectNear(const Points& actual, const Points& expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(actual[i][a], expected[i][a], tolerance) << "normal " << i << " axis " << a;
}

// The unit cube with outward-wound triangles, two per face.
const Points cubePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// The winding decides the sign: triangle 0, 2, 1 has edges (1,1,0) and (1,0,0), whose cross
// product is (0,0,-1), pointing out of the bottom face.
const Tris cubeTris = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                       3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// Meant for corners of the unit cube: 0 and 1 become -1 and 1, then the vector is scaled to unit
// length. Point (1, 0, 1) gives (s, -s, s).
Vec3f cornerDirection(const Vec3f& p)
{
    const float s = 1.0f / std::sqrt(3.0f);
    return Vec3f((p.x * 2 - 1) * s, (p.y * 2 - 1) * s, (p.z * 2 - 1) * s);
}

TEST(SmoothNormals, CubeMatchesTheFaceNormalSumsOfEveryMode)
{
    struct Case {
        const char* mode;
        bool area, angle;
    };
    for (const Case& c : {Case{"average", false, false}, Case{"areaWeighted", true, false},
                          Case{"angleWeighted", false, true}, Case{"angleAndAreaWeighted", true, true}}) {
        SCOPED_TRACE(c.mode);
        Mesh mesh(cubeTris);
        mesh.addStep(cubePoints);
        // The buffer already has the right length but holds values no unit normal can have, so
        // normals left unwritten or merely added to would fail the comparison.
        mesh.setNormals(0, Points(8, Vec3f(9, 9, 9)));
        Modifier mod(c.mode);
        ASSERT_TRUE(mod.apply(mesh));
        expectNear(mesh.normals(0), reference(cubePoints, cubeTris, c.area, c.angle));
    }
}

TEST(SmoothNormals, CubeAverageCountsTriangleNormalsAndEqualAreasChangeNothing)
{
    // Corner 0 lies on the diagonal of its three faces (two triangles each),
    // corner 1 on one of them only: (0,0,-1) + (0,-1,0) + (2,0,0).
    Mesh average(cubeTris), area(cubeTris);
    average.addStep(cubePoints);
    area.addStep(cubePoints);
    ASSERT_TRUE(Modifier("average").apply(average));
    ASSERT_TRUE(Modifier("areaWeighted").apply(area));
    const Points n = average.normals(0);
    const float s3 = 1 / std::sqrt(3.0f), s6 = 1 / std::sqrt(6.0f);
    // The sum (2, -1, -1) has length sqrt(6), giving about (0.816, -0.408, -0.408) for corner 1.
    expectNear({n[0], n[1]}, {Vec3f(-s3, -s3, -s3), Vec3f(2 * s6, -s6, -s6)});
    // All twelve triangles have area 0.5, a common factor that normalising removes.
    expectNear(area.normals(0), n);
}

TEST(SmoothNormals, CubeAngleWeightingPointsAlongTheCornerDiagonals)
{
    // Every face meets a corner with 90 degrees in total, whether in one
    // triangle or two.
    Points expected;
    for (const Vec3f& p : cubePoints)
        expected.push_back(cornerDirection(p));
    // With equal triangle areas the extra area weight cannot turn the result, so both modes share
    // one expectation.
    for (const char* mode : {"angleWeighted", "angleAndAreaWeighted"}) {
        SCOPED_TRACE(mode);
        Mesh mesh(cubeTris);
        mesh.addStep(cubePoints);
        ASSERT_TRUE(Modifier(mode).apply(mesh));
        expectNear(mesh.normals(0), expected);
    }
}

TEST(SmoothNormals, DuplicatedVerticesOfASharedEdgeGetEqualNormals)
{
    // Two triangles folded along the edge x = 0..1 on the y axis, each with
    // its own copy of the edge's points.
    const Points points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}};
    // The first triangle faces (0,0,-1) and the second (-1,0,0). Points on the fold get the sum of
    // both, (-1,0,-1) before normalising, while points 2 and 5 keep the normal of their own
    // triangle.
    const Tris tris = {0, 1, 2, 3, 4, 5};
    Mesh mesh(tris);
    mesh.addStep(points);
    ASSERT_TRUE(Modifier("average").apply(mesh));
    const Points n = mesh.normals(0);
    const float s = 1.0f / std::sqrt(2.0f);
    expectNear(n, {{-s, 0, -s}, {-s, 0, -s}, {0, 0, -1}, {-s, 0, -s}, {-s, 0, -s}, {-1, 0, 0}});
    // Equal positions must receive identical bits, not merely close values, or a seam could show
    // along the edge. Twelve bytes are one Vec3f.
    EXPECT_EQ(std::memcmp(&n[0], &n[4], 12), 0);
    EXPECT_EQ(std::memcmp(&n[1], &n[3], 12), 0);
}

TEST(SmoothNormals, OnlyStepsWithTheFirstStepsPointCountChange)
{
    Mesh mesh(cubeTris);
    mesh.addStep(cubePoints);
    Points moved = cubePoints;
    // Stretching changes the directions: corner 0 goes from (-1,-1,-1)/sqrt(3) to (-1,-2,-2)/3.
    // Normals computed once from the first step and reused would therefore be caught.
    for (Vec3f& p : moved)
        p.x *= 2;
    mesh.addStep(moved);
    // Six points do not match the eight of the first step, and the triangles name indices up to 7.
    // The step has to be skipped, yet apply still reports success.
    mesh.addStep(Points(cubePoints.begin(), cubePoints.begin() + 6));
    const Points untouched(6, Vec3f(0.25f, 0.5f, 0.75f));
    for (u64 s = 0; s < 3; ++s)
        mesh.setNormals(s, s == 2 ? untouched : Points(8, Vec3f(0, 0, 0)));

    ASSERT_TRUE(Modifier("angleAndAreaWeighted").apply(mesh));
    expectNear(mesh.normals(0), reference(cubePoints, cubeTris, true, true));
    expectNear(mesh.normals(1), reference(moved, cubeTris, true, true));
    expectNear(mesh.normals(2), untouched, 0);
}

TEST(SmoothNormals, NormalsOfTheWrongLengthAreReplaced)
{
    // Zero means the step has no normals input beforehand; 3 is too short and 12 too long for the
    // eight points. In all three cases a full buffer of eight must come out.
    for (u64 given : {u64(0), u64(3), u64(12)}) {
        SCOPED_TRACE(given);
        Mesh mesh(cubeTris);
        mesh.addStep(cubePoints);
        if (given > 0)
            mesh.setNormals(0, Points(given, Vec3f(1, 0, 0)));
        ASSERT_TRUE(Modifier("average").apply(mesh));
        EXPECT_EQ(mesh.member(0, "normals").bufferType(), DataType::Vec3f);
        expectNear(mesh.normals(0), reference(cubePoints, cubeTris, false, false));
    }
}

TEST(SmoothNormals, FlatEmptiesEveryStepAndModeTextsKeepTheirCase)
{
    Mesh mesh(cubeTris);
    mesh.addStep(cubePoints);
    mesh.addStep(cubePoints);
    const Points given(8, Vec3f(0, 1, 0));
    mesh.setNormals(0, given);
    mesh.setNormals(1, given);

    for (const char* wrong : {"Flat", "AVERAGE", "smooth", ""}) {
        SCOPED_TRACE(wrong);
        LogCapture quiet; // the enum warns about texts it does not list
        // A refused mode must leave the buffers alone, so one mesh can serve all the texts and
        // still hold its given normals when flat is applied below.
        EXPECT_FALSE(Modifier(wrong).apply(mesh));
        expectNear(mesh.normals(0), given, 0);
    }

    // Flat succeeds by leaving no normals in either step, rather than by writing one per face.
    EXPECT_TRUE(Modifier("flat").apply(mesh));
    EXPECT_TRUE(mesh.normals(0).empty());
    EXPECT_TRUE(mesh.normals(1).empty());
}

TEST(SmoothNormals, DegenerateTriangleAddsUpwardNormalWithZeroAngleAndArea)
{
    // Triangle 1 repeats point 0 and so has no area and no angles.
    const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // The first triangle faces (0,-1,0). The second has a zero cross product, so it counts as
    // (0,0,1): averaged at point 0 the sum is (0,-1,1), or (0,-s,s). Its area is 0 and its two
    // edges at point 0 coincide, so either weight removes it.
    const Tris tris = {0, 1, 2, 0, 3, 3};
    struct Case {
        const char* mode;
        Vec3f corner0;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    for (const Case& c : {Case{"average", {0, -s, s}}, Case{"areaWeighted", {0, -1, 0}},
                          Case{"angleWeighted", {0, -1, 0}}}) {
        SCOPED_TRACE(c.mode);
        Mesh mesh(tris);
        mesh.addStep(points);
        ASSERT_TRUE(Modifier(c.mode).apply(mesh));
        const Points n = mesh.normals(0);
        expectNear({n[0], n[1]}, {c.corner0, {0, -1, 0}});
    }
    Mesh mesh(tris);
    mesh.addStep(points);
    ASSERT_TRUE(Modifier("average").apply(mesh));
    // Point 3 belongs to the second triangle alone and is two of its corners, so the sum (0,0,2)
    // normalises to (0,0,1).
    expectNear({mesh.normals(0)[3]}, {{0, 0, 1}});
}

TEST(SmoothNormals, IndexPastThePointsLeavesTheMeshAlone)
{
    // 4 is the first index past the four points; the largest 32-bit value would wrap to 0 if a
    // bounds check added one to it in 32 bits.
    for (u32 bad : {u32(4), u32(1000), ~u32(0)}) {
        SCOPED_TRACE(bad);
        const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        // The first triangle is valid and the bad index comes in the second. The given normals
        // must survive, so indices have to be checked before results are written.
        Mesh mesh({0, 1, 2, 1, bad, 2});
        mesh.addStep(points);
        const Points given(4, Vec3f(0, 1, 0));
        mesh.setNormals(0, given);
        LogCapture log;
        EXPECT_FALSE(Modifier("average").apply(mesh));
        EXPECT_TRUE(log.mentions("normals not smoothed"));
        expectNear(mesh.normals(0), given, 0);
    }
}

TEST(SmoothNormals, RefusesWhatIsNoMeshWithTriangles)
{
    Modifier mod("average");
    NodeScope notMesh("number");
    EXPECT_FALSE(mod.scope.node.nodeModify(notMesh.node));
    EXPECT_FALSE(smoothNormalsModify(nullptr, nullptr));

    // A node of the right type with points is still refused when its triangle buffer has no
    // elements.
    Mesh empty(Tris{});
    empty.addStep(cubePoints);
    EXPECT_FALSE(mod.apply(empty));
}

TEST(SmoothNormals, IndexBufferOfScalarsIsReadAsTriples)
{
    Mesh mesh(Tris{});
    // This replaces the empty buffer from the constructor. The 36 scalars have the same memory
    // layout as 12 triples, but the count is now in indices, not triangles.
    mesh.setTriangles(BufRef(cubeTris.data(), DataType::UInt32, cubeTris.size(), 4));
    mesh.addStep(cubePoints);
    ASSERT_TRUE(Modifier("angleWeighted").apply(mesh));
    expectNear(mesh.normals(0), reference(cubePoints, cubeTris, false, true));
}

// A bumpy grid of 24 x 24 points, every other row stored twice so that many
// positions repeat under different indices, on a few coarse heights.
void bumpyGrid(Points& points, Tris& tris, bool flat)
{
    // The grid has 576 points and the 12 even rows are stored again, 288 more, which makes 864.
    // The 23 x 23 cells give 1058 triangles.
    const u32 side = 24;
    points.clear();
    tris.clear();
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x)
            points.push_back(Vec3f(float(x) * 0.5f, float(y) * 0.25f, flat ? 0.0f : float((x * 7 + y * 3) % 5)));
    const u32 base = u32(points.size());
    for (u32 y = 0; y < side; y += 2)
        for (u32 x = 0; x < side; ++x)
            points.push_back(points[y * side + x]);
    // In even rows each third column uses the second copy: at(3, 2) is 576 + 24 + 3 = 603, which
    // repeats point 51. Neighbouring triangles thus meet at a position through different indices,
    // and some stored points are named by no triangle.
    const auto at = [&](u32 x, u32 y) {
        return (y % 2 == 0 && x % 3 == 0) ? base + (y / 2) * side + x : y * side + x;
    };
    for (u32 y = 0; y + 1 < side; ++y)
        for (u32 x = 0; x + 1 < side; ++x) {
            tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            tris.insert(tris.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
}

TEST(SmoothNormals, LargeMeshWithRepeatedPositionsMatchesTheReference)
{
    Points points;
    Tris tris;
    bumpyGrid(points, tris, false);
    Mesh mesh(tris);
    mesh.addStep(points);
    // Points that no triangle names are compared as well; they must get the normal of their
    // position, as they do in the reference.
    ASSERT_TRUE(Modifier("angleAndAreaWeighted").apply(mesh));
    expectNear(mesh.normals(0), reference(points, tris, true, true));
}

TEST(SmoothNormals, MeshWithoutExtentOnAnAxisIsSmoothed)
{
    Points points;
    Tris tris;
    // With all heights zero the bounding box has no size along z, so scaling a position by the
    // extent must cope with a zero there. The winding makes all triangles face +z.
    bumpyGrid(points, tris, true);
    Mesh mesh(tris);
    mesh.addStep(points);
    ASSERT_TRUE(Modifier("average").apply(mesh));
    expectNear(mesh.normals(0), Points(points.size(), Vec3f(0, 0, 1)));

    // All points in one place: no extent on any axis.
    Mesh point({0, 1, 2});
    // The single triangle has no area, so its three corners get the substitute normal (0,0,1).
    point.addStep(Points(3, Vec3f(2, 2, 2)));
    ASSERT_TRUE(Modifier("average").apply(point));
    expectNear(point.normals(0), Points(3, Vec3f(0, 0, 1)));
}

TEST(SmoothNormals, PositionsThatAreNoNumbersDoNotDisturbTheOthers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first triangle is sound, the second is made of points with a NaN or an infinity. Those
    // also enter the bounding box that scales positions for hashing, so they could upset the
    // lookup of the good points.
    const Points points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {5, inf, 0}, {6, 0, nan}};
    const Tris tris = {0, 1, 2, 3, 4, 5};
    Mesh mesh(tris);
    mesh.addStep(points);
    ASSERT_TRUE(Modifier("angleAndAreaWeighted").apply(mesh));
    const Points n = mesh.normals(0);
    // The second triangle's normals must be present, but their values are left open.
    ASSERT_EQ(n.size(), points.size());
    expectNear({n[0], n[1], n[2]}, Points(3, Vec3f(0, 0, 1)));
}

TEST(SmoothNormalsHash, TruncationIsDefinedForEveryFloat)
{
    const i64 lowest = std::numeric_limits<i64>::min();
    struct Case {
        float in;
        i64 out;
    };
    // Fractions are dropped towards zero, so -3.75 gives -3. The value 2^63 is one past the
    // largest i64, and converting it, an infinity or a NaN with a plain cast is undefined in C++;
    // the lowest i64 is the agreed answer for all of them. -2^63 is representable and reaches the
    // same number by ordinary conversion.
    for (const Case& c : {Case{3.75f, 3}, Case{-3.75f, -3}, Case{0.0f, 0}, Case{-0.0f, 0},
                          Case{4294967296.0f, i64(1) << 32},
                          Case{-9223372036854775808.0f, lowest}, Case{9223372036854775808.0f, lowest},
                          Case{1e30f, lowest}, Case{-1e30f, lowest},
                          Case{std::numeric_limits<float>::infinity(), lowest},
                          Case{-std::numeric_limits<float>::infinity(), lowest},
                          Case{std::numeric_limits<float>::quiet_NaN(), lowest}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ox::nodes::smooth::truncateToI64(c.in), c.out);
    }
}

// In the last check half the extent is 2^31 steps. The factor is odd, so the low 32 bits of the
// product are 2^31 again and the expected hash is 2147483648.
TEST(SmoothNormalsHash, EqualPositionsHashEquallyInAnyBox)
{
    using ox::nodes::smooth::positionHash;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each pair is the low corner and the extent. Zero, infinite, NaN and tiny extents are
    // included because the hash divides positions into steps of the box and must still give one
    // answer per position.
    const Vec3f boxes[][2] = {{{0, 0, 0}, {1, 1, 1}},   {{0, 0, 0}, {0, 0, 0}},     {{-inf, 0, 0}, {inf, 0, 1}},
                              {{nan, nan, nan}, {1, 0, 1}}, {{1, 2, 3}, {1e-30f, 1e30f, 1}}};
    const Vec3f positions[] = {{0.5f, 0.25f, 1}, {0, 0, 0}, {nan, 1, 2}, {inf, -inf, 0}, {1e30f, 3, 4}};
    for (const auto& box : boxes)
        for (const Vec3f& p : positions) {
            const Vec3f copy = p;
            // If equal positions hashed differently, corners at one place would land in different
            // slots and their normals would not be summed.
            EXPECT_EQ(positionHash(p, box[0], box[1]), positionHash(copy, box[0], box[1]));
        }
    // Signed zeros are equal positions too.
    for (const Vec3f& extent : {Vec3f(1, 1, 1), Vec3f(0, 0, 0)})
        EXPECT_EQ(positionHash({0.0f, -0.0f, 0.0f}, {0, 0, 0}, extent),
                  positionHash({-0.0f, 0.0f, 0.0f}, {0, 0, 0}, extent));
    // The quantisation itself: half way along x is 2^31 steps.
    EXPECT_EQ(positionHash({0.5f, 0, 0}, {0, 0, 0}, {1, 1, 1}), u32((u64(1) << 31) * 73856093u));
}

TEST(SmoothNormalsHash, TableSizeIsThePrimeNotBelowThePointCount)
{
    using ox::nodes::smooth::hashTableSize;
    struct Case {
        u64 points, size;
    };
    // Sizes come in coarse steps rather than being the next prime: 3 is prime itself but gives 5,
    // and 258 jumps to 521. The largest size is 2147483659, so 2^40 points get a table with fewer
    // slots than points.
    for (const Case& c : {Case{0, 2}, Case{2, 2}, Case{3, 5}, Case{8, 11}, Case{257, 257}, Case{258, 521},
                          Case{65537, 65537}, Case{u64(1) << 31, 2147483659ull}, Case{u64(1) << 40, 2147483659ull}}) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(hashTableSize(c.points), c.size);
    }
}

} // namespace
} // namespace nodes_test

namespace nodes_test {
namespace {

// A mesh as the definitions make it has no triangles buffer, only polygons of
// four indices (a triangle repeating its third): quads split along a-c.
TEST(SmoothNormals, MeshesWithOnlyPolygonsAreSmoothedFromThem)
{
    using Quads = std::vector<ox::math::VecT<4, u32>>;
    const Quads faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    Tris split;
    for (const auto& q : faces) {
        // Quad {0, 3, 2, 1} becomes triangles 0, 3, 2 and 0, 2, 1. Angle weighting does not hide a
        // wrong diagonal in general, so the reference must use the same split as the modifier.
        split.insert(split.end(), {q.x, q.y, q.z});
        if (q.w != q.z)
            split.insert(split.end(), {q.x, q.z, q.w});
    }
    NodeScope mesh("mesh");
    // The Mesh helper creates a triangles input in its constructor, so this test builds its node
    // directly to keep that input absent.
    ASSERT_FALSE(mesh->hasInput(String("triangles")));
    ASSERT_TRUE(mesh.in("polygons").setBuffer(BufRef(faces.data(), DataType::Vec4u, faces.size(), 16)));
    sdk::Input step = mesh.node.input(String("steps")).input(u64(0));
    ASSERT_TRUE(step.createInput(String("points"), AttrType::Buffer)
                    .setBuffer(BufRef(cubePoints.data(), DataType::Pos3f, cubePoints.size(), 12)));
    Modifier mod("angleWeighted");
    ASSERT_TRUE(mod.scope.node.nodeModify(mesh.node));

    const BufRef b = std::as_const(step).input(String("normals")).asBuffer();
    Points normals(b.count);
    // The size is checked before the copy and before the comparison, so a missing or short buffer
    // ends the test here.
    ASSERT_EQ(normals.size(), cubePoints.size());
    std::memcpy(normals.data(), b.ptr, 12 * normals.size());
    expectNear(normals, reference(cubePoints, split, false, true));

    // A triangle given as a polygon is one triangle, not two.
    const Quads tri = {{0, 1, 2, 2}};
    // A separate node keeps the cube's buffers out of this case, while the modifier above is
    // applied a second time.
    NodeScope flat("mesh");
    ASSERT_TRUE(flat.in("polygons").setBuffer(BufRef(tri.data(), DataType::Vec4u, tri.size(), 16)));
    sdk::Input flatStep = flat.node.input(String("steps")).input(u64(0));
    const Points three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(flatStep.createInput(String("points"), AttrType::Buffer)
                    .setBuffer(BufRef(three.data(), DataType::Pos3f, three.size(), 12)));
    ASSERT_TRUE(mod.scope.node.nodeModify(flat.node));
    const BufRef fb = std::as_const(flatStep).input(String("normals")).asBuffer();
    // The count must be 3 before 36 bytes, three normals of 12, are copied.
    ASSERT_EQ(fb.count, 3u);
    Points up(3);
    std::memcpy(up.data(), fb.ptr, 36);
    expectNear(up, Points(3, Vec3f(0, 0, 1)));
}

} // namespace
} // namespace nodes_test
