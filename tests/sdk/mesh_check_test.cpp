// Mesh validation: the vertex count taken from the polygon indices, the step
// checks of points, normals, UVs and tangents, and the engine's entry points.

#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "geometry/mesh_check.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

// Builds small meshes in a scene and compares the exact messages of the mesh check with expected
// text. The needed vertex count is the largest polygon index plus one, and the points, normals,
// UVs and tangents of a step are measured against it. Tests call makeMesh, which fills the buffers
// of each step through setUnits, then run the check through the node, the impl functions or
// Engine. Some swap a buffer or input afterwards to reach states makeMesh does not produce.
class MeshCheckTest : public ::testing::Test {
protected:
    // Must precede any createNode call: makeMesh relies on the loaded definition for its inputs. A
    // fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(implOf(scene)->loadDefs(String())); }

    // A mesh with the given polygon indices (four per polygon) and one step
    // per entry of stepSizes: {points, normals, uvs, tangents} in units.
    Node makeMesh(const char* name, const std::vector<ox::u32>& indices,
                  const std::vector<std::vector<ox::u64>>& stepSizes)
    {
        Node mesh = scene.createNode("mesh", name);
        impl::Node* n = implOf(mesh);
        EXPECT_TRUE(n->input(String("polygons"))->setBuffer(
            ox::BufRef(indices.data(), ox::DataType::Vec4u, indices.size() / 4)));
        // The definition gives a mesh one (empty) step to begin with.
        impl::Input* steps = n->input(String("steps"));
        // Emptied first so that the step count equals stepSizes.size(); an empty stepSizes leaves
        // an array with no elements.
        while (steps->inputCount() > 0)
            steps->removeLastInput();
        for (const std::vector<ox::u64>& sizes : stepSizes) {
            impl::Input* step = steps->appendElement();
            setUnits(step, "points", ox::DataType::Pos3f, sizes[0]);
            setUnits(step, "normals", ox::DataType::Vec3f, sizes[1]);
            setUnits(step, "uvs", ox::DataType::Vec2f, sizes[2]);
            setUnits(step, "tangents", ox::DataType::Vec4f, sizes[3]);
        }
        return mesh;
    }

    // Attaches count zeroed elements of the given type to one member of a step. Only the counts
    // matter to these tests, so the values stay zero.
    void setUnits(impl::Input* step, const char* member, ox::DataType type, ox::u64 count)
    {
        // Four floats per element cover the widest type used, Vec4f. The extra float keeps the
        // vector non-empty, so data() points at real memory even when count is 0.
        storage.emplace_back(count * 4 + 1, 0.0f);
        EXPECT_TRUE(step->input(String(member))->setBuffer(ox::BufRef(storage.back().data(), type, count)));
    }

    // Growing the outer vector moves the inner ones without relocating their floats, so earlier
    // pointers stay valid. Declared before scene, it is destroyed after it.
    std::vector<std::vector<float>> storage;
    Scene scene;
};

} // namespace

