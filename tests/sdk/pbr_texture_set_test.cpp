// PBR texture sets: finding a set's files by the channel keywords in their
// names, overrides and unsafe names, archives, the handle, applying a set to
// a material and converting a pbr material into a texture network.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <ox/fs.h>
#include <ox/fs_zip.h>
#include <ox/path.h>
#include <tovra_sdk/pbr_texture_set.h>

#include "fifo_files.h"
#include "textures/pbr_texture_set.h"
#include "graph/scene_paths.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;
namespace fsys = std::filesystem;

// Getter order of the handle, with the channel names.
const char* const kGetterNames[] = {"opacity",       "color", "metallic",     "roughness", "specular",
                                    "glossiness",    "aniso", "anisoRotation", "bump",      "normal",
                                    "displacement",  "emission", "scattering", "ao"};

// Reduces a set to channel name and bare file name, so expectations do not depend on the temporary
// folder. Channels without a file are left out, which makes an unexpected channel show up as an
// extra key in a comparison.
std::map<std::string, std::string> channels(const PbrTextureSet& set)
{
    // Must stay in the order of kGetterNames, because the two arrays are paired by index below.
    const String values[] = {set.opacity(),  set.color(),    set.metallic(),      set.roughness(), set.specular(),
                             set.glossiness(), set.aniso(),  set.anisoRotation(), set.bump(),      set.normal(),
                             set.displacement(), set.emission(), set.scattering(), set.ao()};
    std::map<std::string, std::string> out;
    // 14 is the length of both arrays; a channel added to one needs the other and this bound
    // changed with it.
    for (size_t i = 0; i < 14; ++i)
        if (!values[i].isEmpty())
            out[kGetterNames[i]] = fsys::path(values[i].buf()).filename().string();
    return out;
}

// Gives each test its own folder on disk and its own scene. The scene has no definitions loaded
// here; tests that create nodes load them first.
class PbrTextureSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so it needs a writable string
        // and not a literal.
        std::string pattern = (fsys::temp_directory_path() / "ox_pbr_set_XXXXXX").string();
        // Kept in canonical form, so that resolved paths still begin with root when the temporary
        // folder is reached through a link.
        root = ox::Path::canonical(String(::mkdtemp(pattern.data()))).buf();
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed cleanup cannot turn into an
        // exception out of TearDown.
        std::error_code ec;
        fsys::remove_all(root, ec);
    }
    // Creates a file below root, with any folders it needs, and returns its full path. The text is
    // empty by default, which is enough here because channels are recognised by file name and not
    // by image content.
    std::string touch(const std::string& relative, const std::string& text = std::string())
    {
        const fsys::path path = fsys::path(root) / relative;
        fsys::create_directories(path.parent_path());
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before a test resolves it.
        std::ofstream(path) << text;
        return path.string();
    }
    std::string at(const std::string& relative) const { return (fsys::path(root) / relative).string(); }

    std::string root;
    Scene scene;
};

// One folder of files and what resolving its seed should give. The seed is the file handed to
// resolve, and the keys of expected are the names in kGetterNames.
struct RecognitionCase {
    const char* label;
    std::vector<const char*> files;
    const char* seed;
    std::map<std::string, std::string> expected;
};

