// Opening and saving scene files of the host's ASCII format: the statements
// in file order, the opening messages and state, the file command, broken
// files, saving beside the target, and the host program's --open/--save.
#include "host_fixture.h"

#include <tovra_host/mel.h>

#include <maya/MArgList.h>
#include <maya/MFileIO.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MSelectionList.h>
#include <maya/MFnMesh.h>
#include <maya/MDagPath.h>
#include <maya/MMessage.h>
#include <maya/MPxCommand.h>
#include <maya/MSceneMessage.h>
#include <maya/MTime.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both values are set at compile time through macros. The scenes folder may be absent on a
// machine, so several tests look for it first and skip themselves instead of failing.
const fs::path kHostScenes = TOVRA_HOST_SCENES_DIR;
const std::string kModule = TOVRA_TEST_MODULE;

// Binary mode keeps every byte as it is on disk, so two results can be compared for exact
// equality. A file that cannot be opened gives an empty string and no error, so a check that some
// text is absent would also pass for a missing file.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The stream is flushed and closed when it goes out of scope, so
// the host can open the file as soon as this returns.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The files of a folder, by name.
std::vector<std::string> folderListing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted to let
    // tests compare with a literal list. Subfolders and links are listed by their own name and are
    // not followed down.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards.
class SceneFileTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The process id and the test's name together keep test processes running at the same
        // time, and tests within one process, out of each other's folders.
        folder = fs::temp_directory_path() /
            ("tovra_scene_file_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that ended before its TearDown may have left a folder
        // of this very name. Removing it first makes the exact folder listings in the tests
        // reliable.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // The fixture is taken down in the reverse order of SetUp: the host first, then the files
        // it may have opened.
        HostTest::TearDown();
        fs::remove_all(folder);
    }

    // A scene file of the given statements under the host's header.
    fs::path sceneFile(const std::string& name, const std::string& body)
    {
        const fs::path path = folder / name;
        writeFile(path, "//Maya ASCII 2025 scene\n//Name: " + name + "\n//Codeset: UTF-8\n" + body);
        return path;
    }

    fs::path folder;
};

// Declared ahead because the value-type test uses it well before its definition, which stands next
// to the test of reopened scenes.
std::string sceneDump();

// --- what the statements see ------------------------------------------------------------------

// Scene messages and probe statements, in the order they came, with the opening state at each.
std::vector<std::pair<std::string, bool>> g_messages;

// A command a test file runs, recording its first word and whether the file was opening.
class ProbeCommand : public MPxCommand {
public:
    // The host calls this for a run of the command and takes over the new object, so nothing here
    // deletes it.
    static void* creator() { return new ProbeCommand; }
    MStatus doIt(const MArgList& args) override
    {
        // One argument is recorded, the first; a bare probe gives "probe " with an empty tail. The
        // second half of the pair is read while the statement runs, which is what lets a test tell
        // a statement run by an opening file from one run otherwise.
        g_messages.emplace_back("probe " + std::string(args.length() ? args.asString(0).asChar() : ""),
            MFileIO::isOpeningFile());
        return MS::kSuccess;
    }
};

// Adds the probe command to the scene file fixture. The record is a global shared by every test in
// the process, so SetUp empties it, and the command is registered for the length of one test.
class ProbedSceneFileTest : public SceneFileTest {
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        g_messages.clear();
        // A default-made MFnPlugin is attached to no plug-in, so it is replaced by one on the
        // fixture's plug-in before anything is registered. TearDown uses the same member to take
        // the command away again.
        commands = MFnPlugin(plugin);
        // If this fails, the test body is not run, but TearDown still is, and its deregistration
        // is then reported as a second failure.
        ASSERT_TRUE(commands.registerCommand("probe", ProbeCommand::creator));
    }
    void TearDown() override
    {
        // Deregistered while the plug-in is still there, before the base fixture takes the host
        // down.
        EXPECT_TRUE(commands.deregisterCommand("probe"));
        SceneFileTest::TearDown();
    }
    MFnPlugin commands;
};

// The node types each of the host's own files creates, as their README counts them.
struct HostSceneCase {
    // Relative to the host scenes folder; tests join it to that path and also use it to label
    // their failures.
    const char* file;
    std::map<std::string, int> created;
};

// The table is built on the first call and kept until the program ends, so the reference stays
// valid and the tests that walk it share one copy. The counts are lower limits for what an opened
// scene holds, not exact totals.
const std::vector<HostSceneCase>& hostSceneCases()
{
    static const std::vector<HostSceneCase> cases = {
        {"NestedInstancedShading.ma",
            {{"transform", 15}, {"camera", 4}, {"blinn", 3}, {"materialInfo", 3}, {"shadingEngine", 3}, {"mesh", 2},
                {"polyCube", 2}, {"script", 2}, {"displayLayer", 1}, {"displayLayerManager", 1}, {"lightLinker", 1},
                {"poseInterpolatorManager", 1}, {"renderLayer", 1}, {"renderLayerManager", 1},
                {"shapeEditorManager", 1}}},
        {"CubesImageFormat.ma",
            {{"transform", 11}, {"file", 7}, {"materialInfo", 7}, {"mesh", 7}, {"phong", 7}, {"place2dTexture", 7},
                {"shadingEngine", 7}, {"camera", 4}, {"script", 2}, {"displayLayer", 1}, {"displayLayerManager", 1},
                {"lightLinker", 1}, {"nodeGraphEditorInfo", 1}, {"poseInterpolatorManager", 1}, {"renderLayer", 1},
                {"renderLayerManager", 1}, {"shapeEditorManager", 1}}},
        {"CubeGrid1.ma",
            {{"groupId", 6}, {"transform", 6}, {"camera", 5}, {"lambert", 5}, {"materialInfo", 5},
                {"shadingEngine", 5}, {"script", 3}, {"displayLayer", 1}, {"displayLayerManager", 1},
                {"lightLinker", 1}, {"mesh", 1}, {"nodeGraphEditorInfo", 1}, {"poseInterpolatorManager", 1},
                {"renderLayer", 1}, {"renderLayerManager", 1}, {"shapeEditorManager", 1}}},
        {"testScene.ma",
            {{"transform", 5}, {"camera", 4}, {"file", 2}, {"place2dTexture", 2}, {"script", 2}, {"displayLayer", 1},
                {"displayLayerManager", 1}, {"lightLinker", 1}, {"materialInfo", 1}, {"mesh", 1}, {"polyCube", 1},
                {"poseInterpolatorManager", 1}, {"renderLayer", 1}, {"renderLayerManager", 1},
                {"shadingEngine", 1}, {"shapeEditorManager", 1}, {"standardSurface", 1}}},
        {"one-group.ma",
            {{"transform", 11}, {"camera", 4}, {"materialInfo", 4}, {"mesh", 4}, {"shadingEngine", 4},
                {"standardSurface", 4}, {"script", 2}, {"displayLayer", 1}, {"displayLayerManager", 1},
                {"lightLinker", 1}, {"polyCone", 1}, {"polyCube", 1}, {"polyCylinder", 1}, {"polySphere", 1},
                {"poseInterpolatorManager", 1}, {"renderLayer", 1}, {"renderLayerManager", 1},
                {"shapeEditorManager", 1}}},
        {"TextureTest.ma",
            {{"transform", 5}, {"camera", 4}, {"script", 2}, {"displayLayer", 1}, {"displayLayerManager", 1},
                {"file", 1}, {"lightLinker", 1}, {"mesh", 1}, {"place2dTexture", 1}, {"polyCylinder", 1},
                {"poseInterpolatorManager", 1}, {"renderLayer", 1}, {"renderLayerManager", 1},
                {"shapeEditorManager", 1}}},
    };
    return cases;
}

TEST_F(SceneFileTest, HostScenesOpenWithTheirNodes)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    for (const HostSceneCase& c : hostSceneCases()) {
        SCOPED_TRACE(c.file);
        std::string error;
        // The captured log gathers lines until it is cleared. Without this, a warning from one
        // scene would be counted again for the next one and break the check that each text comes
        // once.
        tovra_host::clearCapturedLog();
        ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / c.file).string(), &error)) << error;
        EXPECT_FALSE(MFileIO::isOpeningFile());
        EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), (kHostScenes / c.file).string());
        // At least the file's own (the new scene's defaults come on top).
        for (const auto& [type, count] : c.created) {
            // A file that creates 15 transforms must leave 15 or more in the scene. Fewer means
            // that a createNode statement was lost or that its node was made under another type.
            MStringArray nodes;
            ASSERT_TRUE(MGlobal::executeCommand(MString(("ls -type " + type).c_str()), nodes)) << type;
            EXPECT_GE(static_cast<int>(nodes.length()), count) << type;
        }
        // No error, and a type the stand-in lacks is named once.
        std::map<std::string, int> warnings;
        for (const tovra_host::LogLine& line : tovra_host::capturedLog()) {
            EXPECT_NE(line.kind, tovra_host::LogLine::Kind::Error) << line.text;
            // Every statement of a host file is one the host runs from a file.
            EXPECT_EQ(line.text.find("is skipped"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("is not run from a scene file"), std::string::npos) << line.text;
            if (line.kind == tovra_host::LogLine::Kind::Warning)
                ++warnings[line.text];
        }
        // Equal texts are counted together, so a missing type used by three nodes must still give
        // a count of 1. A count of 3 would mean the warning is given per node.
        for (const auto& [text, count] : warnings)
            EXPECT_EQ(count, 1) << text;
    }
}

