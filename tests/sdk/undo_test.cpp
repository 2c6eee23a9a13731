// The undo history: texts, grouping, order, limit, merging and safety of
// actions that outlive their nodes' place in the scene.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/handles.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "graph/undo.h"
#include "graph/undo_actions.h"

namespace ox::tovra_sdk {
namespace {

using Log = std::vector<std::string>;

// An action that only writes down what was asked of it.
class LogAction : public impl::Action {
public:
    // The action does not own the log or the counter. A counter is a local of the test body while
    // the history lives in the fixture, so an action given one must be deleted before its test
    // returns.
    LogAction(Log* log, std::string name, int* deleted = nullptr)
        : m_log(log), m_name(std::move(name)), m_deleted(deleted)
    {
    }
    // Counting deletions here is how the tests see that the stack frees an action, and when. It
    // must not write to the log, which may already be gone when the last actions are deleted.
    ~LogAction() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    void undo(impl::Scene&) override { m_log->push_back("undo " + m_name); }
    void redo(impl::Scene&) override { m_log->push_back("redo " + m_name); }

private:
    Log* m_log;
    std::string m_name;
    int* m_deleted;
};

// Copies the SDK list into standard strings, in the same order, so that a whole list can be
// compared with a literal in one check and printed when it differs.
std::vector<std::string> strings(const StringVector& list)
{
    std::vector<std::string> out;
    for (const String& s : list)
        out.emplace_back(s.buf());
    return out;
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here is fatal, and gtest then skips the test body, so no test runs on
        // a definition that was not made.
        Node def = scene.defineNode("thing");
        ASSERT_TRUE(def);
        def.createInput("x", AttrType::Real);
        def.createInput("y", AttrType::Real);
        def.createInput("s", AttrType::String);
        def.createInput("ref", AttrType::Node);
        def.createOutput("out", AttrType::Real);
        // Recording is switched on last, after the node type is complete, so the tests start from
        // the same point and their histories hold what their own bodies do.
        s()->enableUndo();
    }

    impl::Scene* s() { return static_cast<impl::Scene*>(scene.impl()); }
    impl::UndoStack& stack() { return s()->undoStack; }

    // One group holding one logged action, as a change outside any group makes.
    void record(const char* name, const char* redoText, const char* undoText)
    {
        // The stack takes ownership of the action, whether it keeps it or refuses it, so the
        // caller must not delete it or use the pointer afterwards.
        stack().pushAction(new LogAction(&log, name), redoText, undoText);
    }

    // "<node label> : <input label>", the head of every value and connection text.
    static std::string describe(const Input& in)
    {
        // The text is built from the current labels of the node and the input. The const_cast only
        // lets the helper accept a const handle; nothing is changed through it.
        auto* input = static_cast<impl::Input*>(const_cast<Input&>(in).impl());
        return std::string(input->node()->label("auto").buf()) + " : " + input->label("auto").buf();
    }

    Scene scene;
    // Declared after the scene and therefore destroyed before it. Actions still in the history at
    // that point hold a dangling log pointer, which does no harm only as long as their destructor
    // leaves it alone.
    Log log;
};

// --- stack mechanics, with logged actions --------------------------------------

TEST_F(UndoTest, ListsAreMostRecentFirstAndUndoAllThenRedoOne)
{
    record("A", "redo A", "undo A");
    record("B", "redo B", "undo B");
    record("C", "redo C", "undo C");
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"undo C", "undo B", "undo A"}));

    // A count of 0 means the whole history. It runs from the newest group to the oldest, so the
    // log reads C, B, A.
    ASSERT_TRUE(scene.undo(0));
    EXPECT_EQ(log, (Log{"undo C", "undo B", "undo A"}));
    EXPECT_FALSE(scene.canUndo());
    // The group undone last is redone first and is listed first.
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{"redo A", "redo B", "redo C"}));

    log.clear();
    // A count of 1 takes a single group: A moves back to the undo list, and B becomes the next one
    // to redo.
    ASSERT_TRUE(scene.redo(1));
    EXPECT_EQ(log, (Log{"redo A"}));
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"undo A"}));
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{"redo B", "redo C"}));
}

