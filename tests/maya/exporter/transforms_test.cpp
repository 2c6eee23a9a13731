// Transform export through the stand-in host: instance nodes per DAG path
// with the host's local matrices, the instance chain up to the world, shapes
// instanced under several transforms, the turns of cameras, lights and
// primitives, names, visibility, render flags and channels.
#include "src/exporter/exporter.h"
#include "src/extensions.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <ox/math.h>
#include <ox/string_vector.h>
#include <tovra_host/host.h>
#include <tovra_sdk/handles.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ox::tovra_maya {
namespace {

struct Log {
    std::vector<std::string> lines;
    static void receive(void* context, ox::LogType type, const char* text)
    {
        if (type == ox::LogType::Error || type == ox::LogType::Warning)
            static_cast<Log*>(context)->lines.emplace_back(text);
    }
    Log()
    {
        ox::subscribeLog(this, receive);
        ox::flushStartupMessages();
        lines.clear();
    }
    ~Log() { ox::unsubscribeLog(this); }
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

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

ox::math::Mat4d toMat4(const MMatrix& m)
{
    ox::math::Mat4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m(static_cast<unsigned int>(i), static_cast<unsigned int>(j));
    return r;
}

void expectMatrix(const ox::math::Mat4d& a, const ox::math::Mat4d& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a(i, j), b(i, j), 1e-12) << "element " << i << "," << j;
}

TEST(MatrixProduct, TurnAppliesInTheMatrixOwnSpaceAndKeepsTheTranslation)
{
    ox::math::Mat4d m;
    double v = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m(i, j) = v++;
    const ox::math::Mat3d r = rows3({0, 1, 0, 0, 0, -1, 2, 0, 0});
    const ox::math::Mat4d out = ox::math::mul(r, m);
    // Row 0 = row 1 of m, row 1 = -row 2, row 2 = 2 row 0, row 3 unchanged.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(out(0, j), m(1, j));
        EXPECT_EQ(out(1, j), -m(2, j));
        EXPECT_EQ(out(2, j), 2 * m(0, j));
        EXPECT_EQ(out(3, j), m(3, j));
    }
    expectMatrix(ox::math::mul(rows3({1, 0, 0, 0, 1, 0, 0, 0, 1}), m), m);
}

class TransformExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        if (tovra_host::findNode("defaultRenderGlobals").isNull())
            GTEST_SKIP() << "this host makes no scene";
        extendMayaNodes();
    }

    static void set(const std::string& plug, double value)
    {
        MPlug p = tovra_host::findPlug(plug);
        ASSERT_FALSE(p.isNull()) << plug;
        ASSERT_EQ(p.setValue(value), MS::kSuccess) << plug;
    }

    // A polyCube shape under a new transform of that name.
    static MObject cubeUnder(const std::string& transform, const MObject& parent = MObject::kNullObj)
    {
        const MObject t = tovra_host::createNode("transform", transform, parent);
        const std::string creator = transform + "Creator";
        tovra_host::createNode("polyCube", creator);
        const MObject shape = tovra_host::createNode("mesh", transform + "Shape", t);
        EXPECT_EQ(tovra_host::connect(creator + ".output", transform + "Shape.inMesh"), MS::kSuccess);
        return shape;
    }

    static MDagPath pathOf(const MObject& node)
    {
        MDagPath path;
        MDagPath::getAPathTo(node, path);
        return path;
    }

    static bool lists(tovra_sdk::Node parent, tovra_sdk::Node child)
    {
        tovra_sdk::Input children = parent["children"];
        for (u64 i = 0; i < children.inputCount(); ++i)
            if (children[i].asNode() == child)
                return true;
        return false;
    }

    tovra_sdk::Node node(const char* name) { return exporter.scene.findNode(name); }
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

    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
    tovra_sdk::Node mesh = exporter.exportedNode(shape);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(node("pCube1"));
    ASSERT_TRUE(node("group1"));
    EXPECT_TRUE(lists(node("pCube1"), mesh));
    EXPECT_TRUE(lists(node("group1"), node("pCube1")));
    EXPECT_TRUE(lists(exporter.scene.world(false), node("group1")));
    EXPECT_FALSE(lists(exporter.scene.world(false), node("pCube1")));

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
    EXPECT_EQ(exporter.scene.pathsTo(mesh, true).size(), 2u);

    const tovra_sdk::NodeVector leftNodes = exporter.instanceNodesOf(MFnDagNode(shape).parent(0));
    ASSERT_EQ(leftNodes.size(), 1u);
    EXPECT_TRUE(leftNodes[0] == node("left"));
    EXPECT_TRUE(exporter.exportedTransformNode(right) == node("right"));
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
    EXPECT_EQ(xformOf("pCube1")(3, 2), 0.0);

    exporter.skipExported = false;
    EXPECT_EQ(exporter.updateTransform(transform), MS::kSuccess);
    EXPECT_EQ(xformOf("pCube1")(3, 2), 4.0);
}

