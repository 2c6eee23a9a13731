// Node removal: references and connections cut on the way out and given back
// by undo, the removed-node store and restoreNode, removal by names and by type,
// refusals, and the redirection of references used by conversion.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;

// Copies the list into standard strings so that a test can compare a whole list with one EXPECT_EQ
// and see its text when it fails.
std::vector<std::string> strings(const StringVector& list)
{
    std::vector<std::string> out;
    for (const String& s : list)
        out.emplace_back(s.buf());
    return out;
}

// Counts its calls instead of setting a flag, so a test can tell one removal notice from several.
class NodeEvents : public NodeObserver {
public:
    void onRemoved() override { ++removed; }
    int removed = 0;
};

// tex feeds materials through its output "out" and by node value ("ref", and
// the node array "layers"); "glow" derives from "tex".
class SceneRemoveTest : public ::testing::Test {
protected:
    // Undo is switched on last: a new scene starts with undo off, so the definitions made here
    // leave no steps in the undo list that the tests read.
    void SetUp() override
    {
        Node tex = scene.defineNode("tex");
        tex.createInput("scale", AttrType::Real);
        tex.createInput("source", AttrType::Node);
        tex.createOutput("out", AttrType::Real);
        tex.createOutput("alpha", AttrType::Real);
        Node glow = scene.defineNode("glow");
        // The base is entered by hand in the implementation. Removal by the type "tex" relies on
        // it to reach "glow" nodes, while "glow" declares its own "out" and no "alpha", which the
        // redirection test needs.
        implOf(glow)->m_bases.push_back("tex");
        glow.createOutput("out", AttrType::Real);
        Node mat = scene.defineNode("mat");
        mat.createInput("a", AttrType::Real);
        mat.createInput("b", AttrType::Real);
        mat.createInput("ref", AttrType::Node);
        implOf(mat)->createArray("layers", AttrType::Node);
        scene.enableUndo();
    }

    impl::Scene* s() { return implOf(scene); }

    // Looks in the scene's own list and not by name. The two can disagree: when two live nodes
    // share a name, findNode gives one of them while both are in the list.
    bool inNodeList(const Node& node) { return s()->nodeList.contains(implOf(node)); }

    // Appends an element holding value to the node array "layers" of node.
    static void addLayer(Node& node, const Node& value)
    {
        impl::Input* layers = implOf(node)->findNamedInput("layers", false);
        impl::Input* element = layers->appendElement();
        element->setNode(implOf(value));
    }

    // Reads one element of "layers". The pointer starts as null, so an element whose reference was
    // cut comes back as an empty Node and tests as false.
    static Node layer(const Node& node, u64 index)
    {
        impl::Input* layers = implOf(node)->findNamedInput("layers", false);
        interfaces::INode* value = nullptr;
        layers->input(index)->asNode(&value, false, nullptr);
        return Node(value);
    }

    Scene scene;
};

