// Zip archives and the zipped scene container: layout, round trips, progress,
// refusal of entries that would leave the output folder, and existing files.

#include <ox/fs_zip.h>
#include <ox/zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "test_util.h"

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

} // namespace
