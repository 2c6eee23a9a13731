// Uniform subdivision of meshes: welded topology (a face-split cube refines
// like the closed cube), quad counts per level, triangles as three-sided
// faces, UV and tangent channels kept per corner with re-split seams, the
// settings read from a subdivision node or the mesh's own object, the memory
// limit with its saturating estimate and level clamp, refused topology, and
// the final normal pass.

#include <algorithm>
#include <cmath>
#include <string>

#include <ox/os.h>

#include "engine/geometry/smooth_normals.h"
#include "engine/geometry/subdivision.h"
#include "engine/geometry/input_reports.h"
#include "tests/engine/geometry_meshgeo_support.h"
#include "tests/engine/material_test_support.h"
#include "tests/engine/scene_test_support.h"

namespace meshgeo_test {
namespace {

using ox::tovra::kMaxSubdivisionLevel;
using ox::tovra::readSubdivisionOptions;
using ox::tovra::subdivide;
using ox::tovra::SubdivisionFaceVaryingLinear;
using ox::tovra::SubdivisionScheme;
using ox::tovra::SubdivisionTriangles;
using ox::tovra::SubdivisionVertexBoundary;
using ox::tovra::subdivisionLevelWithinMemory;

void askFor(Mesh& mesh, u64 level, u64 maxMemory = 128)
{
    mesh.options.subdivide = level > 0;
    mesh.options.subdivisionLevel = level;
    mesh.options.maxMemory = maxMemory;
}

bool run(Mesh& mesh, bool smooth = false)
{
    bool normals = true;
    const bool result = subdivide(mesh, smooth, normals);
    if (!smooth) {
        EXPECT_FALSE(normals);
    }
    return result;
}

TEST(Subdivision, EightPointCubeGivesTwentyFourThenNinetySixQuads)
{
    // Closed quad mesh: level 1 has 8 + 12 + 6 vertices, level 2 V = E - F + 2
    // = 192 - 96 + 2.
    struct Case {
        u64 level, quads, vertices;
    } cases[] = {{1, 24, 26}, {2, 96, 98}, {3, 384, 386}};
    for (const Case& c : cases) {
        Mesh cube;
        makeCube8(cube);
        askFor(cube, c.level);
        ASSERT_TRUE(run(cube)) << c.level;
        EXPECT_EQ(cube._vQuads.size(), c.quads);
        EXPECT_EQ(cube._vVertices.size(), c.vertices);
        EXPECT_EQ(cube.options.appliedSubdivisionLevel, c.level);
        for (const Vec4u& q : toStd(cube._vQuads)) {
            EXPECT_NE(q.z, q.w);
            for (int k = 0; k < 4; ++k)
                EXPECT_LT(q[k], cube._vVertices.size());
        }
    }
}

TEST(Subdivision, FaceSplitCubeRefinesAsTheClosedCubeAndKeepsItsSeams)
{
    Mesh closed, split;
    makeCube8(closed);
    makeCube24(split, 1, true);
    askFor(closed, 1);
    askFor(split, 1);
    ASSERT_TRUE(run(closed));
    ASSERT_TRUE(run(split));
    ASSERT_EQ(split._vQuads.size(), 24u);
    // No UV value is shared between faces, so seam vertices are split again.
    // A level vertex keeps the values of the first corner that reaches it;
    // every later corner with other values gets a copy of its own (copies
    // are not reused): each of the 12 edge points is reached by 2 corners
    // of its second face, each of the 8 cube corners by one corner of each
    // of its other 2 faces. 26 + 12 x 2 + 8 x 2 = 66.
    ASSERT_EQ(split._vVertices.size(), 66u);
    ASSERT_EQ(split._vUVs.size(), 66u);
    ASSERT_EQ(split._vTangents.size(), 66u);
    // Welding made one closed surface: the positions are those of the
    // closed cube (a cube of six loose faces would stay flat).
    for (const Vec3f& p : toStd(split._vVertices)) {
        bool found = false;
        for (const Vec3f& q : toStd(closed._vVertices))
            found = found || near(p, q, 1e-6f);
        EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
    }
    // Face points are the means of their face's corners, also in UV: the
    // top face (face 1, UV square [2, 3] x [0, 1]) has its centre at
    // (0, 0, 1) with UV (2.5, 0.5).
    int centres = 0;
    for (u64 i = 0; i < split._vVertices.size(); ++i) {
        if (!near(split._vVertices[i], Vec3f(0, 0, 1), 1e-6f))
            continue;
        ++centres;
        EXPECT_NEAR(split._vUVs[i].x, 2.5f, 1e-6f);
        EXPECT_NEAR(split._vUVs[i].y, 0.5f, 1e-6f);
    }
    EXPECT_EQ(centres, 1);
    // Tangents are interpolated (not renormalised) from (1, 0, 0, 1).
    for (const Vec4f& t : toStd(split._vTangents)) {
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_EQ(t.y, 0.0f);
        EXPECT_NEAR(t.w, 1.0f, 1e-6f);
    }
    // Every quad of the split cube lies in one UV square (one face).
    for (const Vec4u& q : toStd(split._vQuads)) {
        const float face = std::floor(split._vUVs[q.x].x);
        for (int k = 1; k < 4; ++k) {
            EXPECT_GE(split._vUVs[q[k]].x, face);
            EXPECT_LE(split._vUVs[q[k]].x, face + 1.0f);
        }
    }
}

TEST(Subdivision, TrianglesRefineAsThreeSidedFaces)
{
    struct Case {
        u64 level, quads, vertices;
    } cases[] = {{1, 3, 7}, {2, 12, 19}};
    for (const Case& c : cases) {
        Mesh mesh;
        mesh._vVertices = toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 2}});
        askFor(mesh, c.level);
        ASSERT_TRUE(run(mesh));
        EXPECT_EQ(mesh._vQuads.size(), c.quads);
        EXPECT_EQ(mesh._vVertices.size(), c.vertices);
    }
}

