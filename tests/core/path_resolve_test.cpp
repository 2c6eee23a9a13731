// ox::fs::resolvePath: finding the file a path from another machine means here.

#include <string>

#include <gtest/gtest.h>

#include <ox/fs.h>

#include "test_util.h"

using ox::String;
using ox::StringVector;
using ox::fs::resolvePath;
using ox::test::writeText;

namespace {

std::string s(const String& t) { return std::string(t.buf(), t.len()); }
String S(const std::string& t) { return String(t.c_str()); }

// scene/ with tex/wood.png, res/img.png.tx, res/metal.exr, a wood.png in both
// scene/ and scene/res/, and a name that ends in a dot.
class PathResolveTest : public ::testing::Test {
protected:
    // Each file holds its own relative path, but only the names matter to the lookups. wood2.png
    // exists in two folders so that a result shows which one was searched first.
    void SetUp() override
    {
        for (const char* f : {"scene/tex/wood.png", "scene/tex/other.txt", "scene/res/img.png.tx",
                              "scene/res/metal.exr", "scene/wood2.png", "scene/res/wood2.png", "scene/plain.",
                              "scene/Mixed.Case.PNG"})
            writeText(tmp / f, f);
        scene = tmp / "scene";
        res = tmp / "scene/res";
    }

    std::string resolve(const std::string& path, StringVector dirs, StringVector exts)
    {
        return s(resolvePath(S(path), dirs, exts));
    }

    ox::test::ScratchDir tmp;
    std::string scene, res;
};

} // namespace

TEST_F(PathResolveTest, Candidates)
{
    // scene comes before res, which decides where wood2.png is found.
    const StringVector dirs{S(scene), S(res)};
    // The three spellings an extension list may hold: a wildcard, which is skipped, a bare
    // extension and one with a dot.
    const StringVector exts{"*", "exr", ".tx"};
    struct Case {
        const char* what;
        std::string path;
        StringVector dirs, exts;
        std::string expected;
    };
    // An alternative extension is added after the full name: img.png with .tx becomes img.png.tx.
    // An open extension is replaced instead: metal.* with exr becomes metal.exr. An open extension
    // needs at least one search folder. With an empty list scene/tex/wood.* finds nothing, while
    // with res listed jpg is tried, then png, and the file beside the path is found.
    const Case cases[] = {
        {"empty path", "", dirs, exts, ""},
        {"existing file, no lists", scene + "/tex/./wood.png", {}, {}, scene + "/tex/wood.png"},
        {"name in a search folder", "/elsewhere/wood2.png", dirs, exts, scene + "/wood2.png"},
        {"search folders in list order", "/elsewhere/wood2.png", {S(res), S(scene)}, {}, res + "/wood2.png"},
        {"a search folder naming a file stands for its folder", "/elsewhere/wood.png",
         {S(scene + "/tex/other.txt")}, {}, scene + "/tex/wood.png"},
        {"a missing search folder stands for its parent", "/elsewhere/wood.png",
         {S(scene + "/tex/none/")}, {}, scene + "/tex/wood.png"},
        {"alternative extension, '*' skipped, dot optional", "/elsewhere/img.png", dirs, exts,
         res + "/img.png.tx"},
        {"no alternatives without extensions", "/elsewhere/img.png", dirs, {}, ""},
        {"no extension: stem and a single dot", "/elsewhere/plain", dirs, exts, scene + "/plain."},
        {"open extension without search folders", scene + "/tex/wood.*", {}, {"png"}, ""},
        {"open extension next to the path", scene + "/tex/wood.*", {S(res)}, {"jpg", "png"},
         scene + "/tex/wood.png"},
        {"open extension in a search folder", "/elsewhere/metal.*", dirs, exts, res + "/metal.exr"},
        {"nothing anywhere", "/elsewhere/none.png", dirs, exts, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.path, c.dirs, c.exts), c.expected) << c.what;
}

TEST_F(PathResolveTest, RelativeFolderUnderSearchFolders)
{
    // tex/wood.png is looked for as scene/tex/wood.png; an absolute path is not.
    EXPECT_EQ(resolve("tex/wood.png", {S(tmp / "nowhere"), S(scene)}, {}), scene + "/tex/wood.png");
    // A backslash separates folders here too, so a relative path written on Windows keeps its
    // folder part.
    EXPECT_EQ(resolve("tex\\wood.png", {S(scene)}, {}), scene + "/tex/wood.png");
    // The leading slash leaves only the name wood.png to look for, and scene itself holds no such
    // file.
    EXPECT_EQ(resolve("/tex/wood.png", {S(scene)}, {}), "");

    // Relative to the current directory, the path itself comes first.
    ox::test::ScopedCwd in(scene);
    // The result is a full path although the input was relative.
    EXPECT_EQ(resolve("tex/wood.png", {}, {}), scene + "/tex/wood.png");
    // res has a wood2.png as well; the one in the current directory is taken before the search
    // folders are tried.
    EXPECT_EQ(resolve("wood2.png", {S(res)}, {}), scene + "/wood2.png");
}

TEST_F(PathResolveTest, CaseInsensitiveFallback)
{
    // A scene made where names ignore case still finds its files.
    EXPECT_EQ(resolve("/elsewhere/Wood.PNG", {S(scene + "/tex")}, {}), scene + "/tex/wood.png");
    // The fallback covers the path itself, not only search folders, and the result carries the
    // spelling found on disk.
    EXPECT_EQ(resolve(scene + "/tex/WOOD.png", {}, {}), scene + "/tex/wood.png");
    // The drive and folder mean nothing here, so only the name is searched for, without regard to
    // case.
    EXPECT_EQ(resolve("C:\\scenes\\mixed.case.png", {S(scene)}, {}), scene + "/Mixed.Case.PNG");
    // Both the name and the added extension may differ in case: IMG.PNG with TX matches
    // img.png.tx.
    EXPECT_EQ(resolve("/elsewhere/IMG.PNG", {S(res)}, {"TX"}), res + "/img.png.tx");

    // The exact name wins over a case variant.
    writeText(tmp / "scene/tex/Wood.png", "capital");
    // The folder now holds wood.png and Wood.png side by side, which needs a file system that
    // tells case apart.
    EXPECT_EQ(resolve("/elsewhere/Wood.png", {S(scene + "/tex")}, {}), scene + "/tex/Wood.png");
}

TEST_F(PathResolveTest, FindInDirs)
{
    // The old text shows that a failed search clears the output.
    String out = "stale";
    // "*" is no wildcard here: the search fails although both folders hold a wood2.png.
    EXPECT_FALSE(ox::fs::findInDirs(S(scene), "wood2", "*", S(res), out));
    EXPECT_TRUE(out.isEmpty());
    // scene/none does not exist, so its parent scene is searched in its place, ahead of res.
    EXPECT_TRUE(ox::fs::findInDirs(S(scene + "/none"), "wood2", "png", S(res), out));
    EXPECT_EQ(s(out), scene + "/wood2.png"); // the first folder's parent wins
    // An empty first folder is passed over, which leaves res; the extension may come with its dot.
    EXPECT_TRUE(ox::fs::findInDirs("", "wood2", ".png", S(res), out));
    EXPECT_EQ(s(out), res + "/wood2.png");
    EXPECT_FALSE(ox::fs::findInDirs("", "wood2", ".png", "", out));
}
