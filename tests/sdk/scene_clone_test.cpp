// Copies of nodes (shallow and deep, alone and in batches), the rename batch
// that keeps copies referring to each other, and copies of whole scenes.

#include <algorithm>

#include <gtest/gtest.h>

#include "graph/rename_batch.h"
#include "scene_test_support.h"

using namespace scene_test;

namespace {

// Types of the clone scenes: a texture with an output, a lamp that holds a
// node and is fed by the texture, and items linking to one another.
void defineCloneTypes(Scene& scene)
{
    Node tex = scene.defineNode("texture");
    tex.createInput("scale", AttrType::Real);
    tex.createOutput("out", AttrType::Real);
    Node lamp = scene.defineNode("lamp");
    lamp.createInput("target", AttrType::Node);
    lamp.createInput("power", AttrType::Real);
    lamp.createInput("tint", AttrType::Real);
    // The single node input lets one item point at another, which is enough to see whether a
    // copy's link leads to a source or to its copy.
    scene.defineNode("item").createInput("link", AttrType::Node);
}

// A lamp that depends on a texture in both ways a node can: by reference through target and by
// connection through tint. A copy has to carry over both, and the tests check them separately. The
// scene is declared before the node handles, so it is built first and destroyed last.
struct LampScene {
    Scene scene;
    Node tex;
    Node lamp;
    LampScene()
    {
        defineCloneTypes(scene);
        tex = scene.createNode("texture", "tex");
        tex.input("scale") = 2.0;
        lamp = scene.createNode("lamp", "lamp");
        lamp.input("target") = tex;
        lamp.input("power") = 7.5;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // connection is reported here and the test still runs on.
        EXPECT_TRUE(lamp.input("tint").connect(tex.output("out")));
    }
    impl::Scene* impl() { return implOf(scene); }
};

} // namespace

TEST(SceneClone, ShallowCopyGetsNextNameAndKeepsPointingAtTheSources)
{
    LampScene s;
    // The second argument asks for a deep copy; with false only the lamp is copied, so the count
    // below is 3 and not 4.
    Node copy = s.impl()->cloneNode(String("lamp"), false);
    ASSERT_TRUE(copy);
    // The plain name is taken by the source, and numbering starts at 0.
    EXPECT_EQ(copy.name(), String("lamp0"));
    EXPECT_EQ(s.scene.nodeCount(), 3u);
    EXPECT_TRUE(copy.input("target").asNode() == s.tex);
    EXPECT_DOUBLE_EQ(copy.input("power").asReal(), 7.5);
    ASSERT_TRUE(copy.input("tint").connected());
    EXPECT_TRUE(copy.input("tint").output().node() == s.tex);
    // The source keeps its own connection.
    EXPECT_TRUE(s.lamp.input("tint").output().node() == s.tex);
    // Counts the open rename batches; cloneNode must leave it as it found it.
    EXPECT_EQ(s.impl()->renaming, 0);

    // A second copy counts on.
    EXPECT_EQ(s.impl()->cloneNode(s.lamp, false).name(), String("lamp1"));
}

TEST(SceneClone, DeepCopyCopiesDependenciesAndPointsAtTheCopies)
{
    LampScene s;
    Node copy = s.impl()->cloneNode(s.lamp, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.name(), String("lamp0"));
    Node texCopy = s.scene.findNode("tex0");
    ASSERT_TRUE(texCopy);
    EXPECT_DOUBLE_EQ(texCopy.input("scale").asReal(), 2.0);
    EXPECT_TRUE(copy.input("target").asNode() == texCopy);
    EXPECT_TRUE(copy.input("tint").output().node() == texCopy);
    // Two sources and two copies: the texture is reached by both target and tint, yet it is copied
    // once.
    EXPECT_EQ(s.scene.nodeCount(), 4u);
    // The batch is closed: names lead to the nodes themselves again.
    EXPECT_TRUE(s.scene.findNode("tex") == s.tex);
    EXPECT_EQ(s.impl()->renaming, 0);
    // An entry left here could send a later lookup of a source's name to its copy.
    EXPECT_TRUE(s.impl()->renames.empty());
}

