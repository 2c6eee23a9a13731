// The scene handle: empty-handle results, forwarding, camera resolution and
// region, thread counts, scopes, and the handle vectors.

#include <limits>

#include <gtest/gtest.h>

#include <ox/os.h>
#include <tovra_sdk/handles.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

// Texts joined with ',' (string vectors compare as handles, not by content).
std::string joined(const StringVector& v)
{
    // The separator goes before every item except the first, so "a" and "b" give "a,b". An empty
    // vector gives "", and so does a vector holding one empty text.
    std::string out;
    for (u64 i = 0; i < v.size(); ++i)
        out += (i ? "," : "") + std::string(v[i].buf());
    return out;
}

// A default-constructed Scene is a working scene, as the tests below use it, so an empty handle
// has to be made from a null interface pointer. The cast names the pointer type for the
// constructor.
Scene emptyScene()
{
    return Scene(static_cast<interfaces::IScene*>(nullptr));
}

// Several answers are usable defaults and not zeros: the undo limit is -1, the thread count is
// that of the machine, and the scale is 1 on each axis.
TEST(HandlesSceneEmpty, GivesTheFixedEmptyResults)
{
    Scene s = emptyScene();
    ASSERT_TRUE(s.isNull());
    EXPECT_EQ(s.undoLimit(), -1);
    // The expected count is asked of the system at run time, so the test does not depend on the
    // machine it runs on.
    EXPECT_EQ(s.numThreads(), u64(ox::os::numLogicalProcessors(-1)));
    EXPECT_EQ(s.colorSpace(), String("sRGB"));
    EXPECT_EQ(s.ocioConfig(), String("OCIO"));
    EXPECT_EQ(s.applyOcioConfig(), String("Cannot apply OCIO config."));
    // The extra parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the comma inside the template argument list.
    EXPECT_TRUE(s.axisSystem() == (ox::math::MatT<4, double>::identity()));
    EXPECT_TRUE(s.scale() == (ox::math::VecT<3, double>{1, 1, 1}));
    EXPECT_EQ(s.nodeCount(), 0u);
    EXPECT_EQ(s.hash(), 0u);
    EXPECT_FALSE(s.parse("x"));
    EXPECT_FALSE(s.createNode("mesh"));
    EXPECT_FALSE(s.clone());
    EXPECT_FALSE(s.cameraPath());
    EXPECT_FALSE(s.sunPath());
    EXPECT_TRUE(s.nodes().empty());
    EXPECT_TRUE(s.paths(StringVector()).empty());
    EXPECT_TRUE(s.undoList().empty());
    EXPECT_TRUE(s.location().isEmpty());
    s.enableUndo(); // nothing happens
    s.popUndoGroup("a", "b");
    // Declared last, so the scope's destructor also runs on the empty scene when the test ends.
    Scene::UndoScope scope(s, "a", "b"); // a no-op on an empty scene
}

TEST(HandlesSceneForward, ReachesTheScene)
{
    Scene scene;
    scene.defineNode("lamp");
    Node a = scene.createNode("lamp", "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(scene.nodeCount(), 1u);
    EXPECT_EQ(scene.findNode("a"), a);
    EXPECT_EQ(scene.nodes("lamp").size(), 1u);
    EXPECT_EQ(joined(scene.nodeNames()), "a");
    scene.setUndoLimit(7);
    EXPECT_EQ(scene.undoLimit(), 7);
    EXPECT_TRUE(scene.removeNode("a"));
    EXPECT_EQ(scene.nodeCount(), 0u);
    EXPECT_FALSE(scene.cameraPath()); // no camera
    // A clone is a scene of its own, so its handle must differ from the source handle.
    Scene copy = scene.clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, scene);
}

// Copies of an undo scope share one open group. The group has to close when the last copy is
// destroyed, not when the first one is.
TEST(HandlesSceneForward, UndoScopeCopiesPopOnceWithTextsInOrder)
{
    Scene scene;
    scene.enableUndo();
    // The type is defined before the scope opens, which keeps the definition out of the group that
    // is undone below.
    scene.defineNode("lamp");
    {
        Scene::UndoScope first(scene, "one", "two");
        EXPECT_TRUE(scene.inUndoGroup());
        // This and the next line copy from the original and from a copy, leaving three scopes
        // alive for one group.
        Scene::UndoScope second = first;
        Scene::UndoScope third(second);
        scene.createNode("lamp", "a");
        scene.createNode("lamp", "b");
        { Scene::UndoScope dropped = third; }
        // A fourth copy has just been destroyed. If each copy closed the group, it would already
        // be closed here.
        EXPECT_TRUE(scene.inUndoGroup());
    }
    EXPECT_FALSE(scene.inUndoGroup());
    EXPECT_TRUE(scene.canUndo());
    // A single step is taken back. Had the group been lost, node "a" would remain and the count
    // below would be 1.
    EXPECT_TRUE(scene.undo(1));
    EXPECT_EQ(scene.nodeCount(), 0u); // both creations were one step
}

