// The host queries of the util unit, against the stand-in host: units,
// test-resolution factors, paths, the error box, the main progress bar and
// the colour-management preferences.
#include "src/host_queries.h"

#include <maya/M3dView.h>
#include <maya/MGlobal.h>
#include <maya/MString.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ox::tovra_maya {
namespace {

namespace fs = std::filesystem;

// Records each message with its type during its lifetime. The log keeps this object's address as
// context until the destructor unsubscribes, so the object must not move.
struct LogLines {
    std::vector<std::pair<ox::LogType, std::string>> lines;
    static void receive(void* context, ox::LogType type, const char* text)
    {
        static_cast<LogLines*>(context)->lines.emplace_back(type, text);
    }
    LogLines()
    {
        // Subscribing comes before the flush so that the buffered messages arrive here and the
        // clear below can drop them.
        ox::subscribeLog(this, receive);
        // Messages buffered before (by earlier tests) are not this test's.
        ox::flushStartupMessages();
        lines.clear();
    }
    ~LogLines() { ox::unsubscribeLog(this); }
    // Warnings and errors only: the start-up buffer may bring info lines.
    std::size_t problems() const
    {
        std::size_t n = 0;
        for (const auto& line : lines)
            n += line.first == ox::LogType::Warning || line.first == ox::LogType::Error;
        return n;
    }
    // Counts exact matches of both type and whole text, so a test can require that a message came
    // once and not twice.
    int count(ox::LogType type, const std::string& text) const
    {
        int n = 0;
        for (const auto& [t, l] : lines)
            n += t == type && l == text;
        return n;
    }
};

// Gives each test a reset host and an empty folder of its own, and checks after each one that the
// host saw no call from a wrong thread.
class UtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        // The process id and the test name together keep test programs running side by side out of
        // each other's folders.
        folder = fs::path(::testing::TempDir())
            / ("tovra_util_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // Log a line of our own so that a message repeated from the previous
        // test is not dropped as a repeat.
        ox::logInfo("%s", folder.c_str());
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        EXPECT_TRUE(tovra_host::threadViolations().empty());
    }
    // Returns void because ASSERT_TRUE leaves the function without a value.
    static void mel(const std::string& statement) { ASSERT_TRUE(MGlobal::executeCommand(statement.c_str())); }
    fs::path folder;
};

// --- units --------------------------------------------------------------------------------

TEST_F(UtilTest, LinearUnitsGiveMetresPerUnit)
{
    struct Row {
        const char* unit;
        double metres;
    };
    // The values are compared almost to the last bit, so the mile must be written as 1609.34, the
    // rounded figure the code uses; 1609.344 would fail.
    const Row rows[] = {{"mm", 0.001}, {"millimeter", 0.001}, {"cm", 0.01}, {"centimeter", 0.01}, {"m", 1.0},
        {"meter", 1.0}, {"km", 1000.0}, {"kilometer", 1000.0}, {"in", 0.0254}, {"inch", 0.0254}, {"ft", 0.3048},
        {"foot", 0.3048}, {"yd", 0.9144}, {"yard", 0.9144}, {"mi", 1609.34}, {"mile", 1609.34}};
    for (const Row& r : rows) {
        // Set through the host's own short-to-full mapping and as raw text.
        mel(std::string("currentUnit -linear ") + r.unit);
        // The first call asks the host for its current unit, the second converts the text
        // directly. Both must accept short and full names.
        EXPECT_DOUBLE_EQ(linearUnitScale(), r.metres) << r.unit;
        EXPECT_DOUBLE_EQ(metresOfLinearUnit(r.unit), r.metres) << r.unit;
    }
}

