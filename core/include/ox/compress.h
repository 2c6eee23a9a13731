#pragma once
// Compression, hex text and the compressed block, the one framing the system
// uses for compressed byte data.
//
// Binary block (binary files, built-in data tables), 21-byte head then payload:
//   '.' digit '.' u64-LE uncompressed '.' u64-LE stored '.' <stored bytes of zlib stream>
// Text block (text files): ".1.<uncompressed>.<stored>." then the zlib stream as
// lower-case hex, so stored is twice the stream length. Empty data is the head
// alone with both lengths 0. Every function returns an empty vector on failure.

#include <ox/ds/vector.h>
#include <ox/export.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox {

enum class Compression : u8 {
    None = 0, // bytes as they are; writers put no block around them
    Zlib = 1, // a zlib stream (compress2 at the default level)
    // 2 and 3 are reserved: a block may name them, nothing reads or writes them.
};

// Size of the head of a binary block.
inline constexpr u64 compressedBlockHeaderSize = 21;

// The zlib stream of the data (hex text of it with hex). Only Compression::Zlib
// is supported; any other method logs an error and gives an empty vector.
// Empty input still gives a valid, non-empty stream.
OX_API ds::Vector<unsigned char> compress(const unsigned char* data, u64 size, bool hex = false,
                           Compression c = Compression::Zlib);
OX_API ds::Vector<unsigned char> compress(const ds::Vector<unsigned char>& v, bool hex = false, Compression c = Compression::Zlib);

// Inflates one zlib stream (given as hex text with hex). With expected non-zero
// the result must be exactly that long; otherwise anything up to 4 GiB - 2.
// Empty on any failure: bad hex, a broken, truncated or over-long stream, bytes
// after the stream's end, or a length that disagrees with expected. Output is
// grown as the stream produces it, so a lying length costs no large allocation.
OX_API ds::Vector<unsigned char> decompress(const unsigned char* data, u64 size, bool hex = false, u64 expected = 0);
OX_API ds::Vector<unsigned char> decompress(const ds::Vector<unsigned char>& v, bool hex = false, u64 expected = 0);

// Reads one text block. error is cleared, then set to "invalid compressed byte
// array" for an unreadable head (or a payload shorter than the head claims), or
// to "decompressed length mismatch, expected %llu, found %llu" when the length
// disagrees with expected (when non-zero) or with the stream. The empty block
// gives an empty vector and no error.
OX_API ds::Vector<unsigned char> decompress(const unsigned char* data, u64 size, String& error, u64 expected = 0);
OX_API ds::Vector<unsigned char> decompress(const String& text, String& error, u64 expected = 0);

// Two lower-case hex digits per byte, high nibble first.
OX_API ds::Vector<unsigned char> encodeHex(const unsigned char* data, u64 size);
OX_API ds::Vector<unsigned char> encodeHex(const ds::Vector<unsigned char>& v);
// Lenient: an odd last character is ignored and a non-hex character counts as 0.
OX_API ds::Vector<unsigned char> decodeHex(const unsigned char* data, u64 size);
OX_API ds::Vector<unsigned char> decodeHex(const ds::Vector<unsigned char>& v);
// Strict: false (out emptied) for an odd length or any non-hex character.
OX_API bool tryDecodeHex(const unsigned char* data, u64 size, ds::Vector<unsigned char>& out);

// ---- whole blocks ------------------------------------------------------------------
// The 21-byte head of a binary block (written byte by byte, little-endian on
// every platform).
OX_API void encodeBlockHeader(unsigned char out[21], Compression c, u64 uncompressed, u64 stored);
// Reads a binary head from 21 readable bytes; false when a separator or the
// digit ('0'-'3') is wrong. The digit is reported, not judged.
OX_API bool decodeBlockHeader(const unsigned char* p, Compression& c, u64& uncompressed, u64& stored);

// A whole binary block of the data (zlib); empty data gives the head alone.
// Empty vector when compression fails.
OX_API ds::Vector<unsigned char> compressBlock(const unsigned char* data, u64 size);
// The data of a whole binary block of exactly size bytes (head + stored).
// False for a bad head, a method other than zlib, a size other than
// stored + 21, or a stream that does not inflate to the stated length.
OX_API bool decompressBlock(const unsigned char* block, u64 size, ds::Vector<unsigned char>& out);

// The text block of the data (zlib, hex payload); the head with both lengths 0
// when there is nothing or compression fails.
OX_API String compressTextBlock(const unsigned char* data, u64 size);

} // namespace ox
