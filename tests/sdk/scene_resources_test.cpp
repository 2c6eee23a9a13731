// The resource listings of a scene and the gathering of its files into "res",
// in a temporary folder that holds the scene file's place and its textures.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/path.h>

#include "fifo_files.h"
#include "graph/scene_paths.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;
namespace fsys = std::filesystem;

std::vector<std::string> toStd(const StringVector& list)
{
    std::vector<std::string> out;
    for (const String& s : list)
        out.emplace_back(s.buf());
    return out;
}

// A file that cannot be opened yields an empty string, so a missing copy shows up as a mismatch
// with the expected text and not as an exception.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SceneResourcesTest : public ::testing::Test {
protected:
    // The definitions must be loaded before the settings, the world and the textures are created.
    // The location is then set below the root, so "res" is expected in root/scenes; the scene file
    // itself is never written, only its folder.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and not a
        // constant string.
        std::string pattern = (fsys::temp_directory_path() / "ox_scene_res_XXXXXX").string();
        // The listings are compared as text. If the temporary folder were reached through a
        // symbolic link, paths built from the unresolved root could differ from the resolved ones.
        root = ox::Path::canonical(String(::mkdtemp(pattern.data()))).buf();
        ASSERT_TRUE(impl()->loadDefs(String()));
        settings = scene.settings(true);
        scene.world(true);
        impl()->setLocation(String((root + "/scenes/scene.kfa").c_str()));
        fsys::create_directories(root + "/scenes");
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code form reports a failed deletion without throwing, so cleaning up cannot
        // end the test run.
        fsys::remove_all(root, ec);
    }

    impl::Scene* impl() { return implOf(scene); }

    // A file under the root holding text; its full path.
    std::string touch(const std::string& relative, const std::string& text = "data")
    {
        const fsys::path file = fsys::path(root) / relative;
        fsys::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned.
        std::ofstream(file) << text;
        return file.string();
    }

    // A texture node naming root/relative (which need not exist).
    Node texture(const char* name, const std::string& relative, const char* type = "fileTexture")
    {
        // The path is split because the node holds it in three parameters, "dir", "file" and
        // "ext", and not as one string.
        const ox::Path p(String((root + "/" + relative).c_str()), false);
        Node n = scene.createNode(type, name);
        n["dir"] = p.dir();
        n["file"] = p.file(false);
        n["ext"] = p.ext(true);
        return n;
    }

    std::string at(const std::string& relative) const { return root + "/" + relative; }

    std::string root;
    Scene scene;
    Node settings;
};

TEST_F(SceneResourcesTest, ListsEachFileOnceAndMissingOnesOnRequest)
{
    touch("tex/wood.png");
    texture("a", "tex/wood.png");
    // Spelled through "..", this is the same file as that of "a"; the listing must normalise the
    // path to show it once.
    texture("b", "tex/../tex/wood.png");
    texture("gone", "tex/gone.png");
    // Has a folder but no file name, so it must add nothing, not even to the listing with missing
    // files, which therefore holds two entries and not three.
    Node folderOnly = scene.createNode("fileTexture", "folderOnly");
    folderOnly["dir"] = at("tex").c_str();
    folderOnly["ext"] = "";

    EXPECT_EQ(toStd(impl()->allResources(false)), std::vector<std::string>{at("tex/wood.png")});
    const std::vector<std::string> withMissing = toStd(impl()->allResources(true));
    ASSERT_EQ(withMissing.size(), 2u);
    EXPECT_NE(std::find(withMissing.begin(), withMissing.end(), at("tex/gone.png")), withMissing.end());
    EXPECT_EQ(toStd(impl()->missingResources(false)), std::vector<std::string>{at("tex/gone.png")});

    // Once the missing file is there, nothing is missing.
    touch("tex/gone.png");
    // No node was touched since the last call, so the listing must look at the disk each time and
    // not remember an earlier answer.
    EXPECT_TRUE(impl()->missingResources(false).empty());
    EXPECT_EQ(impl()->allResources(true).size(), 2u);
}

TEST_F(SceneResourcesTest, ReferencedListingsFollowTheRenderState)
{
    touch("sky.hdr");
    touch("tex/unused.png");
    Node dome = texture("dome", "sky.hdr", "imageDome");
    settings["environment"] = dome;
    texture("unused", "tex/unused.png");
    texture("unusedGone", "tex/gone.png");
    Node domeGone = texture("domeGone", "gone.hdr", "imageDome");
    settings["sun"] = domeGone; // any node-valued link makes it a dependency

    EXPECT_EQ(toStd(impl()->referencedResources(false)), std::vector<std::string>{at("sky.hdr")});
    EXPECT_EQ(toStd(impl()->missingResources(true)), std::vector<std::string>{at("gone.hdr")});
    // With the filter off, both absent files count, gone.hdr and tex/gone.png; the two present
    // ones are sky.hdr and tex/unused.png.
    EXPECT_EQ(impl()->missingResources(false).size(), 2u);
    EXPECT_EQ(impl()->allResources(false).size(), 2u);
}

// Stands in for a real resolver: "wood.png" becomes "wood_color.png", "wood_missing.png" and
// "wood_rough.png". The middle one is never created, so the listing has to drop it.
StringVector fakeTextureSet(const String& path)
{
    const String base = ox::Path(path, false).stripExt();
    return StringVector{base + "_color.png", base + "_missing.png", base + "_rough.png"};
}

