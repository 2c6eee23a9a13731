/*
 * Checks ox::hash against fixed 64-bit results and against itself, and sets its handling of null
 * and empty input beside that of ox::String. A length is either a byte count or ~0ull, which makes
 * the hash stop at the first zero byte. The tests share no state, so each one can run alone.
 */
#include <ox/hash.h>
#include <ox/string.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Hash, NullPointerIsZeroForAnyLength)
{
    EXPECT_EQ(ox::hash(nullptr, 0), 0u);
    EXPECT_EQ(ox::hash(nullptr, 100), 0u);
    EXPECT_EQ(ox::hash(nullptr, ~0ull), 0u);
}

TEST(Hash, KnownValueOfAbc)
{
    EXPECT_EQ(ox::hash("abc", 3), 0xA90460FDDEDE5BBEull);
    EXPECT_EQ(ox::hash("abc", ~0ull), 0xA90460FDDEDE5BBEull);
    EXPECT_EQ(ox::String::hash("abc"), 0xA90460FDDEDE5BBEull);
    EXPECT_EQ(ox::String("abc").hash(), 0xA90460FDDEDE5BBEull);
}

TEST(Hash, EmptyInputDiffersFromEmptyStringHash)
{
    // Zero bytes at a real address still go through the hash and give a nonzero result, whereas
    // ox::String maps both empty and null to 0.
    EXPECT_NE(ox::hash("", 0), 0u);
    EXPECT_EQ(ox::String::hash(""), 0u);
    EXPECT_EQ(ox::String::hash(nullptr), 0u);
    EXPECT_EQ(ox::String().hash(), 0u);
}

TEST(Hash, ExplicitLengthCoversZeroBytes)
{
    const char data[] = {'a', '\0', 'b'};
    // With ~0ull the hash stops at data[1] and covers just "a"; the length 3 takes in the zero and
    // 'b' too.
    EXPECT_NE(ox::hash(data, 3), ox::hash(data, ~0ull));
    EXPECT_EQ(ox::hash(data, ~0ull), ox::hash("a", 1));
}

// Values of the published SpookyHash V2 Hash128 (first word, seeds 424242) over
// the bytes 0, 1, 2, ... (mod 256): the short form, its 16-byte step and remainder
// cases, the switch to the long form at 192 bytes, and tails that are whole blocks.
TEST(Hash, MatchesPublishedValuesAcrossFormBoundaries)
{
    struct Case {
        size_t length;
        ox::u64 expected;
    };
    const Case cases[] = {
        {0, 0xD8E5327120008B90ull},   {1, 0xC55478F18E653D76ull},   {3, 0x167EB151DFF4B312ull},
        {15, 0xC2923ABEF0353C2Full},  {16, 0x4309CD89354200EFull},  {31, 0x23352B68F21E515Bull},
        {32, 0xC4F2212E2A41AC41ull},  {95, 0x6CE2FCC7A11F486Full},  {96, 0xE3AC9F012A1C9F4Full},
        {191, 0x96C775755AA603EEull}, {192, 0x01F3F639BC3B5F0Eull}, {193, 0x3385233CEE98470Eull},
        {288, 0x7EDFA31B568797ABull}, {384, 0x6307EB387852F50Aull},
    };
    std::string data;
    for (int i = 0; i < 400; ++i)
        data.push_back(static_cast<char>(i & 0xFF));
    for (const Case& c : cases)
        EXPECT_EQ(ox::hash(data.data(), c.length), c.expected) << "length " << c.length;
}

TEST(Hash, UnalignedInputHashesLikeAligned)
{
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 1);
    // The extra leading byte moves the same contents to an odd offset; 20 stays in the short form,
    // 200 and 299 reach the long one.
    const std::string shifted = "x" + data;
    for (size_t n : {20u, 200u, 299u})
        EXPECT_EQ(ox::hash(shifted.data() + 1, n), ox::hash(data.data(), n)) << n;
}

} // namespace