TEST_F(PbrTextureSetTest, RecognisesChannelsFromFileNames)
{
    // The seed is split around its channel keyword, and the other files must share what is left.
    // Wood_Color_2K.png gives "Wood_" and "_2K": Wood_Roughness_2K.jpg fits although its extension
    // differs, Stone_Color_2K.png does not. Wood_Metal_Color.png splits at Color and not at Metal,
    // so the prefix is "Wood_Metal_" and Wood_Metallic.png stays out. A seed such as color.png has
    // nothing before the keyword and resolves to no channel.
    const RecognitionCase cases[] = {
        {"metallic workflow, every channel",
         {"M_Opacity.png", "M_Color.png", "M_Roughness.png", "M_Metallic.png", "M_Specular.png", "M_Glossiness.png",
          "M_Anisotropy.png", "M_AnisotropyRotation.png", "M_Bump.png", "M_Normal.png", "M_Height.png",
          "M_Emission.png", "M_Scattering.png", "M_AO.png"},
         "M_Color.png",
         {{"opacity", "M_Opacity.png"},
          {"color", "M_Color.png"},
          {"roughness", "M_Roughness.png"},
          {"metallic", "M_Metallic.png"},
          {"specular", "M_Specular.png"},
          {"glossiness", "M_Glossiness.png"},
          {"aniso", "M_Anisotropy.png"},
          {"anisoRotation", "M_AnisotropyRotation.png"},
          {"bump", "M_Bump.png"},
          {"normal", "M_Normal.png"},
          {"displacement", "M_Height.png"},
          {"emission", "M_Emission.png"},
          {"scattering", "M_Scattering.png"},
          {"ao", "M_AO.png"}}},
        {"specular-glossiness workflow",
         {"W_Diffuse.jpg", "W_Specular.jpg", "W_Glossiness.jpg", "W_Normal.jpg"},
         "W_Glossiness.jpg",
         {{"color", "W_Diffuse.jpg"}, {"specular", "W_Specular.jpg"}, {"glossiness", "W_Glossiness.jpg"},
          {"normal", "W_Normal.jpg"}}},
        {"prefix and suffix pick the set",
         {"Wood_Color_2K.png", "Wood_Roughness_2K.jpg", "Wood_NormalGL_2K.png", "Stone_Color_2K.png"},
         "Wood_Color_2K.png",
         {{"color", "Wood_Color_2K.png"}, {"roughness", "Wood_Roughness_2K.jpg"}, {"normal", "Wood_NormalGL_2K.png"}}},
        {"suffix after the longest keyword", {"Wood_Normal_DX_2K.png", "Wood_Color_2K.png"}, "Wood_Normal_DX_2K.png",
         {{"normal", "Wood_Normal_DX_2K.png"}}},
        {"keyword at the start only", {"color.png", "roughness.png"}, "color.png", {}},
        {"DirectX kept beside OpenGL", {"Wood_NormalDX.png", "Wood_NormalGL.png", "Wood_Color.png"}, "Wood_Color.png",
         {{"color", "Wood_Color.png"}, {"normal", "Wood_NormalDX.png"}}},
        {"OpenGL kept when it is the seed", {"Wood_NormalDX.png", "Wood_NormalGL.png", "Wood_Color.png"},
         "Wood_NormalGL.png", {{"color", "Wood_Color.png"}, {"normal", "Wood_NormalGL.png"}}},
        {"one file fills two channels", {"Wood_Reflectance.png"}, "Wood_Reflectance.png",
         {{"color", "Wood_Reflectance.png"}, {"specular", "Wood_Reflectance.png"}}},
        {"equal keywords: the earlier channel splits", {"Wood_Metal_Color.png", "Wood_Metal_Roughness.png",
                                                        "Wood_Metallic.png"},
         "Wood_Metal_Color.png", {{"color", "Wood_Metal_Color.png"}, {"roughness", "Wood_Metal_Roughness.png"}}},
        {"non-image files are no channel", {"Rock_Color.png", "Rock_Roughness.txt", "Rock_Normal.psd"},
         "Rock_Color.png", {{"color", "Rock_Color.png"}}},
    };
    for (const RecognitionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder per case, named by its index in the table. Names such as Wood_Color.png occur
        // in several cases, and in a shared folder one case would pick up the files of another.
        const std::string dir = std::string("case") + std::to_string(&c - cases);
        for (const char* f : c.files)
            touch(dir + "/" + f);
        PbrTextureSet set;
        const u64 count = set.resolve(String(at(dir + "/" + c.seed).c_str()));
        EXPECT_EQ(channels(set), c.expected);
        // Channels are counted, not files: Wood_Reflectance.png fills both color and specular, so
        // that case gives a count of 2 and two entries in resolvedPaths from a single file.
        EXPECT_EQ(count, c.expected.size());
        EXPECT_EQ(set.numResolvedPaths(), count);
        EXPECT_EQ(set.resolvedPaths().size(), c.expected.size());
        EXPECT_EQ(std::string(set.inputPath().buf()), at(dir + "/" + c.seed));
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test: the resolved files lie in the folder of this case.
        for (const String& p : set.resolvedPaths())
            EXPECT_EQ(std::string(p.buf()).rfind(at(dir) + "/", 0), 0u) << p.buf();
    }
}

TEST_F(PbrTextureSetTest, FoldersAndMissingPathsResolveNothing)
{
    touch("set/Wood_Color.png");
    // A folder, a missing file and an empty path. The missing one lies beside an existing
    // Wood_Color.png, which must not be taken in its place.
    for (const std::string& path : {at("set"), at("set/Wood_Missing_Color.png"), std::string()}) {
        PbrTextureSet set;
        set.addMatch("color", "x");
        EXPECT_EQ(set.resolve(String(path.c_str())), 0u) << path;
        EXPECT_TRUE(set.inputPath().isEmpty());
        EXPECT_TRUE(set.resolvedPaths().empty());
        EXPECT_FALSE(set.hasColor());
    }
}

