// Location, macros, output folders and names, per-pass image paths, render-state
// paths and the search for input files, on scenes with the built-in node types
// and a temporary folder standing for the scene's folder.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/path.h>

#include "graph/scene_paths.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;
namespace fsys = std::filesystem;

// Checks the file paths a scene works out: its location and output folder, the image and
// render-state path of a pass, and where moved input files are found. TempFolder supplies a real
// folder, because several answers depend on what exists on disk. The fixture makes that folder
// both the scene's location and its output folder, then tests add passes, a camera or textures and
// compare the resulting strings. Expected paths are built from the canonical folder, since the
// temporary folder may be reached through a link. InputPathsTest adds file textures on top of the
// same set-up.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fsys::temp_directory_path() / "ox_scene_paths_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // Errors during removal land in ec and are ignored, so clean-up cannot throw out of the
        // destructor.
        std::error_code ec;
        fsys::remove_all(path, ec);
    }
    // The canonical form, so it compares with the scene's canonical results.
    std::string canonical() const { return ox::Path::canonical(String(path.c_str())).buf(); }
    // Makes parent folders as needed, so res/stone.png works in a fresh folder. The path returned
    // is not canonical.
    std::string touch(const std::string& relative) const
    {
        const fsys::path file = fsys::path(path) / relative;
        fsys::create_directories(file.parent_path());
        std::ofstream(file) << "data";
        return file.string();
    }

    std::string path;
};

std::string str(const String& s)
{
    return s.buf();
}

class ScenePathsTest : public ::testing::Test {
protected:
    // Definitions must be loaded before the settings node is made, as its inputs come from them.
    // The location ends in scene.kfa, which is why default image names below start with scene.
    void SetUp() override
    {
        ASSERT_TRUE(impl()->loadDefs(String()));
        settings = scene.settings(true);
        ASSERT_TRUE(settings);
        settings["outputDir"] = dir.canonical().c_str();
        impl()->setLocation(String((dir.canonical() + "/scene.kfa").c_str()));
    }

    // Shares its name with the namespace. Inside the fixture impl::Input still means the
    // namespace, because a name before :: is looked up among namespaces and types, not functions.
    impl::Scene* impl() { return implOf(scene); }

    Node makeBeauty(const char* name = "beauty")
    {
        Node pass = scene.createNode("beautyPass", name);
        // The link is what makes this the beauty pass of the render; creating the node alone would
        // give it no image path.
        settings["beautyPass"] = pass;
        return pass;
    }

    Node addExtraPass(const char* type, const char* name)
    {
        Node pass = scene.createNode(type, name);
        impl::Input* extra = implOf(settings)->findNamedInput(String("extraPasses"), false);
        impl::Input* element = extra ? extra->appendElement() : nullptr;
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a Node. The failure is recorded here and the test below it avoids the null pointer.
        EXPECT_NE(element, nullptr);
        if (element)
            element->setNode(implOf(pass));
        return pass;
    }

    // The node is named cam, while the macros take the display name, so the two can be told apart
    // in the results.
    Node makeCamera(const char* displayName)
    {
        Node cam = scene.createNode("camera", "cam");
        cam.setDisplayName(displayName);
        settings["camera"] = cam;
        return cam;
    }

    std::string out(const std::string& file) const { return dir.canonical() + "/" + file; }
    std::string outputPath(const Node& pass) { return str(impl()->outputPath(pass)); }

    // Declared before the scene and therefore destroyed after it, so the folder outlasts the scene
    // that points to it.
    TempFolder dir;
    Scene scene;
    Node settings;
};

// ---- macros, location, names and folders ---------------------------------------

TEST_F(ScenePathsTest, MacrosNeedACamera)
{
    // Without a camera the macros stay in the text as written instead of turning into nothing.
    EXPECT_EQ(str(impl()->applyMacros("shot_$camera_$cam")), "shot_$camera_$cam");
    makeCamera("Cam1");
    EXPECT_EQ(str(impl()->applyMacros("shot_$camera_$cam")), "shot_Cam1_Cam1");
    EXPECT_EQ(str(impl()->applyMacros("no macros")), "no macros");

    impl()->setLocation("/scenes/$cam/a.kfa");
    // The flag chooses between the stored text and the one with macros filled in; the stored text
    // itself keeps its macro.
    EXPECT_EQ(str(impl()->location(false)), "/scenes/$cam/a.kfa");
    EXPECT_EQ(str(impl()->location(true)), "/scenes/Cam1/a.kfa");
}