TEST(Subdivision, MeshesWithoutUvsHaveNoChannels)
{
    Mesh cube;
    makeCube8(cube);
    askFor(cube, 1);
    ASSERT_TRUE(run(cube));
    EXPECT_TRUE(cube._vUVs.empty());
    EXPECT_TRUE(cube._vTangents.empty());
    EXPECT_EQ(cube.options.uvChannelCount, 0u);
}

TEST(Subdivision, SettingsComeFromASubdivisionNodeOrTheMeshObject)
{
    using material_test::NodeScope;
    NodeScope settings("subdivision");
    NodeScope mesh("mesh");
    ASSERT_TRUE(settings.node);
    ASSERT_TRUE(mesh.node);
    ASSERT_TRUE(mesh.in("subdivision.override").set(settings.node));
    const ox::tovra_sdk::Input viaNode = mesh.in("subdivision.override");
    const ox::tovra_sdk::Input viaObject = mesh.in("subdivision");

    // The node types' defaults.
    for (const auto& input : {viaNode, viaObject}) {
        const auto s = readSubdivisionOptions(input);
        EXPECT_EQ(s.scheme, SubdivisionScheme::Catmark);
        EXPECT_EQ(s.vertexBoundary, SubdivisionVertexBoundary::EdgesAndCorners);
        EXPECT_EQ(s.faceVaryingLinear, SubdivisionFaceVaryingLinear::CornersPlus2);
        EXPECT_EQ(s.triangles, SubdivisionTriangles::Catmark);
    }

    struct Case {
        const char* scheme;
        SubdivisionScheme expected;
        const char* error; // logged message, or null
    } cases[] = {
        {"BILINEAR", SubdivisionScheme::Bilinear, nullptr},
        {"bilinear", SubdivisionScheme::Bilinear, nullptr},
        {"Loop", SubdivisionScheme::Catmark, nullptr},
        {"CatMark", SubdivisionScheme::Catmark, nullptr},
        {"sqrt3", SubdivisionScheme::Catmark, "Unknown SubD scheme value: sqrt3."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.in("scheme").set(c.scheme));
        scene_test::LogCapture log;
        EXPECT_EQ(readSubdivisionOptions(viaNode).scheme, c.expected) << c.scheme;
        if (c.error)
            EXPECT_TRUE(log.has(c.error)) << c.scheme;
        else
            EXPECT_FALSE(log.any("Unknown SubD")) << c.scheme;
    }

    // Unknown words leave the library defaults and name the setting.
    ASSERT_TRUE(mesh.in("subdivision.vtxBoundaryInterp").set("sideways"));
    ASSERT_TRUE(mesh.in("subdivision.fvarLinearInterp").set("BOUNDARIES"));
    ASSERT_TRUE(mesh.in("subdivision.triSubdiv").set("pointy"));
    scene_test::LogCapture log;
    const auto s = readSubdivisionOptions(viaObject);
    EXPECT_EQ(s.vertexBoundary, SubdivisionVertexBoundary::None);
    EXPECT_EQ(s.faceVaryingLinear, SubdivisionFaceVaryingLinear::Boundaries);
    EXPECT_EQ(s.triangles, SubdivisionTriangles::Catmark);
    EXPECT_TRUE(log.has("Unknown SubD vtxBoundaryInterp value: sideways."));
    EXPECT_TRUE(log.has("Unknown SubD triSubdiv value: pointy."));
}

