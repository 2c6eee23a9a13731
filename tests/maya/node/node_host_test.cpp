// The node base in the stand-in host: the value an input held is back after a
// connection into it is broken, and a node named from a pattern runs the
// added-to-model MEL hook once, with its name escaped. Skipped while the
// stand-in has no node and attribute behaviour.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "src/node.h"
#include "src/node_attributes.h"
#include "support/host_support.h"

namespace ox::tovra_maya::nodes {
namespace {

// The attribute handles are static because Maya creates attributes once per node type:
// memoryInitialize fills them, and src and dst share them. A test that needs the attribute object
// and not a plug, such as the dirtyImagePath calls, takes it from here.
struct Attrs {
    static inline MObject color, real, integer, flag, uv, text, choice, outColor, outReal, outInt, outBool, outUv,
        outText;
};

// Gives the inputs, apart from mode, an output of the same kind, so that a test can connect src to
// dst without a type conversion. Nothing is declared to affect the outputs, so they stay at their
// defaults.
MStatus memoryInitialize()
{
    const MObject none;
    Attrs::color = addColorAttribute(nullptr, "tint", "Tint", none, true, false, nullptr, 0.5, 0.5, 0.5);
    Attrs::real = addRealAttribute(nullptr, "amount", "Amount", none, true, false, nullptr, 1, 0, 10, 0, 10);
    Attrs::integer = addIntAttribute(nullptr, "count", "Count", none, true, false, nullptr, 1, 0, 10, 0, 10);
    Attrs::flag = addBoolAttribute(nullptr, "enabled", "Enabled", none, true, false, nullptr, false);
    // uvCoord is one of the long names that shortAttributeName shortens, here to "uv", so this
    // input shows which of the two names the saved values are keyed by.
    Attrs::uv = addVec2Attribute(nullptr, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    Attrs::text = addStringAttribute(nullptr, "label", "Label", none, true, false, nullptr, "default");
    Attrs::choice =
        addEnumAttribute(nullptr, "mode", "Mode", none, true, false, nullptr, "a", {"a", "b"}, {"A", "B"});
    Attrs::outColor = addColorAttribute(nullptr, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);
    // The outputs default to zero, false or empty, while the tests give the inputs other values. A
    // value left behind by a connection therefore cannot pass for a restored one.
    Attrs::outReal = addRealAttribute(nullptr, "outAmount", "Out Amount", none, false, false, nullptr, 0, 0, 1, 0, 1);
    Attrs::outInt = addIntAttribute(nullptr, "outCount", "Out Count", none, false, false, nullptr, 0, 0, 1, 0, 1);
    Attrs::outBool = addBoolAttribute(nullptr, "outEnabled", "Out Enabled", none, false, false, nullptr, false);
    Attrs::outUv = addVec2Attribute(nullptr, "outUv", "Out UV", none, false, false, nullptr, 0, 0);
    Attrs::outText = addStringAttribute(nullptr, "outLabel", "Out Label", none, false, false, nullptr, "");
    return MS::kSuccess;
}

// Adds the two type names and a creator but no behaviour, so what the tests observe comes from
// Node itself.
class MemoryNode : public Node {
public:
    static void* creator() { return new MemoryNode; }
    MString engineTypeName() const override { return "memory"; }
    MString mayaTypeName() const override { return "tovraMemoryProbe"; }
};

class NodeInHost : public ::testing::Test {
protected:
    // The type must be defined before createNode can make it, and newScene must come before the
    // nodes, since it clears away those of the test before and frees the names src and dst. A skip
    // or a failed assertion here also keeps the test body from running.
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in host does not create attributes yet";
        test_support::defineOnce("tovraMemoryProbe", MTypeId(0x7ff002u), MemoryNode::creator, memoryInitialize);
        tovra_host::newScene();
        source = tovra_host::createNode("tovraMemoryProbe", "src");
        target = tovra_host::createNode("tovraMemoryProbe", "dst");
        ASSERT_FALSE(source.isNull());
        ASSERT_FALSE(target.isNull());
    }

    // Looks on dst, the node whose inputs are connected and restored; src is reached through its
    // path in the connect calls.
    MPlug plug(const char* name) const { return MFnDependencyNode(target).findPlug(MString(name), true); }

    MObject source;
    MObject target;
};

TEST_F(NodeInHost, AColourInputGetsItsValueBackWhenTheConnectionBreaks)
{
    MPlug tint = plug("tint");
    tint.child(0).setValue(0.2f);
    tint.child(1).setValue(0.4f);
    tint.child(2).setValue(0.6f);
    ASSERT_EQ(tovra_host::connect("src.outColor", "dst.tint"), MS::kSuccess);
    ASSERT_EQ(tovra_host::disconnect("src.outColor", "dst.tint"), MS::kSuccess);
    EXPECT_FLOAT_EQ(tint.child(0).asFloat(), 0.2f);
    EXPECT_FLOAT_EQ(tint.child(1).asFloat(), 0.4f);
    EXPECT_FLOAT_EQ(tint.child(2).asFloat(), 0.6f);
}

// Covers the float, integer, boolean and two-component inputs, each set away from both its default
// and its source's value.
TEST_F(NodeInHost, SingleNumericInputsAndUvsComeBackToo)
{
    plug("amount").setValue(7.5f);
    plug("count").setValue(9);
    plug("enabled").setValue(true);
    MPlug uv = plug("uvCoord");
    uv.child(0).setValue(0.25f);
    uv.child(1).setValue(0.75f);

    struct Link {
        const char* from;
        const char* to;
    };
    const Link links[] = {{"src.outAmount", "dst.amount"}, {"src.outCount", "dst.count"},
        {"src.outEnabled", "dst.enabled"}, {"src.outUv", "dst.uvCoord"}};
    // The values are checked after the last link is broken, so restoring one input must not
    // disturb another that was restored before it.
    for (const Link& link : links) {
        ASSERT_EQ(tovra_host::connect(link.from, link.to), MS::kSuccess) << link.to;
        ASSERT_EQ(tovra_host::disconnect(link.from, link.to), MS::kSuccess) << link.to;
    }
    EXPECT_FLOAT_EQ(plug("amount").asFloat(), 7.5f);
    EXPECT_EQ(plug("count").asInt(), 9);
    EXPECT_TRUE(plug("enabled").asBool());
    EXPECT_FLOAT_EQ(uv.child(0).asFloat(), 0.25f);
    EXPECT_FLOAT_EQ(uv.child(1).asFloat(), 0.75f);

    // Restoring does not remove the record: after the disconnect the node still holds an entry for
    // the input. find answers null when there is none.
    auto* node = dynamic_cast<Node*>(MFnDependencyNode(target).userNode());
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->savedPlugValues().find(ox::String("amount")), nullptr);
    EXPECT_NE(node->savedPlugValues().find(ox::String("uv")), nullptr); // keyed by the short name
}

// Strings get no saved record. The test checks the absence of that record, not the text that label
// holds after the disconnect.
TEST_F(NodeInHost, TextInputsAreLeftToTheHostsResetOnDisconnect)
{
    plug("label").setValue(MString("mine"));
    plug("mode").setValue(MString("b"));
    ASSERT_EQ(tovra_host::connect("src.outLabel", "dst.label"), MS::kSuccess);
    ASSERT_EQ(tovra_host::disconnect("src.outLabel", "dst.label"), MS::kSuccess);
    auto* node = dynamic_cast<Node*>(MFnDependencyNode(target).userNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->savedPlugValues().find(ox::String("label")), nullptr);
    // The source's output was not the destination of anything: nothing saved there.
    auto* src = dynamic_cast<Node*>(MFnDependencyNode(source).userNode());
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->savedPlugValues().empty());
}

