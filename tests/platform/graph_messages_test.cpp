// The graph's messages: node added once the node exists and is named, node
// removed while it is still whole, each for the type asked and its derived
// types, time changes once the animated plugs hold the new frame's values,
// and a mesh's output evaluated again when its poly creator changes.
#include "host_fixture.h"

#include <maya/MAnimControl.h>
#include <maya/MCallbackIdArray.h>
#include <maya/MDGMessage.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MNodeMessage.h>
#include <maya/MFloatPointArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using GraphMessages = HostTest;

// What a callback saw: each node's name and how many nodes its colour still fed.
struct Heard {
    // The two lists run in step: each call adds one entry to both, so colourReaders[i] belongs to
    // names[i].
    std::vector<std::string> names;
    std::vector<int> colourReaders;
};

// The client data is the Heard given at registration. It is held by address, so it has to outlive
// the callback.
void onNode(MObject& node, void* clientData)
{
    auto* heard = static_cast<Heard*>(clientData);
    MFnDependencyNode fn(node);
    heard->names.push_back(fn.name().asChar());
    MPlugArray readers;
    // The callback is used for node types without this attribute too. For those the plug is null,
    // the list stays empty and 0 is recorded, which keeps both lists the same length.
    MPlug colour = fn.findPlug("outColor", false);
    if (!colour.isNull())
        colour.connectedTo(readers, false, true);
    heard->colourReaders.push_back(static_cast<int>(readers.length()));
}

TEST_F(GraphMessages, NodeAddedHearsNamedNodesInTheOrderTheyAreMadeUntilRemoved)
{
    Heard every;
    Heard transforms;
    MStatus status;
    // Every node type derives from dependNode, so this callback hears them all, while the next one
    // hears transforms only.
    const MCallbackId all = MDGMessage::addNodeAddedCallback(onNode, "dependNode", &every, &status);
    ASSERT_TRUE(status);
    const MCallbackId onlyTransforms = MDGMessage::addNodeAddedCallback(onNode, "transform", &transforms);
    ASSERT_NE(onlyTransforms, 0u);

    tovra_host::createNode("lambert", "paint");
    // A shape made without a parent gets its transform first.
    tovra_host::createNode("mesh", "ballShape");
    // The transform is heard before the shape under it, and each name is already the final one
    // when the callback runs.
    EXPECT_EQ(every.names, (std::vector<std::string>{"paint", "mesh1", "ballShape"}));
    EXPECT_EQ(transforms.names, (std::vector<std::string>{"mesh1"}));

    ASSERT_TRUE(MMessage::removeCallback(all));
    tovra_host::createNode("lambert", "later");
    EXPECT_EQ(every.names.size(), 3u) << "a removed callback hears nothing";
    EXPECT_TRUE(MMessage::removeCallback(onlyTransforms));
}

TEST_F(GraphMessages, NodeRemovedHearsTheNodeStillConnectedChildrenFirst)
{
    const MObject paint = tovra_host::createNode("lambert", "paint");
    tovra_host::createNode("lambert", "other");
    ASSERT_TRUE(tovra_host::connect("paint.outColor", "other.color"));
    // The camera is made under this transform, so one deletion below takes away two nodes and
    // shows their order.
    const MObject top = tovra_host::createNode("transform", "rig");
    tovra_host::createNode("camera", "rigShape", top);
    Heard heard;
    const MCallbackId id = MDGMessage::addNodeRemovedCallback(onNode, "dependNode", &heard);
    ASSERT_NE(id, 0u);

    ASSERT_TRUE(tovra_host::deleteNode(top));
    EXPECT_EQ(heard.names, (std::vector<std::string>{"rigShape", "rig"}));

    // Registered only after the rig is gone, so the deletion of paint is the one removal it could
    // hear.
    Heard dagOnly;
    const MCallbackId dag = MDGMessage::addNodeRemovedCallback(onNode, "dagNode", &dagOnly);
    ASSERT_TRUE(tovra_host::deleteNode(paint));
    EXPECT_EQ(heard.names.back(), "paint");
    // The one reader is other.color. Had the connections been cut before the message, this would
    // be 0.
    EXPECT_EQ(heard.colourReaders.back(), 1) << "its connections are still there";
    EXPECT_TRUE(dagOnly.names.empty()) << "a shading node is no DAG node";

    MCallbackIdArray ids;
    ids.append(id);
    ids.append(dag);
    // The sum is larger than either registered id, so it matches neither.
    ids.append(id + dag + 100);
    EXPECT_FALSE(MMessage::removeCallbacks(ids)) << "one id was never registered";
    EXPECT_FALSE(MMessage::removeCallback(id)) << "the registered ones went all the same";
    EXPECT_FALSE(MMessage::removeCallback(dag));
}

TEST_F(GraphMessages, EmptyingTheSceneForNewIsNoRemovalOfEachNode)
{
    tovra_host::createNode("lambert", "paint");
    Heard heard;
    const MCallbackId id = MDGMessage::addNodeRemovedCallback(onNode, "dependNode", &heard);
    tovra_host::newScene();
    EXPECT_TRUE(heard.names.empty());
    // Removal still succeeds, so the callback itself outlived the new scene and its silence was
    // not due to having been dropped.
    EXPECT_TRUE(MMessage::removeCallback(id));
}