TEST_F(ScenePathsTest, OutputNameFallsBackToLocationThenUntitled)
{
    impl()->setLocation("/scenes/a.kfz");
    // Folder and extension are dropped from the location, so /scenes/a.kfz gives a.
    EXPECT_EQ(str(impl()->outputName(true)), "a");
    impl()->setLocation(String());
    EXPECT_EQ(str(impl()->outputName(true)), "untitled");

    settings["outputName"] = "shot_$camera";
    EXPECT_EQ(str(impl()->outputName(true)), "shot_$camera");
    makeCamera("Front");
    EXPECT_EQ(str(impl()->outputName(false)), "shot_$camera");
    EXPECT_EQ(str(impl()->outputName(true)), "shot_Front");
}

TEST_F(ScenePathsTest, OutputDirFallsBackToTheSceneFolder)
{
    EXPECT_EQ(str(impl()->outputDir()), dir.canonical());

    fsys::create_directories(dir.path + "/renders");
    // The folder has to exist already for the setting to be used; the missing one below falls back
    // to the folder of the scene.
    settings["outputDir"] = (dir.canonical() + "/renders").c_str();
    EXPECT_EQ(str(impl()->outputDir()), dir.canonical() + "/renders");

    settings["outputDir"] = (dir.canonical() + "/does/not/exist").c_str();
    EXPECT_EQ(str(impl()->outputDir()), dir.canonical());
}

// ---- image paths of passes ---------------------------------------------------------

TEST_F(ScenePathsTest, PassPathsFollowNameTypeAndExtension)
{
    Node beauty = makeBeauty();
    Node normal = addExtraPass("normalPass", "normals");
    Node depth = addExtraPass("zPass", "depth");
    Node named = addExtraPass("normalPass", "named");
    named["outputName"] = "custom";
    named["outputExt"] = ".exr";

    // The default name is the scene's name, plus the pass type without its Pass ending for extra
    // passes: zPass gives scene_z, and the node name depth plays no part. An outputName replaces
    // the whole stem, so custom gets no suffix.
    EXPECT_EQ(outputPath(beauty), out("scene.png"));
    EXPECT_EQ(outputPath(normal), out("scene_normal.png"));
    EXPECT_EQ(outputPath(depth), out("scene_z.png"));
    EXPECT_EQ(outputPath(named), out("custom.exr"));
}

TEST_F(ScenePathsTest, CollidingPassPathsAreNumberedInPassOrder)
{
    Node beauty = makeBeauty();
    beauty["outputName"] = "beauty";
    Node second = addExtraPass("normalPass", "second");
    second["outputName"] = "beauty";
    Node other = addExtraPass("zPass", "other");
    Node third = addExtraPass("zPass", "third");
    third["outputName"] = "beauty";

    // Three passes ask for beauty.png. The first keeps it and the next two get 1 and 2 in pass
    // order, whichever path is asked for first. The pass named other does not collide, so it uses
    // up no number.
    EXPECT_EQ(outputPath(beauty), out("beauty.png"));
    EXPECT_EQ(outputPath(second), out("beauty1.png"));
    EXPECT_EQ(outputPath(third), out("beauty2.png"));
    EXPECT_EQ(outputPath(other), out("scene_z.png"));

    // A pass of this scene that no settings list holds has no image path.
    Node loose = scene.createNode("normalPass", "loose");
    EXPECT_EQ(outputPath(loose), "");
}

TEST_F(ScenePathsTest, OverridePathWinsAndWrongTypesAreReported)
{
    Node beauty = makeBeauty();
    Node target = scene.createNode("outputImagePath", "target");
    fsys::create_directories(dir.path + "/final");
    target["dir"] = (dir.canonical() + "/final").c_str();
    target["file"] = "hero";
    target["ext"] = ".exr";
    // The linked node supplies folder, name and extension together, so neither the output folder
    // nor the scene's name shows in the result.
    beauty["overridePath"] = target;
    EXPECT_EQ(outputPath(beauty), dir.canonical() + "/final/hero.exr");

    Node notAPath = scene.createNode("camera", "wrong");
    beauty["overridePath"] = notAPath;
    LogCapture log;
    // A link to the wrong type is reported and then ignored: the pass gets its usual path, not an
    // empty one.
    EXPECT_EQ(outputPath(beauty), out("scene.png"));
    EXPECT_TRUE(log.has("Found node of type 'camera' at beauty:overridePath, expected outputImagePath."));
}

