// ox::fs: tests, listings, directory and file changes, locations, the per-user
// folders and the dialogs, all inside a scratch folder made by the test.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/fs.h>

#include "../../core/src/fs_dialog_text.h"
#include "test_util.h"

using ox::String;
using ox::StringVector;
using ox::test::readText;
using ox::test::ScopedEnv;
using ox::test::writeText;
namespace fs = ox::fs;

namespace {

// Checks the file system helpers by acting on a scratch folder through ox::fs and judging the
// result mostly with the standard library, so that a helper is not its own witness. Tests prepare
// files, call one group of helpers, then look at the return value, the disk and, where a failure
// should be reported, the recorded log. Environment variables and the current folder are changed
// through scoped objects, whose lifetime bounds each change. Paths are compared as exact text,
// because slashes and relative prefixes are part of what the helpers promise.
std::string s(const String& t) { return std::string(t.buf(), t.len()); }
String S(const std::string& t) { return String(t.c_str()); }

std::vector<std::string> items(const StringVector& v)
{
    std::vector<std::string> out;
    for (const String& t : v)
        out.push_back(s(t));
    return out;
}

// symlink_status does not follow links, so a dangling link still counts as present. A plain
// exists() would call it gone and hide a leftover.
bool present(const std::string& p) { return std::filesystem::exists(std::filesystem::symlink_status(p)); }

class FsTest : public ::testing::Test {
protected:
    ox::test::ScratchDir tmp;
    std::string at(const std::string& rel) const { return tmp / rel; }
};

} // namespace

TEST_F(FsTest, TestsForFilesAndDirectories)
{
    writeText(at("f.txt"), "x");
    EXPECT_TRUE(fs::isDir(S(tmp.path())));
    EXPECT_FALSE(fs::isFile(S(tmp.path())));
    EXPECT_TRUE(fs::isFile(S(at("f.txt"))));
    EXPECT_FALSE(fs::isDir(S(at("f.txt"))));
    EXPECT_TRUE(fs::exists(S(tmp.path())));
    EXPECT_FALSE(fs::exists(S(at("none"))));
    // An empty path names nothing; it is not taken as the current folder.
    EXPECT_FALSE(fs::isDir(""));
    EXPECT_FALSE(fs::isFile(""));
    // "\" written on Windows still separates.
    EXPECT_TRUE(fs::isFile(S(tmp.path() + "\\f.txt")));
}

TEST_F(FsTest, ListingsAreSortedAndFiltered)
{
    for (const char* f : {"b.png", "a.PNG", "c.txt", "noext"})
        writeText(at(f), "x");
    std::filesystem::create_directory(at("zdir"));
    std::filesystem::create_directory(at("adir"));
    std::filesystem::create_directory_symlink(at("adir"), at("link"));

    const String dir = S(tmp.path());
    // An empty filter list lets every file through, even one without an extension. The folders and
    // the link to a folder are left out, and each entry is the given folder joined with the name.
    EXPECT_EQ(items(fs::listFiles(dir, StringVector())),
              (std::vector<std::string>{at("a.PNG"), at("b.png"), at("c.txt"), at("noext")}));
    // Each matching filter adds the file once more.
    EXPECT_EQ(items(fs::listFiles(dir, StringVector{"png", ".png"})),
              (std::vector<std::string>{at("a.PNG"), at("a.PNG"), at("b.png"), at("b.png")}));
    // Case is ignored both ways: "TXT" finds c.txt here, and "png" found a.PNG above.
    EXPECT_EQ(items(fs::listFiles(dir, StringVector{"TXT"})), (std::vector<std::string>{at("c.txt")}));
    // A link to a folder is listed as a folder, under the link's own name.
    EXPECT_EQ(items(fs::listDirs(dir)), (std::vector<std::string>{at("adir"), at("link"), at("zdir")}));

    // Listing a file or a missing folder gives an empty list, which a caller cannot tell from an
    // empty folder.
    EXPECT_TRUE(fs::listDirs(S(at("c.txt"))).empty());
    EXPECT_TRUE(fs::listFiles(S(at("none")), StringVector()).empty());

    // A relative folder gives relative entries.
    ox::test::ScopedCwd in(tmp.path());
    // The prefix stays as the caller wrote it: "." gives "./adir", not "adir" or an absolute path.
    EXPECT_EQ(items(fs::listDirs(".")), (std::vector<std::string>{"./adir", "./link", "./zdir"}));
    // The current folder holds files at this point, so the empty result shows that "" is not read
    // as ".".
    EXPECT_EQ(items(fs::listFiles("", StringVector())), std::vector<std::string>{});
}

