#pragma once
// Archives for the archive-reading tests, made with the module's own zip
// writer: entries of any name and content, and an entry's declared size
// rewritten afterwards, as a hostile archive would declare it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <ox/zip.h>

namespace zip_test_support {

struct Entry {
    std::string name;
    std::string content;
};

// Writes the entries, in order, into a new archive at archive. Each content
// passes through a file in staging (a folder the caller owns).
inline bool writeArchive(const std::string& archive, const std::vector<Entry>& entries, const std::string& staging)
{
    namespace stdfs = std::filesystem;
    stdfs::create_directories(staging);
    ox::zip::Archive zip;
    if (!zip.writerInitFile(archive.c_str()))
        return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string source = staging + "/entry" + std::to_string(i);
        std::ofstream(source, std::ios::binary) << entries[i].content;
        if (!zip.writerAddFile(entries[i].name.c_str(), source.c_str(), 1))
            return false;
    }
    return zip.writerFinalizeArchive() && zip.end();
}

// Rewrites the uncompressed size that the entry named name declares, in its
// local header and in the central directory. False when there is no such entry.
inline bool declareSize(const std::string& archive, const std::string& name, std::uint32_t size)
{
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    };
    bool found = false;
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (u32(at) != 0x02014b50u)
            continue;
        const std::size_t nameLength = u16(at + 28);
        if (at + 46 + nameLength > bytes.size() || bytes.compare(at + 46, nameLength, name) != 0 ||
            nameLength != name.size())
            continue;
        const std::size_t local = u32(at + 42);
        if (local + 30 > bytes.size() || u32(local) != 0x04034b50u)
            return false;
        put32(at + 24, size);
        put32(local + 22, size);
        found = true;
        break;
    }
    if (!found)
        return false;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Every file, folder and link below root, as paths relative to it, sorted.
inline std::vector<std::string> treeOf(const std::string& root)
{
    namespace stdfs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        names.push_back(stdfs::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zip_test_support