TEST_F(ScenePathsTest, NonPassNodesHaveNoOutputPath)
{
    Node cam = makeCamera("Cam");
    LogCapture log;
    EXPECT_EQ(outputPath(cam), "");
    EXPECT_TRUE(log.has("Cannot compute output path for camera node 'cam'."));
}

// Names, folders and the camera name come from scene files: whatever they
// hold, the image lands in the output folder under a plain file name.
TEST_F(ScenePathsTest, HostileNamesStayInsideTheOutputFolder)
{
    struct Case {
        const char* passName;     // the pass's outputName
        const char* settingsName; // the settings' outputName
        const char* camera;       // the camera's display name
        const char* expected;     // file name in the output folder
    };
    // Separators and parent steps go, and the parts left are joined by underscores:
    // ../../etc/passwd gives etc_passwd, and the colon of C: goes the same way. Camera text is
    // held to the same rule, so /etc/ adds just etc to shot_. A name of two dots becomes a plain
    // file name once .png is added.
    const Case cases[] = {
        {"../../etc/passwd", "", "Cam", "etc_passwd.png"},
        {"/abs/evil", "", "Cam", "abs_evil.png"},
        {"a\\..\\b", "", "Cam", "a_b.png"},
        {"C:/x/y", "", "Cam", "C_x_y.png"},
        {"", "../../up", "Cam", "up.png"},
        {"$camera", "", "../../../tmp/x", "tmp_x.png"},
        {"shot_$cam", "", "/etc/", "shot_etc.png"},
        {"..", "", "Cam", "...png"},
    };
    Node beauty = makeBeauty();
    Node cam = makeCamera("Cam");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passName);
        // Every case sets these three values, even to empty text, so nothing carries over from the
        // row before.
        beauty["outputName"] = c.passName;
        settings["outputName"] = c.settingsName;
        cam.setDisplayName(c.camera);
        const std::string path = outputPath(beauty);
        EXPECT_EQ(path, out(c.expected));
        // Checks the folder separately from the name: whatever the row holds, the parent must be
        // the output folder itself.
        EXPECT_EQ(str(ox::Path::dir(String(path.c_str()), false)), dir.canonical());
        EXPECT_EQ(str(impl()->kfiPath(beauty)), str(ox::Path::changeExt(String(path.c_str()), ".kfi")));
    }

    // A folder named through the camera gains one plain part, no more.
    fsys::create_directories(dir.path + "/$camera");
    // The folder made on disk bears the literal name $camera, since a missing output folder would
    // fall back to the scene's. In the path the macro is filled in and ../../escape shrinks to
    // escape.
    settings["outputDir"] = (dir.canonical() + "/$camera").c_str();
    beauty["outputName"] = "img";
    cam.setDisplayName("../../escape");
    EXPECT_EQ(outputPath(beauty), dir.canonical() + "/escape/img.png");
}

// ---- render-state paths ----------------------------------------------------------

