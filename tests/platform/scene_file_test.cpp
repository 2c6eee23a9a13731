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
#include <maya/MMessage.h>
#include <maya/MPxCommand.h>
#include <maya/MSceneMessage.h>
#include <maya/MTime.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kHostScenes = TOVRA_HOST_SCENES_DIR;
const std::string kModule = TOVRA_TEST_MODULE;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    std::sort(names.begin(), names.end());
    return names;
}

bool isBuiltin(const std::string& command)
{
    int exists = 0;
    return MGlobal::executeCommand(MString(("exists " + command).c_str()), exists) && exists &&
        !tovra_host::melProcedureArity(command);
}

// A fresh folder per test, removed afterwards.
class SceneFileTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        folder = fs::temp_directory_path() /
            ("tovra_scene_file_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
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

// --- what the statements see ------------------------------------------------------------------

// The statements a command received while a file opened, and whether the file was opening then.
struct Received {
    std::string command;
    std::vector<std::string> words;
    bool opening = false;
};
std::vector<Received> g_received;
// Scene messages and statements, in the order they came, with the opening state at each.
std::vector<std::pair<std::string, bool>> g_messages;

// Stands in for a command the scene file names, recording its words.
template <int N>
class RecordingCommand : public MPxCommand {
public:
    static const char* name;
    static void* creator() { return new RecordingCommand; }
    MStatus doIt(const MArgList& args) override
    {
        Received r{name, {}, MFileIO::isOpeningFile()};
        for (unsigned int i = 0; i < args.length(); ++i)
            r.words.push_back(args.asString(i).asChar());
        g_messages.emplace_back(r.command + (r.words.empty() ? std::string() : " " + r.words[0]), r.opening);
        g_received.push_back(std::move(r));
        return MS::kSuccess;
    }
};
template <> const char* RecordingCommand<0>::name = "createNode";
template <> const char* RecordingCommand<1>::name = "rename";
template <> const char* RecordingCommand<2>::name = "setAttr";
template <> const char* RecordingCommand<3>::name = "addAttr";
template <> const char* RecordingCommand<4>::name = "connectAttr";
template <> const char* RecordingCommand<5>::name = "relationship";
template <> const char* RecordingCommand<6>::name = "select";
template <> const char* RecordingCommand<7>::name = "parent";
template <> const char* RecordingCommand<8>::name = "lockNode";
template <> const char* RecordingCommand<9>::name = "probe";

// Registers the recording commands for the names that are not built in.
class RecordedSceneFileTest : public SceneFileTest {
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        g_received.clear();
        commands = MFnPlugin(plugin);
        add<0>();
        add<1>();
        add<2>();
        add<3>();
        add<4>();
        add<5>();
        add<6>();
        add<7>();
        add<8>();
        add<9>();
    }
    void TearDown() override
    {
        for (const std::string& name : registered)
            EXPECT_TRUE(commands.deregisterCommand(name.c_str()));
        SceneFileTest::TearDown();
    }
    template <int N>
    void add()
    {
        const std::string name = RecordingCommand<N>::name;
        if (isBuiltin(name))
            return;
        ASSERT_TRUE(commands.registerCommand(name.c_str(), RecordingCommand<N>::creator));
        registered.push_back(name);
    }
    bool recording(const std::string& command) const
    {
        return std::find(registered.begin(), registered.end(), command) != registered.end();
    }
    MFnPlugin commands;
    std::vector<std::string> registered;
};

// The node types each of the host's own files creates, as their README counts them.
struct HostSceneCase {
    const char* file;
    std::map<std::string, int> created;
};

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

