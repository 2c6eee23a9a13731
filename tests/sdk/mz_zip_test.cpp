// The module's plain C zip interface: writing an archive, listing and
// extracting it, the name-size protocol, unsafe names and misuse of a record.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/mz_zip_exports.h"

namespace {

std::string tempPath(const std::string& name)
{
    return ::testing::TempDir() + "mz_zip_test_" + std::to_string(::getpid()) + "_" + name;
}

void spill(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Archive {
    ox_mz_zip_archive zip;
    Archive() { ox_mz_zip_zero_struct(&zip); }
    ~Archive() { ox_mz_zip_end(&zip); }
};

// Writes an archive of (entry name, content) pairs.
bool writeArchive(const std::string& path, std::initializer_list<std::pair<const char*, std::string>> entries)
{
    Archive a;
    if (!ox_mz_zip_writer_init_file(&a.zip, path.c_str(), 0))
        return false;
    // Sources are read when the archive is finalized: they stay until then.
    std::vector<std::string> sources;
    bool ok = true;
    for (const auto& [name, content] : entries) {
        sources.push_back(tempPath("src" + std::to_string(sources.size())));
        spill(sources.back(), content);
        ok = ok && ox_mz_zip_writer_add_file(&a.zip, name, sources.back().c_str(), nullptr, 0, 1);
    }
    ok = ok && ox_mz_zip_writer_finalize_archive(&a.zip) && ox_mz_zip_writer_end(&a.zip);
    for (const std::string& src : sources)
        std::remove(src.c_str());
    return ok;
}

} // namespace

TEST(MzZipExports, WrittenArchiveListsAndExtracts)
{
    const std::string path = tempPath("a.kfz");
    const std::string big(100000, 'x');
    ASSERT_TRUE(writeArchive(path, {{"scene.kfx", "KFX..."}, {"res/wood.png", big}, {"res/", ""}}));

    Archive a;
    ASSERT_TRUE(ox_mz_zip_reader_init_file(&a.zip, path.c_str(), 0));
    ASSERT_EQ(ox_mz_zip_reader_get_num_files(&a.zip), 3u);

    // The size asked with no buffer includes the terminating zero.
    const ox_mz_uint size = ox_mz_zip_reader_get_filename(&a.zip, 1, nullptr, 0);
    ASSERT_EQ(size, std::strlen("res/wood.png") + 1);
    std::string name(size, '\0');
    EXPECT_EQ(ox_mz_zip_reader_get_filename(&a.zip, 1, name.data(), size), size);
    EXPECT_STREQ(name.c_str(), "res/wood.png");
    // A short buffer gets a cut, terminated name and the full size.
    char small[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(ox_mz_zip_reader_get_filename(&a.zip, 1, small, sizeof(small)), size);
    EXPECT_STREQ(small, "res");

    for (ox_mz_uint i = 0; i < 3; ++i)
        EXPECT_TRUE(ox_mz_zip_reader_is_file_supported(&a.zip, i)) << i;
    EXPECT_FALSE(ox_mz_zip_reader_is_file_a_directory(&a.zip, 0));
    EXPECT_TRUE(ox_mz_zip_reader_is_file_a_directory(&a.zip, 2));

    const std::string target = tempPath("wood.png");
    ASSERT_TRUE(ox_mz_zip_reader_extract_to_file(&a.zip, 1, target.c_str(), 0));
    EXPECT_EQ(slurp(target), big);
    EXPECT_EQ(ox_mz_zip_get_last_error(&a.zip), 0);
    EXPECT_TRUE(ox_mz_zip_reader_end(&a.zip));
    EXPECT_EQ(a.zip.archive, nullptr);
    std::remove(target.c_str());
    std::remove(path.c_str());
}

TEST(MzZipExports, FailuresAreReportedThroughTheRecord)
{
    const std::string path = tempPath("b.zip");
    ASSERT_TRUE(writeArchive(path, {{"one.txt", "1"}}));

    Archive a;
    // Reader calls on a record that is not open, and a missing archive.
    EXPECT_EQ(ox_mz_zip_reader_get_num_files(&a.zip), 0u);
    EXPECT_NE(ox_mz_zip_get_last_error(&a.zip), 0);
    EXPECT_FALSE(ox_mz_zip_reader_init_file(&a.zip, tempPath("missing.zip").c_str(), 0));
    EXPECT_NE(ox_mz_zip_get_error_string(ox_mz_zip_get_last_error(&a.zip)), nullptr);
    EXPECT_EQ(a.zip.archive, nullptr);

    // A file that is not an archive.
    const std::string junk = tempPath("junk.zip");
    spill(junk, "not a zip at all");
    EXPECT_FALSE(ox_mz_zip_reader_init_file(&a.zip, junk.c_str(), 0));

    ASSERT_TRUE(ox_mz_zip_reader_init_file(&a.zip, path.c_str(), 0));
    // A second init, writer calls on a reader and bad indices all fail.
    EXPECT_FALSE(ox_mz_zip_reader_init_file(&a.zip, path.c_str(), 0));
    EXPECT_FALSE(ox_mz_zip_writer_finalize_archive(&a.zip));
    EXPECT_FALSE(ox_mz_zip_writer_end(&a.zip));
    EXPECT_EQ(ox_mz_zip_reader_get_filename(&a.zip, 7, nullptr, 0), 0u);
    EXPECT_FALSE(ox_mz_zip_reader_is_file_supported(&a.zip, 7));
    EXPECT_FALSE(ox_mz_zip_reader_extract_to_file(&a.zip, 7, tempPath("x").c_str(), 0));
    EXPECT_NE(ox_mz_zip_get_last_error(&a.zip), 0);
    // The record is still usable after failures.
    EXPECT_EQ(ox_mz_zip_reader_get_num_files(&a.zip), 1u);
    EXPECT_TRUE(ox_mz_zip_end(&a.zip));
    EXPECT_TRUE(ox_mz_zip_end(&a.zip)); // ending an idle record is harmless

    EXPECT_EQ(ox_mz_zip_get_error_string(0), nullptr);
    EXPECT_FALSE(ox_mz_zip_reader_init_file(nullptr, path.c_str(), 0));
    std::remove(junk.c_str());
    std::remove(path.c_str());
}

TEST(MzZipExports, UnsafeEntryNamesAreNotSupported)
{
    const std::string path = tempPath("c.zip");
    // The writer stores names as given; the reader judges them.
    Archive w;
    ASSERT_TRUE(ox_mz_zip_writer_init_file(&w.zip, path.c_str(), 0));
    const std::string src = tempPath("evil");
    spill(src, "payload");
    const char* names[] = {"../evil.dll", "ok/../../evil", "/abs/evil", "fine.txt"};
    for (const char* n : names)
        ASSERT_TRUE(ox_mz_zip_writer_add_file(&w.zip, n, src.c_str(), nullptr, 0, 1)) << n;
    // Comments are not stored, so one is refused.
    EXPECT_FALSE(ox_mz_zip_writer_add_file(&w.zip, "c.txt", src.c_str(), "note", 4, 1));
    ASSERT_TRUE(ox_mz_zip_writer_finalize_archive(&w.zip));
    ASSERT_TRUE(ox_mz_zip_writer_end(&w.zip));
    std::remove(src.c_str());

    Archive r;
    ASSERT_TRUE(ox_mz_zip_reader_init_file(&r.zip, path.c_str(), 0));
    ASSERT_EQ(ox_mz_zip_reader_get_num_files(&r.zip), 4u);
    for (ox_mz_uint i = 0; i < 4; ++i) {
        char name[64] = {};
        ox_mz_zip_reader_get_filename(&r.zip, i, name, sizeof(name));
        EXPECT_EQ(ox_mz_zip_reader_is_file_supported(&r.zip, i) != 0, std::string(name) == "fine.txt") << name;
    }
    std::remove(path.c_str());
}

TEST(MzZipExports, UnfinishedWriterLeavesNoArchive)
{
    const std::string path = tempPath("d.zip");
    spill(path, "previous");
    {
        Archive w;
        ASSERT_TRUE(ox_mz_zip_writer_init_file(&w.zip, path.c_str(), 0));
        EXPECT_FALSE(ox_mz_zip_writer_add_file(&w.zip, "x", tempPath("no-such-file").c_str(), nullptr, 0, 1));
        EXPECT_FALSE(ox_mz_zip_writer_add_file(&w.zip, "x", path.c_str(), nullptr, 0, 10)); // level beyond 9
        EXPECT_TRUE(ox_mz_zip_writer_end(&w.zip));
    }
    // The previous file is untouched by a writer that never finalized.
    EXPECT_EQ(slurp(path), "previous");
    std::remove(path.c_str());
}
