// Transform export through the stand-in host: instance nodes per DAG path
// with the host's local matrices, the instance chain up to the world, shapes
// instanced under several transforms, the turns of cameras, lights and
// primitives, names, visibility, render flags and channels.
#include "src/exporter/exporter.h"
#include "src/extensions.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <ox/log.h>
#include <ox/math.h>
#include <ox/string_vector.h>
#include <tovra_host/host.h>
#include <tovra_sdk/handles.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace ox::tovra_maya {
namespace {

// Values fill the matrix row by row: the value at count i goes to row i / 3, column i % 3, so the
// fifth value (i = 4) lands at (1, 1). The count is not checked, so callers pass exactly nine.
ox::math::Mat3d rows3(std::initializer_list<double> v)
{
    ox::math::Mat3d r;
    int i = 0;
    for (double x : v) {
        r(i / 3, i % 3) = x;
        ++i;
    }
    return r;
}

// Copies element for element without transposing, so the host's translation stays in row 3, where
// the tests below read it. The casts are there because MMatrix takes unsigned indices.
ox::math::Mat4d toMat4(const MMatrix& m)
{
    ox::math::Mat4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m(static_cast<unsigned int>(i), static_cast<unsigned int>(j));
    return r;
}

// Compares within an absolute 1e-12, which leaves room for rounding in products of rotations.
// EXPECT rather than ASSERT lets one call report each element that differs.
void expectMatrix(const ox::math::Mat4d& a, const ox::math::Mat4d& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a(i, j), b(i, j), 1e-12) << "element " << i << "," << j;
}

TEST(MatrixProduct, TurnAppliesInTheMatrixOwnSpaceAndKeepsTheTranslation)
{
    // Filled with 1 to 16 in row order, so no two elements are equal and a mixed-up row or column
    // shows.
    ox::math::Mat4d m;
    double v = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m(i, j) = v++;
    // Deliberately neither symmetric nor a pure rotation: a transposed matrix or swapped operands
    // would give other rows than the ones checked below.
    const ox::math::Mat3d r = rows3({0, 1, 0, 0, 0, -1, 2, 0, 0});
    // Column 0 of m is 1, 5, 9, 13, so column 0 of the product is 5, -9, 2, 13. The last value is
    // the translation row, which the 3x3 factor must not touch.
    const ox::math::Mat4d out = ox::math::mul(r, m);
    // Row 0 = row 1 of m, row 1 = -row 2, row 2 = 2 row 0, row 3 unchanged.
    for (int j = 0; j < 4; ++j) {
        // Exact comparison is fine here, since small whole numbers and their products are held
        // without rounding.
        EXPECT_EQ(out(0, j), m(1, j));
        EXPECT_EQ(out(1, j), -m(2, j));
        EXPECT_EQ(out(2, j), 2 * m(0, j));
        EXPECT_EQ(out(3, j), m(3, j));
    }
    expectMatrix(ox::math::mul(rows3({1, 0, 0, 0, 1, 0, 0, 0, 1}), m), m);
}

