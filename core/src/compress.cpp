#include <ox/compress.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <zlib.h>

#include <ox/log.h>

#include "text_util.h"

namespace ox {

using Bytes = ds::Vector<unsigned char>;

namespace {

// Longest result any decompression may give: the historical 32-bit bound.
constexpr u64 kMaxDecompressed = 0xFFFFFFFEull;
// zlib counts in 32-bit chunks; larger buffers are fed piece by piece.
constexpr u64 kChunk = 1ull << 30;
// First output allocation before the stream has proven it produces more. A
// stated length is trusted only up to a small multiple of the input, so a
// lying head costs memory in proportion to the data actually given.
constexpr u64 kMinInitialOutput = 256 * 1024;
constexpr u64 kInitialRatio = 4;

const char kHexDigits[] = "0123456789abcdef";

// A vector of n bytes whose content the caller overwrites.
Bytes uninitialized(u64 n)
{
    return n == 0 ? Bytes() : Bytes(n, false);
}

void storeLe64(unsigned char* p, u64 v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

u64 loadLe64(const unsigned char* p)
{
    u64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Inflates one whole zlib stream of n bytes. With exact, the stream must give
// exactly want bytes; otherwise at most want. Output grows with what the
// stream really produces. Trailing bytes after the stream's end, a truncated
// stream and one that would exceed the limit all fail.
bool inflateStream(const unsigned char* data, u64 n, u64 want, bool exact, Bytes& out)
{
    out.clear();
    if (n == 0 || want > kMaxDecompressed)
        return false;

    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit(&zs) != Z_OK)
        return false;
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&zs};

    u64 cap = std::min(want, std::max(kMinInitialOutput, n * kInitialRatio));
    Bytes buf = uninitialized(cap);
    u64 produced = 0;
    u64 consumed = 0;
    unsigned char spill = 0; // probe for output beyond the limit

    for (;;) {
        if (produced == cap && cap < want) {
            cap = std::min(want, cap * 2);
            buf.resize(cap);
        }
        const bool atLimit = produced == cap;
        zs.next_in = const_cast<Bytef*>(data + consumed);
        zs.avail_in = static_cast<uInt>(std::min(n - consumed, kChunk));
        zs.next_out = atLimit ? &spill : buf.data() + produced;
        zs.avail_out = atLimit ? 1u : static_cast<uInt>(std::min(cap - produced, kChunk));
        const uInt inBefore = zs.avail_in;
        const uInt outBefore = zs.avail_out;

        const int ret = inflate(&zs, Z_NO_FLUSH);
        consumed += inBefore - zs.avail_in;
        const uInt made = outBefore - zs.avail_out;
        if (atLimit && made != 0)
            return false; // the stream is longer than allowed
        produced += made;

        if (ret == Z_STREAM_END)
            break;
        if (ret == Z_BUF_ERROR && (consumed == n || (made == 0 && inBefore == zs.avail_in)))
            return false; // truncated (the input ended before the stream did) or stuck
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            return false; // corrupt data, dictionary request or out of memory
    }

    if (consumed != n || (exact && produced != want))
        return false;
    if (produced != buf.size())
        buf.resize(produced);
    out.swap(buf);
    return true;
}

// Decimal digits only, no sign or blanks; false on overflow or an empty field.
bool parseDecimal(const unsigned char* p, u64 n, u64& value)
{
    value = 0;
    if (n == 0)
        return false;
    for (u64 i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        const u64 d = p[i] - '0';
        if (value > (ULLONG_MAX - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

String lengthMismatch(u64 expected, u64 found)
{
    return String::format("decompressed length mismatch, expected %llu, found %llu",
                          static_cast<unsigned long long>(expected), static_cast<unsigned long long>(found));
}

} // namespace

// ---- hex ------------------------------------------------------------------------------

Bytes encodeHex(const unsigned char* data, u64 size)
{
    if (!data || size == 0)
        return Bytes();
    Bytes out = uninitialized(size * 2);
    unsigned char* o = out.data();
    for (u64 i = 0; i < size; ++i) {
        o[2 * i] = static_cast<unsigned char>(kHexDigits[data[i] >> 4]);
        o[2 * i + 1] = static_cast<unsigned char>(kHexDigits[data[i] & 15]);
    }
    return out;
}

Bytes encodeHex(const Bytes& v)
{
    return encodeHex(v.data(), v.size());
}

Bytes decodeHex(const unsigned char* data, u64 size)
{
    if (!data || size < 2)
        return Bytes();
    const u64 n = size / 2;
    Bytes out = uninitialized(n);
    for (u64 i = 0; i < n; ++i) {
        const int hi = impl::hexValue(static_cast<char>(data[2 * i]));
        const int lo = impl::hexValue(static_cast<char>(data[2 * i + 1]));
        out[i] = static_cast<unsigned char>(16 * (hi < 0 ? 0 : hi) + (lo < 0 ? 0 : lo));
    }
    return out;
}

Bytes decodeHex(const Bytes& v)
{
    return decodeHex(v.data(), v.size());
}

bool tryDecodeHex(const unsigned char* data, u64 size, Bytes& out)
{
    out.clear();
    if (size % 2 != 0 || (!data && size != 0))
        return false;
    Bytes buf = uninitialized(size / 2);
    for (u64 i = 0; i < size / 2; ++i) {
        const int hi = impl::hexValue(static_cast<char>(data[2 * i]));
        const int lo = impl::hexValue(static_cast<char>(data[2 * i + 1]));
        if (hi < 0 || lo < 0)
            return false;
        buf[i] = static_cast<unsigned char>(16 * hi + lo);
    }
    out.swap(buf);
    return true;
}

// ---- compress / decompress -----------------------------------------------------------------

Bytes compress(const unsigned char* data, u64 size, bool hex, Compression c)
{
    if (c != Compression::Zlib) {
        logError("Invalid compression specified (only zlib currently supported).");
        return Bytes();
    }
    if (!data && size != 0)
        return Bytes();
    uLongf length = compressBound(static_cast<uLong>(size));
    Bytes stream = uninitialized(length);
    static const unsigned char kNothing = 0; // zlib wants a valid pointer even for no input
    if (compress2(stream.data(), &length, data ? data : &kNothing, static_cast<uLong>(size),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return Bytes();
    if (hex)
        return encodeHex(stream.data(), length);
    stream.resize(length);
    return stream;
}

Bytes compress(const Bytes& v, bool hex, Compression c)
{
    return compress(v.data(), v.size(), hex, c);
}

Bytes decompress(const unsigned char* data, u64 size, bool hex, u64 expected)
{
    if (!data || size == 0)
        return Bytes();
    Bytes out;
    if (hex) {
        Bytes raw;
        if (!tryDecodeHex(data, size, raw))
            return Bytes();
        inflateStream(raw.data(), raw.size(), expected != 0 ? expected : kMaxDecompressed, expected != 0, out);
    } else {
        inflateStream(data, size, expected != 0 ? expected : kMaxDecompressed, expected != 0, out);
    }
    return out;
}

Bytes decompress(const Bytes& v, bool hex, u64 expected)
{
    return decompress(v.data(), v.size(), hex, expected);
}

Bytes decompress(const unsigned char* data, u64 size, String& error, u64 expected)
{
    error = String();
    static const char kInvalid[] = "invalid compressed byte array";
    if (!data || size == 0 || data[0] == 0) {
        error = kInvalid;
        return Bytes();
    }

    // The head: anything, then four dots around method, uncompressed and stored.
    u64 dots[4];
    int found = 0;
    for (u64 i = 0; i < size && found < 4; ++i)
        if (data[i] == '.')
            dots[found++] = i;
    if (found < 4) {
        error = kInvalid;
        return Bytes();
    }

    u64 method = 0;
    if (!parseDecimal(data + dots[0] + 1, dots[1] - dots[0] - 1, method)) {
        error = kInvalid;
        return Bytes();
    }
    if (method != 1) {
        if (method == 2 || method == 3)
            logError("Invalid compression specified (only zlib is currently supported).");
        else
            logError("Invalid compression strategy specified: %llu.", static_cast<unsigned long long>(method));
        error = kInvalid;
        return Bytes();
    }

    u64 uncompressed = 0, stored = 0;
    if (!parseDecimal(data + dots[1] + 1, dots[2] - dots[1] - 1, uncompressed)
        || !parseDecimal(data + dots[2] + 1, dots[3] - dots[2] - 1, stored)) {
        error = kInvalid;
        return Bytes();
    }
    const unsigned char* payload = data + dots[3] + 1;
    // A head that claims more payload than was given must not lead past it.
    if (stored > size - (dots[3] + 1)) {
        error = kInvalid;
        return Bytes();
    }

    if (expected != 0 && expected != uncompressed) {
        error = lengthMismatch(expected, uncompressed);
        return Bytes();
    }
    if (stored == 0) {
        if (uncompressed != 0)
            error = lengthMismatch(uncompressed, 0);
        return Bytes();
    }

    Bytes raw;
    Bytes v;
    const bool ok = tryDecodeHex(payload, stored, raw)
                    && inflateStream(raw.data(), raw.size(), uncompressed, true, v);
    if (!ok) {
        // A payload that is there but unreadable is an error even when the head
        // promises no data; an empty result alone would read as success.
        if (uncompressed == 0)
            error = kInvalid;
        else
            error = lengthMismatch(uncompressed, v.size());
        return Bytes();
    }
    return v;
}

Bytes decompress(const String& text, String& error, u64 expected)
{
    return decompress(reinterpret_cast<const unsigned char*>(text.buf()), text.len(), error, expected);
}

// ---- blocks ------------------------------------------------------------------------------------

void encodeBlockHeader(unsigned char out[21], Compression c, u64 uncompressed, u64 stored)
{
    out[0] = '.';
    out[1] = static_cast<unsigned char>('0' + static_cast<int>(c));
    out[2] = '.';
    storeLe64(out + 3, uncompressed);
    out[11] = '.';
    storeLe64(out + 12, stored);
    out[20] = '.';
}

bool decodeBlockHeader(const unsigned char* p, Compression& c, u64& uncompressed, u64& stored)
{
    c = Compression::None;
    uncompressed = 0;
    stored = 0;
    if (!p || p[0] != '.' || p[1] < '0' || p[1] > '3' || p[2] != '.')
        return false;
    c = static_cast<Compression>(p[1] - '0');
    uncompressed = loadLe64(p + 3);
    if (p[11] != '.')
        return false;
    stored = loadLe64(p + 12);
    return p[20] == '.';
}

Bytes compressBlock(const unsigned char* data, u64 size)
{
    if (size == 0) {
        Bytes out = uninitialized(compressedBlockHeaderSize);
        encodeBlockHeader(out.data(), Compression::Zlib, 0, 0);
        return out;
    }
    if (!data)
        return Bytes();
    // Compressed straight behind the head, so the stream is not copied again.
    uLongf length = compressBound(static_cast<uLong>(size));
    Bytes out = uninitialized(compressedBlockHeaderSize + length);
    if (compress2(out.data() + compressedBlockHeaderSize, &length, data, static_cast<uLong>(size),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return Bytes();
    encodeBlockHeader(out.data(), Compression::Zlib, size, length);
    out.resize(compressedBlockHeaderSize + length);
    return out;
}

bool decompressBlock(const unsigned char* block, u64 size, Bytes& out)
{
    out.clear();
    Compression c = Compression::None;
    u64 uncompressed = 0, stored = 0;
    if (!block || size < compressedBlockHeaderSize || !decodeBlockHeader(block, c, uncompressed, stored))
        return false;
    if (c != Compression::Zlib || stored != size - compressedBlockHeaderSize)
        return false;
    if (stored == 0)
        return uncompressed == 0;
    return inflateStream(block + compressedBlockHeaderSize, stored, uncompressed, true, out);
}

String compressTextBlock(const unsigned char* data, u64 size)
{
    static const char kEmpty[] = ".1.0.0.";
    if (!data || size == 0)
        return String(kEmpty);
    const Bytes hex = compress(data, size, true, Compression::Zlib);
    if (hex.empty())
        return String(kEmpty);
    const String head = String::format(".1.%llu.%llu.", static_cast<unsigned long long>(size),
                                       static_cast<unsigned long long>(hex.size()));
    return head + String(reinterpret_cast<const char*>(hex.data()), hex.size());
}

} // namespace ox
