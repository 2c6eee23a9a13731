/*
 * Pins the exact text that ox::String gives for numbers, characters, colours, printf formats,
 * durations and calendar times. Most tests put finished Strings beside literal texts in a table
 * and compare them through one helper that trusts the String's own length. Floating-point output
 * is checked twice, by a table of chosen cases and against a model built on snprintf and fed with
 * pseudo-random values. That model needs a decimal point from the C library, so the test that
 * switches the process-wide locale has to put the old one back.
 */
#include <ox/string.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

using ox::String;

namespace {

// Takes len() bytes instead of stopping at the terminator, so a wrong length fails the comparison
// just as a wrong character does.
std::string text(const String& s) { return std::string(s.buf(), s.len()); }

constexpr String::Radix kDec = String::Decimal;
constexpr String::Radix kHex = String::Hexadecimal;

// Only a variadic function can produce the va_list that formatv takes. The result is stored first
// because va_end must run after the call and before the return.
String viaFormatv(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String s = String::formatv(format, args);
    va_end(args);
    return s;
}

} // namespace

TEST(StringFormatTest, Integers)
{
    // The rows with the minimum of a type matter most: -(-9223372036854775808) does not fit in
    // long long, so a plain negation would overflow. Signedness alone decides the letter case, as
    // 4294967295 shows, which is 0xFFFFFFFF from unsigned and 0xffffffff from long long.
    const struct {
        String actual;
        const char* expected;
    } cases[] = {
        {String::format(0, kDec), "0"},
        {String::format(-42, kDec), "-42"},
        {String::format(std::numeric_limits<int>::min(), kDec), "-2147483648"},
        {String::format(std::numeric_limits<long long>::min(), kDec), "-9223372036854775808"},
        {String::format(std::numeric_limits<unsigned long long>::max(), kDec), "18446744073709551615"},
        {String::format(static_cast<signed char>(-128), kDec), "-128"},
        {String::format(static_cast<unsigned char>(200), kDec), "200"},
        // Hexadecimal: lower case with "-" after the prefix for signed types,
        // upper case for unsigned ones, never leading zeros.
        {String::format(static_cast<signed char>(0), kHex), "0x0"},
        {String::format(static_cast<unsigned char>(0), kHex), "0x0"},
        {String::format(static_cast<short>(0), kHex), "0x0"},
        {String::format(0ull, kHex), "0x0"},
        {String::format(-1, kHex), "0x-1"},
        {String::format(static_cast<signed char>(-128), kHex), "0x-80"},
        {String::format(static_cast<short>(-255), kHex), "0x-ff"},
        {String::format(std::numeric_limits<long long>::min(), kHex), "0x-8000000000000000"},
        {String::format(4294967295u, kHex), "0xFFFFFFFF"},
        {String::format(4294967295ll, kHex), "0xffffffff"},
        {String::format(static_cast<unsigned char>(255), kHex), "0xFF"},
        {String::format(43690u, kHex), "0xAAAA"},
        {String::format(static_cast<unsigned short>(0xBEEF), kHex), "0xBEEF"},
        {String::format(5, static_cast<String::Radix>(7)), "0x5"}, // any non-decimal radix is hex
        {String::format(-7L, kDec), "-7"},
        {String::format(255UL, kHex), "0xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.actual), c.expected);
}

// Plain char is formatted as a character, unlike signed char and unsigned char, which are numbers.
// Colours take the unsigned hexadecimal form without padding, so 0xab12 gives 0xAB12 and not
// 0x00AB12.
TEST(StringFormatTest, CharactersBooleansColours)
{
    EXPECT_EQ(text(String::format('A')), "A");
    // The zero character gives an empty text, not a text of length 1.
    EXPECT_TRUE(String::format('\0').isEmpty());
    EXPECT_EQ(text(String::format(true)), "true");
    EXPECT_EQ(text(String::format(false)), "false");
    EXPECT_EQ(text(String::format(ox::math::Argb8(0xFF00FF00u))), "0xFF00FF00");
    EXPECT_EQ(text(String::format(ox::math::ColorRef(0u))), "0x0");
    EXPECT_EQ(text(String::format(ox::math::ColorRef(0xab12u))), "0xAB12");
    const String s("keep");
    EXPECT_EQ(String::format(s).str(), s.str()); // the same text object
}

TEST(StringFormatTest, FloatingPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The precision is held to 0..24: 2.7 at -3 gives "3", and 1/3 at 40 stops after 24 decimals.
    // The quirk in the later rows looks at the character before the last: 1.05 at 2 loses its 5,
    // leaving "1.0" and then "1", while in 10.5 at 1 that character is the point, so the 5 stays.
    const struct {
        String actual;
        const char* expected;
    } cases[] = {
        {String::format(2.5), "2.5"},
        {String::format(100.0), "100"},
        {String::format(0.0), "0"},
        {String::format(-0.0), "-0"},
        {String::format(1e20), "100000000000000000000"},
        {String::format(0.1f), "0.1"},
        {String::format(1.0000001f), "1"},
        {String::format(2.0 / 3.0, 3), "0.667"},
        {String::format(123.456, 0), "123"},
        {String::format(2.7, -3), "3"},
        {String::format(1.0 / 3.0, 40), "0.333333333333333314829616"},
        {String::format(-1e-9, 3), "-0"}, // a negative value that rounds to zero keeps its sign
        {String::format(-2.25f), "-2.25"},
        {String::format(1.5f, 2), "1.5"},
        {String::format(std::nan("")), "nan"},
        {String::format(-std::nan("")), "-nan"},
        {String::format(inf), "inf"},
        {String::format(-inf), "-inf"},
        // The trimming quirk: with the full precision shown, a last digit
        // that follows a "0" is dropped whatever it is.
        {String::format(1.05, 2), "1"},
        {String::format(0.05, 2), "0"},
        {String::format(1.25, 2), "1.25"},
        {String::format(10.5, 1), "10.5"},
        {String::format(3.09, 2), "3"},
        {String::format(0.102, 3), "0.1"},
        {String::format(1.000000000007), "1"},
        {String::format(1.0000000000071, 13), "1.0000000000071"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.actual), c.expected);

    // The longest text: sign, 309 digits and 24 zero decimals, trimmed away.
    const String longest = String::format(-std::numeric_limits<double>::max(), 24);
    // Before trimming the text is 1 + 309 + 1 + 24 = 335 characters long, counting the sign and
    // the point.
    EXPECT_EQ(longest.len(), 310u);
    EXPECT_EQ(text(longest).substr(0, 6), "-17976");
}

// The fixed-point digits are the exact value rounded to nearest even, as the
// C library prints them (in the C locale the tests run in); the trimming of
// zeros then follows its stored rule. Checked over many values and precisions.
TEST(StringFormatTest, FloatingPointDigitsMatchTheCLibrary)
{
    // A model of the expected text: print with the C library, then trim. The longest input below,
    // 1e300 with two decimals, takes 304 characters, so buf holds the whole text and n is its true
    // length.
    const auto reference = [](double v, int precision) {
        char buf[600];
        const int n = std::snprintf(buf, sizeof(buf), "%.*f", precision, v);
        std::string t(buf, static_cast<size_t>(n));
        const size_t point = t.find('.');
        // Precision 0 prints no point. Returning here keeps the zeros of the integer part, or 100
        // would shrink to 1.
        if (point == std::string::npos)
            return t;
        // The quirk must come before the zeros are trimmed, since it looks at the untrimmed text:
        // "1.05" becomes "1.0" here, "1." in the loop and "1" at the end.
        if (t.size() - point - 1 == static_cast<size_t>(precision) && t.size() >= 2 && t[t.size() - 2] == '0')
            t.pop_back();
        // The bound stops the loop at the point, so integer digits are never removed.
        while (t.size() > point + 1 && t.back() == '0')
            t.pop_back();
        if (t.size() == point + 1)
            t.pop_back();
        return t;
    };
    // The fixed start makes a failure repeatable. It must not be 0, because shifts and xors would
    // then give 0 forever.
    ox::u64 state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // The shift by 11 leaves 53 bits, which a double holds exactly; ldexp then scales them by
        // 2^0 down to 2^-89, so both large whole numbers and tiny fractions occur.
        const double v = std::ldexp(static_cast<double>(next() >> 11), -static_cast<int>(next() % 90)) *
                         ((next() & 1) ? -1 : 1);
        // 0 to 24 is the range that format keeps as it is, so its clamping plays no part here.
        const int precision = static_cast<int>(next() % 25);
        ASSERT_EQ(std::string(String::format(v, precision).buf()), reference(v, precision)) << v;
        // Widening f back to double is exact, so the model sees the same value. It needs the 6
        // spelled out, which is the default precision for float.
        const float f = static_cast<float>(v);
        ASSERT_EQ(std::string(String::format(f).buf()), reference(static_cast<double>(f), 6)) << f;
    }
    // 0.125 is an exact tie at two decimals and goes to the even digit, 0.12. 2.675 is stored
    // slightly below the tie and gives 2.67.
    for (double v : {0.5, 1.5, 2.5, 0.125, 2.675, 1e22, -0.0, 1e300})
        EXPECT_EQ(std::string(String::format(v, 2).buf()), reference(v, 2)) << v;
}

// setlocale acts on the whole process, and a later call may overwrite the text it returned, so the
// old name is copied before the loop.
TEST(StringFormatTest, NumberTextIgnoresTheLocale)
{
    // A locale with a decimal comma, where one is installed: number text must
    // not change with it.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        // A null result means the locale is not installed and the current one is unchanged.
        if (!std::setlocale(LC_ALL, name))
            continue;
        // These checks must stay EXPECT: a failing ASSERT would return from the test and skip the
        // restoring call below.
        EXPECT_EQ(text(String::format(1234.5)), "1234.5") << name;
        EXPECT_EQ(text(String(1234567)), "1234567") << name;
        double d = 0;
        EXPECT_TRUE(String::parse(String("1234.5"), d)) << name; // reading is locale-free too
        EXPECT_EQ(d, 1234.5) << name;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(StringFormatTest, Printf)
{
    EXPECT_TRUE(String::format(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(viaFormatv(nullptr).isEmpty());
    EXPECT_TRUE(viaFormatv("").isEmpty());
    EXPECT_TRUE(String::format("%s", "").isEmpty());
    // printf output is not trimmed: %5.2f pads 1.5 to " 1.50", where format(1.5, 2) would drop the
    // zero.
    EXPECT_EQ(text(String::format("%s-%03d|%5.2f", "ab", 7, 1.5)), "ab-007| 1.50");
    EXPECT_EQ(text(viaFormatv("%d%%", 50)), "50%");
    const std::string longArg(5000, 'x');
    // The result has 5002 characters, so output cut at a smaller fixed buffer would fail.
    EXPECT_EQ(text(String::format("<%s>", longArg.c_str())), "<" + longArg + ">");
}

TEST(StringFormatTest, Durations)
{
    // Leading units that are zero are left out, but after the first one shown every smaller unit
    // appears: 3600 s is "1h 0m 0s". The flag true selects colons without unit names or padding.
    // Microseconds follow the milliseconds after a point as a plain count and not as a decimal
    // fraction: 1005 gives "1.5ms" and 1050 gives "1.50ms".
    const struct {
        String actual;
        const char* expected;
    } cases[] = {
        {String::formatSeconds(0, false), "0s"},
        {String::formatSeconds(0, true), "0"},
        {String::formatSeconds(59, false), "59s"},
        {String::formatSeconds(61, false), "1m 1s"},
        {String::formatSeconds(3600, false), "1h 0m 0s"},
        {String::formatSeconds(3661, true), "1:1:1"},
        {String::formatSeconds(61, true), "1:1"},
        {String::formatMilliSeconds(0, false), "0ms"},
        {String::formatMilliSeconds(0, true), "0"},
        {String::formatMilliSeconds(999, false), "999ms"},
        {String::formatMilliSeconds(1005, false), "1s 5ms"},
        {String::formatMilliSeconds(61005, false), "1m 1s 5ms"},
        {String::formatMilliSeconds(3600000, false), "1h 0m 0s 0ms"},
        {String::formatMilliSeconds(3723004, true), "1:2:3:4"},
        {String::formatMicroSeconds(0, false), "0\xCE\xBCs"},
        {String::formatMicroSeconds(999, false), "999\xCE\xBCs"},
        {String::formatMicroSeconds(1005, false), "1.5ms"},
        {String::formatMicroSeconds(1050, false), "1.50ms"},
        {String::formatMicroSeconds(2001005, false), "2s 1.5ms"},
        {String::formatMicroSeconds(60000000, false), "1m 0s 0.0ms"},
        {String::formatMicroSeconds(3600000001ull, false), "1h 0m 0s 0.1ms"},
        {String::formatMicroSeconds(1005, true), "1:5"},
        {String::formatMicroSeconds(999, true), "999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.actual), c.expected);
}

TEST(StringFormatTest, CalendarTime)
{
    // Build the expected text from the same local calendar time, so the test
    // holds in any time zone.
    const std::time_t t = 1796548512; // a Sunday in December 2026 in UTC
    std::tm tm{};
    // ASSERT, because after a failed conversion the zeroed tm would give a wrong expected text.
    ASSERT_TRUE(localtime_r(&t, &tm));
    // Indexed by tm_wday, where 0 is Sunday, and tm_mon, where 0 is January. Names written out
    // here do not change with the locale, as strftime's would.
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char expected[64];
    // With a four-digit year the layout has 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4 = 24 characters, the
    // length expected for the current time below.
    std::snprintf(expected, sizeof(expected), "%s %s %02d %02d:%02d:%02d %d", days[tm.tm_wday], months[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
    EXPECT_EQ(text(String::formatTime(t)), expected);

    // 0 is now: the same layout, 24 characters.
    EXPECT_EQ(String::formatTime(0).len(), 24u);
}

TEST(StringFormatTest, NumberConstructors)
{
    EXPECT_EQ(text(String(static_cast<signed char>(65))), "65"); // chars of a sign are numbers
    EXPECT_EQ(text(String(static_cast<unsigned char>(65))), "65");
    EXPECT_EQ(text(String(static_cast<short>(-3))), "-3");
    EXPECT_EQ(text(String(static_cast<unsigned short>(3))), "3");
    EXPECT_EQ(text(String(-12)), "-12");
    EXPECT_EQ(text(String(12u)), "12");
    EXPECT_EQ(text(String(-12L)), "-12");
    EXPECT_EQ(text(String(12UL)), "12");
    EXPECT_EQ(text(String(-12LL)), "-12");
    EXPECT_EQ(text(String(12ULL)), "12");
    // 0.1f is really 0.100000001490..., so the 12 decimals used for double would show the float's
    // rounding error.
    EXPECT_EQ(text(String(0.1f)), "0.1");   // float precision 6
    EXPECT_EQ(text(String(1.0 / 3)), "0.333333333333"); // double precision 12
    String s("n=");
    s << 5 << ' ' << 2.5;
    EXPECT_EQ(text(s), "n=5 2.5");
}
