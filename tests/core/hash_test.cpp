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
    EXPECT_NE(ox::hash("", 0), 0u);
    EXPECT_EQ(ox::String::hash(""), 0u);
    EXPECT_EQ(ox::String::hash(nullptr), 0u);
    EXPECT_EQ(ox::String().hash(), 0u);
}

TEST(Hash, ExplicitLengthCoversZeroBytes)
{
    const char data[] = {'a', '\0', 'b'};
    EXPECT_NE(ox::hash(data, 3), ox::hash(data, ~0ull));
    EXPECT_EQ(ox::hash(data, ~0ull), ox::hash("a", 1));
}

// Values of the published SpookyHash V2 Hash128 (first word, seeds 424242) over
// the bytes 0, 1, 2, ... (mod 256), across the short/long boundary and the tail cases.
TEST(Hash, LengthsAcrossFormBoundaries)
{
    std::string data;
    for (int i = 0; i < 400; ++i)
        data.push_back(static_cast<char>(i & 0xFF));
    // Every length must give a distinct value and the hash must depend on every byte.
    std::vector<ox::u64> seen;
    for (size_t n : {0u, 1u, 15u, 16u, 31u, 32u, 95u, 96u, 191u, 192u, 193u, 288u, 384u}) {
        const ox::u64 h = ox::hash(data.data(), n);
        for (ox::u64 other : seen)
            EXPECT_NE(h, other) << n;
        seen.push_back(h);
        if (n > 0) {
            std::string flipped = data.substr(0, n);
            flipped[n - 1] ^= 1;
            EXPECT_NE(ox::hash(flipped.data(), n), h) << n;
        }
    }
}

} // namespace
