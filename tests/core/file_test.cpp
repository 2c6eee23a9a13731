// ox::File: value forms in both formats, positions, compressed blocks, error
// texts and damaged input.

#include <ox/file.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/compress.h>
#include <ox/math.h>
#include <ox/string_io.h>

#include "test_util.h"

namespace {

using ox::File;
using Bytes = ox::ds::Vector<unsigned char>;

// Gives each test its own directory, with put and get to access file bytes without going through
// the class under test.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    std::string path(const char* name) const { return m_dir / name; }
    void put(const char* name, const std::string& bytes) const { ox::test::writeText(path(name), bytes); }
    std::string get(const char* name) const { return ox::test::readText(path(name)); }

    // Writes with f in the given format, closes, returns the file's bytes.
    template <class Fn>
    std::string writeWith(File::Format format, Fn fn)
    {
        File f;
        // Non-fatal because this function returns a string; the fatal form works in void functions
        // only.
        EXPECT_TRUE(f.open(path("w").c_str(), File::Write, format));
        fn(f);
        // Closing comes before get(): written bytes may still sit in the transfer buffer until
        // then.
        EXPECT_TRUE(f.close());
        return get("w");
    }

    ox::test::ScratchDir m_dir;
};

// Takes ints so that zeros and values above 127 can be listed; a brace list of char would reject
// 0xff as narrowing where char is signed.
std::string raw(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// ---- text and binary forms --------------------------------------------------------

TEST_F(FileTest, TextFormsOfEachValueKind)
{
    struct Case {
        const char* what;
        std::function<void(File&)> write;
        std::string expected;
    };
    // Text output adds nothing between values, so 4 and 2 come out as "42" and the caller has to
    // write separators. Plain char is a raw character while signed and unsigned char are numbers;
    // the components of a vector or quaternion are joined by single spaces.
    const std::vector<Case> cases = {
        {"int", [](File& f) { f << 42; }, "42"},
        {"ints side by side", [](File& f) { f << 4 << 2; }, "42"},
        {"char is raw", [](File& f) { f << 'x'; }, "x"},
        {"bool", [](File& f) { f << true << false; }, "truefalse"},
        {"signed char", [](File& f) { f << static_cast<signed char>(-5); }, "-5"},
        {"unsigned char", [](File& f) { f << static_cast<unsigned char>(200); }, "200"},
        {"short", [](File& f) { f << static_cast<short>(-300); }, "-300"},
        {"unsigned long long", [](File& f) { f << 18446744073709551615ull; }, "18446744073709551615"},
        {"float", [](File& f) { f << 1.5f; }, "1.5"},
        {"double", [](File& f) { f << 0.25; }, "0.25"},
        {"string", [](File& f) { f << ox::String("abc"); }, "abc"},
        {"null C string", [](File& f) { f << static_cast<const char*>(nullptr); }, ""},
        {"StringIO", [](File& f) { f << ox::StringIO(ox::String("io")); }, "io"},
        {"print", [](File& f) { f.print("%d-%s", 3, "x"); }, "3-x"},
        {"printLn", [](File& f) { f.printLn("%d", 7); }, "7\n"},
        {"Vec3", [](File& f) { f << ox::math::VecT<3, double>(1, 2.5, -3); }, "1 2.5 -3"},
        {"Quat", [](File& f) { f << ox::math::QuatT<double>(); }, "0 0 0 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writeWith(File::Text, c.write), c.expected) << c.what;
}

TEST_F(FileTest, BinaryFormsAreLittleEndianWithLengthPrefixedStrings)
{
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << 1; }), raw({1, 0, 0, 0}));
    // An empty string is its 8-byte length of zero and nothing else; there is no terminator.
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << ox::String(); }), std::string(8, '\0'));
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << "ab"; }), raw({2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'}));
    // One byte for the bool, then the short with its low byte first: 0x0102 becomes 2, 1.
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << true << static_cast<short>(0x0102); }), raw({1, 2, 1}));
    // 1.0 is 0x3ff0000000000000 as an IEEE double, so the two non-zero bytes come last.
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << 1.0; }), raw({0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    // Two doubles of 8 bytes: the dimension is not stored, so a reader must know the type it is
    // reading.
    EXPECT_EQ(writeWith(File::Binary, [](File& f) { f << ox::math::VecT<2, double>(1, 1); }).size(), 16u);
}

TEST_F(FileTest, BinaryRoundTripOfEveryValueKind)
{
    // All 16 entries differ, so a swapped row, column or element cannot go unnoticed.
    ox::math::MatT<4, double> m4;
    for (int i = 0; i < 16; ++i)
        m4.data()[i] = i * 0.5;
    ox::math::MatT<3, double> m3 = ox::math::MatT<3, double>::identity();
    {
        File f;
        ASSERT_TRUE(f.openWriteBinary(path("all").c_str()));
        // The stream holds no type information. The reads below must name the same types in the
        // same order, or each later value is taken from the wrong bytes.
        f << true << 'c' << static_cast<signed char>(-7) << static_cast<unsigned char>(250)
          << static_cast<short>(-12345) << static_cast<unsigned short>(54321) << -123456789 << 4000000000u
          << -1234567890123ll << 18446744073709551615ull << 3.25f << -1e-300;
        f << m3 << m4 << ox::math::PosT<2, double>(1, 2) << ox::math::PosT<3, double>(1, 2, 3)
          << ox::math::QuatT<double>(0.1, 0.2, 0.3, 0.4) << ox::math::RgbaT<double>(1, 0.5, 0.25, 0)
          << ox::math::VecT<2, double>(-1, -2) << ox::math::VecT<3, double>(7, 8, 9)
          << ox::math::VecT<4, double>(1, 2, 3, 4);
        f << ox::String("hello") << ox::StringIO(ox::String("world")) << "";
        // The chained writes give no result of their own, so the file is asked once after all of
        // them.
        ASSERT_TRUE(f.ok()) << f.error().buf();
    }
    File f;
    ASSERT_TRUE(f.openReadBinary(path("all").c_str()));
    // Start values differ from the written ones, so a read that leaves its target alone is caught.
    bool b = false;
    char c = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int ui = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    float fl = 0;
    double d = 0;
    f >> b >> c >> sc >> uc >> s >> us >> i >> ui >> ll >> ull >> fl >> d;
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(sc, -7);
    EXPECT_EQ(uc, 250);
    EXPECT_EQ(s, -12345);
    EXPECT_EQ(us, 54321);
    EXPECT_EQ(i, -123456789);
    EXPECT_EQ(ui, 4000000000u);
    EXPECT_EQ(ll, -1234567890123ll);
    EXPECT_EQ(ull, 18446744073709551615ull);
    EXPECT_EQ(fl, 3.25f);
    EXPECT_EQ(d, -1e-300);
    ox::math::MatT<3, double> r3;
    ox::math::MatT<4, double> r4;
    ox::math::PosT<2, double> p2;
    ox::math::PosT<3, double> p3;
    ox::math::QuatT<double> q;
    ox::math::RgbaT<double> rgba;
    ox::math::VecT<2, double> v2;
    ox::math::VecT<3, double> v3;
    ox::math::VecT<4, double> v4;
    f >> r3 >> r4 >> p2 >> p3 >> q >> rgba >> v2 >> v3 >> v4;
    EXPECT_TRUE(r3 == m3);
    EXPECT_TRUE(r4 == m4);
    EXPECT_TRUE(p2 == (ox::math::PosT<2, double>(1, 2)));
    EXPECT_TRUE(p3 == (ox::math::PosT<3, double>(1, 2, 3)));
    EXPECT_TRUE(q == (ox::math::QuatT<double>(0.1, 0.2, 0.3, 0.4)));
    EXPECT_TRUE(rgba == (ox::math::RgbaT<double>(1, 0.5, 0.25, 0)));
    EXPECT_TRUE(v2 == (ox::math::VecT<2, double>(-1, -2)));
    EXPECT_TRUE(v3 == (ox::math::VecT<3, double>(7, 8, 9)));
    EXPECT_TRUE(v4 == (ox::math::VecT<4, double>(1, 2, 3, 4)));
    ox::String str("unchanged");
    ox::StringIO io;
    // Starts non-empty to show that reading a zero-length string replaces the old text and does
    // not just skip it.
    ox::String empty("x");
    EXPECT_TRUE(f.read(str));
    EXPECT_TRUE(f.read(io));
    EXPECT_TRUE(f.read(empty));
    EXPECT_EQ(str, "hello");
    EXPECT_STREQ(io.buf(), "world");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(f.ok()) << f.error().buf();
    // Reaching the end exactly shows that the reads used up as many bytes as the writes produced.
    EXPECT_TRUE(f.eof());
}

TEST_F(FileTest, TextFileReadsWholeContentAndRawScalars)
{
    put("t", "1234rest");
    File f;
    ASSERT_TRUE(f.openReadText(path("t").c_str()));
    int v = 0;
    ASSERT_TRUE(f.read(v));
    // The characters '1' to '4' are 0x31 to 0x34, and the first one read becomes the lowest byte.
    EXPECT_EQ(v, 0x34333231); // four raw bytes, not a parsed number
    EXPECT_EQ(f.pos(), 4u);
    EXPECT_EQ(f.read(), "1234rest");
    EXPECT_EQ(f.pos(), 4u); // the whole-content read keeps the position
    ox::String s;
    // In text format a string has no length prefix, so this read also returns the whole content,
    // although the position is 4.
    EXPECT_TRUE(f.read(s));
    EXPECT_EQ(s, "1234rest");

    ox::math::VecT<3, double> v3;
    // Vectors and matrices can be written as text but not read back from it; the call is refused
    // with the type named in the message.
    EXPECT_FALSE(f.read(v3));
    EXPECT_EQ(f.error(), "read(Vec3&) not supported in text mode.");
    ox::math::MatT<4, double> m4;
    EXPECT_FALSE(f.read(m4));
    EXPECT_EQ(f.error(), "read(Mat4&) not supported in text mode.");
}

TEST_F(FileTest, ReadLinesSplitsAtLineFeeds)
{
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // Empty lines are dropped and a final line feed adds none. A carriage return stays part of its
    // line. An empty file still gives one empty line, so callers cannot count on an empty result.
    const std::vector<Case> cases = {
        {"a\n\nb\n", {"a", "b"}},
        {"a\r\nb", {"a\r", "b"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        put("lines", c.content);
        File f;
        ASSERT_TRUE(f.openReadText(path("lines").c_str()));
        const ox::StringVector lines = f.readLines();
        // Fatal on a mismatch, because the loop below indexes both lists up to the same count.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.content;
        for (ox::u64 i = 0; i < lines.size(); ++i)
            EXPECT_EQ(std::string(lines[i].buf()), c.lines[i]);
    }
}

// ---- positions ---------------------------------------------------------------------

TEST_F(FileTest, PositionsSkipAndPeek)
{
    // Each digit equals its own offset, so the character read tells where the file really stood.
    put("ten", "0123456789");
    File f;
    ASSERT_TRUE(f.openReadBinary(path("ten").c_str()));
    EXPECT_EQ(f.len(), 10u);
    int four = 0;
    ASSERT_TRUE(f.read(four));
    // skip returns the new absolute position, 4 + 2 = 6, not the distance moved.
    EXPECT_EQ(f.skip(2), 6u);
    EXPECT_EQ(f.pos(), 6u);
    EXPECT_EQ(f.peek(), '6');
    EXPECT_EQ(f.pos(), 6u);
    char c = 0;
    ASSERT_TRUE(f.read(c));
    EXPECT_EQ(c, '6');
    // Neither an explicit flush nor a failed seek loses the buffered bytes.
    EXPECT_TRUE(f.flush());
    ASSERT_TRUE(f.read(c));
    EXPECT_EQ(c, '7');
    // From position 8 this would land at -92. Zero is returned and the position stays at 8; since
    // 0 is also a valid position, the error text is what tells the two apart.
    EXPECT_EQ(f.skip(-100), 0u);
    EXPECT_EQ(f.error(), "Seek failed, returning zero.");
    ASSERT_TRUE(f.read(c));
    EXPECT_EQ(c, '8');
    // The last byte: the seek itself is valid, and the end is reached after one more read.
    EXPECT_EQ(f.seek(9), 9u);
    ASSERT_TRUE(f.read(c));
    EXPECT_EQ(c, '9');
    EXPECT_TRUE(f.eof());

    File w;
    ASSERT_TRUE(w.openWriteText(path("w").c_str()));
    // A fresh file open for writing counts as being at its end. peek() cannot report failure
    // through its value, since 0 may also be a real byte, so the message is checked as well.
    EXPECT_TRUE(w.eof());
    EXPECT_EQ(w.len(), 0u);
    EXPECT_EQ(w.peek(), 0);
    EXPECT_EQ(w.error(), "File::peek() only supported in read mode.");
}

TEST_F(FileTest, CopiesShareOneState)
{
    put("ten", "0123456789");
    File a;
    ASSERT_TRUE(a.openReadBinary(path("ten").c_str()));
    // The copy does not open the file again: both objects use one position and one open state.
    File b = a;
    File c(std::move(b));
    char ch = 0;
    ASSERT_TRUE(c.read(ch));
    // One byte was read through c, and the other two objects report the same move.
    EXPECT_EQ(a.pos(), 1u);
    EXPECT_EQ(b.pos(), 1u); // a move keeps the source's reference
    // Closing through one object closes the file for all that share it, so the next read through c
    // is refused.
    EXPECT_TRUE(a.close());
    EXPECT_FALSE(c.read(ch));
    EXPECT_EQ(c.error(), "File not successfully opened, cannot read.");
}

TEST_F(FileTest, AppendKeepsContentAndStartsAtTheEnd)
{
    put("five", "abcde");
    File f;
    ASSERT_TRUE(f.openAppendBinary(path("five").c_str()));
    // The position counts from the start of the file, so an append begins at 5, the length of the
    // old content.
    EXPECT_EQ(f.pos(), 5u);
    EXPECT_EQ(f.len(), 5u);
    f << 'f';
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("five"), "abcdef");
    EXPECT_EQ(f.format(), File::Text); // a closed file reports Text
}

TEST_F(FileTest, LargeTransfersCrossTheBuffer)
{
    // Larger than the transfer buffer: a direct write after buffered bytes,
    // and reads that refill the buffer in the middle of a value.
    std::vector<unsigned char> big(3 * 1048576 + 7);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 131 + i / 977);
    {
        File f;
        ASSERT_TRUE(f.openWriteBinary(path("big").c_str()));
        // Leaves four bytes waiting in the buffer. They must go out before the large block that
        // follows, or the order in the file would be wrong.
        ASSERT_TRUE(f.write(123));
        ASSERT_TRUE(f.write(big.data(), big.size(), ox::Compression::None));
        ASSERT_TRUE(f.write(456));
    }
    File f;
    ASSERT_TRUE(f.openReadBinary(path("big").c_str()));
    int head = 0, tail = 0;
    ASSERT_TRUE(f.read(head));
    // The size of a non-empty vector is the number of bytes to read, so it has to be set before
    // the call.
    Bytes back(big.size(), true, 0);
    ASSERT_TRUE(f.read(back, ox::Compression::None));
    ASSERT_TRUE(f.read(tail));
    EXPECT_EQ(head, 123);
    // Proves that the large read stopped exactly at its end: one byte too many or too few would
    // spoil this value.
    EXPECT_EQ(tail, 456);
    EXPECT_EQ(std::memcmp(back.data(), big.data(), big.size()), 0);
}

// The transfer buffer keeps whatever an earlier fill or write left in it: a
// reopened file, a short refill after a seek and a short write see only their
// own bytes.
TEST_F(FileTest, StaleBufferBytesNeverShow)
{
    put("full", std::string(1048576 + 100, 'A'));
    put("short", "xyz");
    File f;
    ASSERT_TRUE(f.openReadBinary(path("full").c_str()));
    Bytes whole(1048576 + 100, true, 0);
    ASSERT_TRUE(f.read(whole, ox::Compression::None));
    // Two bytes before the end, so the refill that follows has very little to load.
    EXPECT_EQ(f.seek(1048576 + 98), 1048576u + 98);
    // Three chars for two bytes: the last zero terminates the string compared below.
    char two[3] = {};
    ASSERT_TRUE(f.read(two[0]) && f.read(two[1]));
    EXPECT_EQ(std::string(two), "AA");
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(f.peek(), 0); // nothing past the end, though the buffer still holds 'A's
    ASSERT_TRUE(f.close());

    // The same object is reopened after handling a large file, so a leftover 'A' would show up in
    // this peek.
    ASSERT_TRUE(f.openReadBinary(path("short").c_str()));
    EXPECT_EQ(f.peek(), 'x');
    Bytes four(4, true, 0);
    EXPECT_FALSE(f.read(four, ox::Compression::None));
    // The failed read asked for 4 bytes of a 3-byte file. The test goes back to the start instead
    // of relying on where that left the position.
    EXPECT_EQ(f.seek(0), 0u);
    Bytes three(3, true, 0);
    ASSERT_TRUE(f.read(three, ox::Compression::None));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(three.data()), 3), "xyz");
    ASSERT_TRUE(f.close());

    ASSERT_TRUE(f.openWriteBinary(path("w").c_str()));
    f << 'q';
    ASSERT_TRUE(f.close());
    EXPECT_EQ(get("w"), "q");
}

