// Typed buffers through ox::File: text and binary component forms, strides,
// byte runs and compressed blocks, validation and damaged input.

#include <ox/file.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

using ox::BufRef;
using ox::DataType;
using ox::File;

// Each test gets its own directory and works on one file in it. Writing and reading use separate
// File objects, so a read sees what reached the disk, not state left in memory.
class FileBuffersTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test body be skipped, so no test runs without a usable
    // directory.
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    std::string content() const { return ox::test::readText(m_path); }
    void setContent(const std::string& bytes) const { ox::test::writeText(m_path, bytes); }

    bool writeBuf(File::Format format, BufRef ref, bool compress, ox::String* error = nullptr)
    {
        File f;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and so does
        // not compile in a function that returns bool.
        EXPECT_TRUE(f.open(m_path.c_str(), File::Write, format));
        const bool ok = f.write(ref, compress);
        // Copied before close(), while the file still has the message left by the write.
        if (error)
            *error = f.error();
        f.close();
        return ok;
    }
    bool readBuf(File::Format format, BufRef ref, ox::String* error = nullptr)
    {
        File f;
        EXPECT_TRUE(f.open(m_path.c_str(), File::Read, format));
        const bool ok = f.read(ref);
        if (error)
            *error = f.error();
        return ok;
    }

    // Must stay above m_path: members are initialised in declaration order, and m_path is built
    // from this directory.
    ox::test::ScratchDir m_dir;
    std::string m_path = m_dir / "buf";
};

TEST_F(FileBuffersTest, Vec3fInTextIsSpacedNumbers)
{
    // These values are exact binary fractions with short decimal forms, so the bytes can be
    // compared after a trip through text.
    float src[6] = {1, 2.5f, -3, 0.25f, 100, 0};
    // Compression is asked for, yet the file holds plain numbers: for float components in text
    // form the flag has no effect.
    ASSERT_TRUE(writeBuf(File::Text, BufRef(src, DataType::Vec3f, 2), true));
    EXPECT_EQ(content(), "1 2.5 -3 0.25 100 0");
    float back[6] = {};
    ASSERT_TRUE(readBuf(File::Text, BufRef(back, DataType::Vec3f, 2)));
    EXPECT_EQ(std::memcmp(src, back, sizeof(src)), 0);
}

TEST_F(FileBuffersTest, NumericTypesRoundTripInBothFormats)
{
    short s[3] = {-1, 2, 32767};
    // The first value is 2^64-1, which fits neither a signed 64-bit integer nor a double, so the
    // text reader has to parse it as unsigned.
    unsigned long long u[2] = {18446744073709551615ull, 7};
    // -1e-3 has no exact binary form, so its text must carry enough digits to give back the same
    // bits.
    double d[4] = {0.5, -1e-3, 123456.75, 0};
    int i[6] = {1, -2, 3, -4, 5, -6}; // Vec3i
    struct Case {
        const char* what;
        void* data;
        std::size_t bytes;
        DataType type;
        // Counts whole elements, not components: two Vec3i cover the six ints above.
        ox::u64 count;
    };
    const Case cases[] = {
        {"Int16", s, sizeof(s), DataType::Int16, 3},
        {"UInt64", u, sizeof(u), DataType::UInt64, 2},
        {"Double", d, sizeof(d), DataType::Double, 4},
        {"Vec3i", i, sizeof(i), DataType::Vec3i, 2},
    };
    for (File::Format format : {File::Binary, File::Text}) {
        for (const Case& c : cases) {
            ASSERT_TRUE(writeBuf(format, BufRef(c.data, c.type, c.count), false)) << c.what;
            if (format == File::Binary) {
                // The binary form is the bare components, with no head, type tag or padding.
                EXPECT_EQ(content().size(), c.bytes) << c.what;
            }
            // Filled with a pattern so that a byte the reader skips does not pass as a correct
            // zero.
            std::vector<unsigned char> back(c.bytes, 0xAA);
            ASSERT_TRUE(readBuf(format, BufRef(back.data(), c.type, c.count))) << c.what;
            EXPECT_EQ(std::memcmp(back.data(), c.data, c.bytes), 0) << c.what << " format " << format;
        }
    }
    // A count of 1 on a three-element array writes just the first value; -1 as a 16-bit integer is
    // two 0xff bytes.
    ASSERT_TRUE(writeBuf(File::Binary, BufRef(s, DataType::Int16, 1), false));
    EXPECT_EQ(content(), std::string("\xff\xff", 2));
}