TEST_F(FsTest, MakeAndRemoveDirectories)
{
    ox::test::LogRecorder log;
    // The backslash is turned into a separator and the missing parents are made too, so one call
    // creates a, a/b and a/b/c.
    EXPECT_TRUE(fs::mkDir(S(at("a\\b/c"))));
    EXPECT_TRUE(std::filesystem::is_directory(at("a/b/c")));
    EXPECT_TRUE(fs::mkDir(S(at("a/b")))); // already there
    EXPECT_FALSE(fs::mkDir(""));

    writeText(at("file"), "x");
    EXPECT_FALSE(fs::mkDir(S(at("file"))));
    EXPECT_TRUE(log.messages.empty()); // an existing file is refused silently

    // Here a parent is a regular file, so the system refuses with ENOTDIR. Unlike the silent
    // refusal above, this failure is logged with the path and the reason.
    EXPECT_FALSE(fs::mkDir(S(at("file/sub"))));
    EXPECT_TRUE(log.contains(ox::LogType::Error, "Failed to create dir: " + at("file/sub") + " [err: " +
                                                     std::string(std::strerror(ENOTDIR)) + "]."));

    // Removing what is not there counts as success, since the wanted state already holds; only an
    // empty name is an error.
    EXPECT_TRUE(fs::rmDir(S(at("none"))));
    EXPECT_FALSE(fs::rmDir(""));
    EXPECT_FALSE(fs::rmDir(S(at("file"))));
    EXPECT_TRUE(log.contains(ox::LogType::Error, "rmDir called for file: " + at("file") + "."));
    // Removal is not recursive: a/b still holds c, so it must stay until c has been removed.
    EXPECT_FALSE(fs::rmDir(S(at("a/b")))); // not empty
    EXPECT_TRUE(std::filesystem::is_directory(at("a/b")));
    EXPECT_TRUE(fs::rmDir(S(at("a/b/c"))));
    EXPECT_FALSE(present(at("a/b/c")));

    EXPECT_TRUE(fs::rmFile(S(at("none"))));
    EXPECT_TRUE(fs::rmFile(S(at("file"))));
    EXPECT_FALSE(present(at("file")));
}

TEST_F(FsTest, CopyFile)
{
    writeText(at("src.png"), "source");
    EXPECT_TRUE(fs::copyFile(S(at("src.png")), S(at("dst.png"))));
    EXPECT_EQ(readText(at("dst.png")), "source");

    // An existing destination is replaced; no temporary file stays behind.
    writeText(at("old.png"), "a much longer previous content");
    // The old content is longer than the new, so writing over it without shortening the file would
    // leave a tail that the next check finds.
    EXPECT_TRUE(fs::copyFile(S(at("src.png")), S(at("old.png"))));
    EXPECT_EQ(readText(at("old.png")), "source");
    EXPECT_EQ(items(fs::listFiles(S(tmp.path()), StringVector())),
              (std::vector<std::string>{at("dst.png"), at("old.png"), at("src.png")}));

    // A missing source or a missing target folder fails and keeps what was there.
    EXPECT_FALSE(fs::copyFile(S(at("none.png")), S(at("old.png"))));
    // The missing source must be noticed before the destination is touched, or the old content
    // would be lost.
    EXPECT_EQ(readText(at("old.png")), "source");
    EXPECT_FALSE(fs::copyFile(S(at("src.png")), S(at("nodir/x.png"))));
    EXPECT_FALSE(fs::copyFile(S(at("src.png")), S(tmp.path()))); // onto a directory

    // Names differ in case only: different files on this system.
    EXPECT_TRUE(fs::copyFile(S(at("src.png")), S(at("SRC.PNG"))));
    EXPECT_EQ(readText(at("SRC.PNG")), "source");
}