TEST_F(UndoTest, GroupRunsActionsBackwardsOnUndoAndForwardsOnRedo)
{
    scene.pushUndoGroup();
    EXPECT_TRUE(scene.inUndoGroup());
    record("1", "", "");
    record("2", "", "");
    record("3", "", "");
    scene.popUndoGroup("Do all", "Undo all");
    EXPECT_FALSE(scene.inUndoGroup());

    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"Undo all"}));
    // The count is in groups, not actions. One step undoes all three actions as 3, 2, 1, since a
    // later action may build on an earlier one, and one redo replays them as 1, 2, 3.
    scene.undo(1);
    scene.redo(1);
    EXPECT_EQ(log, (Log{"undo 3", "undo 2", "undo 1", "redo 1", "redo 2", "redo 3"}));
}

TEST_F(UndoTest, TextsOfActionsAndGroups)
{
    // A group's texts come from its actions unless the closing pop gives its own;
    // an empty text never wipes one that was set.
    scene.pushUndoGroup();
    record("1", "redo 1", "undo 1");
    // Undo and redo texts are kept apart, and a later text that is not empty replaces the earlier
    // one. The group ends up with "redo 2" from this action and "undo 1" from the one before.
    record("2", "redo 2", "");
    scene.popUndoGroup("", "");
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"undo 1"}));

    // Nested pops close nothing: only the outermost pop's texts count.
    scene.pushUndoGroup();
    scene.pushUndoGroup();
    record("3", "", "");
    scene.popUndoGroup("inner", "inner");
    // The inner pop's texts are dropped. This pop gives a redo text but an empty undo text, so the
    // group is listed as "outer" for redo and as "(no description)" for undo.
    scene.popUndoGroup("outer", "");
    record("4", "", "");
    EXPECT_EQ(strings(scene.undoList()),
              (std::vector<std::string>{"(no description)", "(no description)", "undo 1"}));
    scene.undo(0);
    EXPECT_EQ(strings(scene.redoList()),
              (std::vector<std::string>{"redo 2", "outer", "(no description)"}));
}

TEST_F(UndoTest, EmptyGroupLeavesNoTraceAndUndoOnEmptyHistoryFails)
{
    scene.pushUndoGroup();
    // The group gets texts here but holds no action, so it must not become an undo step that would
    // do nothing.
    scene.popUndoGroup("nothing", "nothing");
    EXPECT_FALSE(scene.canUndo());
    EXPECT_FALSE(scene.undo(1));
    EXPECT_FALSE(scene.redo(1));
}

TEST_F(UndoTest, NewRecordingVoidsRedoHistory)
{
    int deleted = 0;
    stack().pushAction(new LogAction(&log, "A", &deleted), "a", "a");
    scene.undo(1);
    ASSERT_TRUE(scene.canRedo());
    // After the undo, A waits in the redo history and is still alive. Recording B drops that
    // history and deletes A, which the counter shows; B has no counter, so the expected count is
    // 1.
    record("B", "b", "b");
    EXPECT_FALSE(scene.canRedo());
    EXPECT_FALSE(scene.redo(1));
    EXPECT_EQ(deleted, 1);
}

TEST_F(UndoTest, RecordingOffRefusesAndDeletesActions)
{
    int deleted = 0;
    scene.disableUndo();
    // The second call matters: if calls were counted, the single enableUndo() at the end would
    // leave recording off.
    scene.disableUndo();
    EXPECT_FALSE(scene.undoEnabled());
    // Code that records a change may push without asking whether recording is on. The refused
    // action is deleted at once, so it does not leak.
    stack().pushAction(new LogAction(&log, "A", &deleted), "a", "a");
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(scene.canUndo());
    scene.enableUndo(); // a switch, not a count
    EXPECT_TRUE(scene.undoEnabled());
}