TEST_F(PbrTextureSetTest, ResolvingAgainForgetsTheFormerSet)
{
    touch("a/Wood_Color.png");
    touch("a/Wood_Normal.png");
    touch("b/Rock_Roughness.png");
    PbrTextureSet set;
    EXPECT_EQ(set.resolve(String(at("a/Wood_Color.png").c_str())), 2u);
    EXPECT_EQ(set.resolve(String(at("b/Rock_Roughness.png").c_str())), 1u);
    // Comparing the whole map catches leftovers: a color or normal kept from the first folder
    // would appear as an extra key.
    EXPECT_EQ(channels(set), (std::map<std::string, std::string>{{"roughness", "Rock_Roughness.png"}}));
}

TEST_F(PbrTextureSetTest, UnreadableFilesAreLeftOutWithAMessage)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    touch("set/Wood_Color.png");
    const std::string rough = touch("set/Wood_Roughness.png");
    // The file keeps its name in the folder and so still matches as roughness; only reading it is
    // refused.
    fsys::permissions(rough, fsys::perms::none);
    LogCapture log;
    PbrTextureSet set;
    EXPECT_EQ(set.resolve(String(at("set/Wood_Color.png").c_str())), 1u);
    EXPECT_FALSE(set.hasRoughness());
    EXPECT_TRUE(log.startsWith("Texture set file cannot be read"));
    fsys::permissions(rough, fsys::perms::owner_all);
}

// A FIFO among the maps is left out without its open, which would wait.
TEST_F(PbrTextureSetTest, AFifoAmongTheMapsIsLeftOutUnopened)
{
    touch("set/Wood_Color.png");
    fifo_files::WatchedFifo fifo(at("set/Wood_Roughness.png"));
    ASSERT_TRUE(fifo.made());
    LogCapture log;
    PbrTextureSet set;
    EXPECT_EQ(set.resolve(String(at("set/Wood_Color.png").c_str())), 1u);
    EXPECT_FALSE(set.hasRoughness());
    EXPECT_TRUE(log.mentions("is not a regular file but a FIFO; it is not read."));
    EXPECT_TRUE(log.startsWith("Texture set file cannot be read"));
    // The messages alone would not prove this, since a reader could open the file first and check
    // its kind afterwards.
    EXPECT_EQ(fifo.opens(), 0);
}

TEST_F(PbrTextureSetTest, OverridesNameFilesInsideTheSetFolderOnly)
{
    // Loaded before createNode, so that the pbr node has the overrides input used below.
    ASSERT_TRUE(implOf(scene)->loadDefs(String()));
    touch("set/Wood_Color.png");
    touch("set/Wood_Roughness.png");
    touch("set/Other_Map.png");
    touch("set/notes.txt");
    touch("outside.png");
    touch("set/sub/Deep.png");
    Node pbr = scene.createNode("pbr", "wood");
    Input overrides = pbr["overrides"];
    ASSERT_TRUE(overrides);
    // Held in a variable because the table keeps only the pointer from c_str(), which has to stay
    // valid until the last check.
    const std::string outsideAbs = at("outside.png");
    struct Case {
        const char* channel;
        const char* value;
        const char* stored; // relative to the set folder; null: nothing stored
        const char* message;
    };
    // Missing_Map.png is a plain name, so its path is stored although no such file exists. The
    // refused values "../outside.png" and "sub/Deep.png" do name existing files, so it is the form
    // of the name that rules them out. Roughness also shows that a refused override does not fall
    // back to the keyword match: Wood_Roughness.png is there, yet the channel stays empty.
    const Case cases[] = {
        {"normal", "Other_Map.png", "Other_Map.png", nullptr},
        {"bump", "Missing_Map.png", "Missing_Map.png", nullptr},
        {"roughness", "../outside.png", nullptr, "Texture set override for roughness is not a plain file name"},
        {"ao", "sub/Deep.png", nullptr, "Texture set override for ao is not a plain file name"},
        {"emission", outsideAbs.c_str(), nullptr, "Texture set override for emission is not a plain file"},
        {"opacity", "..", nullptr, "Texture set override for opacity is not a plain file name"},
        {"specular", "notes.txt", nullptr, "Texture set override for specular is not an image file"},
    };
    // Written to the node before resolving, because resolve takes the overrides from the node
    // passed to it.
    for (const Case& c : cases)
        overrides[c.channel] = String(c.value);
    LogCapture log;
    PbrTextureSet set;
    const u64 count = set.resolve(String(at("set/Wood_Color.png").c_str()), pbr);
    // color by keyword, normal by override; the missing bump file is stored, not counted.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(set.color().buf()), at("set/Wood_Color.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        std::map<std::string, std::string> all = channels(set);
        if (c.stored) {
            ASSERT_TRUE(all.count(c.channel));
            EXPECT_EQ(all[c.channel], c.stored);
        } else {
            EXPECT_FALSE(all.count(c.channel));
        }
        if (c.message) {
            EXPECT_TRUE(log.startsWith(c.message));
        }
    }
    // Checks the whole list and not just the channels of the table. The slash after the folder
    // name keeps a sibling folder whose name merely begins with "set" from passing.
    for (const String& p : set.resolvedPaths())
        EXPECT_EQ(std::string(p.buf()).rfind(at("set") + "/", 0), 0u) << p.buf();
}