// googletest builds a new fixture object for each test, so the exporter and its records start
// fresh, while the host is process-wide state that SetUp has to reset.
class TransformExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        // Without a scene there are no nodes to export. GTEST_SKIP returns from SetUp at once, so
        // the extension call below is not reached and the test body does not run.
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        extendMayaNodes();
    }

    // Numbers and on/off attributes both go through a double, with 0.0 for off and 1.0 for on. A
    // failed ASSERT leaves this helper only; the calling test records the failure and carries on.
    static void set(const std::string& plug, double value)
    {
        MPlug p = tovra_host::findPlug(plug);
        ASSERT_FALSE(p.isNull()) << plug;
        ASSERT_EQ(p.setValue(value), MS::kSuccess) << plug;
    }

    // A polyCube shape under a new transform of that name.
    static MObject cubeUnder(const std::string& transform, const MObject& parent = MObject::kNullObj)
    {
        // The other names derive from the transform's: "pCube1" gives "pCube1Creator" and
        // "pCube1Shape". Tests build plug names from these, so the suffixes must stay as they are.
        // With the default null parent the transform sits at the top of the scene.
        const MObject t = tovra_host::createNode("transform", transform, parent);
        const std::string creator = transform + "Creator";
        tovra_host::createNode("polyCube", creator);
        const MObject shape = tovra_host::createNode("mesh", transform + "Shape", t);
        // EXPECT is needed because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(tovra_host::connect(creator + ".output", transform + "Shape.inMesh"), MS::kSuccess);
        return shape;
    }

    // For a node with several instances, getAPathTo gives just one of its paths, so callers pass
    // nodes with a single parent chain.
    static MDagPath pathOf(const MObject& node)
    {
        MDagPath path;
        MDagPath::getAPathTo(node, path);
        return path;
    }

    // Looks at direct children only and does not descend. That is what lets a test state that a
    // grandchild is absent from the world's list.
    static bool lists(tovra_sdk::Node parent, tovra_sdk::Node child)
    {
        tovra_sdk::Input children = parent["children"];
        for (u64 i = 0; i < children.inputCount(); ++i)
            if (children[i].asNode() == child)
                return true;
        return false;
    }

    // A name the scene does not hold gives a handle that tests false, which the tests use to check
    // that a node was not made.
    tovra_sdk::Node node(const char* name) { return exporter.scene.findNode(name); }
    // Reads the matrix of the first step, the one place these tests look for a transform's value.
    // The cast selects access by position, as the same operator also takes input names.
    ox::math::Mat4d xformOf(const char* name) { return node(name)["steps"][u64(0)]["xform"].asMat4(); }

    Exporter exporter;
};

TEST_F(TransformExport, ChainRunsFromTheShapeThroughEveryAncestorToTheWorld)
{
    const MObject group = tovra_host::createNode("transform", "group1");
    const MObject shape = cubeUnder("pCube1", group);
    set("pCube1.translateX", 1.0);
    set("pCube1.translateY", 2.0);
    set("group1.rotateY", 0.5);

    // The shape alone is exported; the nodes for pCube1 and group1 must come about as a result of
    // this call.
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    tovra_sdk::Node mesh = exporter.exportedNode(shape);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(node("pCube1"));
    ASSERT_TRUE(node("group1"));
    EXPECT_TRUE(lists(node("pCube1"), mesh));
    EXPECT_TRUE(lists(node("group1"), node("pCube1")));
    EXPECT_TRUE(lists(exporter.scene.world(false), node("group1")));
    // The world may list just the top of the chain. Listing pCube1 there too would give the mesh a
    // second path that misses the group's rotation.
    EXPECT_FALSE(lists(exporter.scene.world(false), node("pCube1")));

    // The expected matrices are the host's local ones. The group's rotation must not be folded
    // into pCube1, since the chain already applies it.
    expectMatrix(xformOf("pCube1"), toMat4(MFnDagNode(MFnDagNode(shape).parent(0)).transformationMatrix()));
    expectMatrix(xformOf("group1"), toMat4(MFnDagNode(group).transformationMatrix()));
    EXPECT_EQ(xformOf("pCube1")(3, 0), 1.0);
    EXPECT_EQ(xformOf("pCube1")(3, 1), 2.0);
    EXPECT_EQ(node("pCube1")["visibility"].asString(), "inherit");
}

