// Readers of files a user or a scene names refuse what is not a regular file
// before an open can wait: the stat-only test, the open that cannot wait and
// the typed file's read mode, on a FIFO (whose writing end the test keeps
// ready, so a reader that opened it anyway would not hang), a folder and a
// device, against a regular file and a missing one.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <ox/file.h>
#include <ox/fs.h>

#include "../sdk/fifo_files.h"
#include "test_util.h"

using ox::String;
namespace fs = ox::fs;

namespace {

std::string s(const String& t) { return std::string(t.buf(), t.len()); }
String S(const std::string& t) { return String(t.c_str()); }

class RegularFile : public ::testing::Test {
protected:
    ox::test::ScratchDir tmp;
};

TEST_F(RegularFile, OnlyEntriesThatAreNoRegularFileAreRefusedByName)
{
    ox::test::writeText(tmp / "plain.txt", "x");
    fifo_files::WatchedFifo fifo(tmp / "pipe.png");
    ASSERT_TRUE(fifo.made());
    struct Case {
        std::string path;
        const char* kind; // "" when the path is not refused
    };
    const Case cases[] = {
        {tmp / "plain.txt", ""},
        {tmp / "missing.txt", ""},
        {"", ""},
        {fifo.path(), "a FIFO"},
        {tmp.path(), "a folder"},
        {"/dev/null", "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string refusal = s(fs::nonRegularFileError(S(c.path)));
        if (*c.kind == '\0') {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal, "'" + c.path + "' is not a regular file but " + c.kind + "; it is not read.");
        }
    }
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(RegularFile, TheOpenThatCannotWaitRefusesAFifoAndReadsAFile)
{
    ox::test::writeText(tmp / "plain.txt", "content");
    fifo_files::WatchedFifo fifo(tmp / "pipe.kfa");
    ASSERT_TRUE(fifo.made());

    String error("stale");
    EXPECT_EQ(fs::FopenRegular(S(fifo.path()), &error), nullptr);
    EXPECT_NE(s(error).find("is not a regular file but a FIFO"), std::string::npos) << s(error);
    EXPECT_EQ(fs::FopenRegular(S(tmp / "missing.txt"), &error), nullptr);
    EXPECT_EQ(s(error), "") << "a missing file is the caller's to report";

    // Reads block again once open: the whole content comes back.
    std::FILE* f = fs::FopenRegular(S(tmp / "plain.txt"), &error);
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 7u);
    EXPECT_EQ(std::string(buffer), "content");
    std::fclose(f);
    // Its descriptor went through an open of its own: the FIFO had no reader
    // apart from the test's, which the count leaves out.
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(RegularFile, ATypedFileReadsNoFifoButWritesAsBefore)
{
    fifo_files::WatchedFifo fifo(tmp / "pipe.kfx");
    ASSERT_TRUE(fifo.made());
    ox::File file;
    EXPECT_FALSE(file.openReadBinary(S(fifo.path())));
    EXPECT_NE(s(file.error()).find("is not a regular file but a FIFO"), std::string::npos) << s(file.error());
    EXPECT_FALSE(file.openReadText(S(tmp.path())));
    EXPECT_NE(s(file.error()).find("a folder"), std::string::npos) << s(file.error());
    EXPECT_EQ(fifo.opens(), 0);

    ASSERT_TRUE(file.openWriteText(S(tmp / "out.txt")));
    EXPECT_TRUE(file.write(String("abc")));
    EXPECT_TRUE(file.close());
    ASSERT_TRUE(file.openReadText(S(tmp / "out.txt")));
    EXPECT_TRUE(file.ok());
    EXPECT_EQ(s(file.read()), "abc");
}

} // namespace