TEST_F(PbrTextureSetTest, OverridesAreNotReadWithoutCandidates)
{
    ASSERT_TRUE(implOf(scene)->loadDefs(String()));
    touch("set/color.png");
    touch("set/Wood_Roughness.png");
    Node pbr = scene.createNode("pbr", "wood");
    // A valid override that names an existing file in the set folder. It is ignored all the same,
    // because the seed color.png has no prefix and so yields no candidates to override.
    pbr["overrides"]["roughness"] = String("Wood_Roughness.png");
    PbrTextureSet set;
    EXPECT_EQ(set.resolve(String(at("set/color.png").c_str()), pbr), 0u);
    EXPECT_TRUE(set.resolvedPaths().empty());
}

TEST_F(PbrTextureSetTest, ArchivesAreExtractedAndResolvedFromTheTemporaryFolder)
{
    // readme.txt goes into the archive as well, so the count of 2 below shows that it is not taken
    // for a map.
    const std::vector<std::string> files = {touch("src/Bark_Color.png", "c"), touch("src/Bark_Normal.png", "n"),
                                            touch("src/readme.txt", "r")};
    StringVector list;
    for (const std::string& f : files)
        list.push_back(String(f.c_str()));
    // The folder an archive is unpacked to takes its name from the archive and lies in the shared
    // temporary folder; the process id keeps test runs at the same time apart.
    const std::string name = "ox_pbr_archive_" + std::to_string(::getpid());
    const std::string archive = at(name + ".zip");
    ASSERT_TRUE(ox::fs::writeZip(String(archive.c_str()), list, nullptr));
    const std::string extracted = (fsys::path(ox::fs::tempDir().buf()) / name).string();
    // The second round finds the folder the first one unpacked and must resolve the same files
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PbrTextureSet set;
        EXPECT_EQ(set.resolve(String(archive.c_str())), 2u);
        EXPECT_EQ(channels(set),
                  (std::map<std::string, std::string>{{"color", "Bark_Color.png"}, {"normal", "Bark_Normal.png"}}));
        // The set remembers the archive it was given, not the file found inside the extraction
        // folder.
        EXPECT_EQ(std::string(set.inputPath().buf()), archive);
        for (const String& p : set.resolvedPaths())
            EXPECT_EQ(std::string(p.buf()).rfind(ox::Path::canonical(String(extracted.c_str())).buf(), 0), 0u);
    }
    std::error_code ec;
    // Lies outside root, so TearDown would not remove it.
    fsys::remove_all(extracted, ec);
}

// The extraction folder has a name anyone can guess in the shared temporary
// folder: one planted there as a link is not written through, nor is a link
// inside it, and an archive past the reader's bounds is not unpacked.
TEST_F(PbrTextureSetTest, ArchivesAreNotUnpackedThroughLinks)
{
    // The only file in the folder the links lead to. Listing that folder afterwards shows whether
    // anything was written through them.
    touch("elsewhere/keep.txt", "mine");
    const std::vector<std::string> files = {touch("src/Bark_Color.png", "c"), touch("src/Bark_Normal.png", "n")};
    StringVector list;
    for (const std::string& f : files)
        list.push_back(String(f.c_str()));
    const std::string name = "ox_pbr_planted_" + std::to_string(::getpid());
    const std::string archive = at(name + ".zip");
    ASSERT_TRUE(ox::fs::writeZip(String(archive.c_str()), list, nullptr));
    const fsys::path planted = fsys::path(ox::fs::tempDir().buf()) / name;
    std::error_code ec;
    // Clears what an earlier run may have left, since creating the link fails when the name is
    // taken.
    fsys::remove_all(planted, ec);
    // The link sits exactly where the archive would be unpacked, and it points to a real folder,
    // so following it would succeed and leave files there.
    fsys::create_directory_symlink(at("elsewhere"), planted);
    {
        PbrTextureSet set;
        EXPECT_EQ(set.resolve(String(archive.c_str())), 0u);
    }
    std::vector<std::string> left;
    for (const auto& e : fsys::directory_iterator(at("elsewhere")))
        left.push_back(e.path().filename().string());
    // A count of 0 is not enough, as files could have been written before the refusal; the listing
    // shows that none were.
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});

    // A real folder with a link where the set's folder "res" would go.
    fsys::remove(planted);
    // The remove above took away the link itself and not its target, so "elsewhere" is still there
    // for this second arrangement.
    fsys::create_directories(planted);
    fsys::create_directory_symlink(at("elsewhere"), planted / "res");
    {
        PbrTextureSet set;
        EXPECT_EQ(set.resolve(String(archive.c_str())), 0u);
    }
    left.clear();
    for (const auto& e : fsys::directory_iterator(at("elsewhere")))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
    // Outside root as well. remove_all deletes links without following them, so "elsewhere" is
    // left to TearDown.
    fsys::remove_all(planted, ec);
}

