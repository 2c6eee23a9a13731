// Smooth vertex normals: corners grouped by the smoothing angle into normal
// sets, angle-weighted set normals, points copied where a position needs
// several normals (with their UVs and tangents), hand-counted vertices for a
// cube and capped cylinders at 40 degrees, and the polygon buffer of the node
// never written.

#include <cmath>

#include "engine/geometry/smooth_normals.h"
#include "tests/engine/geometry_meshgeo_support.h"

namespace meshgeo_test {
namespace {

using ox::tovra::cornerAngle;
using ox::tovra::updateSmoothNormals;

constexpr float kPi = 3.14159265f;
constexpr float k40Degrees = 0.6982317f; // 40 degrees plus 1e-4

// Every corner of every polygon carries the expected normal of its point.
void expectCornerNormals(const Mesh& mesh, Vec3f (*expected)(const Mesh&, u64 polygon, u64 point), float tol)
{
    for (u64 i = 0; i < mesh._vQuads.size(); ++i) {
        const Vec4u& q = mesh._vQuads[i];
        for (int k = 0; k < 4; ++k) {
            ASSERT_LT(q[k], mesh._vNormals.size());
            const Vec3f want = expected(mesh, i, q[k]);
            EXPECT_TRUE(near(mesh._vNormals[q[k]], want, tol))
                << "polygon " << i << " corner " << k << ": " << mesh._vNormals[q[k]].x << " "
                << mesh._vNormals[q[k]].y << " " << mesh._vNormals[q[k]].z;
        }
    }
}

TEST(SmoothNormals, CornerAnglesOfSquaresAndTriangles)
{
    Mesh mesh;
    mesh._vVertices = toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}});
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 3}, {0, 1, 4, 4}});
    for (u32 k = 0; k < 4; ++k)
        EXPECT_NEAR(cornerAngle(mesh, 0, k), kPi / 2, 1e-6f) << k;
    // Right triangle with legs 1 and 2.
    EXPECT_NEAR(cornerAngle(mesh, 1, 0), kPi / 2, 1e-6f);
    EXPECT_NEAR(cornerAngle(mesh, 1, 1), std::atan(2.0f), 1e-6f);
    EXPECT_NEAR(cornerAngle(mesh, 1, 2), std::atan(0.5f), 1e-6f);
    // Collinear edges: the clamped dot product gives 0 or pi, never NaN.
    mesh._vVertices = toVector(std::vector<Vec3f>{{0, 0, 0}, {1e-3f, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    for (u32 k = 0; k < 3; ++k)
        EXPECT_FALSE(std::isnan(cornerAngle(mesh, 1, k)));
}

TEST(SmoothNormals, EightPointCubeAtFortyDegreesGetsTwentyFourFaceNormals)
{
    Mesh cube;
    makeCube8(cube);
    ASSERT_TRUE(updateSmoothNormals(cube, k40Degrees));
    // Faces meet at 90 degrees: every corner opens its own set, so each of
    // the 8 corners carries 3 normals; 16 vertices are added after the 8.
    ASSERT_EQ(cube._vVertices.size(), 24u);
    ASSERT_EQ(cube._vNormals.size(), 24u);
    expectCornerNormals(cube, [](const Mesh&, u64 f, u64) { return cubeFaceNormal(f); }, 0.0f);
    // Copies sit on their source's position: every face still has its shape.
    for (u64 f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(cube._vVertices[cube._vQuads[f][k]], cubeCorners()[cubeFaces()[f][k]]));
}

TEST(SmoothNormals, CopiesFollowTheirPositionsInIncreasingCoordinateOrder)
{
    // The faces name the corners in another order than (x, y, z): the
    // copies still come position by position in (x, y, z) order, two each.
    Mesh cube;
    makeCube8(cube);
    ASSERT_TRUE(updateSmoothNormals(cube, k40Degrees));
    ASSERT_EQ(cube._vVertices.size(), 24u);
    const auto before = [](const Vec3f& a, const Vec3f& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    };
    for (u64 v = 8; v < 24; v += 2) {
        EXPECT_TRUE(same(cube._vVertices[v], cube._vVertices[v + 1])) << v;
        if (v > 8) {
            EXPECT_TRUE(before(cube._vVertices[v - 1], cube._vVertices[v])) << v;
        }
    }
}

TEST(SmoothNormals, WideAnglesSmoothTheCubeCornersWithoutCopies)
{
    Mesh cube;
    makeCube8(cube);
    ASSERT_TRUE(updateSmoothNormals(cube, 100.0f * kPi / 180.0f));
    ASSERT_EQ(cube._vVertices.size(), 8u);
    // Three right-angled corners of equal weight: the corner's diagonal.
    for (u64 i = 0; i < 8; ++i) {
        const Vec3f c = cubeCorners()[i];
        EXPECT_TRUE(near(cube._vNormals[i], c / std::sqrt(3.0f), 1e-6f)) << i;
    }
}

TEST(SmoothNormals, FaceSplitCubeNeedsNoCopies)
{
    Mesh cube;
    makeCube24(cube, 1, true);
    ASSERT_TRUE(updateSmoothNormals(cube, k40Degrees));
    EXPECT_EQ(cube._vVertices.size(), 24u);
    EXPECT_EQ(cube._vUVs.size(), 24u);
    expectCornerNormals(cube, [](const Mesh&, u64 f, u64) { return cubeFaceNormal(f); }, 0.0f);
}

// A capped n-gon cylinder at 40 degrees. Each ring point meets two side
// quads (360/n degrees apart) and two cap triangles (coplanar, 90 degrees
// from the sides); each centre meets only its cap. The first set of a point
// keeps the point; every corner of a later set gets a copy of its own:
//   sides within 40 degrees (n = 16, and n = 9 at exactly 40):
//     {side, side} {cap, cap}          -> 1 + 2 = 3 vertices per ring point
//   sides apart (n = 6):
//     {side} {cap, cap} {side}         -> 1 + 2 + 1 = 4 per ring point
// plus one vertex per centre: 2n x 3 + 2, or 2n x 4 + 2.
TEST(SmoothNormals, CappedCylindersAtFortyDegreesHaveHandCountedVertices)
{
    struct Case {
        u32 sides;
        u64 vertices;
        bool smoothSides;
    } cases[] = {{16, 2 * 16 * 3 + 2, true}, {9, 2 * 9 * 3 + 2, true}, {6, 2 * 6 * 4 + 2, false}};
    for (const Case& c : cases) {
        Mesh cylinder;
        makeCylinder(cylinder, c.sides);
        ASSERT_TRUE(updateSmoothNormals(cylinder, k40Degrees));
        EXPECT_EQ(cylinder._vVertices.size(), c.vertices) << c.sides;
        for (u64 i = 0; i < cylinder._vQuads.size(); ++i) {
            const Vec4u& q = cylinder._vQuads[i];
            const u64 kind = i % 3; // side, bottom cap, top cap
            for (int k = 0; k < (kind == 0 ? 4 : 3); ++k) {
                const Vec3f n = cylinder._vNormals[q[k]];
                if (kind == 1) {
                    EXPECT_TRUE(near(n, Vec3f(0, 0, -1), 1e-6f)) << c.sides;
                } else if (kind == 2) {
                    EXPECT_TRUE(near(n, Vec3f(0, 0, 1), 1e-6f)) << c.sides;
                } else if (c.smoothSides) {
                    // Radial through the point.
                    const Vec3f p = cylinder._vVertices[q[k]];
                    EXPECT_TRUE(near(n, Vec3f(p.x, p.y, 0), 1e-5f)) << c.sides;
                } else {
                    // The side's own normal, through the middle of its edge.
                    const Vec3f a = cylinder._vVertices[q[0]], b = cylinder._vVertices[q[1]];
                    Vec3f m((a.x + b.x) / 2, (a.y + b.y) / 2, 0);
                    m = m / std::sqrt(ox::math::dot(m, m));
                    EXPECT_TRUE(near(n, m, 1e-5f)) << c.sides;
                }
            }
        }
    }
}

TEST(SmoothNormals, FlatGridKeepsItsPointsAndPointsUp)
{
    Mesh grid;
    makeGrid(grid, 5, 4);
    const u64 points = grid._vVertices.size();
    // Normals from the node are discarded.
    grid._vNormals = toVector(std::vector<Vec3f>(points, Vec3f(7, 7, 7)));
    ASSERT_TRUE(updateSmoothNormals(grid, k40Degrees));
    ASSERT_EQ(grid._vVertices.size(), points);
    for (u64 i = 0; i < points; ++i)
        EXPECT_TRUE(same(grid._vNormals[i], Vec3f(0, 0, 1))) << i;
}

// A fold of two quads sharing an edge, the second tilted by `fold` radians.
void makeFold(Mesh& mesh, float fold)
{
    const float s = std::sin(fold), c = std::cos(fold);
    mesh._vVertices =
        toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1 + c, 0, s}, {1 + c, 1, s}});
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 3}, {1, 4, 5, 2}});
}