TEST_F(FsTest, CopyOntoTheSameFileKeepsTheSource)
{
    writeText(at("d/src.png"), "precious");
    std::filesystem::create_symlink(at("d/src.png"), at("d/symlink.png"));
    std::filesystem::create_hard_link(at("d/src.png"), at("d/hardlink.png"));
    std::filesystem::create_symlink(at("d/src.png"), at("d/back.png"));

    struct Case {
        std::string from;
        std::string to;
    };
    // Five ways to name one file twice. Comparing path strings would catch only the first, so the
    // files themselves must be compared; opening the destination for writing would otherwise empty
    // the source.
    const Case cases[] = {
        {at("d/src.png"), at("d/src.png")},
        {at("d/src.png"), at("d/../d/./src.png")}, // another spelling
        {at("d/src.png"), at("d/symlink.png")},
        {at("d/src.png"), at("d/hardlink.png")},
        {at("d/back.png"), at("d/src.png")}, // the source is a link to the destination
    };
    ox::test::LogRecorder log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // A copy onto itself returns true, because the destination already holds the content; the
        // log warning is the only sign.
        EXPECT_TRUE(fs::copyFile(S(c.from), S(c.to)));
        EXPECT_TRUE(log.contains(ox::LogType::Warning, "Cannot copy '" + c.from + "' to itself."));
        EXPECT_EQ(readText(at("d/src.png")), "precious");
    }
    EXPECT_EQ(readText(at("d/hardlink.png")), "precious");
    EXPECT_EQ(readText(at("d/symlink.png")), "precious");
    // The four names are src, symlink, hardlink and back; a fifth entry would be a temporary file
    // left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(at("d")), std::filesystem::directory_iterator()), 4);
}

TEST_F(FsTest, MoveFile)
{
    writeText(at("src.png"), "new");
    writeText(at("dst.png"), "old");
    writeText(at("dst.bak"), "unrelated backup");
    EXPECT_TRUE(fs::moveFile(S(at("src.png")), S(at("dst.png"))));
    EXPECT_EQ(readText(at("dst.png")), "new");
    EXPECT_FALSE(present(at("src.png")));
    // An existing "name.bak" belongs to someone else and stays as it was.
    EXPECT_EQ(readText(at("dst.bak")), "unrelated backup");

    // Failures leave source and destination alone.
    EXPECT_FALSE(fs::moveFile(S(at("none.png")), S(at("dst.png"))));
    EXPECT_EQ(readText(at("dst.png")), "new");
    writeText(at("a.png"), "a");
    // The target folder is missing, so the move fails, and the source must not have been removed
    // by then.
    EXPECT_FALSE(fs::moveFile(S(at("a.png")), S(at("nodir/a.png"))));
    EXPECT_EQ(readText(at("a.png")), "a");
    std::filesystem::create_directory(at("full"));
    writeText(at("full/x"), "x");
    // A folder is not taken as "move into it": the call fails, and both the file and the folder's
    // content stay.
    EXPECT_FALSE(fs::moveFile(S(at("a.png")), S(at("full"))));
    EXPECT_EQ(readText(at("a.png")), "a");
    EXPECT_EQ(readText(at("full/x")), "x");
    // The exact list shows that neither the successful move nor the failed ones left an extra file
    // or backup.
    EXPECT_EQ(items(fs::listFiles(S(tmp.path()), StringVector())),
              (std::vector<std::string>{at("a.png"), at("dst.bak"), at("dst.png")}));
}

TEST_F(FsTest, MoveOntoAnotherNameOfTheSameFile)
{
    // Each variant works in a subfolder of its own name, so links left by one cannot affect the
    // next.
    for (const char* how : {"hard", "sourceLink", "destinationLink", "same"}) {
        SCOPED_TRACE(how);
        const std::string dir = at(how);
        writeText(dir + "/data.png", "content");
        std::string from = dir + "/data.png";
        std::string to = dir + "/data.png";
        if (std::string(how) == "hard") {
            // POSIX rename does nothing when both names are hard links to the same file, and still
            // reports success. A move built on it alone would leave the source name in place.
            std::filesystem::create_hard_link(dir + "/data.png", dir + "/other.png");
            from = dir + "/other.png";
        } else if (std::string(how) == "sourceLink") {
            // Renaming this link over data.png would leave data.png pointing at itself and lose
            // the content, so the real file has to end up under the destination name.
            std::filesystem::create_symlink(dir + "/data.png", dir + "/other.png");
            from = dir + "/other.png";
        } else if (std::string(how) == "destinationLink") {
            std::filesystem::create_symlink(dir + "/data.png", dir + "/other.png");
            to = dir + "/other.png";
        }
        EXPECT_TRUE(fs::moveFile(S(from), S(to)));
        EXPECT_EQ(readText(to), "content");
        // The destination must be the file itself: a link left here would point at a name that the
        // move has taken away.
        EXPECT_FALSE(std::filesystem::is_symlink(to));
        // With "same" there is one name only, and removing the source would delete the content
        // just checked.
        if (from != to) {
            EXPECT_FALSE(present(from));
        }
    }
}