// Builds connections, node references and array elements that lead to "wood", plus a reference
// leading out of it, then follows them through removal, undo and redo.
TEST_F(SceneRemoveTest, RemovalCutsEveryLinkAndUndoGivesThemBack)
{
    Node tex = scene.createNode("tex", "wood");
    Node m1 = scene.createNode("mat", "m1");
    Node m2 = scene.createNode("mat", "m2");
    Node other = scene.createNode("tex", "other");
    // Two outputs and two consumers are used, so a removal that cut just the first connection, or
    // just one output's connections, would be noticed.
    ASSERT_TRUE(m1.input("a").connect(tex.output("out")));
    ASSERT_TRUE(m1.input("b").connect(tex.output("alpha")));
    ASSERT_TRUE(m2.input("a").connect(tex.output("out")));
    m2.input("ref").set(tex);
    // The order fixes the indices read later: element 0 holds other and must survive, element 1
    // holds tex and must be cleared in place without shifting the array.
    addLayer(m2, other);
    addLayer(m2, tex);
    // The texture's own links go too.
    tex.input("source").set(other);
    tex.input("scale").set(2.5);
    NodeEvents events;
    tex.subscribe(&events);
    Recorder recorder;
    scene.subscribe(&recorder);
    // Taken before the removal; the count must then drop by one, which shows that a node waiting
    // in the store is not counted as a node of the scene.
    const u64 count = scene.nodeCount();

    ASSERT_TRUE(scene.removeNode("wood"));
    // The recorder stops listening before the undo, so the front and back checks below see the
    // bracket of the removal alone.
    scene.unsubscribe(&recorder);
    EXPECT_FALSE(scene.findNode("wood"));
    EXPECT_FALSE(inNodeList(tex));
    EXPECT_EQ(scene.nodeCount(), count - 1);
    // The node's own observer hears of the removal once, however many links were cut on the way.
    EXPECT_EQ(events.removed, 1);
    EXPECT_EQ(recorder.events.front(), "begin events");
    EXPECT_EQ(recorder.events.back(), "end events");
    EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "removed wood"), recorder.events.end());
    for (const char* path : {"m1.a", "m1.b", "m2.a"})
        EXPECT_FALSE(scene.parseInputPath(path).connected()) << path;
    EXPECT_FALSE(m2.input("ref").asNode());
    EXPECT_EQ(layer(m2, 0), other) << "only references to the removed node are cleared";
    EXPECT_FALSE(layer(m2, 1));
    EXPECT_FALSE(tex.input("source").asNode());
    EXPECT_EQ(tex.input("scale").asReal(), 2.5) << "plain values of the removed node stay";
    // Waiting in the store, still of this scene.
    ASSERT_EQ(s()->removedNodesNamed("wood").size(), 1u);
    EXPECT_EQ(s()->removedNodesNamed("wood")[0], implOf(tex));
    EXPECT_EQ(tex.scene(), scene);
    // The newest step is at the front, ahead of the steps that built the graph. Its text says what
    // undoing will do, so a removal reads "Restore" here and "Remove" once it has moved to the
    // redo list.
    EXPECT_EQ(strings(scene.undoList()).front(), "Restore tex 'wood'");

    ASSERT_TRUE(scene.undo(1));
    EXPECT_EQ(scene.findNode("wood"), tex) << "undo brings back the very same object";
    EXPECT_TRUE(inNodeList(tex));
    EXPECT_TRUE(s()->removedNodesNamed("wood").empty());
    // Each input must return to the output it had before, not just to the node: "a" to "out" and
    // "b" to "alpha".
    EXPECT_EQ(m1.input("a").output(), tex.output("out"));
    EXPECT_EQ(m1.input("b").output(), tex.output("alpha"));
    EXPECT_EQ(m2.input("a").output(), tex.output("out"));
    EXPECT_EQ(m2.input("ref").asNode(), tex);
    EXPECT_EQ(layer(m2, 1), tex);
    EXPECT_EQ(tex.input("source").asNode(), other);
    EXPECT_EQ(strings(scene.redoList()).front(), "Remove tex 'wood'");

    // Redo has to cut the links that undo has just rebuilt, so it must act on the present graph
    // exactly as the first removal did.
    ASSERT_TRUE(scene.redo(1));
    EXPECT_FALSE(scene.findNode("wood"));
    EXPECT_FALSE(m1.input("a").connected());
    EXPECT_FALSE(m2.input("ref").asNode());
    // The observer lives on this test's stack and is destroyed before the tex handle and the
    // fixture's scene, so it is taken off while it still exists.
    tex.unsubscribe(&events);
}

TEST_F(SceneRemoveTest, UndoMarkersAreStrippedFromNames)
{
    // The plain name comes first as the baseline; the four marked forms must lead to the same
    // node, for removal and for restoring alike.
    const char* marked[] = {"box", "$undo_remove$box", "$redo_remove$box", "$undo_add$box", "$redo_add$box"};
    Node box = scene.createNode("tex", "box");
    for (const char* name : marked) {
        SCOPED_TRACE(name);
        // Each pass removes and restores the same node, so the next name starts from the same
        // state. The assertion stops the test early, since later passes would mean nothing without
        // the node.
        ASSERT_TRUE(scene.removeNode(name));
        EXPECT_FALSE(scene.findNode("box"));
        EXPECT_EQ(scene.restoreNode(name), box);
        EXPECT_EQ(scene.findNode("box"), box);
    }
}