TEST_F(TransformExport, AShapeInstancedUnderTwoTransformsHasOneNodeAndTwoParents)
{
    const MObject shape = cubeUnder("left");
    const MObject right = tovra_host::createNode("transform", "right");
    // The one shape now has two DAG paths, through "left" and through "right". The export must
    // make an instance node for each path but share a single mesh node.
    ASSERT_EQ(tovra_host::addInstance(shape, right), MS::kSuccess);
    set("right.translateX", 5.0);

    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    tovra_sdk::Node mesh = exporter.exportedNode(shape);
    ASSERT_TRUE(node("left"));
    ASSERT_TRUE(node("right"));
    EXPECT_TRUE(lists(node("left"), mesh));
    EXPECT_TRUE(lists(node("right"), mesh));
    EXPECT_TRUE(lists(exporter.scene.world(false), node("left")));
    EXPECT_TRUE(lists(exporter.scene.world(false), node("right")));
    EXPECT_EQ(xformOf("right")(3, 0), 5.0);
    // One path runs through each transform; an extra link anywhere in the chain would raise this
    // count.
    EXPECT_EQ(exporter.scene.pathsTo(mesh, true).size(), 2u);

    // Asked with the transform, not the shape: "left" has a single DAG path, so a single instance
    // node comes back.
    const tovra_sdk::NodeVector leftNodes = exporter.instanceNodesOf(MFnDagNode(shape).parent(0));
    ASSERT_EQ(leftNodes.size(), 1u);
    EXPECT_TRUE(leftNodes[0] == node("left"));
    EXPECT_TRUE(exporter.exportedTransformNode(right) == node("right"));
    // A shape's handle and an empty handle both give a null node rather than an error, so callers
    // have to test the result.
    EXPECT_TRUE(exporter.exportedTransformNode(shape).isNull());
    EXPECT_TRUE(exporter.exportedTransformNode(MObjectHandle()).isNull());

    // A second whole export links nothing twice.
    exporter.skipExported = true;
    ASSERT_EQ(exporter.exportInstances(shape), MS::kSuccess);
    EXPECT_EQ(node("left")["children"].inputCount(), 1u);
    EXPECT_EQ(exporter.scene.pathsTo(mesh, true).size(), 2u);
}

TEST_F(TransformExport, WholeSceneModeKeepsAnExportedPathInteractiveModeRewritesIt)
{
    const MObject shape = cubeUnder("pCube1");
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    const MDagPath transform = pathOf(MFnDagNode(shape).parent(0));
    set("pCube1.translateZ", 4.0);

    exporter.skipExported = true;
    EXPECT_EQ(exporter.exportTransform(transform), MS::kSuccess);
    // The move to 4 came after the first export, so a 0 here shows the path was skipped, although
    // the call still reports success.
    EXPECT_EQ(xformOf("pCube1")(3, 2), 0.0);

    exporter.skipExported = false;
    EXPECT_EQ(exporter.updateTransform(transform), MS::kSuccess);
    EXPECT_EQ(xformOf("pCube1")(3, 2), 4.0);
}