TEST(Subdivision, BilinearRefinementKeepsTheCubeFlat)
{
    using material_test::NodeScope;
    NodeScope settings("subdivision");
    ASSERT_TRUE(settings.in("scheme").set("bilinear"));
    NodeScope holder("mesh");
    ASSERT_TRUE(holder.in("subdivision.override").set(settings.node));
    Mesh cube;
    makeCube8(cube);
    askFor(cube, 2);
    cube.options.subdivisionInput = holder.in("subdivision.override");
    ASSERT_TRUE(run(cube));
    EXPECT_EQ(cube._vQuads.size(), 96u);
    // Every point stays on the cube's surface.
    for (const Vec3f& p : toStd(cube._vVertices)) {
        const float m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        EXPECT_EQ(m, 1.0f);
    }
}

TEST(Subdivision, MemoryLimitSaturatesAndClampsTheLevel)
{
    struct Case {
        u64 base, level, maxMemoryMB, expectedLevel, expectedEstimate;
    } cases[] = {
        {1000, 3, 1, 3, 185600},             // 2900 x 4^3
        {1000, 6, 1, 4, 742400},             // 4^5 would need 2969600 bytes
        {1000, 64, u64(1) << 40, kMaxSubdivisionLevel, 2900ull << 30},
        {~u64(0), 2, 128, 0, ~u64(0)},       // no wrap-around to a small estimate
        {u64(1) << 62, 1, u64(1) << 20, 0, u64(double(u64(1) << 62) * 2.9)},
        {1000, 2, 0, 0, 2900},
    };
    for (const Case& c : cases) {
        u64 estimate = 0;
        EXPECT_EQ(subdivisionLevelWithinMemory(c.base, c.level, c.maxMemoryMB, estimate), c.expectedLevel)
            << c.base << " " << c.level;
        EXPECT_EQ(estimate, c.expectedEstimate) << c.base << " " << c.level;
    }
}

TEST(Subdivision, ZeroMemoryLimitLogsAndLeavesTheMeshAlone)
{
    Mesh cube;
    makeCube8(cube);
    cube.name = ox::String("box");
    askFor(cube, 2, 0);
    scene_test::LogCapture log;
    EXPECT_FALSE(run(cube));
    EXPECT_TRUE(log.has("Mesh 'box': limiting subdiv level to 0 due to max. memory 0MB."));
    EXPECT_EQ(cube._vQuads.size(), 6u);
    EXPECT_EQ(cube._vVertices.size(), 8u);
    EXPECT_EQ(cube.options.appliedSubdivisionLevel, 0u);

    // Switched off or level 0: nothing happens.
    askFor(cube, 0);
    EXPECT_FALSE(run(cube));
    EXPECT_EQ(cube._vQuads.size(), 6u);
}