// ---- byte data and compressed blocks -------------------------------------------------

TEST_F(FileTest, CompressedBlocksRoundTripInBothForms)
{
    // 500 pieces of 8 characters make 4000 bytes, so the uncompressed length in the head is 4000
    // and the text form starts with ".1.4000.".
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "block " + std::to_string(i % 7) + ";";
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (File::Format format : {File::Binary, File::Text}) {
        const std::string bytes = writeWith(format, [&](File& f) {
            EXPECT_TRUE(f.write(data, text.size(), ox::Compression::Zlib));
            // The empty block after the first shows that reading one block stops where the next
            // begins. A null pointer is accepted with a length of zero.
            EXPECT_TRUE(f.write(nullptr, 0, ox::Compression::Zlib));
        });
        if (format == File::Binary) {
            // A binary head is 3 + 8 + 1 + 8 + 1 = 21 bytes, and two blocks need at least two
            // heads.
            ASSERT_GE(bytes.size(), 42u);
            EXPECT_EQ(bytes.substr(0, 3), ".1.");
            ox::u64 n = 0;
            // Copied rather than read through a pointer, because offset 3 is not aligned for a
            // 64-bit value.
            std::memcpy(&n, bytes.data() + 3, 8);
            EXPECT_EQ(n, text.size());
            // An empty block is the bare head, with both lengths zero and no payload.
            EXPECT_EQ(bytes.substr(bytes.size() - 21), raw({'.', '1', '.', 0, 0, 0, 0, 0, 0, 0, 0, '.', 0, 0, 0, 0,
                                                           0, 0, 0, 0, '.'}));
        } else {
            const std::string head = ".1." + std::to_string(text.size()) + ".";
            EXPECT_EQ(bytes.substr(0, head.size()), head);
            EXPECT_EQ(bytes.substr(bytes.size() - 7), ".1.0.0.");
            // In text form the payload is lowercase hex, so after the first head the file holds
            // hex digits and dots alone.
            EXPECT_EQ(bytes.find_first_not_of("0123456789abcdef.", head.size()), std::string::npos);
        }
        File f;
        ASSERT_TRUE(f.open(path("w").c_str(), File::Read, format));
        Bytes v;
        ASSERT_TRUE(f.read(v, ox::Compression::Zlib)) << f.error().buf();
        EXPECT_EQ(std::string(v.begin(), v.end()), text);
        // v still holds the 4000 bytes of the first block; the read has to replace them with
        // nothing.
        ASSERT_TRUE(f.read(v, ox::Compression::Zlib));
        EXPECT_TRUE(v.empty());
        EXPECT_TRUE(f.eof());
    }
}

