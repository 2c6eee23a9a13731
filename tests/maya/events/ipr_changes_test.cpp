// The change lists an interactive render is fed from: dirty nodes and
// shading engines without repeats, new nodes listed once and no longer dirty,
// attribute sets kept as they came, a connection made or broken reported by
// both of its nodes kept once (only the last change is compared), and the
// progress bar's percentage of the render's progress.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>

#include <cmath>
#include <limits>
#include <string>

#include <tovra_host/host.h>

#include "src/ipr_changes.h"
#include "src/renderer.h"
#include "support/host_support.h"

namespace ox::tovra_maya {
namespace {

// The recorded changes live outside the fixture, in state the free functions share, so each test
// has to start and end with empty lists.
class IprChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns before the nodes exist and the test body does not run, but TearDown
        // still does. TearDown therefore uses nothing that SetUp creates.
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in has no attributes";
        // The reset comes before the nodes are created, because the handles must refer to nodes of
        // the host's current state.
        tovra_host::resetHost();
        clearIprDirtySets();
        paint = MObjectHandle(tovra_host::createNode("lambert", "paint"));
        checker = MObjectHandle(tovra_host::createNode("checker", "squares"));
        group = MObjectHandle(tovra_host::createNode("shadingEngine", "paintSG"));
        ASSERT_TRUE(paint.isValid() && checker.isValid() && group.isValid());
    }
    void TearDown() override
    {
        // Nodes recorded by this test must not show up in the lists of the next one, so the lists
        // are emptied before the host is reset.
        clearIprDirtySets();
        tovra_host::resetHost();
    }

    static MPlug plug(const char* name) { return tovra_host::findPlug(name); }

    MObjectHandle paint;
    MObjectHandle checker;
    MObjectHandle group;
};

// The repeat of paint is not adjacent to its first mark, since checker lies between them.
// Comparing with the last entry alone would give three nodes, not two, and the first mark decides
// the order.
TEST_F(IprChanges, DirtyNodesHoldNoRepeatsAndANewNodeIsListedOnceAsNew)
{
    markNodeDirty(paint);
    markNodeDirty(checker);
    markNodeDirty(paint);
    IprDirtySets lists = iprDirtySets();
    ASSERT_EQ(lists.dirtyNodes.size(), 2u);
    EXPECT_TRUE(lists.dirtyNodes[0] == paint);
    EXPECT_TRUE(lists.dirtyNodes[1] == checker);

    recordAddedNode(paint);
    recordAddedNode(paint);
    // The earlier copy does not follow later recordings, so the lists have to be read again.
    lists = iprDirtySets();
    ASSERT_EQ(lists.addedNodes.size(), 1u);
    EXPECT_TRUE(lists.addedNodes[0] == paint);
    ASSERT_EQ(lists.dirtyNodes.size(), 1u) << "a new node is exported whole anyway";
    // Recording paint as new took it out of the dirty list, which moves checker from index 1 to
    // index 0.
    EXPECT_TRUE(lists.dirtyNodes[0] == checker);

    clearIprDirtySets();
    EXPECT_TRUE(iprDirtySets().empty());
}

// Repeats are kept here, unlike in the node lists: three calls give three entries, and the second
// paint.color is not merged with the first.
TEST_F(IprChanges, AnAttributeSetTwiceIsQueuedTwiceInOrderWithItsPlugsNames)
{
    queueAttributeSet(plug("paint.color"), MPlug());
    queueAttributeSet(plug("paint.diffuse"), MPlug());
    queueAttributeSet(plug("paint.color"), MPlug());
    const IprDirtySets lists = iprDirtySets();
    ASSERT_EQ(lists.attributeChanges.size(), 3u);
    const char* names[] = {"paint.color", "paint.diffuse", "paint.color"};
    for (u64 i = 0; i < 3; ++i) {
        const AttributeChange& change = lists.attributeChanges[i];
        EXPECT_EQ(change.kind, AttributeChange::kAttributeSet);
        EXPECT_EQ(std::string(change.plugName.buf()), names[i]);
        EXPECT_TRUE(change.node == paint);
        // An empty second plug leaves the other end unset: an invalid handle and an empty name,
        // which is how a plain set differs from a connection.
        EXPECT_FALSE(change.otherNode.isValid());
        EXPECT_TRUE(change.otherPlugName.isEmpty());
    }
}

TEST_F(IprChanges, AConnectionReportedByBothNodesInARowIsQueuedOnce)
{
    const MPlug colour = plug("paint.color");
    const MPlug out = plug("squares.outColor");
    // The destination hears of it first, then the source.
    queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, colour, out));
    // This is the same connection with its ends swapped, so it is recognised as a repeat only if
    // the plugs are compared crosswise.
    queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, out, colour));
    IprDirtySets lists = iprDirtySets();
    ASSERT_EQ(lists.attributeChanges.size(), 1u);
    const AttributeChange& made = lists.attributeChanges[0];
    EXPECT_EQ(made.kind, AttributeChange::kConnectionMade);
    // The entry kept is the first report, so its node is the destination, paint, and the source is
    // the other end.
    EXPECT_TRUE(made.node == paint);
    EXPECT_TRUE(made.otherNode == checker);
    EXPECT_EQ(std::string(made.plugName.buf()), "paint.color");
    EXPECT_EQ(std::string(made.otherPlugName.buf()), "squares.outColor");

    // Only the last change is compared: with a set in between, the other
    // end's report is queued too.
    clearIprDirtySets();
    queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, colour, out));
    queueAttributeSet(plug("paint.diffuse"), MPlug());
    queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, out, colour));
    lists = iprDirtySets();
    ASSERT_EQ(lists.attributeChanges.size(), 3u);
    EXPECT_EQ(lists.attributeChanges[2].kind, AttributeChange::kConnectionMade);
    // The late report is stored from its own side, with checker as the node. Had it been merged,
    // the list would hold two changes instead of three.
    EXPECT_TRUE(lists.attributeChanges[2].node == checker);
}

