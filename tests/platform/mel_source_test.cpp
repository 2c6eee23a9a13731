// `source` and MGlobal::sourceFile declare a script's global procedures with
// their arities; declared procedures run the stand-in a test binds.
#include <maya/MGlobal.h>
#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MelSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        // Process id and test name together keep the folder apart from that of another test, or of
        // a second run of the same binary at the same time.
        folder = fs::path(::testing::TempDir()) / ("mel_source_" + std::to_string(::getpid()) + "_"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. A named stream would still be open at the return.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path folder;
};

// Mixes real declarations with decoys: notReal sits inside a string, commented inside a comment,
// and localHelper lacks the global keyword. The real ones vary the form, with an array return
// type, an array parameter, and a header spread over two lines with extra blanks.
const char* kScript = R"(// A script as plug-ins ship them.
global proc registerThing()
{
    string $s = "global proc notReal(string $x) {";
    print("}");
}
/* global proc commented(int $a) {} */
proc localHelper(int $a, int $b) { }
global proc string tovraGetCamera() { return ""; }
global proc int[] numbers(int $a, string $b, float $c[]) { return {1}; }
global   proc
    spaced ( string $only )
{
    if (1) { { } }
}
)";

TEST_F(MelSourceTest, SourceDeclaresGlobalProceduresWithTheirArity)
{
    const std::string path = write("thing.mel", kScript);
    ASSERT_TRUE(MGlobal::executeCommand(MString("source \"") + path.c_str() + "\";"));
    struct Case {
        const char* name;
        // An empty optional means the name must not be declared at all, which differs from 0, a
        // declared procedure that takes no arguments.
        std::optional<int> arity;
    };
    const Case cases[] = {
        {"registerThing", 0},
        {"tovraGetCamera", 0},
        {"numbers", 3},
        {"spaced", 1},
        {"notReal", std::nullopt},
        {"commented", std::nullopt},
        {"localHelper", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovra_host::melProcedureArity(c.name), c.arity) << c.name;
}

TEST_F(MelSourceTest, SourceFileFindsScriptsInTheScriptFolders)
{
    write("found.mel", "global proc foundIt(string $a, string $b) {}\n");
    // The bare name must fail while the folder is unknown, so the success below can be credited to
    // addMelScriptFolder.
    EXPECT_FALSE(MGlobal::sourceFile("found.mel"));
    tovra_host::addMelScriptFolder(folder.string());
    ASSERT_TRUE(MGlobal::sourceFile("found.mel"));
    EXPECT_EQ(tovra_host::melProcedureArity("foundIt"), 2);
}

TEST_F(MelSourceTest, MissingAndBrokenScriptsFailAndDeclareNothing)
{
    tovra_host::clearCapturedLog();
    EXPECT_FALSE(MGlobal::executeCommand("source \"no_such_script.mel\""));
    EXPECT_FALSE(tovra_host::capturedLog().empty());
    // The first procedure is complete, but the second body never closes. The script is judged as a
    // whole, so early must not be declared either.
    const std::string unbalanced = write("bad.mel", "global proc early() {}\nglobal proc broken() {\n");
    EXPECT_FALSE(MGlobal::sourceFile(unbalanced.c_str()));
    // The string opened before x never ends and swallows the closing brace.
    const std::string open = write("open.mel", "global proc early2() { print(\"x); }\n");
    EXPECT_FALSE(MGlobal::sourceFile(open.c_str()));
    // This tests whether the optional holds a value, not the arity itself: a declared procedure
    // with arity 0 would still count as true and fail here.
    EXPECT_FALSE(tovra_host::melProcedureArity("early"));
    EXPECT_FALSE(tovra_host::melProcedureArity("early2"));
}

// A script is a regular file: a device is read without end and a pipe
// blocks the host on its opening, so either is refused as no script at all.
TEST_F(MelSourceTest, SourceRefusesWhatIsNoRegularFile)
{
    const std::string pipe = (folder / "pipe.mel").string();
    // Nothing ever opens the pipe for writing, so a host that opened it for a blocking read would
    // hang this test rather than fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), pipe, folder.string()}) {
        tovra_host::clearCapturedLog();
        EXPECT_FALSE(MGlobal::executeCommand(MString("source \"") + path.c_str() + "\""));
        const auto log = tovra_host::capturedLog();
        // The log is cleared for each path, so the single line belongs to this attempt; the
        // assertion also guards the index below.
        ASSERT_EQ(log.size(), 1u) << path;
        EXPECT_EQ(log[0].text, "Cannot find file \"" + path + "\" for source statement.");
    }
}

TEST_F(MelSourceTest, DeclaredProceduresRecordCallsAndUndeclaredOnesFail)
{
    tovra_host::declareMelProcedure("noArgs", 0);
    tovra_host::declareMelProcedure("twoArgs", 2);
    ASSERT_TRUE(MGlobal::executeCommand("noArgs();"));
    // The comma inside the quotes does not separate arguments, and the number arrives as the text
    // 3.
    ASSERT_TRUE(MGlobal::executeCommand("twoArgs(\"a, b\", 3)"));
    // The same procedure called in command style, with blanks between the arguments and a
    // semicolon that belongs to the string.
    ASSERT_TRUE(MGlobal::executeCommand("twoArgs \"x;y\" \"z\";"));
    ASSERT_TRUE(MGlobal::executeCommand("noArgs"));
    const std::vector<tovra_host::MelCall> calls = tovra_host::melCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].procedure, "noArgs");
    EXPECT_TRUE(calls[0].args.empty());
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"a, b", "3"}));
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"x;y", "z"}));

    tovra_host::clearCapturedLog();
    EXPECT_FALSE(MGlobal::executeCommand("twoArgs(\"only one\")"));
    EXPECT_FALSE(MGlobal::executeCommand("notDeclared();"));
    // Still four: neither the call with the wrong argument count nor the unknown name is recorded.
    EXPECT_EQ(tovra_host::melCalls().size(), 4u);
    const auto log = tovra_host::capturedLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "Wrong number of arguments on call to twoArgs.");
    EXPECT_EQ(log[1].text, "Cannot find procedure \"notDeclared\".");
    EXPECT_EQ(log[1].kind, tovra_host::LogLine::Kind::Error);
}

TEST_F(MelSourceTest, BoundProceduresAnswerAndMayFail)
{
    tovra_host::declareMelProcedure("tovraGetCamera", 0);
    tovra_host::declareMelProcedure("mayFail", 1);
    // Binding alone does not declare a procedure.
    tovra_host::bindMelProcedure("bindOnly", [](const std::vector<std::string>&, std::string&) { return MStatus(); });
    EXPECT_FALSE(MGlobal::executeCommand("bindOnly()"));

    tovra_host::bindMelProcedure("tovraGetCamera", [](const std::vector<std::string>&, std::string& result) {
        result = "persp";
        return MStatus(MS::kSuccess);
    });
    tovra_host::bindMelProcedure("mayFail", [](const std::vector<std::string>& args, std::string&) {
        // mayFail is declared with one argument and both calls below pass one, so at(0) finds it.
        return MStatus(args.at(0) == "bad" ? MS::kFailure : MS::kSuccess);
    });
    MString camera;
    ASSERT_TRUE(MGlobal::executeCommand("tovraGetCamera", camera));
    EXPECT_EQ(camera, "persp");
    EXPECT_TRUE(MGlobal::executeCommand("mayFail(\"good\")"));
    EXPECT_FALSE(MGlobal::executeCommand("mayFail(\"bad\")"));
}

} // namespace