TEST_F(UtilTest, UnexpectedOrFailedLinearUnitFallsBackToCentimetres)
{
    LogLines log;
    // The host takes this unknown unit without an error, so the query succeeds and the fallback
    // has to come from the conversion of its text.
    mel("currentUnit -linear furlong");
    EXPECT_DOUBLE_EQ(linearUnitScale(), 0.01);
    EXPECT_EQ(log.count(ox::LogType::Error,
                  "Maya returned an unexpected currentUnit -linear (furlong), falling back to centimeters."),
        1);
    // Here the query itself fails, so there is no unit text to name, and the message differs from
    // the one above.
    tovra_host::injectFailure("MGlobal::executeCommand", MS::kFailure, 1, 0, "currentUnit");
    EXPECT_DOUBLE_EQ(linearUnitScale(), 0.01);
    EXPECT_EQ(log.count(ox::LogType::Error, "Maya currentUnit -query -linear command failed, returning centimeters."), 1);
    // Two fallbacks, two messages: neither case logs anything further.
    EXPECT_EQ(log.problems(), 2u);
}

TEST_F(UtilTest, TimeUnitsGiveFramesPerSecond)
{
    struct Row {
        const char* unit;
        double fps;
        bool unexpected;
    };
    // Names with a number give its whole part, so 23.976fps counts as 23. An hour per frame is
    // 1/3600 frames per second. Text without a number and a rate of zero both fall back to 24 with
    // an error.
    const Row rows[] = {{"game", 15, false}, {"film", 24, false}, {"pal", 25, false}, {"ntsc", 30, false},
        {"show", 48, false}, {"palf", 50, false}, {"ntscf", 60, false}, {"hour", 1.0 / 3600.0, false},
        {"min", 1.0 / 60.0, false}, {"sec", 1, false}, {"millisec", 1000, false}, {"250fps", 250, false},
        {"100fps", 100, false}, {"23.976fps", 23, false}, {"abc", 24, true}, {"0fps", 24, true}};
    for (const Row& r : rows) {
        // A new log for each row, so the count below covers this row's query alone.
        LogLines log;
        mel(std::string("currentUnit -time ") + r.unit);
        EXPECT_DOUBLE_EQ(timeUnitFps(), r.fps) << r.unit;
        const std::string message = std::string("Maya returned an unexpected currentUnit -time (") + r.unit
            + "), falling back to film (i.e. 24 fps).";
        // The rate alone cannot tell film from the fallback, as both give 24; only the message
        // can. Expected units must therefore log it zero times.
        EXPECT_EQ(log.count(ox::LogType::Error, message), r.unexpected ? 1 : 0) << r.unit;
    }
    LogLines log;
    tovra_host::injectFailure("MGlobal::executeCommand", MS::kFailure, 1, 0, "currentUnit");
    EXPECT_DOUBLE_EQ(timeUnitFps(), 24.0);
    EXPECT_EQ(log.count(ox::LogType::Error, "Maya currentUnit -query -time command failed, returning film (i.e 24 fps)."),
        1);
}

TEST_F(UtilTest, TestResolutionFactors)
{
    struct Row {
        int index;
        float factor;
    };
    // Indices 2 to 8 carry a factor of their own; -1 and 9 lie just outside the range and give 1.
    const Row rows[] = {{-1, 1.0f}, {0, 1.0f}, {1, 1.0f}, {2, 0.1f}, {3, 0.25f}, {4, 0.5f}, {5, 0.75f}, {6, 1.1f},
        {7, 1.25f}, {8, 1.5f}, {9, 1.0f}};
    for (const Row& r : rows)
        EXPECT_EQ(testResolutionFactor(r.index), r.factor) << r.index;
    // The sizes the render view gets: 1920 x 1080 at index 4 and 6.
    EXPECT_EQ(std::roundf(1920.0f * testResolutionFactor(4)), 960.0f);
    // 1.1 has no exact float form, so the product may lie slightly off 1188 and is rounded to a
    // whole pixel.
    EXPECT_EQ(std::roundf(1080.0f * testResolutionFactor(6)), 1188.0f);
    EXPECT_EQ(std::roundf(1920.0f * testResolutionFactor(6)), 2112.0f);
}

// --- paths ---------------------------------------------------------------------------------