TEST_F(FileTest, PlainByteReadIntoEmptyVectorTakesTheWholeFile)
{
    put("p", "payload");
    File f;
    ASSERT_TRUE(f.openReadBinary(path("p").c_str()));
    // An empty vector does not mean a read of zero bytes: the vector is sized to the file, here 7.
    Bytes v;
    ASSERT_TRUE(f.read(v, ox::Compression::None));
    EXPECT_EQ(std::string(v.begin(), v.end()), "payload");
    f.seek(1);
    v.clear();
    // The request is again for the whole length of 7, but only 6 bytes follow position 1. An empty
    // vector thus works from the start of a file and does not mean the rest of it.
    EXPECT_FALSE(f.read(v, ox::Compression::None));
    EXPECT_EQ(f.error(), "Attempted to read beyond file size.");
}

// ---- errors ---------------------------------------------------------------------------

TEST_F(FileTest, GuardsAndTheirMessages)
{
    put("r", "abc");
    // One object for each state, reading, writing and never opened, so each guard is met with the
    // file in the wrong one.
    File reader, writer, closed;
    ASSERT_TRUE(reader.openReadText(path("r").c_str()));
    ASSERT_TRUE(writer.openWriteBinary(path("w").c_str()));
    int v = 0;
    ox::String s;
    Bytes bytes;

    EXPECT_FALSE(writer.read(v));
    EXPECT_EQ(writer.error(), "Cannot write while in write mode.");
    // This form returns the text itself, so an empty string stands for failure as well as for an
    // empty file.
    EXPECT_TRUE(writer.read().isEmpty());
    EXPECT_FALSE(reader.write(1));
    EXPECT_EQ(reader.error(), "Cannot write while in read mode.");
    EXPECT_FALSE(reader.write(ox::String("x")));
    EXPECT_FALSE(closed.read(s));
    EXPECT_EQ(closed.error(), "File not successfully opened, cannot read.");
    EXPECT_FALSE(closed.write(bytes, ox::Compression::Zlib));
    EXPECT_EQ(closed.error(), "File not successfully opened, cannot write.");
    EXPECT_EQ(closed.seek(0), 0u);
    EXPECT_EQ(closed.error(), "Cannot seek, file is not opened.");
    // Closing a file that was never opened succeeds, and it also removes the seek error recorded
    // just before.
    EXPECT_TRUE(closed.close());
    EXPECT_TRUE(closed.ok());

    File binary;
    ASSERT_TRUE(binary.openReadBinary(path("r").c_str()));
    EXPECT_TRUE(binary.read().isEmpty());
    EXPECT_EQ(binary.error(), "read() is not supported in binary mode.");
    // The message stays until something clears it.
    char c = 0;
    EXPECT_TRUE(binary.read(c));
    EXPECT_FALSE(binary.ok());
    // A successful read left the old message in place. flush() resets it, so ok() says something
    // about the calls made since then.
    binary.flush();
    EXPECT_TRUE(binary.ok());

    File missing;
    // A failed open leaves no message, so ok() stays true. Callers have to check the returned
    // bool.
    EXPECT_FALSE(missing.openReadBinary(path("does-not-exist").c_str()));
    EXPECT_TRUE(missing.ok());
}

