// The scene object: identity, live count, defaults, teardown and the
// undo-and-events suspension scope.

#include <algorithm>

#include <gtest/gtest.h>

#include "scene_test_support.h"

using namespace scene_test;

TEST(SceneObject, IdsAreSerialAndTheLiveCountFollowsTheScenes)
{
    // Counts are compared with this starting value, so scenes alive elsewhere in the process do
    // not upset the test.
    const i64 before = Scene::instanceCount();
    u64 firstId = 0;
    {
        Scene first;
        firstId = implOf(first)->id;
        EXPECT_EQ(Scene::instanceCount(), before + 1);
    }
    EXPECT_EQ(Scene::instanceCount(), before);
    // Ids are never reused, even after the earlier scene is gone.
    Scene second;
    Scene third;
    // The ids go up by exactly one per scene, so no other scene may be created between these
    // three.
    EXPECT_EQ(implOf(second)->id, firstId + 1);
    EXPECT_EQ(implOf(third)->id, firstId + 2);
    EXPECT_EQ(Scene::instanceCount(), before + 2);
}

TEST(SceneObject, NewSceneDefaults)
{
    Scene scene;
    EXPECT_EQ(scene.fileVersion(), 20241014u);
    EXPECT_TRUE(scene.fileTime().isEmpty());
    EXPECT_TRUE(scene.fileComments().empty());
    EXPECT_FALSE(scene.undoEnabled());
    EXPECT_TRUE(scene.eventsEnabled());
    EXPECT_FALSE(scene.canUndo());
    EXPECT_FALSE(scene.canRedo());
    EXPECT_FALSE(scene.inUndoGroup());
    EXPECT_FALSE(scene.inEventGroup());
    EXPECT_EQ(scene.nodeCount(), 0u);
    EXPECT_EQ(scene.defCount(), 0u);
    // Unsettled at first; a scene without nodes settles as clean.
    EXPECT_EQ(implOf(scene)->dirty.load(), 1);
    EXPECT_FALSE(implOf(scene)->isDirtyKnown());
    // Asking is what settles the state: the same isDirtyKnown call gives false before this line
    // and true after it, so the order of these checks matters.
    EXPECT_FALSE(scene.isDirty());
    EXPECT_TRUE(implOf(scene)->isDirtyKnown());
}

TEST(SceneObject, TeardownDetachesNodesHeldElsewhereAndTellsNoObserver)
{
    const i64 nodesBefore = Node::instanceCount();
    // Declared before the scene's block, so the recorder is still alive when the scene is torn
    // down and could hear any event sent then.
    Recorder recorder;
    Node kept;
    {
        Scene scene;
        scene.subscribe(&recorder);
        kept = scene.createNode("lamp", "keeper");
        scene.createNode("lamp", "dropped");
        ASSERT_TRUE(kept.scene());
        // Drops the events of the two creations; whatever is recorded after this comes from the
        // teardown.
        recorder.events.clear();
    }
    EXPECT_TRUE(recorder.events.empty());
    // The node outlives its scene and no longer reports one.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.name(), String("keeper"));
    EXPECT_FALSE(kept.scene());
    // One node above the start: "dropped" went with its scene, while "keeper" is held by the
    // handle alone and goes when that is emptied.
    EXPECT_EQ(Node::instanceCount(), nodesBefore + 1);
    kept = Node();
    EXPECT_EQ(Node::instanceCount(), nodesBefore);
}

TEST(SceneObject, DisableUndoAndEventsRestoresBothSwitches)
{
    struct Case {
        const char* label;
        bool undoOn;
        // A number and not a flag, because switching events off nests: each call adds one, and
        // events are on only at zero.
        int eventsOffBefore;
    };
    const Case cases[] = {
        {"undo on, events on", true, 0},
        {"undo off, events on", false, 0},
        {"undo on, events already off", true, 1},
        {"undo off, events off twice", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        impl::Scene* s = implOf(scene);
        if (c.undoOn)
            scene.enableUndo();
        for (int i = 0; i < c.eventsOffBefore; ++i)
            scene.disableEvents();
        {
            impl::DisableUndoAndEvents quiet(s);
            EXPECT_FALSE(scene.undoEnabled());
            EXPECT_FALSE(scene.eventsEnabled());
            // The scope adds its own level to those already there. In the last case the counter
            // goes from 2 to 3 and back to 2, so leaving the scope must not turn events on for a
            // caller who had them off.
            EXPECT_EQ(s->eventsOff.load(), c.eventsOffBefore + 1);
        }
        // Undo returns to its earlier setting, which in two of the cases is off.
        EXPECT_EQ(scene.undoEnabled(), c.undoOn);
        EXPECT_EQ(s->eventsOff.load(), c.eventsOffBefore);
    }
}

TEST(SceneObject, QuietWhileEventsAreOffOrAFileIsRead)
{
    Scene scene;
    impl::Scene* s = implOf(scene);
    Recorder recorder;
    scene.subscribe(&recorder);
    scene.enableUndo();

    {
        Scene::DisableEvents off(scene);
        scene.createNode("lamp", "a");
    }
    // Set by hand to put the scene in the state of reading a file, and lowered again so that the
    // last creation is an ordinary one.
    s->reading = 1;
    scene.createNode("lamp", "b");
    s->reading = 0;
    // Batch brackets still arrive; the node events do not.
    EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                            [](const std::string& e) { return e.rfind("added", 0) == 0; }),
              0);
    EXPECT_FALSE(scene.canUndo());
    // Quiet scenes still mark themselves changed.
    EXPECT_FALSE(s->isDirtyKnown());

    // The same call with nothing suspended gives an event and an undo step, which shows that the
    // zeros above come from the quiet states and not from a recorder that hears nothing.
    scene.createNode("lamp", "c");
    EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "added c"), recorder.events.end());
    EXPECT_TRUE(scene.canUndo());
}