TEST_F(UndoTest, LimitTrimsOldestAndZeroRecordsNothing)
{
    for (const char* n : {"1", "2", "3", "4", "5"})
        record(n, n, n);
    // Five groups are cut to the two newest, so 5 and 4 stay and 1 to 3 are dropped.
    s()->setUndoLimit(2);
    EXPECT_EQ(s()->undoLimit(), 2);
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"5", "4"}));
    // Only setting the limit trims; recording may grow past it again.
    record("6", "6", "6");
    EXPECT_EQ(scene.undoList().size(), 3u);

    s()->setUndoLimit(0);
    EXPECT_FALSE(scene.canUndo());
    int deleted = 0;
    scene.pushUndoGroup();
    // With a limit of 0 an action is refused even inside an open group. It is deleted during the
    // push or the pop, and closing the group leaves nothing to undo.
    stack().pushAction(new LogAction(&log, "7", &deleted), "7", "7");
    scene.popUndoGroup("7", "7");
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(scene.canUndo());

    // A negative limit does not act like 0: the next change is recorded again.
    s()->setUndoLimit(-1);
    record("8", "8", "8");
    EXPECT_TRUE(scene.canUndo());
}

TEST_F(UndoTest, ClearUndoDeletesBothHistories)
{
    int deleted = 0;
    stack().pushAction(new LogAction(&log, "A", &deleted), "a", "a");
    stack().pushAction(new LogAction(&log, "B", &deleted), "b", "b");
    // Puts B into the redo history and leaves A in the undo history, so a count of 2 after
    // clearing proves that both sides were freed.
    scene.undo(1);
    scene.clearUndo();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(scene.canUndo());
    EXPECT_FALSE(scene.canRedo());
}

// --- value and connection actions ------------------------------------------------

TEST_F(UndoTest, ValueChangeTextsUndoAndRedo)
{
    Node a = scene.createNode("thing", "a");
    Input x = a.input("x");
    // Creating the node is recorded too. Clearing the history leaves only the change under test in
    // the lists.
    scene.clearUndo();

    ASSERT_TRUE(x.set(2.5));
    const std::string head = describe(x);
    // The undo text names the value that undoing brings back, here the initial 0, and the redo
    // text names the new value, 2.5.
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{head + " = 0"}));

    ASSERT_TRUE(scene.undo(1));
    EXPECT_EQ(x.asReal(), 0.0);
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{head + " = 2.5"}));
    // Undo itself is not recorded again.
    EXPECT_FALSE(scene.canUndo());

    ASSERT_TRUE(scene.redo(1));
    EXPECT_EQ(x.asReal(), 2.5);
}

TEST_F(UndoTest, ValueChangesMergeOnlyInsideAGroupAndOnlyForTheSameInput)
{
    Node a = scene.createNode("thing", "a");
    Input x = a.input("x");
    Input y = a.input("y");
    scene.clearUndo();

    // Outside a group every change is its own step.
    for (int i = 1; i <= 5; ++i)
        x.set(double(i));
    EXPECT_EQ(scene.undoList().size(), 5u);
    // Clearing the history does not touch values, so x stays at 5. That is the value the merged
    // action below has to restore.
    scene.clearUndo();

    // Inside a group, a run of changes of one input is one action spanning the
    // value before the first change and the value after the last.
    scene.pushUndoGroup();
    for (int i = 6; i <= 10; ++i)
        x.set(double(i));
    scene.popUndoGroup("", "");
    ASSERT_EQ(stack().undoGroups.size(), 1u);
    EXPECT_EQ(stack().undoGroups[0]->actions.size(), 1u);
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{describe(x) + " = 5"}));
    scene.undo(1);
    EXPECT_EQ(x.asReal(), 5.0);
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{describe(x) + " = 10"}));
    scene.redo(1);
    EXPECT_EQ(x.asReal(), 10.0);
    scene.clearUndo();

    // Another input in the same group stays an action of its own.
    scene.pushUndoGroup();
    x.set(11.0);
    y.set(1.0);
    // The values go x 10 to 11, y 0 to 1, x 11 to 12. Undo runs backwards, so x passes through 11
    // and ends at 10. Merging this change into the first one would reorder it around y's change.
    x.set(12.0); // follows y's action: nothing to merge with
    scene.popUndoGroup("", "");
    ASSERT_EQ(stack().undoGroups.size(), 1u);
    EXPECT_EQ(stack().undoGroups[0]->actions.size(), 3u);
    scene.undo(1);
    EXPECT_EQ(x.asReal(), 10.0);
    EXPECT_EQ(y.asReal(), 0.0);
}

