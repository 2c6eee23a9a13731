/*
 * Checks the conversion of text to integers, colours, characters, booleans and floating point,
 * including the warnings logged when a number is narrowed. The fixture subscribes to the log
 * before a test and collects warnings; read() clears them, parses one text and leaves the new ones
 * for the caller to compare. Failure differs by type: integers and colours become 0, while
 * characters, booleans and floating-point values keep what they held. Tests that compare warnings
 * without read() must log a marker and clear the list themselves.
 */
#include <ox/log.h>
#include <ox/string.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ox::String;

namespace {

constexpr String::Radix kDec = String::Decimal;
constexpr String::Radix kHex = String::Hexadecimal;

// Captures the warnings of the log while a test runs.
class StringParseTest : public ::testing::Test {
protected:
    // The clear comes last, so that warnings delivered while subscribing or flushing are not
    // charged to the first case.
    void SetUp() override
    {
        ox::subscribeLog(this, &StringParseTest::onLog);
        ox::flushStartupMessages();
        warnings.clear();
    }
    // The subscription holds a raw pointer to this fixture, so it has to end before the fixture is
    // destroyed.
    void TearDown() override { ox::unsubscribeLog(this); }

    // Parses text as T, returning the stored value and the warnings it logged.
    template <class T>
    T read(const char* text, String::Radix radix, bool expectOk = true)
    {
        // The log drops a message equal to the one before it; a marker in
        // between makes every case report its own warning.
        ox::logInfo("parse case %d", ++caseNumber);
        // Drops the warnings of the case before, so the caller sees those of this parse alone. The
        // marker itself is not a warning and never enters the list.
        warnings.clear();
        // Starts at 1 because failed reads are expected to give 0; starting at 0 would hide a
        // parse that never wrote the result.
        T out = 1;
        EXPECT_EQ(String::parse(String(text), out, radix), expectOk) << text;
        return out;
    }

    // Static because the log is handed a function and a context pointer; the context is the
    // fixture given in SetUp.
    static void onLog(void* context, ox::LogType type, const char* text)
    {
        if (type == ox::LogType::Warning)
            static_cast<StringParseTest*>(context)->warnings.push_back(text);
    }

    // Holds copies of the texts, so the entries stay valid after the log call returns.
    std::vector<std::string> warnings;
    int caseNumber = 0;
};

template <class T>
struct IntCase {
    const char* text;
    String::Radix radix;
    bool ok;
    T value;
    // A null here demands that nothing was logged, which makes silent wrapping part of the check.
    const char* warning; // null when none is expected
};

} // namespace