TEST_F(FsTest, Streams)
{
    // The stream helpers take the backslash form as well, so Fopen, Freopen and Frename must all
    // arrive at the same file.
    const String name = S(tmp.path() + "\\stream.bin");
    FILE* f = fs::Fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs::Fwrite("abcdef", 1, 6, f), 6u);
    EXPECT_EQ(fs::Fflush(f), 0);
    EXPECT_EQ(fs::Ftell(f), 6);
    EXPECT_EQ(fs::Fclose(f), 0);

    f = fs::Fopen(name, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs::Fseek(f, 2, SEEK_SET), 0);
    // Zero-filled, so the four bytes read below are followed by a terminator and can be compared
    // as a string.
    char buf[8] = {};
    // Six bytes were written and the position is 2, so a request for 8 returns the remaining 4.
    EXPECT_EQ(fs::Fread(buf, 1, 8, f), 4u);
    EXPECT_STREQ(buf, "cdef");
    // The old stream is closed by the reopening, so f must be replaced by the result. The earlier
    // read had reached the end; reading two bytes again shows a fresh start.
    f = fs::Freopen(name, "rb", f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs::Fread(buf, 1, 2, f), 2u);
    fs::Fclose(f);

    EXPECT_EQ(fs::Fopen(S(at("none/x")), "rb"), nullptr);
    // Mind the two conventions: Frename returns 0 on success, as the C function does, while
    // Fremove returns true.
    EXPECT_EQ(fs::Frename(name, S(at("renamed.bin"))), 0);
    EXPECT_NE(fs::Frename(name, S(at("again.bin"))), 0);
    EXPECT_TRUE(fs::Fremove(S(at("renamed.bin"))));
    EXPECT_FALSE(fs::Fremove(S(at("renamed.bin"))));
}

