// The Exporter object in the stand-in host: the world transform that carries
// the host's unit and Y-up axes into the scene, binding to a scene, naming of
// SDK nodes after host nodes, and the bookkeeping of main nodes, removals and
// restores.

#include <gtest/gtest.h>

#include <maya/MFn.h>

#include <maya/MGlobal.h>

#include "exporter_support.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;

// Exercises the Exporter object by itself: what a new one holds, what reset() and setScene() clear
// or keep, and how host objects map to SDK nodes through createNode, ensureNode and the removal
// calls. The tests read the exporter's public tables directly, because much of the contract is
// which entries survive a call. The world transform is read from the first step of the scene's
// world node and compared with a matrix built from the expected scale. Host units and nodes are
// shared state, so the fixture resets the host before each test.
ox::math::MatT<4, double> worldXform(ox::tovra_sdk::Scene scene)
{
    ox::tovra_sdk::Node world = scene.world(false);
    return world.input(ox::String("steps")).input(u64(0)).input(ox::String("xform")).asMat4();
}

void expectWorldForScale(ox::tovra_sdk::Scene scene, double s)
{
    const ox::math::MatT<4, double> m = worldXform(scene);
    // Read with row vectors, the host's Y axis (0,1,0) becomes (0,0,s) and its Z axis (0,0,1)
    // becomes (0,-s,0), which is a quarter turn about X with a uniform scale. In centimetres s is
    // 0.01. The last row and column stay those of the identity, so nothing is moved.
    const double expected[4][4] = {{s, 0, 0, 0}, {0, 0, s, 0}, {0, -s, 0, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_DOUBLE_EQ(m.m[i][j], expected[i][j]) << "row " << i << " column " << j;
}

class ExporterObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }
    // A forced hash code is host state and not part of the exporter, so it is lifted here even
    // when the test that set it fails halfway.
    void TearDown() override { tovra_host::forceHashCode(std::nullopt); }

    // A host node to hang SDK nodes on (any DAG-less type will do).
    static MObject hostNode(const char* name)
    {
        return tovra_host::createNode("place2dTexture", name);
    }
};

TEST_F(ExporterObject, ANewExporterHoldsDefinitionsAndTheWorldTransformOfTheHostUnit)
{
    Exporter exporter;
    EXPECT_GT(exporter.scene.defCount(), 0u);
    EXPECT_DOUBLE_EQ(exporter.unitScale, linearUnitScale());
    expectWorldForScale(exporter.scene, linearUnitScale());
    EXPECT_TRUE(exporter.exportEmitters);
    EXPECT_FALSE(exporter.skipExported);
    EXPECT_TRUE(exporter.iprCamera.isEmpty());
    EXPECT_EQ(exporter.region.left + exporter.region.right + exporter.region.top + exporter.region.bottom, 0u);
}

TEST_F(ExporterObject, TheWorldFollowsTheHostUnitOnEveryReset)
{
    struct Case {
        const char* unit;
        double metres;
    };
    const Case cases[] = {{"mm", 0.001}, {"cm", 0.01}, {"m", 1.0}, {"in", 0.0254}, {"ft", 0.3048}};
    // One exporter serves all the units, so a scale or world step left over from the previous case
    // would show up as a wrong matrix.
    Exporter exporter;
    for (const Case& c : cases) {
        ASSERT_EQ(MGlobal::executeCommand(MString((std::string("currentUnit -linear ") + c.unit).c_str())), MS::kSuccess)
            << c.unit;
        // A scale that is not positive asks for the host's current linear unit, which is why the
        // command above has to run first.
        ASSERT_EQ(exporter.reset(-1.0), MS::kSuccess) << c.unit;
        EXPECT_DOUBLE_EQ(exporter.unitScale, c.metres) << c.unit;
        expectWorldForScale(exporter.scene, c.metres);
    }
}

