// Zip archives and the zipped scene container: layout, round trips, progress,
// refusal of entries that would leave the output folder, and existing files;
// the bounds on what an archive may unpack, links on the way, and archives
// unpacked into a private folder.

#include <ox/fs_zip.h>
#include <ox/zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "test_util.h"
#include "zip_archive_builder.h"

namespace {

namespace stdfs = std::filesystem;

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    std::string path(const std::string& rel) const { return m_dir / rel; }
    std::string put(const std::string& rel, const std::string& bytes) const
    {
        ox::test::writeText(path(rel), bytes);
        return path(rel);
    }
    std::string get(const std::string& rel) const { return ox::test::readText(path(rel)); }

    // Entry names in archive order, through the module's own reader.
    std::vector<std::string> entries(const std::string& archive) const
    {
        std::vector<std::string> names;
        ox::zip::Archive zip;
        if (!zip.readerInitFile(archive.c_str()))
            return names;
        for (ox::u32 i = 0; i < zip.readerGetNumFiles(); ++i) {
            const ox::u32 n = zip.readerGetFilename(i, nullptr, 0);
            std::string name(n, '\0');
            zip.readerGetFilename(i, name.data(), n);
            name.resize(n - 1);
            names.push_back(name);
        }
        return names;
    }

    // An archive holding exactly the given entries, written with libzip
    // directly so names the module would never write can be tested.
    void makeRawArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& items)
    {
        int err = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, content] : items) {
            if (!name.empty() && name.back() == '/') {
                ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_RAW), 0) << name;
                continue;
            }
            zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
            ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW), 0) << name;
        }
        ASSERT_EQ(zip_close(z), 0);
    }

    ox::test::ScratchDir m_dir;
};

TEST_F(ZipTest, KfzLayoutAndRoundTrip)
{
    const std::string scene = put("src/scene.kfx", "scene text");
    const std::string wood1 = put("a/wood.png", "first wood");
    const std::string wood2 = put("b/wood.png", "second wood");
    const std::string upper = put("c/Scene.KFX", "not the scene");
    const std::string archive = path("out/car.kfz");
    stdfs::create_directories(path("out"));

    ASSERT_TRUE(ox::fs::writeKfz(archive.c_str(), {scene.c_str(), wood1.c_str(), wood2.c_str(), upper.c_str()}, {}));
    const std::vector<std::string> names = entries(archive);
    // The later wood.png replaces the earlier entry of the same name.
    EXPECT_EQ(names, (std::vector<std::string>{"scene.kfx", "res/wood.png", "res/Scene.KFX"}));

    // Any ".kfx" entry, in any case, lands beside the archive under its name.
    ASSERT_TRUE(ox::fs::readKfz(archive.c_str(), {}));
    EXPECT_EQ(get("out/res/wood.png"), "second wood");
    EXPECT_EQ(get("out/car.kfx"), "not the scene");
    EXPECT_FALSE(stdfs::exists(path("out/scene.kfx")));
    EXPECT_FALSE(stdfs::exists(path("out/res/Scene.KFX")));
}