TEST_F(RecordedSceneFileTest, TheHostsOwnFilesRunStatementByStatementWhileOpening)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    if (!recording("createNode"))
        GTEST_SKIP() << "createNode is built in: HostScenesOpenWithTheirNodes covers the files";
    for (const HostSceneCase& c : hostSceneCases()) {
        SCOPED_TRACE(c.file);
        g_received.clear();
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / c.file).string(), &error)) << error;
        std::map<std::string, int> created;
        for (const Received& r : g_received) {
            EXPECT_TRUE(r.opening) << r.command;
            if (r.command == "createNode" && !r.words.empty())
                ++created[r.words[0]];
        }
        EXPECT_EQ(created, c.created);
        EXPECT_FALSE(MFileIO::isOpeningFile());
        EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), (kHostScenes / c.file).string());
    }
    // A value the host breaks over lines arrives as one text.
    g_received.clear();
    ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / "testScene.ma").string()));
    const auto script = std::find_if(g_received.begin(), g_received.end(), [](const Received& r) {
        return r.command == "setAttr" && r.words.size() == 4 && r.words[0] == ".b" && r.words[2] == "string";
    });
    ASSERT_NE(script, g_received.end());
    EXPECT_NE(script->words[3].find("// Maya Mel UI Configuration File.\n"), std::string::npos);
    EXPECT_EQ(script->words[3].find("\" + \""), std::string::npos);
}

TEST_F(SceneFileTest, HostScenesOpenWithTheirNodes)
{
    if (!fs::is_directory(kHostScenes))
        GTEST_SKIP() << "no host scenes at " << kHostScenes;
    if (!isBuiltin("createNode") || !isBuiltin("setAttr") || !isBuiltin("connectAttr"))
        GTEST_SKIP() << "the scene-editing and attribute-value commands are not built in yet";
    for (const HostSceneCase& c : hostSceneCases()) {
        SCOPED_TRACE(c.file);
        std::string error;
        ASSERT_TRUE(tovra_host::openSceneFile((kHostScenes / c.file).string(), &error)) << error;
        for (const auto& [type, count] : c.created) {
            MStringArray nodes;
            ASSERT_TRUE(MGlobal::executeCommand(MString(("ls -type " + type).c_str()), nodes)) << type;
            EXPECT_GE(static_cast<int>(nodes.length()), count) << type;
        }
    }
}

// --- messages and the opening state -------------------------------------------------------------

template <int Message>
void recordMessage(void* name)
{
    g_messages.emplace_back(static_cast<const char*>(name), MFileIO::isOpeningFile());
}

TEST_F(RecordedSceneFileTest, MessagesSurroundTheStatementsWhichAloneSeeTheFileOpening)
{
    g_messages.clear();
    std::vector<MCallbackId> ids;
    const auto add = [&](MSceneMessage::Message message, MMessage::MBasicFunction function, const char* name) {
        ids.push_back(MSceneMessage::addCallback(message, function, const_cast<char*>(name)));
    };
    add(MSceneMessage::kBeforeOpen, recordMessage<0>, "beforeOpen");
    add(MSceneMessage::kBeforeFileRead, recordMessage<1>, "beforeFileRead");
    add(MSceneMessage::kAfterFileRead, recordMessage<2>, "afterFileRead");
    add(MSceneMessage::kAfterOpen, recordMessage<3>, "afterOpen");
    add(MSceneMessage::kBeforeNew, recordMessage<4>, "beforeNew");
    add(MSceneMessage::kAfterNew, recordMessage<5>, "afterNew");
    add(MSceneMessage::kBeforeSave, recordMessage<6>, "beforeSave");
    const fs::path path = sceneFile("order.ma", "requires maya \"2025\";\nprobe first;\nprobe\n  second\n;\n");
    ASSERT_TRUE(tovra_host::openSceneFile(path.string()));
    // Opening makes no new-scene messages; the statements alone see the file opening.
    const std::vector<std::pair<std::string, bool>> expected = {{"beforeOpen", false}, {"beforeFileRead", false},
        {"probe first", true}, {"probe second", true}, {"afterFileRead", false}, {"afterOpen", false}};
    EXPECT_EQ(g_messages, expected);
    ASSERT_TRUE(tovra_host::saveSceneFile((folder / "saved.ma").string()));
    EXPECT_EQ(g_messages.back(), (std::pair<std::string, bool>{"beforeSave", false}));
    for (MCallbackId id : ids)
        MMessage::removeCallback(id);
}