TEST_F(StringParseTest, FortyTwoForEveryIntegerType)
{
    signed char sc = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int ui = 0;
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    const String t("42");
    EXPECT_TRUE(t.parse(sc) && t.parse(uc) && t.parse(s) && t.parse(us) && t.parse(i) && t.parse(ui) &&
                t.parse(l) && t.parse(ul) && t.parse(ll) && t.parse(ull));
    // Ten values of 42 add up to 420, so one wrong conversion shows in a single comparison.
    EXPECT_EQ(sc + uc + s + us + i + ui + l + ul + ll + ull, 420u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StringParseTest, SignedChar)
{
    // Two rules show here. A value wraps to 8 bits and warns when it has more digits than the
    // limit, the sign not counted: 1000 - 4 * 256 = -24 with four digits against three. In decimal
    // mode a 0x text is accepted only at full width, two characters after the prefix for 8 bits,
    // so "0x7f" and even "0x-1" pass while "0x7" and "0x007f" fail.
    const IntCase<signed char> cases[] = {
        {"-128", kDec, true, -128, nullptr},
        {"255", kDec, true, -1, nullptr},
        {"200", kDec, true, -56, nullptr}, // wraps silently: no more digits than the limit
        {"1000", kDec, true, -24, "Narrowed 1000 to Int8 (-24)."},
        {"0127", kDec, true, 127, "Narrowed 0127 to Int8 (127)."}, // leading zeros count
        {"0x7f", kDec, true, 127, nullptr},
        {"-0x7f", kDec, true, -127, nullptr},
        {"0x-1", kDec, true, -1, nullptr},
        {"0X80", kDec, true, -128, nullptr},
        {"0x7", kDec, false, 0, nullptr},
        {"0x007f", kDec, false, 0, nullptr},
        {"0x", kDec, false, 0, nullptr},
        {"0x7g", kDec, false, 0, nullptr},
        {"-0x80", kHex, true, -128, nullptr},
        {"0x1ff", kHex, true, -1, "Narrowed 0x1ff to Int8 (0x-1)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read<signed char>(c.text, c.radix, c.ok), c.value) << c.text;
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.text;
    }
}

TEST_F(StringParseTest, UnsignedChar)
{
    // Negative text wraps as well: 256 - 42 = 214. "256" becomes 0 without a warning because it
    // has three digits like 255, while "1000" has four and leaves 1000 - 3 * 256 = 232.
    const IntCase<unsigned char> cases[] = {
        {"-42", kDec, true, 214, nullptr},
        {"256", kDec, true, 0, nullptr},
        {"1000", kDec, true, 232, "Narrowed 1000 to UInt8 (232)."},
        {"ff", kHex, true, 255, nullptr},
        {"0XFF", kHex, true, 255, nullptr},
        {"0x1FF", kHex, true, 255, "Narrowed 0x1FF to UInt8 (0xFF)."},
        {"0xg1", kHex, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read<unsigned char>(c.text, c.radix, c.ok), c.value) << c.text;
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.text;
    }
}

TEST_F(StringParseTest, WiderTypes)
{
    // In hexadecimal mode the digits need neither a prefix nor full width, unlike a 0x text in
    // decimal mode.
    EXPECT_EQ(read<short>("fff", kHex), 4095);
    EXPECT_EQ(read<short>("0x7", kHex), 7);
    EXPECT_EQ(read<short>("-32768", kDec), -32768);
    // 65536 is one past the limit but has the same five digits, so it wraps to 0 silently. The
    // other wrapping rows before the warnings check rely on the same rule.
    EXPECT_EQ(read<unsigned short>("65536", kDec), 0);
    EXPECT_EQ(read<int>("-0x10", kHex), -16);
    // Eight digits fill an int, so decimal mode takes the prefix here.
    EXPECT_EQ(read<int>("0x0000ffff", kDec), 65535);
    EXPECT_EQ(read<int>("-2147483648", kDec), std::numeric_limits<int>::min());
    EXPECT_EQ(read<unsigned int>("4294967296", kDec), 0u);
    EXPECT_EQ(read<long long>("-9223372036854775808", kDec), std::numeric_limits<long long>::min());
    EXPECT_EQ(read<unsigned long long>("18446744073709551615", kDec), std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(read<unsigned long long>("18446744073709551616", kDec), 0u);
    EXPECT_TRUE(warnings.empty());

    // The text is 2^64 + 10^20. Modulo 2^64 that leaves 10^20 - 5 * 2^64 = 7766279631452241920,
    // and 21 digits against 20 bring the warning.
    EXPECT_EQ(read<unsigned long long>("118446744073709551616", kDec), 7766279631452241920ull);
    EXPECT_EQ(warnings, std::vector<std::string>{"Narrowed 118446744073709551616 to UInt64 (7766279631452241920)."});
    // Nine hexadecimal digits do not fit in 32 bits; the leading 1 falls away and the low eight
    // digits stay.
    EXPECT_EQ(read<int>("0x123456789", kHex), 0x23456789);
    EXPECT_EQ(warnings, std::vector<std::string>{"Narrowed 0x123456789 to Int32 (0x23456789)."});
    // 2^64 - 12345678901234567890 = 6101065172474983726, so a negative text ends up positive. The
    // expected value and the name Int64 need a 64-bit long.
    EXPECT_EQ(read<long>("-12345678901234567890", kDec), 6101065172474983726L);
    EXPECT_EQ(warnings, std::vector<std::string>{"Narrowed -12345678901234567890 to Int64 (6101065172474983726)."});
}

TEST_F(StringParseTest, SuffixesSignsAndEmptyDigits)
{
    // Suffix letters are taken off the end only, in either case, so "1L2" fails. Once a sign, a
    // hexadecimal prefix or a suffix was present, having no digits left still counts as success
    // with 0, while the empty text is a failure with the same 0. A plus sign and blanks are
    // refused.
    const IntCase<int> cases[] = {
        {"12L", kDec, true, 12, nullptr},
        {"12u", kDec, true, 12, nullptr},
        {"12UL", kDec, true, 12, nullptr},
        {"12uLL", kDec, true, 12, nullptr},
        {"-12ll", kDec, true, -12, nullptr},
        {"uL", kDec, true, 0, nullptr},  // only suffix letters
        {"-", kDec, true, 0, nullptr},   // a lone sign
        {"-L", kDec, true, 0, nullptr},  // suffix removal stops after the sign
        {"0x", kHex, true, 0, nullptr},
        {"-0xu", kHex, true, 0, nullptr},
        {"", kDec, false, 0, nullptr},
        {"", kHex, false, 0, nullptr},
        {"+1", kDec, false, 0, nullptr},
        {" 1", kDec, false, 0, nullptr},
        {"1 ", kDec, false, 0, nullptr},
        {"--1", kDec, false, 0, nullptr},
        {"1L2", kDec, false, 0, nullptr},
        {"1.0", kDec, false, 0, nullptr},
        {"+1", kHex, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read<int>(c.text, c.radix, c.ok), c.value) << '"' << c.text << '"';
        EXPECT_TRUE(warnings.empty()) << c.text;
    }
}

TEST_F(StringParseTest, Colours)
{
    // Both colours start at 1, so the zero expected after a failure must really have been written.
    ox::math::Argb8 a(1u);
    EXPECT_TRUE(String::parse(String("0xFF00FF00"), a));
    EXPECT_EQ(a.value, 0xFF00FF00u);
    ox::math::ColorRef c(1u);
    // Colours are read as hexadecimal without being told so; the prefix is optional, but '#' is
    // refused.
    EXPECT_TRUE(String("FF8800").parse(c));
    EXPECT_EQ(c.value, 0xFF8800u);
    EXPECT_FALSE(String::parse(String("#FF8800"), c));
    EXPECT_EQ(c.value, 0u); // a failed colour is 0

    // Does by hand what read() does for integers: the marker keeps the log from dropping the
    // warning as a repeat, and the clear removes older ones.
    ox::logInfo("colour case");
    warnings.clear();
    EXPECT_TRUE(String::parse(String("0x1FF00FF00"), a));
    // Nine digits keep their low 32 bits, and the warning names the integer type underneath, not
    // the colour.
    EXPECT_EQ(a.value, 0xFF00FF00u);
    EXPECT_EQ(warnings, std::vector<std::string>{"Narrowed 0x1FF00FF00 to UInt32 (0xFF00FF00)."});
}

TEST_F(StringParseTest, CharactersAndBooleans)
{
    char ch = 'z';
    EXPECT_TRUE(String::parse(String("q"), ch));
    EXPECT_EQ(ch, 'q');
    EXPECT_FALSE(String::parse(String("ab"), ch));
    EXPECT_FALSE(String::parse(String(), ch));
    EXPECT_EQ(ch, 'q'); // unchanged after a failure

    // Case is ignored and blanks around the word are dropped, but a vertical tab is not such a
    // blank. Numbers other than 0 and 1, short forms and trailing characters fail.
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {" \tYes\r\n", true, true}, {"TRUE", true, true}, {"on", true, true},   {"1", true, true},
        {"OFF", true, false},       {"false", true, false}, {"No", true, false}, {"0", true, false},
        {"2", false, false},        {"", false, false},     {"y", false, false}, {"\vyes", false, false},
        {"truex", false, false},    {"yes no", false, false},
    };
    for (const auto& c : cases) {
        // Both start values are tried because a failed parse must leave the variable alone; with
        // one value, a parse that happened to write the same one would pass.
        for (bool initial : {false, true}) {
            bool b = initial;
            EXPECT_EQ(String::parse(String(c.text), b), c.ok) << '"' << c.text << '"';
            EXPECT_EQ(b, c.ok ? c.value : initial) << '"' << c.text << '"';
        }
    }
}

TEST_F(StringParseTest, FloatingPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Reading stops where the number stops making sense, and the call still succeeds: "1.2.3"
    // gives 1.2 and "1-2" gives 1. Texts with no usable number, such as "-" or "e5", give 0, and
    // an exponent too large for a double gives infinity.
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"1.5", 1.5},     {"-2.25e1", -22.5}, {"1.2.3", 1.2}, {"1-2", 1},   {"-", 0},       {".", 0},
        {"e5", 0},        {"1.5e", 1.5},      {"inf", inf},   {"INF", inf}, {"-inf", -inf}, {"1e400", inf},
        {"+.5E+1", 5.0},  {"0.1", 0.1},
    };
    for (const auto& c : accepted) {
        // Starts at 7, so the rows that expect 0 prove the value was written.
        double d = 7;
        EXPECT_TRUE(String::parse(String(c.text), d)) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }

    double d = 7;
    EXPECT_TRUE(String::parse(String("-0"), d));
    // -0 compares equal to 0, so the sign bit has to be checked separately.
    EXPECT_TRUE(std::signbit(d) && d == 0);
    // NaN is unequal even to itself, which is why it cannot be a row of the table above.
    EXPECT_TRUE(String::parse(String("nan"), d) && std::isnan(d));
    EXPECT_TRUE(String::parse(String("NaN"), d) && std::isnan(d));

    // Unlike the malformed numbers accepted above, these fail outright: blanks, a decimal comma,
    // hexadecimal floats and the long spelling "infinity".
    for (const char* text : {"", "infinity", " 1", "1 ", "1,5", "0x1p3", "(1)", "1y", "nan(1)"}) {
        d = 7;
        EXPECT_FALSE(String::parse(String(text), d)) << '"' << text << '"';
        EXPECT_EQ(d, 7) << text; // unchanged after a failure
    }

    float f = 0;
    // 1e39 lies above the largest float, about 3.4e38, and becomes infinity; 1e-50 further down
    // lies below the smallest one and becomes 0. Neither counts as a failure.
    EXPECT_TRUE(String::parse(String("1e39"), f));
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(String("0.1").parse(f));
    // Exact equality holds only if the text becomes the float nearest to 0.1, the value of the
    // literal.
    EXPECT_EQ(f, 0.1f);
    EXPECT_TRUE(String::parse(String("1e-50"), f));
    EXPECT_EQ(f, 0.0f);
    f = 3;
    EXPECT_FALSE(String::parse(String("1,5"), f));
    EXPECT_EQ(f, 3.0f);
}

TEST_F(StringParseTest, ExtractionOperators)
{
    int i = 5;
    double d = 0;
    String s("12");
    // Each operator reads the whole text again; nothing is consumed, so both variables get 12 and
    // s stays as it was.
    s >> i >> d;
    EXPECT_EQ(i, 12);
    EXPECT_EQ(d, 12.0);
    EXPECT_EQ(s, "12");

    String("oops") >> i; // a failed integer read leaves 0
    EXPECT_EQ(i, 0);
    bool b = true;
    String("off") >> b;
    EXPECT_FALSE(b);
    char c = 0;
    String("x") >> c;
    EXPECT_EQ(c, 'x');
    signed char sc = 0;
    String("65") >> sc; // a number, not a character
    EXPECT_EQ(sc, 65);
    unsigned long ul = 0;
    // Sixteen digits are full width only for a 64-bit unsigned long.
    String("0x00000000000000ff") >> ul; // full-width hexadecimal text
    EXPECT_EQ(ul, 255u);
}
