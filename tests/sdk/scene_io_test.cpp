// Scene files: reading and writing through the three formats, the safety of
// saving and of failed reads, archives read without touching their folder,
// and the carry-over of render-state files.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <ox/fs.h>
#include <ox/fs_zip.h>

#include "../core/file_size_limit.h"
#include "../core/zip_archive_builder.h"
#include "files/scene_io.h"
#include "scene_test_support.h"

using namespace scene_test;
namespace stdfs = std::filesystem;

namespace {

// A folder of its own per test, removed afterwards. Its name also gives the
// scene files a stem of their own: archives pass through the shared temporary
// folder under their stem.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards.
        std::string pattern = (stdfs::temp_directory_path() / "sceneio-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
        // Skips the eight characters of "sceneio-": a folder named sceneio-Ab12Cd gives the stem
        // sAb12Cd.
        m_stem = "s" + m_path.filename().string().substr(8);
    }
    ~TempDir()
    {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which a destructor must not do.
        std::error_code ec;
        stdfs::remove_all(m_path, ec);
    }
    // A copy would remove the same folder when it goes out of scope, while the first object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // path/<stem><ext>, or path/name when name is given.
    std::string file(const std::string& ext) const { return (m_path / (m_stem + ext)).string(); }
    std::string named(const std::string& name) const { return (m_path / name).string(); }
    // Names directly in the folder, without descending. They are sorted because a directory
    // iterator gives them in no particular order.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    stdfs::path m_path;
    std::string m_stem;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so tests that care about presence ask for it separately.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held before. The folder must already exist, as nothing here creates it.
void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

impl::Scene* io(Scene& scene)
{
    return implOf(scene);
}

// A scene of built-in types with values of several kinds, node references,
// a connection and names with numbers.
void fill(Scene& scene)
{
    // The definitions have to be loaded before the first createNode names one of their types. The
    // ASSERT macros return from the function they stand in, which is why this helper returns void.
    ASSERT_TRUE(implOf(scene)->loadDefs(String()));
    Node root = scene.createNode("xform", "root");
    Node ball = scene.createNode("sphere", "ball1");
    Node mat = scene.createNode("lambert", "paint");
    Node tex = scene.createNode("checker", "tiles");
    ASSERT_TRUE(root && ball && mat && tex);
    ball.input("radius") = 2.5;
    tex.input("blur") = 0.25;
    tex.input("invert") = true;
    root.input("material") = mat;
    // The material takes its reflectance from the texture's output. Tests look for this link after
    // a read, from "paint" back to "tiles", so both names are relied on elsewhere.
    ASSERT_TRUE(mat.input("reflectance").connect(tex.output("outColor")));
    ASSERT_TRUE(mat.input("reflectance").connected());
    // Hung under the render state, so that the scene hash sees all of it.
    ASSERT_TRUE(scene.state(true));
    Node world = scene.world(true);
    ASSERT_TRUE(world);
    // Two links in turn: root goes under world, then ball under root. The material and its texture
    // are reached through root's material input.
    for (auto [parent, child] : {std::pair{world, root}, std::pair{root, ball}}) {
        // "children" is an array input, so an element has to be appended before there is anything
        // to set the node on.
        impl::Input* element = implOf(parent)->input(String("children"))->appendElement();
        ASSERT_NE(element, nullptr);
        ASSERT_TRUE(element->setNode(implOf(child)));
    }
}

// Loads the type definitions and creates no nodes: tests that fail to read into such a scene
// expect a node count of 0 afterwards.
void freshScene(Scene& scene)
{
    ASSERT_TRUE(implOf(scene)->loadDefs(String()));
}

} // namespace

// ---- round trips ---------------------------------------------------------------------