TEST_F(TransformExport, CamerasLightsAndRenderPerfectPrimitivesAreTurned)
{
    // A half turn about X: Y and Z change sign. Expected for a transform that holds a single
    // camera or light.
    const ox::math::Mat3d cameraTurn = rows3({1, 0, 0, 0, -1, 0, 0, 0, -1});
    // A quarter turn about X. With row vectors, row 1 sends Y to -Z and row 2 sends Z to Y; the
    // transpose would turn the other way.
    const ox::math::Mat3d primitiveTurn = rows3({1, 0, 0, 0, 0, -1, 0, 1, 0});
    const ox::math::Mat3d none = rows3({1, 0, 0, 0, 1, 0, 0, 0, 1});

    const MObject camera = tovra_host::createNode("transform", "cam");
    tovra_host::createNode("camera", "camShape", camera);
    const MObject light = tovra_host::createNode("transform", "lamp");
    tovra_host::createNode("pointLight", "lampShape", light);
    const MObject perfect = MFnDagNode(cubeUnder("perfect")).parent(0);
    const MObject plain = MFnDagNode(cubeUnder("plain")).parent(0);
    // A camera or a light alone would be turned, but a transform holding both shapes is expected
    // to keep its plain matrix.
    const MObject twoShapes = tovra_host::createNode("transform", "pair");
    tovra_host::createNode("camera", "pairCamShape", twoShapes);
    tovra_host::createNode("pointLight", "pairLampShape", twoShapes);
    set("perfectCreator.tovraRenderPerfect", 1.0);

    struct Case {
        const char* name;
        MObject transform;
        ox::math::Mat3d turn;
    };
    const Case cases[] = {
        {"cam", camera, cameraTurn},
        {"lamp", light, cameraTurn},
        {"perfect", perfect, primitiveTurn},
        {"plain", plain, none},
        {"pair", twoShapes, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(std::string(c.name) + ".rotateX", 0.3);
        set(std::string(c.name) + ".translateY", 2.0);
        ASSERT_EQ(exporter.exportTransform(pathOf(c.transform)), MS::kSuccess);
        const ox::math::Mat4d local = toMat4(MFnDagNode(c.transform).transformationMatrix());
        // The turn goes on the left, in the transform's own space, so the translation row stays
        // (0, 2, 0) for turned and unturned cases alike.
        expectMatrix(xformOf(c.name), ox::math::mul(c.turn, local));
    }
}

TEST_F(TransformExport, NamespacedTransformsKeepTheirLastSegmentAsDisplayName)
{
    const MObject shape = cubeUnder("ns:geo");
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    // The colon becomes an underscore in the node's name, while the display name drops the
    // namespace.
    tovra_sdk::Node instance = node("ns_geo");
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance.displayName(), "geo");
    EXPECT_TRUE(exporter.pathNode(pathOf(MFnDagNode(shape).parent(0))) == instance);
}

TEST_F(TransformExport, HiddenPathsAndRenderFlags)
{
    const MObject shape = cubeUnder("pCube1");
    const MDagPath transform = pathOf(MFnDagNode(shape).parent(0));
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    // With all flags at their defaults no flags node is made at all; the first flag switched off
    // creates it.
    EXPECT_TRUE(node("pCube1")["renderFlags"].asNode().isNull());
    EXPECT_FALSE(node("pCube1_rflags"));

    set("pCube1.visibility", 0.0);
    set("pCube1.tovraCastShadows", 0.0);
    ASSERT_EQ(exporter.updateTransform(transform), MS::kSuccess);
    EXPECT_EQ(node("pCube1")["visibility"].asString(), "hidden");
    tovra_sdk::Node flags = node("pCube1_rflags");
    ASSERT_TRUE(flags);
    EXPECT_TRUE(node("pCube1")["renderFlags"].asNode() == flags);
    EXPECT_FALSE(flags["castShadows"].asBool());
    EXPECT_TRUE(flags["visibleToCamera"].asBool());

    // The same flags node is reused, and all flags on again empties the input.
    set("pCube1.tovraVisibleToCamera", 0.0);
    ASSERT_EQ(exporter.updateTransform(transform), MS::kSuccess);
    EXPECT_TRUE(node("pCube1")["renderFlags"].asNode() == flags);
    EXPECT_FALSE(flags["visibleToCamera"].asBool());
    // Counts the flags nodes in the whole scene, so a second update that made a new node instead
    // of reusing the first would show here.
    EXPECT_EQ(exporter.scene.nodes(ox::StringVector{ox::String("renderFlags")}, false).size(), 1u);

    set("pCube1.tovraVisibleToCamera", 1.0);
    set("pCube1.tovraCastShadows", 1.0);
    set("pCube1.visibility", 1.0);
    ASSERT_EQ(exporter.updateTransform(transform), MS::kSuccess);
    EXPECT_TRUE(node("pCube1")["renderFlags"].asNode().isNull());
    EXPECT_EQ(node("pCube1")["visibility"].asString(), "inherit");
}

