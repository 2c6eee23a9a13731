// The mesh build from scene nodes: subdivision levels resolved from the mesh,
// an override node and the settings; the normal modes and smoothing angle;
// the displacement switch; seams that stay closed under displacement; work
// kept between builds when only the smoothing angle changes; the frames of
// the flat analytic shapes; buffers of unexpected element types.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "scene_mesh_test_support.h"
#include "scene_test_support.h"

#include "engine/geometry/mesh.h"
#include "engine/geometry/mesh_build.h"

namespace {

using mesh_test::definedScene;
using mesh_test::StepArrays;
using ox::String;
using ox::u32;
using ox::u64;
using ox::tovra::Mesh;
using Vec3f = ox::math::Vec3f;
namespace sdk = ox::tovra_sdk;

using Key = std::tuple<float, float, float>;

std::set<Key> distinctPositions(const Mesh& mesh)
{
    std::set<Key> out;
    for (const Vec3f& p : mesh._vVertices)
        out.insert(Key(p.x, p.y, p.z));
    return out;
}

// A node of the shared scene, removed at the end of the test.
struct Scoped {
    explicit Scoped(sdk::Node n) : node(n) {}
    Scoped(const char* type, const char* name) : node(definedScene().createNode(String(type), String(name))) {}
    ~Scoped()
    {
        if (node)
            definedScene().removeNode(node);
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    sdk::Input in(const char* name) { return node.findInput(String(name)); }
    sdk::Node node;
};

// A mesh node under a transform, its path, and the settings to restore.
class MeshBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        const std::string n = std::to_string(++serial);
        xform = std::make_unique<Scoped>("xform", ("mb_xform_" + n).c_str());
        settings = definedScene().settings(true);
        ASSERT_TRUE(settings);
    }
    void TearDown() override
    {
        settings[String("subdivLevel")].set(u64(0));
        settings[String("iprSubdivLevel")].set(ox::i64(-1));
        settings[String("maxSubdivLevel")].set(u64(8));
        settings[String("displacement")].set("enabled");
        if (mesh && mesh->node)
            mesh->node.unparentFrom(xform->node);
        mesh.reset();
        xform.reset();
    }

    void makeMesh(const std::vector<u32>& polygons, const StepArrays& step)
    {
        static int serial = 0;
        const std::string n = "mb_mesh_" + std::to_string(++serial);
        polygonData = polygons;
        stepData = step;
        mesh = std::make_unique<Scoped>(mesh_test::makeMesh(n.c_str(), polygonData, {stepData}));
        ASSERT_TRUE(mesh->node.parentTo(xform->node));
        path = xform->node.firstPathTo(mesh->node);
        ASSERT_TRUE(path);
    }

    void makeCube8()
    {
        StepArrays s;
        s.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
        makeMesh({0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 1, 2, 6, 5, 0, 4, 7, 3}, s);
    }

    void makeCube24(bool uvs)
    {
        std::vector<u32> polygons;
        StepArrays s;
        mesh_test::cube24(polygons, s, uvs, true);
        makeMesh(polygons, s);
    }

    sdk::Input meshIn(const char* name) { return mesh->in(name); }

    std::unique_ptr<Scoped> xform;
    std::unique_ptr<Scoped> mesh;
    std::vector<u32> polygonData;
    StepArrays stepData;
    sdk::Path path;
    sdk::Node settings;
};

TEST_F(MeshBuild, EightPointCubeSubdividesToFourQuadsPerFacePerLevel)
{
    const struct {
        int level;
        u64 quads;
        u64 positions;
    } cases[] = {{0, 6, 8}, {1, 24, 26}, {2, 96, 98}};
    for (const auto& c : cases) {
        makeCube8();
        ASSERT_TRUE(meshIn("subdivision.level").set(c.level));
        Mesh m;
        ASSERT_TRUE(m.build(path, false));
        EXPECT_TRUE(m.valid);
        EXPECT_EQ(m._vQuads.size(), c.quads) << "level " << c.level;
        EXPECT_EQ(distinctPositions(m).size(), c.positions) << "level " << c.level;
        EXPECT_EQ(m.options.subdivisionLevel, u64(c.level));
        // The build records which subdivision node it used: none here.
        EXPECT_FALSE(mesh->node.input(String("__resolvedSubdivision__")).asNode());
        mesh->node.unparentFrom(xform->node);
        mesh.reset();
    }
}

