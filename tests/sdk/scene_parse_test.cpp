// Scene text parsed into a scene, imports of scene files and fragments, and
// the guards that keep a scene's file information.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "files/scene_parse.h"
#include "scene_test_support.h"

using namespace scene_test;
namespace stdfs = std::filesystem;

namespace {

// Feeds scene text and scene files to parse and import and checks what changes in the receiving
// scene and what must not. The fixture stamps its scene with a version, time and comment that
// differ from those in this fragment, so a header leaking in from parsed text shows at once. Other
// tests follow the undo history and the events a subscriber hears, since parsing counts as an edit
// only when the scene already has nodes. The import tests write a second scene to a scratch folder
// and bring it back as a file or as text. Two small guards that put saved values back at the end
// of a scope are tested by themselves.
const char* const kFragment = "# tovra scene\n"
                              "# version: 20190101\n"
                              "# time: 2019-01-01T10:00:00+0000\n"
                              "# from somewhere else\n"
                              "settings s:\n"
                              "  .threads = 4;\n";

class Parse : public ::testing::Test {
protected:
    // The definitions come first, because the texts use built-in types such as settings and their
    // inputs.
    void SetUp() override
    {
        s = implOf(scene);
        ASSERT_TRUE(s->loadDefs(String()));
        s->setFileVersion(20200101);
        s->setFileTime(String("then"));
        s->addFileComment(String("# mine"));
    }

    void expectOwnFileInfo()
    {
        EXPECT_EQ(scene.fileVersion(), 20200101u);
        EXPECT_EQ(scene.fileTime(), "then");
        EXPECT_TRUE(scene.fileComments().equalTo(StringVector{"# mine"}));
    }

    Scene scene;
    // Borrowed from scene, which owns the object, and valid as long as that member lives.
    impl::Scene* s = nullptr;
};

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer. It
        // returns null on failure; path is then empty, which the tests assert against before using
        // the folder.
        std::string pattern = (stdfs::temp_directory_path() / "sceneparse-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        path = made ? made : "";
    }
    ~ScratchDir()
    {
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor.
        std::error_code ec;
        if (!path.empty())
            stdfs::remove_all(path, ec);
    }
    std::string path;
};

TEST_F(Parse, ParsedTextKeepsTheScenesFileInformation)
{
    ASSERT_TRUE(scene.impl()->parse(kFragment));
    expectOwnFileInfo();
    Node settings = scene.findNode("s");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings.input("threads").asInt(), 4);

    // A failed parse keeps them too.
    EXPECT_FALSE(scene.impl()->parse("# version: 20000101\nsettings t:\n  .threads = ;\n"));
    // The text sets its version before the line that fails, so the old values have to be put back
    // on the failure path as well.
    expectOwnFileInfo();
}

TEST_F(Parse, ParsingIntoAnEmptySceneIsNotAnEdit)
{
    scene.enableUndo();
    Recorder recorder;
    scene.subscribe(&recorder);
    ASSERT_TRUE(scene.impl()->parse(kFragment));
    EXPECT_FALSE(scene.canUndo());
    // Group brackets may pass; no change is announced.
    for (const std::string& e : recorder.events)
        EXPECT_TRUE(e == "begin events" || e == "end events") << e;
    // A nesting count left above zero would make the scene look as if it were still being parsed.
    EXPECT_EQ(s->parsing, 0);
    scene.unsubscribe(&recorder);
}

TEST_F(Parse, ParsingIntoASceneWithNodesCanBeUndone)
{
    scene.createNode("settings", "existing");
    scene.enableUndo();
    // With the history emptied here, whatever can be undone later comes from the parse.
    scene.clearUndo();
    Recorder recorder;
    scene.subscribe(&recorder);
    ASSERT_TRUE(scene.impl()->parse(kFragment));
    EXPECT_TRUE(scene.canUndo());
    bool heard = false;
    for (const std::string& e : recorder.events)
        heard = heard || e == "added s";
    EXPECT_TRUE(heard);
    scene.unsubscribe(&recorder);
    // The number of steps is left open: undoing goes on until the history is empty. The node made
    // before undo was enabled must survive that.
    while (scene.canUndo())
        ASSERT_TRUE(scene.undo(1));
    EXPECT_FALSE(scene.findNode("s"));
    EXPECT_TRUE(scene.findNode("existing"));
}

TEST_F(Parse, FileInfoGuardRestoresOnlyWhenAsked)
{
    {
        impl::FileInfoGuard guard(s, true);
        s->setFileVersion(1);
        s->setFileTime(String("now"));
        // The guard's list is its own: emptying the scene's list loses nothing.
        s->clearFileComments();
        s->addFileComment(String("# other"));
        s->addFileComment(String("# more"));
    }
    expectOwnFileInfo();
    {
        impl::FileInfoGuard guard(s, false);
        s->setFileVersion(7);
    }
    EXPECT_EQ(scene.fileVersion(), 7u);
    // A null scene is accepted even when restoring is asked for; building and destroying the guard
    // is the whole check.
    impl::FileInfoGuard nothing(nullptr, true);
}