TEST_F(FsTest, Locations)
{
    String out;
    EXPECT_TRUE(fs::getCurrentDir(out));
    EXPECT_EQ(s(out), std::filesystem::current_path().string());
    EXPECT_EQ(s(fs::currentDir()), s(out));

    {
        ScopedEnv home("HOME", tmp.path());
        EXPECT_TRUE(fs::getHomeDir(out));
        EXPECT_EQ(s(out), tmp.path());
        EXPECT_EQ(s(fs::homeDir()), tmp.path());
    }
    {
        // Without HOME the password database answers.
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_TRUE(fs::getHomeDir(out));
        // The account's home differs between machines, so no exact path can be expected here.
        EXPECT_FALSE(out.isEmpty());
    }

    std::filesystem::create_directory(at("tmp1"));
    std::filesystem::create_directory(at("tmp2"));
    std::filesystem::create_directory(at("tmp3"));
    struct Case {
        std::optional<std::string> tmpVar, tempVar, tmpdirVar;
        std::string expected;
    };
    // TMP, TEMP and TMPDIR are tried in that order, and the first that names an existing folder
    // wins. In the third row TMP is unset and tmp1/x does not exist, so TMPDIR's "tmp3/." is taken
    // and returned as tmp3. When none fits, the answer is /tmp.
    const Case cases[] = {
        {" " + at("tmp1/") + " ", at("tmp2"), at("tmp3"), at("tmp1/")}, // trimmed, then canonical
        {at("missing"), at("tmp2"), at("tmp3"), at("tmp2")},
        {std::nullopt, at("tmp1/x"), at("tmp3/."), at("tmp3")},
        {at("missing"), std::nullopt, std::nullopt, "/tmp"},
    };
    for (const Case& c : cases) {
        // The three objects live for one turn of the loop, so each case starts from the original
        // variables.
        ScopedEnv a("TMP", c.tmpVar), b("TEMP", c.tempVar), d("TMPDIR", c.tmpdirVar);
        EXPECT_TRUE(fs::getTempDir(out));
        EXPECT_EQ(s(out), c.expected);
        EXPECT_EQ(s(fs::tempDir()), c.expected);
    }

    const std::string exe = s(fs::exePath());
    // On Linux this link names the running program, which gives an answer independent of the
    // helper.
    EXPECT_EQ(exe, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(s(fs::exeDir()), std::filesystem::path(exe).parent_path().string());
    EXPECT_EQ(s(fs::appDir()), s(fs::exeDir()));
    EXPECT_EQ(s(fs::resDir()), s(fs::exeDir()));
}

TEST_F(FsTest, UserFolders)
{
    const std::string home = at("home");
    std::filesystem::create_directory(home);
    // Points the home folder into the scratch folder for the whole test, so the folders created
    // below never land in the real one.
    ScopedEnv homeVar("HOME", home);
    String out;

    {
        // An existing folder named by the environment is taken exactly as written.
        std::filesystem::create_directory(at("mine"));
        ScopedEnv user("TOVRA_USER_DIR", at("mine") + "/");
        EXPECT_TRUE(fs::getTovraUserDir(out, false));
        EXPECT_EQ(s(out), at("mine") + "/");
        EXPECT_TRUE(fs::getTovraConfigDir(out, true));
        // The user folder was given with a closing slash, yet the subfolder is joined with a
        // single one.
        EXPECT_EQ(s(out), at("mine/config"));
    }

    ScopedEnv user("TOVRA_USER_DIR", at("missing"));
    ox::test::LogRecorder log;
    // With false nothing is created. The search stops at the missing user folder, so the warning
    // names home/tovra and not the output folder below it.
    EXPECT_FALSE(fs::getTovraOutputDir(out, false));
    EXPECT_TRUE(log.contains(ox::LogType::Warning, "Failed to find tovra user dir: " + home + "/tovra (" +
                                                       std::string(std::strerror(ENOENT)) + ")."));
    EXPECT_FALSE(present(home + "/tovra"));

    // With true both levels are made, first home/tovra and then output; the lookups with false
    // further down rely on them.
    EXPECT_TRUE(fs::getTovraOutputDir(out, true));
    EXPECT_EQ(s(out), home + "/tovra/output");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/tovra/output"));
    EXPECT_FALSE(present(at("missing"))); // the environment's folder is never created

    // The user folder exists by now, so it is the preview folder itself that is missing, and this
    // is logged as an error instead of a warning.
    EXPECT_FALSE(fs::getTovraPreviewDir(out, false));
    EXPECT_TRUE(log.contains(ox::LogType::Error, "Failed to find tovra preview dir: " + home +
                                                     "/tovra/preview (" + std::string(std::strerror(ENOENT)) +
                                                     ")."));
    EXPECT_EQ(s(fs::tovraPreviewDir(true)), home + "/tovra/preview");
    EXPECT_EQ(s(fs::tovraUserDir(false)), home + "/tovra");
    EXPECT_EQ(s(fs::tovraConfigDir(true)), home + "/tovra/config");
    EXPECT_EQ(s(fs::tovraOutputDir(false)), home + "/tovra/output");
    EXPECT_EQ(s(fs::tovraNodeHelpPath(false)), home + "/tovra/nodehelp.html");
    EXPECT_EQ(s(fs::tovraNodeHelpPath(true)), "file://" + home + "/tovra/nodehelp.html");

    // A home that cannot hold the folder: the plain forms fall back to the current directory.
    writeText(at("plainfile"), "x");
    // HOME is now a regular file, so no folder can be created under it. This object is destroyed
    // before homeVar, so the variable is restored step by step in reverse order.
    ScopedEnv badHome("HOME", at("plainfile"));
    EXPECT_FALSE(fs::getTovraPreviewDir(out, true));
    EXPECT_EQ(s(fs::tovraPreviewDir(true)), s(fs::currentDir()));
}

TEST(FsDialogs, HeadlessDialogsAnswerCancel)
{
    // With both variables unset there is no X11 or Wayland display to open a window on; with one,
    // the dialogs could wait for a user.
    ScopedEnv display("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt);
    const StringVector filters{"png", "*.exr"};
    EXPECT_TRUE(fs::browseFile("Open", "", "Images", filters).isEmpty());
    EXPECT_TRUE(fs::saveFile("Save", "", "Images", filters).isEmpty());
    EXPECT_TRUE(fs::browseDir("Folder", "").isEmpty());
    const StringVector files = fs::browseFiles("Open", "", "Images", filters);
    // A cancelled multiple choice is a list with one empty string, not an empty list, so callers
    // must look at the first entry and not at the size.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].isEmpty());
}

TEST(FsDialogs, FilterDescriptionAndPatterns)
{
    // The filters are shown as the caller wrote them, joined by commas; without filters the
    // brackets are left out too.
    EXPECT_EQ(s(fs::impl::dialogDescription("Images", StringVector{"png", "*.exr"})), "Images (png, *.exr)");
    EXPECT_EQ(s(fs::impl::dialogDescription("Images", StringVector())), "Images");
    // "png" and ".png" both become "*.png" and the duplicate is kept, while patterns that already
    // start with a star pass unchanged.
    EXPECT_EQ(items(fs::impl::dialogPatterns(StringVector{"png", ".png", "*.exr", "*"})),
              (std::vector<std::string>{"*.png", "*.png", "*.exr", "*"}));
}
