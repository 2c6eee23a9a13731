// Node observers, the order of change announcements, the node's dirty state,
// its dependencies and its content hash.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"

// Inside the SDK's namespace, so that impl names the SDK's implementation.
namespace ox::tovra_sdk {

namespace {

// Every announcement lands here, in order.
std::vector<std::string> events;

// The tag opens each entry, so two observers on one node can be told apart in the shared list. An
// entry reads tag, event, input name, as in "first:changed:power".
struct RecordingNodeObserver : NodeObserver {
    explicit RecordingNodeObserver(std::string tag) : tag(std::move(tag)) {}
    void onInputChanged(tovra_sdk::Input input) override
    {
        events.push_back(tag + ":changed:" + input.name().buf());
    }
    void onInputConnected(tovra_sdk::Input input) override
    {
        events.push_back(tag + ":connected:" + input.name().buf());
    }
    void onConverted(tovra_sdk::Node to) override { events.push_back(tag + ":converted:" + to.name().buf()); }
    void onRemoved() override { events.push_back(tag + ":removed"); }
    std::string tag;
};

// Writes to the same list as the node observers under the fixed prefix "scene", so a single vector
// shows who was told before whom.
struct RecordingSceneObserver : SceneObserver {
    void onInputAdded(tovra_sdk::Input input) override { events.push_back(std::string("scene:added:") + input.name().buf()); }
    void onInputRemoved(tovra_sdk::Input input) override
    {
        events.push_back(std::string("scene:removed:") + input.name().buf());
    }
    void onInputChanged(tovra_sdk::Input input) override
    {
        events.push_back(std::string("scene:changed:") + input.name().buf());
    }
    void onInputConnected(tovra_sdk::Input input) override
    {
        events.push_back(std::string("scene:connected:") + input.name().buf());
    }
};

// The cast is unchecked but keeps null as null, which is why callers can test the result against
// nullptr. No reference is taken for the returned pointer.
impl::Node* implOf(const tovra_sdk::Node& node) { return static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl())); }

// A scene with a type "lamp" (Real "power", Node "target", Object "extra",
// output "out") whose changed procedure records the input.
class NodeNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is a global and outlives each fixture, so entries left by the previous test
        // have to go first.
        events.clear();
        impl::Node* def = implOf(scene.defineNode("lamp"));
        ASSERT_NE(def, nullptr);
        def->createInput("power", AttrType::Real);
        def->createInput("target", AttrType::Node);
        def->createInput("extra", AttrType::Object);
        def->createOutput("out", AttrType::Real);
        // The procedure sits on the definition, and nodes made from it later run it too. It
        // captures nothing and reaches the list as a global, so its entries line up with those of
        // the observers.
        def->m_procs.changed = [](interfaces::IInput* input) {
            events.push_back(std::string("proc:changed:") + input->name().buf());
        };
    }

    // The handle is gone once this returns, so callers rely on the scene to keep the node alive
    // and never release the pointer themselves.
    impl::Node* make(const char* name)
    {
        tovra_sdk::Node n = scene.createNode("lamp", name);
        return implOf(n);
    }

    Scene scene;
};

} // namespace

TEST_F(NodeNotify, SubscriptionRules)
{
    impl::Node* a = make("a");
    RecordingNodeObserver o("o");
    EXPECT_TRUE(a->subscribe(&o));
    // A second subscription of the same observer is refused. The count of 1 below confirms that it
    // was not stored twice; a count is used because the changed procedure writes to the list as
    // well.
    EXPECT_FALSE(a->subscribe(&o));
    events.clear();
    ASSERT_TRUE(a->input(String("power"))->setReal(1.0));
    EXPECT_EQ(std::count(events.begin(), events.end(), "o:changed:power"), 1);

    EXPECT_TRUE(a->unsubscribe(&o));
    EXPECT_FALSE(a->unsubscribe(&o));
    // With the list already empty there is nothing to remove, so the answer is false. After
    // subscribing again the same call returns true.
    EXPECT_FALSE(a->unsubscribeAll());
    a->subscribe(&o);
    EXPECT_TRUE(a->unsubscribeAll());
    events.clear();
    // The value differs from the stored 1.0, so the silence cannot be put down to an unchanged
    // input.
    ASSERT_TRUE(a->input(String("power"))->setReal(2.0));
    EXPECT_EQ(std::count(events.begin(), events.end(), "o:changed:power"), 0);
}