// The kind of change counts as well as the plugs: the first break has the same two plugs in the
// same order as the making before it and is still queued. The swapped break then matches the last
// entry and is dropped, leaving two changes from three reports.
TEST_F(IprChanges, ABrokenConnectionReportedByBothNodesIsQueuedOnceAfterItsMaking)
{
    const MPlug colour = plug("paint.color");
    const MPlug out = plug("squares.outColor");
    queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, colour, out));
    // Broken right after: not the made one's repeat, whatever its nodes.
    queueConnectionBroken(AttributeChange(AttributeChange::kConnectionBroken, colour, out));
    queueConnectionBroken(AttributeChange(AttributeChange::kConnectionBroken, out, colour));
    const IprDirtySets lists = iprDirtySets();
    ASSERT_EQ(lists.attributeChanges.size(), 2u);
    EXPECT_EQ(lists.attributeChanges[0].kind, AttributeChange::kConnectionMade);
    EXPECT_EQ(lists.attributeChanges[1].kind, AttributeChange::kConnectionBroken);
    EXPECT_TRUE(lists.attributeChanges[1].node == paint);
    EXPECT_TRUE(lists.attributeChanges[1].otherNode == checker);
}

TEST_F(IprChanges, AConnectionToAShadingEngineListsTheEngineOnceAndQueuesNoChange)
{
    const MPlug shader = plug("paintSG.surfaceShader");
    const MPlug outColour = plug("paint.outColor");
    // The same report comes twice from the shader's side, with the engine as the other end, to
    // show that the engine is not listed a second time.
    for (int i = 0; i < 2; ++i)
        queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, outColour, shader));
    const IprDirtySets lists = iprDirtySets();
    ASSERT_EQ(lists.dirtySets.size(), 1u);
    EXPECT_TRUE(lists.dirtySets[0] == group);
    EXPECT_TRUE(lists.attributeChanges.empty());
    EXPECT_TRUE(lists.dirtyNodes.empty());
}

TEST_F(IprChanges, AShadingEnginesOwnReportOfAConnectionListsTheEngineOnceAndQueuesNoChange)
{
    // The engine is watched as well and hears first: its report names the
    // shader or the member as the other end, and the other end's report follows.
    ASSERT_FALSE(tovra_host::createNode("transform", "ball").isNull());
    struct Case {
        const char* what;
        const char* enginePlug;
        const char* otherPlug;
    };
    const Case cases[] = {
        {"a shader", "paintSG.surfaceShader", "paint.outColor"},
        {"a member", "paintSG.dagSetMembers[0]", "ball.instObjGroups[0]"},
    };
    for (const Case& c : cases) {
        // Both cases list the same engine, so without this the second could pass on what the first
        // left behind.
        clearIprDirtySets();
        const MPlug engineEnd = plug(c.enginePlug);
        const MPlug otherEnd = plug(c.otherPlug);
        // A plug that was not found would make the reports meaningless, so the case stops here and
        // names itself.
        ASSERT_FALSE(engineEnd.isNull() || otherEnd.isNull()) << c.what;
        queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, engineEnd, otherEnd));
        queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, otherEnd, engineEnd));
        const IprDirtySets lists = iprDirtySets();
        ASSERT_EQ(lists.dirtySets.size(), 1u) << c.what;
        EXPECT_TRUE(lists.dirtySets[0] == group) << c.what;
        EXPECT_TRUE(lists.attributeChanges.empty()) << c.what;
    }
}

// A progress of 0.5 gives (0.5 + 0.1) * 100 = 60. At 0.85 the sum would be 95, but 100 is
// expected. A negative progress gives 0 before the tenth is added, as -0.05 would otherwise show
// 5. Not-a-number also gives 0, and a result that stayed not-a-number would fail the comparison.
TEST(IprProgress, TheBarRunsATenthAheadAndShowsANearlyDoneRenderAsDone)
{
    struct Case {
        double progress;
        double percent;
    };
    const Case cases[] = {{0.0, 10.0}, {0.5, 60.0}, {0.8, 90.0}, {0.85, 100.0}, {1.0, 100.0}, {-0.05, 0.0},
        {-1.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(iprProgressPercent(c.progress), c.percent, 1e-9) << c.progress;
}

// Asking whether a render is active must not create the renderer as a side effect. The state
// before is compared, not assumed false, since another test in the same process may already have
// made one.
TEST(IprActive, IsFalseWithoutARunningEngineAndMakesNoRenderer)
{
    const bool made = rendererMade();
    EXPECT_FALSE(iprActive());
    EXPECT_EQ(rendererMade(), made);
}

} // namespace
} // namespace ox::tovra_maya
