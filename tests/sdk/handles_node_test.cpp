// Node and path handles: what an empty handle answers, the const and non-const
// input lookups, and forwarding of a representative set of operations.

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

using Mat4d = ox::math::MatT<4, double>;

// GoogleTest builds a new fixture for each test, so a node, input or output added in one test is
// absent from the next.
class NodeHandle : public ::testing::Test {
protected:
    // The definitions must be loaded before make() can create an xform or a mesh. A fatal failure
    // in SetUp makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_TRUE(implOf(scene)->loadDefs(String())); }

    Node make(const char* type, const char* name) { return scene.createNode(type, name); }

    Scene scene;
};

} // namespace

// Every call goes through a default-constructed handle, so each method has to answer for a missing
// node itself: false, zero, an empty handle, an empty string or an empty list.
TEST(NodeHandleEmpty, EveryMethodGivesTheEmptyResult)
{
    Node node;
    // The const reference selects the const overload of input(). Both overloads must give an empty
    // input here, although on a real node the non-const one creates an input.
    const Node& constNode = node;
    LogCapture log;
    EXPECT_FALSE(node.createInput("a", AttrType::Int));
    EXPECT_FALSE(node.createArray("a", AttrType::Int));
    EXPECT_FALSE(node.hasInput("a"));
    // The cast picks the index overload. A plain literal 0 would also convert to a null const
    // char*.
    EXPECT_FALSE(node.hasInput(u64(0)));
    EXPECT_EQ(node.inputCount(), 0u);
    EXPECT_FALSE(node.input("a"));
    EXPECT_FALSE(constNode.input("a"));
    EXPECT_FALSE(node[u64(0)]);
    EXPECT_FALSE(node.removeInput("a"));
    EXPECT_FALSE(node.removeLastInput());
    EXPECT_FALSE(node.clearInputs());
    EXPECT_FALSE(node.unsubscribeAll());
    EXPECT_FALSE(node.meta());
    EXPECT_FALSE(node.scene());
    EXPECT_EQ(node.hash(), 0u);
    EXPECT_FALSE(node.dirty(true));
    // There is no result to compare; the call has to return normally and leave the log quiet.
    node.setDirty(true);
    EXPECT_TRUE(node.type().isEmpty());
    EXPECT_TRUE(node.bases().empty());
    EXPECT_FALSE(node.convertTo("xform"));
    EXPECT_FALSE(node.isTypeOf("xform"));
    EXPECT_TRUE(node.typeDesc().isEmpty());
    EXPECT_TRUE(node.name().isEmpty());
    EXPECT_TRUE(node.label("en").isEmpty());
    EXPECT_FALSE(node.layout());
    EXPECT_FALSE(node.findInput("a.b"));
    EXPECT_FALSE(node.findOutput("a"));
    EXPECT_FALSE(node.parseInputPath("a"));
    EXPECT_FALSE(node.hasOutput("out"));
    EXPECT_EQ(node.outputCount(), 0u);
    EXPECT_FALSE(node.output(u64(0)));
    EXPECT_FALSE(node.createOutput("out", AttrType::Real));
    EXPECT_FALSE(node.clearOutputs());
    EXPECT_FALSE(node.isPath());
    EXPECT_TRUE(node.asPath().isEmpty());
    EXPECT_FALSE(node.setPath("a", "b", "c"));
    EXPECT_EQ(node.children().size(), 0u);
    // Not found is -1, because 0 is a valid position among children.
    EXPECT_EQ(node.indexIn(Node()), -1);
    EXPECT_FALSE(node.parentTo(Node()));
    EXPECT_EQ(node.paths("mesh").size(), 0u);
    EXPECT_EQ(node.pathsTo("leaf").size(), 0u);
    EXPECT_FALSE(node.firstPathTo("leaf"));
    EXPECT_FALSE(node.hasNodeEval());
    EXPECT_FALSE(node.nodePrep());
    EXPECT_FALSE(node.nodeModify(Node()));
    EXPECT_EQ(node.data(), nullptr);
    EXPECT_TRUE(node.svgIcon(false).isEmpty());
    EXPECT_EQ(node.dependencies(true, true).size(), 0u);
    EXPECT_TRUE(node.serialize(true, false).isEmpty());
    EXPECT_FALSE(node.clone(false));
    EXPECT_TRUE(node.checkMesh().isEmpty());
    // The capture was made before the first call, so this covers all of the calls above: an empty
    // handle answers without logging.
    EXPECT_TRUE(log.quiet());
}

// Two answers differ from the usual zero or false: the transform is the identity and visible() is
// true, the values that change nothing when combined with others.
TEST(NodeHandleEmpty, PathHasIdentityTransformAndIsVisible)
{
    const Path path;
    EXPECT_TRUE(path.path().isEmpty());
    EXPECT_EQ(path.hash(), 0u);
    EXPECT_FALSE(path.dirty());
    EXPECT_EQ(path.nodes().size(), 0u);
    EXPECT_EQ(path.count(), 0u);
    EXPECT_FALSE(path.root());
    EXPECT_FALSE(path.leaf());
    EXPECT_FALSE(path.parent(0));
    EXPECT_FALSE(path.material());
    EXPECT_TRUE(path.transform() == Mat4d::identity());
    EXPECT_TRUE(path.visible());
}