// A memory limit past the memory available now (the definitions allow a
// whole TiB) is held to it, named by node and input; one within it is used
// as it is, in silence.
TEST(Subdivision, AMemoryLimitPastTheAvailableMemoryIsHeldToIt)
{
    const u64 availableMB = ox::os::availableMemory() >> 20;
    if (availableMB == 0 || availableMB >= 1048576)
        GTEST_SKIP() << "the available memory is unknown or not below the greatest limit";
    struct Case {
        u64 maxMemoryMB;
        bool held;
    } cases[] = {{1048576, true}, {128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxMemoryMB);
        material_test::NodeScope node("mesh");
        ASSERT_TRUE(node.in("subdivision.maxMemory").set(c.maxMemoryMB));
        Mesh cube;
        makeCube8(cube);
        cube.name = ox::String("box");
        askFor(cube, 1, c.maxMemoryMB);
        cube.options.subdivisionInput = node.in("subdivision");
        ox::tovra::clearInputReports();
        scene_test::LogCapture log;
        ASSERT_TRUE(run(cube));
        EXPECT_EQ(cube._vQuads.size(), 24u);
        const std::string said = "Node '" + std::string(node.node.name().buf()) +
                                 "', input 'subdivision.maxMemory': 1048576 MB is more than the ";
        const auto saysAvailable = [&] {
            for (const std::string& m : log.messages)
                if (m.find("MB of memory available now, which is used.") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_EQ(log.any(said), c.held) << ::testing::PrintToString(log.messages);
        EXPECT_EQ(saysAvailable(), c.held) << ::testing::PrintToString(log.messages);
    }
}

TEST(Subdivision, LevelsAboveTheLibraryFieldAreClamped)
{
    // The library keeps the level in four bits: 20 would become 4. The
    // memory search starts from 15 instead.
    u64 estimate = 0;
    EXPECT_EQ(subdivisionLevelWithinMemory(64, 20, u64(1) << 40, estimate), kMaxSubdivisionLevel);

    // A single quad (64 buffer bytes, estimate 185 x 4^L) asked for level 20
    // within 1 MB: memory allows level 6, which is what is applied.
    Mesh mesh;
    mesh._vVertices = toVector(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh._vQuads = toVector(std::vector<Vec4u>{{0, 1, 2, 3}});
    askFor(mesh, 20, 1);
    ASSERT_TRUE(run(mesh));
    EXPECT_EQ(mesh.options.appliedSubdivisionLevel, 6u);
    EXPECT_EQ(mesh._vQuads.size(), u64(1) << 12);
}

TEST(Subdivision, RefusedTopologyLeavesTheMeshUsable)
{
    struct Case {
        const char* what;
        std::vector<Vec3f> points;
        std::vector<Vec4u> quads;
    } cases[] = {
        {"no polygons", {{0, 0, 0}, {1, 0, 0}}, {}},
        {"no points", {}, {}},
        {"index past the points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 5, 5}}},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        mesh._vVertices = toVector(c.points);
        mesh._vQuads = toVector(c.quads);
        askFor(mesh, 1);
        EXPECT_FALSE(run(mesh)) << c.what;
        EXPECT_EQ(mesh._vVertices.size(), c.points.size()) << c.what;
        EXPECT_EQ(mesh._vQuads.size(), c.quads.size()) << c.what;
        EXPECT_EQ(mesh.options.appliedSubdivisionLevel, 0u) << c.what;
    }
}

TEST(Subdivision, PointsNoPolygonUsesDoNotDisturbTheRefinement)
{
    Mesh cube;
    makeCube8(cube);
    std::vector<Vec3f> points = cubeCorners();
    points.push_back(Vec3f(5, 5, 5));
    cube._vVertices = toVector(points);
    askFor(cube, 1);
    ASSERT_TRUE(run(cube));
    EXPECT_EQ(cube._vQuads.size(), 24u);
    for (const Vec4u& q : toStd(cube._vQuads))
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(q[k], cube._vVertices.size());
}

TEST(Subdivision, ReloadingPointsTheMeshAtItsNodesBuffersAgain)
{
    using material_test::NodeScope;
    using ox::BufRef;
    using ox::DataType;
    NodeScope node("mesh");
    ASSERT_TRUE(node.in("polygons").setBuffer(BufRef(cubeFaces().data(), DataType::Vec4u, 6)));
    ox::tovra_sdk::Input steps = node.in("steps");
    // The first motion step (a new mesh node has one).
    ox::tovra_sdk::Input step = steps.inputCount() > 0 ? steps.input(u64(0)) : steps.appendElement();
    ASSERT_TRUE(step);
    const std::vector<Vec2f> uvs(16, Vec2f(0.5f, 0.25f));
    ASSERT_TRUE(step.input(ox::String("points")).setBuffer(BufRef(cubeCorners().data(), DataType::Pos3f, 8)));
    ASSERT_TRUE(step.input(ox::String("uvs")).setBuffer(BufRef(uvs.data(), DataType::Vec2f, 16)));

    Mesh cube;
    cube.node = node.node;
    makeCube8(cube);
    askFor(cube, 1);
    ASSERT_TRUE(run(cube));
    ASSERT_EQ(cube._vQuads.size(), 24u);
    ox::tovra::reloadFromNode(cube);
    EXPECT_EQ(cube.options.appliedSubdivisionLevel, 0u);
    ASSERT_EQ(cube._vQuads.size(), 6u);
    EXPECT_TRUE(cube._vQuads.borrowed());
    ASSERT_EQ(cube._vVertices.size(), 8u);
    EXPECT_TRUE(cube._vVertices.borrowed());
    EXPECT_EQ(cube._vUVs.size(), 16u);
    EXPECT_EQ(cube.options.uvChannelCount, 2u);
    EXPECT_TRUE(cube._vNormals.empty());
    EXPECT_TRUE(cube._vTangents.empty());
    for (u64 i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(cube._vQuads[i][k], cubeFaces()[i][k]);
    EXPECT_TRUE(same(cube._vVertices[6], Vec3f(1, 1, 1)));
}

TEST(Subdivision, TheFinalNormalPassIsThatOfSmoothNormals)
{
    // Asked for smooth normals on a mesh that had normals: the result is
    // exactly subdivision without normals followed by the normal pass, so
    // a change of the smoothing angle alone can keep the subdivided arrays
    // and rerun only the pass.
    for (const float angle : {0.6982317f, 1.2f}) {
        Mesh a, b;
        makeCube24(a, 1, false);
        makeCube24(b, 1, false);
        for (Mesh* m : {&a, &b}) {
            m->_vNormals = toVector(std::vector<Vec3f>(24, Vec3f(0, 0, 1)));
            m->options.smoothAngle = angle;
            askFor(*m, 2);
        }
        bool recomputed = false;
        ASSERT_TRUE(subdivide(a, true, recomputed));
        EXPECT_TRUE(recomputed);
        ASSERT_TRUE(run(b));
        const std::vector<Vec3f> subdividedPoints = toStd(b._vVertices);
        ASSERT_TRUE(ox::tovra::updateSmoothNormals(b, angle));
        EXPECT_EQ(toStd(a._vQuads).size(), toStd(b._vQuads).size());
        ASSERT_EQ(a._vVertices.size(), b._vVertices.size());
        ASSERT_EQ(a._vNormals.size(), a._vVertices.size());
        for (u64 i = 0; i < a._vVertices.size(); ++i) {
            EXPECT_TRUE(same(a._vVertices[i], b._vVertices[i]));
            EXPECT_TRUE(same(a._vNormals[i], b._vNormals[i]));
        }
        // The pass only appends copies: the subdivided points stay in place.
        for (u64 i = 0; i < subdividedPoints.size(); ++i)
            EXPECT_TRUE(same(b._vVertices[i], subdividedPoints[i]));
    }

    // Flat-shaded meshes get no normal pass here.
    Mesh flat;
    makeCube8(flat);
    flat._vNormals = toVector(std::vector<Vec3f>(8, Vec3f(0, 0, 1)));
    flat.options.flatNormals = 1;
    askFor(flat, 1);
    bool recomputed = true;
    EXPECT_TRUE(subdivide(flat, true, recomputed));
    EXPECT_FALSE(recomputed);
    EXPECT_EQ(flat._vNormals.size(), 8u);
}

} // namespace
} // namespace meshgeo_test
