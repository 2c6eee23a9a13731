// ox::fs::FileReplacement and replaceFile: a file is replaced whole or not at
// all, with no temporary file left behind either way.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/error.h>
#include <ox/file.h>
#include <ox/fs.h>

#include "file_size_limit.h"
#include "test_util.h"

using ox::String;
using ox::test::readText;
using ox::test::writeText;
namespace fs = ox::fs;

namespace {

// Runs whole-file replacement against real files in a scratch folder and then compares content,
// permission bits and the folder's listing. A FileReplacement is used in a fixed order: construct
// it, write through it or to the file at temporaryPath(), then commit; leaving scope or calling
// discard() first keeps the target as it was. Comparing entries() with an exact list is what shows
// that no temporary file stays behind. Failures are provoked by a file size limit, by paths that
// cannot be written and by targets of the wrong kind. TargetFile and writeTargetFile add the
// refusal rules and follow links, while replaceFile puts a new file in place of a link.
String S(const std::string& t) { return String(t.c_str()); }

// Every entry of a folder, hidden ones included.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted to compare with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
}

mode_t currentUmask()
{
    // The mask can only be read by setting it, so it is put to 0 and restored at once. A file made
    // by another thread between the two calls would get wider permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class FileReplacementTest : public ::testing::Test {
protected:
    ox::test::ScratchDir tmp;
    std::string at(const std::string& rel) const { return tmp / rel; }
};

mode_t modeOf(const std::string& path)
{
    // lstat looks at a link itself instead of the file behind it. A missing path gives 0, which
    // fails the comparisons with 0600 or 0640 instead of reading an unfilled struct.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(FileReplacementTest, ReplacesTheTargetWholeKeepingItsPermissions)
{
    writeText(at("image.png"), "old content");
    ::chmod(at("image.png").c_str(), 0600);
    const std::string content(100000, 'n');
    // Starting from a non-empty text shows that success clears the caller's error string.
    String error("stale");
    ASSERT_TRUE(fs::replaceFile(S(at("image.png")), content.data(), content.size(), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(readText(at("image.png")), content);
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"image.png"});
    EXPECT_EQ(modeOf(at("image.png")), 0600u);
    ::chmod(at("image.png").c_str(), 0640);
    // A second mode rules out a replacement that gives every file 0600, which the first check
    // alone would accept.
    ASSERT_TRUE(fs::replaceFile(S(at("image.png")), "x", 1));
    EXPECT_EQ(modeOf(at("image.png")), 0640u);

    // A new file, and an empty one, get the permissions of a new file.
    ASSERT_TRUE(fs::replaceFile(S(at("new.txt")), "", 0));
    EXPECT_TRUE(std::filesystem::is_regular_file(at("new.txt")));
    EXPECT_EQ(std::filesystem::file_size(at("new.txt")), 0u);
    // With a umask of 022 this is 0666 & ~022 = 0644.
    EXPECT_EQ(modeOf(at("new.txt")), 0666 & ~currentUmask());
}

TEST_F(FileReplacementTest, ABareNameIsWrittenInTheCurrentFolder)
{
    // A bare name has no folder part, so the temporary file must go in the current folder. Making
    // that the scratch folder lets entries() see anything left there.
    ox::test::ScopedCwd cwd(tmp.path());
    ASSERT_TRUE(fs::replaceFile("bare.txt", "abc", 3));
    EXPECT_EQ(readText(at("bare.txt")), "abc");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"bare.txt"});
}

TEST_F(FileReplacementTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    writeText(at("keep.bin"), "the previous image");
    // At 64 KiB the content is sixteen times the 4096 byte limit below, so the write has to stop
    // part way.
    const std::string content(64 * 1024, 'x');
    String error;
    // Declared outside the block so that the result outlives the limit object, whose scope covers
    // only the replacement and not the checks after it.
    bool done = true;
    {
        ox::test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        done = fs::replaceFile(S(at("keep.bin")), content.data(), content.size(), &error);
    }
    EXPECT_FALSE(done);
    // rfind with position 0 is a "starts with" test: only our part of the message is fixed, and
    // the system's reason after the colon is left open.
    EXPECT_EQ(std::string(error.buf()).rfind("Cannot write '" + at("keep.bin") + "': ", 0), 0u) << error.buf();
    EXPECT_EQ(readText(at("keep.bin")), "the previous image");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"keep.bin"});
}