TEST_F(UtilTest, UnsavedSceneWritesUntitledIntoTheUserFolder)
{
    // Set before the paths are asked for, so that the user folder is this test's own. The
    // environment belongs to the whole process, hence the unset at the end.
    ox::os::setEnv("TOVRA_USER_DIR", folder.c_str(), true);
    LogLines log;
    EXPECT_TRUE(currentScenePath().isEmpty());
    EXPECT_FALSE(currentScenePath().isFile());
    const ox::Path out = autoOutputPath();
    EXPECT_EQ(out.file(), ox::String("untitled.kfx"));
    EXPECT_EQ(std::string(out.dir().buf()), std::string(ox::fs::tovraOutputDir(false).buf()));
    // One warning in all: asking for the scene path twice logs none of these, and asking for the
    // output path logs one.
    EXPECT_EQ(log.count(ox::LogType::Warning,
                  "'auto' output path requested, but Maya returns an empty string as the current file path, so we "
                  "are writing to the user dir."),
        1);
    ox::os::unsetEnv("TOVRA_USER_DIR");
}

TEST_F(UtilTest, SavedSceneWritesBesideTheScene)
{
    const fs::path scene = folder / "a" / "b.ma";
    fs::create_directories(scene.parent_path());
    // Renaming a scene in the host only changes its name and writes nothing, so the file must be
    // made here for isFile to hold.
    std::ofstream(scene) << "//Maya ASCII\n";
    mel("file -rename \"" + scene.string() + "\"");
    LogLines log;
    EXPECT_EQ(std::string(currentScenePath().input().buf()), scene.string());
    EXPECT_TRUE(currentScenePath().isFile());
    const ox::Path out = autoOutputPath();
    // Only the extension changes: a/b.ma gives a/b.kfx in the same folder.
    EXPECT_EQ(std::string(out.input().buf()), (folder / "a" / "b.kfx").string());
    EXPECT_EQ(log.problems(), 0u);
}

TEST_F(UtilTest, InstallationFoldersFollowTovraDir)
{
    // The folder was made for this test, so a match shows that the paths really come from the
    // variable.
    ox::os::setEnv("TOVRA_DIR", folder.c_str(), true);
    EXPECT_EQ(std::string(tovraDir().input().buf()), folder.string());
    EXPECT_EQ(std::string(nodesDir().input().buf()), (folder / "nodes").string());
    EXPECT_EQ(std::string(standaloneAppPath().input().buf()), (folder / standaloneAppName()).string());
    ox::os::unsetEnv("TOVRA_DIR");
}

TEST_F(UtilTest, SceneFileExtensionsDefaultFirst)
{
    const ox::StringVector& e = sceneFileExtensions();
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], ox::String(".kfx"));
    EXPECT_EQ(e[1], ox::String(".kfa"));
    EXPECT_EQ(e[2], ox::String(".kfz"));
}

// --- error box ----------------------------------------------------------------------------

TEST_F(UtilTest, ErrorBoxRunsTheProcedureOnlyWhenInteractive)
{
    tovra_host::declareMelProcedure("tovraErrorBox", 1);
    LogLines log;
    errorBox("batch message");
    // After a reset the host is not interactive. Although the procedure exists, no MEL at all may
    // run, and the message goes to the log alone.
    EXPECT_TRUE(tovra_host::melHistory().empty());
    EXPECT_EQ(log.count(ox::LogType::Error, "batch message"), 1);

    tovra_host::setMayaState(MGlobal::kInteractive);
    // Quotes, backslashes and a line break stay inside the one string argument.
    const std::string message = "Cannot open \"C:\\scenes\\a.kfx\"\nsecond line; rm";
    errorBox(message.c_str());
    const auto calls = tovra_host::melCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].procedure, "tovraErrorBox");
    // The argument is compared after the host has parsed the statement. Without escaping, the
    // first inner quote would end the string, and the text after the semicolon would be read as a
    // statement of its own.
    EXPECT_EQ(calls[0].args, std::vector<std::string>{message});
    EXPECT_EQ(log.count(ox::LogType::Error, message), 1);
}