TEST(HandlesSceneForward, EventScopesNest)
{
    Scene scene;
    {
        Scene::EventScope events(scene);
        EXPECT_TRUE(scene.inEventGroup());
        // Locals are destroyed in reverse order, so events are enabled again before the event
        // group closes. Both states must be restored after the block.
        Scene::DisableEvents off(scene);
        EXPECT_FALSE(scene.eventsEnabled());
    }
    EXPECT_FALSE(scene.inEventGroup());
    EXPECT_TRUE(scene.eventsEnabled());
}

// Zero asks for all processors, a positive request is taken as it is, even above the processor
// count, and a negative one is subtracted from that count. With n = 8, the requests 0, 4, 32, -1,
// -8 and -12 give 8, 4, 32, 7, 0 and 1.
TEST(HandlesSceneThreads, ComputeNumThreadsTable)
{
    // The count is held as a signed number because the table negates it; an unsigned value would
    // wrap.
    const i64 n = i64(ox::os::numLogicalProcessors(-1));
    struct Case {
        i64 request;
        i64 expected;
    };
    const Case cases[] = {
        {0, n}, {4, 4}, {n * 4, n * 4}, {-1, n - 1 < 0 ? 1 : n - 1}, {-n, 0}, {-n - 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scene::computeNumThreads(c.request), u64(c.expected)) << c.request;
}

// A camera with a region node, and a settings node reachable from the scene.
class HandlesSceneCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skeleton comes first, since the settings node that receives iprScale below is part
        // of it.
        skeleton = makeSkeleton(scene);
        // Inputs are added to the definitions before any node is created from them, so that cam
        // and reg start out with these inputs.
        Node camDef = scene.defineNode("camera");
        camDef.createInput("resolution", AttrType::Vec2);
        camDef.createInput("region", AttrType::Node);
        Node regionDef = scene.defineNode("region");
        regionDef.createInput("offset", AttrType::Vec2);
        regionDef.createInput("size", AttrType::Vec2);
        skeleton.settings.createInput("iprScale", AttrType::Real);
        cam = scene.createNode("camera", "cam");
        // The region node is created but not yet connected to the camera. Tests that need it
        // assign it to the camera's "region" input.
        region = scene.createNode("region", "reg");
    }

    // The const reference matters: a misspelt name gives an empty input and fails the assertion,
    // where a non-const lookup would create an input. A failed assertion leaves this helper, not
    // the calling test.
    static void setVec2(const Node& node, const char* name, double x, double y)
    {
        Input in = node.input(String(name));
        ASSERT_TRUE(in);
        ASSERT_TRUE(in.impl()->setVec2(ox::math::VecT<2, double>{x, y}));
    }

    Scene scene;
    Skeleton skeleton;
    Node cam, region;
};

TEST_F(HandlesSceneCamera, ResolutionScalesForInteractiveRendersOnly)
{
    setVec2(cam, "resolution", 1920, 1080);
    // The scale is a percentage: 50 turns 1920 by 1080 into 960 by 540, and it is ignored when the
    // second argument is false.
    skeleton.settings.input("iprScale").set(50.0);
    using R = ox::math::VecT<2, unsigned int>;
    EXPECT_TRUE(Scene::resolution(cam, false) == (R{1920, 1080}));
    EXPECT_TRUE(Scene::resolution(cam, true) == (R{960, 540}));
    // Scales under 10 percent count as 10, so 5 gives 192 by 108 and not 96 by 54.
    skeleton.settings.input("iprScale").set(5.0);
    EXPECT_TRUE(Scene::resolution(cam, true) == (R{192, 108}));
    // Scales over 100 percent count as 100, so an interactive render does not exceed the camera's
    // own resolution.
    skeleton.settings.input("iprScale").set(250.0);
    EXPECT_TRUE(Scene::resolution(cam, true) == (R{1920, 1080}));
    setVec2(cam, "resolution", 101, 20);
    skeleton.settings.input("iprScale").set(50.0);
    EXPECT_TRUE(Scene::resolution(cam, true) == (R{51, 32})); // half rounds up, floor of 32
    // An empty camera gives zero by zero; the floor of 32 does not apply to it.
    EXPECT_TRUE(Scene::resolution(Node(), true) == (R{0, 0}));
}