TEST(SceneClone, CopiesOfOneBatchReferToEachOtherInTheOrderGiven)
{
    struct Case {
        StringVector names;
        const char* linkOfCopyOfB; // what the copy of b points at
        const char* order;         // the result, in dependency order
    };
    // A link is resolved while its owner is being copied. In the first row a0 already exists when
    // b is copied, so the name a leads to a0. In the second b goes first, a has no copy yet, and
    // b0 keeps pointing at the source.
    const Case cases[] = {
        {{"a", "b"}, "a0", "a0,b0"},
        {{"b", "a"}, "a", "b0,a0"}, // unrelated copies keep the order given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkOfCopyOfB);
        Scene scene;
        defineCloneTypes(scene);
        Node a = scene.createNode("item", "a");
        Node b = scene.createNode("item", "b");
        b.input("link") = a;
        NodeVector copies = implOf(scene)->cloneNodes(c.names, false);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_STREQ(copies.names().join(",").buf(), c.order);
        EXPECT_EQ(scene.findNode("b0").input("link").asNode().name(), String(c.linkOfCopyOfB));
        EXPECT_EQ(implOf(scene)->renaming, 0);
    }
}

TEST(SceneClone, BatchIsOneUndoStepAndOneEventGroup)
{
    Scene scene;
    defineCloneTypes(scene);
    Node a = scene.createNode("item", "a");
    scene.createNode("item", "b").input("link") = a;
    scene.enableUndo();
    // Empties the history, so the single entry expected below can come only from the cloning.
    scene.clearUndo();
    Recorder recorder;
    scene.subscribe(&recorder);

    NodeVector copies = implOf(scene)->cloneNodes(StringVector{"a", "b"}, false);
    ASSERT_EQ(copies.size(), 2u);
    // Stops recording before the undo and redo below, so the last event seen is the one that ends
    // the cloning.
    scene.unsubscribe(&recorder);

    ASSERT_EQ(scene.undoList().size(), 1u);
    // An undo entry says what undoing will do, so it speaks of removing; once undone, the redo
    // list holds the cloning text.
    EXPECT_EQ(scene.undoList()[0], String("Remove 2 cloned nodes."));
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.front(), "begin events");
    EXPECT_EQ(recorder.events.back(), "end events");
    int begins = 0;
    for (const std::string& e : recorder.events)
        begins += e == "begin events";
    // A group opened for each copy would make this 2.
    EXPECT_EQ(begins, 1);
    // Each copy is announced, then its values.
    const auto added = std::find(recorder.events.begin(), recorder.events.end(), "added a0");
    // This has to be an ASSERT, because the next line reads the element after the one found.
    ASSERT_NE(added, recorder.events.end());
    EXPECT_EQ(*(added + 1), "changed name");

    ASSERT_TRUE(scene.undo(1));
    EXPECT_EQ(scene.nodeCount(), 2u);
    EXPECT_FALSE(scene.findNode("a0"));
    EXPECT_FALSE(scene.findNode("b0"));
    ASSERT_EQ(scene.redoList().size(), 1u);
    EXPECT_EQ(scene.redoList()[0], String("Clone 2 nodes."));
    ASSERT_TRUE(scene.redo(1));
    EXPECT_EQ(scene.nodeCount(), 4u);
    // Redo must bring back the link to the copied a0, not to the source a.
    EXPECT_TRUE(scene.findNode("b0").input("link").asNode() == scene.findNode("a0"));
}

TEST(SceneClone, SingleCopyUndoTextsNameTheSource)
{
    LampScene s;
    s.scene.enableUndo();
    s.scene.clearUndo();
    ASSERT_TRUE(s.impl()->cloneNode(s.lamp, false));
    ASSERT_EQ(s.scene.undoList().size(), 1u);
    // A single copy is named by its source, where a batch of two gives a count.
    EXPECT_EQ(s.scene.undoList()[0], String("Remove cloned lamp."));
    s.scene.undo(1);
    EXPECT_EQ(s.scene.redoList()[0], String("Clone lamp."));
}

TEST(SceneClone, CopyShowsTheNextNumberOfItsDisplayName)
{
    struct Case {
        const char* shown;    // the source's display name
        const char* sibling;  // another lamp's display name ("" for none)
        const char* expected; // the copy's display name
    };
    // The new number is one above the highest shown on lamps with the same base, the source
    // included. For Key7 beside Key2 that is max(7, 2) + 1 = 8; for Key alone it is -1 + 1 = 0.
    const Case cases[] = {
        {"", "", "lamp0"},          // falls back to the node name
        {"Key", "", "Key0"},        // a name without number counts as -1
        {"Key", "Key4", "Key5"},    // after the highest number shown
        {"Key7", "Key2", "Key8"},   // never below the source's own number
        {"Key", "Fill9", "Key0"},   // other bases do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Scene scene;
        defineCloneTypes(scene);
        Node lamp = scene.createNode("lamp", "lamp", c.shown);
        // An empty text stands for no sibling, so the second lamp is left out altogether.
        if (*c.sibling)
            scene.createNode("lamp", "other", c.sibling);
        // Nodes of other types never count.
        scene.createNode("texture", "tex", "Key40");
        // If the texture's Key40 counted, the row with Key4 would give Key41 instead of Key5.
        Node copy = implOf(scene)->cloneNode(lamp, false);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy.displayName(), String(c.expected));
    }
}