// --- progress bar -------------------------------------------------------------------------

TEST_F(UtilTest, ProgressBarDoesNothingOutsideTheInteractiveHost)
{
    // Outside the interactive host each step reports success and no cancel, so an export loop that
    // stops on false or on a cancel runs through. Even a cancel made in the host below is not
    // seen.
    EXPECT_TRUE(MainProgressBar::begin("Exporting", true));
    EXPECT_TRUE(MainProgressBar::update(50.0, ""));
    EXPECT_FALSE(MainProgressBar::isCancelled());
    tovra_host::cancelProgressBar();
    EXPECT_FALSE(MainProgressBar::isCancelled());
    EXPECT_TRUE(MainProgressBar::end());
    EXPECT_TRUE(tovra_host::melHistory().empty());
}

TEST_F(UtilTest, ProgressBarCommands)
{
    tovra_host::setMayaState(MGlobal::kInteractive);
    // The functions are static, as the calls by class name elsewhere show, so this object carries
    // no state of its own and stands for the one bar of the main window.
    MainProgressBar bar;
    ASSERT_TRUE(bar.begin("", false));
    // Percentages are rounded to the nearest whole number: 49.5 is sent as 50 and 49.4 below as
    // 49. An empty status leaves the -status flag out.
    ASSERT_TRUE(bar.update(49.5, ""));
    ASSERT_TRUE(bar.update(49.4, "Frame \"2\""));
    EXPECT_EQ(tovra_host::progressBarState().status, "Frame \"2\"");
    EXPECT_FALSE(bar.isCancelled());
    bar.end();
    // The first three lines come from begin, which starts the bar, sets it to 0 and asks whether
    // it is already cancelled. Each update then sends a query followed by its progress. The last
    // query is the isCancelled call, and the last line is end.
    const std::vector<std::string> expected = {
        "progressBar -e -beginProgress -isInterruptable false -max 100 $gMainProgressBar",
        "progressBar -e -progress 0 $gMainProgressBar",
        "progressBar -q -isCancelled $gMainProgressBar",
        "progressBar -q -isCancelled $gMainProgressBar",
        "progressBar -e -progress 50 $gMainProgressBar",
        "progressBar -q -isCancelled $gMainProgressBar",
        "progressBar -e -progress 49 -status \"Frame \\\"2\\\"\" $gMainProgressBar",
        "progressBar -q -isCancelled $gMainProgressBar",
        "progressBar -e -endProgress $gMainProgressBar",
    };
    EXPECT_EQ(tovra_host::melHistory(), expected);
    EXPECT_FALSE(tovra_host::progressBarState().active);
    // Every query runs MEL neither shown nor undoable.
    for (const tovra_host::MelStatement& s : tovra_host::melStatements())
        EXPECT_FALSE(s.displayed || s.undoable) << s.text;
}