TEST(ScopedRestore, WritesTheSavedTextBack)
{
    String location("old/place.kfa");
    {
        // The target is also passed as the value to restore, so the guard must copy the text. If
        // it only referred to it, the new text would be written back.
        ox::ScopedRestore<String> restore(location, location);
        location = String("new/place.kfa");
        EXPECT_EQ(location, "new/place.kfa");
    }
    EXPECT_EQ(location, "old/place.kfa");
    {
        // The value need not be the current one: whatever is given is written when the scope ends.
        ox::ScopedRestore<String> restore(location, String("final.kfa"));
    }
    EXPECT_EQ(location, "final.kfa");
}

// ---- import -----------------------------------------------------------------------

TEST_F(Parse, ImportOfAFragmentWithoutWorldCopiesItsNodes)
{
    scene.enableUndo();
    scene.clearUndo();
    EXPECT_FALSE(scene.impl()->import(String()));
    const u64 before = scene.nodeCount();
    Node world = scene.impl()->import(String(kFragment));
    // An empty result does not mean failure here: the fragment has no world to return, so success
    // shows in the copied node.
    EXPECT_FALSE(world);
    Node copy = scene.findNode("s");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.input("threads").asInt(), 4);
    EXPECT_EQ(scene.nodeCount(), before + 1);
    expectOwnFileInfo();
    // A second import of the same text renames its copy.
    scene.impl()->import(String(kFragment));
    EXPECT_EQ(scene.nodeCount(), before + 2);
    EXPECT_TRUE(scene.undoList().size() >= 2);
    EXPECT_EQ(scene.undoList().back(), "Import fragment.");
}

TEST_F(Parse, ImportOfABrokenFragmentAddsNothing)
{
    const u64 before = scene.nodeCount();
    EXPECT_FALSE(scene.impl()->import(String("settings t:\n  .threads = ;\n")));
    EXPECT_EQ(scene.nodeCount(), before);
    // The count must return to zero after a failed import too, or later nodes would be treated as
    // part of one.
    EXPECT_EQ(s->renaming, 0);
}

TEST_F(Parse, ImportOfASceneFileReturnsTheCopyOfItsWorldAsOneUndoStep)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/source.kfa";
    {
        // The source scene ends with this block, so the import can draw on nothing but the file.
        Scene source;
        ASSERT_TRUE(implOf(source)->loadDefs(String()));
        Node world = source.world(true);
        Node ball = source.createNode("sphere", "ball");
        ASSERT_TRUE(implOf(world)->findNamedInput(String("children"), false)->appendElement()->setNode(implOf(ball)));
        ASSERT_TRUE(source.settings(true));
        ASSERT_TRUE(source.impl()->write(String(file.c_str())));
    }

    // This scene already has a render state and a node named like the import's.
    Node ownWorld = scene.world(true);
    scene.createNode("sphere", "ball");
    scene.enableUndo();
    scene.clearUndo();
    const u64 before = scene.nodeCount();
    // Names are kept along with the count, so that undo is also shown to leave no renamed node
    // behind.
    const StringVector namesBefore = scene.nodeNames(String());

    Node copy = scene.impl()->import(String(file.c_str()));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy == ownWorld);
    EXPECT_EQ(copy.type(), "xform");
    expectOwnFileInfo();
    // global and state stay behind; world, settings and ball come over.
    EXPECT_EQ(scene.nodeCount(), before + 3);
    EXPECT_EQ(scene.nodes(String("global")).size(), 1u);
    EXPECT_EQ(scene.nodes(String("state")).size(), 1u);
    // The copied world refers to the copied ball, not to this scene's ball.
    impl::Input* children = implOf(copy)->findNamedInput(String("children"), false);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->inputCount(), 1u);
    interfaces::INode* child = nullptr;
    children->input(u64(0))->asNode(&child, false, nullptr);
    ASSERT_NE(child, nullptr);
    // The name ball still belongs to this scene's own sphere, so the copy's child has to be a
    // different object.
    EXPECT_FALSE(static_cast<impl::Node*>(child) == implOf(scene.findNode("ball")));

    ASSERT_EQ(scene.undoList().size(), 1u);
    EXPECT_EQ(scene.undoList().back(), "Import file.");
    ASSERT_TRUE(scene.undo(1));
    EXPECT_EQ(scene.nodeCount(), before);
    EXPECT_TRUE(scene.nodeNames(String()).equalTo(namesBefore));
}

TEST_F(Parse, ImportOfASceneTextWithAWorldReturnsItsCopy)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/source.kfa";
    {
        Scene source;
        ASSERT_TRUE(implOf(source)->loadDefs(String()));
        source.world(true);
        ASSERT_TRUE(source.impl()->write(String(file.c_str())));
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Node copy = scene.impl()->import(String(text.str().c_str()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.type(), "xform");
    // This scene never had a global node, so zero shows that the one in the text was left out.
    EXPECT_EQ(scene.nodes(String("global")).size(), 0u);
}

} // namespace