TEST_F(ExporterObject, APositiveScaleIsTakenAsGivenAndNanIsNot)
{
    Exporter exporter;
    ASSERT_EQ(exporter.reset(2.0), MS::kSuccess);
    expectWorldForScale(exporter.scene, 2.0);
    // worldMatrix is the exporter's own record of the transform and has to agree with the scene.
    // The corner element stays 1 because the scale applies to the three axes only.
    EXPECT_DOUBLE_EQ(exporter.worldMatrix.m[0][0], 2.0);
    EXPECT_DOUBLE_EQ(exporter.worldMatrix.m[3][3], 1.0);
    // NaN compares false with everything, so it does not count as positive and takes the same
    // route as -1.0. The 2.0 of the previous reset is not kept.
    ASSERT_EQ(exporter.reset(std::nan("")), MS::kSuccess);
    EXPECT_DOUBLE_EQ(exporter.unitScale, linearUnitScale());
}

TEST_F(ExporterObject, BindingTheSceneAlreadyBoundChangesNothing)
{
    Exporter exporter;
    const MObject host = hostNode("keep");
    exporter.createNode(MObjectHandle(host), ox::String("string"));
    exporter.skipExported = true;
    // The 3.0 is ignored as well. Binding the current scene returns success before the scale or
    // the tables are touched, so a caller who wants a new scale has to use reset().
    ASSERT_EQ(exporter.setScene(exporter.scene, 3.0), MS::kSuccess);
    EXPECT_FALSE(exporter.exportedNode(MObjectHandle(host)).isNull());
    EXPECT_TRUE(exporter.skipExported);
    EXPECT_DOUBLE_EQ(exporter.unitScale, linearUnitScale());
}

TEST_F(ExporterObject, BindingAnotherSceneForgetsTheBookkeepingAndKeepsAPositiveScale)
{
    Exporter exporter;
    const MObject host = hostNode("old");
    exporter.createNode(MObjectHandle(host), ox::String("string"));
    exporter.skipExported = true;

    ox::tovra_sdk::Scene other;
    // A new scene starts without definitions, so those counted after the binding must have been
    // put there by setScene.
    ASSERT_EQ(other.defCount(), 0u);
    ASSERT_EQ(exporter.setScene(other, 1.0), MS::kSuccess);
    EXPECT_TRUE(exporter.scene == other);
    EXPECT_GT(other.defCount(), 0u);
    EXPECT_TRUE(exporter.exportedNodes.empty());
    EXPECT_FALSE(exporter.skipExported);
    // The material preview binds at 1.0 whatever the host's unit.
    EXPECT_DOUBLE_EQ(exporter.unitScale, 1.0);
    expectWorldForScale(other, 1.0);

    ox::tovra_sdk::Scene third;
    // The 1.0 of the previous binding does not carry over: each new scene takes the scale passed
    // with it, or the host's unit when that is not positive.
    ASSERT_EQ(exporter.setScene(third, -1.0), MS::kSuccess);
    EXPECT_DOUBLE_EQ(exporter.unitScale, linearUnitScale());
}

TEST_F(ExporterObject, SdkNodesAreNamedAfterTheHostNodeWithTheNamespaceAsPrefix)
{
    struct Case {
        const char* hostName;
        const char* sdkName;
        const char* displayName;
    };
    // Without a namespace no display name is stored: the SDK shows the name.
    const Case cases[] = {{"chair", "chair", "chair"}, {"ns:chair", "ns_chair", "chair"}, {"a:b:c", "a_b_c", "c"}};
    Exporter exporter;
    for (const Case& c : cases) {
        const MObject host = hostNode(c.hostName);
        ASSERT_FALSE(host.isNull()) << c.hostName;
        // Makes sure the host kept the requested name. Had it altered the name, the comparisons
        // below would test something else.
        ASSERT_EQ(std::string(MFnDependencyNode(host).name().asUTF8()), c.hostName);
        const ox::tovra_sdk::Node node = exporter.createNode(MObjectHandle(host), ox::String("string"));
        ASSERT_FALSE(node.isNull()) << c.hostName;
        EXPECT_EQ(std::string(node.name().buf()), c.sdkName);
        EXPECT_EQ(std::string(node.displayName().buf()), c.displayName) << c.hostName;
        EXPECT_TRUE(exporter.exportedNode(MObjectHandle(host)) == node);
        // The lookup takes the host's spelling, colons included, not the SDK name with
        // underscores.
        EXPECT_TRUE(exporter.findNode(ox::String(c.hostName)) == node);
    }
}