TEST_F(UtilTest, CancelledBarIsLeftAloneAndResetByTheNextBegin)
{
    tovra_host::setMayaState(MGlobal::kInteractive);
    ASSERT_TRUE(MainProgressBar::begin("Rendering", true));
    ASSERT_TRUE(MainProgressBar::update(10, ""));
    tovra_host::cancelProgressBar();
    EXPECT_TRUE(MainProgressBar::isCancelled());
    // Taken after isCancelled, whose own query is already in the history, so the difference below
    // belongs to update alone.
    const auto before = tovra_host::melHistory().size();
    EXPECT_TRUE(MainProgressBar::update(20, ""));
    const auto history = tovra_host::melHistory();
    // On a cancelled bar update sends its query and stops there. It still returns true, so a
    // caller learns of the cancel from isCancelled and not from update.
    ASSERT_EQ(history.size(), before + 1);
    EXPECT_EQ(history.back(), "progressBar -q -isCancelled $gMainProgressBar");
    // Still the 10 from the first update; the 20 never reached the bar.
    EXPECT_EQ(tovra_host::progressBarState().progress, 10);

    // The caller stopped without ending the bar; the next run starts afresh.
    tovra_host::clearCapturedLog();
    // Marks where the history of the second begin starts, so the tail below holds only its
    // statements.
    const auto start = tovra_host::melHistory().size();
    ASSERT_TRUE(MainProgressBar::begin("Again", true));
    const auto after = tovra_host::melHistory();
    const std::vector<std::string> tail(after.begin() + static_cast<long>(start), after.end());
    const std::string begin = "progressBar -e -beginProgress -isInterruptable true -status \"Again\" -max 100 "
                              "$gMainProgressBar";
    // The cancel outlives a plain new start: begin's query still finds it set, so begin ends the
    // bar to clear it and starts once more. That makes six statements, with no second query after
    // the restart.
    EXPECT_EQ(tail, (std::vector<std::string>{begin, "progressBar -e -progress 0 $gMainProgressBar",
                        "progressBar -q -isCancelled $gMainProgressBar", "progressBar -e -endProgress $gMainProgressBar",
                        begin, "progressBar -e -progress 0 $gMainProgressBar"}));
    EXPECT_FALSE(MainProgressBar::isCancelled());
    EXPECT_TRUE(tovra_host::progressBarState().active);
    EXPECT_TRUE(MainProgressBar::end());
}

// --- colour management ----------------------------------------------------------------------

TEST_F(UtilTest, ColorManagementPrefsAreQueriedFieldByField)
{
    const fs::path config = folder / "config.ocio";
    std::ofstream(config) << "ocio_profile_version: 2\n";
    // The space around ACEScg is put there on purpose, to be trimmed by the query. One flag is
    // false between two true ones, so a mix-up with a neighbouring field would show.
    mel("colorManagementPrefs -edit -cmEnabled true -cmConfigFileEnabled false -outputTransformEnabled true "
        "-configFilePath \"" + config.string() + "\" -renderingSpaceName \"  ACEScg \" -displayName \"sRGB\" "
        "-viewName \"Raw\"");
    const ColorManagementPrefs prefs = queryColorManagementPrefs();
    EXPECT_TRUE(prefs.cmEnabled);
    EXPECT_FALSE(prefs.cmConfigFileEnabled);
    EXPECT_TRUE(prefs.outputTransformEnabled);
    EXPECT_EQ(std::string(prefs.configFilePath.buf()), config.string());
    EXPECT_EQ(prefs.renderingSpaceName, ox::String("ACEScg"));
    EXPECT_EQ(prefs.displayName, ox::String("sRGB"));
    EXPECT_EQ(prefs.viewName, ox::String("Raw"));
    // The order of the queries is the record's field order.
    const std::vector<std::string> expected = {"colorManagementPrefs -query -cmEnabled",
        "colorManagementPrefs -query -configFilePath", "colorManagementPrefs -query -cmConfigFileEnabled",
        "colorManagementPrefs -query -outputTransformEnabled", "colorManagementPrefs -query -renderingSpaceName",
        "colorManagementPrefs -query -displayName", "colorManagementPrefs -query -viewName"};
    const auto history = tovra_host::melHistory();
    // The history also holds the edit made above, so only its last seven entries, one for each
    // field, are compared.
    EXPECT_EQ(std::vector<std::string>(history.end() - 7, history.end()), expected);
}

TEST_F(UtilTest, FailedColorManagementQueriesLeaveDefaults)
{
    // Seven failures, one for each field the record queries, so no field gets an answer from the
    // host.
    tovra_host::injectFailure("MGlobal::executeCommand", MS::kFailure, 7, 0, "colorManagementPrefs");
    const ColorManagementPrefs prefs = queryColorManagementPrefs();
    EXPECT_FALSE(prefs.cmEnabled);
    EXPECT_FALSE(prefs.outputTransformEnabled);
    EXPECT_TRUE(prefs.configFilePath.isEmpty());
    EXPECT_TRUE(prefs.renderingSpaceName.isEmpty());
    EXPECT_TRUE(prefs.viewName.isEmpty());
    // A flag is true only for exactly 1.
    EXPECT_FALSE(queryColorManagementFlag("-noSuchFlag"));
}

