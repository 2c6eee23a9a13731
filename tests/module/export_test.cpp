// Writing the host scene out as the renderer's scene files through the loaded
// module, as a host user does: tovraUtil's export in each format, tovra -gui
// writing beside the saved scene and starting the standalone application
// (here a small program of the test's own that records its arguments) with
// an argument vector, and the refusals: unknown flags, no job, a target that
// cannot be written, a frame range that runs backwards, a sequence cancelled
// midway, a missing application.

#include <gtest/gtest.h>

#include <maya/MDGMessage.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MTime.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"

namespace {

namespace fs = std::filesystem;

class HostExport : public module_test::LoadedModuleTest {
protected:
    HostExport() : LoadedModuleTest(MGlobal::kInteractive, "tovra_host_export") {}

    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        // Blanks, a semicolon and what a shell would run: none of it may be
        // taken for anything but a name.
        scenes = folder / "my scenes; $(touch hacked)";
        fs::create_directories(scenes);
    }

    // The host scene file copied into the test's folder and opened from there.
    void openCopy(const std::string& name)
    {
        const fs::path copy = scenes / name;
        fs::copy_file(std::string(TOVRA_HOST_SCENE_DATA) + "/" + name, copy, fs::copy_options::overwrite_existing);
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile(copy.string(), &error)) << error;
    }

    // Every file below the test's folder with the extension.
    std::vector<fs::path> filesWith(const std::string& ext) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ext)
                found.push_back(entry.path());
        return found;
    }

    bool logHas(const std::string& text) const { return tovra_host::logText().find(text) != std::string::npos; }

    int logCount(const std::string& text) const
    {
        const std::string all = tovra_host::logText();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++n;
        return n;
    }

    // TOVRA_DIR made a folder holding a standalone application of the test's
    // own: it writes its arguments one a line into "args.txt" beside itself.
    fs::path installRecordingApp()
    {
        const fs::path dir = folder / "app dir";
        fs::create_directories(dir);
        const fs::path app = dir / "tovra";
        {
            std::ofstream out(app);
            out << "#!/bin/sh\n"
                   "out=\"$(dirname \"$0\")/args\"\n"
                   ": > \"$out.part\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                   "mv \"$out.part\" \"$out.txt\"\n";
        }
        ::chmod(app.c_str(), 0755);
        setenv("TOVRA_DIR", dir.c_str(), 1);
        return dir / "args.txt";
    }

    // The recorded arguments, once the application (not waited for) has run.
    static std::vector<std::string> recordedArguments(const fs::path& file)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string head(const fs::path& file, std::size_t n)
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(n, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(n));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return bytes;
    }

    fs::path scenes;
};

struct FormatCase {
    const char* scene;
    const char* flag;
    const char* ext;
};

class HostExportFormats : public HostExport, public ::testing::WithParamInterface<FormatCase> {};

// Without a format flag the binary format; the archive wins over the text
// format, which wins over the binary one.
const FormatCase kFormats[] = {
    {"one-group.ma", "", ".kfx"},
    {"one-group.ma", "-kfa", ".kfa"},
    {"TextureTest.ma", "-kfz", ".kfz"},
    {"cornell_box.ma", "-kfx -kfa", ".kfa"},
    {"lit_sphere.ma", "-kfa -kfz", ".kfz"},
};

TEST_P(HostExportFormats, TheUtilityWritesOneWholeFileInTheChosenFormat)
{
    const FormatCase& c = GetParam();
    openCopy(c.scene);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex " + std::string(c.flag) + " -rc persp")) << tovra_host::logText();
    const std::vector<fs::path> written = filesWith(c.ext);
    ASSERT_EQ(written.size(), 1u) << tovra_host::logText();
    // Named after the scene, without its ".ma".
    EXPECT_EQ(written[0].filename(), fs::path(c.scene).replace_extension(c.ext));
    EXPECT_TRUE(logHas("Writing Tovra file: " + written[0].string())) << tovra_host::logText();
    EXPECT_GT(fs::file_size(written[0]), 100u);
    const std::string start = head(written[0], 4);
    if (std::string(c.ext) == ".kfz") {
        EXPECT_EQ(start, std::string("PK\x03\x04", 4));
    } else {
        EXPECT_NE(start.substr(0, 2), "PK");
    }
    // Nothing half-written stays behind, and no file of another format.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    for (const char* other : {".kfa", ".kfx", ".kfz"}) {
        if (std::string(other) != c.ext) {
            EXPECT_TRUE(filesWith(other).empty()) << other;
        }
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "hacked"));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostExportFormats, ::testing::ValuesIn(kFormats),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