TEST_F(UndoTest, ConnectionIsNotSwallowedByAValueChangeOfTheSameInput)
{
    Node a = scene.createNode("thing", "a");
    Node b = scene.createNode("thing", "b");
    Input x = a.input("x");
    scene.clearUndo();

    scene.pushUndoGroup();
    x.set(3.0);
    // Both actions concern x, yet they must stay two. Undo first cuts the connection and then
    // restores 0; redo sets 3 and then connects again. If they were merged, one of the two effects
    // would be lost.
    ASSERT_TRUE(x.connect(b.output("out")));
    scene.popUndoGroup("", "");
    ASSERT_EQ(stack().undoGroups.size(), 1u);
    EXPECT_EQ(stack().undoGroups[0]->actions.size(), 2u);

    scene.undo(1);
    EXPECT_FALSE(x.connected());
    EXPECT_EQ(x.asReal(), 0.0);
    scene.redo(1);
    EXPECT_TRUE(x.connected());
    EXPECT_EQ(x.asReal(), 3.0);
}

TEST_F(UndoTest, ConnectionTexts)
{
    Node a = scene.createNode("thing", "a");
    Node b = scene.createNode("thing", "b");
    Input x = a.input("x");
    auto* out = static_cast<impl::Output*>(b.output("out").impl());
    const std::string to = describe(x) + " -> " + impl::outputDescription(out).buf();
    const std::string cut = "Disconnect " + describe(x);
    scene.clearUndo();

    ASSERT_TRUE(x.connect(b.output("out")));
    // Undoing a connect is a disconnect, so the undo text says "Disconnect". For the disconnect
    // below it is the other way round: its undo text names the output to connect to again.
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{cut}));
    ASSERT_TRUE(x.disconnect());
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{to, cut}));
    scene.undo(1);
    EXPECT_TRUE(x.connected());
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{cut}));
}

TEST_F(UndoTest, PreviewMembersAndBuffersAreNotRecorded)
{
    impl::Node* def = s()->lookupDef("thing");
    // These inputs are added to the definition before the node is created, because the node gets
    // its inputs from the definition as it is at that moment.
    impl::Input* preview = def->createInput("preview", AttrType::Object);
    ASSERT_NE(preview, nullptr);
    preview->createInput("img", AttrType::Real);
    def->createInput("buf", AttrType::Buffer);

    Node a = scene.createNode("thing", "a");
    auto* node = static_cast<impl::Node*>(a.impl());
    impl::Input* img = node->input("preview")->input("img");
    ASSERT_NE(img, nullptr);
    scene.clearUndo();

    // The setters must report success. Otherwise an empty history could just mean that the changes
    // were refused.
    EXPECT_TRUE(img->setReal(3.0));
    const float data[3] = {1, 2, 3};
    EXPECT_TRUE(node->input("buf")->setBuffer(BufRef(data, DataType::Float, 3)));
    EXPECT_FALSE(scene.canUndo());
}

TEST_F(UndoTest, EnumValuesShowTheirLabels)
{
    impl::Node* def = s()->lookupDef("thing");
    impl::Input* mode = def->createInput("mode", AttrType::String);
    // A new input may have no info record yet. One is then created and handed to the input before
    // the enum item is added.
    auto* info = static_cast<impl::AttrInfo*>(mode->attrInfo());
    if (!info) {
        info = new impl::AttrInfo(AttrType::String);
        mode->setAttrInfo(info);
    }
    info->addEnumItem(String("lin"), "Linear", "", "en");

    Node a = scene.createNode("thing", "a");
    Input m = a.input("mode");
    scene.clearUndo();
    m.set("lin");
    m.set("cube"); // no such item: the raw value is shown
    const std::string head = describe(m);
    // The newest entry undoes "cube" and so shows the label of the value before it, "Linear". The
    // older entry goes back to the initial empty text, so nothing follows the equals sign.
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{head + " = Linear", head + " = "}));
    scene.undo(0);
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{head + " = Linear", head + " = cube"}));
}

