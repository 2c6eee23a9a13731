// ox::Path: normal and canonical forms, joining, parts, extensions and the query.

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/path.h>

#include "test_util.h"

using ox::Path;
using ox::String;
using ox::StringVector;

namespace {

std::string s(const String& t) { return std::string(t.buf(), t.len()); }

// Taken at run time because the canonical form of a relative path depends on where the tests are
// started.
std::string cwd() { return std::filesystem::current_path().string(); }

} // namespace

TEST(PathText, Normalize)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Blanks at both ends go, backslashes become slashes and runs of separators shrink to one. A
    // run at the very start is the exception: two or more become exactly two, so "///a" gives
    // "//a" and still reads as a UNC text. The long-path prefix is kept as ordinary text; only
    // canonical removes it.
    const Case cases[] = {
        {" \tC:/a//b\\\\\\c/ \r\n", "C:/a/b/c/"}, // separators collapse, the trailing one stays
        {"//srv//share", "//srv/share"},         // a UNC text keeps exactly two
        {"\\\\srv\\share\\x", "//srv/share/x"},
        {"///a", "//a"},
        {"a\\b/../c", "a/b/../c"}, // "." and ".." are left alone
        {"./A/./B", "./A/./B"},
        {"\\", "/"},
        {"/", "/"},
        {"\\\\?\\C:\\x", "//?/C:/x"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(Path::normalize(c.in)), c.out) << "'" << c.in << "'";
}

TEST(PathText, Join)
{
    struct Case {
        std::vector<const char*> parts;
        const char* out;
    };
    // Each seam gets exactly one separator, whatever the parts bring along: "a//" and "//b" give
    // "a/b". A later part that starts with a separator does not restart the path, so "/tex/" lands
    // below "C:/". A part of blanks counts as empty, and ".." is kept, since joining only works on
    // text.
    const Case cases[] = {
        {{"C:\\", "/tex/", "a.png"}, "C:/tex/a.png"},
        {{"\\\\?\\", "C:\\x"}, "//?/C:/x"}, // a bare prefix takes the next part as it is
        {{"//", "srv/share"}, "//srv/share"},
        {{"\\\\?\\UNC\\", "srv\\s"}, "//?/UNC/srv/s"},
        {{"", "a", "", " ", "b"}, "a/b"}, // empty parts leave no trace
        {{"/", "usr", "lib/"}, "/usr/lib/"},
        {{"//srv", "share", "f.txt"}, "//srv/share/f.txt"},
        {{"a//", "//b"}, "a/b"},
        {{"x", ".."}, "x/.."},
        {{}, ""},
    };
    for (const Case& c : cases) {
        StringVector parts;
        for (const char* p : c.parts)
            parts.push_back(p);
        EXPECT_EQ(s(Path::join(parts)), c.out) << s(parts.join(","));
    }
    EXPECT_EQ(s(Path::join(String("a"), "b.png")), "a/b.png");
    EXPECT_EQ(s(Path::join(String("a\\"), String("\\b"))), "a/b");
}

TEST(PathText, RootsAndRelativity)
{
    struct Case {
        const char* in;
        bool rel;
        const char* root;
        bool isRoot;
    };
    // "C:a" names a drive without a root, so it is neither relative nor rooted. The root of a UNC
    // path includes the share, which makes "//srv/share" a root in itself, and "//srv" is one even
    // without a share.
    const Case cases[] = {
        {"a/b", true, "", false},
        {"./a", true, "", false},
        {"/a/b", false, "/", false},
        {"/", false, "/", true},
        {"C:\\a", false, "C:/", false},
        {"C:/", false, "C:/", true},
        {"C:a", false, "", false},
        {"\\\\srv\\share\\x", false, "//srv/share", false},
        {"//srv/share", false, "//srv/share", true},
        {"//srv", false, "//srv", true},
        {"", false, "", false},
        {" \t ", false, "", false}, // blanks are not relative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Path::isRel(c.in), c.rel);
        // The two are exact opposites, so an empty text, not being relative, counts as absolute.
        EXPECT_EQ(Path::isAbs(c.in), !c.rel);
        EXPECT_EQ(s(Path::root(c.in)), c.root);
        EXPECT_EQ(Path::hasRoot(c.in), *c.root != 0);
        EXPECT_EQ(Path::isRoot(c.in), c.isRoot);
    }
    // Leading blanks are ignored, and a backslash followed by a slash counts as the two separators
    // of a UNC text.
    EXPECT_TRUE(Path::isUnc(" \\/x"));
    EXPECT_FALSE(Path::isUnc("/x"));
}