TEST(SceneClone, UnnamedPathNodeKeepsShowingItsFile)
{
    Scene scene;
    Node def = scene.defineNode("path");
    for (const char* part : {"dir", "file", "ext"})
        def.createInput(part, AttrType::String);
    Node path = scene.createNode("path", "img");
    path.input("dir") = "/tmp";
    path.input("file") = "wood";
    path.input("ext") = ".png";
    Node copy = implOf(scene)->cloneNode(path, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.name(), String("img0"));
    // The source has no display name, and the copy must not be given a numbered one such as img0,
    // which would be shown in place of the file.
    EXPECT_EQ(copy.input("name").asString(), String());
    EXPECT_EQ(copy.input("file").asString(), String("wood"));
}

TEST(SceneClone, MissingOrDetachedNodesGiveNoneAndLeaveNoBatchOpen)
{
    LampScene s;
    // All three calls have nothing to copy: an unknown name, an empty handle and an empty list.
    // Each returns an empty result instead of failing.
    EXPECT_FALSE(s.impl()->cloneNode(String("nothing"), true));
    EXPECT_FALSE(s.impl()->cloneNode(Node(), true));
    EXPECT_TRUE(s.impl()->cloneNodes(StringVector(), true).empty());
    // Names that find nothing are passed over.
    NodeVector some = s.impl()->cloneNodes(StringVector{"nothing", "tex"}, false);
    EXPECT_TRUE(some.names().equalTo(StringVector{"tex0"}));

    // The handle is declared outside the block so that it outlives the scene its node was created
    // in.
    Node orphan;
    {
        Scene gone;
        defineCloneTypes(gone);
        orphan = gone.createNode("lamp", "lost");
    }
    // Checks the setup: the clone below tests a detached node only if the scene has really let go
    // of it.
    ASSERT_FALSE(orphan.scene());
    EXPECT_FALSE(s.impl()->cloneNode(orphan, false));
    // The early returns above must close whatever they opened. A count left at 1 would make the
    // next batch an inner one, and its undo step would not be closed.
    EXPECT_EQ(s.impl()->renaming, 0);
    EXPECT_FALSE(s.scene.inUndoGroup());
    EXPECT_FALSE(s.scene.inEventGroup());
}

TEST(SceneClone, NodeOfAnotherSceneIsCopiedIntoThisOne)
{
    LampScene source;
    Scene target;
    defineCloneTypes(target);
    // Takes the name tex in the target beforehand, so the dependency's copy is forced to another
    // name while lamp is still free.
    target.createNode("texture", "tex");
    Node copy = implOf(target)->cloneNode(source.lamp, true);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy.scene() == target);
    EXPECT_EQ(copy.name(), String("lamp"));
    // tex was taken in the target, so the dependency's copy is tex0 and the
    // lamp's copy follows it there.
    EXPECT_EQ(copy.input("target").asNode().name(), String("tex0"));
    EXPECT_TRUE(copy.input("tint").output().node() == target.findNode("tex0"));
    // Cloning reads from the other scene without adding to it.
    EXPECT_EQ(source.scene.nodeCount(), 2u);
}

TEST(SceneClone, NestedBatchesCloseAsOneStep)
{
    LampScene s;
    s.scene.enableUndo();
    s.scene.clearUndo();
    {
        // A batch lasts as long as its object: the constructor opens it and the end of the block
        // closes it. The second text is the one that appears in the undo list.
        impl::RenameBatch outer(s.impl(), String("Outer."), String("Undo outer."));
        EXPECT_TRUE(outer.outermost());
        {
            impl::RenameBatch inner(s.impl(), String("Inner."), String("Undo inner."));
            EXPECT_FALSE(inner.outermost());
            s.impl()->cloneNode(String("lamp"), false);
        }
        // Only the inner batch has closed, so the renames it gathered stay in force for the outer
        // one.
        EXPECT_EQ(s.impl()->renaming, 1);
        // Inside the batch the source's name leads to its copy.
        EXPECT_EQ(s.scene.findNode("lamp").name(), String("lamp0"));
        s.impl()->cloneNode(String("tex"), false);
    }
    EXPECT_EQ(s.impl()->renaming, 0);
    EXPECT_TRUE(s.scene.findNode("lamp") == s.lamp);
    // Both copies fold into the outer step; neither the inner batch's texts nor those of the
    // single copies appear.
    ASSERT_EQ(s.scene.undoList().size(), 1u);
    EXPECT_EQ(s.scene.undoList()[0], String("Undo outer."));
}