TEST_F(ExporterObject, TheFirstNodeRecordedForAnObjectStaysItsMainNode)
{
    Exporter exporter;
    const MObject host = hostNode("lamp");
    const ox::tovra_sdk::Node first = exporter.createNode(MObjectHandle(host), ox::String("string"));
    // A second node for the same host object is created and usable, but it does not displace the
    // first as the answer of exportedNode.
    const ox::tovra_sdk::Node second = exporter.createNode(host, ox::String("string"));
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(host)) == first);

    // An invalid handle is not recorded, so the table keeps its single entry and no node can be
    // found under an empty key.
    exporter.recordNode(MObjectHandle(), second);
    EXPECT_EQ(exporter.exportedNodes.size(), 1u);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle()).isNull());
}

TEST_F(ExporterObject, ATypeTheSdkRefusesRecordsANullNode)
{
    Exporter exporter;
    const MObject host = hostNode("odd");
    LogCapture log;
    const ox::tovra_sdk::Node node = exporter.createNode(MObjectHandle(host), ox::String("not a type!"));
    EXPECT_TRUE(node.isNull());
    // The entry exists although its node is null. Code that reads the table has to test the node
    // as well as the presence of the key.
    EXPECT_NE(exporter.exportedNodes.find(MObjectHandle(host)), nullptr);
}

TEST_F(ExporterObject, ObjectsSharingAHashCodeKeepTheirOwnNodes)
{
    // With one hash code for all objects, the tables can tell entries apart only by comparing the
    // handles themselves. Removing the first entry must also leave the second reachable.
    tovra_host::forceHashCode(42u);
    Exporter exporter;
    const MObject a = hostNode("first");
    const MObject b = hostNode("second");
    const ox::tovra_sdk::Node na = exporter.createNode(MObjectHandle(a), ox::String("string"));
    const ox::tovra_sdk::Node nb = exporter.createNode(MObjectHandle(b), ox::String("string"));
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(a)) == na);
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(b)) == nb);
    EXPECT_TRUE(exporter.removeExportedNode(MObjectHandle(a)));
    EXPECT_TRUE(exporter.exportedNode(MObjectHandle(b)) == nb);
}

TEST_F(ExporterObject, ARemovedNodeKeepsItsNameAndComesBackThroughEnsureNode)
{
    Exporter exporter;
    const MObject host = hostNode("vase");
    const MObjectHandle handle(host);
    // Nothing was exported yet, so the call reports false and must not leave a name behind for a
    // node that never existed.
    EXPECT_FALSE(exporter.removeExportedNode(handle));
    EXPECT_TRUE(exporter.removedNodeNames.empty());

    ox::tovra_sdk::Node node = exporter.createNode(handle, ox::String("string"));
    // The value marks this particular node. Reading "kept" after ensureNode shows that the removed
    // node itself came back with its contents, and not a new one of the same name.
    node.input(ox::String("value")).setString(ox::String("kept"));
    ASSERT_TRUE(exporter.removeExportedNode(handle));
    EXPECT_TRUE(exporter.exportedNode(handle).isNull());
    EXPECT_TRUE(exporter.scene.findNode(ox::String("vase")).isNull());
    ASSERT_NE(exporter.removedNodeNames.find(handle), nullptr);
    EXPECT_EQ(std::string(exporter.removedNodeNames.find(handle)->buf()), "vase");

    const ox::tovra_sdk::Node back = exporter.ensureNode(ox::String("string"), ox::String("vase"), ox::String());
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(std::string(back.input(ox::String("value")).asString().buf()), "kept");
    EXPECT_TRUE(exporter.scene.findNode(ox::String("vase")) == back);
    // Found again by name, not made twice.
    EXPECT_TRUE(exporter.ensureNode(ox::String("string"), ox::String("vase"), ox::String()) == back);
    const ox::tovra_sdk::Node fresh = exporter.ensureNode(ox::String("string"), ox::String("other"), ox::String());
    EXPECT_FALSE(fresh.isNull());
    // ensureNode works by name alone and enters nothing in the table of main nodes, so a restored
    // node is not tied to its host object again.
    EXPECT_TRUE(exporter.exportedNodes.empty());
}

