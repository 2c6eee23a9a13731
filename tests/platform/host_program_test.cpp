// Loading a module as the host does, through the test library and through the
// host program: entry points, start-up, pumping, unloading and the ledger.
#include "host_fixture.h"

#include <maya/MCommonSystemUtils.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MMessage.h>
#include <maya/MNodeClass.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Both paths are fixed at compile time: kModule is a complete module, kNoEntry one the host has to
// refuse because it lacks the entry points.
const std::string kModule = TOVRA_TEST_MODULE;
const std::string kNoEntry = TOVRA_TEST_NO_ENTRY_MODULE;

class ModuleTest : public HostTest {
protected:
    // The environment belongs to the whole process, so a switch left on would change how the
    // module behaves in the next test. The base version must be called explicitly, as this
    // override replaces it: it unloads the modules, checks for thread violations and resets the
    // host.
    void TearDown() override
    {
        MCommonSystemUtils::putEnv("TOVRA_TEST_MODULE_FORGET", "");
        MCommonSystemUtils::putEnv("TOVRA_TEST_MODULE_FAIL", "");
        HostTest::TearDown();
    }
};

TEST_F(ModuleTest, LoadsPumpsAndUnloadsLeavingNothingRegistered)
{
    std::string message;
    ASSERT_TRUE(tovra_host::loadModule(kModule, &message)) << message;
    EXPECT_TRUE(tovra_host::isModuleLoaded(kModule));
    EXPECT_EQ(MNodeClass("hostTestNode").attributeCount(), 2u);
    // The module logs the folder it was loaded from as an absolute path, while kModule may be
    // relative, so the expected folder is made absolute first.
    const std::string folder = std::filesystem::absolute(kModule).parent_path().string();
    EXPECT_NE(tovra_host::logText().find("test module loaded from " + folder), std::string::npos)
        << tovra_host::logText();
    EXPECT_EQ(tovra_host::ledger().size(), 3u) << "the node type and two scene callbacks";

    // No name is given, so the host numbers the node itself; the next line reads it as
    // hostTestNode1.
    MObject node = tovra_host::createNode("hostTestNode");
    EXPECT_FLOAT_EQ(static_cast<float>(tovra_host::getNumber("hostTestNode1.value")), 0.5f);
    EXPECT_TRUE(node.hasFn(MFn::kPluginDependNode));
    EXPECT_NE(MFnDependencyNode(node).userNode(), nullptr);
    // Does two jobs: it fires the module's scene callback, and it removes the node made above.
    // With that node still in the scene the unload below would be refused.
    tovra_host::newScene();
    EXPECT_NE(tovra_host::logText().find("test module saw a new scene"), std::string::npos);
    tovra_host::pumpEvents(1.0);

    ASSERT_TRUE(tovra_host::unloadModule(kModule, &message)) << message;
    EXPECT_TRUE(tovra_host::ledger().empty());
    // An empty type name means that the lookup by name no longer finds the class.
    EXPECT_TRUE(MNodeClass("hostTestNode").typeName().length() == 0);
    EXPECT_FALSE(tovra_host::unloadModule(kModule)) << "a module is unloaded once";
}

TEST_F(ModuleTest, NodesInTheSceneKeepTheModuleTypeRegistered)
{
    ASSERT_TRUE(tovra_host::loadModule(kModule));
    tovra_host::createNode("hostTestNode");
    // The refusal must leave everything as it was: the module stays loaded, and the same call
    // succeeds once newScene has removed the node.
    EXPECT_FALSE(tovra_host::unloadModule(kModule)) << "its nodes would outlive its code";
    EXPECT_TRUE(tovra_host::isModuleLoaded(kModule));
    tovra_host::newScene();
    EXPECT_TRUE(tovra_host::unloadModule(kModule));
}

TEST_F(ModuleTest, AForgottenCallbackIsReportedAfterUnload)
{
    // Makes the module leave one registration behind. Of the three ledger entries a normal load
    // creates, the node type and two callbacks, one callback is still there after the unload.
    MCommonSystemUtils::putEnv("TOVRA_TEST_MODULE_FORGET", "1");
    ASSERT_TRUE(tovra_host::loadModule(kModule));
    // The unload itself succeeds in spite of the leftover; only the ledger tells of it.
    ASSERT_TRUE(tovra_host::unloadModule(kModule));
    const std::vector<tovra_host::LedgerEntry> left = tovra_host::ledger();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, tovra_host::LedgerEntry::Kind::Callback);
    EXPECT_EQ(left[0].name, "MSceneMessage::addCallback");
    EXPECT_FALSE(tovra_host::ledgerIsEmpty());
    // Drop the dangling callback before anything could fire it.
    EXPECT_TRUE(MMessage::removeCallback(left[0].id));
}