// --- messages and the opening state -------------------------------------------------------------

template <int Message>
void recordMessage(void* name)
{
    // The body makes no use of the template number. It is there to give every registration a
    // function of its own, while the name to record comes through the callback's client data.
    g_messages.emplace_back(static_cast<const char*>(name), MFileIO::isOpeningFile());
}

TEST_F(ProbedSceneFileTest, MessagesSurroundTheStatementsAndTheAfterMessagesSeeTheFileOpening)
{
    g_messages.clear();
    std::vector<MCallbackId> ids;
    // Keeps the id of each callback so that all of them can be removed at the end of the test.
    const auto add = [&](MSceneMessage::Message message, MMessage::MBasicFunction function, const char* name) {
        // The client data is an untyped, non-const pointer, hence the cast. The names are string
        // literals, which outlive the callbacks, and recordMessage reads them back as const
        // without writing to them.
        ids.push_back(MSceneMessage::addCallback(message, function, const_cast<char*>(name)));
    };
    add(MSceneMessage::kBeforeOpen, recordMessage<0>, "beforeOpen");
    add(MSceneMessage::kBeforeFileRead, recordMessage<1>, "beforeFileRead");
    add(MSceneMessage::kAfterFileRead, recordMessage<2>, "afterFileRead");
    add(MSceneMessage::kAfterOpen, recordMessage<3>, "afterOpen");
    add(MSceneMessage::kBeforeNew, recordMessage<4>, "beforeNew");
    add(MSceneMessage::kAfterNew, recordMessage<5>, "afterNew");
    add(MSceneMessage::kBeforeSave, recordMessage<6>, "beforeSave");
    // The second probe is spread over three lines and must be recorded as one command with one
    // argument, which shows that a statement ends at its semicolon and not at a line end.
    const fs::path path = sceneFile("order.ma", "requires maya \"2025\";\nprobe first;\nprobe\n  second\n;\n");
    // The probe is a plug-in's command: it runs from a file the user trusts.
    tovra_host::allowSceneFileCommands(true);
    ASSERT_TRUE(tovra_host::openSceneFile(path.string()));
    // Opening makes no new-scene messages; the statements and the after-messages see the file opening.
    const std::vector<std::pair<std::string, bool>> expected = {{"beforeOpen", false}, {"beforeFileRead", false},
        {"probe first", true}, {"probe second", true}, {"afterFileRead", true}, {"afterOpen", true}};
    // Compared as a whole list, so an extra message fails as surely as a missing one. The
    // new-scene callbacks are registered for that purpose: had opening sent either, its name would
    // be in the record.
    EXPECT_EQ(g_messages, expected);
    ASSERT_TRUE(tovra_host::saveSceneFile((folder / "saved.ma").string()));
    // The last entry alone is looked at, since the opening messages are still in the record. Its
    // flag is false because a save does not count as opening a file.
    EXPECT_EQ(g_messages.back(), (std::pair<std::string, bool>{"beforeSave", false}));
    // The callbacks belong to the host and not to this test's scope; left in place they would go
    // on writing to the record during later tests.
    for (MCallbackId id : ids)
        MMessage::removeCallback(id);
}

TEST_F(ProbedSceneFileTest, AFileRunsOnlyTheStatementsTheHostWritesUnlessItsCommandsAreAllowed)
{
    const std::string header = "requires maya \"2025\";\nfileInfo \"kept\" \"yes\";\n";
    // A mix of both kinds: four statements to be refused, then a createNode that must still run,
    // then a reference. The closing comment names the file itself, because a file without that
    // line gets one more warning and the list below is exact.
    const std::string foreign = "probe first;\nfrobnicate 1 2;\ncurrentTime 12;\nfile -rn \"/tmp/elsewhere.ma\";\n"
                                "createNode transform -n \"made\";\nfile -r -ns \"ref\" \"other.ma\";\n"
                                "// End of foreign.ma\n";
    const fs::path path = sceneFile("foreign.ma", header + foreign);
    tovra_host::clearCapturedLog();
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    std::vector<std::string> warnings;
    for (const tovra_host::LogLine& line : tovra_host::capturedLog()) {
        EXPECT_NE(line.kind, tovra_host::LogLine::Kind::Error) << line.text;
        if (line.kind == tovra_host::LogLine::Kind::Warning)
            warnings.push_back(line.text);
    }
    // The order is the order of the file. The last warning comes from the file command itself and
    // so starts with the command's name in place of a file name and line.
    const std::vector<std::string> expected = {
        "foreign.ma line 6: the plug-in command \"probe\" is not run from a scene file; a file's commands run only "
        "when the user allows them (tovra-host --run-scene-commands).",
        "foreign.ma line 7: \"frobnicate\" is not a statement the host writes into a scene file; it is skipped.",
        "foreign.ma line 8: \"currentTime\" is not a statement the host writes into a scene file; it is skipped.",
        "foreign.ma line 9: \"file\" runs from a scene file only as a reference; the statement is skipped.",
        "file: the reference \"other.ma\" (namespace \"ref\") is not loaded: this host does not load references."};
    EXPECT_EQ(warnings, expected);
    // The skipped statements changed nothing; those around them ran.
    EXPECT_TRUE(g_messages.empty());
    // The time is asked for because the file tried to set it to 12; the scene's own 1 shows that
    // the skipped statement had no effect. The node made after the skipped lines shows that
    // reading went on past them.
    MString text;
    ASSERT_TRUE(MGlobal::executeCommand("currentTime -q", text));
    EXPECT_EQ(text, "1");
    EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), path.string());
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q \"kept\"", text));
    EXPECT_EQ(text, "yes");
    EXPECT_FALSE(tovra_host::findNode("made").isNull());

    // Allowed, the file's own commands run as written.
    tovra_host::allowSceneFileCommands(true);
    const fs::path trusted = sceneFile("trusted.ma", header + "probe first;\ncurrentTime 12;\n// End of trusted.ma\n");
    tovra_host::clearCapturedLog();
    ASSERT_TRUE(tovra_host::openSceneFile(trusted.string(), &error)) << error;
    // One entry is enough to prove both halves: the refused probe of the first file added nothing,
    // and the allowed one ran once, with the file still opening.
    EXPECT_EQ(g_messages, (std::vector<std::pair<std::string, bool>>{{"probe first", true}}));
    ASSERT_TRUE(MGlobal::executeCommand("currentTime -q", text));
    EXPECT_EQ(text, "12");
    // An empty log needs the right closing line in the file as well as allowed commands, which is
    // why the body ends with the name trusted.ma.
    EXPECT_TRUE(tovra_host::capturedLog().empty());
}

// --- file commands ---------------------------------------------------------------------------------