// --- file commands ---------------------------------------------------------------------------------

TEST_F(SceneFileTest, FileCommandOpensRenamesSavesAndStartsAnew)
{
    const fs::path path = sceneFile("a.ma", "fileInfo \"k\" \"v\";\ncurrentUnit -l meter -a degree -t ntsc;\n");
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand(MString(("file -f -o \"" + path.string() + "\"").c_str())));
    ASSERT_TRUE(MGlobal::executeCommand("file -q -sn", result));
    EXPECT_EQ(std::string(result.asChar()), path.string());
    ASSERT_TRUE(MGlobal::executeCommand("currentUnit -q -t", result));
    EXPECT_EQ(result, "ntsc");
    EXPECT_EQ(MTime::uiUnit(), MTime::kNTSCFrame);
    const fs::path saved = folder / "b.ma";
    ASSERT_TRUE(MGlobal::executeCommand(MString(("file -rename \"" + saved.string() + "\"").c_str())));
    ASSERT_TRUE(MGlobal::executeCommand("file -save -type \"mayaAscii\""));
    const std::string text = readFile(saved);
    EXPECT_EQ(text.rfind("//Maya ASCII 2025 scene\n//Name: b.ma\n//Codeset: UTF-8\nrequires maya \"2025\";\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("currentUnit -l meter -a degree -t ntsc;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fileInfo \"k\" \"v\";\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n// End of b.ma\n"), std::string::npos) << text;
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"a.ma", "b.ma"}));

    ASSERT_TRUE(MGlobal::executeCommand("file -f -new"));
    ASSERT_TRUE(MGlobal::executeCommand("file -q -sn", result));
    EXPECT_EQ(result, "");
    MStringArray info;
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo -q", info));
    EXPECT_EQ(info.length(), 0u);
    EXPECT_EQ(MTime::uiUnit(), MTime::kFilm) << "a new scene has the default units";
    // An untitled scene has nowhere to go; other formats are not written.
    EXPECT_FALSE(MGlobal::executeCommand("file -save"));
    EXPECT_FALSE(MGlobal::executeCommand("file -rename \"x.mb\"; file -save -type \"mayaBinary\""));
}

TEST_F(SceneFileTest, MFileIOOpensAndSavesAs)
{
    const fs::path path = sceneFile("io.ma", "fileInfo \"who\" \"io\";\n");
    ASSERT_TRUE(MFileIO::open(MString(path.string().c_str()), "mayaAscii", true));
    EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), path.string());
    EXPECT_FALSE(MFileIO::isReadingFile());
    EXPECT_FALSE(MFileIO::isWritingFile());
    const fs::path copy = folder / "copy.ma";
    ASSERT_TRUE(MFileIO::saveAs(MString(copy.string().c_str())));
    EXPECT_EQ(std::string(MFileIO::currentFile().asChar()), copy.string());
    EXPECT_NE(readFile(copy).find("fileInfo \"who\" \"io\";"), std::string::npos);
    EXPECT_TRUE(MFileIO::newFile(true));
    EXPECT_EQ(MFileIO::currentFile(), "");
    EXPECT_FALSE(MFileIO::open(MString((folder / "missing.ma").string().c_str())));
}

TEST_F(SceneFileTest, RequirementsOfThePlugInsLoadedAndOfTheHostAreMet)
{
    ASSERT_TRUE(tovra_host::loadModule(kModule));
    const std::string name = fs::path(kModule).stem().string();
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
    EXPECT_NE(readFile(folder / "out.ma").find("requires -nt \"aiOptions\" -nt \"aiAOVDriver\" \"mtoa\" \"5.0\";\n"),
        std::string::npos)
        << readFile(folder / "out.ma");
}

TEST_F(SceneFileTest, DataStructuresAreKeptAndWrittenBack)
{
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
    std::vector<const char*> needs; // built-in commands the case needs
};