// An observer may edit the subscription list from inside its own callback. The pass under way does
// not reach an observer added meanwhile; the next one does.
TEST_F(NodeNotify, ObserversChangingTheListDuringAPass)
{
    impl::Node* a = make("a");
    // Unsubscribes itself on its first call, and subscribes late on the way.
    struct Fickle : RecordingNodeObserver {
        Fickle(impl::Node* node, NodeObserver* late) : RecordingNodeObserver("fickle"), node(node), late(late) {}
        void onInputChanged(tovra_sdk::Input input) override
        {
            // Record first, then edit the list: the entry proves that the call arrived before the
            // observer took itself off.
            RecordingNodeObserver::onInputChanged(input);
            node->unsubscribe(this);
            node->subscribe(late);
        }
        impl::Node* node;
        NodeObserver* late;
    };
    RecordingNodeObserver late("late");
    Fickle fickle(a, &late);
    a->subscribe(&fickle);

    events.clear();
    ASSERT_TRUE(a->input(String("power"))->setReal(1.0));
    EXPECT_EQ(std::count(events.begin(), events.end(), "fickle:changed:power"), 1);
    // The late observer was on the list by the time the pass ended, yet it hears nothing until the
    // second change.
    EXPECT_EQ(std::count(events.begin(), events.end(), "late:changed:power"), 0);

    events.clear();
    ASSERT_TRUE(a->input(String("power"))->setReal(2.0));
    EXPECT_EQ(std::count(events.begin(), events.end(), "fickle:changed:power"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "late:changed:power"), 1);
    // The observers are locals and die before the fixture's scene, so the node must not be left
    // holding pointers to them.
    a->unsubscribeAll();
}

TEST_F(NodeNotify, AnnouncementOrder)
{
    impl::Node* a = make("a");
    impl::Node* b = make("b");
    RecordingNodeObserver first("first");
    RecordingNodeObserver second("second");
    RecordingSceneObserver sceneObserver;
    a->subscribe(&first);
    a->subscribe(&second);
    scene.subscribe(&sceneObserver);

    events.clear();
    ASSERT_TRUE(a->input(String("power"))->setReal(3.0));
    // The whole list is compared, so both order and absence of extras count: node observers in the
    // order they subscribed, then the scene's observer, then the changed procedure.
    EXPECT_EQ(events, (std::vector<std::string>{"first:changed:power", "second:changed:power",
                                                "scene:changed:power", "proc:changed:power"}));

    // A connection goes to the observers and the scene, not the changed procedure.
    events.clear();
    ASSERT_TRUE(a->input(String("power"))->connect(b->output(String("out"))));
    EXPECT_EQ(events, (std::vector<std::string>{"first:connected:power", "second:connected:power",
                                                "scene:connected:power"}));

    // Added and removed inputs reach the scene alone.
    events.clear();
    a->createInput("more", AttrType::Int);
    a->removeInput(String("more"));
    EXPECT_EQ(events, (std::vector<std::string>{"scene:added:more", "scene:removed:more"}));

    scene.unsubscribe(&sceneObserver);
    a->unsubscribeAll();
}

TEST_F(NodeNotify, EventsOffSilenceOnlyTheScene)
{
    impl::Node* a = make("a");
    RecordingNodeObserver o("o");
    RecordingSceneObserver sceneObserver;
    a->subscribe(&o);
    scene.subscribe(&sceneObserver);
    scene.enableUndo();
    // Undo is switched on and its history emptied, so that canUndo() being false afterwards can
    // only mean the guarded change was not recorded. With undo off the check would prove nothing.
    scene.clearUndo();
    {
        // The guard works for the length of this block, so the change has to be made inside it.
        Scene::DisableEvents off(scene);
        events.clear();
        ASSERT_TRUE(a->input(String("power"))->setReal(4.0));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"o:changed:power", "proc:changed:power"}));
    EXPECT_FALSE(scene.canUndo());
    scene.unsubscribe(&sceneObserver);
    a->unsubscribeAll();
}

TEST_F(NodeNotify, MetaInputsAreNotAnnouncedWhenAdded)
{
    impl::Node* a = make("a");
    RecordingSceneObserver sceneObserver;
    scene.subscribe(&sceneObserver);
    events.clear();
    impl::Input* meta = a->meta();
    ASSERT_NE(meta, nullptr);
    // The input is created inside the node's meta container, not on the node itself. Creating it
    // stays silent, while setting its value below does reach the scene.
    impl::Input* note = meta->createInput("note", AttrType::String);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(note->setString(String("hello")));
    EXPECT_EQ(std::count(events.begin(), events.end(), "scene:changed:note"), 1);
    scene.unsubscribe(&sceneObserver);
}

TEST_F(NodeNotify, EachChangeOutsideAGroupIsOneUndoStep)
{
    impl::Node* a = make("a");
    scene.enableUndo();
    // Starts the count from zero, so the sizes below are exact.
    scene.clearUndo();
    ASSERT_TRUE(a->input(String("power"))->setReal(1.0));
    EXPECT_EQ(scene.undoList().size(), 1u);
    ASSERT_TRUE(a->input(String("power"))->setReal(2.0));
    EXPECT_EQ(scene.undoList().size(), 2u);
    {
        // The group closes at the end of the block, before the size is read. Its two changes add
        // one step to the two already there, giving 3 and not 4.
        Scene::UndoScope group(scene, "two changes", "undo two changes");
        ASSERT_TRUE(a->input(String("power"))->setReal(3.0));
        ASSERT_TRUE(a->input(String("power"))->setReal(4.0));
    }
    EXPECT_EQ(scene.undoList().size(), 3u);
    EXPECT_FALSE(scene.inUndoGroup());
}