TEST_F(SceneResourcesTest, TextureSetsListTheirFilesBeforeTheBasePath)
{
    touch("pbr/wood.png");
    touch("pbr/wood_color.png");
    touch("pbr/wood_rough.png");
    touch("pbr/metal.zip");
    touch("pbr/metal_color.png");
    texture("wood", "pbr/wood.png", "pbr");

    // The resolver is not part of the scene and would outlive this fixture, so the earlier one is
    // kept and put back at the end. The checks in between use EXPECT, which lets the test run on
    // to that line.
    const impl::PbrTextureSetResolver previous = impl::setPbrTextureSetResolver(&fakeTextureSet);
    EXPECT_EQ(toStd(impl()->allResources(false)),
              (std::vector<std::string>{at("pbr/wood_color.png"), at("pbr/wood_rough.png"), at("pbr/wood.png")}));

    scene.removeNode("wood");
    texture("metal", "pbr/metal.zip", "pbr");
    // The resolver would name metal_color.png, which exists, yet only the archive is listed: a
    // .zip path is not expanded into a set.
    EXPECT_EQ(toStd(impl()->allResources(false)), std::vector<std::string>{at("pbr/metal.zip")});
    impl::setPbrTextureSetResolver(previous);
}

TEST_F(SceneResourcesTest, GatheringCopiesIntoResBesideTheScene)
{
    touch("a/wood.png", "first");
    touch("b/wood.png", "second");
    touch("b/stone.png", "stone");
    texture("t1", "a/wood.png");
    texture("t2", "b/wood.png");
    texture("t3", "b/stone.png");
    texture("gone", "b/gone.png");
    const StringVector listed = impl()->allResources(false);
    // Four nodes, three files: gone.png does not exist and is not listed. The message below counts
    // 3 as well, and the gathering still succeeds.
    ASSERT_EQ(listed.size(), 3u);

    LogCapture log;
    EXPECT_TRUE(impl()->gatherResources(false));
    const std::string res = at("scenes/res");
    EXPECT_TRUE(log.has("Gathering 3 resources to: " + res));
    EXPECT_TRUE(log.has("  Copied: " + at("b/stone.png")));
    EXPECT_TRUE(log.has("Gather done."));
    EXPECT_EQ(readAll(res + "/stone.png"), "stone");
    // Same name from two folders: the later one in list order is what stays.
    const std::vector<std::string> order = toStd(listed);
    const auto posA = std::find(order.begin(), order.end(), at("a/wood.png"));
    const auto posB = std::find(order.begin(), order.end(), at("b/wood.png"));
    // The copies are made in list order and the later one overwrites. If a/wood.png stands after
    // b/wood.png, "first" remains, otherwise "second", so the test does not depend on which order
    // the listing picks.
    const std::string lastWood = posA > posB ? "first" : "second";
    EXPECT_EQ(readAll(res + "/wood.png"), lastWood);
    // The nodes still name the old places.
    EXPECT_EQ(toStd(impl()->allResources(false)), toStd(listed));
}

// Source and target are the same file here. It counts as gathered and the call succeeds, but no
// copy may be reported.
TEST_F(SceneResourcesTest, GatheringFilesAlreadyInResCopiesNothing)
{
    touch("scenes/res/wood.png");
    texture("t", "scenes/res/wood.png");
    LogCapture log;
    EXPECT_TRUE(impl()->gatherResources(false));
    EXPECT_TRUE(log.has("Gathering 1 resource to: " + at("scenes/res")));
    for (const std::string& m : log.messages)
        EXPECT_EQ(m.find("Copied"), std::string::npos) << m;
}

TEST_F(SceneResourcesTest, GatheringRefusesAFifoAndCopiesTheRest)
{
    touch("tex/wood.png", "wood");
    fsys::create_directories(at("tex"));
    // Opening a FIFO for reading can block until a writer appears, so it has to be recognised by
    // its type beforehand; the count of zero opens at the end checks that.
    fifo_files::WatchedFifo fifo(at("tex/pipe.png"));
    ASSERT_TRUE(fifo.made());
    texture("t1", "tex/wood.png");
    texture("t2", "tex/pipe.png");
    LogCapture log;
    // One failure makes the whole result false, but it does not stop the work: wood.png is still
    // copied.
    EXPECT_FALSE(impl()->gatherResources(false));
    EXPECT_TRUE(log.has("'" + fifo.path() + "' is not a regular file but a FIFO; it is not read."));
    EXPECT_TRUE(log.has(" Failed: " + fifo.path()));
    EXPECT_EQ(readAll(at("scenes/res/wood.png")), "wood");
    EXPECT_FALSE(fsys::exists(at("scenes/res/pipe.png")));
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(SceneResourcesTest, GatheringReportsNothingToDoAndFailures)
{
    {
        // Each case has its own capture in its own block, so a message from an earlier call cannot
        // satisfy a later check.
        LogCapture log;
        EXPECT_TRUE(impl()->gatherResources(false));
        EXPECT_TRUE(log.has("There are no referenced resources to gather."));
    }
    touch("tex/wood.png");
    texture("t", "tex/wood.png");
    // A plain file already occupies the name "res", so the folder cannot be created there.
    touch("scenes/res", "a file where the folder should be");
    {
        LogCapture log;
        EXPECT_FALSE(impl()->gatherResources(false));
        EXPECT_TRUE(log.has("Failed to create 'res' dir: " + at("scenes/res")));
    }
    // Without a location there is no folder beside the scene to gather into.
    impl()->setLocation(String());
    {
        LogCapture log;
        EXPECT_FALSE(impl()->gatherResources(false));
        EXPECT_TRUE(log.has("Cannot gather resources of a scene without a location."));
    }
}

} // namespace