// The second connection has to replace the record of the first. If the first were kept, 2.0 would
// come back in place of 3.0.
TEST_F(NodeInHost, ALaterConnectionSavesTheValueOfItsOwnTime)
{
    plug("amount").setValue(2.0f);
    ASSERT_EQ(tovra_host::connect("src.outAmount", "dst.amount"), MS::kSuccess);
    ASSERT_EQ(tovra_host::disconnect("src.outAmount", "dst.amount"), MS::kSuccess);
    plug("amount").setValue(3.0f);
    ASSERT_EQ(tovra_host::connect("src.outAmount", "dst.amount"), MS::kSuccess);
    ASSERT_EQ(tovra_host::disconnect("src.outAmount", "dst.amount"), MS::kSuccess);
    EXPECT_FLOAT_EQ(plug("amount").asFloat(), 3.0f);
}

TEST_F(NodeInHost, DirtyingAnInputAlsoDirtiesTheMessagePlugButMessageItselfAddsNothing)
{
    auto* node = dynamic_cast<Node*>(MFnDependencyNode(target).userNode());
    ASSERT_NE(node, nullptr);
    // The array is still empty after the first call, so the length of 1 further down counts what
    // dirtyImageNode added and nothing else.
    MPlugArray affected;
    EXPECT_EQ(dirtyAlongMessage(*node, plug("message"), affected), MS::kSuccess);
    EXPECT_EQ(affected.length(), 0u);

    // Starts as true so that the false expected below proves the call wrote the flag.
    bool imageInputChanged = true;
    dirtyImageNode(*node, plug("amount"), affected, imageInputChanged);
    EXPECT_FALSE(imageInputChanged);
    ASSERT_EQ(affected.length(), 1u);
    EXPECT_TRUE(affected[0] == plug("message"));

    // The attribute passed first is the one that counts as the path: a dirty amount matches it and
    // adds the message plug, while a dirty count matches neither it nor the two null attributes
    // and adds nothing.
    MPlugArray viaPath;
    dirtyImagePath(*node, Attrs::real, MObject(), MObject(), plug("amount"), viaPath);
    ASSERT_EQ(viaPath.length(), 1u);
    MPlugArray unrelated;
    dirtyImagePath(*node, Attrs::real, MObject(), MObject(), plug("count"), unrelated);
    EXPECT_EQ(unrelated.length(), 0u);
}