TEST_F(SceneFileTest, FileCommandOpensRenamesSavesAndStartsAnew)
{
    // The units differ from a new scene's in length and in time, so both the effect of opening and
    // the later return to the defaults can be seen.
    const fs::path path = sceneFile("a.ma", "fileInfo \"k\" \"v\";\ncurrentUnit -l meter -a degree -t ntsc;\n");
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand(MString(("file -f -o \"" + path.string() + "\"").c_str())));
    ASSERT_TRUE(MGlobal::executeCommand("file -q -sn", result));
    EXPECT_EQ(std::string(result.asChar()), path.string());
    ASSERT_TRUE(MGlobal::executeCommand("currentUnit -q -t", result));
    EXPECT_EQ(result, "ntsc");
    // The unit is checked through MEL and through the API, since a plug-in may read it either way
    // and the two must agree.
    EXPECT_EQ(MTime::uiUnit(), MTime::kNTSCFrame);
    const fs::path saved = folder / "b.ma";
    // Renaming changes the scene's name without writing a file; it is the save on the next line
    // that makes b.ma. The file opened first stays as it was under its old name.
    ASSERT_TRUE(MGlobal::executeCommand(MString(("file -rename \"" + saved.string() + "\"").c_str())));
    ASSERT_TRUE(MGlobal::executeCommand("file -save -type \"mayaAscii\""));
    const std::string text = readFile(saved);
    // A reverse search that starts at position 0 can match there and nowhere else, so this is a
    // test for a prefix. The name in the header is the bare file name, not the path.
    EXPECT_EQ(text.rfind("//Maya ASCII 2025 scene\n//Name: b.ma\n//Codeset: UTF-8\nrequires maya \"2025\";\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("currentUnit -l meter -a degree -t ntsc;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fileInfo \"k\" \"v\";\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n// End of b.ma\n"), std::string::npos) << text;
    // An exact listing also catches a leftover working file beside the target.
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"a.ma", "b.ma"}));

    // A new scene has to drop the name, the file information and the units which the opened file
    // brought in; each is asked for in turn.
    ASSERT_TRUE(MGlobal::executeCommand("file -f -new"));
    ASSERT_TRUE(MGlobal::executeCommand("file -q -sn", result));
    EXPECT_EQ(result, "");
    MStringArray info;
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q", info));
    EXPECT_EQ(info.length(), 0u);
    EXPECT_EQ(MTime::uiUnit(), MTime::kFilm) << "a new scene has the default units";
    // An untitled scene has nowhere to go; other formats are not written.
    EXPECT_FALSE(MGlobal::executeCommand("file -save"));
    // The scene is untitled again at this point, so a name is given first. That leaves the binary
    // format as the reason for the refusal.
    EXPECT_FALSE(MGlobal::executeCommand("file -rename \"x.mb\"; file -save -type \"mayaBinary\""));
}

TEST_F(SceneFileTest, MFileIOOpensAndSavesAs)
{
    const fs::path path = sceneFile("io.ma", "fileInfo \"who\" \"io\";\n");
    // The last argument forces the opening, so changes in the present scene are dropped without
    // being asked about.
    ASSERT_TRUE(MFileIO::open(MString(path.string().c_str()), "mayaAscii", true));
    EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), path.string());
    // Both flags must be down once the call has returned; plug-in code that tests them would
    // otherwise believe a file operation is still under way.
    EXPECT_FALSE(MFileIO::isReadingFile());
    EXPECT_FALSE(MFileIO::isWritingFile());
    const fs::path copy = folder / "copy.ma";
    ASSERT_TRUE(MFileIO::saveAs(MString(copy.string().c_str())));
    // Saving under another name also moves the scene to that name, so a later plain save would go
    // to the copy and not to io.ma.
    EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), copy.string());
    EXPECT_NE(readFile(copy).find("fileInfo \"who\" \"io\";"), std::string::npos);
    EXPECT_TRUE(MFileIO::newFile(true));
    EXPECT_EQ(MFileIO::currentFile(), "");
    EXPECT_FALSE(MFileIO::open(MString((folder / "missing.ma").string().c_str())));
}

TEST_F(SceneFileTest, RequirementsOfThePlugInsLoadedAndOfTheHostAreMet)
{
    ASSERT_TRUE(tovra_host::loadModule(kModule));
    // A requires statement names a plug-in without folder or extension, so the module's path is
    // cut down to its stem: /dir/example.so gives example.
    const std::string name = fs::path(kModule).stem().string();
    // Four requirements with two outcomes. The host's own version, stereoCamera and the module
    // just loaded count as met and leave no trace in the log; mtoa does not, and is warned about.
    const fs::path path = sceneFile("req.ma",
        "requires maya \"2018ff08\";\nrequires \"stereoCamera\" \"10.0\";\nrequires \"" + name +
            "\" \"1.0\";\nrequires -nodeType \"aiOptions\" -nodeType \"aiAOVDriver\" \"mtoa\" \"5.0\";\n");
    tovra_host::clearCapturedLog();
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    // One warning: the plug-in that is not loaded; its requirement is kept for the saved file.
    const std::string log = tovra_host::logText();
    EXPECT_NE(log.find("// Warning: requires: the plug-in \"mtoa\" is not loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("stereoCamera"), std::string::npos) << log;
    EXPECT_EQ(log.find(name), std::string::npos) << log;
    ASSERT_TRUE(tovra_host::saveSceneFile((folder / "out.ma").string(), &error)) << error;
    // The flags are read in their long form, -nodeType, and written in the short one, -nt. Both
    // node types must come back, in their order, although the plug-in was not there.
    EXPECT_NE(readFile(folder / "out.ma").find("requires -nt \"aiOptions\" -nt \"aiAOVDriver\" \"mtoa\" \"5.0\";\n"),
        std::string::npos)
        << readFile(folder / "out.ma");
}

TEST_F(SceneFileTest, ARequiredPlugInIsLoadedFromThePlugInPathBeforeItsNodes)
{
    const std::string name = fs::path(kModule).stem().string();
    // The first folder does not exist, so the search has to go on to the second entry to find the
    // module.
    setenv("MAYA_PLUG_IN_PATH", ("/nonexistent:" + fs::path(kModule).parent_path().string()).c_str(), 1);
    tovra_host::setPluginLoader(tovra_host::loadPluginFromPath);
    // The three requirements are a plug-in that can be found, a path in place of a name, and a
    // name found nowhere. The createNode comes last and depends on the first of them having been
    // loaded by then.
    const fs::path path = sceneFile("req.ma",
        "requires \"" + name + "\" \"1.0\";\nrequires \"../" + name + "\";\nrequires \"noSuchPlugIn\";\n"
        "createNode hostTestNode -n \"made\";\n");
    tovra_host::clearCapturedLog();
    std::string error;
    // The result is kept and checked after the loader and the environment variable have been put
    // back. An ASSERT here would leave the function at once and hand both to the tests that
    // follow.
    const MStatus opened = tovra_host::openSceneFile(path.string(), &error);
    tovra_host::setPluginLoader(nullptr);
    unsetenv("MAYA_PLUG_IN_PATH");
    ASSERT_TRUE(opened) << error;
    // Loaded modules are looked up by the full path of the shared library, so the name is joined
    // to its folder and extension again.
    EXPECT_TRUE(tovra_host::isModuleLoaded((fs::path(kModule).parent_path() / (name + ".so")).string()));
    // The node is of the plug-in's own type, not kept inert for want of it.
    MString type;
    ASSERT_TRUE(MGlobal::executeCommand("nodeType made", type));
    EXPECT_STREQ(type.asChar(), "hostTestNode");
    const std::string log = tovra_host::logText();
    EXPECT_EQ(log.find("Unrecognized node type"), std::string::npos) << log;
    // A path is never a plug-in's name, and a plug-in found nowhere stays a warning.
    EXPECT_NE(log.find("the plug-in \"../" + name + "\" is not loaded (not a plug-in name)"), std::string::npos) << log;
    EXPECT_NE(log.find("the plug-in \"noSuchPlugIn\" is not loaded (no noSuchPlugIn.so in MAYA_PLUG_IN_PATH)"),
        std::string::npos)
        << log;
    // Removes the node of the plug-in's type, so that none is left in the scene when the fixture
    // is taken down.
    tovra_host::newScene();
}

TEST_F(SceneFileTest, AFileWithEveryValueTypeOpensAndSavesEachTheSame)
{
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / "every_value_type.ma").string(), &error)) << error;
    // Each answer as the host program prints it.
    const auto answer = [](const std::string& statement) {
        // A statement that fails is reported with its text, and the value is still returned and
        // compared, so one bad query does not hide the answers after it.
        std::string result;
        EXPECT_TRUE(tovra_host::runMel(statement, &result)) << statement;
        return result;
    };
    // Attributes are asked for by short name here and below. The three parts of a compound come
    // back on one line, separated by spaces.
    EXPECT_EQ(answer("getAttr box.t"), "1.5 -2 3.25");
    EXPECT_EQ(answer("getAttr box.ry"), "45");
    EXPECT_EQ(answer("getAttr -type box.pose"), "matrix");
    EXPECT_EQ(answer("getAttr box.pose"), "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1");
    // The list holds three strings, a, b c and d"e, but the printed answer does not show where one
    // ends. The saved text further down does, with its count of 3 and each string in quotes.
    EXPECT_EQ(answer("getAttr box.labels"), "a b c d\"e");
    EXPECT_EQ(answer("getAttr box.counts"), "1 -2 3 40000");
    EXPECT_EQ(answer("getAttr box.mode"), "2");
    EXPECT_EQ(answer("attributeQuery -n box -maximum weight"), "10");
    // The component list names faces 0 to 1, which fits the two polygons counted on the mesh
    // below.
    EXPECT_EQ(answer("getAttr \"boxShape.iog[0].og[0].gcl\""), "f[0:1]");
    EXPECT_EQ(answer("getAttr lensShape.cap"), "1.4 0.9");
    EXPECT_EQ(answer("getAttr tex.ftn"), "images/a b.png");
    MSelectionList list;
    // The shape is looked up by name and turned into a DAG path, so that the mesh function set
    // reads the same shape that the statements of the file filled.
    list.add("boxShape");
    MDagPath shape;
    ASSERT_TRUE(list.getDagPath(0, shape));
    MFnMesh mesh(shape);
    EXPECT_EQ(mesh.numVertices(), 4);
    EXPECT_EQ(mesh.numPolygons(), 2);

    const std::string opened = sceneDump();
    const fs::path saved = folder / "saved.ma";
    ASSERT_TRUE(tovra_host::saveSceneFile(saved.string(), &error)) << error;
    const std::string text = readFile(saved);
    // Each text is one value type in its written form, checked because a round trip alone would
    // also pass if the writer and the reader shared a private form. In the face data, f 3 0 4 -2
    // is a triangle of three edges; a negative number is an edge walked backwards, counted as
    // minus the index minus one, so -2 is edge 1.
    for (const char* form : {"rename -uid \"11111111-2222-3333-4444-555555555555\"",
             "-type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1", "-type \"stringArray\" 3 \"a\" \"b c\" \"d\\\"e\"",
             "-type \"Int32Array\" 4 1 -2 3 40000", "-type \"componentList\" 1 \"f[0:1]\"", "-type \"double2\" 1.4 0.9",
             "-type \"polyFaces\" f 3 0 4 -2 mu 0 3 0 1 2", "-en \"off:on:auto\"", "connectAttr \"tex.oa\" \"paint.dc\";"})
        EXPECT_NE(text.find(form), std::string::npos) << form << "\n" << text;
    ASSERT_TRUE(tovra_host::openSceneFile(saved.string(), &error)) << error;
    // The dump taken before the save is the reference. Any value lost or changed on the way out or
    // back in shows up as a difference in its line.
    EXPECT_EQ(sceneDump(), opened);
}