TEST_F(FileReplacementTest, AWriterByNameFailingAtCloseIsNotCommitted)
{
    // The typed file buffers its output: the failure shows only at close.
    writeText(at("state.kfi"), "old state");
    {
        fs::FileReplacement out(S(at("state.kfi")));
        ASSERT_TRUE(out.ok()) << out.error().buf();
        // Declared after the replacement, so it is destroyed first: the typed file is done with
        // the temporary file before the replacement drops it.
        ox::File file;
        ASSERT_TRUE(file.open(out.temporaryPath(), ox::File::Write, ox::File::Binary));
        const std::string content(64 * 1024, 'k');
        bool closed = true;
        {
            ox::test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            // The result is left unchecked because buffered bytes may be accepted here; close() is
            // the call that must report the failure.
            file.write(content.data(), content.size(), ox::Compression::None);
            closed = file.close();
        }
        EXPECT_FALSE(closed);
        // The caller drops the replacement instead of committing it.
    }
    EXPECT_EQ(readText(at("state.kfi")), "old state");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"state.kfi"});

    // The same writer succeeding is committed over the target.
    fs::FileReplacement out(S(at("state.kfi")));
    ox::File file;
    ASSERT_TRUE(file.open(out.temporaryPath(), ox::File::Write, ox::File::Binary));
    ASSERT_TRUE(file.write("new state", 9, ox::Compression::None));
    ASSERT_TRUE(file.close());
    // The commit comes after a successful close(), since bytes still in the writer's buffer would
    // otherwise be missing from the file put in place.
    ASSERT_TRUE(out.commit()) << out.error().buf();
    // An empty path after the commit tells the caller that there is no temporary file left to
    // write to.
    EXPECT_TRUE(out.temporaryPath().isEmpty());
    EXPECT_EQ(readText(at("state.kfi")), "new state");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"state.kfi"});
}

TEST_F(FileReplacementTest, ADroppedOrDiscardedReplacementChangesNothing)
{
    writeText(at("a.txt"), "A");
    {
        fs::FileReplacement out(S(at("a.txt")));
        ASSERT_TRUE(out.write("partial", 7));
        // Shows that the temporary file really exists before the scope ends, so the listing below
        // proves a removal and not that nothing was ever made.
        EXPECT_TRUE(std::filesystem::exists(out.temporaryPath().buf()));
    }
    EXPECT_EQ(readText(at("a.txt")), "A");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"a.txt"});

    fs::FileReplacement out(S(at("a.txt")));
    ASSERT_TRUE(out.write("partial", 7));
    out.discard();
    // A discarded replacement cannot be committed later. As the object is still alive at the
    // listing below, it is discard() that removed the file and not the destructor.
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(readText(at("a.txt")), "A");
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(FileReplacementTest, UnwritablePlacesFailWithTheirReason)
{
    struct Case {
        std::string path;
        std::string message;
        // The refusals for an empty name and for a closing slash are decided without a system
        // call's error, so callers can tell them from ENOENT by the 0.
        int code; // the system's error number, 0 for a refusal of our own
    } cases[] = {
        {at("missing/folder/x.png"), "Cannot create a temporary file beside '" + at("missing/folder/x.png") + "': ",
            ENOENT},
        {"", "Cannot write a file without a name.", 0},
        {at("dir/"), "Cannot write '" + at("dir/") + "': it names a folder.", 0},
    };
    std::filesystem::create_directories(at("dir"));
    for (const Case& c : cases) {
        fs::FileReplacement out(S(c.path));
        EXPECT_FALSE(out.ok());
        EXPECT_FALSE(out.write("x", 1));
        EXPECT_FALSE(out.commit());
        // The error is read after the failed write() and commit(), so the first reason has to
        // survive the calls that follow it.
        EXPECT_EQ(std::string(out.error().buf()).rfind(c.message, 0), 0u) << out.error().buf();
        EXPECT_EQ(out.errorCode(), c.code) << out.error().buf();
    }
    // Renaming over a folder fails at commit and removes the temporary file.
    fs::FileReplacement out(S(at("dir")));
    // Without the closing slash the name looks like a file's, so opening and writing succeed
    // beside the folder and only the rename finds out.
    ASSERT_TRUE(out.write("x", 1));
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(std::string(out.error().buf()).rfind("Cannot replace '" + at("dir") + "': ", 0), 0u)
        << out.error().buf();
    EXPECT_EQ(out.errorCode(), EISDIR);
    // The object is still in scope, so the failed commit itself must have removed the temporary
    // file.
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"dir"});
}

