/*
 * Checks conversion between UTF-8 text and UTF-16 or UTF-32, then UTF-8 validation and repair, and
 * case mapping. Text goes out through toUtf16() and toUtf32(), into a holder or a caller's buffer,
 * and comes back through String constructors that take a holder or a zero-terminated pointer. A
 * holder knows its length, while a pointer relies on its terminator. Unreadable UTF-8 bytes become
 * U+FFFD on the way out, so a round trip gives cleanUtf8() of the text.
 */
#include <ox/string.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

std::string bytes(const ox::String& s) { return std::string(s.buf(), s.len()); }

template <class Holder>
auto units(const Holder& h)
{
    // The element type is deduced from the holder, so one helper serves both widths. len() counts
    // the terminator, so a converted text ends in 0 here.
    std::vector<std::decay_t<decltype(h[0])>> out;
    for (ox::u64 i = 0; i < h.len(); ++i)
        out.push_back(h[i]);
    return out;
}

// 'a', U+20AC and U+1F600: one, three and four UTF-8 bytes, the last a surrogate pair in UTF-16.
const char* const kMixed = "a\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(StringUnicode, HoldersFromText)
{
    const ox::String mixed(kMixed);
    // U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(units(mixed.toUtf16()), (std::vector<ox::u16>{0x61, 0x20AC, 0xD83D, 0xDE00, 0}));
    EXPECT_EQ(units(mixed.toUtf32()), (std::vector<ox::u32>{0x61, 0x20AC, 0x1F600, 0}));

    // The empty text still carries its terminator.
    EXPECT_EQ(units(ox::String().toUtf16()), std::vector<ox::u16>{0});
    // With a null buffer the call only reports the units needed, terminator included, hence 1 for
    // no text.
    EXPECT_EQ(ox::String().toUtf16(nullptr), 1u);
    EXPECT_EQ(ox::String().toUtf32(nullptr), 1u);

    // Each unreadable byte becomes one U+FFFD.
    EXPECT_EQ(units(ox::String("a\xFF\xE2\x82").toUtf16()), (std::vector<ox::u16>{0x61, 0xFFFD, 0xFFFD, 0xFFFD, 0}));
}

TEST(StringUnicode, CallerBufferIsSizedByNullCall)
{
    const ox::String mixed(kMixed);
    const ox::u64 n16 = mixed.toUtf16(nullptr);
    ASSERT_EQ(n16, 5u);
    // One unit more than needed, filled with 0x7777: a conversion that wrote past its reported
    // size would change the last one.
    std::vector<ox::u16> out16(n16 + 1, 0x7777);
    EXPECT_EQ(mixed.toUtf16(out16.data()), n16);
    EXPECT_EQ(out16, (std::vector<ox::u16>{0x61, 0x20AC, 0xD83D, 0xDE00, 0, 0x7777}));

    const ox::u64 n32 = mixed.toUtf32(nullptr);
    ASSERT_EQ(n32, 4u);
    std::vector<ox::u32> out32(n32 + 1, 0x7777);
    EXPECT_EQ(mixed.toUtf32(out32.data()), n32);
    EXPECT_EQ(out32, (std::vector<ox::u32>{0x61, 0x20AC, 0x1F600, 0, 0x7777}));
}

TEST(StringUnicode, SizedHoldersAndSharing)
{
    ox::String::Utf16 zeros(3);
    // The length is exactly the 3 asked for; no unit is added for a terminator.
    EXPECT_EQ(units(zeros), (std::vector<ox::u16>{0, 0, 0}));
    ox::String::Utf16 copy = zeros;
    copy.buf()[0] = 'x';
    EXPECT_EQ(zeros[0], 'x') << "copies of a holder share its units";

    // A caller may fill every unit; the conversion stops at the holder's end.
    copy.buf()[1] = 'y';
    copy.buf()[2] = 0xD83D;
    // All three units are non-zero, so no terminator ends the text. The last is a high surrogate
    // with nothing after it in the holder, so it becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(bytes(ox::String(copy)), "xy\xEF\xBF\xBD");
    ox::String::Utf32 full(2);
    full.buf()[0] = 'a';
    full.buf()[1] = 0x20AC;
    EXPECT_EQ(bytes(ox::String(full)), "a\xE2\x82\xAC");

    const ox::String::Utf32 none(0);
    EXPECT_EQ(none.len(), 0u);
    // A holder of zero units has a null buffer, so converting it must not read a first unit.
    EXPECT_EQ(none.buf(), nullptr);
    EXPECT_TRUE(ox::String(none).isEmpty());
    EXPECT_TRUE(ox::String(ox::String::Utf16(0)).isEmpty());
}