TEST_F(SceneFileTest, DataStructuresAreKeptAndWrittenBack)
{
    // Nothing in this scene uses the structure, so the writer must keep the declaration for its
    // own sake and give it back character for character.
    const fs::path path =
        sceneFile("ds.ma", "dataStructure -fmt \"raw\" -as \"name=faceConnectMarkingData:int32=faceIndex\";\n");
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    ASSERT_TRUE(tovra_host::saveSceneFile((folder / "out.ma").string(), &error)) << error;
    EXPECT_NE(readFile(folder / "out.ma")
                  .find("dataStructure -fmt \"raw\" -as \"name=faceConnectMarkingData:int32=faceIndex\";\n"),
        std::string::npos);
}

// --- broken files ------------------------------------------------------------------------------

struct BrokenCase {
    const char* what;
    std::string body; // after the three header lines
    std::string expected; // in the error
};

TEST_F(SceneFileTest, BrokenFilesFailWithTheirLineAndLeaveNothingBehind)
{
    const std::string ok = "requires maya \"2025\";\n";
    const std::vector<BrokenCase> cases = {
        {"cut short", ok + "fileInfo \"a\"\n \"b\"", "bad.ma line 5: the file ends inside a statement"},
        {"unterminated string", ok + "fileInfo \"a\" \"b;\n", "bad.ma line 5: a string is not closed"},
        {"unknown flag", ok + "currentUnit -zz centimeter;\n", "bad.ma line 5: currentUnit:"},
        {"binary junk", ok + std::string("\x01\x02\0\xff;", 5), "bad.ma line 5: the file holds binary data"},
        {"unclosed comment", ok + "/* never closed\n", "bad.ma line 5: a comment is not closed"},
        {"wrong argument", ok + "requires;\n", "bad.ma line 5: requires:"},
        {"connection to a missing node", ok + "connectAttr \"nowhere.msg\" \"lambert1.c\";\n",
            "bad.ma line 5: No object matches name: nowhere"},
        {"value of the wrong type", ok + "setAttr \"lambert1.c\" -type \"string\" \"red\";\n",
            "bad.ma line 5: setAttr: The attribute lambert1.c is of type float3"},
        {"huge count", ok + "setAttr -s 2000000000 \":renderPartition.st\";\n",
            "bad.ma line 5: setAttr: The size 2000000000 of flag '-s' is too large"},
        {"unknown flag of a node's creation", ok + "createNode transform -n \"a\";\ncreateNode transform -zz;\n",
            "bad.ma line 6: createNode: Invalid flag '-zz'"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = sceneFile("bad.ma", c.body);
        std::string error;
        EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The flag must be taken down on the failing way out too; a flag left up would make all
        // later work look like part of an opening file.
        EXPECT_FALSE(MFileIO::isOpeningFile());
        // The same name is written again for each case, so one file is all the folder may hold.
        // Anything more was made by the failed opening.
        EXPECT_EQ(folderListing(folder), std::vector<std::string>{"bad.ma"});
    }
}

TEST_F(SceneFileTest, TheBrokenTestFilesFailAtTheirLine)
{
    if (!fs::exists(kHostScenes / "broken_truncated.ma"))
        GTEST_SKIP() << "no broken test files at " << kHostScenes;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"broken_truncated.ma", "broken_truncated.ma line 20: "},
        {"broken_unknown_flag.ma", "broken_unknown_flag.ma line 20: setAttr: Invalid flag '-bogus'"},
        {"broken_missing_node.ma", "broken_missing_node.ma line 21: "},
        {"broken_huge_count.ma", "broken_huge_count.ma line 15: "},
        {"broken_wrong_value_type.ma", "broken_wrong_value_type.ma line 20: "},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        std::string error;
        EXPECT_FALSE(tovra_host::openSceneFile((kHostScenes / file).string(), &error));
        // The message has to begin with the file's name and line, not merely contain them. Three
        // of the expected texts stop after the line number and leave the wording that follows
        // open.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
        EXPECT_FALSE(MFileIO::isOpeningFile());
    }
}

TEST_F(SceneFileTest, AHostFileCutAnywhereFailsCleanly)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    // The cuts below start at byte 40 and move on by a 37th of the size. A file of 37000 bytes
    // gives a step of 1000 and the 37 cuts 40, 1040 and so on up to 36040. A file short enough to
    // make the step zero is also too short for the loop to start.
    const std::string whole = readFile(kHostScenes / "NestedInstancedShading.ma");
    // Cut at a spread of places: inside statements, strings and comments alike.
    for (std::size_t cut = 40; cut < whole.size(); cut += whole.size() / 37) {
        SCOPED_TRACE(cut);
        const fs::path path = folder / "cut.ma";
        writeFile(path, whole.substr(0, cut));
        std::string error;
        // A cut may fall between two statements, and what is left then opens, so success is
        // allowed. When the opening fails, the error must still carry the file's name and a line.
        if (!tovra_host::openSceneFile(path.string(), &error)) {
            EXPECT_EQ(error.rfind("cut.ma line ", 0), 0u) << error;
        }
        EXPECT_FALSE(MFileIO::isOpeningFile());
    }
}