TEST_F(FileBuffersTest, StrideAndOffsetAreHonouredBothWays)
{
    // Two Vec3f elements 16 bytes apart, starting 4 bytes in.
    unsigned char src[36] = {};
    float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    std::memcpy(src + 4, a, 12);
    std::memcpy(src + 20, b, 12);
    // Element n starts at 4 + 16 * n, so the data lies at bytes 4 to 15 and 20 to 31, and the
    // array ends with four spare bytes.
    const BufRef ref(src, DataType::Vec3f, 2, 16, 4);
    ASSERT_TRUE(writeBuf(File::Binary, ref, false));
    // Two elements of 12 bytes each: the gaps do not go into the file.
    ASSERT_EQ(content().size(), 24u);

    unsigned char back[36];
    std::memset(back, 0xEE, sizeof(back));
    ASSERT_TRUE(readBuf(File::Binary, BufRef(back, DataType::Vec3f, 2, 16, 4)));
    EXPECT_EQ(std::memcmp(back + 4, a, 12), 0);
    EXPECT_EQ(std::memcmp(back + 20, b, 12), 0);
    // The bytes before, between and after the elements belong to the caller, and a strided read
    // must leave them as they were.
    for (int gap : {0, 1, 2, 3, 16, 17, 18, 19, 32, 33, 34, 35})
        EXPECT_EQ(back[gap], 0xEE) << gap;
}

