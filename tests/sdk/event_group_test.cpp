// Scene observers inside event groups and undo groups: who hears what, in
// which order, and the depth counters.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "graph/scene.h"

namespace ox::tovra_sdk {
namespace {

using Log = std::vector<std::string>;

// Writes every call, prefixed with its own tag, into a shared log.
class Recorder : public SceneObserver {
public:
    // The log is borrowed and must outlive the recorder. Several recorders may share one log,
    // where the tag tells them apart and the order of entries shows who was called first.
    Recorder(Log* log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}

    void onNodeAdded(Node node) override { put("added ", node.name()); }
    void onNodeRemoved(Node node) override { put("removed ", node.name()); }
    void onInputChanged(Input input) override { put("changed ", input.name()); }
    void onInputConnected(Input input) override { put("connected ", input.name()); }
    void onBeginEventGroup() override { put("beginEvents"); }
    void onEndEventGroup() override { put("endEvents"); }
    void onBeginUndoGroup() override { put("beginUndo"); }
    void onEndUndoGroup() override { put("endUndo"); }

protected:
    // An entry is tag, action and name run together: tag "a:" with "changed " and "x" gives
    // "a:changed x". Actions that take a name end with a space for this reason.
    void put(const char* what, const String& name = String())
    {
        m_log->push_back(m_tag + what + name.buf());
    }

    Log* m_log;
    std::string m_tag;
};

class EventGroupTest : public ::testing::Test {
protected:
    // Reaches the implementation object behind the handle, for the depth counters that the tests
    // read directly.
    impl::Scene* s() { return static_cast<impl::Scene*>(scene.impl()); }