struct ResumeCalls {
    // The check is installed as a plain function without an object, so its record and its prepared
    // answers are static. They outlive a test step, which is why paths is cleared before each
    // round.
    static inline std::vector<std::string> paths;
    static inline std::vector<bool> answers;
    static bool check(const String& path, Node, u64)
    {
        paths.emplace_back(path.buf());
        // Answers are used up from the front, one per call; once they run out the answer is false.
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
};

TEST_F(ScenePathsTest, KfiPathsDeriveFromTheBeautyImage)
{
    Node beauty = makeBeauty();
    beauty["outputName"] = "beauty";
    EXPECT_EQ(str(impl()->kfiPath(beauty)), out("beauty.kfi"));
    // The temporary name is added after the full .kfi name, while .kfi itself takes the place of
    // the image extension.
    EXPECT_EQ(str(impl()->kfiTempPath(beauty)), out("beauty.kfi.tmp"));

    Node extra = addExtraPass("normalPass", "extra");
    LogCapture log;
    // For another pass the path is still worked out from that pass's image, with a message in the
    // log.
    EXPECT_EQ(str(impl()->kfiPath(extra)), out("scene_normal.kfi"));
    EXPECT_TRUE(log.has("Computing KFI path for non-beauty pass extra."));

    // Not a pass at all: no image, so no state path (not a bare ".kfi").
    Node cam = makeCamera("Cam");
    EXPECT_EQ(str(impl()->kfiPath(cam)), "");
    EXPECT_EQ(str(impl()->kfiTempPath(cam)), "");
}

TEST_F(ScenePathsTest, CanResumeChecksTheSavedThenTheTemporaryState)
{
    Node beauty = makeBeauty();
    Node extra = addExtraPass("normalPass", "extra");
    // The hook is set by a free function rather than on the scene, so it has to be put back before
    // the test ends.
    const impl::KfiResumeCheck previous = impl::setKfiResumeCheck(&ResumeCalls::check);

    ResumeCalls::paths.clear();
    // The first answer is for the saved file and the second for the temporary one. A refusal of
    // the first leads to the second, and the recorded paths prove that order.
    ResumeCalls::answers = {false, true};
    EXPECT_TRUE(impl()->canResumeKfi(beauty));
    EXPECT_EQ(ResumeCalls::paths, (std::vector<std::string>{out("scene.kfi"), out("scene.kfi.tmp")}));

    ResumeCalls::paths.clear();
    ResumeCalls::answers = {true};
    EXPECT_TRUE(impl()->canResumeKfi(beauty));
    // A yes for the saved file ends the search, so the temporary one is never asked about.
    EXPECT_EQ(ResumeCalls::paths.size(), 1u);

    ResumeCalls::paths.clear();
    ResumeCalls::answers = {false, false};
    EXPECT_FALSE(impl()->canResumeKfi(beauty));
    EXPECT_FALSE(impl()->canResumeKfi(extra));
    EXPECT_FALSE(impl()->canResumeKfi(Node()));
    // Both calls belong to the beauty pass. The extra pass and the empty Node were turned down
    // without asking; the count shows this, since a used-up answer list would also have said no.
    EXPECT_EQ(ResumeCalls::paths.size(), 2u);

    // The built-in check reads the files themselves: none exists here.
    impl::setKfiResumeCheck(previous);
    EXPECT_FALSE(impl()->canResumeKfi(beauty));
    impl::setKfiResumeCheck(nullptr);
}

// ---- input paths --------------------------------------------------------------------

class InputPathsTest : public ScenePathsTest {
protected:
    Node texture(const char* name, const char* folder, const char* file, const char* ext)
    {
        Node n = scene.createNode("fileTexture", name);
        n["dir"] = folder;
        n["file"] = file;
        n["ext"] = ext;
        return n;
    }
};

TEST_F(InputPathsTest, FindsMovedFilesBesideTheSceneOrInRes)
{
    dir.touch("wood.png");
    dir.touch("res/stone.png");
    Node wood = texture("wood", "C:/old/tex", "wood", ".png");
    Node stone = texture("stone", "/old/tex", "stone", ".png");

    // Without the update flag the found path is returned and the node keeps its old folder. With
    // the flag the folder is rewritten, while file and ext stay as they were.
    EXPECT_EQ(str(impl()->resolveInputPath(wood, false)), out("wood.png"));
    EXPECT_EQ(str(wood["dir"].asString()), "C:/old/tex");
    EXPECT_EQ(str(impl()->resolveInputPath(wood, true)), out("wood.png"));
    EXPECT_EQ(str(wood["dir"].asString()), dir.canonical());
    EXPECT_EQ(str(wood["file"].asString()), "wood");
    EXPECT_EQ(str(wood["ext"].asString()), ".png");

    EXPECT_EQ(str(impl()->resolveInputPath(stone, false)), out("res/stone.png"));

    // An existing path is returned as it is and the node is left alone.
    Node here = texture("here", dir.path.c_str(), "wood", ".png");
    // The result is canonical, but the folder in the node keeps its own spelling even with the
    // update flag, because the file was found as written.
    EXPECT_EQ(str(impl()->resolveInputPath(here, true)), out("wood.png"));
    EXPECT_EQ(str(here["dir"].asString()), dir.path);
}

TEST_F(InputPathsTest, GivesNothingForMissingEmptyOrNonPathNodes)
{
    Node missing = texture("missing", "/old", "nothere", ".png");
    Node empty = scene.createNode("fileTexture", "empty");
    Node cam = makeCamera("Cam");
    EXPECT_EQ(str(impl()->resolveInputPath(missing, true)), "");
    // Asking for an update changes nothing when the file is not found, so the old folder stays in
    // the node.
    EXPECT_EQ(str(missing["dir"].asString()), "/old");
    EXPECT_EQ(str(impl()->resolveInputPath(empty, false)), "");
    EXPECT_EQ(str(impl()->resolveInputPath(cam, false)), "");
    EXPECT_EQ(str(impl()->resolveInputPath(Node(), false)), "");

    // Without a location there is no scene folder to search.
    dir.touch("wood.png");
    Node wood = texture("wood", "/old", "wood", ".png");
    // The file does lie in the temporary folder, but with the location cleared nothing leads the
    // search there.
    impl()->setLocation(String());
    EXPECT_EQ(str(impl()->resolveInputPath(wood, false)), "");
}

TEST_F(InputPathsTest, ResolvingAllReportsEachMissingPathAfterUpdatingTheRest)
{
    dir.touch("wood.png");
    Node wood = texture("wood", "/old", "wood", ".png");
    // The percent sign has to come through to the message unchanged, so the path must not be
    // treated as a format string.
    texture("gone", "/old", "gone%d", ".png");
    scene.createNode("fileTexture", "blank");

    LogCapture log;
    EXPECT_FALSE(impl()->resolveInputPaths(true));
    // One missing file makes the whole call return false, yet the textures that were found have
    // still been updated.
    EXPECT_EQ(str(wood["dir"].asString()), dir.canonical());
    EXPECT_TRUE(log.startsWith("Path not found for gone: '/old/gone%d.png' "));
    int reported = 0;
    // Searching backwards from position 0 can match just at the start, so this adds 1 for each
    // message that begins with the text.
    for (const std::string& m : log.messages)
        reported += m.rfind("Path not found", 0) == 0;
    // Only gone counts: wood was found, and blank holds no path that could be missing.
    EXPECT_EQ(reported, 1);
}

// A missing file's error names the inputs that hold its path and every
// folder it was looked for in, in the order they were searched.
TEST_F(InputPathsTest, AMissingPathNamesItsInputsAndTheFoldersSearched)
{
    // With an empty folder the path is the bare file name, with no slash in front.
    texture("tex", "", "mytexx", ".png");
    {
        LogCapture log;
        EXPECT_FALSE(impl()->resolveInputPaths(true));
        const std::string folder = dir.canonical();
        EXPECT_TRUE(log.has("Path not found for tex: 'mytexx.png' (fileTexture tex.dir, tex.file, tex.ext); looked "
                            "for it as written and in '" +
                            folder + "', '" + folder + "/res'"))
            << log.messages.back();
    }
    // A scene with no location has no folder of its own to look in.
    impl()->setLocation(String());
    // The first capture ended with its block, so this one holds the messages of the second call
    // alone.
    LogCapture log;
    EXPECT_FALSE(impl()->resolveInputPaths(true));
    EXPECT_TRUE(log.has("Path not found for tex: 'mytexx.png' (fileTexture tex.dir, tex.file, tex.ext); looked for "
                        "it as written and nowhere else: the scene has no folder"))
        << log.messages.back();
}

TEST_F(InputPathsTest, MinimalArchivesLookOnlyAtWhatTheStateUses)
{
    dir.touch("sky.hdr");
    Node dome = scene.createNode("imageDome", "dome");
    dome["dir"] = "/old";
    dome["file"] = "sky";
    dome["ext"] = ".hdr";
    // This link makes the dome part of the render state; the texture named unused has no link from
    // it.
    settings["environment"] = dome;
    texture("unused", "/old", "gone", ".png");

    EXPECT_FALSE(impl()->resolveInputPaths(false));
    scene.global()["writeMinimalKfz"] = true;
    // The unlinked texture is now passed over, so its missing file no longer fails the call. The
    // dome still has to be found beside the scene, as the first call did not update its folder.
    EXPECT_TRUE(impl()->resolveInputPaths(false));
}

} // namespace
