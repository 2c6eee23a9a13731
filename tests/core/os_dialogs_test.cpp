#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <ox/os.h>

#include "test_util.h"

namespace {

using ox::String;
namespace os = ox::os;
using Rgb = ox::math::RgbT<double>;

// Runs every test with a known session: no display, or a display served by a
// stand-in dialog program that logs its arguments and answers as told.
class OsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // A "zenity" that records its arguments one per line and prints the answer.
    void useFakeZenity(const std::string& output, int exitCode)
    {
        const std::string script = dir + "/zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OX_FAKE_ARGS\"\n"
                                 "printf '%s\\n' \"$OX_FAKE_OUT\"\n"
                                 "exit \"$OX_FAKE_RC\"\n";
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        ::setenv("PATH", dir.c_str(), 1);
        ::setenv("DISPLAY", ":ox-test", 1);
        ::setenv("OX_FAKE_OUT", output.c_str(), 1);
        ::setenv("OX_FAKE_RC", std::to_string(exitCode).c_str(), 1);
        ::setenv("OX_FAKE_ARGS", argsFile.c_str(), 1);
        ::unlink(argsFile.c_str());
    }

    std::vector<std::string> fakeArgs() const
    {
        std::ifstream in(argsFile);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    // The session starts without a display; every variable a test sets is put back.
    using ScopedEnv = ox::test::ScopedEnv;
    ScopedEnv m_display{"DISPLAY", std::nullopt};
    ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv m_path{"PATH"}, m_fakeOut{"OX_FAKE_OUT"}, m_fakeRc{"OX_FAKE_RC"}, m_fakeArgs{"OX_FAKE_ARGS"};
    ox::test::ScratchDir scratch;
    const std::string dir = scratch.path();
    const std::string argsFile = scratch / "args.txt";
};

TEST_F(OsDialogsTest, WithoutDisplayEveryDialogCancels)
{
    bool cancelled = false;
    os::infoBox("t", "m");
    os::errorBox("t", "m");
    os::warningBox("t", "m");
    EXPECT_FALSE(os::okCancelBox("t", "m", true));
    EXPECT_FALSE(os::yesNoBox("t", "m", true));
    EXPECT_FALSE(os::yesNoCancelBox("t", "m", true, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(os::inputBox("t", "m", "preset"), String());
    const Rgb initial(0.25, 2.0, -0.5);
    const Rgb chosen = os::chooseColor("t", initial);
    EXPECT_EQ(chosen.r, initial.r);
    EXPECT_EQ(chosen.g, initial.g);
    EXPECT_EQ(chosen.b, initial.b);
}

TEST_F(OsDialogsTest, YesNoCancelAnswers)
{
    struct Case {
        const char* output;
        int exitCode;
        bool result;
        bool cancelled;
    };
    const Case cases[] = {
        {"", 0, true, false},   // Yes
        {"No", 1, false, false}, // the extra button
        {"", 1, false, true},   // Cancel
        {"", 5, false, true},   // closed some other way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + std::string("/") + std::to_string(c.exitCode));
        useFakeZenity(c.output, c.exitCode);
        bool cancelled = !c.cancelled;
        EXPECT_EQ(os::yesNoCancelBox("Save?", "Save changes", true, &cancelled), c.result);
        EXPECT_EQ(cancelled, c.cancelled);
        useFakeZenity(c.output, c.exitCode);
        cancelled = !c.cancelled;
        EXPECT_EQ(os::questionBox("Save?", "Save changes", os::DialogType::YesNoCancel, true, &cancelled), c.result);
        EXPECT_EQ(cancelled, c.cancelled);
    }
}

TEST_F(OsDialogsTest, TextsArriveAsSingleArguments)
{
    useFakeZenity("", 0);
    EXPECT_TRUE(os::okCancelBox("It's \"quoted\"", "line one; rm -rf $HOME", false));
    const std::vector<std::string> args = fakeArgs();
    auto has = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) != args.end(); };
    EXPECT_TRUE(has("--title=It's \"quoted\""));
    EXPECT_TRUE(has("--text=line one; rm -rf $HOME"));
    EXPECT_TRUE(has("--default-cancel"));
    EXPECT_TRUE(has("--no-markup"));
}

TEST_F(OsDialogsTest, UnknownQuestionTypeShowsNothing)
{
    useFakeZenity("", 0);
    bool cancelled = false;
    EXPECT_FALSE(os::questionBox("t", "m", static_cast<os::DialogType>(3), true, &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(fakeArgs().empty());
}

TEST_F(OsDialogsTest, InputBoxReturnsEnteredText)
{
    useFakeZenity("entered text", 0);
    EXPECT_EQ(os::inputBox("t", "m", "preset"), String("entered text"));
    std::vector<std::string> args = fakeArgs();
    EXPECT_NE(std::find(args.begin(), args.end(), "--entry-text=preset"), args.end());
    useFakeZenity("ignored", 1);
    EXPECT_EQ(os::inputBox("t", "m", "preset"), String());
}

TEST_F(OsDialogsTest, ChosenColourBytesBecomeChannels)
{
    struct Case {
        const char* output;
        Rgb expected;
    };
    const Case cases[] = {
        {"rgb(255,128,0)", Rgb(1.0, 128 / 255.0, 0.0)},
        {"#ff8000", Rgb(1.0, 128 / 255.0, 0.0)},
        {"rgba(10,20,30,0.5)", Rgb(10 / 255.0, 20 / 255.0, 30 / 255.0)},
        // Dark colours stay dark: bytes of 0 and 1 are bytes too.
        {"rgb(1,0,1)", Rgb(1 / 255.0, 0.0, 1 / 255.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        useFakeZenity(c.output, 0);
        const Rgb got = os::chooseColor("Pick", Rgb(0.5, 0.5, 0.5));
        EXPECT_DOUBLE_EQ(got.r, c.expected.r);
        EXPECT_DOUBLE_EQ(got.g, c.expected.g);
        EXPECT_DOUBLE_EQ(got.b, c.expected.b);
    }
    // The starting colour is offered as the nearest bytes, halves rounded up.
    useFakeZenity("", 1);
    const Rgb initial(0.1, 0.5, 1.0);
    const Rgb got = os::chooseColor("Pick", initial);
    EXPECT_EQ(got.r, initial.r);
    EXPECT_EQ(got.g, initial.g);
    EXPECT_EQ(got.b, initial.b);
    const std::vector<std::string> args = fakeArgs();
    EXPECT_NE(std::find(args.begin(), args.end(), "--color=#1a80ff"), args.end());
}

} // namespace