TEST_F(MeshCheckTest, StepsAreCheckedAgainstTheVertexCount)
{
    // Repeating the last index makes a triangle out of a four-index polygon. The largest index is
    // 2, so three vertices are needed.
    const std::vector<ox::u32> triangle = {0, 1, 2, 2};
    struct Case {
        const char* name;
        std::vector<std::vector<ox::u64>> steps;
        // An empty message means the mesh must pass.
        const char* message;
    };
    // A count of 0 for normals, UVs or tangents means absent and passes. Tangents, when present,
    // are needed for each UV channel: 6 UVs over 3 vertices make 2 channels, hence 6 tangents, and
    // 3 are too few.
    const Case cases[] = {
        {"ok", {{3, 0, 0, 0}}, ""},
        {"full", {{3, 3, 6, 6}, {4, 3, 3, 3}}, ""},
        {"fewPoints", {{2, 0, 0, 0}}, "Mesh 'fewPoints': step 0 has too few points: 2 (need 3)."},
        {"fewNormals", {{3, 3, 0, 0}, {3, 2, 0, 0}}, "Mesh 'fewNormals': step 1 has too few normals: 2 (need 3)."},
        {"fewTangents", {{3, 0, 6, 3}}, "Mesh 'fewTangents': step 0 has too few tangents: 3 (need: 6)."},
        {"manyUvs", {{3, 0, 3, 0}, {3, 0, 17 * 3, 0}},
         "Mesh 'manyUvs' has too many (17) UV channels on step 1 (only 16 allowed)."},
        // UVs beyond the last whole channel are not counted: 7 UVs make 2 channels.
        {"partialUvs", {{3, 0, 7, 6}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node mesh = makeMesh(c.name, triangle, c.steps);
        EXPECT_EQ(std::string(mesh.checkMesh().buf()), c.message);
    }

    impl::MeshCheck result;
    EXPECT_TRUE(impl::validateMesh(implOf(scene.findNode("full")), result));
    EXPECT_EQ(result.vertexCount, 3u);
    // One entry per step: 6 / 3 = 2 channels on step 0 and 3 / 3 = 1 on step 1.
    ASSERT_EQ(result.uvChannels.size(), 2u);
    EXPECT_EQ(result.uvChannels[0], 2u);
    EXPECT_EQ(result.uvChannels[1], 1u);
}

TEST_F(MeshCheckTest, StructuralFaultsAreReportedInOrder)
{
    Node node = scene.createNode("xform", "notMesh");
    EXPECT_EQ(node.checkMesh(), String("Node 'notMesh': Node::checkMesh() reports this is a 'xform' node, not a mesh."));

    Node noSteps = makeMesh("noSteps", {0, 1, 2, 3}, {});
    EXPECT_EQ(noSteps.checkMesh(), String("Mesh 'noSteps' steps array has no elements."));

    Node noPolygons = makeMesh("noPolygons", {}, {{3, 0, 0, 0}});
    EXPECT_EQ(noPolygons.checkMesh(), String("Mesh 'noPolygons': polygons buffer is empty."));

    Node stepsNotArray = makeMesh("stepsNotArray", {0, 1, 2, 3}, {});
    ASSERT_TRUE(stepsNotArray.removeInput("steps"));
    {
        LogCapture log; // the creating lookup reports the missing input
        EXPECT_EQ(stepsNotArray.checkMesh(), String("Mesh 'stepsNotArray' steps input is not an array."));
    }
    // The check is not read-only here: its lookup has put the removed input back.
    EXPECT_TRUE(stepsNotArray.hasInput("steps"));

    // The largest index 4294967295 wraps the vertex count to 0.
    Node wrapped = makeMesh("wrapped", {0, 4294967295u, 1, 2}, {{3, 0, 0, 0}});
    // The count is the largest index plus one in 32 bits, so 4294967295 + 1 becomes 0 and is
    // reported as a mesh without indices.
    EXPECT_EQ(wrapped.checkMesh(), String("Mesh 'wrapped': has zero indices."));
    EXPECT_EQ(impl::meshVertexCount(implOf(wrapped)), 0u);
}

TEST_F(MeshCheckTest, ShapesRenderedAsOtherThanMeshPassWhateverTheyHold)
{
    Node box = makeMesh("box", {0, 1, 2, 9}, {{1, 1, 0, 0}});
    // Index 9 needs ten points and the step has one. This failure shows that the later pass comes
    // from renderAs alone.
    EXPECT_FALSE(box.checkMesh().isEmpty());
    ASSERT_TRUE(implOf(box)->input(String("renderAs"))->setString(String("box")));
    EXPECT_TRUE(box.checkMesh().isEmpty());
}

TEST_F(MeshCheckTest, VertexCountReadsOnlyWholePolygonsInsideTheBuffer)
{
    Node mesh = makeMesh("mesh", {0, 1, 2, 3}, {{4, 0, 0, 0}});
    impl::Node* n = implOf(mesh);
    // A node that is not a mesh gives 0, unlike a mesh with an empty buffer.
    EXPECT_EQ(impl::meshVertexCount(implOf(scene.createNode("xform", "x"))), 0u);
    EXPECT_EQ(impl::meshVertexCount(n), 4u);

    // An empty buffer gives 1.
    ASSERT_TRUE(n->input(String("polygons"))->setBuffer(ox::BufRef()));
    EXPECT_EQ(impl::meshVertexCount(n), 1u);

    // Six 32-bit indices: one whole polygon; the two trailing ones are not
    // read, and nothing past the buffer's bytes is.
    const ox::u32 indices[6] = {1, 2, 3, 4, 50, 60};
    ASSERT_TRUE(n->input(String("polygons"))->setBuffer(ox::BufRef(indices, ox::DataType::UInt32, 6)));
    // The 24 bytes hold one 16-byte polygon, whose largest index is 4, giving 5. Reading the
    // trailing 60 would give 61.
    EXPECT_EQ(impl::meshVertexCount(n), 5u);
    // Fewer bytes than one polygon: nothing is read.
    ASSERT_TRUE(n->input(String("polygons"))->setBuffer(ox::BufRef(indices, ox::DataType::UInt32, 3)));
    EXPECT_EQ(impl::meshVertexCount(n), 1u);
}

TEST_F(MeshCheckTest, BuffersOfOtherElementTypesCountByBytes)
{
    // Pos3d points are 24 bytes: each counts as two 12-byte points.
    Node mesh = makeMesh("wide", {0, 1, 2, 3}, {{4, 0, 0, 0}});
    impl::Input* points = implOf(mesh)->findInput(String("steps[0].points"));
    ASSERT_NE(points, nullptr);
    const double wide[6] = {};
    // 2 * 24 = 48 bytes, and 48 / 12 = 4 points, just enough for the indices 0 to 3.
    ASSERT_TRUE(points->setBuffer(ox::BufRef(wide, ox::DataType::Pos3d, 2)));
    EXPECT_TRUE(mesh.checkMesh().isEmpty());
    ASSERT_TRUE(points->setBuffer(ox::BufRef(wide, ox::DataType::Pos3d, 1)));
    // The message reports the converted count: one 24-byte element reads as 2 points.
    EXPECT_EQ(mesh.checkMesh(), String("Mesh 'wide': step 0 has too few points: 2 (need 4)."));
    // Floats: 12 of them make four points.
    const float flat[12] = {};
    ASSERT_TRUE(points->setBuffer(ox::BufRef(flat, ox::DataType::Float, 12)));
    EXPECT_TRUE(mesh.checkMesh().isEmpty());
}

TEST_F(MeshCheckTest, EngineEntryPointsCollectTheFailures)
{
    const std::vector<ox::u32> quad = {0, 1, 2, 3};
    Node good = makeMesh("good", quad, {{4, 0, 0, 0}});
    Node bad = makeMesh("bad", quad, {{3, 0, 0, 0}});
    Node fine = makeMesh("fine", quad, {{4, 4, 0, 0}});
    EXPECT_TRUE(Engine::checkMesh(good).isEmpty());
    EXPECT_EQ(Engine::checkMesh(bad), String("Mesh 'bad': step 0 has too few points: 3 (need 4)."));
    // A null node yields no message, just like a valid mesh.
    EXPECT_TRUE(Engine::checkMesh(Node()).isEmpty());

    NodeVector nodes = scene.findNodes({"good", "bad", "fine"});
    ASSERT_EQ(nodes.size(), 3u);
    const StringVector messages = Engine::checkMeshes(nodes);
    // Only failures add an entry, so positions in the result do not match positions in nodes:
    // entry 0 belongs to "bad", the second node. The name in the text tells which mesh failed.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], String("Mesh 'bad': step 0 has too few points: 3 (need 4)."));
    EXPECT_TRUE(Engine::checkMeshes(NodeVector()).empty());
    EXPECT_TRUE(Engine::checkMeshes(scene.findNodes({"good", "fine"})).empty()) << "all valid: no messages";
}