TEST_F(FileReplacementTest, ALinkIsReplacedNotFollowed)
{
    std::filesystem::create_directories(at("real"));
    writeText(at("real/notes.txt"), "keep me");
    ::chmod(at("real/notes.txt").c_str(), 0600);
    std::filesystem::create_symlink(at("real/notes.txt"), at("link.png"));
    ASSERT_TRUE(fs::replaceFile(S(at("link.png")), "new", 3));
    EXPECT_FALSE(std::filesystem::is_symlink(at("link.png")));
    EXPECT_EQ(readText(at("link.png")), "new");
    // The file behind the link has 0600, but the new file gets a new file's permissions: the mode
    // is not taken through the link.
    EXPECT_EQ(modeOf(at("link.png")), 0666 & ~currentUmask());
    EXPECT_EQ(readText(at("real/notes.txt")), "keep me");
    EXPECT_EQ(modeOf(at("real/notes.txt")), 0600u);
    EXPECT_EQ(entries(at("real")), std::vector<std::string>{"notes.txt"});

    // A dangling link makes nothing where it points.
    std::filesystem::create_symlink("real/later.exr", at("later.exr"));
    // The link's text is relative to its own folder, so following it would have made
    // real/later.exr, which the last check rules out.
    ASSERT_TRUE(fs::replaceFile(S(at("later.exr")), "made", 4));
    EXPECT_FALSE(std::filesystem::is_symlink(at("later.exr")));
    EXPECT_EQ(readText(at("later.exr")), "made");
    EXPECT_FALSE(std::filesystem::exists(at("real/later.exr")));
}