TEST_F(ZipTest, ProgressAndSkippedFiles)
{
    std::vector<std::string> files;
    for (const char* name : {"one.kfa", "two.txt", "missing.txt", "four.bin"})
        files.push_back(std::string(name) == "missing.txt" ? path(name) : put(name, name));
    ox::StringVector list;
    for (const std::string& f : files)
        list.push_back(f.c_str());

    std::vector<std::pair<std::string, double>> reports;
    const std::string archive = path("p.zip");
    ASSERT_TRUE(ox::fs::writeZip(archive.c_str(), list, [&](ox::fs::ZipProgress p) {
        reports.emplace_back(p.name.buf(), p.progress);
    }));
    const std::vector<std::pair<std::string, double>> expected = {
        {"one.kfa", 0.0}, {"res/two.txt", 0.25}, {"res/four.bin", 0.75}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(entries(archive), (std::vector<std::string>{"one.kfa", "res/two.txt", "res/four.bin"}));

    std::vector<std::string> kfzNames;
    ASSERT_TRUE(ox::fs::writeKfz(archive.c_str(), list, [&](ox::fs::KfzProgress p) {
        kfzNames.push_back(p.name.buf());
    }));
    EXPECT_EQ(kfzNames, (std::vector<std::string>{"one.kfa", "res/two.txt", "res/four.bin"}));
}

TEST_F(ZipTest, ReadZipOutputFolderAndFolders)
{
    const std::string archive = path("data.zip");
    makeRawArchive(archive, {{"top.txt", "top"}, {"empty/", ""}, {"deep/er/file.txt", "deep"}});

    const ox::StringVector beside = ox::fs::readZip(archive.c_str(), ox::String(), {});
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(get("top.txt"), "top");
    EXPECT_EQ(get("deep/er/file.txt"), "deep");
    EXPECT_TRUE(stdfs::is_directory(path("empty")));

    const std::string out = path("x/y/z");
    const ox::StringVector nested = ox::fs::readZip(archive.c_str(), out.c_str(), {});
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(std::string(nested[0].buf()), out + "/top.txt");
    EXPECT_EQ(get("x/y/z/deep/er/file.txt"), "deep");
    EXPECT_TRUE(stdfs::is_directory(path("x/y/z/empty")));
}

TEST_F(ZipTest, EntriesThatWouldEscapeAreRefused)
{
    const std::string archive = path("inner/evil.zip");
    stdfs::create_directories(path("inner"));
    makeRawArchive(archive, {{"../evil.txt", "1"},
                             {"a/../../evil2.txt", "2"},
                             {"/tmp/ox_zip_abs_evil.txt", "3"},
                             {"C:/evil3.txt", "4"},
                             {"..\\evil4.txt", "5"},
                             {"../evilscene.kfx", "6"},
                             {"good.txt", "ok"}});
    const ox::StringVector out = ox::fs::readZip(archive.c_str(), path("inner/out").c_str(), {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(get("inner/out/good.txt"), "ok");
    for (const char* p : {"inner/evil.txt", "evil.txt", "evil2.txt", "inner/evil2.txt", "inner/evil.kfx",
                          "evil4.txt", "inner/evil4.txt"})
        EXPECT_FALSE(stdfs::exists(path(p))) << p;
    EXPECT_FALSE(stdfs::exists("/tmp/ox_zip_abs_evil.txt"));
    EXPECT_FALSE(stdfs::exists(path("inner/out/C:")));

    for (const char* name : {"..", "../x", "a/..", "a\\..\\..\\b", "/x", "\\x", "C:x", "c:/x", ""})
        EXPECT_TRUE(ox::zip::Archive::isUnsafeName(name)) << name;
    for (const char* name : {"a", "res/wood.png", "a/b:c", "..a/b", "a/.../b", "dir/"})
        EXPECT_FALSE(ox::zip::Archive::isUnsafeName(name)) << name;
}

TEST_F(ZipTest, MissingAndEmptyArchives)
{
    EXPECT_EQ(ox::fs::readZip(path("none.zip").c_str(), ox::String(), {}).size(), 0u);
    EXPECT_FALSE(ox::fs::readKfz(path("none.kfz").c_str(), {}));
    put("junk.zip", "this is not a zip archive");
    EXPECT_EQ(ox::fs::readZip(path("junk.zip").c_str(), ox::String(), {}).size(), 0u);

    // No files (or only missing ones) still make a valid, empty archive.
    const std::string empty = path("empty.kfz");
    ASSERT_TRUE(ox::fs::writeKfz(empty.c_str(), {path("gone.png").c_str()}, {}));
    ASSERT_TRUE(stdfs::exists(empty));
    EXPECT_TRUE(entries(empty).empty());
    ox::zip::Archive zip;
    EXPECT_TRUE(zip.readerInitFile(empty.c_str()));
    EXPECT_FALSE(ox::fs::readKfz(empty.c_str(), {}));

    // A folder that does not exist cannot take an archive.
    EXPECT_FALSE(ox::fs::writeZip(path("no/such/dir/a.zip").c_str(), {put("f.txt", "f").c_str()}, {}));
    EXPECT_FALSE(stdfs::exists(path("no")));
}

TEST_F(ZipTest, ExistingFilesAreReplacedWholeOrLeftAlone)
{
    const std::string archive = path("a.zip");
    const std::string first = put("first.txt", "first");
    const std::string second = put("second.txt", "second");
    ASSERT_TRUE(ox::fs::writeZip(archive.c_str(), {first.c_str()}, {}));
    ASSERT_TRUE(ox::fs::writeZip(archive.c_str(), {second.c_str()}, {}));
    EXPECT_EQ(entries(archive), std::vector<std::string>{"res/second.txt"});

    // Extraction replaces an existing target.
    put("out/res/second.txt", "old and longer content");
    ASSERT_EQ(ox::fs::readZip(archive.c_str(), path("out").c_str(), {}).size(), 1u);
    EXPECT_EQ(get("out/res/second.txt"), "second");

    // A writer that is never finalized leaves the previous archive untouched.
    const std::string before = get("a.zip");
    {
        ox::zip::Archive zip;
        ASSERT_TRUE(zip.writerInitFile(archive.c_str()));
        ASSERT_TRUE(zip.writerAddFile("x", first.c_str()));
    }
    EXPECT_EQ(get("a.zip"), before);
    // No temporary file is left beside it either.
    ox::u64 files = 0;
    for (const auto& e : stdfs::directory_iterator(m_dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u); // a.zip, first.txt, second.txt
}

TEST_F(ZipTest, ArchiveLayerNamesAndErrors)
{
    const std::string archive = path("n.zip");
    makeRawArchive(archive, {{"abcdef", "x"}});
    ox::zip::Archive zip;
    ASSERT_TRUE(zip.readerInitFile(archive.c_str()));
    EXPECT_EQ(zip.readerGetFilename(0, nullptr, 0), 7u);
    char small[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(zip.readerGetFilename(0, small, 4), 7u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(zip.readerGetFilename(5, nullptr, 0), 0u);
    EXPECT_EQ(zip.lastError(), ox::zip::Error::InvalidIndex);
    EXPECT_FALSE(zip.writerAddFile("a", archive.c_str()));
    EXPECT_EQ(zip.lastError(), ox::zip::Error::WrongMode);
    EXPECT_FALSE(zip.readerExtractToFile(0, path("no/such/dir/f").c_str()));
    EXPECT_EQ(zip.lastError(), ox::zip::Error::WriteFailed);
    EXPECT_TRUE(zip.readerEnd());
    EXPECT_EQ(ox::zip::Archive::errorString(ox::zip::Error::None), nullptr);
    EXPECT_STREQ(ox::zip::Archive::errorString(ox::zip::Error::NotAnArchive), "not a zip archive");
}

// ---- hostile archives -------------------------------------------------------------

// An archive past a bound is refused whole, with the bound named, before
// anything is written.
TEST_F(ZipTest, ArchivesPastABoundAreRefusedBeforeWriting)
{
    using zip_test_support::Entry;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        ox::fs::ZipLimits limits;
        std::string message; // "%s" stands for the archive's path
    };
    auto limits = [](ox::u64 entries, ox::u64 entryBytes, ox::u64 totalBytes) {
        ox::fs::ZipLimits l;
        l.maxEntries = entries;
        l.maxEntryBytes = entryBytes;
        l.maxTotalBytes = totalBytes;
        return l;
    };
    const std::string ten(10, 'x');
    const std::vector<Case> cases = {
        {"members", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, limits(2, 100, 100),
         "Archive %s holds 3 members, more than the 2 an archive may hold."},
        {"member bytes", {{"small", "1"}, {"big", ten + "y"}}, limits(10, 10, 100),
         "Archive member big of %s unpacks to 11 bytes, more than the 10 bytes a member may hold."},
        {"total bytes", {{"one", ten}, {"two", ten}}, limits(10, 10, 15),
         "Archive %s unpacks to more than the 15 bytes an archive may hold in all."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = path(std::string(c.what) + ".zip");
        ASSERT_TRUE(zip_test_support::writeArchive(archive, c.entries, path("staging")));
        const std::string out = path(std::string("out-") + c.what);
        ox::test::LogRecorder log;
        EXPECT_TRUE(ox::fs::readZip(archive.c_str(), out.c_str(), {}, c.limits).empty());
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, stdfs::canonical(archive).string());
        EXPECT_TRUE(log.contains(ox::LogType::Error, expected)) << ::testing::PrintToString(log.texts(ox::LogType::Error));
        EXPECT_TRUE(zip_test_support::treeOf(out).empty());
        // Within the bounds the same archive unpacks.
        EXPECT_EQ(ox::fs::readZip(archive.c_str(), out.c_str(), {}, limits(10, 100, 100)).size(), c.entries.size());
    }
}

// A small archive that declares a member of nearly 4 GiB is refused by the
// default bounds from its directory alone; one whose member holds more than
// it declares yields no file, and no more than the declared bytes were read.
TEST_F(ZipTest, DeclaredSizesBoundWhatIsWritten)
{
    const std::string big = path("big.zip");
    ASSERT_TRUE(zip_test_support::writeArchive(big, {{"huge.bin", std::string(1000, 'z')}, {"ok.txt", "ok"}},
                                               path("staging")));
    ASSERT_TRUE(zip_test_support::declareSize(big, "huge.bin", 0xfffffff0u));
    ox::test::LogRecorder log;
    EXPECT_TRUE(ox::fs::readZip(big.c_str(), path("big-out").c_str(), {}).empty());
    EXPECT_TRUE(log.contains(ox::LogType::Error, "Archive member huge.bin of " + stdfs::canonical(big).string() +
                                                     " unpacks to 4294967280 bytes, more than the 2147483648 bytes a "
                                                     "member may hold."));
    EXPECT_TRUE(zip_test_support::treeOf(path("big-out")).empty());

    const std::string lying = path("lying.zip");
    ASSERT_TRUE(zip_test_support::writeArchive(lying, {{"bomb.bin", std::string(200000, 'z')}, {"ok.txt", "ok"}},
                                               path("staging")));
    ASSERT_TRUE(zip_test_support::declareSize(lying, "bomb.bin", 16));
    const ox::StringVector written = ox::fs::readZip(lying.c_str(), path("lying-out").c_str(), {});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::string(written[0].buf()), path("lying-out/ok.txt"));
    // Neither the member nor its temporary file is left.
    EXPECT_EQ(zip_test_support::treeOf(path("lying-out")), std::vector<std::string>{"ok.txt"});
}

// No member is written through a link: not a folder on its way, not the file
// it replaces, not the output folder itself.
TEST_F(ZipTest, LinksOnTheWayAreNeverFollowed)
{
    put("elsewhere/important.txt", "mine");
    stdfs::create_directories(path("out"));
    stdfs::create_directory_symlink(path("elsewhere"), path("out/sub"));
    stdfs::create_symlink(path("elsewhere/important.txt"), path("out/victim.txt"));
    const std::string archive = path("links.zip");
    ASSERT_TRUE(zip_test_support::writeArchive(
        archive, {{"sub/new.txt", "planted"}, {"sub/important.txt", "planted"}, {"victim.txt", "replaced"}},
        path("staging")));

    const ox::StringVector written = ox::fs::readZip(archive.c_str(), path("out").c_str(), {});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(zip_test_support::treeOf(path("elsewhere")), std::vector<std::string>{"important.txt"});
    EXPECT_EQ(get("elsewhere/important.txt"), "mine");
    // The link that stood at the member's name is replaced by the member.
    EXPECT_FALSE(stdfs::is_symlink(path("out/victim.txt")));
    EXPECT_EQ(get("out/victim.txt"), "replaced");
    EXPECT_TRUE(stdfs::is_symlink(path("out/sub")));

    stdfs::create_directory_symlink(path("elsewhere"), path("linked-out"));
    ox::test::LogRecorder log;
    EXPECT_TRUE(ox::fs::readZip(archive.c_str(), path("linked-out").c_str(), {}).empty());
    EXPECT_TRUE(log.contains(ox::LogType::Error, "Failed to create archive output dir: " + path("linked-out")));
    EXPECT_EQ(zip_test_support::treeOf(path("elsewhere")), std::vector<std::string>{"important.txt"});
}

// Entries that are links (or other special files) on the system that made the
// archive are not unpacked, nor is an archive that is no plain file read.
TEST_F(ZipTest, SpecialEntriesAndArchivesAreRefused)
{
    const std::string archive = path("special.zip");
    makeRawArchive(archive, {{"link", "/etc/passwd"}, {"fifo", ""}, {"plain.txt", "plain"}});
    {
        int err = 0;
        zip_t* z = zip_open(archive.c_str(), 0, &err);
        ASSERT_NE(z, nullptr);
        ASSERT_EQ(zip_file_set_external_attributes(z, 0, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
        ASSERT_EQ(zip_file_set_external_attributes(z, 1, 0, ZIP_OPSYS_UNIX, (S_IFIFO | 0644u) << 16), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    ox::test::LogRecorder log;
    const ox::StringVector written = ox::fs::readZip(archive.c_str(), path("out").c_str(), {});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::string(written[0].buf()), path("out/plain.txt"));
    EXPECT_TRUE(log.contains(ox::LogType::Warning, "Unaupported file in archive: link"));
    EXPECT_TRUE(log.contains(ox::LogType::Warning, "Unaupported file in archive: fifo"));

    ASSERT_EQ(::mkfifo(path("pipe.zip").c_str(), 0600), 0);
    ox::zip::Archive pipe;
    EXPECT_FALSE(pipe.readerInitFile(path("pipe.zip").c_str()));
    EXPECT_EQ(pipe.lastError(), ox::zip::Error::FileOpenFailed);
}

// A scene archive unpacked privately writes nothing beside itself: every
// member lands in a folder of this process alone, which goes with the last
// copy of its handle.
TEST_F(ZipTest, PrivatelyReadArchivesLeaveTheirFolderAlone)
{
    const std::string archive = path("job/car.kfz");
    put("job/important.txt", "mine");
    ::chmod(path("job/important.txt").c_str(), 0600);
    ASSERT_TRUE(zip_test_support::writeArchive(archive,
                                               {{"scene.kfx", "scene"},
                                                {"res/wood.png", "wood"},
                                                {"important.txt", "theirs"},
                                                {".bashrc", "theirs"},
                                                {"sub/deeper/new.txt", "theirs"}},
                                               path("staging")));
    const std::vector<std::string> before = zip_test_support::treeOf(path("job"));
    // The private folders are made in a temporary folder of this test's own.
    stdfs::create_directories(path("tmp"));
    const ox::test::ScopedEnv tmp("TMP", path("tmp"));

    std::string folder;
    {
        ox::fs::KfzContents contents;
        ASSERT_TRUE(ox::fs::readKfzPrivately(archive.c_str(), contents));
        ASSERT_TRUE(contents.folder);
        folder = contents.folder->path().buf();
        EXPECT_EQ(stdfs::path(folder).parent_path(), stdfs::canonical(path("tmp")));
        EXPECT_EQ(zip_test_support::treeOf(path("job")), before);
        EXPECT_EQ(get("job/important.txt"), "mine");
        EXPECT_EQ(stdfs::status(path("job/important.txt")).permissions() & stdfs::perms::all,
                  stdfs::perms::owner_read | stdfs::perms::owner_write);

        EXPECT_EQ(std::string(contents.sceneFile.buf()), folder + "/car.kfx");
        EXPECT_EQ(std::string(contents.resourceDir.buf()), folder + "/res");
        EXPECT_EQ(ox::test::readText(folder + "/car.kfx"), "scene");
        EXPECT_EQ(ox::test::readText(folder + "/res/wood.png"), "wood");
        EXPECT_EQ(stdfs::status(folder).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
        // A copy of the handle keeps the files.
        const ox::fs::KfzContents copy = contents;
        contents = ox::fs::KfzContents();
        EXPECT_TRUE(stdfs::is_regular_file(folder + "/res/wood.png"));
    }
    EXPECT_FALSE(stdfs::exists(folder));

    // A failed read leaves no folder behind either.
    put("junk.kfz", "not an archive");
    ox::fs::KfzContents none;
    EXPECT_FALSE(ox::fs::readKfzPrivately(path("junk.kfz").c_str(), none));
    EXPECT_FALSE(none.folder);
    EXPECT_TRUE(zip_test_support::treeOf(path("tmp")).empty());
}

} // namespace