TEST(PbrTextureSetNames, ConventionTests)
{
    struct Case {
        const char* name;
        bool dx, gl, flip;
    };
    // A name with both marks, such as wood_directx_gl_.png, counts as neither convention. The flip
    // depends only on the OpenGL test: it is on for DirectX names, for plain ones like
    // Wood_Normal.png and for the undecided, and off where gl is true.
    const Case cases[] = {
        {"Wood_NormalDX.png", true, false, true},     {"Wood_NormalGL.png", false, true, false},
        {"Wood_Normal.png", false, false, true},      {"Wood_Glossiness.png", false, true, false},
        {"wood_directx_gl_.png", false, false, true}, {"Wood_DX_Normalgl.png", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(impl::PbrTextureSet::isDirectXName(c.name), c.dx);
        EXPECT_EQ(impl::PbrTextureSet::isOpenGlName(c.name), c.gl);
        EXPECT_EQ(impl::PbrTextureSet::needsGreenFlip(c.name), c.flip);
    }
}

TEST(PbrTextureSetHandle, MatchesSummaryAndEmptyHandles)
{
    PbrTextureSet set;
    ASSERT_TRUE(set);
    EXPECT_TRUE(set.summary().isEmpty());
    EXPECT_EQ(set.getMatches("roughness").join(","), String("roughness,rough,rgh"));
    // Channel names are matched without regard to case: the keyword is added under "ROUGHNESS" and
    // read back under "Roughness". It goes to the end, after the built-in ones.
    set.addMatch("ROUGHNESS", "glatt");
    EXPECT_EQ(set.getMatches("Roughness").back(), String("glatt"));
    EXPECT_TRUE(set.getMatches("sheen").empty());
    StringVector mine{"a"};
    set.setMatches("bump", mine);
    mine.push_back("b"); // shared, not copied
    EXPECT_EQ(set.getMatches("bump").join(","), String("a,b"));
    // The sharing works in the other direction too: a keyword pushed through the list the set
    // returns reaches mine, which then holds a, b and c.
    set.getMatches("bump").push_back("c");
    EXPECT_EQ(mine.size(), 3u);

    PbrTextureSet copy = set;
    EXPECT_EQ(copy.impl(), set.impl());

    // A handle without a set behind it. The calls below must do nothing and answer with false,
    // zero or something empty, instead of reaching through the null pointer.
    PbrTextureSet empty(nullptr);
    EXPECT_FALSE(empty);
    empty.addMatch("color", "x");
    empty.setMatches("color", StringVector{"x"});
    EXPECT_EQ(empty.resolve("/tmp"), 0u);
    EXPECT_TRUE(empty.summary().isEmpty());
    EXPECT_TRUE(empty.getMatches("color").empty());
    EXPECT_TRUE(empty.inputPath().isEmpty());
    EXPECT_TRUE(empty.resolvedPaths().empty());
    EXPECT_EQ(empty.numResolvedPaths(), 0u);
    EXPECT_FALSE(empty.applyTo(Node()));
    EXPECT_FALSE(empty.hasColor());
    EXPECT_TRUE(empty.ao().isEmpty());
}

TEST_F(PbrTextureSetTest, SummaryListsTheSetChannelsAndCopiesShareTheSet)
{
    touch("s/Wood_Color.png");
    touch("s/Wood_Normal.png");
    PbrTextureSet set;
    PbrTextureSet copy = set;
    // Resolved through the copy and read through the original below, which works only if both
    // handles share one set.
    copy.resolve(String(at("s/Wood_Color.png").c_str()));
    // One line per channel that has a file: name, colon, two tabs, full path. Lines are joined by
    // a newline with none at the end, and color comes before normal.
    const std::string expected = "color:\t\t" + at("s/Wood_Color.png") + "\nnormal:\t\t" + at("s/Wood_Normal.png");
    EXPECT_EQ(std::string(set.summary().buf()), expected);
    EXPECT_TRUE(set.hasColor() && set.hasNormal());
    EXPECT_FALSE(set.hasAO() || set.hasRoughness() || set.hasMetallic());
}

// ---- applying a set and converting a pbr material ------------------------------------

class PbrMaterialTest : public PbrTextureSetTest {
protected:
    // The base SetUp has to run first, since it creates the folder the tests write to. The
    // definitions are then loaded once for the material tests, which create nodes of several
    // types.
    void SetUp() override
    {
        PbrTextureSetTest::SetUp();
        ASSERT_TRUE(implOf(scene)->loadDefs(String()));
    }
    // The node feeding input (by path, "base.color"), or "" when none.
    std::string feeder(Node node, const char* path)
    {
        // A path that finds no input gives its own text and not "", so a misspelt path cannot pass
        // as an input that is rightly unconnected.
        Input in(implOf(node)->findInput(String(path)));
        if (!in)
            return "<no input>";
        Output out = in.output();
        return out ? std::string(out.node().name().buf()) + "." + out.name().buf() : std::string();
    }
};

TEST_F(PbrMaterialTest, ApplyingToPrincipledBuildsTheNetwork)
{
    for (const char* f : {"Wood_Color.png", "Wood_Roughness.png", "Wood_Metallic.png", "Wood_NormalDX.png",
                          "Wood_Bump.png", "Wood_AO.png", "Wood_Opacity.png"})
        touch(std::string("set/") + f);
    // The names of the generated nodes start with the name of this material and not with the
    // prefix of the files: "wood" gives woodTexform and wood_colorTex.
    Node mat = scene.createNode("principled", "wood");
    PbrTextureSet set;
    ASSERT_EQ(set.resolve(String(at("set/Wood_Color.png").c_str())), 7u);
    ASSERT_TRUE(set.applyTo(mat));

    for (const char* n : {"woodTexform", "wood_colorTex", "wood_roughnessTex", "wood_metallicTex",
                          "wood_metallicInvTex", "wood_normalTex", "wood_bumpTex", "wood_aoTex", "wood_opacityTex"})
        EXPECT_TRUE(scene.findNode(n)) << n;
    // No file of the set fills these channels, so no node may be made for them.
    for (const char* n : {"wood_specularTex", "wood_glossinessInvTex", "wood_anisoTex", "wood_displacementTex"})
        EXPECT_FALSE(scene.findNode(n)) << n;

    // Normal and bump textures both exist, but the normal map wins the normal input. One roughness
    // texture feeds two inputs, and the metallic map is used a second time, inverted, for
    // specular.weight. The color map is also wired to subsurface.color, while subsurface.weight
    // stays unconnected because the set has no scattering map.
    const std::pair<const char*, const char*> wiring[] = {
        {"normal", "wood_normalTex.outNormal"},
        {"opacity", "wood_opacityTex.outAlpha"},
        {"base.color", "wood_colorTex.outColor"},
        {"base.weight", "wood_aoTex.outAverage"},
        {"base.metallic", "wood_metallicTex.outAverage"},
        {"base.metallicRoughness", "wood_roughnessTex.outAverage"},
        {"specular.weight", "wood_metallicInvTex.outAverage"},
        {"specular.roughness", "wood_roughnessTex.outAverage"},
        {"subsurface.color", "wood_colorTex.outColor"},
        {"subsurface.weight", ""},
    };
    for (const auto& [input, source] : wiring)
        EXPECT_EQ(feeder(mat, input), source) << input;
    EXPECT_EQ(feeder(scene.findNode("wood_colorTex"), "uvCoord"), "woodTexform.outUV");
    // On because the file is Wood_NormalDX.png; a name marked as OpenGL would leave the green
    // channel as it is.
    EXPECT_TRUE(scene.findNode("wood_normalTex")["flipGreen"].asBool());
    EXPECT_TRUE(scene.findNode("wood_metallicInvTex")["invert"].asBool());
    EXPECT_EQ(scene.findNode("wood_roughnessTex")["borderColor"].asRgba(), ox::math::RgbaT<double>(0.5, 0.5, 0.5, 1.0));
    EXPECT_EQ(std::string(scene.findNode("wood_colorTex").asPath().buf()), at("set/Wood_Color.png"));
    EXPECT_DOUBLE_EQ(Input(implOf(mat)->findInput(String("specular.ior"))).asReal(), 1.5);
    EXPECT_DOUBLE_EQ(Input(implOf(mat)->findInput(String("subsurface.weight"))).asReal(), 0.0);
}

TEST_F(PbrMaterialTest, ApplyingToUberWiresAnisotropyAndSpecularWorkflow)
{
    for (const char* f : {"W_Diffuse.png", "W_Specular.png", "W_Glossiness.png", "W_Anisotropy.png",
                          "W_AnisotropyRotation.png", "W_Height.png"})
        touch(std::string("set/") + f);
    Node mat = scene.createNode("uber", "u");
    PbrTextureSet set;
    ASSERT_EQ(set.resolve(String(at("set/W_Diffuse.png").c_str())), 6u);
    ASSERT_TRUE(set.applyTo(mat));
    // Each map here stands in for one the set lacks. With neither normal nor bump, the height map
    // drives the normal input; without metallic, the specular map gives specular.weight; without
    // roughness, the inverted glossiness map gives specular.roughness. There is no opacity map, so
    // that input stays unconnected.
    const std::pair<const char*, const char*> wiring[] = {
        {"normal", "u_displacementTex.outNormal"},
        {"specular.weight", "u_specularTex.outAverage"},
        {"specular.roughness", "u_glossinessInvTex.outAverage"},
        {"base.anisotropy", "u_anisoTex.outAverage"},
        {"transmission.rotation", "u_anisoRotationTex.outAverage"},
        {"opacity", ""},
    };
    for (const auto& [input, source] : wiring)
        EXPECT_EQ(feeder(mat, input), source) << input;
    EXPECT_DOUBLE_EQ(scene.findNode("u_displacementTex")["strength"].asReal(), 0.5);
}

TEST_F(PbrMaterialTest, ApplyingToPbrSetsPathAndOverrideNames)
{
    touch("set/Wood_Color.png");
    touch("set/Wood_NormalGL.png");
    Node mat = scene.createNode("pbr", "p");
    PbrTextureSet set;
    ASSERT_EQ(set.resolve(String(at("set/Wood_Color.png").c_str())), 2u);
    ASSERT_TRUE(set.applyTo(mat));
    EXPECT_EQ(std::string(mat.asPath().buf()), at("set/Wood_Color.png"));
    // Bare names and not full paths, which is the form resolve accepts when it reads the overrides
    // back from a pbr node.
    EXPECT_EQ(mat["overrides"]["color"].asString(), String("Wood_Color.png"));
    EXPECT_EQ(mat["overrides"]["normal"].asString(), String("Wood_NormalGL.png"));
    EXPECT_TRUE(mat["overrides"]["roughness"].asString().isEmpty());
    // Off because the set's normal map is Wood_NormalGL.png.
    EXPECT_FALSE(mat["normalFlipGreen"].asBool());
}

TEST_F(PbrMaterialTest, ApplyingRefusesOtherMaterialsAndEmptySets)
{
    LogCapture log;
    PbrTextureSet set;
    EXPECT_FALSE(set.applyTo(Node()));
    // The set is empty here as well, yet the node type gets its own message, so it is checked
    // before the number of paths.
    EXPECT_FALSE(set.applyTo(scene.createNode("texform", "t")));
    EXPECT_TRUE(log.has("Cannot apply PBR texture set to other than PBR, Uber, or Principled materials."));
    EXPECT_FALSE(set.applyTo(scene.createNode("principled", "m")));
    EXPECT_TRUE(log.has("Cannot apply PBR texture set with zero resolved paths."));
    // The name the coordinate node for material "m" would have had: a refusal must leave no part
    // of a network in the scene.
    EXPECT_FALSE(scene.findNode("mTexform"));
}

TEST_F(PbrMaterialTest, ConvertingAPbrMaterialCarriesEveryMap)
{
    for (const char* f : {"M_Opacity.png", "M_Color.png", "M_Roughness.png", "M_Metallic.png", "M_Specular.png",
                          "M_Glossiness.png", "M_Anisotropy.png", "M_AnisotropyRotation.png", "M_Bump.png",
                          "M_Normal.png", "M_Height.png", "M_Emission.png", "M_Scattering.png", "M_AO.png"})
        touch(std::string("set/") + f);
    // A coordinate node of the scene's own. The textures made by the conversion must be connected
    // to it, as the pbr node was, instead of getting a new one.
    Node uvs = scene.createNode("texform", "uvs");
    Node pbr = scene.createNode("pbr", "mat");
    ASSERT_TRUE(pbr.setPath(String(at("set/M_Color.png").c_str())));
    ASSERT_TRUE(pbr["uvCoord"].connect(uvs.output("outUV")));
    pbr["specularity"] = 0.5;
    pbr["interpolation"] = String("bicubic");
    Node mat = implOf(scene)->convertNode(pbr, String("uber"));
    ASSERT_TRUE(mat);
    // Taken from the converted node and not assumed to be "mat", since the names of the texture
    // nodes are built from it.
    const std::string n = mat.name().buf();
    const char* suffixes[] = {"_opacityTex", "_colorTex", "_roughnessTex", "_metallicTex", "_metallicInvTex",
                              "_specularTex", "_glossinessInvTex", "_anisoTex", "_anisoRotationTex", "_bumpTex",
                              "_normalTex", "_displacementTex", "_scatteringTex", "_aoTex"};
    for (const char* s : suffixes) {
        Node tex = scene.findNode((n + s).c_str());
        ASSERT_TRUE(tex) << s;
        EXPECT_EQ(feeder(tex, "uvCoord"), "uvs.outUV") << s;
        EXPECT_EQ(tex["interpolation"].asString(), String("bicubic")) << s;
    }
    // With uvCoord already fed by "uvs", no coordinate node named after the material is needed.
    EXPECT_FALSE(scene.findNode((n + "Texform").c_str()));
    // With competing maps present this shows which one wins: normal over bump and height, inverted
    // metallic over specular for specular.weight, and roughness over inverted glossiness for
    // specular.roughness.
    const std::pair<std::string, std::string> wiring[] = {
        {"normal", n + "_normalTex.outNormal"},
        {"opacity", n + "_opacityTex.outAlpha"},
        {"base.color", n + "_colorTex.outColor"},
        {"specular.weight", n + "_metallicInvTex.outAverage"},
        {"specular.roughness", n + "_roughnessTex.outAverage"},
        {"subsurface.weight", n + "_scatteringTex.outAverage"},
        {"base.rotation", n + "_anisoRotationTex.outAverage"},
    };
    for (const auto& [input, source] : wiring)
        EXPECT_EQ(feeder(mat, input.c_str()), source) << input;
    EXPECT_DOUBLE_EQ(Input(implOf(mat)->findInput(String("specular.ior"))).asReal(), 1.5);
    EXPECT_DOUBLE_EQ(Input(implOf(mat)->findInput(String("specular.roughness"))).asReal(), 22.5);

    // A second conversion into the same material reuses its texture nodes.
    Node again = scene.createNode("pbr", "again");
    ASSERT_TRUE(again.setPath(String(at("set/M_Color.png").c_str())));
    // Taken after "again" was created, so only nodes made by the conversion itself could change
    // the count.
    const u64 before = scene.nodeCount();
    // Called directly with an existing target, unlike convertNode, which returns a material. The
    // texture names built from that target are already taken by the first conversion, and an
    // unchanged count shows those nodes were found and used again.
    impl::convertPbrMaterial(implOf(scene), implOf(again), implOf(mat));
    EXPECT_EQ(scene.nodeCount(), before);
    EXPECT_EQ(feeder(mat, "base.color"), n + "_colorTex.outColor");

    // A pbr node naming a missing file converts without texture nodes.
    Node lost = scene.createNode("pbr", "lost");
    lost.setPath(String(at("set/Missing_Color.png").c_str()));
    const u64 count = scene.nodeCount();
    Node plain = implOf(scene)->convertNode(lost, String("principled"));
    ASSERT_TRUE(plain);
    // Equal counts mean one material for one: the principled node takes the place of "lost", and
    // no texture node came with it.
    EXPECT_EQ(scene.nodeCount(), count);
}

} // namespace

namespace {

// The scene's list of input files reaches texture sets through this resolver.
TEST_F(PbrTextureSetTest, BuiltInResolverListsTheSetFiles)
{
    touch("set/Wood_Color.png");
    touch("set/Wood_Roughness.png");
    ox::tovra_sdk::impl::PbrTextureSetResolver resolve = impl::pbrTextureSetResolver();
    ASSERT_NE(resolve, nullptr);
    // The resolver needs only the path of one file and no set or node; it returns the files of the
    // whole set, color before roughness.
    const StringVector files = resolve(String(at("set/Wood_Color.png").c_str()));
    EXPECT_EQ(files.join(","), String((at("set/Wood_Color.png") + "," + at("set/Wood_Roughness.png")).c_str()));
    // Passing null must not leave the scene without a resolver: afterwards the getter still
    // returns the one the setter handed back as the former.
    const auto previous = impl::setPbrTextureSetResolver(nullptr);
    EXPECT_EQ(impl::pbrTextureSetResolver(), previous);
}

} // namespace