TEST_F(SceneFileTest, BrokenFilesFailWithTheirLineAndLeaveNothingBehind)
{
    const std::string ok = "requires maya \"2025\";\n";
    const std::vector<BrokenCase> cases = {
        {"cut short", ok + "fileInfo \"a\"\n \"b\"", "bad.ma line 5: the file ends inside a statement", {}},
        {"unterminated string", ok + "fileInfo \"a\" \"b;\n", "bad.ma line 5: a string is not closed", {}},
        {"unknown flag", ok + "currentUnit -zz centimeter;\n", "bad.ma line 5: currentUnit:", {}},
        {"unknown command", ok + "\n\nfrobnicate 1 2;\n", "bad.ma line 7: Cannot find procedure \"frobnicate\"", {}},
        {"binary junk", ok + std::string("\x01\x02\0\xff;", 5), "bad.ma line 5: the file holds binary data", {}},
        {"unclosed comment", ok + "/* never closed\n", "bad.ma line 5: a comment is not closed", {}},
        {"wrong argument", ok + "requires;\n", "bad.ma line 5: requires:", {}},
        {"connection to a missing node", ok + "connectAttr \"nowhere.msg\" \"lambert1.c\";\n", "bad.ma line 5:",
            {"connectAttr"}},
        {"value of the wrong type", ok + "setAttr \"lambert1.c\" -type \"string\" \"red\";\n", "bad.ma line 5:",
            {"setAttr"}},
        {"huge count", ok + "setAttr -s 2000000000 \":renderPartition.st\";\n", "bad.ma line 5:", {"setAttr"}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool runnable = true;
        for (const char* command : c.needs)
            runnable = runnable && isBuiltin(command);
        if (!runnable)
            continue;
        const fs::path path = sceneFile("bad.ma", c.body);
        std::string error;
        EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_FALSE(MFileIO::isOpeningFile());
        EXPECT_EQ(folderListing(folder), std::vector<std::string>{"bad.ma"});
    }
}

TEST_F(SceneFileTest, AFileThatIsNoHostSceneIsRefusedBeforeAnythingRuns)
{
    const fs::path path = folder / "plain.ma";
    writeFile(path, "fileInfo \"a\" \"b\";\n");
    std::string error;
    EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
    EXPECT_NE(error.find("plain.ma line 1: not a scene file of the host's ASCII format"), std::string::npos) << error;
    writeFile(path, "//Maya Binary 2025 scene\n");
    EXPECT_FALSE(tovra_host::openSceneFile(path.string(), &error));
    EXPECT_FALSE(tovra_host::openSceneFile((folder / "none.ma").string(), &error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    EXPECT_FALSE(tovra_host::openSceneFile(folder.string(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(SceneFileTest, AReferenceIsRefusedWithAWarningAndTheRestOpens)
{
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
    ASSERT_TRUE(tovra_host::addInstance(shape, other));
    tovra_host::createNode("lambert", "paint");
    ASSERT_TRUE(tovra_host::connect("paint.outColor", "lambert1.color"));
    ASSERT_TRUE(MGlobal::executeCommand("fileInfo \"note\" \"two\\nlines \\\"quoted\\\"\""));
    std::string error;
    const fs::path path = folder / "scene.ma";
    ASSERT_TRUE(tovra_host::saveSceneFile(path.string(), &error)) << error;
    const std::string text = readFile(path);
    const std::vector<std::string> inOrder = {"//Maya ASCII 2025 scene\n", "requires maya \"2025\";\n",
        "currentUnit -l centimeter -a degree -t film;\n", "fileInfo \"note\" \"two\\nlines \\\"quoted\\\"\";\n",
        "createNode transform -s -n \"persp\";\n", "createNode camera -s -n \"perspShape\" -p \"persp\";\n",
        "createNode transform -n \"ball\";\n", "createNode camera -n \"ballShape\" -p \"ball\";\n",
        "createNode transform -n \"stand\";\n", "createNode lambert -n \"paint\";\n",
        "parent -s -nc -r -add \"|ball|ballShape\" \"stand\";\n", "select -ne :lambert1;\n",
        "select -ne :initialShadingGroup;\n", "connectAttr \"paint.oc\" \":lambert1.c\";\n", "// End of scene.ma\n"};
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
    ASSERT_TRUE(MFileIO::newFile(true));
    EXPECT_FALSE(tovra_host::saveSceneFile(std::string(), &error)) << "an untitled scene has no name to save under";
    EXPECT_NE(error.find("no file name"), std::string::npos) << error;
}

// The scene as text: every node (type, name, parents), every connection, the file information.
std::string sceneDump()
{
    std::string dump;
    MStringArray nodes;
    MGlobal::executeCommand("ls", nodes);
    for (unsigned int i = 0; i < nodes.length(); ++i) {
        MString type;
        MGlobal::executeCommand(MString("nodeType \"") + nodes[i] + "\"", type);
        dump += std::string(type.asChar()) + " " + nodes[i].asChar() + "\n";
    }
    MStringArray info;
    MGlobal::executeCommand("fileInfo -q", info);
    for (unsigned int i = 0; i < info.length(); ++i)
        dump += std::string(info[i].asChar()) + "\n";
    return dump;
}

TEST_F(SceneFileTest, SavedSceneReopensTheSame)
{
    if (!isBuiltin("createNode") || !isBuiltin("connectAttr") || !isBuiltin("setAttr") || !isBuiltin("ls"))
        GTEST_SKIP() << "the scene-editing and attribute-value commands are not built in yet";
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
        const fs::path second = folder / "second.ma";
        ASSERT_TRUE(tovra_host::saveSceneFile(second.string(), &error)) << error;
        std::string a = readFile(first);
        std::string b = readFile(second);
        // Only the name differs between the two saves.
        a.replace(a.find("first.ma"), 8, "second.ma");
        a.replace(a.rfind("first.ma"), 8, "second.ma");
        EXPECT_EQ(a, b);
    }
}

// --- the host program -----------------------------------------------------------------------------

std::string runHostProgram(const std::string& arguments, int& exitCode, std::string* standardError = nullptr)
{
    const fs::path errors = fs::temp_directory_path() / ("tovra_scene_file_stderr_" + std::to_string(getpid()));
    const std::string command = std::string(TOVRA_HOST_PROGRAM) + " " + arguments + " 2>" + errors.string();
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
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
    const std::string output = runHostProgram(kModule + " --open " + path.string() +
            " --mel \"fileInfo -q \\\"from\\\"\" --mel \"fileInfo \\\"added\\\" \\\"later\\\"\" --save " +
            saved.string(),
        code, &errors);
    EXPECT_EQ(code, 0) << output << errors;
    EXPECT_NE(output.find("file\n"), std::string::npos) << output;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("fileInfo \"from\" \"file\";\nfileInfo \"added\" \"later\";\n"), std::string::npos) << text;
}

TEST_F(SceneFileTest, HostProgramFailsOnABrokenFileWithTheErrorAndSavesNothing)
{
    const fs::path path = sceneFile("broken.ma", "requires maya \"2025\";\nfileInfo \"a\" \"b\" \"c\" \"d\";\n");
    int code = -1;
    std::string errors;
    runHostProgram(kModule + " --open " + path.string() + " --save " + (folder / "out.ma").string(), code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("broken.ma line 5: fileInfo:"), std::string::npos) << errors;
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"broken.ma"});
    runHostProgram(kModule + " --mel \"frobnicate 1\"", code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("Cannot find procedure \"frobnicate\""), std::string::npos) << errors;
    const std::string usage = runHostProgram("--open", code, &errors);
    EXPECT_NE(code, 0);
    EXPECT_NE(errors.find("--open SCENE.ma"), std::string::npos) << errors;
}

} // namespace