TEST_F(FileBuffersTest, ByteBuffersAreRunsOrBlocks)
{
    unsigned char rgba[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    for (File::Format format : {File::Binary, File::Text}) {
        // With compression on, byte data becomes a block with a ".1." head; with it off, the same
        // 12 bytes are stored bare, even in text format. The reader is not told which, so it goes
        // by the content.
        ASSERT_TRUE(writeBuf(format, BufRef(rgba, DataType::Rgba8, 3), true));
        EXPECT_EQ(content().substr(0, 3), ".1.");
        unsigned char back[3][4] = {};
        ASSERT_TRUE(readBuf(format, BufRef(back, DataType::Rgba8, 3)));
        EXPECT_EQ(std::memcmp(back, rgba, sizeof(rgba)), 0);

        ASSERT_TRUE(writeBuf(format, BufRef(rgba, DataType::Rgba8, 3), false));
        EXPECT_EQ(content(), std::string(reinterpret_cast<const char*>(rgba), 12));
        std::memset(back, 0, sizeof(back));
        ASSERT_TRUE(readBuf(format, BufRef(back, DataType::Rgba8, 3)));
        EXPECT_EQ(std::memcmp(back, rgba, sizeof(rgba)), 0);
    }

    // Strided bytes are gathered on the way out and scattered on the way in.
    unsigned char spaced[10] = {0, 1, 2, 3, 0, 0, 4, 5, 6, 0};
    // Stride 5 and offset 1 select bytes 1 to 3 and 6 to 8, which hold 1, 2, 3 and 4, 5, 6.
    ASSERT_TRUE(writeBuf(File::Binary, BufRef(spaced, DataType::Rgb8, 2, 5, 1), false));
    EXPECT_EQ(content(), std::string("\x01\x02\x03\x04\x05\x06", 6));
    unsigned char back[10];
    std::memset(back, 9, sizeof(back));
    ASSERT_TRUE(readBuf(File::Binary, BufRef(back, DataType::Rgb8, 2, 5, 1)));
    const unsigned char expected[10] = {9, 1, 2, 3, 9, 9, 4, 5, 6, 9};
    EXPECT_EQ(std::memcmp(back, expected, 10), 0);
}

TEST_F(FileBuffersTest, PlainBytesStartingWithADotAreTakenForABlock)
{
    unsigned char bytes[8] = {'.', 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(writeBuf(File::Binary, BufRef(bytes, DataType::Rgba8, 2), false));
    unsigned char back[8] = {};
    ox::String error;
    // The stride passed is 0, while the message reports 4: zero means packed elements, so it is
    // replaced by the element size.
    EXPECT_FALSE(readBuf(File::Binary, BufRef(back, DataType::Rgba8, 2, 0), &error));
    EXPECT_EQ(error, "Decompression failed attempting to read Rgba8[2] using stride 4.");
}

TEST_F(FileBuffersTest, ShortBlockFillsEachElementWithItsShare)
{
    // Four bytes for two Rgb8 elements: two bytes each, the third byte kept.
    const unsigned char four[4] = {1, 2, 3, 4};
    {
        // The inner scope destroys the writer, which puts its bytes into the file before readBuf
        // opens it.
        File f;
        ASSERT_TRUE(f.openWriteBinary(m_path.c_str()));
        ASSERT_TRUE(f.write(four, 4, ox::Compression::Zlib));
    }
    unsigned char back[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(readBuf(File::Binary, BufRef(back, DataType::Rgb8, 2)));
    // 4 bytes / 2 elements = 2 each. The first pair lands at 0 and 1, the second at 3 and 4,
    // because elements keep their own spacing of 3.
    const unsigned char expected[6] = {1, 2, 9, 3, 4, 9};
    EXPECT_EQ(std::memcmp(back, expected, 6), 0);
}

TEST_F(FileBuffersTest, ValidationAndUnsupportedTypes)
{
    float f3[3] = {};
    void* ptrs[2] = {nullptr, nullptr};
    struct Case {
        BufRef ref;
        const char* error;
    };
    const Case cases[] = {
        {BufRef(nullptr, DataType::Float, 1), "BufRef 'ptr' is null."},
        {BufRef(f3, DataType::Vec3f, 0), "BufRef 'count' is zero."},
        {BufRef(f3, static_cast<DataType>(60), 1), "BufRef typeSize is zero."},
        {BufRef(f3, DataType::Null, 1), "BufRef typeElemSize is zero."},
    };
    for (const Case& c : cases) {
        ox::String error;
        EXPECT_FALSE(writeBuf(File::Binary, c.ref, true, &error));
        EXPECT_EQ(error, c.error);
        // Readable text for three numbers, so the failure can come from the buffer description and
        // not from the file.
        setContent("0 0 0");
        EXPECT_FALSE(readBuf(File::Text, c.ref, &error));
        EXPECT_EQ(error, c.error);
    }

    ox::String error;
    // Pointers have a size and pass the checks above, but there is no stored form for them, so
    // both directions refuse the type by name.
    EXPECT_FALSE(writeBuf(File::Text, BufRef(ptrs, DataType::Ptr, 2), false, &error));
    EXPECT_EQ(error, "Invalid typeElemType: Ptr");
    setContent("1 2");
    EXPECT_FALSE(readBuf(File::Text, BufRef(ptrs, DataType::Ptr, 2), &error));
    EXPECT_EQ(error, "Invalid typeElemType: Ptr");
}

TEST_F(FileBuffersTest, DamagedInputFailsWithoutOverrunning)
{
    // Text: one token is not a number and one is missing; the others still land.
    setContent("1 x 3 4 5");
    // Five tokens for six numbers. A bad token uses up its own place, so 3 still lands at index 2
    // and does not slide into index 1.
    int v[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_FALSE(readBuf(File::Text, BufRef(v, DataType::Vec3i, 2)));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[4], 5);

    // Binary: the file ends inside the second element.
    setContent(std::string(12, '\x01'));
    // The 12 bytes hold one whole double and half of the next. The second target keeps its 7, so a
    // partial value is not copied out.
    double d[2] = {7, 7};
    ox::String error;
    EXPECT_FALSE(readBuf(File::Binary, BufRef(d, DataType::Double, 2), &error));
    EXPECT_EQ(error, "Attempted to read beyond file size.");
    EXPECT_EQ(d[1], 7);

    // Plain bytes shorter than the buffer.
    setContent("ab");
    unsigned char bytes[8] = {};
    EXPECT_FALSE(readBuf(File::Binary, BufRef(bytes, DataType::Rgba8, 2), &error));
    EXPECT_EQ(error, "Attempted to read beyond file size.");

    // A block head whose stored length runs past the end of the file.
    setContent(std::string(".1.\x08\0\0\0\0\0\0\0.\xff\xff\0\0\0\0\0\0.abc", 24));
    // The head promises 0xffff = 65535 stored bytes while 3 follow. The length has to be checked
    // against the file before it is used for reading.
    EXPECT_FALSE(readBuf(File::Binary, BufRef(bytes, DataType::Rgba8, 2), &error));
    EXPECT_EQ(error, "Decompression failed attempting to read Rgba8[2] using stride 4.");
}

} // namespace
