/*
 * Checks searching in a text and the cuts built around it: find and rfind, prefix and suffix
 * tests, slices, cuts at a character, trimming and splitting. Searches return a byte index counted
 * from the start of the text, or -1. An empty needle is never found, and the tests for containing,
 * starting and ending follow that rule. Results are compared through bytes() and items(), while
 * comparing impl() shows whether two strings share one text.
 */
#include <ox/string.h>
#include <ox/string_vector.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ox::String;

// Copies by length, so that zero bytes inside a result would count in the comparison.
std::string bytes(const String& s) { return std::string(s.buf(), s.len()); }

std::vector<std::string> items(const ox::StringVector& v)
{
    std::vector<std::string> out;
    for (const String& s : v)
        out.push_back(bytes(s));
    return out;
}

TEST(StringSearch, FindByte)
{
    const String s("abcabc", 0);
    EXPECT_EQ(s.find('c', false, 0), 2);
    // The start position limits where the search begins but does not shift the result, which is 5
    // and not 2.
    EXPECT_EQ(s.find('c', false, 3), 5);
    EXPECT_EQ(s.find('C', false, 0), -1);
    EXPECT_EQ(s.find('C', true, 0), 2);
    EXPECT_EQ(s.find('a', false, 5), -1);
    EXPECT_EQ(s.find('a', false, 6), -1); // from at the length
    EXPECT_EQ(s.find('a', false, 100), -1);
    EXPECT_EQ(String().find('a', false, 0), -1);
    // Folding is ASCII only: a non-letter byte never matches its neighbour 32 away.
    EXPECT_EQ(String("@", 0).find('`', true, 0), -1);
}

TEST(StringSearch, FindNeedle)
{
    struct Case {
        const char* text;
        const char* needle;
        bool noCase;
        // Index of the first byte at which a match may begin.
        ox::u64 from;
        int expected;
    };
    const Case cases[] = {
        {"hello world", "o", false, 0, 4},
        {"hello world", "o", false, 5, 7},
        {"hello world", "world", false, 0, 6},
        {"hello world", "WORLD", false, 0, -1},
        {"hello world", "WORLD", true, 0, 6},
        {"hello world", "worlds", false, 0, -1}, // runs past the end
        {"aaab", "aab", false, 0, 1},            // a partial match restarts one byte later
        {"abc", "abc", false, 0, 0},
        {"abc", "", false, 0, -1},   // the empty needle is never found
        {"", "a", false, 0, -1},
        {"abc", "c", false, 3, -1},  // from at the length
        {"abcabc", "abc", false, 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text, 0).find(String(c.needle, 0), c.noCase, c.from), c.expected)
            << c.text << " / " << c.needle << " from " << c.from;
}

TEST(StringSearch, ReverseFind)
{
    // The last argument of rfind is the number of bytes ignored at the end, not a start index:
    // skipping 1 leaves "abc" and finds 'c' at 2, skipping 3 leaves "a", and skipping 4 leaves
    // nothing.
    EXPECT_EQ(String("abcc", 0).rfind('c', false, 0), 3);
    EXPECT_EQ(String("abcc", 0).rfind('c', false, 1), 2);
    EXPECT_EQ(String("abcc", 0).rfind('a', false, 3), 0);
    EXPECT_EQ(String("abcc", 0).rfind('a', false, 4), -1);
    EXPECT_EQ(String("abcc", 0).rfind('C', true, 0), 3);
    EXPECT_EQ(String().rfind('a', false, 0), -1);

    struct Case {
        const char* text;
        const char* needle;
        bool noCase;
        // A match has to end before the skipped bytes: with 1 skipped, "abc" offers only "ab", so
        // "bc" is not found while "ab" is found at 0.
        ox::u64 skip;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abc", false, 0, 0}, // a needle filling the whole text is found
        {"abc", "bc", false, 0, 1},
        {"abc", "bc", false, 1, -1},
        {"abc", "ab", false, 1, 0},
        {"abcabc", "ABC", true, 0, 3},
        {"abcabc", "abc", false, 1, 0},
        {"abcabc", "c", false, 1, 2},  // one-byte needle takes the byte path
        {"abc", "abcd", false, 0, -1},
        {"abc", "a", false, 3, -1},
        {"abc", "ab", false, 100, -1}, // a huge skip must not wrap around
        {"abc", "", false, 0, -1},
        {"", "a", false, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text, 0).rfind(String(c.needle, 0), c.noCase, c.skip), c.expected)
            << c.text << " / " << c.needle << " skip " << c.skip;
}