TEST_F(SceneFileTest, AFileThatIsNoHostSceneIsRefusedBeforeAnythingRuns)
{
    const fs::path path = folder / "plain.ma";
    // Written directly and not through sceneFile, which would put the valid header in front.
    writeFile(path, "fileInfo \"a\" \"b\";\n");
    std::string error;
    EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
    EXPECT_NE(error.find("plain.ma line 1: not a scene file of the host's ASCII format"), std::string::npos) << error;
    // A header of the right shape but for another format is refused as well. The last two calls
    // try a path that does not exist and a folder, each with a message of its own.
    writeFile(path, "//Maya Binary 2025 scene\n");
    EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
    EXPECT_FALSE(tovra_host::openSceneFile((folder / "none.ma").string(), &error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    EXPECT_FALSE(tovra_host::openSceneFile(folder.string(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(SceneFileTest, AReferenceIsRefusedWithAWarningAndTheRestOpens)
{
    // One reference is written as two file statements, a declaration with -rdi and the reference
    // with -r. Both must be passed over without failing, so that the fileInfo after them is
    // reached.
    const fs::path path = sceneFile("ref.ma",
        "file -rdi 1 -ns \"chair\" -rfn \"chairRN\" -op \"v=0;\" -typ \"mayaAscii\" \"/props/chair.ma\";\n"
        "file -r -ns \"chair\" -dr 1 -rfn \"chairRN\" -op \"v=0;\" -typ \"mayaAscii\" \"/props/chair.ma\";\n"
        "fileInfo \"after\" \"yes\";\n");
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    EXPECT_NE(tovra_host::logText().find("// Warning: file: the reference \"/props/chair.ma\" (namespace \"chair\") "
                                         "is not loaded"),
        std::string::npos)
        << tovra_host::logText();
    MString value;
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q \"after\"", value));
    EXPECT_EQ(value, "yes");
}

TEST_F(SceneFileTest, AStatementAboveTheBoundIsRefusedWithItsLine)
{
    // One unterminated value list far beyond any the host writes.
    std::string body = "requires maya \"2025\";\nsetAttr \".vt\"";
    // 65 shifted by 20 bits is 68157440 bytes, one mebibyte above the bound of 64. Each round adds
    // 11 characters, which makes some 6.2 million rounds, so the space is reserved once to avoid
    // copying the growing text again and again.
    body.reserve(body.size() + (std::size_t(65) << 20));
    while (body.size() < (std::size_t(65) << 20))
        body += " 0.5 0.25 1";
    body += ";\n";
    const fs::path path = sceneFile("huge.ma", body);
    std::string error;
    EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
    EXPECT_NE(error.find("huge.ma line 5: the statement is longer than 64 MB"), std::string::npos) << error;
}

// --- saving ------------------------------------------------------------------------------------

TEST_F(SceneFileTest, SavingWritesNodesEditsAndConnectionsInTheHostsOrder)
{
    MObject ball = tovra_host::createNode("transform", "ball");
    MObject shape = tovra_host::createNode("camera", "ballShape", ball);
    MObject other = tovra_host::createNode("transform", "stand");
    // Gives the shape a second parent. The file creates the shape once, under ball, and then adds
    // the instance with a parent statement, which has to come after both transforms exist.
    ASSERT_TRUE(tovra_host::addInstance(shape, other));
    tovra_host::createNode("lambert", "paint");
    // Long attribute names are used here while the file has the short ones, oc and c. The default
    // material is written with a leading colon, the new one without.
    ASSERT_TRUE(tovra_host::connect("paint.outColor", "lambert1.color"));
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo \"note\" \"two\\nlines \\\"quoted\\\"\""));
    std::string error;
    const fs::path path = folder / "scene.ma";
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    const std::string text = readFile(path);
    // The order matters to a reader that runs statements one by one: units come before values,
    // parents before their children, and nodes before the connections between them. The cameras
    // each scene has are marked -s, shared, so that opening reuses the ones already there.
    const std::vector<std::string> inOrder = {"//Maya ASCII 2025 scene\n", "requires maya \"2025\";\n",
        "currentUnit -l centimeter -a degree -t film;\n", "fileInfo \"note\" \"two\\nlines \\\"quoted\\\"\";\n",
        "createNode transform -s -n \"persp\";\n", "createNode camera -s -n \"perspShape\" -p \"persp\";\n",
        "createNode transform -n \"ball\";\n", "createNode camera -n \"ballShape\" -p \"ball\";\n",
        "createNode transform -n \"stand\";\n", "createNode lambert -n \"paint\";\n",
        "parent -s -nc -r -add \"|ball|ballShape\" \"stand\";\n", "select -ne :lambert1;\n",
        "select -ne :initialShadingGroup;\n", "connectAttr \"paint.oc\" \":lambert1.c\";\n", "// End of scene.ma\n"};
    // The search position moves past every match, so a later line is looked for in the remaining
    // text. A line that stands too early in the file is then reported as missing.
    std::size_t at = 0;
    for (const std::string& line : inOrder) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << text;
        at = found + line.size();
    }
    // The connection every new scene makes is not written again.
    EXPECT_EQ(text.find("\"lambert1.oc\""), std::string::npos) << text;
    EXPECT_EQ(text.find(":lambert1.oc"), std::string::npos) << text;
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"scene.ma"});
}

TEST_F(SceneFileTest, SavingReplacesTheTargetWholeAndWritesNothingElse)
{
    const fs::path path = folder / "kept.ma";
    // The old content is no scene at all. It has to vanish completely, which the prefix check
    // below shows for the start of the file.
    writeFile(path, "old");
    std::string error;
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    EXPECT_EQ(readFile(path).rfind("//Maya ASCII", 0), 0u);
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"kept.ma"});
    // A target in a missing folder, or a folder itself, is refused and nothing is made.
    EXPECT_FALSE(tovra_host::saveSceneFile((folder / "no" / "x.ma").string(), &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    fs::create_directory(folder / "dir.ma");
    EXPECT_FALSE(tovra_host::saveSceneFile((folder / "dir.ma").string(), &error));
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"dir.ma", "kept.ma"}));
    // The successful save above gave the scene a name. Starting anew takes it away, so that an
    // empty path has nothing to fall back on.
    ASSERT_TRUE(MFileIO::newFile(true));
    EXPECT_FALSE(tovra_host::saveSceneFile(std::string(), &error)) << "an untitled scene has no name to save under";
    EXPECT_NE(error.find("no file name"), std::string::npos) << error;
}

// A strip of quads with a uv set, two vertices a column: over a thousand
// vertices, uv points, edges, normals and faces.
tovra_host::MeshDescription stripOfQuads(int columns)
{
    // Column c holds vertices 2c and 2c+1, and each pair of neighbouring columns is joined by one
    // quad. For 1300 columns that makes 2600 points and as many uv points, 1299 faces and 4 x 1299
    // = 5196 face corners. With fewer than two columns there are points but no faces.
    tovra_host::MeshDescription d;
    tovra_host::MeshDescription::UvSet uvs{"map1", {}, {}, {}};
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < 2; ++r) {
            const float x = static_cast<float>(c);
            // The depth steps through seven values, so neighbouring points differ and a shifted or
            // repeated range would change the mesh.
            d.points.push_back({0.5f * x, static_cast<float>(r), 0.25f * static_cast<float>(c % 7)});
            // Fractions such as 1/1300 have no exact binary form, so the file must hold enough
            // digits to give the same float back.
            uvs.u.push_back(static_cast<float>(c) / static_cast<float>(columns));
            uvs.v.push_back(static_cast<float>(r));
        }
    for (int c = 0; c + 1 < columns; ++c) {
        d.counts.push_back(4);
        // Goes round the quad: lower left, lower right, upper right, upper left. For c = 0 that is
        // 0, 2, 3, 1. Seen from the front this runs anticlockwise, which agrees with the normals
        // pointing along positive z.
        for (const int v : {2 * c, 2 * c + 2, 2 * c + 3, 2 * c + 1}) {
            d.connects.push_back(v);
            // The uv points were added in the same order as the vertices, so one index serves
            // both. The normals are given per face corner, which is why that list grows longer
            // than the others.
            uvs.ids.push_back(v);
            d.normals.push_back({0.0f, 0.0f, 1.0f});
        }
    }
    // The set is copied into the description here, so it must be filled before this line.
    d.uvSets.push_back(uvs);
    return d;
}

// Each "setAttr" statement of the saved file that names an element range of
// the plug, with its range as written.
std::vector<std::string> rangesOf(const std::string& text, const std::string& plug)
{
    // The search text starts with the opening quote, so a plug is matched from its beginning and
    // not as the tail of a longer one. In setAttr ".vt[0:999]" a search for .vt gives 0:999. A
    // plug with an index of its own, such as .uvst[0].uvsp, is passed whole, so the last bracket
    // is the one read.
    std::vector<std::string> ranges;
    const std::string start = "\"" + plug + "[";
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const std::size_t end = text.find(']', at + start.size());
        ranges.push_back(text.substr(at + start.size(), end - at - start.size()));
    }
    return ranges;
}