TEST_F(MeshBuild, LevelComesFromTheMeshTheSettingsOrAnOverrideNode)
{
    const struct {
        int level, iprLevel;
        u64 subdivLevel;
        int iprSubdivLevel;
        u64 maxSubdivLevel;
        bool interactive;
        u64 expected;
    } cases[] = {
        {-1, -1, 2, -1, 8, false, 2},  // the settings' level stands in
        {10, -1, 0, -1, 8, false, 8},  // limited by maxSubdivLevel
        {3, -1, 0, -1, 8, true, 3},    // interactive without IPR levels: the final level
        {3, -1, 0, 1, 8, true, 1},     // the settings' IPR level
        {3, 2, 0, 1, 8, true, 2},      // the source's own IPR level first
        {3, 2, 0, 1, 8, false, 3},     // final renders ignore IPR levels
        {-1, -1, 0, -1, 8, false, 0},  // nothing asked
    };
    makeCube8();
    for (const auto& c : cases) {
        ASSERT_TRUE(meshIn("subdivision.level").set(c.level));
        ASSERT_TRUE(meshIn("subdivision.iprLevel").set(c.iprLevel));
        settings[String("subdivLevel")].set(c.subdivLevel);
        settings[String("iprSubdivLevel")].set(ox::i64(c.iprSubdivLevel));
        settings[String("maxSubdivLevel")].set(c.maxSubdivLevel);
        EXPECT_EQ(Mesh::resolveSubdivisionLevel(meshIn("subdivision"), c.interactive), c.expected)
            << "level " << c.level << " ipr " << c.iprLevel;
    }

    // An override node replaces the mesh's own settings; a node of another
    // type is ignored.
    Scoped override_("subdivision", "mb_override");
    ASSERT_TRUE(override_.in("level").set(1));
    ASSERT_TRUE(meshIn("subdivision.level").set(2));
    ASSERT_TRUE(meshIn("subdivision.iprLevel").set(-1));
    ASSERT_TRUE(meshIn("subdivision.override").set(override_.node));
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_EQ(m.options.subdivisionLevel, 1u);
    EXPECT_EQ(m._vQuads.size(), 24u);
    EXPECT_EQ(mesh->node.input(String("__resolvedSubdivision__")).asNode(), override_.node);
    EXPECT_EQ(m.options.subdivisionHash, override_.node.hash());
    ASSERT_TRUE(meshIn("subdivision.override").set(sdk::Node()));
}

// A mesh that sets none of its shading inputs reads the definitions'
// defaults: smooth normals with the smooth terminator, 40 degrees.
TEST_F(MeshBuild, AMeshWithItsDefaultsHasTheSmoothTerminatorAndSmoothNormals)
{
    makeCube8();
    EXPECT_STREQ(meshIn("terminator").asString(true).buf(), "smooth");
    EXPECT_STREQ(meshIn("normals").asString(true).buf(), "smooth");
    EXPECT_EQ(meshIn("smoothAngle").asReal(), 40.0);
    ox::tovra::MeshOptions o;
    ox::tovra::readMeshShadingOptions(o, mesh->node);
    EXPECT_TRUE(o.smoothTerminator);
    EXPECT_EQ(o.flatNormals, 0u);
    EXPECT_FALSE(o.recomputeNormals);
}