TEST(StringSearch, ContainsStartsEnds)
{
    const String abc("abc", 0);
    EXPECT_TRUE(abc.contains('b', false));
    EXPECT_TRUE(abc.contains('B', true));
    EXPECT_FALSE(abc.contains('B', false));
    EXPECT_TRUE(abc.contains(String("bc", 0), false));
    // Differs from std::string, where the empty text is found everywhere.
    EXPECT_FALSE(abc.contains(String(), false));

    EXPECT_TRUE(abc.startsWith(String("AB", 0), true));
    EXPECT_FALSE(abc.startsWith(String("AB", 0), false));
    EXPECT_TRUE(abc.startsWith(abc, false));
    EXPECT_FALSE(abc.startsWith(String("abcd", 0), false));
    EXPECT_FALSE(abc.startsWith(String(), false));
    // Not even the empty text starts with the empty text, so callers with an optional prefix must
    // handle the empty one themselves.
    EXPECT_FALSE(String().startsWith(String(), false));

    EXPECT_TRUE(abc.endsWith(String("abc", 0), false));
    EXPECT_TRUE(abc.endsWith(String("BC", 0), true));
    EXPECT_FALSE(abc.endsWith(String("BC", 0), false));
    EXPECT_FALSE(abc.endsWith(String("ab", 0), false));
    // The needle is longer than the text, so the position where it would have to start lies before
    // the first byte.
    EXPECT_FALSE(abc.endsWith(String("xabc", 0), false));
    EXPECT_FALSE(abc.endsWith(String(), false));
    // The last occurrence decides, earlier ones do not confuse it.
    EXPECT_TRUE(String("c.c", 0).endsWith(String("c", 0), false));
}