// A large mesh is saved as the host saves one, its lists over several
// statements of element ranges, and opens again the same.
TEST_F(SceneFileTest, ALargeMeshIsSavedInRangesAndReopensTheSame)
{
    MStatus status;
    const MObject mesh = tovra_host::createMesh(stripOfQuads(1300), "stripShape", MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    // Taken as text before the save. Strings survive the opening below, which replaces the scene
    // and the mesh object with it.
    const std::vector<std::string> stored = tovra_host::storedValues(mesh);
    const fs::path path = folder / "strip.ma";
    std::string error;
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    const std::string text = readFile(path);
    // A statement holds at most 1000 elements in these lists and the last takes the rest. The 2600
    // points end at 2599, the 1299 faces at 1298 and the 5196 normals at 5195.
    EXPECT_EQ(rangesOf(text, ".vt"), (std::vector<std::string>{"0:999", "1000:1999", "2000:2599"}));
    EXPECT_EQ(rangesOf(text, ".uvst[0].uvsp"), (std::vector<std::string>{"0:999", "1000:1999", "2000:2599"}));
    EXPECT_EQ(rangesOf(text, ".fc"), (std::vector<std::string>{"0:999", "1000:1298"}));
    EXPECT_EQ(rangesOf(text, ".n"), (std::vector<std::string>{"0:999", "1000:1999", "2000:2999", "3000:3999",
                                        "4000:4999", "5000:5195"}));
    // The first statement of a list carries the full size after -s, so the reader knows the length
    // before the later ranges arrive. The following ones give the range alone.
    EXPECT_NE(text.find("setAttr -s 2600 \".vt[0:999]\""), std::string::npos);
    EXPECT_NE(text.find("\tsetAttr \".vt[1000:1999]\" "), std::string::npos);

    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    // The mesh is looked up by name again, since the object made above belonged to the scene that
    // the opening replaced.
    EXPECT_EQ(tovra_host::storedValues(tovra_host::findNode("stripShape")), stored);
}

// The element bound is one for the poly creators, the writer and the
// reader. A creator asked for a mesh with a longer list refuses it and makes
// nothing; one asked for more subdivisions than it makes says so and uses
// its most; the largest mesh a creator makes lies at the bound; a mesh made
// otherwise past it fails the save instead of making a file that would not
// open. What the creators make without history saves and reopens the same.
TEST_F(SceneFileTest, TheCreatorsAndTheWriterKeepMeshesWithinWhatTheReaderOpens)
{
    // The face-vertex count also chooses the branch taken below: at 0 the command must fail and
    // leave nothing, otherwise it must succeed and the mesh must have exactly that many.
    struct Case {
        const char* command;
        const char* message;       // logged as an error when nothing is made, else as a warning
        long long faceVertices;    // of the mesh made; 0 when none is
    };
    // The counts can be worked out by hand. The first cube has 6 x 1000 x 1000 quads of 4 corners,
    // 24000000. The first cylinder has 4000000 at its side and 2 x 1000 x 3 in its caps. The
    // sphere, held to 1000 around and 3 high, has 1000 quads and 2000 triangles, 10000. The tall
    // cone, held to 1000 rows, has 7 x (999 x 4 + 3) = 27993 at its side and 49 in its base,
    // 28042. The plane meets the bound exactly.
    const std::vector<Case> cases = {
        {"polyCube -ch off -sx 1000 -sy 1000 -sz 1000",
            "polyCube: its mesh would have 24000000 face-vertices, more than the 4000000 elements a mesh's list may "
            "hold; use fewer subdivisions.",
            0},
        {"polyCylinder -sx 1000 -sy 1000 -sz 1",
            "polyCylinder: its mesh would have 4006000 face-vertices, more than the 4000000", 0},
        {"polySphere -ch off -sx 5000 -sy 3",
            "polySphere: -subdivisionsAxis 5000 is more than the 1000 a creator makes; 1000 is used.", 10000},
        {"polyCone -ch off -sx 7 -sy 1001 -sz 2",
            "polyCone: -subdivisionsHeight 1001 is more than the 1000 a creator makes; 1000 is used.", 28042},
        {"polyCone -ch off -sx 5 -sy 3 -sz 0", "", 60},
        {"polyCube -ch off -sx 3 -sy 1 -sz 2", "", 88},
        {"polyCylinder -ch off -sx 5 -sy 2 -sz 0", "", 50},
        {"polyCylinder -ch off -sx 6 -sy 2 -sz 3", "", 180},
        {"polyPlane -ch off -sx 1000 -sy 1000", "", 4000000},
    };
    const std::string saved = (folder / "creators.ma").string();
    std::string error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        tovra_host::newScene();
        // The transforms are counted before the command because a new scene already has some,
        // those of its cameras. A refused creator must leave that number as it was.
        MStringArray transforms, transformsAfter;
        ASSERT_TRUE(MGlobal::executeCommand("ls -type transform", transforms));
        // The log is not cleared between cases; its length is noted and the older lines are cut
        // off below. A message from an earlier case cannot then satisfy the check of this one,
        // while a failure still prints the whole log.
        const std::size_t logged = tovra_host::capturedLog().size();
        const MStatus made = tovra_host::runMel(c.command);
        std::vector<tovra_host::LogLine> log = tovra_host::capturedLog();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logged));
        // Looks for the message with the given severity, since the same words as a warning and as
        // an error mean different outcomes here.
        const auto said = [&](tovra_host::LogLine::Kind kind) {
            return std::any_of(log.begin(), log.end(), [&](const tovra_host::LogLine& line) {
                return line.kind == kind && line.text.find(c.message) != std::string::npos;
            });
        };
        MStringArray meshes;
        ASSERT_TRUE(MGlobal::executeCommand("ls -type mesh", meshes));
        if (c.faceVertices == 0) {
            EXPECT_FALSE(made);
            EXPECT_TRUE(said(tovra_host::LogLine::Kind::Error)) << tovra_host::logText();
            EXPECT_EQ(meshes.length(), 0u);
            ASSERT_TRUE(MGlobal::executeCommand("ls -type transform", transformsAfter));
            EXPECT_EQ(transformsAfter.length(), transforms.length()) << "no transform is left either";
            continue;
        }
        ASSERT_TRUE(made) << tovra_host::logText();
        // An empty text is found in any line, so the cases without a message are left out of this
        // check.
        if (*c.message) {
            EXPECT_TRUE(said(tovra_host::LogLine::Kind::Warning)) << tovra_host::logText();
        }
        ASSERT_EQ(meshes.length(), 1u);
        const MObject mesh = tovra_host::findNode(meshes[0].asChar());
        EXPECT_EQ(MFnMesh(mesh).numFaceVertices(), c.faceVertices);
        // Of the meshes made here the plane alone is above this limit; the next largest has 28042
        // face-vertices and still goes through the save and the reopening.
        if (c.faceVertices > 100000)
            continue; // at the bound: far too large a file for a test to write
        const std::vector<std::string> stored = tovra_host::storedValues(mesh);
        ASSERT_TRUE(tovra_host::saveSceneFile(saved, &error)) << error;
        ASSERT_TRUE(tovra_host::openSceneFile(saved, &error)) << error;
        EXPECT_EQ(tovra_host::storedValues(tovra_host::findNode(meshes[0].asChar())), stored);
    }

    tovra_host::newScene();
    // A good file is put at the target first, so that the refused save has something to spoil.
    ASSERT_TRUE(tovra_host::saveSceneFile(saved, &error)) << error;
    const std::string before = readFile(saved);
    tovra_host::MeshDescription loose = stripOfQuads(2);
    // One point more than the bound. The single quad still uses vertices 0 to 3, so the mesh
    // itself is valid and the point list is the one thing too long. The creators' own limit plays
    // no part, as the mesh is made directly.
    loose.points.resize(4000001, {0.0f, 0.0f, 0.0f});
    MStatus status;
    tovra_host::createMesh(loose, "looseShape", MObject::kNullObj, &status);
    ASSERT_TRUE(status);
    EXPECT_FALSE(tovra_host::saveSceneFile(saved, &error));
    EXPECT_NE(error.find("creators.ma: the mesh looseShape cannot be saved: its list \".vt\" holds 4000001 "
                         "elements, more than the 4000000 a scene file's list may hold; the scene is not saved"),
        std::string::npos)
        << error;
    EXPECT_TRUE(readFile(saved) == before) << "the file saved before is left whole";
}

