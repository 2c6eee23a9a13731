/*
 * Launches real programs through os::execV and checks what the caller sees: the return value, the
 * recorded error and whether a child is left. Scripts report back through a file whose path they
 * get in the variable OUT, and outputLines reads that file. The tests after the launches cover
 * openPath's failure report, the machine name, the locale and the language fallback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ox/error.h>
#include <ox/os.h>
#include <ox/string_vector.h>

#include "test_util.h"

namespace {

using ox::String;
using ox::StringVector;
namespace os = ox::os;

// The member order matters: dir and out are initialised from scratch, so scratch has to be
// declared before them.
class OsProcessTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a scratch folder.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // A file that does not exist yet gives an empty list, which the detached test relies on while
    // it polls.
    std::vector<std::string> outputLines() const
    {
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    StringVector outEnv() const { return {String(("OUT=" + out).c_str())}; }

    ox::test::ScratchDir scratch;
    const std::string dir = scratch.path();
    const std::string out = scratch / "out.txt";
};

TEST_F(OsProcessTest, WaitingLaunchReturnsExitCode)
{
    struct Case {
        const char* program;
        StringVector args;
        ox::i64 expected;
    };
    // A child ended by a signal reports 128 plus the signal number: the shell kills itself with
    // signal 9, which gives 137.
    const Case cases[] = {
        {"/bin/true", {}, 0},
        {"/bin/false", {}, 1},
        {"/bin/sh", {"-c", "exit 3"}, 3},
        {"/bin/sh", {"-c", "exit 255"}, 255},
        {"/bin/sh", {"-c", "kill -9 $$"}, 128 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(os::execV(c.program, c.args, true, os::env()), c.expected);
        // A successful launch records its name too, with code 0. The program's own exit code, such
        // as 3, does not count as an error.
        EXPECT_EQ(os::currentErrorCaller(), String("execV"));
        EXPECT_EQ(os::currentErrorCode(), 0);
    }
    // A waiting launch reaps its child: nothing is left to wait for.
    int status = 0;
    // With WNOHANG a running child would give 0 and a finished one its pid; only a process without
    // children gets -1 and ECHILD.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(OsProcessTest, ArgumentsArriveIntact)
{
    // The "sh" after the script becomes $0, so "$@" starts at "two words". Each argument is
    // printed in brackets on its own line: an empty one shows as [], and one that was split or
    // dropped changes the list.
    const StringVector args = {"-c", "for a in \"$@\"; do printf '%s\\n' \"[$a]\"; done > \"$OUT\"", "sh",
                               "two words", "\"double\" quoted", "it's", "", "$HOME;|&", "back\\slash",
                               "gr\xC3\xBC\xC3\x9F"};
    ASSERT_EQ(os::execV("/bin/sh", args, true, outEnv()), 0);
    const std::vector<std::string> expected = {"[two words]", "[\"double\" quoted]", "[it's]", "[]",
                                               "[$HOME;|&]", "[back\\slash]", "[gr\xC3\xBC\xC3\x9F]"};
    EXPECT_EQ(outputLines(), expected);
}

TEST_F(OsProcessTest, EnvironmentIsExactlyTheGivenListWithoutQtVariables)
{
    StringVector envList = outEnv();
    // The prefix QT_ is removed in any mix of case. QTX and XQT_ come close to it and must stay.
    for (const char* e : {"OX_KEEP=a b=c", "QTX=1", "XQT_=2", "QT_A=1", "qt_b=2", "Qt_C=3", "qT_d=4"})
        envList.push_back(e);
    // env is called by its full path because the given list holds no PATH.
    ASSERT_EQ(os::execV("/bin/sh", {"-c", "/usr/bin/env > \"$OUT\""}, true, envList), 0);
    const std::vector<std::string> lines = outputLines();
    std::vector<std::string> names;
    for (const std::string& line : lines)
        names.push_back(line.substr(0, line.find('=')));
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("OX_KEEP"));
    EXPECT_TRUE(has("QTX"));
    EXPECT_TRUE(has("XQT_"));
    for (const char* n : {"QT_A", "qt_b", "Qt_C", "qT_d", "HOME", "PATH"})
        EXPECT_FALSE(has(n)) << n;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OX_KEEP=a b=c"), lines.end());
}

TEST_F(OsProcessTest, MissingProgramReturnsSystemCode)
{
    // A detached launch also has to report that the program could not be started. ENOENT could
    // equally be a program's exit code, so the recorded error code is what tells the two apart.
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(os::execV("/ox/no/such/program", {}, wait, os::env()), ENOENT);
        EXPECT_EQ(os::currentErrorCode(), ENOENT);
        EXPECT_EQ(os::currentErrorCaller(), String("execV"));
        EXPECT_FALSE(os::currentErrorMessage().isEmpty());
    }
    // Not a program: the folder is refused with the system's code.
    EXPECT_EQ(os::execV("/tmp", {}, true, os::env()), EACCES);
}

TEST_F(OsProcessTest, DetachedLaunchRunsAndLeavesNoChild)
{
    EXPECT_EQ(os::execV("/bin/sh", {"-c", "echo started > \"$OUT\""}, false, outEnv()), 0);
    // The program was handed to the system: the caller has no child to reap.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The launch returns before the script has written, so this polls for up to 500 * 10 ms = 5 s
    // and stops at the first line.
    for (int i = 0; i < 500 && outputLines().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(outputLines(), std::vector<std::string>{"started"});
}

TEST_F(OsProcessTest, OpenPathOfMissingFileFails)
{
    // The old text shows that a failure replaces the message instead of leaving it alone.
    String error("stale");
    EXPECT_FALSE(os::openPath(String((dir + "\\no such file.txt").c_str()), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, String("stale"));
    EXPECT_EQ(os::currentErrorCaller(), String("openPath"));
    EXPECT_EQ(os::currentErrorCode(), ENOENT);
}

TEST(OsMachineTest, MachineNameAndLocale)
{
    const String name = os::machineName();
    EXPECT_FALSE(name.isEmpty());
    // Zeroed and passed one byte short, so the name is terminated even if gethostname cuts it off.
    char expected[256] = {};
    if (::gethostname(expected, sizeof expected - 1) == 0 && expected[0] != '\0') {
        EXPECT_EQ(name, String(expected));
    }
    EXPECT_EQ(os::currentLocale(), String("en"));
}

TEST(OsMachineTest, LocalizedItemFallsBack)
{
    // The lookup tries the language asked for, then "en", then gives an empty string. With only
    // "de" present, "fr" finds nothing; once "en" is added, it gets "Colour".
    ox::ds::HashMap<String, String> items;
    EXPECT_EQ(os::localizedItem(items, "fr"), String());
    items[String("de")] = String("Farbe");
    EXPECT_EQ(os::localizedItem(items, "fr"), String());
    EXPECT_EQ(os::localizedItem(items, "de"), String("Farbe"));
    items[String("en")] = String("Colour");
    EXPECT_EQ(os::localizedItem(items, "fr"), String("Colour"));
    EXPECT_EQ(os::localizedItem(items, "de"), String("Farbe"));
    EXPECT_EQ(os::localizedItem(items, ""), String("Colour"));
}

} // namespace