// The camera choice names the files (the image prefix is the camera):
// "all" in any case takes the renderable cameras, a name matches a shape or
// its transform ignoring case, and a name that matches nothing falls back to
// the current render camera. A query flag beside the export is ignored.
TEST_F(HostExport, TheCameraChoiceGivesOneFilePerChosenCamera)
{
    openCopy("lit_sphere.ma");
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.imageFilePrefix", "<Camera>"));
    struct Case {
        const char* flags;
        bool perspRenderable;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"-rc ALL", false, {"renderCam.kfx"}},
        {"-rc all", true, {"persp.kfx", "renderCam.kfx"}},
        {"-rc RENDERCAMSHAPE", true, {"renderCam.kfx"}},
        {"-rc Persp -ev tovraSettings.colorSpace", true, {"persp.kfx"}},
    };
    for (const Case& c : cases) {
        for (const fs::path& old : filesWith(".kfx"))
            fs::remove(old);
        ASSERT_TRUE(tovra_host::setAttribute("perspShape.renderable", c.perspRenderable ? 1.0 : 0.0));
        std::string result;
        ASSERT_TRUE(tovra_host::runMel(std::string("tovraUtil -ex ") + c.flags, &result)) << c.flags;
        EXPECT_EQ(result, "") << c.flags;
        std::vector<std::string> names;
        for (const fs::path& f : filesWith(".kfx"))
            names.push_back(f.filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.files) << c.flags;
    }
    // A camera of no such name: one file, for the current render camera.
    for (const fs::path& old : filesWith(".kfx"))
        fs::remove(old);
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -rc noSuchCamera"));
    const std::vector<fs::path> fallback = filesWith(".kfx");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].filename().string().find("noSuchCamera"), std::string::npos);
}

// A scene never saved is written as "untitled"; a scene saved under another
// extension keeps it in the name.
TEST_F(HostExport, SceneNamesOfUnsavedAndOtherScenes)
{
    tovra_host::newScene();
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -kfa")) << tovra_host::logText();
    std::vector<fs::path> written = filesWith(".kfa");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "untitled.kfa");
    fs::remove(written[0]);

    openCopy("lit_sphere.ma");
    ASSERT_TRUE(tovra_host::runMel("file -rename \"" + (scenes / "shot.mb").string() + "\""));
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -kfa")) << tovra_host::logText();
    written = filesWith(".kfa");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "shot.mb.kfa");
}

// Calls that name no job, or a flag the command does not have, fail and
// write nothing.
TEST_F(HostExport, CallsWithoutAJobOrWithAnUnknownFlagFailAndWriteNothing)
{
    openCopy("lit_sphere.ma");
    const char* calls[] = {"tovraUtil", "tovraUtil -p somewhere", "tovraUtil -s", "tovraUtil -rc persp",
        "tovraUtil -kfa", "tovraUtil -kfz -kfx", "tovraUtil -nope", "tovraUtil -ex -nope", "tovraUtil -ev",
        "tovraUtil -ev noDot", "tovraUtil -ae tovraPbr", "tovraUtil -el persp.nothingHere",
        "tovraUtil -ev tovraBeautyPass.denoiseImage]", "tovraUtil -pp \"\""};
    for (const char* call : calls)
        EXPECT_FALSE(tovra_host::runMel(call)) << call;
    EXPECT_TRUE(logHas("Invalid flag")) << tovra_host::logText();
    for (const char* ext : {".kfa", ".kfx", ".kfz"})
        EXPECT_TRUE(filesWith(ext).empty()) << ext;
}

// A target below a plain file can be neither made nor written: the user is
// told once, the command fails and no file appears.
TEST_F(HostExport, AnUnwritableTargetFailsWithItsMessage)
{
    openCopy("lit_sphere.ma");
    const fs::path blocker = folder / "a file";
    std::ofstream(blocker) << "not a folder";
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSettings -n tovraSettings"));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", (blocker / "sub").string()));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "scene"));
    tovra_host::clearCapturedLog();
    EXPECT_FALSE(tovra_host::runMel("tovraUtil -ex -kfa"));
    EXPECT_EQ(logCount("Failed to write: " + (blocker / "sub" / "scene.kfa").string() + " (Not a directory)"), 1)
        << tovra_host::logText();
    EXPECT_TRUE(logHas("Failed to create output dir: " + (blocker / "sub").string())) << tovra_host::logText();
    EXPECT_TRUE(filesWith(".kfa").empty());
    EXPECT_EQ(head(blocker, 100), "not a folder");
}

