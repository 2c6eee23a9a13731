/*
 * Checks ox::StringIO, a growable text that keeps short contents inside the object and longer ones
 * in a vector. Many tests move a text across that border, by appending, assigning, cutting or
 * unescaping, and then look at the whole contents. Almost all contents pass through one helper,
 * which also checks the terminator against the stored length. The last two tests turn a BufRef
 * into text, either as a list of numbers or as a compressed block that decompress must turn back
 * into the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <ox/compress.h>
#include <ox/math.h>
#include <ox/string_io.h>

namespace {

using namespace ox;

// Each use also proves that the terminator sits right at len() and that no zero byte comes
// earlier. EXPECT is required here, since ASSERT cannot be used in a function that returns a
// value.
std::string s(const StringIO& io)
{
    EXPECT_EQ(std::strlen(io.buf()), io.len());
    return std::string(io.buf(), io.len());
}

TEST(StringIOTest, ByteByByteAcrossTheInlineBoundary)
{
    StringIO io;
    std::string expected;
    // Checking after each byte covers every length from 1 to 80, so the test does not depend on
    // where the inline space ends.
    for (int i = 0; i < 80; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        io << c;
        expected += c;
        ASSERT_EQ(s(io), expected) << i;
        ASSERT_EQ(io[io.len() - 1], c);
        ASSERT_EQ(io[io.len()], '\0');
    }
    EXPECT_EQ(io.pos(), 80u);
    EXPECT_TRUE(io.startsWith('a'));
    EXPECT_TRUE(io.endsWith(expected.back()));
}

TEST(StringIOTest, Construction)
{
    const char* ten = "0123456789";
    EXPECT_EQ(s(StringIO(ten, 3)), "012");
    // A length of 0 means the whole text, not none of it. A length past the end, 50 here, stops at
    // the terminator.
    EXPECT_EQ(s(StringIO(ten, 0)), ten);
    EXPECT_EQ(s(StringIO(ten, 50)), ten);
    EXPECT_EQ(s(StringIO(static_cast<const char*>(nullptr))), "");
    EXPECT_EQ(s(StringIO('x', 40)), std::string(40, 'x'));
    EXPECT_EQ(s(StringIO('x')), "x");
    EXPECT_EQ(s(StringIO('\0')), "");
    EXPECT_EQ(s(StringIO(String("text"))), "text");
    EXPECT_EQ(s(StringIO(-12)), "-12");
    EXPECT_EQ(s(StringIO(static_cast<unsigned char>(200))), "200");
    EXPECT_EQ(s(StringIO(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(s(StringIO(u64(7))), "7");
    EXPECT_EQ(s(StringIO(true)), "true");
    EXPECT_EQ(s(StringIO(0.5f)), std::string(String::format(0.5f).buf()));
    EXPECT_EQ(s(StringIO(2.25)), std::string(String::format(2.25).buf()));

    // Copies are deep, also of texts kept in the vector.
    StringIO a(std::string(40, 'a').c_str());
    StringIO b(a);
    // Only b may change; with shared storage, a would grow too or both would have the same buf().
    b << "!";
    EXPECT_EQ(a.len(), 40u);
    EXPECT_EQ(b.len(), 41u);
    EXPECT_NE(a.buf(), b.buf());
}

TEST(StringIOTest, AppendingAndAssignment)
{
    StringIO io;
    // signed char 65 is written as the number 65, while 'A' is written as a character.
    io << "n=" << 5 << ' ' << static_cast<signed char>(65) << 'A' << ' ' << false;
    EXPECT_EQ(s(io), "n=5 65A false");
    // writeLn adds the newline after the text, and false as the second argument of write leaves it
    // out, so "x", "y" and "z" end up on one line.
    io.writeLn(StringIO("line"));
    io.write(StringIO("x"), false);
    io += String("y");
    io += 'z';
    EXPECT_EQ(s(io), "n=5 65A falseline\nxyz");
    io.printLn("%d-%s", 42, "ok");
    io.print("%05.1f", 2.5);
    EXPECT_EQ(s(io), "n=5 65A falseline\nxyz42-ok\n002.5");

    // Appending a text to itself, inline and from the vector.
    StringIO self("abc");
    // The source is the object's own storage, which may move while the text grows, so the append
    // must not read through a stale pointer.
    self << self;
    EXPECT_EQ(s(self), "abcabc");
    StringIO big(std::string(30, 'q').c_str());
    // The text doubles twice, 30 to 60 to 120. Since C++17 the left side of << is evaluated first,
    // so buf() is called after the first append and points to the 60 characters.
    big << big << big.buf();
    EXPECT_EQ(s(big), std::string(120, 'q'));

    // Short and long texts alternate, so each assignment must drop the old contents wherever they
    // were kept.
    io = "short";
    EXPECT_EQ(s(io), "short");
    io = std::string(50, 'L').c_str();
    EXPECT_EQ(s(io), std::string(50, 'L'));
    io = 'c';
    EXPECT_EQ(s(io), "c");
    io = StringIO(big);
    EXPECT_EQ(io.len(), 120u);
    io = String("str");
    EXPECT_EQ(s(io), "str");
    EXPECT_EQ(s(io + "1" + '2' + String("3") + StringIO("4")), "str1234");
    // The chain of + works on copies and must leave io itself unchanged.
    EXPECT_EQ(s(io), "str");
}

TEST(StringIOTest, Format)
{
    EXPECT_EQ(s(StringIO::format("%s/%03d", "a", 7)), "a/007");
    EXPECT_EQ(s(StringIO::format("%s", "")), "");
    EXPECT_EQ(s(StringIO::format(nullptr)), "");
    const std::string longText(100, 'w');
    EXPECT_EQ(s(StringIO::format("<%s>", longText.c_str())), "<" + longText + ">");
}

TEST(StringIOTest, ComparisonAndAccess)
{
    EXPECT_TRUE(StringIO() == StringIO(""));
    EXPECT_TRUE(StringIO("a") == 'a');
    // This agrees with construction, where '\0' gives an empty text.
    EXPECT_TRUE(StringIO() == '\0');
    EXPECT_TRUE(StringIO("abc") == "abc");
    EXPECT_TRUE(StringIO("abc") != "abd");
    EXPECT_EQ(StringIO("Hello World").compareNoCase(StringIO("hELLO wORLD")), 0);
    // compare gives exactly -1, 0 or 1 and not a byte difference; 'A' (65) sorts before 'a' (97).
    EXPECT_EQ(StringIO("ABC").compare(StringIO("abc")), -1);
    EXPECT_EQ(StringIO::compare("b", "a"), 1);
    EXPECT_TRUE(StringIO("a") < StringIO("b"));
    EXPECT_TRUE(StringIO("b") > StringIO("a"));
    // An empty text has no first or last character, so not even '\0' matches, although == '\0'
    // holds.
    EXPECT_FALSE(StringIO().startsWith('\0'));
    EXPECT_FALSE(StringIO().endsWith('\0'));
    EXPECT_EQ(StringIO("ab")[5], '\0');
    EXPECT_EQ(StringIO("ab").str(), String("ab"));
}

TEST(StringIOTest, SeekAndClear)
{
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    StringIO io(forty.c_str());
    // Seeking past the end returns the position asked for but leaves the 40 characters as they
    // are. A smaller position cuts the text there.
    EXPECT_EQ(io.seek(50), 50u);
    EXPECT_EQ(s(io), forty);
    EXPECT_EQ(io.seek(35), 35u);
    EXPECT_EQ(s(io), forty.substr(0, 35));
    EXPECT_EQ(io.seek(10), 10u);
    EXPECT_EQ(s(io), "0123456789");
    // The last character kept must survive the cut, and the new terminator must stand right after
    // it.
    EXPECT_EQ(io[9], '9');
    EXPECT_EQ(io[10], '\0');
    io << forty.c_str(); // grows back into the vector
    EXPECT_EQ(s(io), "0123456789" + forty);
    io.clear();
    EXPECT_TRUE(io.isEmpty());
    EXPECT_EQ(s(io), "");
    io << "again";
    EXPECT_EQ(s(io), "again");
}

TEST(StringIOTest, EscapeAndUnescape)
{
    // The 60 spaces in the last row only mark it by their length; the loop replaces them with 30
    // escaped quotes. It therefore takes each case by value, as the table is const.
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {std::string(30, '"'), std::string(60, ' ')}, // filled below
    };
    for (Case c : cases) {
        if (c.escaped.size() == 60) {
            c.escaped.clear();
            for (int i = 0; i < 30; ++i)
                c.escaped += "\\\"";
        }
        StringIO io(c.text.c_str());
        io.escape();
        EXPECT_EQ(s(io), c.escaped);
        io.unescape();
        EXPECT_EQ(s(io), c.text);
    }

    // Other backslashes stay; an escaped character is not examined again.
    StringIO other("\\n\\\\\\\"x\\");
    // The backslash before n stays, a double backslash becomes one, an escaped quote loses its
    // backslash, and the final backslash has nothing after it to escape.
    other.unescape();
    EXPECT_EQ(s(other), "\\n\\\"x\\");

    // Shrinking from the vector back inside the object.
    std::string text = "\\\"" + std::string(29, 'k') + "\\\"";
    // 2 + 29 + 2 = 33 characters shrink to 31. Changing the count of k could keep both lengths on
    // one side of the border.
    ASSERT_EQ(text.size(), 33u);
    StringIO shrink(text.c_str());
    shrink.unescape();
    EXPECT_EQ(s(shrink), "\"" + std::string(29, 'k') + "\"");
}

TEST(StringIOTest, BufferAsNumbers)
{
    const float v3[] = {1.f, 2.5f, -3.f, 4.f, 5.f, 6.f};
    const std::string expected = "1 2.5 -3 4 5 6";
    EXPECT_EQ(s(StringIO(BufRef(v3, DataType::Vec3f, 2), false)), expected);
    EXPECT_EQ(s(StringIO(BufRef(v3, DataType::Vec3f, 2), true)), expected); // floats never compress

    // The same elements spread out with a larger stride and an offset.
    float spread[12] = {};
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c)
            spread[1 + e * 5 + c] = v3[e * 3 + c];
    // Stride and offset are in bytes: 20 is five floats from one element to the next, and 4 skips
    // the first float, matching the index 1 + e * 5 + c.
    EXPECT_EQ(s(StringIO(BufRef(spread, DataType::Vec3f, 2, 20, 4), false)), expected);

    const short shorts[] = {-1, 300};
    EXPECT_EQ(s(StringIO(BufRef(shorts, DataType::Int16, 2), false)), "-1 300");
    const unsigned char bytes[] = {0, 255, 2};
    EXPECT_EQ(s(StringIO(BufRef(bytes, DataType::Byte, 3), false)), "0 255 2");
    // The same byte 255 is read as signed for Char and gives -1. For Bool, every nonzero byte is
    // true.
    EXPECT_EQ(s(StringIO(BufRef(bytes, DataType::Char, 3), false)), "0 -1 2");
    EXPECT_EQ(s(StringIO(BufRef(bytes, DataType::Bool, 3), false)), "false true true");
    const u64 big[] = {18446744073709551615ull};
    EXPECT_EQ(s(StringIO(BufRef(big, DataType::UInt64, 1), false)), "18446744073709551615");
    void* ptrs[3] = {};
    // Pointers give no text, but the separators remain: three elements leave two spaces.
    EXPECT_EQ(s(StringIO(BufRef(ptrs, DataType::Ptr, 3), false)), "  ");

    // Unusable buffers give nothing.
    EXPECT_EQ(s(StringIO(BufRef(nullptr, DataType::Float, 2), false)), "");
    EXPECT_EQ(s(StringIO(BufRef(v3, DataType::Float, 0), false)), "");
    EXPECT_EQ(s(StringIO(BufRef(v3, DataType::Null, 2), false)), "");
    EXPECT_EQ(s(StringIO(BufRef(v3, static_cast<DataType>(77), 2), false)), "");
}

TEST(StringIOTest, ByteBufferAsCompressedBlock)
{
    std::string data;
    for (int i = 0; i < 500; ++i)
        data += static_cast<char>('a' + i % 7);
    const BufRef ref(data.data(), DataType::Byte, data.size());
    StringIO io;
    io << ref;
    const std::string text = s(io);
    // rfind with position 0 can match only at the start, so this is a prefix test. The 500 is the
    // size of the unpacked data.
    ASSERT_EQ(text.rfind(".1.500.", 0), 0u) << text;
    // The prefix is 7 characters long, so the count of hex digits starts at index 7, and stoull
    // stops at the point after it. The count is even because a byte takes two digits, and nothing
    // may follow them.
    const u64 hexChars = std::stoull(text.substr(7));
    EXPECT_EQ(hexChars % 2, 0u);
    EXPECT_EQ(text.size(), text.find('.', 7) + 1 + hexChars);

    String error;
    const ds::Vector<unsigned char> back = decompress(io.str(), error, 500);
    EXPECT_TRUE(error.isEmpty());
    // The size must be certain before memcmp reads 500 bytes.
    ASSERT_EQ(back.size(), 500u);
    EXPECT_EQ(std::memcmp(back.data(), data.data(), 500), 0);

    // Strided Rgb8 elements are gathered into a packed run first.
    const unsigned char spaced[] = {1, 2, 3, 99, 4, 5, 6, 99};
    // Stride 4 over 3-byte elements leaves the 99s as gaps, which must appear neither in the block
    // nor in the number list.
    const StringIO rgb(BufRef(spaced, DataType::Rgb8, 2, 4), true);
    const ds::Vector<unsigned char> packed = decompress(rgb.str(), error, 6);
    ASSERT_EQ(packed.size(), 6u);
    const unsigned char expected[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(packed.data(), expected, 6), 0);
    EXPECT_EQ(s(StringIO(BufRef(spaced, DataType::Rgb8, 2, 4), false)), "1 2 3 4 5 6");
}

} // namespace