TEST(SceneIo, RoundTripsThroughEveryFormat)
{
    struct Case {
        const char* ext;
        const char* magic; // the first bytes of the file written
        bool archive;
    };
    // The extension picks the format whatever its case, and .txt is written in the same format as
    // .kfx. A null magic stands for the format that must not begin with "KFX".
    const Case cases[] = {
        {".kfa", nullptr, false}, {".KFA", nullptr, false}, {".kfx", "KFX", false},
        {".txt", "KFX", false},   {".kfz", "PK", true},     {".KFZ", "PK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        TempDir dir;
        Scene a;
        fill(a);
        // Taken before the save, as the value the scene read back has to reproduce.
        const u64 hash = a.hash();
        ASSERT_NE(hash, 0u);
        const std::string path = dir.file(c.ext);
        // Set to a path unlike the one written, so that the check after the save can tell a
        // location left alone from one that was replaced.
        const String before = io(a)->setLocation(String("/elsewhere/old.kfa"));
        ASSERT_TRUE(io(a)->write(String(path.c_str())));
        const std::string bytes = slurp(path);
        if (c.magic)
            EXPECT_EQ(bytes.substr(0, std::string(c.magic).size()), c.magic);
        else
            EXPECT_NE(bytes.substr(0, 3), "KFX");
        // An archive leaves the location alone; a scene file becomes it.
        EXPECT_EQ(std::string(io(a)->location(false).buf()), c.archive ? "/elsewhere/old.kfa" : path);

        Scene b;
        freshScene(b);
        ASSERT_TRUE(io(b)->read(String(path.c_str()), false));
        EXPECT_EQ(b.hash(), hash);
        EXPECT_EQ(b.nodeCount(), a.nodeCount());
        // Reading an archive gives the scene a location beside it with the scene extension:
        // sAb12Cd.kfz leads to sAb12Cd.kfx, although no such file exists there.
        const std::string expectedLocation = c.archive ? dir.file(".kfx") : path;
        EXPECT_EQ(std::string(io(b)->location(false).buf()), expectedLocation);
        // Follows the connection from the input to its source node, which shows that links are
        // restored along with plain values.
        EXPECT_EQ(b.findNode("paint").input("reflectance").output().node().name(), String("tiles"));
        // Nothing the save went through stays behind.
        for (const std::string& e : dir.entries())
            EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
    }
}

TEST(SceneIo, FormatFollowsContentNotName)
{
    TempDir dir;
    Scene a;
    fill(a);
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfa").c_str())));
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfx").c_str())));
    // Text under a binary name and binary under a text name.
    stdfs::rename(dir.file(".kfa"), dir.named("swap.tmp"));
    // The swap goes through a third name because renaming straight onto an existing file would
    // replace it. From here on .kfa holds the binary scene, and after the next line .kfx holds the
    // text.
    stdfs::rename(dir.file(".kfx"), dir.file(".kfa"));
    stdfs::rename(dir.named("swap.tmp"), dir.file(".kfx"));
    for (const char* ext : {".kfa", ".kfx"}) {
        Scene b;
        freshScene(b);
        EXPECT_TRUE(io(b)->read(String(dir.file(ext).c_str()), false)) << ext;
        EXPECT_EQ(b.hash(), a.hash()) << ext;
    }
}

TEST(SceneIo, ReadRebuildsTheNameIndex)
{
    TempDir dir;
    Scene a;
    fill(a);
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfx").c_str())));
    Scene b;
    freshScene(b);
    ASSERT_TRUE(io(b)->read(String(dir.file(".kfx").c_str()), false));
    // The names read are taken: a new node asking for one gets another.
    Node again = b.createNode("sphere", "ball1");
    ASSERT_TRUE(again);
    // A taken name does not make createNode fail; the new node is given a different one.
    EXPECT_NE(again.name(), String("ball1"));
    // The name still leads to the node that was read, with its radius of 2.5, so the newcomer has
    // not taken over its entry.
    EXPECT_EQ(b.findNode("ball1").input("radius").asReal(), 2.5);
}

TEST(SceneIo, KeepFileInfoKeepsLocationAndIdentity)
{
    TempDir dir;
    Scene a;
    fill(a);
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfa").c_str())));
    Scene b;
    freshScene(b);
    // Location, version, time and comment are given values the written file would not contain, so
    // anything taken over from the file shows up below.
    io(b)->setLocation(String("/kept/here.kfx"));
    io(b)->setFileVersion(19990101);
    io(b)->setFileTime(String("then"));
    io(b)->addFileComment(String("mine"));
    // The last argument asks for the scene's own file information to be kept. The content is still
    // read, as the hash shows.
    ASSERT_TRUE(io(b)->read(String(dir.file(".kfa").c_str()), true));
    EXPECT_EQ(b.hash(), a.hash());
    EXPECT_EQ(io(b)->location(false), String("/kept/here.kfx"));
    EXPECT_EQ(b.fileVersion(), 19990101u);
    EXPECT_EQ(b.fileTime(), String("then"));
    // Exactly one comment means that the file's comments were neither added to the scene's own nor
    // put in their place.
    ASSERT_EQ(b.fileComments().size(), 1u) << b.fileComments()[0].buf();
    EXPECT_EQ(b.fileComments()[0], String("mine"));
}

// ---- saving safely ------------------------------------------------------------------

TEST(SceneIo, FailedSaveKeepsThePreviousFile)
{
    for (const char* ext : {".kfa", ".kfx"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        Scene a;
        fill(a);
        const std::string path = dir.file(ext);
        ASSERT_TRUE(io(a)->write(String(path.c_str())));
        const std::string previous = slurp(path);
        // The file has to be longer than the limit of 16 bytes set below, or the second save could
        // fit and succeed.
        ASSERT_GT(previous.size(), 16u);

        // Makes the second save differ from the first, so that an overwritten file could not pass
        // for the previous one.
        a.findNode("ball1").input("radius") = 7.0;
        // Declared outside the block so that the result can be checked once the limit is lifted.
        bool saved = true;
        {
            // Holds for this block only. The checks after it, and the next round of the loop, run
            // without the limit.
            ox::test::FileSizeLimit limit(16);
            ASSERT_TRUE(limit.active());
            saved = io(a)->write(String(path.c_str()));
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(slurp(path), previous);
        // One entry is the scene file itself; a second would be something the failed save had
        // created.
        EXPECT_EQ(dir.entries().size(), 1u) << "the temporary file was left behind";
    }
}

TEST(SceneIo, SaveIntoMissingFolderFails)
{
    TempDir dir;
    Scene a;
    fill(a);
    // Capturing starts before the call whose message is looked for.
    LogCapture log;
    const std::string path = dir.named("no/such/folder/x.kfa");
    EXPECT_FALSE(io(a)->write(String(path.c_str())));
    EXPECT_TRUE(log.has("failed to open file for writing: " + path));
    // The scene had no location before, and a failed save must not give it the path it could not
    // write.
    EXPECT_TRUE(io(a)->location(false).isEmpty());
}

// ---- reading errors ---------------------------------------------------------------

TEST(SceneIo, MissingFileLeavesSceneAndStateAlone)
{
    TempDir dir;
    Scene b;
    fill(b);
    const u64 hash = b.hash();
    io(b)->setLocation(String("/old/place.kfa"));
    // Undo on and events off are both set by the caller, so a read that restored fixed defaults
    // instead of the earlier values would be noticed.
    b.enableUndo();
    b.disableEvents(); // the caller's own switch stays as it was
    LogCapture log;
    // The third path is the folder itself, as joining an empty name only adds a separator. A
    // folder counts as a file not found.
    for (const std::string& path : {dir.file(".kfa"), dir.file(".kfz"), dir.named("")}) {
        EXPECT_FALSE(io(b)->read(String(path.c_str()), false));
        EXPECT_TRUE(log.has("File not found: " + path)) << path;
    }
    EXPECT_EQ(b.hash(), hash);
    EXPECT_EQ(io(b)->location(false), String("/old/place.kfa"));
    EXPECT_TRUE(b.undoEnabled());
    EXPECT_FALSE(b.eventsEnabled());
    // One enable answers the one disable above, which shows that the three failed reads left no
    // further disable behind.
    b.enableEvents();
    EXPECT_TRUE(b.eventsEnabled());
    // The marker for a read in progress has to be back at zero on the failure path too, or the
    // scene would go on looking as if it were being read.
    EXPECT_EQ(io(b)->reading, 0);
}

TEST(SceneIo, FailedReadLeavesSceneAsItWas)
{
    TempDir dir;
    Scene a;
    fill(a);
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfa").c_str())));
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfx").c_str())));
    const std::string text = slurp(dir.file(".kfa"));
    const std::string binary = slurp(dir.file(".kfx"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Both files begin as valid scenes and go wrong late: the text has junk after its last good
    // line, the binary ends after two thirds of its bytes. The reader can thus have taken in
    // content before it meets the error.
    const Case cases[] = {
        {"broken.kfa", text + "\n}}} this is not a scene {{{\n"},
        {"cut.kfx", binary.substr(0, binary.size() * 2 / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(dir.named(c.name), c.bytes);
        Scene b;
        freshScene(b);
        // The scene holds something of its own, so that losing old content is noticed as well as
        // keeping half of the new.
        Node mine = b.createNode("sphere", "mine");
        mine.input("radius") = 3.0;
        io(b)->setLocation(String("/old/place.kfa"));
        io(b)->setFileVersion(20200101);
        // Hash and node count are taken after the scene is fully set up and before the read, and
        // serve as the state to return to.
        const u64 hash = b.hash();
        const u64 count = b.nodeCount();
        b.enableUndo();

        EXPECT_FALSE(io(b)->read(String(dir.named(c.name).c_str()), false));
        EXPECT_EQ(b.nodeCount(), count);
        EXPECT_EQ(b.hash(), hash);
        // "paint" occurs only in the file, so finding it would mean that part of the failed read
        // had stayed.
        EXPECT_FALSE(b.findNode("paint"));
        // Compares the node itself and not just its name: the handle taken before the read must
        // still refer to the scene's node.
        EXPECT_EQ(b.findNode("mine"), mine);
        EXPECT_EQ(io(b)->location(false), String("/old/place.kfa"));
        EXPECT_EQ(b.fileVersion(), 20200101u);
        EXPECT_TRUE(b.undoEnabled());
        EXPECT_TRUE(b.eventsEnabled());
        // The attempt must not show up as a step the user could undo. Undo was switched on just
        // before the read, so nothing else can have been recorded.
        EXPECT_FALSE(b.canUndo());
    }
}

// ---- archives ------------------------------------------------------------------------

// An archive holds files of any name: reading it as a scene leaves the folder
// it lies in exactly as it was, whatever the archive holds and whatever
// links that folder has, and the scene still reads.
TEST(SceneIo, ArchiveReadLeavesItsFolderAsItWas)
{
    TempDir dir;
    Scene a;
    fill(a);
    // The scene inside the archive is named "staged", unlike the archive's own stem, and is still
    // the one that gets read.
    ASSERT_TRUE(io(a)->write(String(dir.named("staged.kfx").c_str())));
    // This file has the very path that becomes the scene's location after the read. It must be
    // neither read in place of the archived scene nor replaced.
    spit(dir.file(".kfx"), "an older scene");
    spit(dir.named("important.txt"), "mine");
    ::chmod(dir.named("important.txt").c_str(), 0600);
    stdfs::create_directories(dir.named("elsewhere"));
    // "sub" leads to "elsewhere", so the member sub/deeper/new.txt would end up in that other
    // folder if the archive were unpacked here.
    stdfs::create_directory_symlink(dir.named("elsewhere"), dir.named("sub"));
    ASSERT_TRUE(zip_test_support::writeArchive(dir.file(".kfz"),
                                               {{"staged.kfx", slurp(dir.named("staged.kfx"))},
                                                {"important.txt", "theirs"},
                                                {".bashrc", "theirs"},
                                                {"sub/deeper/new.txt", "theirs"},
                                                {"res/tex.png", "pixels"}},
                                               dir.named("staging")));
    stdfs::remove_all(dir.named("staging"));
    // The snapshot comes after the last change the test itself makes, including the removal of the
    // staging folder, so any difference later is due to the read.
    const std::vector<std::string> before = zip_test_support::treeOf(dir.named(""));

    Scene b;
    freshScene(b);
    ASSERT_TRUE(io(b)->read(String(dir.file(".kfz").c_str()), false));
    EXPECT_EQ(b.hash(), a.hash());
    EXPECT_EQ(zip_test_support::treeOf(dir.named("")), before);
    EXPECT_EQ(slurp(dir.named("important.txt")), "mine");
    // Masking with perms::all leaves the nine read, write and execute bits. The mode of 0600 set
    // above has to survive, not only the content.
    EXPECT_EQ(stdfs::status(dir.named("important.txt")).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    EXPECT_EQ(slurp(dir.file(".kfx")), "an older scene");
    // Output names and folders still follow the archive.
    EXPECT_EQ(io(b)->location(false), String(dir.file(".kfx").c_str()));
}

// An archive past a bound is not read: a few bytes that declare a member of
// nearly 4 GiB are refused before any of it is unpacked.
TEST(SceneIo, ArchivePastABoundIsRefused)
{
    TempDir dir;
    Scene a;
    fill(a);
    ASSERT_TRUE(io(a)->write(String(dir.named("staged.kfx").c_str())));
    ASSERT_TRUE(zip_test_support::writeArchive(
        dir.file(".kfz"), {{"staged.kfx", slurp(dir.named("staged.kfx"))}, {"res/huge.exr", std::string(4096, 'h')}},
        dir.named("staging")));
    stdfs::remove_all(dir.named("staging"));
    // Alters only the size the archive declares for the member, which really holds 4096 bytes.
    // 0xfffffff0 is 4294967280, above the limit of 2147483648 named in the message.
    ASSERT_TRUE(zip_test_support::declareSize(dir.file(".kfz"), "res/huge.exr", 0xfffffff0u));
    const std::vector<std::string> before = zip_test_support::treeOf(dir.named(""));

    Scene b;
    freshScene(b);
    LogCapture log;
    // The scene member is intact, yet one member past the bound is enough to refuse the whole
    // archive.
    EXPECT_FALSE(io(b)->read(String(dir.file(".kfz").c_str()), false));
    EXPECT_TRUE(log.has("Archive member res/huge.exr of " + dir.file(".kfz") +
                        " unpacks to 4294967280 bytes, more than the 2147483648 bytes a member may hold."));
    // The first message gives the cause and this one names the archive that could not be read;
    // both are expected from the same call.
    EXPECT_TRUE(log.has("Unable to expand the specified KFZ archive: " + dir.file(".kfz")));
    EXPECT_EQ(b.nodeCount(), 0u);
    EXPECT_EQ(zip_test_support::treeOf(dir.named("")), before);
}

TEST(SceneIo, ArchiveWithoutSceneFileNeverReadsTheOneBeside)
{
    TempDir dir;
    // An archive holding a resource alone.
    spit(dir.named("texture.png"), "pixels");
    StringVector files;
    files.push_back(String(dir.named("texture.png").c_str()));
    ASSERT_TRUE(ox::fs::writeKfz(String(dir.file(".kfz").c_str()), files, nullptr));
    Scene a;
    fill(a);
    // The scene beside has the archive's stem, so its path is the one an archive read would give
    // as location. Falling back to it would look like a successful read.
    ASSERT_TRUE(io(a)->write(String(dir.file(".kfx").c_str())));
    const std::string beside = slurp(dir.file(".kfx"));

    Scene b;
    freshScene(b);
    LogCapture log;
    EXPECT_FALSE(io(b)->read(String(dir.file(".kfz").c_str()), false));
    // The archive itself can be unpacked, so the failure has a message of its own, different from
    // the one for a file that is no archive.
    EXPECT_TRUE(log.has("The KFZ archive did not contain the expected scene file: " + dir.file(".kfz")));
    EXPECT_EQ(b.nodeCount(), 0u);
    EXPECT_EQ(slurp(dir.file(".kfx")), beside);
    // The neighbouring file is not moved aside under a backup name either.
    EXPECT_FALSE(stdfs::exists(dir.file(".kfx.bak")));
}

// The scene file an archive packs is written in a folder of the write's own:
// a file of the same name in the shared temporary folder (another write of a
// like-named archive, or anyone's) is neither overwritten nor removed.
TEST(SceneIo, ArchiveStagesItsSceneFileInAFolderOfItsOwn)
{
    TempDir dir;
    Scene a;
    fill(a);
    // The name the packed scene would have if it were staged directly in the shared temporary
    // folder: the archive's stem with .kfx.
    const std::string other = (stdfs::path(ox::fs::tempDir().buf()) / stdfs::path(dir.file(".kfx")).filename()).string();
    spit(other, "someone else's");
    const bool written = io(a)->write(String(dir.file(".kfz").c_str()));
    // The content is read and the file removed before the first ASSERT, so that a failing test
    // leaves nothing in the shared folder.
    const std::string left = slurp(other);
    std::error_code ec;
    stdfs::remove(other, ec);
    ASSERT_TRUE(written);
    EXPECT_EQ(left, "someone else's");

    Scene b;
    freshScene(b);
    ASSERT_TRUE(io(b)->read(String(dir.file(".kfz").c_str()), false));
    EXPECT_EQ(b.nodeCount(), a.nodeCount());
    EXPECT_TRUE(b.findNode("tiles"));
}

TEST(SceneIo, ArchiveCarriesResourcesByFileName)
{
    TempDir dir;
    stdfs::create_directories(dir.named("assets"));
    // The archive gets a folder of its own, so that the listing after the read can be compared
    // with a single file name.
    stdfs::create_directories(dir.named("out"));
    Scene a;
    fill(a);
    Node path = a.createNode("inputPath", "texPath");
    ASSERT_TRUE(path);
    // The resource path is split over three inputs: folder, base name and extension. Together they
    // name assets/tex.png, which has to exist before the archive is written.
    path.input("dir") = dir.named("assets").c_str();
    path.input("file") = "tex";
    path.input("ext") = ".png";
    // Read back from the input and checked, because the file name on disk and the later
    // comparisons are built from it.
    const std::string ext = path.input("ext").asString().buf();
    ASSERT_EQ(ext, ".png");
    spit(dir.named("assets/tex" + ext), "pixels");
    // Switched on before the write, so that a recorded trace of the temporary change to the folder
    // input would show in canUndo.
    a.enableUndo();
    const u64 hash = a.hash();

    // An empty extension gives the bare stem, so the result is out/ followed by the stem and .kfz.
    const std::string archive = dir.named("out/" + stdfs::path(dir.file("")).filename().string() + ".kfz");
    ASSERT_TRUE(io(a)->write(String(archive.c_str())));
    // The folder was emptied for the archive alone, and silently.
    EXPECT_EQ(std::string(path.input("dir").asString().buf()), dir.named("assets"));
    EXPECT_EQ(a.hash(), hash);
    EXPECT_FALSE(a.canUndo());

    // The resources are unpacked into a folder of the scene's own, nothing
    // beside the archive. A shared scene leaves the paths as archived and
    // still finds them there; any other names where it found them.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "own");
        std::string found;
        {
            // The optional lets the test destroy this scene at a chosen point, while the path and
            // the clone live on.
            std::optional<Scene> b(std::in_place);
            freshScene(*b);
            // The mere presence of a type with this name marks the scene as shared, so it has to
            // be defined before the read.
            if (shared)
                b->defineNode("__cli__shared__scene__");
            ASSERT_TRUE(io(*b)->read(String(archive.c_str()), false));
            EXPECT_EQ(zip_test_support::treeOf(dir.named("out")),
                      std::vector<std::string>{stdfs::path(archive).filename().string()});
            Node copy = b->findNode("texPath");
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy.input("file").asString(), String("tex"));
            found = io(*b)->resolveInputPath(copy, false).buf();
            EXPECT_EQ(stdfs::path(found).filename().string(), "tex" + ext);
            EXPECT_EQ(stdfs::path(found).parent_path().filename().string(), "res");
            // In a shared scene the folder input stays empty as archived; otherwise it names the
            // folder that resolveInputPath found the file in.
            EXPECT_EQ(std::string(copy.input("dir").asString().buf()),
                      shared ? std::string() : stdfs::path(found).parent_path().string());
            EXPECT_EQ(slurp(found), "pixels");
            EXPECT_TRUE(b->resolveInputPaths(false));
            EXPECT_EQ(b->hash(), hash);

            // A copy of the scene keeps the unpacked files while it lives.
            Scene kept = b->clone();
            // Destroys the scene that did the reading. From here only the clone keeps the unpacked
            // files alive.
            b.reset();
            EXPECT_EQ(slurp(found), "pixels");
        }
        // The clone went with the block above, and with the last scene using them the files are
        // removed.
        EXPECT_FALSE(stdfs::exists(found));
        // Two steps up from the file: for X/res/tex.png this is X, the folder made for unpacking,
        // which must not stay behind empty.
        EXPECT_FALSE(stdfs::exists(stdfs::path(found).parent_path().parent_path()));
    }
}

TEST(SceneIo, UnreadableArchiveFails)
{
    TempDir dir;
    spit(dir.file(".kfz"), "this is no zip archive");
    Scene b;
    freshScene(b);
    LogCapture log;
    EXPECT_FALSE(io(b)->read(String(dir.file(".kfz").c_str()), false));
    EXPECT_TRUE(log.has("Unable to expand the specified KFZ archive: " + dir.file(".kfz")));
    // Only the file written above remains, so the failed attempt to expand it left nothing beside
    // it.
    EXPECT_EQ(dir.entries().size(), 1u);
}

// ---- identity --------------------------------------------------------------------------

TEST(SceneIo, SetLocationReturnsThePreviousOne)
{
    Scene s;
    // A scene without a location answers with an empty string, as there is no previous one to
    // return.
    EXPECT_EQ(io(s)->setLocation(String("/a/b.kfa")), String());
    EXPECT_EQ(io(s)->setLocation(String("c.kfx")), String("/a/b.kfa"));
    // A bare relative name comes back as it was given, without a folder put in front.
    EXPECT_EQ(io(s)->location(false), String("c.kfx"));
}

// ---- render states ----------------------------------------------------------------------

namespace {

// A stand-in render state: the file holds its iteration count, or "bad".
bool fakeProbe(const String& path, u64& iterations)
{
    // False stands for an unusable file, whether absent or "bad", and leaves the count unset, so
    // callers may read it only after true.
    if (path.isEmpty() || !stdfs::exists(path.buf()))
        return false;
    const std::string text = slurp(path.buf());
    if (text == "bad")
        return false;
    // "150" gives 150. stoull throws on text that does not begin with a number, so the cases use
    // only numbers, "bad" or no file.
    iterations = std::stoull(text);
    return true;
}

} // namespace

TEST(SceneIo, RenderStateCarryOver)
{
    // Contents of old, oldTemp, new, newTemp before ("" for no file) and after.
    struct Case {
        const char* what;
        // True when the scene moved to another place. The cases with false leave both old paths
        // without files and settle only between the new file and its temporary.
        bool changed;
        std::array<const char*, 4> before;
        std::array<const char*, 4> after;
    };
    // The usable file with the most iterations ends up as the new main file, the old main file
    // stays and both temporaries go. With 100 in the old file and 150 in its temporary, 150 moves
    // to the new path. With 300, 150, "bad" and 20, the 300 is copied over the bad file. If
    // nothing is usable, only the old main file remains.
    const Case cases[] = {
        {"temporary ahead moves on", true, {"100", "150", "", ""}, {"100", "", "150", ""}},
        {"old main best", true, {"300", "150", "bad", "20"}, {"300", "", "300", ""}},
        {"tie keeps earlier", true, {"100", "100", "", ""}, {"100", "", "100", ""}},
        {"new main already best", true, {"10", "", "200", "50"}, {"10", "", "200", ""}},
        {"nothing usable", true, {"bad", "bad", "bad", "bad"}, {"bad", "", "", ""}},
        {"same place, temporary ahead", false, {"", "", "100", "150"}, {"", "", "150", ""}},
        {"same place, temporary behind", false, {"", "", "100", "50"}, {"", "", "100", ""}},
        {"same place, main unusable", false, {"", "", "bad", "5"}, {"", "", "5", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        impl::KfiPaths p;
        p.oldKfiPath = String(dir.named("old.kfi").c_str());
        p.oldKfiTempPath = String(dir.named("old.kfi.tmp").c_str());
        p.newKfiPath = String(dir.named("new.kfi").c_str());
        p.newKfiTempPath = String(dir.named("new.kfi.tmp").c_str());
        // Same order as the before and after arrays, so one index serves all three.
        const String* paths[] = {&p.oldKfiPath, &p.oldKfiTempPath, &p.newKfiPath, &p.newKfiTempPath};
        // An empty entry creates no file at all, which is different from creating an empty one.
        for (int i = 0; i < 4; ++i)
            if (*c.before[i])
                spit(paths[i]->buf(), c.before[i]);
        impl::carryOverKfi(p, c.changed, fakeProbe);
        for (int i = 0; i < 4; ++i) {
            const bool present = stdfs::exists(paths[i]->buf());
            // An empty entry in the expected state means that the file must be gone, not that it
            // must be empty.
            EXPECT_EQ(present, *c.after[i] != '\0') << paths[i]->buf();
            if (present) {
                EXPECT_EQ(slurp(paths[i]->buf()), c.after[i]) << paths[i]->buf();
            }
        }
    }
}

TEST(SceneIo, RenderStateNeverDeletesTheOldMainFile)
{
    // Render-state paths that do not follow the scene: old and new coincide.
    TempDir dir;
    impl::KfiPaths p;
    p.oldKfiPath = p.newKfiPath = String(dir.named("r.kfi").c_str());
    p.oldKfiTempPath = p.newKfiTempPath = String(dir.named("r.kfi.tmp").c_str());
    spit(p.oldKfiPath.buf(), "bad");
    spit(p.oldKfiTempPath.buf(), "bad");
    // In the "nothing usable" case the new main file is deleted. Here that path is also the old
    // main file, so it has to stay even though its content is unusable. The temporary is still
    // removed.
    impl::carryOverKfi(p, true, fakeProbe);
    EXPECT_TRUE(stdfs::exists(p.oldKfiPath.buf()));
    EXPECT_FALSE(stdfs::exists(p.oldKfiTempPath.buf()));
}