TEST_F(ModuleTest, ModulesWithoutTheEntryPointsAreRefusedByName)
{
    std::string message;
    EXPECT_FALSE(tovra_host::loadModule(kNoEntry, &message));
    EXPECT_NE(message.find("is not a plug-in"), std::string::npos) << message;
    // One search string covers all four names, so their order and the separators are part of what
    // is checked.
    EXPECT_NE(message.find("initializePlugin, uninitializePlugin, MApiVersion, ADSK_PLUGIN_SIGNATURE"),
        std::string::npos)
        << message;
    EXPECT_FALSE(tovra_host::isModuleLoaded(kNoEntry));
    // A file that cannot be opened gets a different message from one that opens but lacks the
    // entry points, so a user can tell the two causes apart.
    EXPECT_FALSE(tovra_host::loadModule("/nonexistent/module.so", &message));
    EXPECT_NE(message.find("cannot load module"), std::string::npos) << message;
}

TEST_F(ModuleTest, AFailedStartUpClosesTheModuleWithoutUninitializing)
{
    MCommonSystemUtils::putEnv("TOVRA_TEST_MODULE_FAIL", "1");
    std::string message;
    // The module is opened and its initializePlugin runs but reports failure. The host must then
    // close it again, and the empty ledger below shows that nothing registered up to that point
    // stays behind.
    EXPECT_FALSE(tovra_host::loadModule(kModule, &message));
    EXPECT_NE(message.find("initializePlugin"), std::string::npos) << message;
    EXPECT_FALSE(tovra_host::isModuleLoaded(kModule));
    EXPECT_TRUE(tovra_host::ledger().empty());
}

TEST_F(ModuleTest, InjectedRegistrationFailuresReachTheModule)
{
    // Fails one call and skips none before it, and only for a registration under the name
    // hostTestNode. The first load uses the failure up, so the second one succeeds with nothing
    // reset in between.
    tovra_host::injectFailure("MFnPlugin::registerNode", MS::kFailure, 1, 0, "hostTestNode");
    EXPECT_FALSE(tovra_host::loadModule(kModule));
    EXPECT_TRUE(tovra_host::ledger().empty());
    EXPECT_TRUE(tovra_host::loadModule(kModule)) << "the failure was used up";
}

TEST_F(ModuleTest, LoadAndUnloadManyTimesInOneProcess)
{
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(tovra_host::loadModule(kModule)) << i;
        tovra_host::createNode("hostTestNode");
        // Has to come between createNode and unloadModule, since a node left in the scene blocks
        // the unload.
        tovra_host::newScene();
        ASSERT_TRUE(tovra_host::unloadModule(kModule)) << i;
        // Checked in every round, so a leak is reported with the round in which it first appears
        // instead of as a sum at the end.
        ASSERT_TRUE(tovra_host::ledger().empty()) << i;
    }
}

// Runs the host program through the shell and returns all it printed. The exit code is written
// only if the pipe opens, so callers start it at -1 and a failed start cannot pass for success.
// Because a shell reads the arguments, quotes meant for the program must be escaped.
std::string runHostProgram(const std::string& arguments, int& exitCode)
{
    // Joins error output to standard output, because popen hands back only the latter and the
    // tests also look for diagnostics.
    const std::string command = std::string(TOVRA_HOST_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    std::array<char, 512> buffer{};
    // Reads at most 511 characters at a time; a longer line arrives in pieces that are simply
    // appended.
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe))
        output += buffer.data();
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code. A program ended by a signal has no exit
    // code and is reported as -1, which no test here expects.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The module is loaded in a child process, so the in-process host is not involved and the HostTest
// fixture is not needed.
TEST(HostProgram, LoadsPumpsAndUnloadsAModule)
{
    int exitCode = -1;
    const std::string output = runHostProgram(kModule + " --pump 3", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("test module loaded from"), std::string::npos) << output;
    // The host says it exits before the scene goes and the module unloads.
    const std::size_t exiting = output.find("test module saw the host exit");
    ASSERT_NE(exiting, std::string::npos) << output;
    // Searches from the end, because the new-scene message that counts is the last one, written as
    // the host shuts down; an earlier one would say nothing about the order.
    EXPECT_LT(exiting, output.rfind("test module saw a new scene")) << output;
}

TEST(HostProgram, RefusesAModuleWithoutEntryPoints)
{
    int exitCode = -1;
    const std::string output = runHostProgram(kNoEntry, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find("is not a plug-in: it does not export initializePlugin"), std::string::npos) << output;
}

TEST(HostProgram, ReportsWhatAModuleLeftRegistered)
{
    int exitCode = -1;
    const std::string output = runHostProgram("--bad", exitCode);
    // 2 stands for a command line the program does not understand, 1 for a run that was understood
    // but failed, such as the leak below.
    EXPECT_EQ(exitCode, 2) << output;
    // Set in this process because the child inherits its environment, and removed right after the
    // run so that later child processes load the module normally.
    setenv("TOVRA_TEST_MODULE_FORGET", "1", 1);
    const std::string leaky = runHostProgram(kModule, exitCode);
    unsetenv("TOVRA_TEST_MODULE_FORGET");
    EXPECT_EQ(exitCode, 1) << leaky;
    EXPECT_NE(leaky.find("still registered after unload: MSceneMessage::addCallback"), std::string::npos) << leaky;
}