TEST_F(TransformExport, CamerasLightsAndRenderPerfectPrimitivesAreTurned)
{
    const ox::math::Mat3d cameraTurn = rows3({1, 0, 0, 0, -1, 0, 0, 0, -1});
    const ox::math::Mat3d primitiveTurn = rows3({1, 0, 0, 0, 0, -1, 0, 1, 0});
    const ox::math::Mat3d none = rows3({1, 0, 0, 0, 1, 0, 0, 0, 1});

    const MObject camera = tovra_host::createNode("transform", "cam");
    tovra_host::createNode("camera", "camShape", camera);
    const MObject light = tovra_host::createNode("transform", "lamp");
    tovra_host::createNode("pointLight", "lampShape", light);
    const MObject perfect = MFnDagNode(cubeUnder("perfect")).parent(0);
    const MObject plain = MFnDagNode(cubeUnder("plain")).parent(0);
    const MObject twoShapes = tovra_host::createNode("transform", "pair");
    tovra_host::createNode("camera", "pairCamShape", twoShapes);
    tovra_host::createNode("pointLight", "pairLampShape", twoShapes);
    const bool hasSwitch = !tovra_host::findPlug("perfectCreator.tovraRenderPerfect").isNull();
    if (hasSwitch)
        set("perfectCreator.tovraRenderPerfect", 1.0);

    struct Case {
        const char* name;
        MObject transform;
        ox::math::Mat3d turn;
    };
    const Case cases[] = {
        {"cam", camera, cameraTurn},
        {"lamp", light, cameraTurn},
        {"perfect", perfect, hasSwitch ? primitiveTurn : none},
        {"plain", plain, none},
        {"pair", twoShapes, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(std::string(c.name) + ".rotateX", 0.3);
        set(std::string(c.name) + ".translateY", 2.0);
        ASSERT_EQ(exporter.exportTransform(pathOf(c.transform)), MS::kSuccess);
        const ox::math::Mat4d local = toMat4(MFnDagNode(c.transform).transformationMatrix());
        expectMatrix(xformOf(c.name), ox::math::mul(c.turn, local));
    }
}

TEST_F(TransformExport, NamespacedTransformsKeepTheirLastSegmentAsDisplayName)
{
    const MObject shape = cubeUnder("ns:geo");
    ASSERT_EQ(exporter.exportMesh(shape), MS::kSuccess);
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
    EXPECT_TRUE(node("pCube1")["renderFlags"].asNode().isNull());
    EXPECT_FALSE(node("pCube1_rflags"));

    set("pCube1.visibility", 0.0);
    if (tovra_host::findPlug("pCube1.tovraCastShadows").isNull())
        GTEST_SKIP() << "the transform class has no render flags in this host";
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
    EXPECT_EQ(exporter.exportChannels(pathOf(MFnDagNode(shape).parent(0)), tovra_sdk::Node()), MS::kSuccess);
    EXPECT_EQ(node("pCube1")["channels"].inputCount(), 1u);
}

TEST_F(TransformExport, RefusedPathsSayWhy)
{
    const MObject shape = cubeUnder("pCube1");
    EXPECT_EQ(exporter.exportTransform(MDagPath()), MS::kFailure);
    EXPECT_EQ(exporter.updateTransform(MDagPath()), MS::kInvalidParameter);
    EXPECT_EQ(exporter.exportInstances(MObjectHandle()), MS::kFailure);
    {
        Log log;
        EXPECT_EQ(exporter.exportTransform(pathOf(shape)), MS::kFailure);
        EXPECT_TRUE(log.has("exportTransform called for non-transform '|pCube1|pCube1Shape'"));
    }
    {
        Log log;
        EXPECT_EQ(exporter.exportChannels(pathOf(MFnDagNode(shape).parent(0)), tovra_sdk::Node()), MS::kFailure);
        EXPECT_TRUE(log.has("Failed to find node for transform '|pCube1'"));
    }
    // A shape without a node of its own has nothing to link.
    EXPECT_EQ(exporter.exportPath(pathOf(shape)), MS::kFailure);
    EXPECT_FALSE(node("pCube1"));
}

} // namespace
} // namespace ox::tovra_maya