// A target the archive cannot replace fails with the reason, naming the
// target and nothing of where the archive was put together.
TEST_F(HostExport, AnArchiveThatCannotReplaceItsTargetSaysWhyAndWhere)
{
    openCopy("lit_sphere.ma");
    const fs::path out = folder / "out";
    fs::create_directories(out / "scene.kfz");
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSettings -n tovraSettings"));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", out.string()));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "scene"));
    tovra_host::clearCapturedLog();
    EXPECT_FALSE(tovra_host::runMel("tovraUtil -ex -kfz"));
    EXPECT_EQ(logCount("Failed to write: " + (out / "scene.kfz").string() + " (it is a folder)"), 1)
        << tovra_host::logText();
    EXPECT_FALSE(logHas(".tmp-")) << tovra_host::logText();
    EXPECT_TRUE(filesWith(".kfz").empty());
    EXPECT_TRUE(fs::is_empty(out / "scene.kfz"));
}

// An export over a user's file kept through a link writes the file the link
// points to (a link whose file is gone makes it), in every format; the link
// stays, and a file written over keeps its permissions.
TEST_F(HostExport, AnExportWritesThroughALinkAndKeepsTheFilesPermissions)
{
    openCopy("lit_sphere.ma");
    const fs::path out = folder / "out";
    const fs::path store = folder / "store";
    fs::create_directories(out);
    fs::create_directories(store);
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSettings -n tovraSettings"));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", out.string()));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "scene"));
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    for (const FormatCase& c : {FormatCase{"", "-kfa", ".kfa"}, FormatCase{"", "", ".kfx"},
             FormatCase{"", "-kfz", ".kfz"}}) {
        SCOPED_TRACE(c.ext);
        const fs::path kept = store / (std::string("kept") + c.ext);
        std::ofstream(kept) << "old";
        fs::permissions(kept, ownerOnly);
        const fs::path link = out / (std::string("scene") + c.ext);
        fs::create_symlink(fs::path("..") / "store" / kept.filename(), link);
        ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex " + std::string(c.flag))) << tovra_host::logText();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_GT(fs::file_size(kept), 100u);
        EXPECT_EQ(head(kept, 2) == "PK", std::string(c.ext) == ".kfz");
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, ownerOnly);
        fs::remove(link);
    }
    const fs::path dangling = out / "scene.kfa";
    fs::create_symlink(store / "later.kfa", dangling);
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -kfa")) << tovra_host::logText();
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_GT(fs::file_size(store / "later.kfa"), 100u);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A sequence whose range runs backwards, or whose step stands still, would
// write nothing (or the same frame forever): refused with a failure.
TEST_F(HostExport, ASequenceThatCannotAdvanceIsRefused)
{
    openCopy("lit_sphere.ma");
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.animation", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.startFrame", 5.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", 1.0));
    EXPECT_FALSE(tovra_host::runMel("tovraUtil -ex -s -kfa"));
    EXPECT_TRUE(logHas("Cannot export the sequence: its start frame 5 lies after its end frame 1."))
        << tovra_host::logText();
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", 9.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.byFrameStep", 0.0));
    EXPECT_FALSE(tovra_host::runMel("tovraUtil -ex -s -kfa"));
    EXPECT_TRUE(logHas("Cannot export the sequence: its frame step is 0, it must be greater than 0."))
        << tovra_host::logText();
    EXPECT_FALSE(logHas("Finished exporting sequence."));
    EXPECT_TRUE(filesWith(".kfa").empty());
}

// The user cancels the progress bar while the sequence's second frame is
// exported: that export stops at once with a failure, the first frame's file
// stays and no later frame is exported.
TEST_F(HostExport, ACancelDuringTheSecondFrameKeepsTheFirstFile)
{
    openCopy("lit_sphere.ma");
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.animation", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.startFrame", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", 3.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.byFrameStep", 1.0));
    MStatus status;
    const MCallbackId id = MDGMessage::addTimeChangeCallback(
        [](MTime& time, void*) {
            if (time.value() == 2.0)
                tovra_host::cancelProgressBarAtItsNextStep();
        },
        nullptr, &status);
    ASSERT_TRUE(status);
    const bool exported = bool(tovra_host::runMel("tovraUtil -ex -s -kfa"));
    MMessage::removeCallback(id);
    EXPECT_FALSE(exported);
    EXPECT_EQ(logCount("Export cancelled."), 1) << tovra_host::logText();
    EXPECT_FALSE(logHas("Finished exporting sequence."));
    EXPECT_EQ(filesWith(".kfa").size(), 1u);
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