TEST(HostProgram, RunsItsStepsInCommandLineOrder)
{
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::filesystem::path saved =
        std::filesystem::temp_directory_path() / ("tovra_host_program_order_" + std::to_string(getpid()) + ".ma");
    int exitCode = -1;
    const std::string output = runHostProgram(kModule + " --mel \"createNode hostTestNode -n before\" --save "
            + saved.string() + " --mel \"createNode hostTestNode -n after\" --pump 2 --mel \"ls -type hostTestNode\"",
        exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    // The save came between the two statements; the last one ran after it.
    std::FILE* file = std::fopen(saved.string().c_str(), "r");
    ASSERT_NE(file, nullptr) << output;
    std::string text;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file))
        text += buffer.data();
    std::fclose(file);
    std::filesystem::remove(saved);
    // The quotes belong to the search: a Maya ASCII file writes node names in quotes, so the bare
    // word elsewhere in the file does not match.
    EXPECT_NE(text.find("\"before\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"after\""), std::string::npos) << text;
    EXPECT_NE(output.find("after"), std::string::npos) << output;
}

TEST(HostProgram, EchoesEachStatementsResultAndPrintsAsTheScriptEditorDoes)
{
    const struct {
        // Text for the shell's double quotes, so escapes pass through three readers. For the hello
        // row the C++ literal leaves \"hello\n\", the shell turns \" into " but keeps \n, and the
        // script finally reads \n as a line break.
        const char* statements;
        // Needs only to occur somewhere in the output, as the module prints lines of its own. Sums
        // run from left to right: "x" + 1 + 2 becomes "x1" and then "x12", while 1 + 2 without a
        // string is 3.
        const char* output;
    } cases[] = {
        // Every statement's result, in order, not only the last one's.
        {"createNode hostTestNode -n first; createNode hostTestNode -n second", "first\nsecond\n"},
        // print writes its value as it is: strings, numbers and their sums.
        {"print \\\"hello\\n\\\"", "hello\n"},
        {"print (\\\"x\\\" + 1 + 2 + \\\"\\n\\\")", "x12\n"},
        {"print(1 + 2); print \\\"|\\\"; print (1.5 + 1); print \\\"|\\\" + -4", "3|2.5|-4"},
        // A boolean flag takes the host's words for true and false.
        {"camera -n c -dof true; getAttr cShape.depthOfField", "c cShape\n1\n"},
        {"camera -n c -dof on -o yes; getAttr cShape.orthographic", "c cShape\n1\n"},
        {"camera -n c -dof no -o false; getAttr cShape.depthOfField; getAttr cShape.orthographic",
            "c cShape\n0\n0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements);
        int exitCode = -1;
        const std::string output = runHostProgram(kModule + " --mel \"" + c.statements + "\"", exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
    }
    // A word that is no boolean is refused by the flag, and so is a print of two values.
    for (const char* refused : {"camera -dof maybe", "print \\\"a\\\" \\\"b\\\""}) {
        SCOPED_TRACE(refused);
        int exitCode = -1;
        const std::string output = runHostProgram(kModule + " --mel \"" + refused + "\"", exitCode);
        // The command line was well formed and only the statement failed, hence 1 and not the 2 of
        // a usage error.
        EXPECT_EQ(exitCode, 1) << output;
    }
}

TEST(HostProgram, RefusesMalformedSessionSteps)
{
    // Covers missing values, words that are no number, and numbers out of range. "2x" is there
    // because a parser that stops at the first non-digit would accept it as 2.
    const char* malformed[] = {"--pump", "--pump x", "--pump -1", "--wait-frames 2x", "--swatch lambert1",
        "--swatch lambert1 out.png 0", "--swatch lambert1 out.png big", "--render-view-frames"};
    for (const char* arguments : malformed) {
        SCOPED_TRACE(arguments);
        int exitCode = -1;
        const std::string output = runHostProgram(kModule + " " + arguments, exitCode);
        EXPECT_EQ(exitCode, 2) << output;
        EXPECT_NE(output.find("usage: tovra-host"), std::string::npos) << output;
    }
}

TEST(HostProgram, ASessionStepThatCannotBeDoneFailsTheRun)
{
    // The batch host has no render view to wait for, and a swatch needs a
    // node and a renderer to show it with.
    const struct {
        const char* arguments;
        // The two swatch rows fail for different reasons: in the first the node does not exist, in
        // the second lambert1 is found but there is nothing to render it.
        const char* reason;
    } cases[] = {
        {"--wait-frames 1", "the batch host has no render view; --wait-frames needs --interactive"},
        {"--swatch nothing out.png", "no node named nothing for a swatch"},
        {"--interactive --swatch lambert1 out.png", "cannot show the swatch of lambert1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int exitCode = -1;
        const std::string output = runHostProgram(kModule + " " + c.arguments, exitCode);
        // These arguments parse, so the failure belongs to the step and gives 1; the malformed
        // ones in the test above give 2.
        EXPECT_EQ(exitCode, 1) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

} // namespace