TEST_F(HandlesSceneCamera, RegionWithAndWithoutConstrain)
{
    setVec2(cam, "resolution", 100, 100);
    using G = ox::math::RegionT<int>;
    // With no region node connected the result is the empty region, with or without the constrain
    // argument.
    EXPECT_TRUE(Scene::region(cam, false, true) == G{});
    EXPECT_TRUE(Scene::region(cam, false, false) == G{});
    cam.input("region") = region;
    setVec2(region, "offset", 80, 10);
    setVec2(region, "size", -10, 50);
    // The fields are width, height, x and y. The negative width -10 becomes 0, while the height
    // and the offset are kept.
    EXPECT_TRUE(Scene::region(cam, false, false) == (G{0, 50, 80, 10}));
    setVec2(region, "size", 50, 50);
    EXPECT_TRUE(Scene::region(cam, false, false) == (G{50, 50, 80, 10})); // unclipped
    // Clipped to the 100 pixel frame, the width is 100 - 80 = 20. Vertically 10 + 50 = 60 still
    // fits, so the height stays 50.
    EXPECT_TRUE(Scene::region(cam, false, true) == (G{20, 50, 80, 10}));
    EXPECT_TRUE(Scene::region(Node(), false, true) == G{});
}

// Values from scene files may be anything: huge, infinite or NaN ones convert
// to whole pixels without undefined behaviour. The resolution stays in its
// range (here undeclared, so 32 to 100000); a region saturates.
TEST_F(HandlesSceneCamera, HugeAndNonFiniteValuesConvertSafely)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using R = ox::math::VecT<2, unsigned int>;
    setVec2(cam, "resolution", 1e12, nan);
    // Too large a value goes to the upper limit and NaN to the lower one.
    EXPECT_TRUE(Scene::resolution(cam, false) == (R{100000, 32}));
    setVec2(cam, "resolution", -inf, inf);
    EXPECT_TRUE(Scene::resolution(cam, false) == (R{32, 100000}));
    skeleton.settings.input("iprScale").set(50.0);
    // The range is applied before the scale: infinity becomes 100000 and then 50000. The other
    // side becomes 32, then 16, and is raised to 32 again.
    EXPECT_TRUE(Scene::resolution(cam, true) == (R{32, 50000}));

    setVec2(cam, "resolution", 100, 100);
    cam.input("region") = region;
    setVec2(region, "offset", 1e12, nan);
    setVec2(region, "size", inf, 50);
    using G = ox::math::RegionT<int>;
    const int big = std::numeric_limits<int>::max();
    // In a region NaN becomes 0, unlike in a resolution, and an infinite width saturates at the
    // largest int.
    EXPECT_TRUE(Scene::region(cam, false, false) == (G{big, 50, big, 0}));
    setVec2(region, "offset", -1e300, 0);
    EXPECT_EQ(Scene::region(cam, false, false).x, std::numeric_limits<int>::min());
}

// Uses a scene without a settings node and a camera definition without inputs, so every value that
// is read has to fall back to a default.
TEST_F(HandlesSceneCamera, ReadsChangeNothing)
{
    Scene bare;
    bare.enableUndo();
    bare.defineNode("camera");
    Node plain = bare.createNode("camera", "plain");
    // Clears what the setup recorded, so that canUndo() below can become true only through the
    // reads.
    bare.clearUndo();
    const u64 inputs = plain.inputCount();
    const u64 nodes = bare.nodeCount();
    LogCapture log;
    using R = ox::math::VecT<2, unsigned int>;
    EXPECT_TRUE(Scene::resolution(plain, true) == (R{32, 32})); // defaults: no size, scale 0.1
    EXPECT_TRUE(Scene::region(plain, true, true) == ox::math::RegionT<int>{});
    // A non-const lookup inside the reads would show up here as an extra input.
    EXPECT_EQ(plain.inputCount(), inputs);
    EXPECT_EQ(bare.nodeCount(), nodes); // no settings node made
    EXPECT_FALSE(bare.canUndo());
    EXPECT_TRUE(log.messages.empty());
}

// ---- handle vectors -------------------------------------------------------------

class HandlesVector : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.defineNode("lamp");
        for (const char* name : {"a", "b", "c", "x"})
            n.push_back(scene.createNode("lamp", name));
    }
    Scene scene;
    std::vector<Node> n;
};