struct Utf16Case {
    std::vector<ox::u16> in; // without the terminator
    std::string out;
};

TEST(StringUnicode, FromUtf16)
{
    const Utf16Case cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDE00, 0x61}, "\xEF\xBF\xBD" "a"},          // low surrogate alone
        {{0xD83D, 0x61}, "\xEF\xBF\xBD" "a"},          // high surrogate not followed by a low one
        {{0x61, 0xD83D}, "a\xEF\xBF\xBD"},             // high surrogate right before the terminator
        {{0x61, 0xE9, 0x20AC}, "a\xC3\xA9\xE2\x82\xAC"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<ox::u16> in = c.in;
        // The pointer constructor gets no length, so the 0 has to be appended or the conversion
        // would run off the vector. It also gives the empty row one readable unit.
        in.push_back(0);
        EXPECT_EQ(bytes(ox::String(in.data())), c.out);
    }
    EXPECT_TRUE(ox::String(static_cast<const ox::u16*>(nullptr)).isEmpty());
}

TEST(StringUnicode, FromUtf32)
{
    const ox::u32 above[] = {0x61, 0x110000, 0};
    EXPECT_EQ(bytes(ox::String(above)), "a\xEF\xBF\xBD");
    // These are the two sides of each UTF-8 length step: 0x7F takes one byte, 0x80 and 0x7FF two,
    // 0x800 and 0xFFFF three, 0x10000 and 0x10FFFF four.
    const ox::u32 edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0};
    EXPECT_EQ(bytes(ox::String(edges)), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");

    // A surrogate value is encoded as is, giving text that is not valid UTF-8.
    const ox::u32 surrogate[] = {0xD800, 0};
    const ox::String s(surrogate);
    EXPECT_EQ(bytes(s), "\xED\xA0\x80");
    EXPECT_FALSE(s.isValidUtf8());

    EXPECT_TRUE(ox::String(static_cast<const ox::u32*>(nullptr)).isEmpty());
}

TEST(StringUnicode, RoundTripThroughHolders)
{
    const ox::String text("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80!");
    EXPECT_EQ(ox::String(text.toUtf16()), text);
    EXPECT_EQ(ox::String(text.toUtf32()), text);
    // Invalid input comes back cleaned, not as it was.
    const ox::String bad("a\xFF" "b");
    EXPECT_EQ(ox::String(bad.toUtf16()), bad.cleanUtf8());
}

struct Utf8Case {
    const char* text;
    bool valid;
    const char* clean;
    ox::u64 ulen;
};