TEST_F(MeshBuild, NormalModesSetTheSmoothingAngle)
{
    const struct {
        const char* normals;
        double angle;
        bool flat;
        float expected;
    } cases[] = {
        {"recompute", 0.0, true, 0.0f},
        {"recompute", 30.0, false, float(30.0 * 0.017453292519943295) + 1e-4f},
        {"Recompute", 90.0, false, float(90.0 * 0.017453292519943295) + 1e-4f},
        {"flat", 30.0, true, 0.6981317f + 1e-4f},
        {"smooth", 10.0, false, 0.6981317f + 1e-4f},
    };
    makeCube8();
    for (const auto& c : cases) {
        ASSERT_TRUE(meshIn("normals").set(c.normals));
        ASSERT_TRUE(meshIn("smoothAngle").set(c.angle));
        ox::tovra::MeshOptions o;
        ox::tovra::readMeshShadingOptions(o, mesh->node);
        EXPECT_EQ(o.flatNormals != 0, c.flat) << c.normals << " " << c.angle;
        EXPECT_EQ(o.smoothAngle, c.expected) << c.normals << " " << c.angle;
    }
    // Angle 0 means flat normals and no smoothing pass: the cube keeps its
    // eight points.
    ASSERT_TRUE(meshIn("normals").set("recompute"));
    ASSERT_TRUE(meshIn("smoothAngle").set(0.0));
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_EQ(m._vVertices.size(), 8u);
    EXPECT_TRUE(m._vNormals.empty());
    // Recomputed at 30 degrees every face of the cube gets its own corners.
    ASSERT_TRUE(meshIn("smoothAngle").set(30.0));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_EQ(m._vVertices.size(), 24u);
    EXPECT_EQ(m._vNormals.size(), 24u);
}

TEST_F(MeshBuild, ChangingOnlyTheSmoothingAngleKeepsTheSubdividedArrays)
{
    makeCube8();
    ASSERT_TRUE(meshIn("subdivision.level").set(1));
    ASSERT_TRUE(meshIn("normals").set("recompute"));
    ASSERT_TRUE(meshIn("smoothAngle").set(179.0));
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.options.subdivisionDue);
    ASSERT_EQ(m._vQuads.size(), 24u);
    const std::set<Key> subdivided = distinctPositions(m);
    ASSERT_EQ(subdivided.size(), 26u);
    // Smooth everywhere: one vertex per position.
    EXPECT_EQ(m._vVertices.size(), 26u);

    // A sharp angle splits the vertices along creases, on the same refined
    // surface: no new subdivision, the refined positions stay.
    ASSERT_TRUE(meshIn("smoothAngle").set(1.0));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_FALSE(m.options.subdivisionDue);
    EXPECT_TRUE(m.options.smoothingChanged);
    EXPECT_FALSE(m.options.buffersChanged);
    EXPECT_EQ(m._vQuads.size(), 24u);
    EXPECT_EQ(distinctPositions(m), subdivided);
    EXPECT_GT(m._vVertices.size(), 26u);
    EXPECT_EQ(m._vNormals.size(), m._vVertices.size());

    // Back to a wide angle: still the refined surface (the vertices split
    // before stay split, their normals shared again).
    ASSERT_TRUE(meshIn("smoothAngle").set(179.0));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_FALSE(m.options.subdivisionDue);
    EXPECT_EQ(distinctPositions(m), subdivided);

    // A new level is real work again.
    ASSERT_TRUE(meshIn("subdivision.level").set(2));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.options.subdivisionDue);
    EXPECT_EQ(m._vQuads.size(), 96u);
}

TEST_F(MeshBuild, UnchangedRebuildAfterSubdivisionSmoothsOnceMoreThenRests)
{
    makeCube8();
    ASSERT_TRUE(meshIn("subdivision.level").set(1));
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    ASSERT_EQ(m._vQuads.size(), 24u);
    const std::set<Key> subdivided = distinctPositions(m);
    const float extent = m.bounds[3] - m.bounds[0];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m.build(path, false));
        EXPECT_FALSE(m.options.subdivisionDue);
        EXPECT_FALSE(m.options.buffersChanged || m.options.subdivisionChanged || m.options.displacementChanged);
        EXPECT_EQ(m._vQuads.size(), 24u);
        EXPECT_EQ(distinctPositions(m), subdivided);
    }
    // New points are new buffers: everything is redone from them.
    StepArrays s = stepData;
    for (float& v : s.points)
        v *= 2.0f;
    mesh_test::setFloats(mesh->node[String("steps")][u64(0)], "points", s.points, ox::DataType::Pos3f, 3);
    stepData = s;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.options.buffersChanged);
    EXPECT_TRUE(m.options.subdivisionDue);
    EXPECT_EQ(m._vQuads.size(), 24u);
    EXPECT_FLOAT_EQ(m.bounds[3] - m.bounds[0], 2.0f * extent);
}

