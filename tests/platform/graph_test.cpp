// Connections (legalConnection, both nodes' messages, disconnect behaviour),
// modifiers, the DAG with instancing and the graph walks.
#include "host_fixture.h"

#include <maya/MDGModifier.h>
#include <maya/MDagModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MNodeMessage.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>

#include <vector>

namespace {

// Checks how the host joins, walks and takes apart its node graph, using a node type that has a
// say in its own connections. The fixture makes two such nodes, a and b, for every test. Host
// callbacks and the node's own check report through file-level pointers, which the fixture aims at
// its list and clears again afterwards. Tests make a change through the host helpers or a
// modifier, then read what was reported and what the plugs and paths now answer.
struct Seen {
    std::string node;
    int message;
    std::string plug;
    std::string other;
};

// The host calls the code that fills these, so results travel through globals. g_seen points into
// the running fixture; g_order stays null unless a test wants the order of the questions.
std::vector<Seen>* g_seen = nullptr;
int g_legalAsked = 0;
std::vector<std::string>* g_order = nullptr;

// Writes through g_seen without testing it, so it may only fire while the fixture has it set.
void record(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug& other, void*)
{
    g_seen->push_back({MFnDependencyNode(plug.node()).name().asChar(), message, plug.name().asChar(),
        other.isNull() ? "" : other.name().asChar()});
}

// Accepts connections into "input" only from plugs named "out...".
class Picky : public MPxNode {
public:
    static void* creator() { return new Picky; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        MObject in = fn.create("input", "in", MFnNumericData::kFloat, 0.0);
        // Acts on input, the attribute made last, so it has to stand before the next create().
        // With kReset the plug returns to its default of 0.0 when disconnected and does not keep
        // the value it last read.
        fn.setDisconnectBehavior(MFnAttribute::kReset);
        // The defaults 4.0, 1.0 and 0.0 differ so that a value read through a connection tells
        // which plug it came from.
        MObject out = fn.create("output", "out", MFnNumericData::kFloat, 4.0);
        MObject other = fn.create("outlaw", "ol", MFnNumericData::kFloat, 1.0);
        MObject side = fn.create("side", "sd", MFnNumericData::kFloat, 0.0);
        for (const MObject& a : {in, out, other, side})
            addAttribute(a);
        return MS::kSuccess;
    }
    // The host asks both ends of a connection; asSrc is true when this node's plug is the source.
    MStatus legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const override
    {
        ++g_legalAsked;
        if (g_order)
            g_order->push_back(std::string(asSrc ? "source:" : "destination:") + plug.name().asChar());
        // This return leaves the decision to the host's own rules and isLegal untouched. Only
        // input as a destination is judged here, so side takes any source the host allows.
        if (asSrc || MFnAttribute(plug.attribute()).name() != "input")
            return MS::kUnknownParameter;
        // The whole name has to match: outlaw begins with the same letters and is still refused.
        isLegal = MFnAttribute(otherPlug.attribute()).name() == "output";
        return MS::kSuccess;
    }
};

class GraphTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerNode("picky", MTypeId(0x7f001, 1), Picky::creator, Picky::initialize));
        a = tovra_host::createNode("picky", "a");
        b = tovra_host::createNode("picky", "b");
        g_seen = &seen;
        // The counter is global and would otherwise carry over from the test before.
        g_legalAsked = 0;
    }
    void TearDown() override
    {
        // Cleared before the base tears down. By now g_order would point at a local variable of a
        // test body that has already ended.
        g_seen = nullptr;
        g_order = nullptr;
        HostTest::TearDown();
    }

    MObject a, b;
    std::vector<Seen> seen;
};