TEST(StringUnicode, ValidationCleaningAndCounting)
{
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // written together, \xFF and b would be read as one escape.
    const Utf8Case cases[] = {
        {"", true, "", 0},
        {"h\xC3\xA9llo", true, "h\xC3\xA9llo", 5},
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", 1},                        // U+10FFFF
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b", 3},
        {"\xC0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                          // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},          // surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4}, // above U+10FFFF
        {"ab\xE2\x82", false, "ab\xEF\xBF\xBD\xEF\xBF\xBD", 4},                      // truncated at the end
        {"\x80" "a", false, "\xEF\xBF\xBD" "a", 2},                                  // stray continuation
    };
    for (const auto& c : cases) {
        const ox::String s(c.text);
        EXPECT_EQ(s.isValidUtf8(), c.valid) << c.text;
        EXPECT_EQ(bytes(s.cleanUtf8()), c.clean) << c.text;
        // A code point and an unreadable byte each count as one, so "ab" followed by two bytes of
        // a truncated sequence gives 4.
        EXPECT_EQ(s.ulen(), c.ulen) << c.text;
    }
    EXPECT_EQ(ox::String("h\xC3\xA9llo").len(), 6u);
}

struct CaseMapping {
    const char* text;
    bool asciiOnly;
    const char* lower;
    const char* upper;
    const char* capitalized;
    const char* uncapitalized;
};

TEST(StringUnicode, CaseMapping)
{
    const CaseMapping cases[] = {
        {"ABC_Z", true, "abc_z", "ABC_Z", "ABC_Z", "aBC_Z"},
        {"\xC3\xA9lan", true, "\xC3\xA9lan", "\xC3\xA9LAN", "\xC3\xA9lan", "\xC3\xA9lan"}, // é is not ASCII
        {"\xC3\xA9lan", false, "\xC3\xA9lan", "\xC3\x89LAN", "\xC3\x89lan", "\xC3\xA9lan"},
        {"Hello World", true, "hello world", "HELLO WORLD", "Hello World", "hello World"},
        {"\xC3\x89T\xC3\x89", false, "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89", "\xC3\xA9T\xC3\x89"},
        {"", false, "", "", "", ""},
        {"", true, "", "", "", ""},
        // Bytes that are not UTF-8 stay with asciiOnly and become U+FFFD otherwise,
        // also past the first character.
        {"a\xFF", true, "a\xFF", "A\xFF", "A\xFF", "a\xFF"},
        {"a\xFF", false, "a\xEF\xBF\xBD", "A\xEF\xBF\xBD", "A\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const ox::String s(c.text);
        // The same text appears with both flags and different results, so a failure has to name
        // the flag too.
        SCOPED_TRACE(std::string(c.text) + (c.asciiOnly ? " ascii" : " unicode"));
        EXPECT_EQ(bytes(s.toLower(c.asciiOnly)), c.lower);
        EXPECT_EQ(bytes(s.toUpper(c.asciiOnly)), c.upper);
        EXPECT_EQ(bytes(s.capitalized(c.asciiOnly)), c.capitalized);
        EXPECT_EQ(bytes(s.uncapitalized(c.asciiOnly)), c.uncapitalized);
    }
}

TEST(StringUnicode, CharacterCaseFunctions)
{
    EXPECT_EQ(ox::String::toLower('Q'), 'q');
    EXPECT_EQ(ox::String::toUpper('q'), 'Q');
    EXPECT_EQ(ox::String::toLower('@'), '@');
    // As a char, 0xE9 is a non-ASCII byte and stays as it is; as a code point it is é and maps to
    // 0xC9.
    EXPECT_EQ(ox::String::toUpper('\xE9'), '\xE9');
    EXPECT_TRUE(ox::String::isLower('z'));
    // The char forms accept only ASCII letters, so '1' is neither lower nor upper, unlike in the
    // code point forms.
    EXPECT_FALSE(ox::String::isLower('1'));
    EXPECT_FALSE(ox::String::isUpper('1'));

    EXPECT_EQ(ox::String::toUpper(ox::u32(0xE9)), 0xC9u);
    EXPECT_EQ(ox::String::toLower(ox::u32(0x391)), 0x3B1u); // Greek Alpha
    EXPECT_EQ(ox::String::toLower(ox::u32(0x1F600)), 0x1F600u);
    // Characters without case count as both.
    EXPECT_TRUE(ox::String::isLower(ox::u32('1')));
    EXPECT_TRUE(ox::String::isUpper(ox::u32('1')));
    EXPECT_TRUE(ox::String::isLower(ox::u32(0xE9)));
    EXPECT_FALSE(ox::String::isUpper(ox::u32(0xE9)));
}

} // namespace