TEST_F(NodeNotify, DirtyStateFollowsDependencies)
{
    impl::Node* up = make("up");
    impl::Node* down = make("down");
    impl::Node* fed = make("fed");
    // Two kinds of dependency are set up: down refers to up through a node-valued input, while fed
    // takes up's output through a connection.
    ASSERT_TRUE(down->input(String("target"))->setNode(up));
    ASSERT_TRUE(fed->input(String("power"))->connect(up->output(String("out"))));

    for (impl::Node* n : {up, down, fed})
        n->setDirty(false);
    // Asking every node settles the scene's dirty state; nothing changed since.
    EXPECT_FALSE(down->dirty(true));
    up->setDirty(true);
    // The shallow query sees only the node's own flag. It has to come before the deep one, which
    // finds up dirty and marks down as well.
    EXPECT_FALSE(down->dirty(false));
    EXPECT_TRUE(down->dirty(true));
    EXPECT_TRUE(down->dirty(false)); // the deep query left it dirty
    EXPECT_TRUE(fed->dirty(true));

    // Once the scene has settled its answer, nodes trust it until the next
    // change is marked.
    for (impl::Node* n : {up, down, fed})
        n->setDirty(false);
    // Called for its effect, not its result: it settles the scene's answer, which the next line
    // confirms.
    scene.isDirty();
    ASSERT_TRUE(static_cast<impl::Scene*>(scene.impl())->isDirtyKnown());
    // Writing the field skips what setDirty() does, so the scene's settled answer stands and even
    // the deep query on down returns false.
    up->m_dirty = 1; // flagged without telling the scene
    EXPECT_FALSE(down->dirty(true));
    EXPECT_FALSE(down->dirty(false));
}

TEST_F(NodeNotify, HashIgnoresWhatSkipNames)
{
    impl::Node* a = make("a");
    impl::Node* b = make("b");
    ASSERT_TRUE(a->input(String("power"))->setReal(5.0));
    ASSERT_TRUE(b->input(String("power"))->setReal(5.0));

    // Naming the node's own type in the skip list reduces its whole hash to 0.
    EXPECT_EQ(a->hash(StringVector{"lamp"}), 0u);
    // Both nodes have the same type and the same power of 5.0, so the name alone separates them.
    // Skipping "__node_name__" makes the hashes equal.
    EXPECT_NE(a->hash(StringVector()), b->hash(StringVector()));
    EXPECT_EQ(a->hash(StringVector{"__node_name__"}), b->hash(StringVector{"__node_name__"}));
    const u64 before = a->hash(StringVector());
    ASSERT_TRUE(a->input(String("power"))->setReal(6.0));
    EXPECT_NE(a->hash(StringVector()), before);

    // A path node's folder does not count.
    impl::Node* def = implOf(scene.defineNode("imageFile"));
    // The "path" base and the three text inputs are in place before a node is created from this
    // definition.
    def->m_bases = StringVector{"node", "path"};
    for (const char* name : {"dir", "file", "ext"})
        def->createInput(name, AttrType::String);
    impl::Node* file = implOf(scene.createNode("imageFile", "img"));
    ASSERT_NE(file, nullptr);
    const u64 pathHash = file->hash(StringVector());
    ASSERT_TRUE(file->input(String("dir"))->setString(String("/somewhere/else")));
    EXPECT_EQ(file->hash(StringVector()), pathHash);
    ASSERT_TRUE(file->input(String("file"))->setString(String("wood")));
    // The folder still differs from the one pathHash was taken with, but that was shown not to
    // matter, so the new file name causes the difference.
    EXPECT_NE(file->hash(StringVector()), pathHash);
}

TEST_F(NodeNotify, DependenciesNeverIncludeTheNode)
{
    impl::Node* up = make("up");
    impl::Node* down = make("down");
    impl::Node* alone = make("alone");
    impl::Node* user = make("user");
    ASSERT_TRUE(down->input(String("target"))->setNode(up));
    // This makes the chain up, down, user, with alone left unconnected.
    ASSERT_TRUE(user->input(String("power"))->connect(down->output(String("out"))));

    // Collects names in the iterator's order, then releases it. Each iterator therefore serves one
    // call and must not be used afterwards.
    auto names = [](impl::NodeIterator* it) {
        std::vector<std::string> out;
        for (impl::Node* n = it->first(); n; n = it->next())
            out.push_back(n->name().buf());
        it->decRef();
        return out;
    };
    EXPECT_TRUE(names(alone->dependencies(false, false)).empty());
    EXPECT_EQ(names(down->dependencies(false, true)), (std::vector<std::string>{"up"}));
    // user reaches up only by way of down, and the farther node is listed first.
    EXPECT_EQ(names(user->dependencies(false, true)), (std::vector<std::string>{"up", "down"}));
    // Downstream too: the whole connected group, but never the node itself.
    EXPECT_EQ(names(down->dependencies(true, true)), (std::vector<std::string>{"up", "user"}));
    // down does refer to up, but through its node-valued target input and not through a connection
    // from an output, so it is not listed here.
    EXPECT_TRUE(names(up->dependencies(true, false)).empty()); // nothing uses up's outputs
}

} // namespace ox::tovra_sdk