TEST_F(GraphMessages, AnUnknownNodeTypeIsRefused)
{
    Heard heard;
    MStatus status;
    // An id of 0 stands for a failed registration; the status gives the reason, and a null
    // function gets the same code as an unknown type.
    EXPECT_EQ(MDGMessage::addNodeAddedCallback(onNode, "noSuchType", &heard, &status), 0u);
    EXPECT_EQ(status.statusCode(), MS::kInvalidParameter);
    EXPECT_EQ(MDGMessage::addNodeRemovedCallback(nullptr, "dependNode", &heard, &status), 0u);
    EXPECT_EQ(status.statusCode(), MS::kInvalidParameter);
}

struct TimeHeard {
    std::vector<double> frames;
    std::vector<double> plugValues;
};

// The plug is read inside the callback, so the stored value is what a listener finds at that very
// moment, not what the plug holds once the time change has finished.
void onTime(MTime& time, void* clientData)
{
    auto* heard = static_cast<TimeHeard*>(clientData);
    heard->frames.push_back(time.as(MTime::uiUnit()));
    heard->plugValues.push_back(tovra_host::findPlug("spin.rotateY").asDouble());
}

TEST_F(GraphMessages, TimeChangeFiresOnceTheAnimatedPlugsHoldTheFrame)
{
    tovra_host::createNode("transform", "spin");
    // The keys rise by 10 over 10 frames, one per frame from 0 at frame 1, so frame 6 lies halfway
    // and gives 5.
    ASSERT_TRUE(tovra_host::setAnimation("spin.rotateY", {{1.0, 0.0}, {11.0, 10.0}}));
    TimeHeard heard;
    MStatus status;
    const MCallbackId id = MDGMessage::addTimeChangeCallback(onTime, &heard, &status);
    ASSERT_TRUE(status);

    ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(6.0)));
    ASSERT_EQ(heard.frames.size(), 1u);
    EXPECT_DOUBLE_EQ(heard.frames[0], 6.0);
    EXPECT_DOUBLE_EQ(heard.plugValues[0], 5.0);

    ASSERT_TRUE(MMessage::removeCallback(id));
    MAnimControl::setCurrentTime(MTime(2.0));
    EXPECT_EQ(heard.frames.size(), 1u);
}

// What the shape's attribute callback heard: the message bits and whether
// the plug was its "outMesh".
struct MeshHeard {
    // Has to be filled in before the callback is registered, since each message is compared with
    // it; with a null object here the shape's own outMesh would be counted among the others.
    MObject outMesh;
    std::vector<int> outMeshMessages;
    int others = 0;
};

// The message is a set of bits and is stored whole, so a test can compare the exact combination
// and not just one flag.
void onMeshAttribute(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug&, void* clientData)
{
    auto* heard = static_cast<MeshHeard*>(clientData);
    if (plug.attribute() == heard->outMesh)
        heard->outMeshMessages.push_back(static_cast<int>(message));
    else
        ++heard->others;
}

// For a sphere centred on the origin any vertex lies at the radius, so one point is enough. A mesh
// without points gives 0.0, which matches neither radius the test expects.
double firstPointRadius(const MObject& mesh)
{
    MFloatPointArray points;
    MFnMesh(mesh).getPoints(points);
    if (points.length() == 0)
        return 0.0;
    const MFloatPoint& p = points[0];
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

TEST_F(GraphMessages, APolyCreatorsNewValueEvaluatesTheMeshItFeedsAndTheShapeHearsItsOutMesh)
{
    ASSERT_TRUE(tovra_host::runMel("polySphere -r 1"));
    const MObject shape = tovra_host::findNode("pSphereShape1");
    ASSERT_FALSE(shape.isNull());
    EXPECT_NEAR(firstPointRadius(shape), 1.0, 1e-9);
    MeshHeard heard;
    heard.outMesh = MFnDependencyNode(shape).attribute("outMesh");
    ASSERT_FALSE(heard.outMesh.isNull());
    // Registration takes a non-const MObject reference, so the const shape is copied first.
    MObject node = shape;
    MStatus status;
    const MCallbackId id = MNodeMessage::addAttributeChangedCallback(node, onMeshAttribute, &heard, &status);
    ASSERT_TRUE(status);

    // The value is set on the creator node, not on the shape, so whatever the shape hears has come
    // through the connection between them.
    ASSERT_TRUE(tovra_host::runMel("setAttr polySphere1.radius 2.5"));
    ASSERT_EQ(heard.outMeshMessages.size(), 1u);
    EXPECT_EQ(heard.outMeshMessages[0], MNodeMessage::kAttributeEval | MNodeMessage::kIncomingDirection);
    // The shape answers the new geometry by then.
    EXPECT_NEAR(firstPointRadius(shape), 2.5, 1e-9);

    // Another creator's value leaves this shape alone.
    ASSERT_TRUE(tovra_host::runMel("polyCube"));
    // This creator feeds a different mesh, so the count for the sphere's shape has to stay at 1.
    ASSERT_TRUE(tovra_host::runMel("setAttr polyCube1.width 3"));
    EXPECT_EQ(heard.outMeshMessages.size(), 1u);
    // Covers the whole test: neither the radius change nor the cube made the shape report a plug
    // other than its outMesh.
    EXPECT_EQ(heard.others, 0);
    EXPECT_TRUE(MMessage::removeCallback(id));
}

} // namespace