TEST_F(TransformExport, ChannelsWithoutTexturesKeepOneEmptyElement)
{
    const MObject shape = cubeUnder("pCube1");
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    tovra_sdk::Input channels = node("pCube1")["channels"];
    ASSERT_EQ(channels.inputCount(), 1u);
    EXPECT_EQ(channels[u64(0)]["channel"].asString(), "");
    EXPECT_TRUE(channels[u64(0)]["texture"].asNode().isNull());
    // A null node argument makes the call look the instance node up from the path. The repeat must
    // not append a second empty element.
    EXPECT_EQ(exporter.exportChannels(pathOf(MFnDagNode(shape).parent(0)), tovra_sdk::Node()), MS::kSuccess);
    EXPECT_EQ(node("pCube1")["channels"].inputCount(), 1u);
}

TEST_F(TransformExport, RefusedPathsSayWhy)
{
    const MObject shape = cubeUnder("pCube1");
    EXPECT_EQ(exporter.exportTransform(MDagPath()), MS::kFailure);
    // The two entry points answer an empty path with different codes, so the checks are kept exact
    // rather than just "not success".
    EXPECT_EQ(exporter.updateTransform(MDagPath()), MS::kInvalidParameter);
    EXPECT_EQ(exporter.exportInstances(MObjectHandle()), MS::kFailure);
    {
        // Each capture has its own scope, so a message logged by one call cannot satisfy the check
        // of the other.
        test_support::LogCapture log;
        EXPECT_EQ(exporter.exportTransform(pathOf(shape)), MS::kFailure);
        EXPECT_TRUE(log.has("exportTransform called for non-transform '|pCube1|pCube1Shape'"));
    }
    {
        test_support::LogCapture log;
        EXPECT_EQ(exporter.exportChannels(pathOf(MFnDagNode(shape).parent(0)), tovra_sdk::Node()), MS::kFailure);
        EXPECT_TRUE(log.has("Failed to find node for transform '|pCube1'"));
    }
    // A shape without a node of its own has nothing to link.
    EXPECT_EQ(exporter.exportPath(pathOf(shape)), MS::kFailure);
    // The refusal has to come before the parent's instance node is made, otherwise an empty pCube1
    // would be left in the scene.
    EXPECT_FALSE(node("pCube1"));
}

// The transform export hands the mesh's record to the material assignment:
// a cube with faces in two shading groups gets the dominant material and a
// per-face entry for the rest.
TEST_F(TransformExport, FacesInTwoShadingGroupsReachTheInstanceNode)
{
    const MObject shape = cubeUnder("pCube1");
    MDagPath shapePath = pathOf(shape);
    auto group = [&](const std::string& shader) {
        tovra_host::createNode("lambert", shader);
        MFnSet fn;
        // kRenderableOnly makes the set a shading group, which has the surfaceShader plug
        // connected next. The host picks the set's name, so it is read back from the node.
        const MObject sg = fn.create(MSelectionList(), MFnSet::kRenderableOnly);
        EXPECT_EQ(tovra_host::connect(shader + ".outColor", std::string(MFnDependencyNode(sg).name().asUTF8()) +
                                                             ".surfaceShader"),
                  MS::kSuccess);
        return sg;
    };
    auto addFaces = [&](const MObject& sg, std::initializer_list<int> faces) {
        MFnSingleIndexedComponent component;
        const MObject members = component.create(MFn::kMeshPolygonComponent);
        for (int f : faces)
            component.addElement(f);
        EXPECT_EQ(MFnSet(sg).addMember(shapePath, members), MS::kSuccess);
    };
    const MObject most = group("most");
    const MObject rest = group("rest");
    // A default cube has six faces, so this splits them four to two and makes "most" the dominant
    // material.
    addFaces(most, {0, 1, 2, 3});
    addFaces(rest, {4, 5});

    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    tovra_sdk::Node instance = node("pCube1");
    const tovra_sdk::Node mostMaterial = exporter.exportedNode(tovra_host::findNode("most"));
    const tovra_sdk::Node restMaterial = exporter.exportedNode(tovra_host::findNode("rest"));
    ASSERT_TRUE(mostMaterial);
    ASSERT_TRUE(restMaterial);
    EXPECT_TRUE(instance["material"].asNode() == mostMaterial);
    tovra_sdk::Input materials = instance["materials"];
    // The dominant material sits in the "material" input and is not repeated here, which leaves
    // one entry holding faces 4 and 5.
    ASSERT_EQ(materials.inputCount(), 1u);
    EXPECT_TRUE(materials[u64(0)]["material"].asNode() == restMaterial);
    const ox::BufRef faces = materials[u64(0)]["indices"].asBuffer();
    ASSERT_EQ(faces.count, 2u);
    EXPECT_EQ(*reinterpret_cast<const u32*>(faces.element(0)), 4u);
    EXPECT_EQ(*reinterpret_cast<const u32*>(faces.element(1)), 5u);
}