// The statement bound is one for the reader and the writer: a value whose
// statement is just within it saves and opens again, one a byte over is
// refused at the save, which leaves the file it would have replaced whole.
TEST_F(SceneFileTest, AValueTooLongToOpenAgainIsRefusedAtTheSave)
{
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n holder; addAttr -ln note -dt \"string\" holder"));
    MPlug note = tovra_host::findPlug("holder.note");
    // A short value is saved first in order to measure the text that the writer puts around it, so
    // the test does not depend on a count made by hand.
    ASSERT_TRUE(note.setString("short"));
    const fs::path path = folder / "long.ma";
    std::string error;
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    const std::string before = readFile(path);
    const std::size_t at = before.find("setAttr \".note\"");
    ASSERT_NE(at, std::string::npos) << before;
    // The length from setAttr up to the semicolon, less the five letters of the value. If the
    // statement reads setAttr ".note" -type "string" "short", that is 38 - 5 = 33.
    const std::size_t overhead = before.find(";\n", at) - at - std::string("short").size();

    const std::size_t bound = std::size_t(64) << 20;
    // The letter a needs no escape and takes one byte, so the statement comes to exactly 64 x
    // 1048576 = 67108864 bytes, its semicolon not counted.
    ASSERT_TRUE(note.setString(MString(std::string(bound - overhead, 'a').c_str())));
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    ASSERT_TRUE(tovra_host::openSceneFile(path.string(), &error)) << error;
    EXPECT_EQ(tovra_host::findPlug("holder.note").asString().length(), bound - overhead);
    const std::string atTheBound = readFile(path);

    // The plug is looked up again because the opening above replaced the node that the first one
    // belonged to. With one more letter the statement is 67108865 bytes, and the message rounds
    // this up to 65 MB.
    ASSERT_TRUE(tovra_host::findPlug("holder.note").setString(MString(std::string(bound - overhead + 1, 'a').c_str())));
    EXPECT_FALSE(tovra_host::saveSceneFile(path.string(), &error));
    EXPECT_NE(error.find("long.ma: the value of holder.note is too long to be saved: its statement would be 65 MB, "
                         "and a scene file's statement holds at most 64 MB; the scene is not saved"),
        std::string::npos)
        << error.substr(0, 300);
    // Compared inside EXPECT_TRUE so that a failure prints the note below and not two texts of 64
    // MB each.
    EXPECT_TRUE(readFile(path) == atTheBound) << "the file saved before is left whole";
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"long.ma"});
}

// The scene as text: every node (type, name, added attributes, stored values), the file information.
std::string sceneDump()
{
    // The nodes are taken in the order in which ls gives them, so a scene that comes back with its
    // nodes in another order also counts as changed. Two dumps are meant to be compared with each
    // other; the text is not MEL to be run.
    std::string dump;
    MStringArray nodes;
    MGlobal::executeCommand("ls", nodes);
    for (unsigned int i = 0; i < nodes.length(); ++i) {
        MString type;
        // The quotes keep a path such as |ball|ballShape together as a single argument.
        MGlobal::executeCommand(MString("nodeType \"") + nodes[i] + "\"", type);
        dump += std::string(type.asChar()) + " " + nodes[i].asChar() + "\n";
        const MObject node = tovra_host::findNode(nodes[i].asChar());
        for (const std::string& statement : tovra_host::addedAttributes(node))
            dump += "  addAttr " + statement + "\n";
        for (const std::string& statement : tovra_host::storedValues(node))
            dump += "  setAttr " + statement + "\n";
    }
    // The query gives keys and values in one flat list, key first, and each goes on a line of its
    // own.
    MStringArray info;
    MGlobal::executeCommand("fileInfo -q", info);
    for (unsigned int i = 0; i < info.length(); ++i)
        dump += std::string(info[i].asChar()) + "\n";
    return dump;
}

TEST_F(SceneFileTest, SavedSceneReopensTheSame)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    for (const HostSceneCase& c : hostSceneCases()) {
        SCOPED_TRACE(c.file);
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / c.file).string(), &error)) << error;
        const std::string opened = sceneDump();
        const fs::path first = folder / "first.ma";
        ASSERT_TRUE(tovra_host::saveSceneFile(first.string(), &error)) << error;
        ASSERT_TRUE(tovra_host::openSceneFile(first.string(), &error)) << error;
        EXPECT_EQ(sceneDump(), opened);
        // Made from the reopened scene and not from the original. Comparing the two files adds
        // what the dump has no line for, such as the connections and the order of the statements.
        const fs::path second = folder / "second.ma";
        ASSERT_TRUE(tovra_host::saveSceneFile(second.string(), &error)) << error;
        std::string a = readFile(first);
        std::string b = readFile(second);
        // Only the name differs between the two saves.
        a.replace(a.find("first.ma"), 8, "second.ma");
        // The name stands in the header and in the closing line; the forward search replaces the
        // first and this reverse one the last. The 8 is the length of first.ma. A name written in
        // a third place would leave the texts unequal.
        a.replace(a.rfind("first.ma"), 8, "second.ma");
        EXPECT_EQ(a, b);
    }
}

// --- the host program -----------------------------------------------------------------------------

std::string runHostProgram(const std::string& arguments, int& exitCode, std::string* standardError = nullptr)
{
    // Standard error goes to a file while standard output comes through the pipe, so tests can
    // check which of the two a message was sent to. The process id keeps test runs side by side
    // from sharing that file.
    const fs::path errors = fs::temp_directory_path() / ("tovra_scene_file_stderr_" + std::to_string(getpid()));
    // The command goes through the shell, so callers quote and escape their MEL themselves.
    const std::string command = std::string(TOVRA_HOST_PROGRAM) + " " + arguments + " 2>" + errors.string();
    // If the program cannot be started, the exit code is left as the caller set it; the callers
    // start with -1, which does not pass for success.
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    // A line longer than 511 characters arrives in several pieces, which are simply joined again.
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
    // Closing the pipe waits for the program to end, so its error text is complete before it is
    // read below. A program ended by a signal has no exit code and is reported as -1.
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (standardError)
        *standardError = readFile(errors);
    fs::remove(errors);
    return output;
}

TEST_F(SceneFileTest, HostProgramOpensRunsAndSaves)
{
    const fs::path path = sceneFile("in.ma", "fileInfo \"from\" \"file\";\n");
    const fs::path saved = folder / "out.ma";
    int code = -1;
    std::string errors;
    // The options take effect in the order given: the file is opened, the two statements run and
    // the scene is saved, so the added entry is in the saved file. Each inner quote is escaped
    // once for C++ and once for the shell.
    const std::string output = runHostProgram(kModule + " --open " + path.string() +
            " --mel \"fileInfo -q \\\"from\\\"\" --mel \"fileInfo \\\"added\\\" \\\"later\\\"\" --save " +
            saved.string(),
        code, &errors);
    EXPECT_EQ(code, 0) << output << errors;
    EXPECT_NE(output.find("file\n"), std::string::npos) << output;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("fileInfo \"from\" \"file\";\nfileInfo \"added\" \"later\";\n"), std::string::npos) << text;
}

TEST_F(SceneFileTest, HostProgramSavesAHostFileThatReopens)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    // Each save is made by a process of its own, so nothing but the first file can carry the scene
    // over to the second run.
    const fs::path first = folder / "first.ma";
    const fs::path second = folder / "second.ma";
    int code = -1;
    std::string errors;
    std::string output =
        runHostProgram(kModule + " --open " + (kHostScenes / "one-group.ma").string() + " --save " + first.string(),
            code, &errors);
    EXPECT_EQ(code, 0) << output << errors;
    output = runHostProgram(kModule + " --open " + first.string() + " --save " + second.string(), code, &errors);
    EXPECT_EQ(code, 0) << output << errors;
    EXPECT_EQ(output.find("// Error"), std::string::npos) << output;
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"first.ma", "second.ma"}));
}

// A file cut at a statement boundary reads without an error, so its loss
// shows only by the missing closing line: it opens with a warning saying so.
TEST_F(SceneFileTest, HostProgramWarnsThatAFileWithoutItsClosingLineMayBeCut)
{
    const fs::path whole = folder / "whole.ma";
    std::string errors;
    int code = -1;
    std::string output = runHostProgram(kModule + " --mel \"createNode lambert -n paint\" --mel "
            "\"connectAttr paint.outColor lambert1.color\" --save " + whole.string(),
        code, &errors);
    ASSERT_EQ(code, 0) << output << errors;
    // The saved text is searched for the start of a connection. Everything before that point
    // consists of complete statements, so cutting there leaves no broken one for the reader to
    // report.
    const std::string text = readFile(whole);
    const std::size_t connection = text.find("connectAttr \"paint.oc\"");
    ASSERT_NE(connection, std::string::npos) << text;
    output = runHostProgram(kModule + " --open " + whole.string(), code, &errors);
    EXPECT_EQ(code, 0) << output << errors;
    // The uncut file opens without a warning, which ties the warning tested below to the missing
    // end.
    EXPECT_EQ(output.find("// Warning"), std::string::npos) << output;

    const fs::path cut = folder / "cut.ma";
    writeFile(cut, text.substr(0, connection));
    output = runHostProgram(kModule + " --open " + cut.string() + " --mel \"ls paint\"", code, &errors);
    // The exit code stays 0: a missing closing line is worth a warning but does not make the
    // opening fail.
    EXPECT_EQ(code, 0) << output << errors;
    EXPECT_NE(output.find("// Warning: cut.ma: the file does not end with the host's closing line \"// End of "
                          "cut.ma\"; it may have been cut short"),
        std::string::npos)
        << output;
}