// A displacement along z by the first UV channel's u: different on each face,
// so the split points of a seam would tear apart if displaced one by one.
struct UDisplacement {
    UDisplacement() : uvs("defaultUVs", "mb_uvs"), split("vectorToScalar", "mb_split"), vec("scalarToVector", "mb_vec")
    {
        EXPECT_TRUE(uvs.node.output(String("uv0")).connect(split.in("vec2")));
        EXPECT_TRUE(split.node.output(String("outX")).connect(vec.in("z")));
        EXPECT_TRUE(uvs.node.nodePrep());
        EXPECT_TRUE(split.node.nodePrep());
        EXPECT_TRUE(vec.node.nodePrep());
    }
    bool attach(sdk::Input displacement) { return vec.node.output(String("outVec3")).connect(displacement); }
    Scoped uvs, split, vec;
};

TEST_F(MeshBuild, DisplacedSeamsStayClosed)
{
    UDisplacement d;
    const struct {
        int level;
        u64 positions;
    } cases[] = {{0, 8}, {1, 26}};
    for (const auto& c : cases) {
        makeCube24(true);
        ASSERT_TRUE(meshIn("subdivision.level").set(c.level));
        ASSERT_TRUE(d.attach(meshIn("displacement")));
        Mesh m;
        ASSERT_TRUE(m.build(path, false));
        EXPECT_TRUE(m.options.displace);
        EXPECT_TRUE(m.options.displacementDue);
        // As many distinct positions as the closed surface has: no cracks.
        EXPECT_EQ(distinctPositions(m).size(), c.positions) << "level " << c.level;
        // And they did move: some point left the unit cube.
        bool moved = false;
        for (const Vec3f& p : m._vVertices)
            moved = moved || p.z > 1.0001f;
        EXPECT_TRUE(moved);
        mesh->node.unparentFrom(xform->node);
        mesh.reset();
    }
}

TEST_F(MeshBuild, DisplacementFollowsTheSceneSwitchAndTheFlip)
{
    UDisplacement d;
    makeCube24(true);
    ASSERT_TRUE(d.attach(meshIn("displacement")));
    const struct {
        const char* setting;
        bool displace;
    } cases[] = {{"enabled", true}, {"Disabled", false}, {"DISABLED", false}};
    for (const auto& c : cases) {
        settings[String("displacement")].set(c.setting);
        EXPECT_EQ(Mesh::displacementEnabled(meshIn("displacement")), c.displace) << c.setting;
    }
    settings[String("displacement")].set("disabled");
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_FALSE(m.options.displace);
    for (const Vec3f& p : m._vVertices)
        EXPECT_LE(p.z, 1.0f);

    // Only flipNormals changes: the displacement is redone.
    settings[String("displacement")].set("enabled");
    ASSERT_TRUE(m.build(path, false));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_FALSE(m.options.displacementDue);
    ASSERT_TRUE(meshIn("flipNormals").set(true));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.options.displacementChanged);
    EXPECT_TRUE(m.options.smoothingChanged);
    EXPECT_TRUE(m.options.displacementDue);
    EXPECT_FALSE(m.options.buffersChanged);
    EXPECT_FALSE(m.options.displacementNeedsRedo() != m.options.displacementDue);
}

TEST_F(MeshBuild, OnlyMeshAndGridNodesBuild)
{
    Scoped light("xform", "mb_not_a_mesh");
    ASSERT_TRUE(light.node.parentTo(xform->node));
    const sdk::Path other = xform->node.firstPathTo(light.node);
    Mesh m;
    EXPECT_FALSE(m.build(other, false));
    EXPECT_FALSE(m.valid);
    EXPECT_FALSE(m.build(sdk::Path(), false));
    light.node.unparentFrom(xform->node);
}