TEST_F(FileTest, DamagedInputFailsCleanly)
{
    const std::string valid = writeWith(File::Binary, [](File& f) {
        const char data[] = "some data to compress, some data to compress";
        // sizeof counts the terminating zero: 44 characters + 1 = 45, the decompressed size
        // expected in a message below.
        f.write(data, sizeof(data), ox::Compression::Zlib);
    });
    // Overwrites one 8-byte length in a valid block. The uncompressed length is at offset 3 and
    // the stored length at offset 12.
    auto withU64 = [&](std::size_t at, ox::u64 v) {
        std::string s = valid;
        std::memcpy(s.data() + at, &v, 8);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        File::Format format;
        std::string error;
    };
    // valid.size() - 21 is the payload without its head, which is the stored length that the
    // message reports.
    const std::string decompressError = "Failed to decompress data (compressed size: " +
                                        std::to_string(valid.size() - 21) + ", decompressed size: 1000000).";
    // The cases follow the order of decoding: a bad head, a stored length that does not fit in the
    // file, then a payload that does not unpack. The length 2^64-1 is there because adding 21 to
    // it wraps to 20, which would pass a plain end-of-data comparison.
    const std::vector<Case> cases = {
        {"empty file", "", File::Binary, "Failed to read un/compressed length."},
        {"head cut short", valid.substr(0, 15), File::Binary, "Failed to read un/compressed length."},
        {"other method digit", "." + std::string("2") + valid.substr(2), File::Binary,
         "Failed to read un/compressed length."},
        {"payload cut short", valid.substr(0, valid.size() - 3), File::Binary, "Attempted to read beyond file size."},
        {"stored length far too large", withU64(12, 0x7fffffffffffffffull), File::Binary,
         "Attempted to read beyond file size."},
        {"stored length 2^64-1", withU64(12, ~0ull), File::Binary, "Attempted to read beyond file size."},
        {"uncompressed length lies", withU64(3, 1000000), File::Binary, decompressError},
        {"payload is garbage", valid.substr(0, 21) + std::string(valid.size() - 21, 'z'), File::Binary,
         "Failed to decompress data (compressed size: " + std::to_string(valid.size() - 21) +
             ", decompressed size: 45)."},
        {"text number of 33 digits", ".1." + std::string(33, '1') + ".2.ab", File::Text,
         "Failed to read un/compressed length."},
        {"text number not a number", ".1.x.2.ab", File::Text, "Failed to read un/compressed length."},
        {"text payload claims more than follows", ".1.5.400.abcd", File::Text, "Attempted to read beyond file size."},
        {"text payload not hex", ".1.5.4.zzzz", File::Text,
         "Failed to decompress data (compressed size: 4, decompressed size: 5)."},
    };
    for (const Case& c : cases) {
        put("bad", c.bytes);
        File f;
        ASSERT_TRUE(f.open(path("bad").c_str(), File::Read, c.format));
        // Starts with three bytes so that emptying is visible: a failed block read clears its
        // target and does not leave old data that looks like a result.
        Bytes v(3, true, 7);
        EXPECT_FALSE(f.read(v, ox::Compression::Zlib)) << c.what;
        EXPECT_EQ(std::string(f.error().buf()), c.error) << c.what;
        EXPECT_TRUE(v.empty()) << c.what;
    }
}