TEST_F(ExporterObject, RemoveObjectTellsInvalidHandlesAndObjectsWithoutNodesApart)
{
    Exporter exporter;
    // Three outcomes are kept apart: an invalid handle is a bad parameter, a valid object without
    // a node is a failure, and a removal that did something is a success. The second removal fails
    // because the first took the entry away.
    EXPECT_EQ(exporter.removeObject(MObjectHandle()), MS::kInvalidParameter);
    const MObject host = hostNode("plain");
    EXPECT_EQ(exporter.removeObject(MObjectHandle(host)), MS::kFailure);
    exporter.createNode(MObjectHandle(host), ox::String("string"));
    EXPECT_EQ(exporter.removeObject(MObjectHandle(host)), MS::kSuccess);
    EXPECT_EQ(exporter.removeObject(MObjectHandle(host)), MS::kFailure);
}

TEST_F(ExporterObject, RemovingAnInstancerLeavesTheMainNodesAlone)
{
    const MObject instancer = tovra_host::createNode("instancer", "particles");
    // The null test comes first, so the function set is queried only on a real object.
    if (instancer.isNull() || !instancer.hasFn(MFn::kInstancer))
        GTEST_SKIP() << "the stand-in makes no instancers";
    Exporter exporter;
    exporter.createNode(MObjectHandle(instancer), ox::String("string"));
    // Success here does not mean that the main node is gone, as it does for other objects. The
    // instancer's entry is still in exportedNodes afterwards.
    EXPECT_EQ(exporter.removeObject(MObjectHandle(instancer)), MS::kSuccess);
    EXPECT_FALSE(exporter.exportedNode(MObjectHandle(instancer)).isNull());
}

TEST_F(ExporterObject, AResetForgetsEverythingButTheInstancerNodes)
{
    Exporter exporter;
    const MObject host = hostNode("gone");
    const MObjectHandle handle(host);
    exporter.createNode(handle, ox::String("string"));
    exporter.removedNodeNames.set(handle, ox::String("x"));
    // Indexing alone creates an empty record, so the table has something for the reset to clear.
    exporter.geometryRecords[handle];
    ox::tovra_sdk::NodeVector made;
    made.push_back(exporter.scene.createNode(ox::String("string"), ox::String("copy1")));
    exporter.instancerNodes.set(ox::String("particles"), made);
    exporter.skipExported = true;

    ASSERT_EQ(exporter.reset(-1.0), MS::kSuccess);
    EXPECT_TRUE(exporter.exportedNodes.empty());
    EXPECT_TRUE(exporter.removedNodeNames.empty());
    EXPECT_TRUE(exporter.pathNodes.empty());
    EXPECT_TRUE(exporter.instancerPaths.empty());
    EXPECT_TRUE(exporter.geometryRecords.empty());
    EXPECT_FALSE(exporter.skipExported);
    // The nodes made for instancers are kept by name across a reset, and the list must still hold
    // its one element, not just an empty entry under the key.
    ASSERT_NE(exporter.instancerNodes.find(ox::String("particles")), nullptr);
    EXPECT_EQ(exporter.instancerNodes.find(ox::String("particles"))->size(), 1u);
}

} // namespace
} // namespace ox::tovra_maya
