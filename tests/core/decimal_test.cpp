/*
 * Checks ox::strtod on rounding, range errors, syntax and NaN. Each text goes through convert,
 * which records the value, the number of characters used and errno, and the tests compare these
 * with tables. Values are mostly compared by bit pattern, since == would treat -0.0 as 0.0 and a
 * NaN as unequal to itself.
 */
#include <ox/decimal.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Conversion {
    double value;
    long consumed; // characters that belong to the number
    int error;     // errno after the call, starting from 0
};

Conversion convert(const std::string& text)
{
    // Has to be cleared first, because the conversion sets errno on a range error but leaves an
    // older value in place otherwise.
    errno = 0;
    char* end = nullptr;
    Conversion c;
    c.value = ox::strtod(text.c_str(), &end);
    // Stored as a count because end points into text, which may be gone once the caller's
    // expression ends.
    c.consumed = end - text.c_str();
    c.error = errno;
    return c;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinSub = std::numeric_limits<double>::denorm_min();

} // namespace

TEST(DecimalTest, CorrectlyRoundedValues)
{
    // Doubles near 2^53 are 2 apart, so ...993 lies midway between ...992 and ...994, and ...995
    // between ...994 and ...996. The text 2.4703282292062328e-324 is just above half the smallest
    // subnormal and rounds up to it. Subnormal results are not range errors: errno stays 0.
    const struct {
        const char* text;
        std::uint64_t bits;
    } cases[] = {
        {"0.1", 0x3FB999999999999Aull},
        {"9007199254740993", bitsOf(9007199254740992.0)}, // 2^53 + 1: tie goes to even
        {"9007199254740995", bitsOf(9007199254740996.0)}, // tie goes up to even
        {"1.7976931348623158e308", bitsOf(std::numeric_limits<double>::max())},
        {"2.4703282292062328e-324", bitsOf(kMinSub)},
        {"4.9406564584124654e-324", bitsOf(kMinSub)},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFull}, // largest subnormal
        {"123456789012345678901234567890", bitsOf(1.2345678901234568e29)},
        {".5", bitsOf(0.5)},
        {"5.", bitsOf(5.0)},
        {"1E3", bitsOf(1000.0)},
        {"-0", bitsOf(-0.0)},
        {"-0.0", bitsOf(-0.0)},
        {"-.0", bitsOf(-0.0)},
        {"0x1p-2", bitsOf(0.25)},
        {"0X1.8P1", bitsOf(3.0)},
        {"-0x10", bitsOf(-16.0)},
    };
    for (const auto& c : cases) {
        const Conversion r = convert(c.text);
        EXPECT_EQ(bitsOf(r.value), c.bits) << c.text;
        EXPECT_EQ(r.consumed, long(std::string(c.text).size())) << c.text;
        EXPECT_EQ(r.error, 0) << c.text;
    }
}

TEST(DecimalTest, RangeErrors)
{
    // The first and fourth rows differ from rows of the previous test by one in the last digit,
    // and fall on the other side of the rounding limit: to infinity instead of the largest double,
    // to zero instead of the smallest subnormal. A result that underflows to zero keeps its sign.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.7976931348623159e308", kInf},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"2.4703282292062327e-324", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0x1p5000", kInf},
        {"0x1p-5000", 0.0},
    };
    for (const auto& c : cases) {
        const Conversion r = convert(c.text);
        EXPECT_EQ(bitsOf(r.value), bitsOf(c.value)) << c.text;
        EXPECT_EQ(r.error, ERANGE) << c.text;
    }

    // Exponents of a thousand digits saturate instead of wrapping around.
    const std::string big = "1e" + std::string(1000, '9');
    EXPECT_EQ(convert(big).value, kInf);
    EXPECT_EQ(convert(big).consumed, long(big.size()));
    EXPECT_EQ(bitsOf(convert("1e-" + std::string(1000, '9')).value), bitsOf(0.0));
    // The exponent has 1001 digits but the value 6, and 0.000001 times 10^6 is 1. Saturation must
    // therefore go by the exponent's value, not by its digit count.
    EXPECT_EQ(convert("0.000001e" + std::string(1000, '0') + "6").value, 1.0);

    // Leading zeros do not make a tiny hexadecimal value look huge.
    const Conversion tiny = convert("0x" + std::string(300, '0') + "1p-1100");
    EXPECT_EQ(bitsOf(tiny.value), bitsOf(0.0));
    EXPECT_EQ(tiny.error, ERANGE);

    // The conversion never clears errno.
    errno = EDOM;
    ox::strtod("1", nullptr);
    EXPECT_EQ(errno, EDOM);
}

