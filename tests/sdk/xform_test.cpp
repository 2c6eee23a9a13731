// Transform hierarchy: children listings, a node's index in a parent,
// parenting and unparenting, and the depth-first walks that collect instance
// paths (by target, by type, first only, visible only), including hierarchies
// that loop back on themselves.

#include <gtest/gtest.h>

#include "graph/path.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

class Xform : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(implOf(scene)->loadDefs(String())); }

    Node xform(const char* name) { return scene.createNode("xform", name); }
    Node mesh(const char* name) { return scene.createNode("mesh", name); }

    static impl::Input* childrenOf(const Node& node) { return implOf(node)->findNamedInput(String("children"), false); }

    Scene scene;
};

} // namespace

TEST_F(Xform, IndexInReportsEachKindOfUnusableParent)
{
    Node child = mesh("child");
    Node plain = mesh("plain");            // no "children" at all
    Node notArray = mesh("notArray");      // "children" of another type
    notArray.createInput("children", AttrType::Real);
    Node wrongElements = mesh("wrongElements");
    implOf(wrongElements)->createArray("children", AttrType::Real);
    Node empty = xform("empty");
    Node other = xform("other");
    ASSERT_TRUE(mesh("someone").parentTo(other));

    struct Case {
        const char* what;
        Node parent;
        i64 expected;
    };
    const Case cases[] = {
        {"null parent", Node(), -5},        {"no children input", plain, -4},
        {"children not an array", notArray, -3}, {"array of reals", wrongElements, -2},
        {"empty node array", empty, -1},    {"holds another node", other, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(child.indexIn(c.parent), c.expected);
        // Only a parent that answers -1 can take the child.
        if (c.expected != -1) {
            EXPECT_FALSE(child.parentTo(c.parent));
        }
    }
    ASSERT_TRUE(child.parentTo(other));
    EXPECT_EQ(child.indexIn(other), 1);
}

TEST_F(Xform, ParentingTwiceKeepsOneEntryAndUnparentingLeavesAHole)
{
    Node parent = xform("parent");
    Node child = mesh("child");

    ASSERT_TRUE(child.parentTo(parent));
    EXPECT_FALSE(child.parentTo(parent));
    EXPECT_EQ(childrenOf(parent)->inputCount(), 1u);
    EXPECT_EQ(child.indexIn(parent), 0);

    ASSERT_TRUE(child.unparentFrom(parent));
    EXPECT_EQ(childrenOf(parent)->inputCount(), 1u);
    EXPECT_EQ(child.indexIn(parent), -1);
    EXPECT_FALSE(child.unparentFrom(parent));
    EXPECT_TRUE(parent.children(0).empty());

    // The hole stays: parenting again appends a new element.
    ASSERT_TRUE(child.parentTo(parent));
    EXPECT_EQ(childrenOf(parent)->inputCount(), 2u);
    EXPECT_EQ(child.indexIn(parent), 1);
    EXPECT_TRUE(parent.children(0).names().equalTo({"child"}));
}

TEST_F(Xform, ParentToRefusesToCloseACycle)
{
    Node outer = xform("outer");
    Node inner = xform("inner");
    ASSERT_TRUE(inner.parentTo(outer));
    LogCapture log;
    EXPECT_FALSE(outer.parentTo(inner));
    EXPECT_EQ(outer.indexIn(inner), -1);
    EXPECT_TRUE(outer.children(-1).names().equalTo({"inner"}));
}

TEST_F(Xform, ChildrenFollowTheDepthAndListEachNodeOnce)
{
    // top -> {m1, mid -> {m2, low -> {m3}}, m1 again}
    Node top = xform("top");
    Node mid = xform("mid");
    Node low = xform("low");
    Node m1 = mesh("m1"), m2 = mesh("m2"), m3 = mesh("m3");
    ASSERT_TRUE(m1.parentTo(top));
    ASSERT_TRUE(mid.parentTo(top));
    ASSERT_TRUE(m2.parentTo(mid));
    ASSERT_TRUE(low.parentTo(mid));
    ASSERT_TRUE(m3.parentTo(low));
    ASSERT_TRUE(m1.parentTo(low));
    // The same node listed twice in one array.
    implOf(top)->findNamedInput(String("children"), false)->appendElement()->setNode(implOf(m1));

    struct Case {
        i64 depth;
        StringVector expected;
    };
    const Case cases[] = {
        {0, {"m1", "mid"}},
        {1, {"m1", "mid", "m2", "low"}},
        {2, {"m1", "mid", "m2", "low", "m3"}},
        {-1, {"m1", "mid", "m2", "low", "m3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        NodeVector list = top.children(c.depth);
        EXPECT_TRUE(list.names().equalTo(c.expected)) << list.names().join(",").buf();
    }
    // A node that is not a transform has no children, and says nothing.
    LogCapture log;
    EXPECT_TRUE(m1.children(-1).empty());
    EXPECT_TRUE(log.messages.empty());
}

namespace {

// world -> {a -> {m, b -> {m}}, c -> {m, n}}
class XformPaths : public Xform {
protected:
    void SetUp() override
    {
        Xform::SetUp();
        world = scene.world(true);
        ASSERT_TRUE(world);
        a = xform("a");
        b = xform("b");
        c = xform("c");
        m = mesh("m");
        n = mesh("n");
        ASSERT_TRUE(a.parentTo(world));
        ASSERT_TRUE(m.parentTo(a));
        ASSERT_TRUE(b.parentTo(a));
        ASSERT_TRUE(m.parentTo(b));
        ASSERT_TRUE(c.parentTo(world));
        ASSERT_TRUE(m.parentTo(c));
        ASSERT_TRUE(n.parentTo(c));
    }

    Node world, a, b, c, m, n;
};

} // namespace

TEST_F(XformPaths, WalksByTypeListParentsBeforeTheirDescendants)
{
    struct Case {
        StringVector types;
        StringVector expected;
    };
    const Case cases[] = {
        {{"mesh"}, {"world|a|m", "world|a|b|m", "world|c|m", "world|c|n"}},
        {{"xform"}, {"world|a", "world|a|b", "world|c"}},
        {{}, {"world|a", "world|a|m", "world|a|b", "world|a|b|m", "world|c", "world|c|m", "world|c|n"}},
        {{"camera"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types.join(",").buf());
        PathVector found = world.paths(c.types);
        EXPECT_TRUE(found.texts().equalTo(c.expected)) << found.texts().join(" ").buf();
    }
    // The one-type form and the empty-type form.
    EXPECT_EQ(world.paths(String("mesh")).size(), 4u);
    EXPECT_EQ(world.paths(String()).size(), 7u);
    // A start below the world gives paths rooted there; a leaf start gives none.
    EXPECT_TRUE(c.paths(String("mesh")).texts().equalTo({"c|m", "c|n"}));
    EXPECT_TRUE(m.paths(StringVector()).empty());
}

TEST_F(XformPaths, WalksToATargetFindEveryPlaceOrTheFirst)
{
    EXPECT_TRUE(world.pathsTo(m).texts().equalTo({"world|a|m", "world|a|b|m", "world|c|m"}));
    EXPECT_TRUE(world.pathsTo(String("b")).texts().equalTo({"world|a|b"}));
    EXPECT_EQ(world.firstPathTo(m).path(), String("world|a|m"));
    EXPECT_EQ(world.firstPathTo(String("n")).path(), String("world|c|n"));

    // The start never becomes a path of its own; unknown or null targets give none.
    EXPECT_TRUE(world.pathsTo(world).empty());
    EXPECT_TRUE(world.pathsTo(Node()).empty());
    EXPECT_TRUE(world.pathsTo(String("ghost")).empty());
    EXPECT_FALSE(world.firstPathTo(String("ghost")));
    EXPECT_FALSE(world.firstPathTo(Node()));

    // The scene asks its world node.
    EXPECT_TRUE(scene.paths("mesh").texts().equalTo(world.paths(String("mesh")).texts()));
    EXPECT_EQ(scene.pathsTo("m").size(), 3u);
    EXPECT_EQ(scene.firstPathTo("m").path(), String("world|a|m"));
}

TEST_F(XformPaths, VisibleOnlyDropsHiddenPathsAfterTheWalk)
{
    ASSERT_TRUE(implOf(a)->input(String("visibility"))->setString(String("hidden")));
    EXPECT_TRUE(world.pathsTo(m, true).texts().equalTo({"world|c|m"}));
    EXPECT_TRUE(world.paths(String("mesh"), true).texts().equalTo({"world|c|m", "world|c|n"}));
    // The first path found is hidden: no path, although a later one is visible.
    EXPECT_FALSE(world.firstPathTo(m, true));
    EXPECT_EQ(world.firstPathTo(m, false).path(), String("world|a|m"));
}

TEST_F(XformPaths, IteratorCursorWrapsAroundAndContainsTestsIdentity)
{
    PathVector found = world.pathsTo(m);
    ASSERT_EQ(found.size(), 3u);
    // next right after construction gives the first path.
    EXPECT_EQ(found.next().path(), String("world|a|m"));
    EXPECT_EQ(found.next().path(), String("world|a|b|m"));
    Path last = found.next();
    EXPECT_EQ(last.path(), String("world|c|m"));
    EXPECT_FALSE(found.next());
    EXPECT_EQ(found.next().path(), String("world|a|m"));
    EXPECT_EQ(found.first().path(), String("world|a|m"));

    EXPECT_TRUE(found.contains(last));
    EXPECT_FALSE(found.contains(world.firstPathTo(m))); // equal text, another object
    EXPECT_FALSE(found.contains(Path()));
    EXPECT_TRUE(found.contains(b));
    EXPECT_FALSE(found.contains(n));
    EXPECT_FALSE(found.contains(Node()));

    PathVector none = world.pathsTo(n, false);
    EXPECT_EQ(none.size(), 1u);
    PathVector nothing = world.paths(String("camera"));
    EXPECT_FALSE(nothing.first());
    EXPECT_FALSE(nothing.next());
}

TEST_F(XformPaths, PathsKeepTheirNodesAlive)
{
    PathVector found = world.pathsTo(n);
    ASSERT_EQ(found.size(), 1u);
    const ox::i32 before = implOf(n)->refCount();
    {
        PathVector again = world.pathsTo(n);
        EXPECT_EQ(implOf(n)->refCount(), before + 1);
    }
    EXPECT_EQ(implOf(n)->refCount(), before);
    Path first = found.first();
    found = PathVector();
    EXPECT_EQ(first.leaf().name(), String("n"));
    EXPECT_EQ(first.count(), 3u);
}

TEST_F(Xform, WalksStopWhereTheHierarchyLoopsBackOnItself)
{
    // A loop that the setter would refuse, arriving some other way (a file, a
    // raw value edit): outer -> inner -> outer.
    Node outer = xform("outer");
    Node inner = xform("inner");
    Node leaf = mesh("leaf");
    ASSERT_TRUE(inner.parentTo(outer));
    ASSERT_TRUE(leaf.parentTo(inner));
    impl::Input* back = childrenOf(inner)->appendElement();
    ASSERT_NE(back, nullptr);
    back->value()->type = AttrType::Node;
    back->value()->payload.node = implOf(outer);
    implOf(outer)->incRef();

    {
        LogCapture log;
        EXPECT_TRUE(outer.paths(StringVector()).texts().equalTo({"outer|inner", "outer|inner|leaf"}));
        EXPECT_TRUE(outer.pathsTo(leaf).texts().equalTo({"outer|inner|leaf"}));
        EXPECT_TRUE(outer.pathsTo(outer).empty());
        EXPECT_TRUE(outer.children(-1).names().equalTo({"inner", "leaf"}));
        EXPECT_TRUE(inner.children(-1).names().equalTo({"leaf", "outer"}));
        bool reported = false;
        for (const std::string& msg : log.messages)
            reported = reported || msg.find("Transform cycle") != std::string::npos;
        EXPECT_TRUE(reported);
    }

    // Undo the raw edit so that the nodes can go.
    back->value()->payload.node = nullptr;
    implOf(outer)->decRef();
}