// The scene's state record names its settings node.
std::string stateSettings(const fs::path& kfa)
{
    std::ifstream in(kfa);
    bool inState = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("state ", 0) == 0)
            inState = true;
        else if (inState && line.find(".settings") != std::string::npos)
            return line.substr(line.find('=') + 2, line.find(';') - line.find('=') - 2);
    }
    return std::string();
}

// A settings node made by the user has the host's name for it; the export
// renders with it, and with what is connected to it, rather than with a new
// one. Of two, the one named as the type wins, and the user is told.
TEST_F(HostExport, TheSettingsNodeIsFoundByItsTypeWhateverItsName)
{
    openCopy("lit_sphere.ma");
    for (const char* statement : {"createNode tovraSettings", "createNode tovraSkyDome",
             "connectAttr tovraSkyDome1.message tovraSettings1.environment", "tovraUtil -ex -kfa"})
        ASSERT_TRUE(tovra_host::runMel(statement)) << statement;
    std::vector<fs::path> written = filesWith(".kfa");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(stateSettings(written[0]), "tovraSettings1");
    EXPECT_FALSE(logHas("No settings node found in scene")) << tovra_host::logText();
    {
        std::ifstream in(written[0]);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The camera is the interactive host's active view's.
        EXPECT_NE(text.find("settings tovraSettings1:\n  .beautyPass              = beautyPass;\n"
                            "  .camera                  = perspShape;\n"
                            "  .environment             = tovraSkyDome1;"),
            std::string::npos)
            << text;
    }
    EXPECT_FALSE(logHas("settings nodes ("));

    fs::remove(written[0]);
    ASSERT_TRUE(tovra_host::runMel("createNode tovraSettings -n tovraSettings"));
    ASSERT_TRUE(tovra_host::runMel("tovraUtil -ex -kfa"));
    written = filesWith(".kfa");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(stateSettings(written[0]), "tovraSettings");
    EXPECT_TRUE(logHas("The scene has 2 settings nodes (tovraSettings1, tovraSettings); the render uses "
                       "'tovraSettings'."))
        << tovra_host::logText();
}

// tovra -gui writes the scene file beside the saved scene (the text format
// with -kfa) and starts the application on it, the path one argument however
// many blanks and shell signs it holds.
TEST_F(HostExport, TheStandaloneApplicationGetsTheWrittenFileAsOneArgument)
{
    openCopy("lit_sphere.ma");
    const fs::path args = installRecordingApp();
    for (const bool kfa : {false, true}) {
        fs::remove(args);
        ASSERT_TRUE(tovra_host::runMel(kfa ? "tovra -gui -kfa" : "tovra -gui")) << tovra_host::logText();
        const fs::path written = scenes / (kfa ? "lit_sphere.kfa" : "lit_sphere.kfx");
        ASSERT_TRUE(fs::is_regular_file(written)) << tovra_host::logText();
        const std::vector<std::string> got = recordedArguments(args);
        const std::vector<std::string> expected = {
            "-i:\"" + fs::canonical(written).string() + "\"", "-rw", "-r", "-ns"};
        EXPECT_EQ(got, expected) << tovra_host::logText();
        EXPECT_TRUE(logHas("Opening in Tovra using cmdline: ")) << tovra_host::logText();
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "hacked"));
    EXPECT_FALSE(fs::exists(scenes / "hacked"));
}

// Without the application the file is written all the same and the command
// fails, naming where the application was looked for.
TEST_F(HostExport, AMissingApplicationFailsAfterTheFileIsWritten)
{
    openCopy("lit_sphere.ma");
    const fs::path empty = folder / "no app here";
    fs::create_directories(empty);
    setenv("TOVRA_DIR", empty.c_str(), 1);
    EXPECT_FALSE(tovra_host::runMel("tovra -gui"));
    EXPECT_TRUE(logHas("Unable to find Tovra application: " + (empty / "tovra").string())) << tovra_host::logText();
    EXPECT_TRUE(fs::is_regular_file(scenes / "lit_sphere.kfx"));
}

} // namespace