// Saving writes through a link to the file it points to, and a file saved
// over keeps its permissions, as the host program's users save.
TEST_F(SceneFileTest, HostProgramSavesThroughALinkAndKeepsTheFilesPermissions)
{
    const fs::path real = folder / "real.ma";
    writeFile(real, "old");
    // Read and write for the owner alone differs from what a new file gets under the usual
    // settings, so a target replaced by a fresh file without its old permissions would be noticed.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // This link holds a relative target, which counts from the link's own folder and not from the
    // folder the program runs in. The next one is absolute and points to a file that does not
    // exist yet, which the save has to create.
    fs::create_symlink("real.ma", folder / "link.ma");
    fs::create_symlink(folder / "later.ma", folder / "dangling.ma");
    const fs::path own = folder / "own.ma";
    writeFile(own, "old");
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& target : {folder / "link.ma", folder / "dangling.ma", own}) {
        SCOPED_TRACE(target.string());
        int code = -1;
        std::string errors;
        const std::string output = runHostProgram(kModule + " --save " + target.string(), code, &errors);
        EXPECT_EQ(code, 0) << output << errors;
    }
    // Asks about the link itself, while the status call below follows links. Both links must still
    // be links after the save, with the scene in the files they point to.
    EXPECT_TRUE(fs::is_symlink(folder / "link.ma"));
    EXPECT_EQ(readFile(real).rfind("//Maya ASCII", 0), 0u);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.ma"));
    EXPECT_EQ(readFile(folder / "later.ma").rfind("//Maya ASCII", 0), 0u);
    EXPECT_EQ(readFile(own).rfind("//Maya ASCII", 0), 0u);
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Five names and no others: three targets and the two files behind the links, with no working
    // file left over.
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"dangling.ma", "later.ma", "link.ma", "own.ma",
                                         "real.ma"}));
}

TEST_F(SceneFileTest, HostProgramFailsOnABrokenFileWithTheErrorAndSavesNothing)
{
    const fs::path path = sceneFile("broken.ma", "requires maya \"2025\";\nfileInfo \"a\" \"b\" \"c\" \"d\";\n");
    int code = -1;
    std::string errors;
    // The error ends the run before its save is reached, so out.ma must not exist. Otherwise a
    // script could take the output for a good conversion.
    runHostProgram(kModule + " --open " + path.string() + " --save " + (folder / "out.ma").string(), code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("broken.ma line 5: fileInfo:"), std::string::npos) << errors;
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"broken.ma"});
    // A failing statement given on the command line also has to show in the exit code, with its
    // message on standard error.
    runHostProgram(kModule + " --mel \"frobnicate 1\"", code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("Cannot find procedure \"frobnicate\""), std::string::npos) << errors;
    // The option stands last, without the file name it needs, so the program answers with its
    // usage text.
    const std::string usage = runHostProgram("--open", code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("--open SCENE.ma"), std::string::npos) << errors;
}

} // namespace

namespace {

// --- edits through MEL, saved and reopened ----------------------------------------------------------

// A plug a random edit may set, with the value type getAttr gives it.
struct EditablePlug {
    // The node's name and the attribute joined by a dot, ready to be put between quotes in a
    // statement.
    std::string name;
    std::string type;
};

std::vector<EditablePlug> editablePlugs()
{
    // These types are the ones randomSetAttr can write a value for. A type added here without a
    // form of its own there would be given a single plain number.
    static const std::set<std::string> kTypes = {
        "bool", "long", "short", "byte", "double", "float", "doubleLinear", "doubleAngle", "double3", "float3",
        "string"};
    std::vector<EditablePlug> plugs;
    MStringArray nodes;
    MGlobal::executeCommand("ls", nodes);
    for (unsigned int i = 0; i < nodes.length(); ++i) {
        MStringArray attributes;
        // A node whose attributes cannot be listed is passed over. In the same way, an attribute
        // for which the type query fails is left out below instead of failing the test.
        if (!MGlobal::executeCommand(MString("listAttr \"") + nodes[i] + "\"", attributes))
            continue;
        for (unsigned int a = 0; a < attributes.length(); ++a) {
            const std::string plug = std::string(nodes[i].asChar()) + "." + attributes[a].asChar();
            MString type;
            if (MGlobal::executeCommand(MString("getAttr -type \"") + plug.c_str() + "\"", type)
                && kTypes.count(type.asChar()))
                plugs.push_back({plug, type.asChar()});
        }
    }
    return plugs;
}

// One random setAttr statement for the plug, its numbers written in full.
std::string randomSetAttr(const EditablePlug& plug, std::mt19937& random)
{
    std::uniform_real_distribution<double> number(-1000.0, 1000.0);
    const auto text = [](double value) {
        char buffer[40];
        // Seventeen significant digits are enough to bring back any double exactly. The longest
        // such text has a sign, a point and a three-digit exponent, about 24 characters, so it
        // fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return std::string(buffer);
    };
    std::string statement = "setAttr \"" + plug.name + "\" ";
    if (plug.type == "bool")
        return statement + (random() % 2 ? "yes" : "no");
    // From 0 to 99, which fits even the smallest of these types, a signed byte.
    if (plug.type == "long" || plug.type == "short" || plug.type == "byte")
        return statement + std::to_string(static_cast<int>(random() % 100));
    if (plug.type == "double3" || plug.type == "float3")
        return statement + "-type \"" + plug.type + "\" " + text(number(random)) + " " + text(number(random)) + " "
            + text(number(random));
    // The value contains quotes, so each string edit also tests that they are escaped in the file
    // and read back.
    if (plug.type == "string")
        return statement + "-type \"string\" \"text " + std::to_string(random() % 1000) + " \\\"quoted\\\"\"";
    // What remains are the types holding one decimal number: double, float, doubleLinear and
    // doubleAngle.
    return statement + text(number(random));
}

TEST_F(SceneFileTest, RandomEditsOfAnOpenedFileSurviveSavingAndReopening)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    for (const char* file : {"one-group.ma", "CubeGrid1.ma"}) {
        SCOPED_TRACE(file);
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / file).string(), &error)) << error;
        // The fixed start value gives the same stream of random numbers in every run, so a failure
        // can be repeated. It is set anew for each file, which keeps the edits of the second
        // independent of how many numbers the first used up.
        std::mt19937 random(20261231);
        std::vector<EditablePlug> plugs = editablePlugs();
        // A guard against a test that checks nothing: with few plugs, the edits below would hit
        // the same ones over and over.
        ASSERT_GT(plugs.size(), 100u);
        int applied = 0;
        for (int edit = 0; edit < 400; ++edit) {
            // About one edit in ten creates a node, so 400 rounds give some 40 new nodes and 360
            // attempts to set a value.
            const unsigned int kind = random() % 10;
            if (kind == 0) {
                // A new node, with values of its own later on.
                MString name;
                const char* type = random() % 2 ? "lambert" : "transform";
                ASSERT_TRUE(MGlobal::executeCommand(MString("createNode ") + type, name));
                MStringArray attributes;
                MGlobal::executeCommand(MString("listAttr \"") + name + "\"", attributes);
                // The three-part values of the new node join the pool, so that later rounds can
                // set them. Its other attributes are left out.
                for (unsigned int a = 0; a < attributes.length(); ++a) {
                    MString attributeType;
                    const std::string plug = std::string(name.asChar()) + "." + attributes[a].asChar();
                    if (MGlobal::executeCommand(MString("getAttr -type \"") + plug.c_str() + "\"", attributeType)
                        && (std::string(attributeType.asChar()) == "double3" || std::string(attributeType.asChar()) == "float3"))
                        plugs.push_back({plug, attributeType.asChar()});
                }
                continue;
            }
            // Plugs that are connected, locked or read-only refuse the value; the rest take it.
            const EditablePlug& plug = plugs[random() % plugs.size()];
            // A refused value is not a failure; it is simply not counted. The dump below is read
            // from the scene and not from the statements, so refused edits do not upset the
            // comparison.
            if (MGlobal::executeCommand(MString(randomSetAttr(plug, random).c_str())))
                ++applied;
        }
        // Makes sure that most attempts took effect; a host that refused everything would
        // otherwise pass the comparison unchanged.
        EXPECT_GT(applied, 200);
        const std::string edited = sceneDump();
        const fs::path saved = folder / "edited.ma";
        ASSERT_TRUE(tovra_host::saveSceneFile(saved.string(), &error)) << error;
        ASSERT_TRUE(tovra_host::openSceneFile(saved.string(), &error)) << error;
        EXPECT_EQ(sceneDump(), edited);
    }
}

} // namespace