TEST_F(FileTest, TruncatedBinaryValuesFailWithoutChangingTargets)
{
    // A string whose length prefix claims far more than the file holds.
    put("s", raw({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 'a', 'b'}));
    File f;
    ASSERT_TRUE(f.openReadBinary(path("s").c_str()));
    // Unlike the vector of a failed block read, a string must keep its old text when its length
    // prefix cannot be met.
    ox::String s("kept");
    EXPECT_FALSE(f.read(s));
    EXPECT_EQ(f.error(), "Attempted to read beyond file size.");
    EXPECT_EQ(s, "kept");
    ox::StringIO io(ox::String("kept"));
    // Back to the length prefix, so the StringIO read meets the same bad length as the string did.
    f.seek(0);
    EXPECT_FALSE(f.read(io));
    EXPECT_STREQ(io.buf(), "kept");

    put("short", raw({1, 2, 3}));
    // f is still open on the other file; opening it again moves it to this one.
    ASSERT_TRUE(f.openReadBinary(path("short").c_str()));
    int v = 5;
    double d = 0;
    // An int needs 4 bytes and the file has 3. The target keeps its 5, so the bytes that do exist
    // are not copied in.
    EXPECT_FALSE(f.read(v));
    EXPECT_EQ(f.error(), "Attempted to read beyond file size.");
    EXPECT_EQ(v, 5);
    ox::math::VecT<3, double> v3(1, 2, 3);
    // Larger values fail on the same three bytes: the vector needs 24 and the double 8.
    EXPECT_FALSE(f.read(v3));
    EXPECT_FALSE(f.read(d));
}