TEST_F(SceneRemoveTest, RefusedAndUnknownRemovalsChangeNothing)
{
    Skeleton sk = makeSkeleton(scene);
    Node box = scene.createNode("tex", "box");
    Scene elsewhere;
    elsewhere.defineNode("tex");
    // Bears the same name as box in the other scene, so a removal that fell back from the handle
    // to its name would take the wrong node.
    Node stranger = elsewhere.createNode("tex", "box");
    // Drops the steps left by the setup, so that canUndo below answers for the refused calls
    // alone.
    scene.clearUndo();

    LogCapture log;
    EXPECT_FALSE(scene.removeNode("nothing"));
    EXPECT_FALSE(scene.removeNode(Node()));
    EXPECT_FALSE(scene.removeNode(stranger)) << "a node of another scene never removes this scene's namesake";
    EXPECT_TRUE(scene.findNode("box"));
    EXPECT_TRUE(elsewhere.findNode("box"));
    // An unknown name, an empty handle and a foreign node are turned down without a message; the
    // skeleton nodes in the loop below are turned down with one.
    EXPECT_TRUE(log.messages.empty());

    for (const Node& kept : {sk.global, sk.state, sk.world, sk.settings}) {
        SCOPED_TRACE(kept.name().buf());
        EXPECT_FALSE(scene.removeNode(kept));
        EXPECT_EQ(scene.findNode(kept.name()), kept);
        EXPECT_TRUE(log.has(std::string("Cannot remove node ") + kept.name().buf() + "."));
    }
    EXPECT_FALSE(scene.canUndo()) << "no group is left behind";

    // A handle to a removed node whose name was taken again.
    ASSERT_TRUE(scene.removeNode(box));
    // The handle is still not null after the first removal, yet removing through it again reports
    // false.
    EXPECT_FALSE(scene.removeNode(box));
    EXPECT_TRUE(scene.restoreNode("never").impl() == nullptr);
}

// Removes a list given as "m", "t", "missing" and checks the returned order, the events and the
// undo text against one another.
TEST_F(SceneRemoveTest, RemoveNodesTakesDependencyOrderAsOneStep)
{
    Node mat = scene.createNode("mat", "m");
    Node tex = scene.createNode("tex", "t");
    Node keep = scene.createNode("tex", "keep");
    mat.input("a").connect(tex.output("out"));
    // "keep" is referenced by a node that goes but is not in the list itself, so it must stay.
    mat.input("ref").set(keep);
    scene.clearUndo();

    Recorder recorder;
    scene.subscribe(&recorder);
    const StringVector removed = implOf(scene)->removeNodes(StringVector{"m", "t", "missing"});
    scene.unsubscribe(&recorder);
    // Since "m" reads an output of "t", "t" goes first although the caller named it second. The
    // unknown name is left out of the result and does not stop the call.
    EXPECT_EQ(strings(removed), (std::vector<std::string>{"t", "m"}));
    std::vector<std::string> order;
    // rfind with position 0 can match at the start alone, so this picks the events that begin with
    // "removed ".
    for (const std::string& e : recorder.events)
        if (e.rfind("removed ", 0) == 0)
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"removed t", "removed m"}));
    // One opening bracket for two nodes shows that the removals share a single event group, just
    // as they share one undo step.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "begin events"), 1);
    EXPECT_TRUE(scene.findNode("keep"));
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"Restore 2 nodes"}));

    ASSERT_TRUE(scene.undo(1));
    EXPECT_EQ(scene.findNode("m"), mat);
    EXPECT_EQ(scene.findNode("t"), tex);
    // Both ends of this connection were removed, so the single undo must bring back both nodes and
    // the link between them.
    EXPECT_EQ(mat.input("a").output(), tex.output("out"));
    EXPECT_EQ(strings(scene.redoList()), (std::vector<std::string>{"Remove 2 nodes"}));

    scene.clearUndo();
    EXPECT_EQ(strings(implOf(scene)->removeNodes(StringVector{"keep"})), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(strings(scene.undoList()), (std::vector<std::string>{"Restore 1 node"}));
    // The node is already in the store, so the same request now removes nothing and returns an
    // empty list.
    EXPECT_TRUE(implOf(scene)->removeNodes(StringVector{"keep"}).empty());
}

