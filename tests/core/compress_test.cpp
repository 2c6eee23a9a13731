/*
 * Pins down hex coding, zlib streams, binary blocks and text blocks, where both block forms wrap
 * the same compressed stream. Sample data goes through an encoder and is decoded and compared, or
 * is damaged first and must be refused. Failure shows differently by layer: plain decompress
 * returns an empty vector, decompressBlock returns false and clears its output, and the text form
 * also fills an error string. An expected length of 0 means that the caller makes no claim. The
 * tests share only the helpers at the top.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <ox/compress.h>

namespace {

using namespace ox;
using Bytes = ds::Vector<unsigned char>;

Bytes bytesOf(const std::string& s)
{
    Bytes v;
    for (char c : s)
        v.push_back(static_cast<unsigned char>(c));
    return v;
}

// The explicit size carries zero bytes through, so a vector holding one zero byte compares equal
// to a string of length 1 and not to an empty one.
std::string textOf(const Bytes& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

// Deterministic data: a mix of repetition (compresses) and noise (does not).
Bytes sample(u64 n)
{
    Bytes v;
    // The seed must not be zero: the shift and xor steps map zero to zero, and the noise would
    // vanish.
    u64 x = 0x9E3779B97F4A7C15ull;
    for (u64 i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Where i is divisible by 3 the byte is noise from x; elsewhere it is i / 64, cut to 8
        // bits. So i = 129 gives noise and i = 130 gives 2.
        v.push_back(static_cast<unsigned char>(i % 3 == 0 ? (x & 0xFF) : (i / 64)));
    }
    return v;
}

// Borrows the string's memory, so the pointer must not outlive s. A temporary made from a literal
// lasts until the end of the full expression, which is enough for the calls below.
const unsigned char* raw(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// ---- hex ---------------------------------------------------------------------------------

TEST(HexTest, EncodeAndDecode)
{
    const unsigned char in[] = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(textOf(encodeHex(in, 4)), "00ab7fff");
    const Bytes back = decodeHex(encodeHex(in, 4));
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(std::memcmp(back.data(), in, 4), 0);

    // The lenient decoder: odd last character ignored, non-hex counts as 0.
    EXPECT_EQ(textOf(decodeHex(raw("0A1"), 3)), std::string("\x0a", 1));
    EXPECT_EQ(textOf(decodeHex(raw("zz"), 2)), std::string("\0", 1));
    EXPECT_TRUE(decodeHex(raw("a"), 1).empty());
}

TEST(HexTest, StrictDecodeRefusesBadText)
{
    Bytes out;
    // Upper and lower case may be mixed. The three bytes left in out also serve the loop below,
    // whose first refusal has to clear them.
    EXPECT_TRUE(tryDecodeHex(raw("00aBff"), 6, out));
    EXPECT_EQ(textOf(out), std::string("\x00\xab\xff", 3));
    for (const char* bad : {"0", "abc", "zz", "0g", " 1", "1-"}) {
        EXPECT_FALSE(tryDecodeHex(raw(bad), std::strlen(bad), out)) << bad;
        EXPECT_TRUE(out.empty());
    }
}

// ---- plain streams ---------------------------------------------------------------------

TEST(CompressTest, RoundTrips)
{
    for (u64 n : {1ull, 3ull, 1000ull, 300000ull}) {
        for (bool hex : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (hex ? " hex" : ""));
            const Bytes data = sample(n);
            const Bytes z = compress(data, hex);
            ASSERT_FALSE(z.empty());
            if (hex) {
                EXPECT_EQ(z.size() % 2, 0u);
            }
            // 0 leaves the length unchecked and n states it correctly; both must give the same
            // bytes.
            for (u64 expected : {u64(0), n}) {
                const Bytes back = decompress(z, hex, expected);
                ASSERT_EQ(back.size(), n);
                EXPECT_EQ(std::memcmp(back.data(), data.data(), n), 0);
            }
        }
    }
}

TEST(CompressTest, EmptyInputAndUnsupportedMethod)
{
    // An empty result from decompress is ambiguous, since a stream of nothing and a refused stream
    // both give it. The check on z itself shows that compressing nothing succeeded.
    const Bytes z = compress(nullptr, 0);
    EXPECT_FALSE(z.empty()); // a valid stream of nothing
    EXPECT_TRUE(decompress(z).empty());
    EXPECT_TRUE(compress(bytesOf("abc"), false, Compression::None).empty());
    EXPECT_TRUE(compress(bytesOf("abc"), false, static_cast<Compression>(2)).empty());
    EXPECT_TRUE(decompress(nullptr, 0).empty());
}

TEST(CompressTest, WrongOrBrokenStreamsGiveNothing)
{
    const Bytes data = sample(5000);
    const Bytes z = compress(data);
    const Bytes hex = compress(data, true);

    // A length that disagrees with the stream, either way.
    EXPECT_TRUE(decompress(z, false, 4999).empty());
    EXPECT_TRUE(decompress(z, false, 5001).empty());
    EXPECT_TRUE(decompress(z, false, 0xFFFFFFFFull).empty());

    // Truncated, trailing bytes, corrupted, not a stream at all.
    EXPECT_TRUE(decompress(z.data(), z.size() - 1).empty());
    // The claimed 5000 is the right length, so the refusal comes from the missing half of the
    // stream and not from a length mismatch.
    EXPECT_TRUE(decompress(z.data(), z.size() / 2, false, 5000).empty());
    Bytes longer(z);
    longer.push_back(0);
    EXPECT_TRUE(decompress(longer).empty());
    Bytes corrupt(z);
    corrupt[z.size() / 2] ^= 0x5A;
    corrupt[z.size() - 1] ^= 0x01; // the checksum at least is wrong
    EXPECT_TRUE(decompress(corrupt).empty());
    EXPECT_TRUE(decompress(bytesOf("definitely not zlib")).empty());

    // Hex that is odd in length or not hex at all.
    EXPECT_TRUE(decompress(hex.data(), hex.size() - 1, true).empty());
    Bytes badHex(hex);
    // Index 4 is the first digit of the third stream byte, just behind the two-byte zlib header in
    // digits 0 to 3.
    badHex[4] = 'g';
    EXPECT_TRUE(decompress(badHex, true).empty());
    // The undamaged hex still decodes, so the two refusals above come from the damage.
    EXPECT_EQ(decompress(hex, true).size(), 5000u);
}

// ---- binary blocks ------------------------------------------------------------------------

TEST(CompressedBlockTest, HeaderLayoutIsByteExact)
{
    unsigned char head[21];
    // Each length has eight different byte values, so a wrong byte order or swapped fields would
    // show. The dots sit at 0, 2, 11 and 20, the method digit at 1, and the lengths, lowest byte
    // first, at 3 and 12.
    encodeBlockHeader(head, Compression::Zlib, 0x0102030405060708ull, 0x1122334455667788ull);
    const unsigned char expected[21] = {'.',  '1',  '.',  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                        '.',  0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, '.'};
    EXPECT_EQ(std::memcmp(head, expected, 21), 0);

    Compression c = Compression::None;
    u64 uncompressed = 0, stored = 0;
    ASSERT_TRUE(decodeBlockHeader(head, c, uncompressed, stored));
    EXPECT_EQ(c, Compression::Zlib);
    EXPECT_EQ(uncompressed, 0x0102030405060708ull);
    EXPECT_EQ(stored, 0x1122334455667788ull);

    // The digit is reported, not judged; separators are.
    head[1] = '3';
    // The digit 3 passes here although decompressBlock refuses it, so a caller that reads only the
    // head must check the method itself.
    ASSERT_TRUE(decodeBlockHeader(head, c, uncompressed, stored));
    EXPECT_EQ(static_cast<int>(c), 3);
    for (int at : {0, 1, 2, 11, 20}) {
        unsigned char bad[21];
        std::memcpy(bad, expected, 21);
        // Offset 1 gets '4', which is refused although '3' was accepted; the other offsets lose
        // their dot.
        bad[at] = at == 1 ? '4' : ',';
        EXPECT_FALSE(decodeBlockHeader(bad, c, uncompressed, stored)) << at;
    }
}

TEST(CompressedBlockTest, RoundTripAndEmptyData)
{
    const Bytes data = sample(10000);
    const Bytes block = compressBlock(data.data(), data.size());
    ASSERT_GT(block.size(), 21u);
    const Bytes stream = compress(data);
    EXPECT_EQ(block.size(), stream.size() + 21);
    EXPECT_EQ(std::memcmp(block.data() + 21, stream.data(), stream.size()), 0);

    Bytes out;
    ASSERT_TRUE(decompressBlock(block.data(), block.size(), out));
    ASSERT_EQ(out.size(), data.size());
    EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0);

    // No data gives a head alone, unlike compress, which writes a stream even for nothing.
    // Decoding it returns true, which tells this empty result from a failure.
    const Bytes empty = compressBlock(nullptr, 0);
    const unsigned char emptyHead[21] = {'.', '1', '.', 0, 0, 0, 0, 0, 0, 0, 0, '.', 0, 0, 0, 0, 0, 0, 0, 0, '.'};
    ASSERT_EQ(empty.size(), 21u);
    EXPECT_EQ(std::memcmp(empty.data(), emptyHead, 21), 0);
    EXPECT_TRUE(decompressBlock(empty.data(), empty.size(), out));
    EXPECT_TRUE(out.empty());
}

// Heads whose lengths lie must fail without trusting them.
TEST(CompressedBlockTest, LyingOrDamagedBlocksFail)
{
    const Bytes data = sample(4000);
    const Bytes good = compressBlock(data.data(), data.size());
    const u64 stored = good.size() - 21;

    // Overwrites the first 21 bytes of a copy and leaves the stream intact, so only the head's
    // claims differ from the good block.
    auto withHead = [&](u64 uncompressed, u64 storedClaim, char digit = '1') {
        Bytes b(good);
        encodeBlockHeader(b.data(), static_cast<Compression>(digit - '0'), uncompressed, storedClaim);
        return b;
    };
    // size is what the decoder is told, kept apart from the vector's own length so that a case can
    // cut the input short.
    struct Case {
        const char* what;
        Bytes block;
        u64 size;
    };
    // The wrapping case claims 2^64 - 6 stored bytes; adding the head's 21 gives 15 in 64-bit
    // arithmetic, which a plain comparison with the block size would let through. The last case
    // promises 10 bytes but stores none, so it must not pass as the valid empty block.
    const Case cases[] = {
        {"huge uncompressed claim", withHead(0xFFFFFFFEull, stored), good.size()},
        {"absurd uncompressed claim", withHead(~0ull, stored), good.size()},
        {"uncompressed too small", withHead(3999, stored), good.size()},
        {"uncompressed too large", withHead(4001, stored), good.size()},
        {"stored larger than data", withHead(4000, stored + 1), good.size()},
        {"stored wraps around", withHead(4000, ~0ull - 5), good.size()},
        {"stored smaller than data", withHead(4000, stored - 1), good.size()},
        {"cut short", withHead(4000, stored), good.size() - 1},
        {"header only", withHead(4000, stored), 21},
        {"twenty bytes", withHead(4000, stored), 20},
        {"method none", withHead(4000, stored, '0'), good.size()},
        {"method reserved", withHead(4000, stored, '3'), good.size()},
        {"empty claims data", withHead(10, 0), 21},
    };
    for (const Case& c : cases) {
        Bytes out;
        // A stale byte gives the emptiness check below its meaning: the decoder has to clear out
        // when it fails.
        out.push_back(1);
        EXPECT_FALSE(decompressBlock(c.block.data(), c.size, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

// ---- text blocks ---------------------------------------------------------------------------

TEST(TextBlockTest, FormAndRoundTrip)
{
    EXPECT_EQ(std::string(compressTextBlock(nullptr, 0).buf()), ".1.0.0.");
    const std::string data = "abc";
    const String block = compressTextBlock(raw(data), data.size());
    const std::string text = block.buf();
    const Bytes hex = compress(raw(data), data.size(), true);
    // The fields are method, original length, stored length and payload. The stored length counts
    // hex characters, not stream bytes.
    EXPECT_EQ(text, ".1.3." + std::to_string(hex.size()) + "." + textOf(hex));
    for (char c : text.substr(text.rfind('.') + 1))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;

    // Starts with old text because a success must empty the error, not just leave it alone.
    String error("stale");
    Bytes back = decompress(block, error, 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(textOf(back), "abc");
    back = decompress(block, error, 3);
    EXPECT_EQ(textOf(back), "abc");

    // Leading bytes before the first dot are skipped; trailing text is not read.
    const std::string embedded = "key " + text + " rest";
    back = decompress(raw(embedded), embedded.size(), error, 0);
    EXPECT_TRUE(error.isEmpty()) << error.buf();
    EXPECT_EQ(textOf(back), "abc");
}

TEST(TextBlockTest, EmptyBlock)
{
    String error;
    EXPECT_TRUE(decompress(String(".1.0.0."), error, 0).empty());
    EXPECT_TRUE(error.isEmpty());
    // The block is valid but 5 bytes were asked for. Both calls return an empty vector, so only
    // the error text tells them apart.
    EXPECT_TRUE(decompress(String(".1.0.0."), error, 5).empty());
    EXPECT_STREQ(error.buf(), "decompressed length mismatch, expected 5, found 0");
}

TEST(TextBlockTest, Failures)
{
    const std::string data(100, 'q');
    const std::string good = compressTextBlock(raw(data), data.size()).buf();
    const std::string payload = good.substr(good.rfind('.') + 1);
    const std::string stored = std::to_string(payload.size());
    // The case that uses this writes the shortened length into the head, so the odd digit count is
    // what fails and not a claim beyond the text.
    std::string oddPayload = payload;
    oddPayload.pop_back();
    std::string badPayload = payload;
    badPayload[3] = 'x';

    // Given for a head that cannot be read, contradicts itself or claims more text than there is.
    // A readable head whose payload does not decode to the promised length gives the mismatch text
    // with found 0 instead.
    const std::string invalid = "invalid compressed byte array";
    struct Case {
        std::string text;
        u64 expected;
        std::string error;
    };
    const Case cases[] = {
        {"", 0, invalid},
        {".1.100.", 0, invalid},                                // three dots
        {".2.100." + stored + "." + payload, 0, invalid},       // reserved method
        {".0.100." + stored + "." + payload, 0, invalid},       // unknown strategy
        {".x.100." + stored + "." + payload, 0, invalid},       // not a number
        {".1.-5." + stored + "." + payload, 0, invalid},        // signed length
        {".1.100.." + payload, 0, invalid},                     // empty stored length
        {".1.100.99999999999999999999999." + payload, 0, invalid}, // overflow
        {".1.100." + std::to_string(payload.size() + 1) + "." + payload, 0, invalid}, // claims more
        {good, 7, "decompressed length mismatch, expected 7, found 100"},
        {".1.101." + stored + "." + payload, 0, "decompressed length mismatch, expected 101, found 0"},
        {".1.99." + stored + "." + payload, 0, "decompressed length mismatch, expected 99, found 0"},
        {".1.100." + std::to_string(oddPayload.size()) + "." + oddPayload, 0,
         "decompressed length mismatch, expected 100, found 0"},
        {".1.100." + stored + "." + badPayload, 0, "decompressed length mismatch, expected 100, found 0"},
        {".1.0." + stored + "." + payload, 0, invalid}, // data where none is promised
    };
    for (const Case& c : cases) {
        String error;
        const Bytes out = decompress(raw(c.text), c.text.size(), error, c.expected);
        EXPECT_TRUE(out.empty()) << c.text;
        EXPECT_EQ(std::string(error.buf()), c.error) << c.text;
    }
    String error;
    // A null pointer is refused even with a length of 10, and gets the same error text as a bad
    // head.
    EXPECT_TRUE(decompress(nullptr, 10, error, 0).empty());
    EXPECT_EQ(std::string(error.buf()), invalid);
}

} // namespace