// Capacities after each push are 2, 2, 4, 4 and 8. A list starts at its exact size, so growth from
// there doubles 3 to 6.
TEST_F(HandlesVector, GrowthDoublesFromTwo)
{
    NodeVector v;
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.begin(), v.end());
    std::vector<u64> caps;
    for (int i = 0; i < 5; ++i) {
        v.push_back(n[0]);
        caps.push_back(v.capacity());
    }
    EXPECT_EQ(caps, (std::vector<u64>{2, 2, 4, 4, 8}));
    NodeVector list{n[0], n[1], n[2]};
    EXPECT_EQ(list.capacity(), 3u);
    list << n[3];
    EXPECT_EQ(list.capacity(), 6u);
    EXPECT_EQ(joined(list.names()), "a,b,c,x");
}

TEST_F(HandlesVector, EditsKeepOrderAndReferences)
{
    NodeVector v{n[0], n[1], n[0], n[2], n[0]};
    // Erasing by value removes every equal element, here the three copies of "a", and returns how
    // many went.
    EXPECT_EQ(v.erase(n[0]), 3u);
    EXPECT_EQ(joined(v.names()), "b,c");
    // An index equal to the size is out of range for erasing, but it is valid for insert(), where
    // it appends.
    EXPECT_FALSE(v.erase_at(v.size()));
    EXPECT_EQ(v.size(), 2u);
    v.insert(0, n[3]);
    v.insert(3, n[0]);
    v.insert(9, n[0]); // ignored
    EXPECT_EQ(joined(v.names()), "x,b,c,a");
    // Extracting returns the element and closes the gap: x, b, c, a becomes x, c, a, which puts
    // "c" at index 1.
    EXPECT_EQ(v.extract(1), n[1]);
    EXPECT_EQ(v.find(n[2]), 1);
    EXPECT_EQ(v.find(n[1]), -1);
    // Reading past the end gives an empty handle.
    EXPECT_FALSE(v[99]);
    v.pop_back();
    EXPECT_EQ(v.back(), n[2]);
    NodeVector empty;
    empty.pop_back();
    EXPECT_TRUE(empty.empty());
}

TEST_F(HandlesVector, ReserveAndResizeSetExactCapacity)
{
    NodeVector v{n[0], n[1], n[2]};
    // Unlike std::vector, reserve() below the current size drops elements: three become one.
    v.reserve(1);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.capacity(), 1u);
    NodeVector w{n[0], n[1], n[2]};
    // Each request is met exactly, 4 and then 10, with no doubling.
    w.reserve(4);
    w.reserve(10);
    EXPECT_EQ(w.capacity(), 10u);
    EXPECT_EQ(w.size(), 3u);
    // The size grows from 3 to 6, filling with "x", while the capacity shrinks from 10 to 6.
    w.resize(6, n[3]);
    EXPECT_EQ(w.capacity(), 6u);
    EXPECT_EQ(joined(w.names()), "a,b,c,x,x,x");
    w.resize(6, n[0]);
    EXPECT_EQ(w.capacity(), 6u);
    // Clearing also gives up the storage, so data() is null afterwards.
    w.clear();
    EXPECT_EQ(w.capacity(), 0u);
    EXPECT_EQ(w.data(), nullptr);
}

TEST_F(HandlesVector, CopiesShareStorageDupDoesNot)
{
    NodeVector a{n[0]};
    NodeVector b;
    b = a;
    // Copies are handles to one list, so the push through b is seen through a. Code that needs an
    // independent list has to call dup().
    b.push_back(n[1]);
    EXPECT_EQ(a.size(), 2u);
    NodeVector c = a.dup();
    c.push_back(n[2]);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(a.dup().capacity(), 2u);
}

TEST_F(HandlesVector, ElementsKeepNodesAlive)
{
    const i64 before = Node::instanceCount();
    {
        NodeVector v;
        v.push_back(n[0]);
        // The scene, its undo history and the fixture's handle each give up the node in turn,
        // which leaves the vector to keep it alive for the name check.
        scene.removeNode(n[0]);
        scene.clearUndo();
        n[0] = Node();
        EXPECT_EQ(v[0].name(), String("a"));
    }
    // An upper bound and not an equality: the count may end lower, because node "a" is gone once
    // the vector is destroyed.
    EXPECT_LE(Node::instanceCount(), before);
}

TEST_F(HandlesVector, OtherElementTypesBehaveAlike)
{
    InputVector inputs{n[0].input("name"), n[1].input("name")};
    EXPECT_EQ(inputs.size(), 2u);
    // This is a second lookup of the same input, so contains() has to match by handle equality.
    EXPECT_TRUE(inputs.contains(n[1].input("name")));
    EXPECT_EQ(inputs.erase(Input()), 0u);
    LayoutVector layouts(3, Layout());
    EXPECT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts.erase(Layout()), 3u); // empty handles are equal
    EnumItemVector items;
    OutputVector outputs;
    EXPECT_TRUE(items.empty() && outputs.empty());
}

} // namespace