// Keeps the queued commands that start with the hook's name, since rfind with position 0 matches
// at the start alone. Other idle commands are ignored, so the tests can compare the whole list.
std::vector<std::string> addedToModelCalls()
{
    std::vector<std::string> calls;
    for (const std::string& command : tovra_host::pendingIdleCommands())
        if (command.rfind("tovraOnNodeAddedToModel", 0) == 0)
            calls.push_back(command);
    return calls;
}

// The "#" marks the pattern name. The first rename to a real name queues the call, and the second
// must neither add another nor change the queued text, so the list still holds tovraMemoryProbe7.
TEST_F(NodeInHost, APatternNameFollowedByARealNameQueuesOneCall)
{
    // SetUp has already created two nodes, so the queue is pumped first to leave the commands of
    // this test's own node.
    tovra_host::pumpEvents();
    const MObject node = tovra_host::createNode("tovraMemoryProbe", "tovraMemoryProbe#");
    ASSERT_FALSE(node.isNull());
    ASSERT_EQ(tovra_host::rename(node, "tovraMemoryProbe7"), MS::kSuccess);
    ASSERT_EQ(tovra_host::rename(node, "renamedLater"), MS::kSuccess);
    EXPECT_EQ(addedToModelCalls(), (std::vector<std::string>{"tovraOnNodeAddedToModel \"tovraMemoryProbe7\""}));
}

// Without a "#" in its first name, neither the creation nor the later rename counts as being added
// to the model.
TEST_F(NodeInHost, ANodeNeverNamedFromAPatternQueuesNothing)
{
    tovra_host::pumpEvents();
    const MObject node = tovra_host::createNode("tovraMemoryProbe", "plain");
    ASSERT_EQ(tovra_host::rename(node, "plainAgain"), MS::kSuccess);
    EXPECT_TRUE(addedToModelCalls().empty());
}

// The quote in odd"name must reach the command with a backslash before it, or the MEL string would
// end after odd.
TEST_F(NodeInHost, TheNameInTheMelCallIsEscaped)
{
    tovra_host::pumpEvents();
    const MObject node = tovra_host::createNode("tovraMemoryProbe", "probe#");
    if (tovra_host::rename(node, "odd\"name") != MS::kSuccess)
        GTEST_SKIP() << "the stand-in refuses the name";
    EXPECT_EQ(addedToModelCalls(), (std::vector<std::string>{"tovraOnNodeAddedToModel \"odd\\\"name\""}));
}

} // namespace
} // namespace ox::tovra_maya::nodes