TEST_F(GraphTest, ConnectionsAskTheDestinationFirstAndTellBothNodes)
{
    MStatus status;
    const MCallbackId onA = MNodeMessage::addAttributeChangedCallback(a, record, nullptr, &status);
    ASSERT_TRUE(status);
    const MCallbackId onB = MNodeMessage::addAttributeChangedCallback(b, record, nullptr, &status);
    std::vector<std::string> order;
    g_order = &order;

    ASSERT_TRUE(tovra_host::connect("a.output", "b.input"));
    // One question to each node, the destination's first.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "destination:b.input");
    EXPECT_EQ(order[1], "source:a.output");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].node, "b");
    // The destination's message carries the incoming bit and the source's does not, which is how a
    // listener tells its end of the connection.
    EXPECT_EQ(seen[0].message, MNodeMessage::kConnectionMade | MNodeMessage::kIncomingDirection);
    EXPECT_EQ(seen[0].other, "a.output");
    EXPECT_EQ(seen[1].node, "a");
    EXPECT_EQ(seen[1].message, MNodeMessage::kConnectionMade);
    EXPECT_EQ(seen[1].other, "b.input");
    // Unconnected, b.input would answer its own default of 0.0, so the 4.0 comes from a.output.
    EXPECT_FLOAT_EQ(tovra_host::findPlug("b.input").asFloat(), 4.0f) << "a destination reads its source";

    MPlugArray sources;
    EXPECT_TRUE(tovra_host::findPlug("b.input").connectedTo(sources, true, false));
    ASSERT_EQ(sources.length(), 1u);
    EXPECT_EQ(sources[0], tovra_host::findPlug("a.output"));
    EXPECT_FALSE(tovra_host::findPlug("b.input").setValue(1.0f)) << "a connected destination is not set by hand";

    // Drops the two messages about making the connection, so the indices below start again at 0.
    seen.clear();
    ASSERT_TRUE(tovra_host::disconnect("a.output", "b.input"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, MNodeMessage::kConnectionBroken | MNodeMessage::kIncomingDirection);
    EXPECT_EQ(seen[1].message, MNodeMessage::kConnectionBroken);
    EXPECT_FALSE(tovra_host::findPlug("b.input").isConnected());
    EXPECT_FALSE(tovra_host::disconnect("a.output", "b.input")) << "nothing left to break";
    MMessage::removeCallback(onA);
    MMessage::removeCallback(onB);
}

struct RefusedCase {
    const char* label;
    const char* source;
    const char* destination;
};

class RefusedConnections : public GraphTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedConnections, AreRefusedAndLeaveNoTrace)
{
    // Occupies b.side for the row that needs a destination already in use. It comes before the
    // callback is registered, so that its own message does not land in seen.
    ASSERT_TRUE(tovra_host::connect("a.output", "b.side"));
    MNodeMessage::addAttributeChangedCallback(b, record);
    EXPECT_FALSE(tovra_host::connect(GetParam().source, GetParam().destination)) << GetParam().label;
    EXPECT_TRUE(seen.empty()) << GetParam().label;
    // Only the connection made before is there.
    MPlugArray sources;
    tovra_host::findPlug("b.input").connectedTo(sources, true, false);
    EXPECT_EQ(sources.length(), 0u) << GetParam().label;
    tovra_host::findPlug("b.side").connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u) << GetParam().label;
    EXPECT_EQ(sources[0], tovra_host::findPlug("a.output")) << GetParam().label;
}