// A texture reading a UV set through a chooser and a placement node becomes
// one (set, texture) pair of the instance node's channels.
TEST_F(TransformExport, TexturesReadingAUvSetBecomeChannelPairs)
{
    MFnTypedAttribute typed;
    // Gives place2dTexture a string attribute that the mesh's uvSetName can connect to, so a node
    // of that type can play the chooser.
    MNodeClass("place2dTexture").addExtensionAttribute(typed.create("uvSetChoice", "usc", MFnData::kString,
                                                                    MFnStringData().create("")));
    const MObject shape = cubeUnder("pCube1");
    tovra_host::createNode("place2dTexture", "chooser");
    tovra_host::createNode("place2dTexture", "placement");
    const MObject file = tovra_host::createNode("file", "checkerFile");
    // Connected to nothing, so it must not turn up among the users of the UV set.
    tovra_host::createNode("file", "unexported");
    ASSERT_EQ(tovra_host::connect("pCube1Shape.uvSet[0].uvSetName", "chooser.uvSetChoice"), MS::kSuccess);
    ASSERT_EQ(tovra_host::connect("chooser.outUV", "placement.uvCoord"), MS::kSuccess);
    ASSERT_EQ(tovra_host::connect("placement.outUV", "checkerFile.uvCoord"), MS::kSuccess);
    MStatus counted;
    EXPECT_EQ(tovra_host::findPlug("pCube1Shape.uvSet").numConnectedChildren(&counted), 1u);
    ASSERT_EQ(counted, MS::kSuccess);

    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    const GeometryRecord* record = exporter.geometryRecords.find(shape);
    ASSERT_NE(record, nullptr);
    const ox::ds::Vector<MObjectHandle>* users = record->uvSetUsers.find(ox::String("map1"));
    ASSERT_NE(users, nullptr);
    // The walk goes from the mesh through chooser and placement to the file node; the two nodes in
    // between are passed through and not recorded as users.
    ASSERT_EQ(users->size(), 1u);
    EXPECT_TRUE((*users)[0] == MObjectHandle(file));

    // Only textures with an SDK node are listed.
    tovra_sdk::Input channels = node("pCube1")["channels"];
    EXPECT_EQ(channels.inputCount(), 1u);
    EXPECT_EQ(channels[u64(0)]["channel"].asString(), "");

    // Gives the file texture its SDK node. The next channel export then fills the empty element
    // with the pair, so the count stays at 1.
    const tovra_sdk::Node texture = exporter.createNode(MObjectHandle(file), "fileTexture");
    ASSERT_TRUE(texture);
    ASSERT_EQ(exporter.exportChannels(pathOf(MFnDagNode(shape).parent(0)), tovra_sdk::Node()), MS::kSuccess);
    channels = node("pCube1")["channels"];
    ASSERT_EQ(channels.inputCount(), 1u);
    EXPECT_EQ(channels[u64(0)]["channel"].asString(), "map1");
    EXPECT_TRUE(channels[u64(0)]["texture"].asNode() == texture);
}

} // namespace
} // namespace ox::tovra_maya