// --- node actions and actions that outlive their nodes ---------------------------

TEST_F(UndoTest, NodeAdditionUndoesAndRedoesTheSameObject)
{
    if (!scene.removeNode(scene.createNode("thing", "probe")))
        GTEST_SKIP() << "node removal is not built yet";
    // Drops the records of the probe node, so that the oldest entry below belongs to node a.
    scene.clearUndo();

    Node a = scene.createNode("thing", "a");
    a.input("x").set(4.0);
    // The list starts with the newest entry, so back() is the first thing recorded, the creation
    // of the node. The value change comes before it in the list.
    EXPECT_EQ(strings(scene.undoList()).back(), std::string("Remove thing '") + a.displayName().buf() + "'");

    scene.undo(0);
    EXPECT_FALSE(scene.findNode("a"));
    scene.redo(0);
    Node back = scene.findNode("a");
    // Redo puts the same node back instead of building a copy, so handles taken before the undo
    // stay valid. The 4 returns because redo(0) also replays the value change.
    EXPECT_EQ(back, a);
    EXPECT_EQ(back.input("x").asReal(), 4.0);
}

// Nodes made while recording was off have no add action holding them: each
// change below is the only thing in the history that can keep them alive
// once clearNodes drops them.
TEST_F(UndoTest, UndoAfterClearNodesNeverReachesFreedNodes)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as none of the lambdas captures anything. Each one
        // must record at least one change, or the canUndo() check below stops the test.
        void (*change)(Node& a, Node& b);
    };
    const Case cases[] = {
        {"value", [](Node&, Node& b) { b.input("x").set(1.0); }},
        {"text", [](Node&, Node& b) { b.input("s").set("text"); }},
        {"node value", [](Node& a, Node& b) { b.input("ref").set(a); }},
        {"connection", [](Node& a, Node& b) { b.input("x").connect(a.output("out")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.clearNodes(false);
        scene.clearUndo();
        // Counted after the scene and the history are emptied, so nodes left from the previous
        // case do not distort the final comparison.
        const i64 before = Node::instanceCount();
        scene.disableUndo();
        Node a = scene.createNode("thing", "a");
        Node b = scene.createNode("thing", "b");
        scene.enableUndo();
        c.change(a, b);
        ASSERT_TRUE(scene.canUndo());
        // The handles hold references too. They are dropped so that they cannot hide a change that
        // fails to keep its nodes alive.
        a = Node();
        b = Node();

        scene.clearNodes(false);
        EXPECT_TRUE(scene.undo(0));
        EXPECT_TRUE(scene.redo(0));
        // The second undo shows that the actions can still go both ways after their nodes have
        // left the scene.
        EXPECT_TRUE(scene.undo(0));
        // Nothing came back into the scene, and dropping the history frees all.
        EXPECT_EQ(scene.nodeCount(), 0u);
        scene.clearUndo();
        // The history held the last references, so clearing it must bring the count back to the
        // starting value. A higher count means a leaked node.
        EXPECT_EQ(Node::instanceCount(), before);
    }
}

TEST_F(UndoTest, UndoAfterClearNodesLeavesANewNodeOfTheSameNameAlone)
{
    Node c = scene.createNode("thing", "c");
    c.input("x").set(1.0);
    c = Node();
    scene.clearNodes(false);
    // The history now holds only the old c's records.
    scene.disableUndo();
    // Made with recording off, so the new node adds no records, and the undo and redo below replay
    // only those of the old one.
    Node newC = scene.createNode("thing", "c");
    newC.input("x").set(7.0);
    scene.enableUndo();

    scene.undo(0);
    scene.redo(0);
    scene.undo(0);
    // Actions must work on the node they were made for and not look it up by name. Otherwise
    // undoing the old creation would remove the new c, or the old value change would overwrite its
    // 7.
    EXPECT_EQ(scene.findNode("c"), newC);
    EXPECT_EQ(newC.input("x").asReal(), 7.0);
}

} // namespace
} // namespace ox::tovra_sdk