TEST(StringSearch, Slicing)
{
    const String abc("abc", 0);
    struct Case {
        String result;
        const char* expected;
    };
    // A start at or past the end gives the empty text, and a count that is too large is cut to
    // what is left. With ~0ull, start plus count would wrap around to 0, so the limit cannot be
    // found by adding the two.
    const Case cases[] = {
        {abc.substring(10, 5), ""},
        {abc.substring(1, ~0ull), "bc"},
        {abc.substring(1, 1), "b"},
        {abc.substring(0, 0), ""},
        {abc.substring(3, 1), ""},
        {abc.substring(2, 100), "c"},
        {abc.left(10), "abc"},
        {abc.left(0), ""},
        {abc.left(2), "ab"},
        {abc.right(2), "bc"},
        {abc.right(0), ""},
        {abc.right(10), "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(c.result), c.expected);
        // The hash must belong to the bytes of the slice, not to those of the text it was cut
        // from.
        EXPECT_EQ(c.result.hash(), String::hash(c.expected));
    }
    // Slices are new texts, even when nothing was cut.
    EXPECT_NE(abc.left(10).impl(), abc.impl());
}

TEST(StringSearch, CutAtCharacter)
{
    // The dots are at 1 and 3, so the first and last cuts differ. The second argument decides
    // whether the separator itself stays in the result.
    const String s("a.b.c", 0);
    EXPECT_EQ(bytes(s.fromFirst('.', false)), "b.c");
    EXPECT_EQ(bytes(s.fromFirst('.', true)), ".b.c");
    EXPECT_EQ(bytes(s.fromLast('.', false)), "c");
    EXPECT_EQ(bytes(s.fromLast('.', true)), ".c");
    EXPECT_EQ(bytes(s.toFirst('.', false)), "a");
    EXPECT_EQ(bytes(s.toFirst('.', true)), "a.");
    EXPECT_EQ(bytes(s.toLast('.', false)), "a.b");
    EXPECT_EQ(bytes(s.toLast('.', true)), "a.b.");
    // A missing separator gives the empty text in all four cuts, with either flag, and not the
    // whole text.
    for (bool include : {false, true}) {
        EXPECT_TRUE(s.fromFirst('/', include).isEmpty());
        EXPECT_TRUE(s.fromLast('/', include).isEmpty());
        EXPECT_TRUE(s.toFirst('/', include).isEmpty());
        EXPECT_TRUE(s.toLast('/', include).isEmpty());
    }
    // The character is matched exactly, never case-folded.
    EXPECT_TRUE(String("aXb", 0).fromFirst('x', false).isEmpty());
    // The separator is found, but nothing follows it. The result is the same as for a missing one,
    // so a caller who must know the difference has to search first.
    EXPECT_TRUE(String("x", 0).fromFirst('x', false).isEmpty());
}

TEST(StringSearch, TrimBlanks)
{
    const String s("\t a b\r\n", 0);
    // The first argument trims the start, the second the end; the blank between the letters stays.
    EXPECT_EQ(bytes(s.trim(true, true)), "a b");
    EXPECT_EQ(bytes(s.trim(true, false)), "a b\r\n");
    EXPECT_EQ(bytes(s.trim(false, true)), "\t a b");
    EXPECT_EQ(bytes(s.trimStart()), "a b\r\n");
    EXPECT_EQ(bytes(s.trimEnd()), "\t a b");
    EXPECT_EQ(bytes(s.trim(false, false)), bytes(s));
    // Vertical tab and form feed are not blanks here.
    EXPECT_EQ(bytes(String("\v x \f", 0).trim(true, true)), "\v x \f");
    // When the text is all blanks, both ends run into each other and must not cross.
    EXPECT_TRUE(String(" \t\r\n ", 0).trim(true, true).isEmpty());
    EXPECT_TRUE(String(" \t\r\n ", 0).trimEnd().isEmpty());
    EXPECT_TRUE(String().trim(true, true).isEmpty());
    // Always a new text, also when nothing was removed.
    const String plain("x", 0);
    EXPECT_NE(plain.trim(true, true).impl(), plain.impl());
}

TEST(StringSearch, TrimCharacterSets)
{
    // The end set is empty, so the start set works on both ends.
    EXPECT_EQ(bytes(String("xyaxy", 0).trimChars(String("xy", 0), String())), "a");
    // With two sets each end uses its own: the leading 'x' goes, then 'y' stops that side, and
    // only the last 'y' goes from the other.
    EXPECT_EQ(bytes(String("xyaxy", 0).trimChars(String("x", 0), String("y", 0))), "yax");
    EXPECT_EQ(bytes(String("/a/", 0).trimCharsEnd(String("/", 0))), "/a");
    // An empty end set means "the start set", so this trims both ends.
    EXPECT_EQ(bytes(String("/a/", 0).trimCharsStart(String("/", 0))), "a");
    EXPECT_TRUE(String("////", 0).trimCharsStart(String("/", 0)).isEmpty());
    // With both sets empty nothing is trimmed.
    EXPECT_EQ(bytes(String("abc", 0).trimChars(String(), String())), "abc");
    EXPECT_EQ(bytes(String("0120", 0).trimChars(String(), String("0123456789", 0))), "");
    // An empty start set leaves the start alone, which makes this a way to cut a trailing number.
    EXPECT_EQ(bytes(String("frame012", 0).trimChars(String(), String("0123456789", 0))), "frame");
}

TEST(StringSearch, Split)
{
    struct Case {
        const char* text;
        char separator;
        bool noCase;
        std::vector<std::string> expected;
    };
    // Empty pieces are left out, so "a,,b," gives two and "," gives none. A zero separator cuts
    // the text into single bytes.
    const Case cases[] = {
        {"a,,b,", ',', false, {"a", "b"}},
        {",a", ',', false, {"a"}},
        {",", ',', false, {}},
        {"abc", ',', false, {"abc"}},
        {"ab", '\0', false, {"a", "b"}},
        {"\xC3\xA9", '\0', false, {"\xC3", "\xA9"}}, // bytes, not characters
        {"aXbxc", 'x', true, {"a", "b", "c"}},
        {"aXbxc", 'x', false, {"aXb", "c"}},
    };
    for (const Case& c : cases) {
        // Both values of skipEmpty are run against the same expected pieces.
        for (bool skipEmpty : {true, false})
            EXPECT_EQ(items(String(c.text, 0).split(c.separator, skipEmpty, c.noCase)), c.expected)
                << c.text << " skipEmpty " << skipEmpty;
    }
    // The empty text gives one element: the text itself.
    const String empty;
    const ox::StringVector parts = empty.split(',', true, false);
    // Stops the test here on a wrong size, because the next line reads the first element.
    ASSERT_EQ(parts.size(), 1u);
    // The element shares the text of the source instead of copying it.
    EXPECT_EQ(parts[0].impl(), empty.impl());
}

} // namespace