TEST(SmoothNormals, FoldsAtAboutTheSmoothingAngleSplitExactlyWhereTheFacesArcCosineExceedsIt)
{
    // Smoothing angles just either side of the fold's own, inside and outside
    // any margin a shortcut might take, and the ends of the range.
    const float fold = 0.6981317f; // 40 degrees
    Mesh probe;
    makeFold(probe, fold);
    Vector<Vec3f> faceNormals;
    ASSERT_TRUE(probe.computePerFaceNormals(faceNormals));
    const float between = std::acos(ox::math::dot(faceNormals[0], faceNormals[1]));
    const float kOffsets[] = {0.0f, 1e-7f, -1e-7f, 1e-5f, -1e-5f, 5e-4f, -5e-4f, 2e-3f, -2e-3f, 0.1f, -0.1f};
    for (const float offset : kOffsets) {
        for (const float angle : {between + offset, std::nextafter(between, 0.0f), 0.0f, kPi}) {
            Mesh mesh;
            makeFold(mesh, fold);
            ASSERT_TRUE(updateSmoothNormals(mesh, angle));
            // Split: the two shared points are copied, one normal per face.
            const u64 want = between > angle ? 8 : 6;
            EXPECT_EQ(mesh._vVertices.size(), want) << "angle " << angle << " faces " << between;
        }
    }
}