    Scene scene;
    Log log;
};

// The depth climbs to 3 and returns to 0. Observers hear only the steps from 0 to 1 and from 1 to
// 0, so three pairs leave two entries.
TEST_F(EventGroupTest, OnlyTheOutermostPairIsAnnounced)
{
    Recorder r(&log, "");
    ASSERT_TRUE(scene.subscribe(&r));
    for (int i = 0; i < 3; ++i)
        scene.pushEventGroup();
    EXPECT_TRUE(scene.inEventGroup());
    for (int i = 0; i < 3; ++i)
        scene.popEventGroup();
    EXPECT_FALSE(scene.inEventGroup());
    EXPECT_EQ(log, (Log{"beginEvents", "endEvents"}));
}

// If two stray pops took the depth to -2, the next push would only raise it to -1 and the group
// would not count as open. The counter therefore stops at 0, and a stray pop announces nothing.
TEST_F(EventGroupTest, UnmatchedPopNeverTakesTheDepthBelowZero)
{
    Recorder r(&log, "");
    scene.subscribe(&r);
    scene.popEventGroup();
    scene.popEventGroup();
    EXPECT_EQ(s()->eventGroupDepth.load(), 0);
    EXPECT_TRUE(log.empty());

    // The next pair still brackets its batch.
    scene.pushEventGroup();
    EXPECT_TRUE(scene.inEventGroup());
    scene.popEventGroup();
    EXPECT_EQ(log, (Log{"beginEvents", "endEvents"}));
}

// A null observer and a second subscription of the same one are refused with false. The single
// "a:beginEvents" below shows that the refused duplicate left no second entry in the list.
TEST_F(EventGroupTest, SubscriptionRules)
{
    Recorder a(&log, "a:");
    Recorder b(&log, "b:");
    EXPECT_TRUE(scene.subscribe(&a));
    EXPECT_FALSE(scene.subscribe(&a));
    EXPECT_FALSE(scene.subscribe(nullptr));
    EXPECT_TRUE(scene.subscribe(&b));

    scene.pushEventGroup();
    EXPECT_EQ(log, (Log{"a:beginEvents", "b:beginEvents"})); // subscription order, once each

    // Observer a leaves while the group is still open, so it hears the beginning but not the end.
    EXPECT_TRUE(scene.unsubscribe(&a));
    EXPECT_FALSE(scene.unsubscribe(&a));
    log.clear();
    scene.popEventGroup();
    EXPECT_EQ(log, (Log{"b:endEvents"}));

    // True here because b is still subscribed; the second call finds nobody left and says false.
    EXPECT_TRUE(scene.unsubscribeAll());
    EXPECT_FALSE(scene.unsubscribeAll());
}

// Unsubscribes itself and a victim when the first event group opens.
class Quitter : public Recorder {
public:
    // The scene handle is kept so that the callback can call back into the scene; the victim is
    // only pointed to, not owned.
    Quitter(Log* log, Scene scene, SceneObserver* victim)
        : Recorder(log, "q:"), m_scene(scene), m_victim(victim)
    {
    }
    void onBeginEventGroup() override
    {
        // Logged before unsubscribing, so the entry proves that the callback ran; both removals
        // then happen while the scene is still going through its observers.
        put("beginEvents");
        m_scene.unsubscribe(this);
        m_scene.unsubscribe(m_victim);
    }

private:
    Scene m_scene;
    SceneObserver* m_victim;
};

// The quitter subscribes first, so its callback runs before the victim's turn in the same
// broadcast. The victim was in the list when the broadcast began and must still not be called. The
// pop then finds no observers, which leaves one entry in all.
TEST_F(EventGroupTest, ObserverUnsubscribedDuringABroadcastIsSkipped)
{
    Recorder victim(&log, "v:");
    Quitter q(&log, scene, &victim);
    scene.subscribe(&q);
    scene.subscribe(&victim);
    scene.pushEventGroup();
    scene.popEventGroup();
    EXPECT_EQ(log, (Log{"q:beginEvents"}));
}

TEST_F(EventGroupTest, UndoGroupAnnouncements)
{
    Recorder r(&log, "");
    scene.subscribe(&r);

    // Recording off: no group opens, but a pop finds depth 0 and says so.
    scene.pushUndoGroup();
    EXPECT_FALSE(scene.inUndoGroup());
    scene.popUndoGroup();
    EXPECT_EQ(log, (Log{"endUndo"}));

    log.clear();
    scene.enableUndo();
    scene.pushUndoGroup();
    scene.pushUndoGroup();
    EXPECT_TRUE(scene.inUndoGroup());
    scene.popUndoGroup();
    scene.popUndoGroup();
    EXPECT_FALSE(scene.inUndoGroup());
    // An unmatched pop does not open a negative depth.
    scene.popUndoGroup();
    // The outer push gives "beginUndo", the inner pair is silent, the outer pop gives "endUndo",
    // and the unmatched pop at depth 0 gives the second "endUndo". This differs from event groups,
    // where an unmatched pop is silent.
    EXPECT_EQ(log, (Log{"beginUndo", "endUndo", "endUndo"}));
    EXPECT_EQ(s()->undoStack.depth.load(), 0);
}

TEST_F(EventGroupTest, ChangesArriveInsideTheirGroups)
{
    Node def = scene.defineNode("thing");
    def.createInput("x", AttrType::Real);
    scene.enableUndo();
    Node a = scene.createNode("thing", "a");
    // Drops what creating the node recorded, so the group below is the only thing to undo and
    // canUndo() can be false after a single undo.
    scene.clearUndo();
    Recorder r(&log, "");
    scene.subscribe(&r);

    scene.pushEventGroup();
    scene.pushUndoGroup();
    a.input("x").set(1.0);
    scene.popUndoGroup("set", "unset");
    scene.popEventGroup();
    // The entries mirror the nesting of the calls: the undo group opens and closes inside the
    // event group, with the change between them.
    EXPECT_EQ(log, (Log{"beginEvents", "beginUndo", "changed x", "endUndo", "endEvents"}));

    // Undo runs inside one event group of its own and records nothing; the
    // change it makes still reaches observers.
    log.clear();
    ASSERT_TRUE(scene.undo(1));
    // Fatal on purpose: front() and back() below are undefined on an empty vector.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "beginEvents");
    EXPECT_EQ(log.back(), "endEvents");
    EXPECT_NE(std::find(log.begin(), log.end(), "changed x"), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "beginUndo"), 0);
    EXPECT_FALSE(scene.canUndo());
    EXPECT_TRUE(scene.canRedo());
}

TEST_F(EventGroupTest, DisabledEventsSilenceObserversAndUndo)
{
    Node def = scene.defineNode("thing");
    def.createInput("x", AttrType::Real);
    scene.enableUndo();
    Node a = scene.createNode("thing", "a");
    // Without this the record of createNode() would keep canUndo() true at the end, whatever
    // became of the silenced change.
    scene.clearUndo();
    Recorder r(&log, "");
    scene.subscribe(&r);
    {
        // Events are off for as long as this object lives and come back at the closing brace. A
        // change made meanwhile is neither heard nor recorded, so it cannot be undone later.
        Scene::DisableEvents off(scene);
        EXPECT_FALSE(scene.eventsEnabled());
        a.input("x").set(2.0);
    }
    EXPECT_TRUE(scene.eventsEnabled());
    EXPECT_EQ(std::count(log.begin(), log.end(), "changed x"), 0);
    EXPECT_FALSE(scene.canUndo());
}

} // namespace
} // namespace ox::tovra_sdk