TEST(SceneClone, WholeSceneCopyHashesAlikeAndStandsAlone)
{
    Scene scene;
    Skeleton sk = makeSkeleton(scene);
    defineCloneTypes(scene);
    Node tex = scene.createNode("texture", "tex");
    tex.input("scale") = 3.0;
    Node lamp = scene.createNode("lamp", "key", "Key Light");
    lamp.input("target") = tex;
    lamp.input("tint").connect(tex.output("out"));
    sk.world.input("child") = lamp;
    // Created only to be removed with undo enabled, which leaves the scene a removed node that the
    // copy can later restore.
    scene.createNode("item", "doomed");
    scene.enableUndo();
    ASSERT_TRUE(scene.removeNode(String("doomed")));
    implOf(scene)->setLocation("/scenes/room.kfa");
    implOf(scene)->setFileVersion(20200101);
    implOf(scene)->addFileComment("first");
    Recorder recorder;
    scene.subscribe(&recorder);

    Scene copy = implOf(scene)->clone();
    ASSERT_TRUE(copy);
    // Each scene has an id of its own, and the equal hashes below show that the id does not enter
    // the hash.
    EXPECT_NE(implOf(copy)->id, implOf(scene)->id);
    // Copying must not announce anything to those watching the source.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(copy.hash(), scene.hash());
    // Rules out that the two hashes agree merely because both are zero.
    EXPECT_NE(copy.hash(), 0u);
    EXPECT_EQ(copy.nodeCount(), scene.nodeCount());
    for (const String& name : scene.nodeNames()) {
        Node n = copy.findNode(name);
        ASSERT_TRUE(n) << name.buf();
        EXPECT_EQ(n.type(), scene.findNode(name).type());
    }
    EXPECT_EQ(copy.defCount(), scene.defCount());
    EXPECT_EQ(copy.fileVersion(), 20200101u);
    EXPECT_TRUE(copy.fileComments().equalTo(StringVector{"first"}));
    EXPECT_EQ(implOf(copy)->location(false), String("/scenes/room.kfa"));
    // The source has the removal in its history, but the copy starts with none, just as it starts
    // without observers.
    EXPECT_FALSE(copy.canUndo());
    EXPECT_TRUE(implOf(copy)->observers.empty());
    EXPECT_TRUE(implOf(copy)->isDirty());

    // The copy's references lead to its own nodes.
    Node lampCopy = copy.findNode("key");
    ASSERT_TRUE(lampCopy);
    EXPECT_FALSE(lampCopy == lamp);
    // Both names exist in both scenes, so comparing nodes rather than names is what tells a link
    // into the copy from one back to the source.
    EXPECT_TRUE(lampCopy.input("target").asNode() == copy.findNode("tex"));
    EXPECT_TRUE(lampCopy.input("tint").output().node() == copy.findNode("tex"));
    EXPECT_EQ(lampCopy.displayName(), String("Key Light"));
    EXPECT_TRUE(copy.world().input("child").asNode() == lampCopy);

    // Names keep counting where the source's did.
    EXPECT_EQ(copy.createNode("texture", "tex").name(), String("tex0"));

    // The removed node can come back in the copy.
    Node restored = copy.restoreNode("doomed");
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored.scene() == copy);
    // Restoring in the copy must not bring the node back in the source.
    EXPECT_FALSE(scene.findNode("doomed"));

    // Edits stay in their own scene.
    const u64 before = scene.hash();
    copy.findNode("tex").input("scale") = 9.0;
    EXPECT_DOUBLE_EQ(tex.input("scale").asReal(), 3.0);
    EXPECT_EQ(scene.hash(), before);
    EXPECT_NE(copy.hash(), before);
    EXPECT_TRUE(recorder.events.empty());
    // The recorder is declared after the scene and so is destroyed before it; the scene must drop
    // its pointer first.
    scene.unsubscribe(&recorder);
}

TEST(SceneClone, RedoBringsTheCopyBackWithItsConnectionAndReferences)
{
    LampScene s;
    s.scene.enableUndo();
    s.scene.clearUndo();
    Node copy = s.impl()->cloneNode(s.lamp, false);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(s.scene.undo(1));
    EXPECT_FALSE(s.scene.findNode("lamp0"));
    ASSERT_TRUE(s.scene.redo(1));
    // Redo puts back the same node rather than a new one with the same name, so the handle taken
    // before the undo is valid again and is used for the checks below.
    ASSERT_TRUE(s.scene.findNode("lamp0") == copy);
    EXPECT_TRUE(copy.input("target").asNode() == s.tex);
    EXPECT_DOUBLE_EQ(copy.input("power").asReal(), 7.5);
    ASSERT_TRUE(copy.input("tint").connected());
    EXPECT_TRUE(copy.input("tint").output().node() == s.tex);
}