TEST(DecimalTest, LongInputsNearHalfway)
{
    // 1 + 2^-53 is exactly halfway between 1 and the next double; its exact
    // decimal text has 54 significant digits. Pad it to 800 digits and let only
    // the last digit decide the side of the tie.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    const std::string padded = half + std::string(800 - (half.size() - 1), '0');
    ASSERT_EQ(padded.size(), 801u);
    // Only the 800th digit differs from the tie. A conversion that dropped it would see an exact
    // tie and return 1.0.
    std::string above = padded;
    above.back() = '1';
    const double next = std::nextafter(1.0, 2.0);
    EXPECT_EQ(convert(half).value, 1.0);   // tie to even
    EXPECT_EQ(convert(padded).value, 1.0); // still exactly the tie
    EXPECT_EQ(convert(above).value, next); // just above the tie
    // Just below the tie: ...203124999...9 over 800 digits.
    std::string below = half.substr(0, half.size() - 1) + "4" + std::string(800 - (half.size() - 1), '9');
    EXPECT_EQ(convert(below).value, 1.0);
    EXPECT_EQ(convert(below).consumed, long(below.size()));
}

TEST(DecimalTest, SyntaxAndEndPosition)
{
    // The count includes leading white space, and is 0 when no number is found. An incomplete tail
    // is given back: "1e+" ends after the 1, "0x" after the 0, and "infx" after "inf". The longer
    // word wins when it is complete, so "infinity" uses 8 characters.
    const struct {
        const char* text;
        double value;
        long consumed;
    } cases[] = {
        {" \t42", 42, 4},
        {"\n\v\f\r1", 1, 5},
        {"- 1", 0, 0}, // nothing is skipped after a sign
        {"-", 0, 0},
        {"+", 0, 0},
        {".", 0, 0},
        {"e5", 0, 0},
        {"", 0, 0},
        {"x", 0, 0},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1e-x", 1, 1},
        {"1.2.3", 1.2, 3},
        {"1-2", 1, 1},
        {"2.5e+2x", 250, 6},
        {"0x", 0, 1},
        {"0xg", 0, 1},
        {"0x1p", 1, 3},
        {"inf", kInf, 3},
        {"INF", kInf, 3},
        {"infinity", kInf, 8},
        {"InFiNiTy!", kInf, 8},
        {"infx", kInf, 3},
        {"-inf", -kInf, 4},
        {"in", 0, 0},
        {".inf", 0, 0},
    };
    for (const auto& c : cases) {
        const Conversion r = convert(c.text);
        EXPECT_EQ(bitsOf(r.value), bitsOf(c.value)) << '"' << c.text << '"';
        EXPECT_EQ(r.consumed, c.consumed) << '"' << c.text << '"';
        EXPECT_EQ(r.error, 0) << '"' << c.text << '"';
    }
    EXPECT_EQ(ox::strtod("12", nullptr), 12.0); // a null end is allowed
}

TEST(DecimalTest, NotANumber)
{
    // Hex digits in closed parentheses go into the low bits of the NaN: 1f turns
    // 0x7FF8000000000000 into 0x7FF800000000001F. Without the closing parenthesis only "nan" is
    // used and the digits are ignored. A minus sets the top bit.
    const struct {
        const char* text;
        std::uint64_t bits;
        long consumed;
    } cases[] = {
        {"nan", 0x7FF8000000000000ull, 3},
        {"NaN", 0x7FF8000000000000ull, 3},
        {"-nan", 0xFFF8000000000000ull, 4},
        {"nan(1f)", 0x7FF800000000001Full, 7},
        {"nan(", 0x7FF8000000000000ull, 3},
        {"nan(12", 0x7FF8000000000000ull, 3},
        {"nanx", 0x7FF8000000000000ull, 3},
    };
    for (const auto& c : cases) {
        const Conversion r = convert(c.text);
        EXPECT_EQ(bitsOf(r.value), c.bits) << c.text;
        EXPECT_EQ(r.consumed, c.consumed) << c.text;
    }
}
