#pragma once
// Tiny image files whose headers claim a size of their own choosing (100000 x
// 100000 pixels in a file of under 100 bytes), for the tests of the image
// loaders' decode limit. Each is a well-formed header as its format's reader
// sees it on opening; the pixel data that follows is short or absent, so a
// loader that believed the header would try to allocate the claimed size.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace hostile_images {

using Bytes = std::vector<unsigned char>;

inline void putBigEndian(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void putLittleEndian(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline std::uint32_t crc32(const unsigned char* data, size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void pngChunk(Bytes& out, const char* type, const Bytes& data)
{
    putBigEndian(out, std::uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(body.data(), body.size()));
}

// A PNG of 8-bit RGB with a valid signature, header chunk (with its CRC) and
// end chunk around a few bytes of image data.
inline Bytes png(std::uint32_t width, std::uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // depth 8, RGB, deflate, no filter, no interlace
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    pngChunk(out, "IEND", {});
    return out;
}

// A Radiance picture: its text header and one byte of pixels.
inline Bytes hdr(std::uint32_t width, std::uint32_t height)
{
    const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                             std::to_string(width) + "\n";
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// A little-endian TIFF of one 8-bit strip of `channels` grey samples a
// pixel: one directory of nine tags and four bytes of pixels.
inline Bytes tiffOf(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
{
    Bytes out = {'I', 'I', 42, 0};
    putLittleEndian(out, 8, 4); // the directory follows the header
    const int tags = 9;
    const std::uint32_t dataOffset = 8 + 2 + 12 * tags + 4;
    putLittleEndian(out, tags, 2);
    const auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        putLittleEndian(out, tag, 2);
        putLittleEndian(out, type, 2);
        putLittleEndian(out, 1, 4);
        putLittleEndian(out, value, 4);
    };
    const std::uint32_t shortType = 3, longType = 4;
    entry(256, longType, width);         // ImageWidth
    entry(257, longType, height);        // ImageLength
    entry(258, shortType, 8);            // BitsPerSample
    entry(259, shortType, 1);            // Compression: none
    entry(262, shortType, 1);            // PhotometricInterpretation: black is zero
    entry(273, longType, dataOffset);    // StripOffsets
    entry(277, shortType, channels);     // SamplesPerPixel
    entry(278, longType, height);        // RowsPerStrip
    entry(279, longType, 4);             // StripByteCounts
    putLittleEndian(out, 0, 4);          // no further directory
    out.insert(out.end(), {0, 0, 0, 0}); // the pixels there are
    return out;
}

inline Bytes tiff(std::uint32_t width, std::uint32_t height) { return tiffOf(width, height, 1); }

inline bool write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

struct Kind {
    const char* name;
    const char* ext;
    Bytes (*make)(std::uint32_t width, std::uint32_t height);
};

// The three kinds, for tables of cases.
inline std::vector<Kind> kinds() { return {{"png", ".png", &png}, {"hdr", ".hdr", &hdr}, {"tiff", ".tif", &tiff}}; }

} // namespace hostile_images