TEST_F(MeshBuild, FlatShapesFitTheirFrames)
{
    // A rectangle 4 x 2 in the plane z = 1 as two triangles, the first with
    // its right angle at its first corner.
    StepArrays s;
    s.points = {0, 0, 1, 4, 0, 1, 0, 2, 1, 4, 2, 1};
    makeMesh({0, 1, 2, 2, 1, 3, 2, 2}, s);
    Mesh m;
    m.node = mesh->node;
    m.borrowSourceBuffers();
    ASSERT_EQ(m._vVertices.size(), 4u);
    ox::math::MatT<4, double> frame;
    ox::math::Vec3d half;
    ASSERT_TRUE(ox::tovra::planeFrame(m, frame, half));
    EXPECT_NEAR(half.x, 2.0, 1e-6);
    EXPECT_NEAR(half.y, 1.0, 1e-6);
    EXPECT_EQ(half.z, 0.0);
    EXPECT_NEAR(frame(2, 2), 1.0, 1e-6); // normal row
    EXPECT_NEAR(frame(3, 0), 2.0, 1e-6); // centre row
    EXPECT_NEAR(frame(3, 1), 1.0, 1e-6);
    EXPECT_NEAR(frame(3, 2), 1.0, 1e-6);
    EXPECT_EQ(frame(3, 3), 1.0);
    EXPECT_NEAR(std::fabs(frame(0, 0)), 1.0, 1e-6); // tangent along the first edge

    // A regular octagon of radius 3 around (1, 1, 0) as a fan.
    StepArrays o;
    std::vector<u32> fan;
    o.points = {1, 1, 0};
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4.0;
        o.points.push_back(float(1.0 + 3.0 * std::cos(a)));
        o.points.push_back(float(1.0 + 3.0 * std::sin(a)));
        o.points.push_back(0.0f);
        fan.insert(fan.end(), {0u, u32(1 + k), u32(1 + (k + 1) % 8), u32(1 + (k + 1) % 8)});
    }
    mesh->node.unparentFrom(xform->node);
    mesh.reset();
    makeMesh(fan, o);
    m.node = mesh->node;
    m.borrowSourceBuffers();
    ASSERT_TRUE(ox::tovra::diskFrame(m, frame, half));
    // The mean of the nine points is the centre; the farthest point is at 3.
    EXPECT_NEAR(frame(3, 0), 1.0, 1e-5);
    EXPECT_NEAR(frame(3, 1), 1.0, 1e-5);
    EXPECT_NEAR(frame(2, 2), 1.0, 1e-6);
    EXPECT_NEAR(half.x, 3.0 * 0.70710677, 1e-5);
    EXPECT_NEAR(half.y, half.x, 0.0);
    EXPECT_EQ(half.z, 0.0);
}

TEST_F(MeshBuild, AnalyticShapesTakeTheirFrameFromThePointsAndADelegate)
{
    StepArrays s;
    s.points = {0, 0, 1, 4, 0, 1, 0, 2, 1, 4, 2, 1};
    makeMesh({0, 1, 2, 2, 1, 3, 2, 2}, s);
    const struct {
        const char* renderAs;
        double hx, hy, hz;
    } cases[] = {{"plane", 2, 1, 0}, {"Box", 2, 1, 0}, {"disk", 2.2360680 * 0.70710677, 2.2360680 * 0.70710677, 0}};
    Mesh m;
    for (const auto& c : cases) {
        ASSERT_TRUE(meshIn("renderAs").set(c.renderAs));
        ASSERT_TRUE(m.build(path, false));
        EXPECT_TRUE(m.valid);
        EXPECT_TRUE(m.renderAsDelegate != nullptr) << c.renderAs;
        EXPECT_NEAR(m.options.boxSize.x, c.hx, 1e-5) << c.renderAs;
        EXPECT_NEAR(m.options.boxSize.y, c.hy, 1e-5) << c.renderAs;
        EXPECT_NEAR(m.options.boxSize.z, c.hz, 1e-5) << c.renderAs;
        EXPECT_NEAR(m.options.boxFrame(3, 0), 2.0, 1e-5) << c.renderAs; // the centre
    }
    // Back to the polygons: the delegate goes, the mesh traces its own arrays.
    ASSERT_TRUE(meshIn("renderAs").set("mesh"));
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.renderAsDelegate == nullptr);
    EXPECT_EQ(m._vQuads.size(), 2u);
    EXPECT_EQ(m.bounds[3], 4.0f);

    // Without points the node's own frame and size stay.
    StepArrays empty;
    mesh->node.unparentFrom(xform->node);
    mesh.reset();
    makeMesh({}, empty);
    ASSERT_TRUE(meshIn("renderAs").set("sphere"));
    ASSERT_TRUE(meshIn("boxSize").set(ox::math::VecT<3, double>(1, 3, 2)));
    Mesh bare;
    ASSERT_TRUE(bare.build(path, false));
    EXPECT_EQ(bare.options.boxSize.y, 3.0);
    EXPECT_EQ(bare.options.uvChannelCount, 0u);
}