TEST(PathText, Canonical)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Here "." and ".." are resolved, unlike in normalize. In "/x/../../y" the first ".." removes
    // x and the second has nothing left to remove, which gives "/y". A share belongs to the root,
    // so "//srv/share/../x" keeps it. Empty input stays empty and does not become the current
    // directory; "." does.
    const Case cases[] = {
        {"", ""},
        {"  ", ""},
        {"a/./b/../c", cwd() + "/a/c"}, // relative: under the current directory
        {".", cwd()},
        {"/x/../../y", "/y"},           // ".." stops at the root
        {"/tmp/dir/", "/tmp/dir/"},     // the trailing separator stays
        {"\\tmp\\a\\.", "/tmp/a"},
        {"C:\\t\\..\\u", "C:/u"},
        {"//srv/share/../x", "//srv/share/x"},
        {"\\\\?\\C:\\x\\..\\y", "C:/y"},          // long-path prefixes never show
        {"\\\\?\\UNC\\srv\\share\\a", "//srv/share/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(Path::canonical(c.in.c_str())), c.out) << "'" << c.in << "'";

    // The long form is a text form that the canonical form undoes.
    EXPECT_EQ(s(Path::toLongPath("a/b")), "a/b");
    for (const char* abs : {"/tmp/a", "C:/x", "//srv/share/f"}) {
        const String longForm = Path::toLongPath(abs);
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_TRUE(s(longForm).rfind("//?/", 0) == 0) << s(longForm);
        EXPECT_EQ(s(Path::canonical(longForm)), abs);
    }
    // Only the leading separators are exchanged for the prefix. The rest is not normalized, so the
    // inner backslash survives.
    EXPECT_EQ(s(Path::toLongPath("\\\\srv\\s")), "//?/UNC/srv\\s");
}

TEST(PathParts, StemExtensionAndDirectory)
{
    struct Case {
        const char* in;
        const char* dir;
        const char* stem;
        const char* ext;
    };
    // The extension starts after the last dot, so "archive.tar.gz" has the stem "archive.tar". A
    // dot in front belongs to the stem, which leaves ".bashrc" without an extension. "//srv/tex"
    // is all root and therefore has no stem, while "a/b/" still gives the stem "b", because
    // without a query the text alone does not make it a directory.
    const Case cases[] = {
        {"C:\\img\\a.b.png", "C:/img", "a.b", "png"},
        {"\\img\\a.png", "/img", "a", "png"},
        {"/a.png", "/", "a", "png"},
        {"tex/archive.tar.gz", "tex", "archive.tar", "gz"},
        {".bashrc", "", ".bashrc", ""},
        {"dir/name.", "dir", "name", ""},
        {"\\\\srv\\tex\\wood\\a.png", "//srv/tex/wood", "a", "png"},
        {"//srv/tex", "//srv/tex", "", ""},
        {"C:", "C:", "", ""}, // a bare drive names a directory
        {"a/b/", "a", "b", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // false leaves the file system alone, so the parts come from the text and are the same on
        // any machine.
        const Path p(c.in, false);
        EXPECT_EQ(s(p.dir()), c.dir);
        EXPECT_EQ(s(p.file(false)), c.stem);
        EXPECT_EQ(s(p.ext(false)), c.ext);
        // The dot is added only in front of a real extension; "dir/name." gives an empty string
        // and not ".".
        EXPECT_EQ(s(p.ext(true)), *c.ext ? std::string(".") + c.ext : "");
    }

    const Path unc("\\\\srv\\tex\\wood\\a.png", false);
    EXPECT_TRUE(unc.isUnc());
    EXPECT_EQ(s(unc.server()), "srv");
    EXPECT_EQ(s(unc.share()), "tex");
    EXPECT_EQ(s(unc.root()), "//srv/tex");
    // Server and share count as the first two components.
    EXPECT_EQ(s(unc.components().join("|")), "srv|tex|wood|a.png");
    // A bare drive is a directory by its text, with no query needed.
    EXPECT_EQ(Path("C:", false).type(), ox::PathType::Directory);

    const Path file("C:\\t\\a.png", false);
    EXPECT_EQ(s(file.file(true)), "a.png");
    EXPECT_EQ(s(file.file(false)), "a");
    EXPECT_EQ(s(file.stripExt()), "C:/t/a");
    // The text as given is kept beside the normalized one, so backslashes show up here only.
    EXPECT_EQ(s(file.input()), "C:\\t\\a.png");
    EXPECT_EQ(s(Path("a\\b/c", false).toWin32()), "a\\b\\c");
    EXPECT_EQ(s(Path("a\\b/c", false).toPosix()), "a/b/c");
    // The last flag keeps the extension, as the argument of the member function does.
    EXPECT_EQ(s(Path::file("x/y.tif", false, true)), "y.tif");
    EXPECT_EQ(s(Path::ext("x/y.tif", true)), ".tif");
    EXPECT_EQ(s(Path::stripExt("x/y.tif")), "x/y");
    EXPECT_EQ(s(Path::dir("x/y.tif", false)), "x");
}

TEST(PathParts, HasAndChangeExtension)
{
    const Path png("a.png", false);
    // Case, blanks around the extension and a leading dot do not matter. The rest has to match in
    // full: ".pn" is too short, and "a.png" is a name, not an extension.
    for (const char* e : {"png", ".PNG", " \t.png ", "PnG"})
        EXPECT_TRUE(png.hasExt(e)) << e;
    for (const char* e : {"", "jpg", ".pn", "a.png"})
        EXPECT_FALSE(png.hasExt(e)) << e;
    // An empty extension matches only a path that has none.
    EXPECT_TRUE(Path("a", false).hasExt(""));

    struct Case {
        const char* path;
        const char* ext;
        const char* out;
    };
    // Only the last extension is replaced, so "a.tar.gz" becomes "a.tar.bak", and a name without
    // one gets it added. The dot is written even when both texts are empty, which gives ".". The
    // result is normalized as well.
    const Case cases[] = {
        {"C:\\t\\a.png", "jpg", "C:/t/a.jpg"},
        {"", "jpg", ".jpg"},
        {"", "", "."},
        {"/t/a", ".tif", "/t/a.tif"},
        {"a.tar.gz", "bak", "a.tar.bak"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(Path::changeExt(c.path, c.ext)), c.out) << c.path << " " << c.ext;
}

TEST(PathParts, TextGuessesWithoutQuery)
{
    // Without the query a file is a stem with an extension, a directory has neither.
    EXPECT_FALSE(Path("C:\\t\\a", false).isFile());
    // The name "a" fits a file as well as a folder, so both answers are no; isDir is not the
    // opposite of isFile.
    EXPECT_FALSE(Path("C:\\t\\a", false).isDir());
    EXPECT_TRUE(Path("C:\\t\\a.png", false).isFile());
    EXPECT_FALSE(Path("C:\\t\\a.png", false).exists()); // nothing was queried
    EXPECT_FALSE(Path("/abs/a.png", false).isAbs());    // the canonical form is empty
    // The member goes by the canonical form, which only a query fills in. The static Path::isRel
    // goes by the text and calls "/a/b" absolute.
    EXPECT_TRUE(Path("/abs/a.png", false).isRel());
    EXPECT_TRUE(Path("/abs/a.png", false).canonical().isEmpty());

    const Path empty;
    // An empty path counts as absolute, the same answer the static isAbs gives for an empty text.
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isAbs());
    EXPECT_FALSE(empty.exists());

    // Copies share one record.
    const Path a("x/y.png", false);
    const Path b = a;
    EXPECT_EQ(a.record(), b.record());
}

TEST(PathQuery, FilesDirectoriesAndMissingPaths)
{
    ox::test::ScratchDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // Five bytes, which is the size expected below.
    ox::test::writeText(tmp / "t/a.png", "12345");

    // The query finds a directory, so "t" stays part of dir() and there is no file name. Without a
    // query the same form of text, "a/b/", would be split into "a" and "b".
    const Path dir((tmp.path() + "/t/").c_str(), true);
    EXPECT_TRUE(dir.isDir());
    EXPECT_TRUE(dir.exists());
    EXPECT_EQ(s(dir.dir()), tmp / "t"); // a directory keeps its last component
    EXPECT_TRUE(dir.file(false).isEmpty());
    EXPECT_EQ(dir.size(), 0u);
    EXPECT_TRUE(dir.isAbs());

    // The backslashes are turned into slashes before the file system is asked, otherwise the file
    // would not be found here.
    const Path file((tmp.path() + "\\t\\a.png").c_str(), true);
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(file.isDir());
    EXPECT_EQ(file.type(), ox::PathType::File);
    EXPECT_EQ(file.size(), 5u);
    EXPECT_GT(file.mtime(), 1600000000u);
    EXPECT_GT(file.ctime(), 0u);
    EXPECT_GT(file.atime(), 0u);
    EXPECT_EQ(s(file.canonical()), tmp / "t/a.png");
    EXPECT_TRUE(file.dirExists());
    EXPECT_EQ(file.info().code, 0);

    // A failed query does not throw: it leaves the type undetermined and keeps the system's code
    // and the caller in info(). The folder is checked apart from the file, so it is still reported
    // as existing.
    const Path missing((tmp.path() + "/t/none.png").c_str(), true);
    EXPECT_FALSE(missing.statOK());
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.isFile());
    EXPECT_EQ(missing.type(), ox::PathType::Undetermined);
    EXPECT_EQ(missing.info().code, ENOENT);
    EXPECT_EQ(s(missing.info().caller), "Path");
    EXPECT_TRUE(missing.dirExists());

    EXPECT_TRUE(Path::exists((tmp / "t").c_str()));
    EXPECT_TRUE(Path::isDir((tmp / "t").c_str(), true));
    EXPECT_TRUE(Path::isFile((tmp / "t/a.png").c_str(), true));
    // An empty path is neither a file nor a directory, even when the file system is asked.
    EXPECT_FALSE(Path::isFile("", true));
    EXPECT_FALSE(Path::isDir("", true));

    // A relative path is not absolute even when it exists.
    ox::test::ScopedCwd in(tmp.path());
    const Path rel("t/a.png", true);
    EXPECT_TRUE(rel.isFile());
    EXPECT_TRUE(rel.isRel());
    // The canonical form is completed from the current directory, while isRel still answers for
    // the path as it was given.
    EXPECT_EQ(s(rel.canonical()), tmp / "t/a.png");
}

TEST(PathText, SafeFileNameKeepsPlainNamesAndFlattensTheRest)
{
    // Components of dots only are dropped and the others are joined with "_", so the result holds
    // no separator: "a/b/c.png" becomes "a_b_c.png". A name such as ".hidden" keeps its dot. When
    // nothing remains the result is empty, which a caller has to expect.
    const std::pair<const char*, const char*> cases[] = {
        {"beauty.png", "beauty.png"}, {".hidden", ".hidden"},     {"../a", "a"},
        {"a/b/c.png", "a_b_c.png"},   {"\\\\server\\share\\f", "server_share_f"},
        {"/", ""},                    {"../..", ""},              {" spaced name ", "spaced name"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(s(Path::safeFileName(text)), expected) << text;
}

TEST(PathText, SafeRelativePathKeepsSubfoldersAndCannotClimb)
{
    // A ".." is dropped, not applied: "a/../../b" becomes "a/b", where resolving it would remove
    // the "a". A separator at the start is kept, as in "/abs/x", and marks such as <Scene> pass
    // through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"beauty", "beauty"},         {"renders/<Scene>/x", "renders/<Scene>/x"}, {"../../../x", "x"},
        {"a/../../b", "a/b"},         {"./a//b/", "a/b"},                         {"/abs/../x", "/abs/x"},
        {"..\\..\\x", "x"},       {"../..", ""},                              {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(s(Path::safeRelativePath(text)), expected) << text;
}

TEST(PathText, QuoteAndUnquote)
{
    // A quote already in place is not doubled: a text with only the opening quote gets just the
    // closing one. An empty text becomes a pair of quotes.
    EXPECT_EQ(s(Path::quote("a b", false)), "\"a b\"");
    EXPECT_EQ(s(Path::quote("\"a b\"", true)), "\"a b\"");
    EXPECT_EQ(s(Path::quote("\"a", false)), "\"a\"");
    EXPECT_EQ(s(Path::quote("", false)), "\"\"");
    // Pairs of either kind are removed layer by layer, from the outside in. A quote in the middle
    // of the text is not part of a pair and stays.
    EXPECT_EQ(s(Path::unquote("'\"x\"'")), "x");
    EXPECT_EQ(s(Path::unquote("\"'a b'\"")), "a b");
    EXPECT_EQ(s(Path::unquote("x\"y")), "x\"y");
}