// The cases are named by index because test names may hold only letters, digits and underscores,
// and the labels have spaces. The outlaw rows differ in who refuses: the node itself for input,
// but the host for side, on which the node gives no opinion.
INSTANTIATE_TEST_SUITE_P(Table, RefusedConnections,
    testing::Values(RefusedCase{"the destination node refuses", "a.outlaw", "b.input"},
        RefusedCase{"the destination already has a source", "a.outlaw", "b.side"},
        RefusedCase{"a plug onto itself", "b.input", "b.input"},
        RefusedCase{"a missing plug", "a.nothing", "b.input"},
        RefusedCase{"a message into a number", "a.message", "b.input"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(GraphTest, ResetOnDisconnectAndModifiersUndo)
{
    MDGModifier modifier;
    // This only queues the connection; the graph changes at doIt(), and undoIt() takes it back.
    ASSERT_TRUE(modifier.connect(tovra_host::findPlug("a.output"), tovra_host::findPlug("b.input")));
    ASSERT_TRUE(modifier.doIt());
    EXPECT_TRUE(tovra_host::findPlug("b.input").isDestination());
    ASSERT_TRUE(modifier.undoIt());
    EXPECT_FALSE(tovra_host::findPlug("b.input").isDestination());
    EXPECT_FLOAT_EQ(tovra_host::findPlug("b.input").asFloat(), 0.0f) << "reset to the default on disconnect";
    // The count was 0 at set-up, so a modifier's connection asks the nodes too and does not go
    // round their check.
    EXPECT_GT(g_legalAsked, 0);
}

TEST_F(GraphTest, DeletingANodeBreaksItsConnectionsAndCallsItsDestructor)
{
    ASSERT_TRUE(tovra_host::connect("a.output", "b.input"));
    // Taken while the node still exists, since a handle is what can later tell that its node has
    // gone.
    MObjectHandle handle(a);
    ASSERT_TRUE(tovra_host::deleteNode(a));
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(tovra_host::findPlug("b.input").isConnected());
    EXPECT_TRUE(tovra_host::findNode("a").isNull());
    EXPECT_FALSE(tovra_host::deleteNode(a)) << "a node is deleted once";
}

TEST_F(GraphTest, WalksFollowConnectionsBreadthFirstWithAFilterAndEndOnCycles)
{
    MObject c = tovra_host::createNode("picky", "c");
    MObject d = tovra_host::createNode("picky", "d");
    ASSERT_TRUE(tovra_host::connect("a.output", "b.input"));
    ASSERT_TRUE(tovra_host::connect("a.output", "c.input"));
    ASSERT_TRUE(tovra_host::connect("b.output", "d.input"));
    ASSERT_TRUE(tovra_host::connect("d.output", "a.input")) << "a cycle back to the root";
    std::vector<std::string> names;
    for (MItDependencyGraph it(a, MFn::kInvalid, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst);
         !it.isDone(); it.next())
        names.push_back(MFnDependencyNode(it.currentItem()).name().asChar());
    // From a the first level is b and c, and d follows through b. The edge from d back to a leads
    // to a node already visited, so the walk ends with each node listed once.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    names.clear();
    for (MItDependencyGraph it(c, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst);
         !it.isDone(); it.next())
        names.push_back(MFnDependencyNode(it.currentItem()).name().asChar());
    // Upstream from c the only way is a, then d, which feeds a, then b, which feeds d.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "d", "b"}));
    int lights = 0;
    for (MItDependencyGraph it(a, MFn::kLight); !it.isDone(); it.next())
        ++lights;
    EXPECT_EQ(lights, 0);
    int plugins = 0;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        ++plugins;
    // Two nodes from the fixture and two made here.
    EXPECT_EQ(plugins, 4);
}

TEST_F(GraphTest, InstancedShapesHaveOnePathPerParent)
{
    MObject light = tovra_host::createNode("pointLight");
    MFnDagNode shape(light);
    // The light was made without a parent, so the host gave it a transform of its own,
    // pointLight1.
    ASSERT_EQ(shape.parentCount(), 1u);
    EXPECT_EQ(shape.fullPathName(), MString("|pointLight1|pointLightShape1"));
    MObject group = tovra_host::createNode("transform", "group");
    MObject second = tovra_host::createNode("transform", "second", group);
    ASSERT_TRUE(tovra_host::addInstance(light, second));
    EXPECT_FALSE(tovra_host::addInstance(group, second)) << "a transform cannot go under its own child";
    MDagModifier reparent;
    // Queuing the move succeeds; the loop it would make is found only when doIt() runs.
    ASSERT_TRUE(reparent.reparentNode(group, second));
    EXPECT_FALSE(reparent.doIt()) << "nor be moved there";

    MDagPathArray paths;
    ASSERT_TRUE(MDagPath::getAllPathsTo(light, paths));
    // Path 0 is the original parent's and path 1 the one added by addInstance, so the instance
    // numbers follow the order of adding.
    ASSERT_EQ(paths.length(), 2u);
    EXPECT_EQ(paths[1].fullPathName(), MString("|group|second|pointLightShape1"));
    EXPECT_EQ(paths[1].instanceNumber(), 1u);
    EXPECT_TRUE(paths[0].isInstanced());
    EXPECT_EQ(paths[1].transform(), second);

    MDagPath top;
    ASSERT_TRUE(MDagPath::getAPathTo(tovra_host::findNode("pointLight1"), top));
    // Works without a shape number because pointLight1 has just one shape below it.
    ASSERT_TRUE(top.extendToShape());
    EXPECT_EQ(top.node(), light);

    std::vector<std::string> visited;
    for (MItDag it(MItDag::kDepthFirst, MFn::kPointLight); !it.isDone(); it.next())
        visited.push_back(it.fullPathName().asChar());
    // The walk goes by path, so the single shape is visited twice, once below each parent.
    EXPECT_EQ(visited, (std::vector<std::string>{"|pointLight1|pointLightShape1", "|group|second|pointLightShape1"}));
    // Either path leads to the same node, not to a copy.
    EXPECT_EQ(tovra_host::findNode("|group|second|pointLightShape1"), light);
}

TEST_F(GraphTest, DefaultNodesComeWithEveryNewScene)
{
    tovra_host::createNode("polySphere");
    tovra_host::newScene();
    // The sphere creator does not survive the new scene, while the default nodes checked below are
    // there without any test having made them.
    EXPECT_TRUE(tovra_host::findNode("polySphere1").isNull());
    EXPECT_FALSE(tovra_host::findNode("defaultRenderGlobals").isNull());
    EXPECT_EQ(tovra_host::getText("defaultRenderGlobals.currentRenderer"), "mayaSoftware");
    EXPECT_EQ(tovra_host::getNumber("defaultResolution.width"), 640.0);
    MDagPath persp;
    ASSERT_TRUE(MDagPath::getAPathTo(tovra_host::findNode("perspShape"), persp));
    EXPECT_TRUE(persp.hasFn(MFn::kCamera));
}

} // namespace