TEST(SmoothNormals, CoincidentSeamPointsShareOneNormal)
{
    // Two quads of a fold at 20 degrees whose shared edge is stored twice
    // (a UV seam): one set per seam position, same normal on both copies.
    Mesh mesh;
    const float s = std::sin(20.0f * kPi / 180.0f), c = std::cos(20.0f * kPi / 180.0f);
    mesh._vVertices = toVector(std::vector<Vec3f>{
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},          // flat quad
        {1, 0, 0}, {1 + c, 0, s}, {1 + c, 1, s}, {1, 1, 0}}); // tilted quad, seam points 4 and 7
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 3}, {4, 5, 6, 7}});
    ASSERT_TRUE(updateSmoothNormals(mesh, k40Degrees));
    EXPECT_EQ(mesh._vVertices.size(), 8u);
    EXPECT_TRUE(same(mesh._vNormals[1], mesh._vNormals[4]));
    EXPECT_TRUE(same(mesh._vNormals[2], mesh._vNormals[7]));
    // Halfway between the two face normals (equal right-angle weights).
    const Vec3f half(-std::sin(10.0f * kPi / 180.0f), 0, std::cos(10.0f * kPi / 180.0f));
    EXPECT_TRUE(near(mesh._vNormals[1], half, 1e-6f));
}