TEST_F(SceneRemoveTest, RemoveNodesByTypeTakesDerivedTypesAndSkipsRefusals)
{
    Skeleton sk = makeSkeleton(scene);
    scene.createNode("tex", "a");
    scene.createNode("glow", "b");
    scene.createNode("mat", "c");
    // The String argument selects the overload that goes by type; the StringVector one goes by
    // names. "b" is a "glow" and is taken through its base, while the "mat" node "c" is not.
    EXPECT_EQ(strings(implOf(scene)->removeNodes(String("tex"))), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(scene.findNode("c"));

    // The settings node is refused; the call goes on with the rest.
    scene.createNode("settings", "spare");
    LogCapture log;
    // Two nodes match this type. The refused one is logged and missing from the result, so the
    // list tells the caller what was really removed.
    EXPECT_EQ(strings(implOf(scene)->removeNodes(String("settings"))), (std::vector<std::string>{"spare"}));
    EXPECT_EQ(scene.findNode(sk.settings.name()), sk.settings);
    EXPECT_TRUE(log.has(std::string("Cannot remove node ") + sk.settings.name().buf() + "."));
}

TEST_F(SceneRemoveTest, QuietRemovalStoresTheNodeWithoutEventsOrUndo)
{
    Node box = scene.createNode("tex", "box");
    scene.clearUndo();
    Recorder recorder;
    scene.subscribe(&recorder);
    scene.disableEvents();
    EXPECT_TRUE(scene.removeNode("box"));
    scene.enableEvents();
    scene.unsubscribe(&recorder);
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "removed box"), 0);
    // SetUp enabled undo, so the absent step comes from the events being off. The store is filled
    // all the same, which is why restoreNode still finds the node.
    EXPECT_FALSE(scene.canUndo());
    EXPECT_EQ(s()->removedNodesNamed("box").size(), 1u);
    EXPECT_EQ(scene.restoreNode("box"), box);
}

TEST_F(SceneRemoveTest, RepeatedNamesComeBackNewestFirst)
{
    Node first = scene.createNode("tex", "box");
    ASSERT_TRUE(scene.removeNode("box"));
    // A file names its nodes itself, so a name can come back while its old
    // owner waits in the store.
    s()->reading = 1;
    Node second = scene.createNode("tex", "box");
    s()->reading = 0;
    ASSERT_EQ(second.name(), String("box"));
    ASSERT_TRUE(scene.removeNode("box"));
    ASSERT_EQ(s()->removedNodesNamed("box").size(), 2u);

    // The store now holds first and then second under one name. The last one removed comes out
    // first, so this call yields second and the next restore yields first.
    EXPECT_EQ(scene.restoreNode("box"), second);
    Node newest = scene.createNode("tex", "box");
    EXPECT_NE(newest, second) << "a new node gets a fresh name";
    EXPECT_EQ(scene.restoreNode("box"), first);
    EXPECT_EQ(scene.findNode("box"), first) << "the restored node takes over the name";
    EXPECT_TRUE(inNodeList(second));
    EXPECT_TRUE(inNodeList(first));
    // Both entries have been taken out, so a third call finds nothing under the name and returns
    // an empty handle.
    EXPECT_FALSE(scene.restoreNode("box"));
}

TEST_F(SceneRemoveTest, VisitRemovedNodesSeesEveryStoredNodeAndMayChangeTheStore)
{
    scene.createNode("tex", "a");
    scene.createNode("tex", "b");
    scene.removeNode("a");
    scene.removeNode("b");
    std::vector<std::string> seen;
    // The callback restores the node it is given, so the store shrinks during the walk. The visit
    // must reach "b" even though "a" has just left, or the reverse.
    s()->visitRemovedNodes([&](impl::Node* node) {
        seen.emplace_back(node->m_name.buf());
        s()->restoreNode(node->m_name);
    });
    // Sorted because the order of the visit is not part of what is checked.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(scene.findNode("a"));
    EXPECT_TRUE(scene.findNode("b"));
}

TEST_F(SceneRemoveTest, RedirectReferencesMovesValuesAndConnections)
{
    Node from = scene.createNode("tex", "from");
    Node to = scene.createNode("glow", "to"); // has "out" but no "alpha"
    Node mat = scene.createNode("mat", "m");
    mat.input("a").connect(from.output("out"));
    mat.input("b").connect(from.output("alpha"));
    mat.input("ref").set(from);
    addLayer(mat, from);
    Node outside = scene.createNode("mat", "outside");
    outside.input("ref").set(from);

    // Only nodes in this list have their references rewritten. The old node is listed as well, and
    // outside is left off on purpose to show the limit.
    ox::ds::Vector<impl::Node*> listed;
    listed.push_back(implOf(from));
    listed.push_back(implOf(mat));
    // Connections are matched by output name: "a" moves from "out" to "out" of the new node, while
    // "b" used "alpha", finds no partner there and ends unconnected.
    impl::redirectReferences(listed, implOf(from), implOf(to));
    EXPECT_EQ(mat.input("a").output(), to.output("out"));
    EXPECT_FALSE(mat.input("b").connected()) << "an output the new node lacks is cut";
    EXPECT_EQ(mat.input("ref").asNode(), to);
    EXPECT_EQ(layer(mat, 0), to);
    EXPECT_EQ(outside.input("ref").asNode(), from) << "only the listed nodes change";
}

} // namespace