TEST_F(UtilTest, ResourcesTokenIsResolvedUnderTheHostsResourcesFolder)
{
    // The process id makes a folder name that should not exist yet, so the first lookup finds no
    // file.
    const std::string missing = "<MAYA_RESOURCES>/tovra_util_test_" + std::to_string(::getpid()) + "/config.ocio";
    mel("colorManagementPrefs -edit -configFilePath \"" + missing + "\"");
    // No such file under the resources folder: the text stays as it is.
    EXPECT_EQ(std::string(colorManagementConfigPath(false).buf()), missing);

    // The token is resolved relative to the running program's folder, not the temporary one.
    // TearDown does not reach this place, so the test removes what it makes here.
    const fs::path resources = fs::path(ox::fs::exeDir().buf()) / ".." / "resources";
    const fs::path mine = resources / ("tovra_util_test_" + std::to_string(::getpid()));
    fs::create_directories(mine);
    std::ofstream(mine / "config.ocio") << "ocio_profile_version: 2\n";
    // The preference is the same as before and only the file is new, so the path must be looked up
    // again on each call.
    const ox::String resolved = colorManagementConfigPath(false);
    // The expected path is canonical, so the result must hold no ".." part from the way to the
    // resources folder.
    EXPECT_EQ(std::string(resolved.buf()), fs::canonical(mine / "config.ocio").string());
    fs::remove_all(mine);
    std::error_code ignored;
    // Removing a folder that still has content fails. With the error code passed in, that failure
    // does not throw, and a resources folder used by others stays.
    fs::remove(resources, ignored); // only when it is empty
}

TEST_F(UtilTest, RenderCameraFallsBackToTheActiveView)
{
    tovra_host::declareMelProcedure("tovraGetCurrentRenderCamera", 0);
    // The procedure succeeds but names no node in the scene, which forces the fallback to the
    // active view.
    tovra_host::bindMelProcedure("tovraGetCurrentRenderCamera", [](const std::vector<std::string>&, std::string& r) {
        r = "noSuchCamera";
        return MStatus(MS::kSuccess);
    });
    LogLines log;
    // The batch host has no 3D view: no camera, and no warning.
    EXPECT_FALSE(currentRenderCamera(false).isValid());
    // The procedure is asked even without a 3D view; the fallback comes after it.
    EXPECT_EQ(tovra_host::melCalls().size(), 1u);
    EXPECT_EQ(log.problems(), 0u);
    // The interactive host's active view looks through persp.
    tovra_host::setMayaState(MGlobal::kInteractive);
    const MDagPath viewCamera = currentRenderCamera(false);
    ASSERT_TRUE(viewCamera.isValid());
    // The view's camera is also given as the shape, not as the persp transform.
    EXPECT_EQ(std::string(viewCamera.partialPathName().asChar()), "perspShape");
    EXPECT_EQ(tovra_host::melCalls().size(), 2u);
    EXPECT_TRUE(currentRenderCamera(true).isValid());
    EXPECT_EQ(tovra_host::melCalls().size(), 2u); // the active view only: no procedure
    EXPECT_EQ(log.problems(), 0u);
    // A view without its camera says so.
    ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("persp")));
    EXPECT_FALSE(currentRenderCamera(true).isValid());
    // The view itself is still there and only its camera is gone, so the warning must name the
    // camera, and the one about a missing view must not appear.
    EXPECT_EQ(log.count(ox::LogType::Warning, "Failed to get active 3D view camera."), 1);
    EXPECT_EQ(log.count(ox::LogType::Warning, "Failed to get active 3D view."), 0);
}

} // namespace
} // namespace ox::tovra_maya