// A write that follows links replaces the file at the end of the chain: the
// links stay, the file keeps its permissions, and a link whose file is gone
// makes that file. A loop of links is followed a bounded number of times.
TEST_F(FileReplacementTest, AWriteThroughLinksReplacesTheFileTheyEndAt)
{
    std::filesystem::create_directories(at("real"));
    writeText(at("real/notes.txt"), "keep me");
    ::chmod(at("real/notes.txt").c_str(), 0600);
    // The chain mixes both kinds of link: second.txt holds an absolute path, first.txt a relative
    // one. The relative one must be resolved against the link's folder, as the test's current
    // folder is elsewhere.
    std::filesystem::create_symlink("real/notes.txt", at("first.txt"));
    std::filesystem::create_symlink(at("first.txt"), at("second.txt"));
    const String end = fs::resolveLinks(S(at("second.txt")));
    EXPECT_EQ(std::string(end.buf()), at("real/notes.txt"));
    // Following links is a separate step before the write: given second.txt itself, replaceFile
    // would have replaced the link.
    ASSERT_TRUE(fs::replaceFile(end, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(at("second.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(at("first.txt")));
    EXPECT_EQ(readText(at("second.txt")), "new");
    EXPECT_EQ(modeOf(at("real/notes.txt")), 0600u);
    EXPECT_EQ(entries(at("real")), std::vector<std::string>{"notes.txt"});

    std::filesystem::create_symlink("real/later.exr", at("later.exr"));
    EXPECT_EQ(std::string(fs::resolveLinks(S(at("later.exr"))).buf()), at("real/later.exr"));
    // A path that is no link comes back unchanged, so resolveLinks can be called on any target
    // first.
    EXPECT_EQ(std::string(fs::resolveLinks(S(at("real/notes.txt"))).buf()), at("real/notes.txt"));

    std::filesystem::create_symlink("loop.b", at("loop.a"));
    std::filesystem::create_symlink("loop.a", at("loop.b"));
    // Each link names the other, so there is no end to find; the call must still return, and with
    // a path inside the loop.
    const String looped = fs::resolveLinks(S(at("loop.a")));
    EXPECT_TRUE(std::filesystem::is_symlink(std::string(looped.buf()))) << "the chain ends, at one of its links";
}

// The rule of every file the product writes: what is no regular file, or a
// link to one, and whatever lies in a system folder is refused before any
// temporary file is made; a link to a regular file is written through.
TEST_F(FileReplacementTest, ATargetFileKeepsTheRuleOfEveryWrittenFile)
{
    // Nothing reads from this FIFO, so code that opened it for writing in the ordinary way would
    // wait and hang the test. The refusal has to come from looking at the entry first.
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(at("pipe"), at("to-pipe"));
    std::filesystem::create_directories(at("dir"));
    std::filesystem::create_symlink("/dev/tovra-none", at("into-dev"));
    std::filesystem::create_symlink("loop.b", at("loop.a"));
    std::filesystem::create_symlink("loop.a", at("loop.b"));
    struct Case {
        std::string path;
        std::string problem;
        // Only asked, never written: a fault here would leave a file in the
        // machine's own system folder.
        bool systemFolder = false;
    };
    // The problem is a bare phrase without path or full stop, and TargetFile builds the sentence
    // around it. The path with ".." shows that the folder is judged after resolving:
    // /proc/self/../tovra-none lies in /proc.
    const Case cases[] = {
        {at("pipe"), "it exists and is not a regular file but a FIFO"},
        {at("to-pipe"), "it exists and is not a regular file but a FIFO"},
        {at("dir"), "it is a folder"},
        {at("into-dev"), "it lies in the system folder /dev", true},
        {at("loop.a"), "it is a loop of links"},
        {"/dev/tovra-none", "it lies in the system folder /dev", true},
        {"/proc/self/../tovra-none", "it lies in the system folder /proc", true},
        {"/sys/tovra-none", "it lies in the system folder /sys", true},
    };
    // Taken after the pipes, links and folder are made, so a later difference can only come from
    // the refused writes.
    const std::vector<std::string> before = entries(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(std::string(fs::writeTargetProblem(S(c.path)).buf()), c.problem);
        if (c.systemFolder)
            continue;
        fs::TargetFile file(S(c.path));
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(std::string(file.error().buf()), "Cannot write '" + c.path + "': " + c.problem + ".");
        // No temporary path means that the refusal came before anything was created, and commit()
        // must then fail as well.
        EXPECT_TRUE(file.temporaryPath().isEmpty());
        EXPECT_FALSE(file.commit());
        String error;
        EXPECT_FALSE(fs::writeTargetFile(S(c.path), "x", 1, &error));
        // The one-call form must give the same words as the object, so callers of either can show
        // the same message.
        EXPECT_EQ(error, file.error());
        EXPECT_EQ(entries(tmp.path()), before);
    }

    std::filesystem::create_directories(at("real"));
    writeText(at("real/notes.txt"), "keep me");
    ::chmod(at("real/notes.txt").c_str(), 0600);
    std::filesystem::create_symlink("real/notes.txt", at("link.png"));
    EXPECT_TRUE(fs::writeTargetProblem(S(at("link.png"))).isEmpty());
    // Unlike replaceFile on a link, this keeps link.png and replaces real/notes.txt, whose 0600
    // carries over to the new content.
    ASSERT_TRUE(fs::writeTargetFile(S(at("link.png")), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(at("link.png")));
    EXPECT_EQ(readText(at("real/notes.txt")), "new");
    EXPECT_EQ(modeOf(at("real/notes.txt")), 0600u);
    EXPECT_EQ(entries(at("real")), std::vector<std::string>{"notes.txt"});
}

// A file the system stops short, as on a full disk, records the system's
// reason for the writer's message, never the "Success" of errno 0.
TEST_F(FileReplacementTest, AFileStoppedByTheFileSizeLimitRecordsTheSystemsReason)
{
    // Declared before the file, so the limit still holds when the file is closed or destroyed.
    ox::test::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.active());
    ox::File file;
    ASSERT_TRUE(file.open(S(at("big.txt")), ox::File::Write, ox::File::Binary));
    const std::string big(1 << 20, 'x');
    // Clears any earlier error, so the code read below can only come from this write or close.
    ox::os::clearCurrentError();
    const bool written = file.write(String(big.c_str()));
    const bool closed = file.close();
    // Buffering decides which of the two calls meets the limit, so it is enough that one of them
    // fails.
    EXPECT_FALSE(written && closed);
    // Read after close(), so closing the file must not wipe the reason that the failed write
    // recorded.
    EXPECT_EQ(ox::os::currentErrorCode(), EFBIG);
    EXPECT_EQ(std::string(ox::os::currentErrorMessage().buf()), "File too large");
}

} // namespace