TEST_F(FileTest, DecodeRawFileBlocks)
{
    // The uncompressed length, 5, is stored before the stored length, 3. The call below takes its
    // output arguments in the opposite order.
    unsigned char block[24] = {'.', '3', '.', 5, 0, 0, 0, 0, 0, 0, 0, '.', 3, 0, 0, 0, 0, 0, 0, 0, '.', 9, 9, 9};
    ox::Compression c = ox::Compression::None;
    ox::u64 stored = 0, uncompressed = 0;
    unsigned char* payload = nullptr;
    ASSERT_TRUE(File::decodeRawFileBlock(block, c, stored, uncompressed, payload));
    // The digit is passed on by its value; decoding a head does not unpack anything.
    EXPECT_EQ(static_cast<int>(c), 3);
    EXPECT_EQ(stored, 3u);
    EXPECT_EQ(uncompressed, 5u);
    // Points into the caller's block right after the 21-byte head. Nothing is copied, so the
    // result is usable while the block exists.
    EXPECT_EQ(payload, block + 21);

    // The head and its 3 payload bytes make 24, and the vector must have that size exactly. One
    // byte more is refused, and 20 bytes do not even hold the head.
    Bytes whole(24, true, 0), longer(25, true, 0), cut(20, true, 0);
    std::memcpy(whole.data(), block, 24);
    std::memcpy(longer.data(), block, 24);
    std::memcpy(cut.data(), block, 20);
    EXPECT_TRUE(File::decodeRawFileData(whole, c, stored, uncompressed, payload));
    EXPECT_FALSE(File::decodeRawFileData(longer, c, stored, uncompressed, payload));
    EXPECT_FALSE(File::decodeRawFileData(cut, c, stored, uncompressed, payload));
    // A failed call leaves a null payload, not the pointer set by the successful call before it.
    EXPECT_EQ(payload, nullptr);

    // Index 11 is the dot between the two lengths, so decoding stops after the first of them.
    block[11] = 'x';
    EXPECT_FALSE(File::decodeRawFileBlock(block, c, stored, uncompressed, payload));
    EXPECT_EQ(uncompressed, 5u); // read before the bad separator, kept
}

} // namespace