TEST_F(NodeHandle, NonConstInputCreatesAnAdHocInputConstFormDoesNot)
{
    Node node = make("xform", "top");
    const u64 before = node.inputCount();
    {
        LogCapture log;
        // Both lookup forms, input() and operator[], have to go through a const handle here; on
        // the non-const handle either one could add the input.
        const Node& view = node;
        EXPECT_FALSE(view.input("zz"));
        EXPECT_FALSE(view["zz"]);
    }
    EXPECT_EQ(node.inputCount(), before);
    EXPECT_FALSE(node.hasInput("zz"));

    // The lookup carries a name but no type, so the new input starts as AttrType::Null.
    Input created = node.input("zz");
    ASSERT_TRUE(created);
    EXPECT_EQ(created.type(), AttrType::Null);
    EXPECT_EQ(node.inputCount(), before + 1);
    // Found again, not created twice.
    EXPECT_TRUE(node["zz"] == created);
    EXPECT_EQ(node.inputCount(), before + 1);
    // New inputs go at the end, so the old count is the new input's index: with 5 inputs before,
    // the new one is at index 5.
    EXPECT_TRUE(node.input(before) == created);
    EXPECT_TRUE(node.removeInput("zz"));
    EXPECT_EQ(node.inputCount(), before);
}

TEST_F(NodeHandle, InputsAndOutputsListEveryOneInOrder)
{
    EXPECT_EQ(Node().inputs().size(), 0u);
    EXPECT_EQ(Node().outputs().size(), 0u);

    Node node = make("xform", "top");
    InputVector inputs = node.inputs();
    // This check is fatal because the loop below uses the vector's size to index the node's
    // inputs.
    ASSERT_EQ(inputs.size(), node.inputCount());
    for (u64 i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(inputs[i] == node.input(i)) << i;

    Output a = node.createOutput("a", AttrType::Real);
    Output b = node.createOutput("b", AttrType::Int);
    OutputVector outputs = node.outputs();
    ASSERT_EQ(outputs.size(), node.outputCount());
    // Counting from the end keeps the check independent of outputs that the type may already bring
    // along.
    EXPECT_TRUE(outputs[outputs.size() - 2] == a);
    EXPECT_TRUE(outputs.back() == b);
}

TEST_F(NodeHandle, ForwardsIdentityOutputsAndProcedures)
{
    Node node = make("xform", "top");
    EXPECT_EQ(node.name(), String("top"));
    EXPECT_EQ(node.type(), String("xform"));
    EXPECT_TRUE(node.isTypeOf("xform"));
    EXPECT_TRUE(node.scene() == scene);
    // The path form is the node name, a dot and the input name. It must resolve to the same input
    // as the direct lookup.
    EXPECT_TRUE(node.findInput("top.visibility") == node.input("visibility"));

    EXPECT_FALSE(node.hasOutput("extra"));
    Output out = node.createOutput("extra", AttrType::Real);
    ASSERT_TRUE(out);
    EXPECT_TRUE(node.hasOutput("extra", AttrType::Real));
    EXPECT_TRUE(node.output("extra") == out);
    // The last index holds the output created most recently.
    EXPECT_TRUE(node.output(node.outputCount() - 1) == out);
    EXPECT_TRUE(node.removeOutput("extra"));
    EXPECT_FALSE(node.hasOutput("extra"));

    // An xform has no library procedures: a missing prep succeeds, a missing
    // modify fails.
    EXPECT_FALSE(node.hasNodeEval());
    EXPECT_TRUE(node.nodePrep());
    // The node passes itself as the argument, so the failure cannot come from an empty argument
    // handle.
    EXPECT_FALSE(node.nodeModify(node));
    EXPECT_EQ(node.data(), nullptr);
}

// Builds the chain top, mid, leaf and reads it from both ends, then breaks the lower link.
TEST_F(NodeHandle, HierarchyAndPaths)
{
    Node top = make("xform", "top"), mid = make("xform", "mid"), leaf = make("mesh", "leaf");
    ASSERT_TRUE(mid.parentTo(top));
    ASSERT_TRUE(leaf.parentTo(mid));
    EXPECT_EQ(mid.indexIn(top), 0);
    EXPECT_EQ(top.children().size(), 1u);
    // A depth of -1 takes in all descendants, here mid and leaf, while the default gave the one
    // direct child.
    EXPECT_EQ(top.children(-1).size(), 2u);
    EXPECT_EQ(top.pathsTo(leaf).size(), 1u);
    EXPECT_EQ(top.paths("mesh").size(), 1u);

    Path path = top.firstPathTo("leaf");
    ASSERT_TRUE(path);
    EXPECT_EQ(path.path(), String("top|mid|leaf"));
    EXPECT_EQ(path.count(), 3u);
    EXPECT_EQ(path.nodes().size(), 3u);
    EXPECT_TRUE(path.root() == top);
    EXPECT_TRUE(path.leaf() == leaf);
    // Parents are counted upwards from the leaf: 0 is mid, 1 is top, and 2 lies past the root and
    // gives an empty handle.
    EXPECT_TRUE(path.parent(0) == mid);
    EXPECT_TRUE(path.parent(1) == top);
    EXPECT_FALSE(path.parent(2));
    EXPECT_TRUE(path.contains(mid));
    EXPECT_TRUE(path.visible());
    EXPECT_TRUE(path.transform() == Mat4d::identity());

    EXPECT_TRUE(top.firstPathTo(leaf).leaf() == leaf);

    // The one route from top to leaf ran through mid, so cutting this link also removes the path
    // from top, though mid is still parented to top.
    EXPECT_TRUE(leaf.unparentFrom(mid));
    EXPECT_EQ(leaf.indexIn(mid), -1);
    EXPECT_FALSE(top.firstPathTo(leaf));
}