TEST(SmoothNormals, SplitTriangleCornerTwoKeepsCEqualToD)
{
    // Triangle 0 in the plane z = 0, triangle 1 in the plane y = 1; they share
    // point 2, which is corner 2 of both.
    Mesh mesh;
    mesh._vVertices =
        toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}});
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 2}, {3, 4, 2, 2}});
    mesh._vUVs = toVector(std::vector<Vec2f>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}});
    ASSERT_TRUE(updateSmoothNormals(mesh, k40Degrees));
    ASSERT_EQ(mesh._vVertices.size(), 6u);
    const Vec4u t = mesh._vQuads[1];
    EXPECT_EQ(t.z, 5u);
    EXPECT_EQ(t.w, 5u);
    EXPECT_TRUE(same(mesh._vVertices[5], Vec3f(0, 1, 0)));
    EXPECT_EQ(mesh._vUVs[5].x, 0.0f);
    EXPECT_EQ(mesh._vUVs[5].y, 1.0f);
    EXPECT_TRUE(near(mesh._vNormals[2], Vec3f(0, 0, 1), 0));
    EXPECT_TRUE(near(mesh._vNormals[5], Vec3f(0, -1, 0), 1e-6f));
}

TEST(SmoothNormals, CopiesCarryEveryUvAndTangentChannel)
{
    Mesh cube;
    makeCube8(cube);
    std::vector<Vec2f> uvs;
    std::vector<Vec4f> tangents;
    for (u32 i = 0; i < 8; ++i)
        for (u32 c = 0; c < 2; ++c) {
            uvs.push_back(Vec2f(float(i), float(c)));
            tangents.push_back(Vec4f(float(i), float(c), 0, c ? -1.0f : 1.0f));
        }
    cube._vUVs = toVector(uvs);
    cube._vTangents = toVector(tangents);
    cube.options.uvChannelCount = 2;
    ASSERT_TRUE(updateSmoothNormals(cube, k40Degrees));
    ASSERT_EQ(cube._vUVs.size(), 48u);
    ASSERT_EQ(cube._vTangents.size(), 48u);
    for (u64 f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) {
            const u32 v = cube._vQuads[f][k];
            const u32 source = cubeFaces()[f][k];
            for (u32 c = 0; c < 2; ++c) {
                EXPECT_EQ(cube._vUVs[v * 2 + c].x, float(source));
                EXPECT_EQ(cube._vUVs[v * 2 + c].y, float(c));
                EXPECT_EQ(cube._vTangents[v * 2 + c].x, float(source));
                EXPECT_EQ(cube._vTangents[v * 2 + c].w, c ? -1.0f : 1.0f);
            }
        }
}

TEST(SmoothNormals, BorrowedPolygonsAreCopiedBeforeCornersMove)
{
    std::vector<Vec4u> nodePolygons = cubeFaces();
    const std::vector<Vec4u> original = nodePolygons;
    Mesh cube;
    cube._vVertices = toVector(cubeCorners());
    cube._vQuads.borrow(nodePolygons.data(), nodePolygons.size());
    ASSERT_TRUE(updateSmoothNormals(cube, k40Degrees));
    EXPECT_FALSE(cube._vQuads.borrowed());
    EXPECT_EQ(cube._vVertices.size(), 24u);
    for (size_t i = 0; i < original.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(nodePolygons[i][k], original[i][k]);
}

TEST(SmoothNormals, PolygonsNamingMissingPointsAreRefused)
{
    Mesh mesh;
    mesh._vVertices = toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 3, 3}});
    EXPECT_FALSE(updateSmoothNormals(mesh, k40Degrees));
    EXPECT_EQ(mesh._vVertices.size(), 3u);
}

} // namespace
} // namespace meshgeo_test