TEST_F(MeshBuild, AFailedSubdivisionLeavesTheNodesMeshAndWarnsOnce)
{
    // The last polygon names a point the mesh does not have: the refinement
    // refuses it, and the build goes on with the buffers as they are.
    StepArrays s;
    s.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    makeMesh({0, 1, 2, 3, 0, 2, 9, 9}, s);
    ASSERT_TRUE(meshIn("subdivision.level").set(2));
    scene_test::LogCapture log;
    Mesh m;
    ASSERT_TRUE(m.build(path, false));
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m._vQuads.size(), 2u);
    EXPECT_EQ(m._vVertices.size(), 4u);
    EXPECT_EQ(m.options.appliedSubdivisionLevel, 0u);
    const std::string warning = "Insufficient memory to subdivide mesh '" + std::string(mesh->node.name().buf()) + "'.";
    EXPECT_EQ(std::count(log.messages.begin(), log.messages.end(), warning), 1);
}

TEST_F(MeshBuild, TriangleListSplitsQuadsAndKeepsTriangles)
{
    makeMesh({0, 1, 2, 3, 0, 2, 4, 4}, [] {
        StepArrays s;
        s.points = std::vector<float>(15, 0.0f);
        return s;
    }());
    Mesh m;
    m.node = mesh->node;
    m.borrowSourceBuffers();
    const ox::tovra::Vector<ox::math::Vec3u> t = m.triangleList();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_TRUE(t[0] == ox::math::Vec3u(0, 1, 2));
    EXPECT_TRUE(t[1] == ox::math::Vec3u(0, 2, 3));
    EXPECT_TRUE(t[2] == ox::math::Vec3u(0, 2, 4));
}

TEST(MeshBuildViews, BuffersOfOtherTypesAreReadByTheirBytes)
{
    float data[12] = {};
    const struct {
        ox::DataType type;
        u64 count;
        ox::DataType expected;
        u64 viewCount;
    } cases[] = {
        {ox::DataType::Pos3f, 4, ox::DataType::Pos3f, 4},  // the expected type
        {ox::DataType::Vec3f, 4, ox::DataType::Pos3f, 4},  // same size, 4-byte parts
        {ox::DataType::Float, 12, ox::DataType::Pos3f, 4}, // packed floats
        {ox::DataType::Vec4f, 3, ox::DataType::Pos3f, 4},  // by bytes
        {ox::DataType::Vec2f, 5, ox::DataType::Pos3f, 3},  // truncated
        {ox::DataType::Null, 4, ox::DataType::Pos3f, 0},   // no type, no view
    };
    for (const auto& c : cases) {
        const ox::BufRef view = ox::tovra::bufferAsType(ox::BufRef(data, c.type, c.count, 0, 0), c.expected);
        EXPECT_EQ(view.count, c.viewCount) << int(c.type);
        if (view.count) {
            EXPECT_EQ(view.type, c.expected);
            EXPECT_EQ(view.step(), 12u);
            EXPECT_EQ(view.ptr, static_cast<void*>(data));
        }
    }
}

} // namespace
