/*
 * Checks that ox::String acts as a handle to a shared text object whose bytes stay as they were
 * built. The cases look at a string in two ways: buf() and len() show its content, while impl()
 * shows which object the handle refers to, so sharing can be told from copying. Construction comes
 * first, then assignment and copying, concatenation and streaming, and last equality and ordering.
 * No state passes from one test to the next.
 */
#include <ox/string.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies exactly len() bytes instead of stopping at a zero, so a wrong length shows up as a
// mismatch.
std::string bytes(const ox::String& s) { return std::string(s.buf(), s.len()); }

TEST(String, EmptyTextIsAValidObject)
{
    const ox::String e;
    ASSERT_FALSE(e.isNull());
    ASSERT_NE(e.buf(), nullptr);
    EXPECT_STREQ(e.buf(), "");
    EXPECT_EQ(e.len(), 0u);
    EXPECT_EQ(e.hash(), 0u);
    EXPECT_TRUE(e.isEmpty());
    // The handle is not null, yet it converts to false: the conversion reports whether there is
    // text, not whether there is an object.
    EXPECT_FALSE(static_cast<bool>(e));
    EXPECT_EQ(e[0], '\0');
    // Every empty text is its own object: nothing is shared behind the caller's back.
    EXPECT_NE(ox::String().impl(), e.impl());
}

TEST(String, TextHoldsItsBytesLengthAndHash)
{
    const ox::String s("hello", 0);
    EXPECT_EQ(s.len(), 5u);
    EXPECT_STREQ(s.buf(), "hello");
    EXPECT_EQ(s.hash(), ox::hash("hello", 5));
    EXPECT_TRUE(static_cast<bool>(s));
    EXPECT_EQ(s[0], 'h');
    EXPECT_EQ(s[4], 'o');
    EXPECT_EQ(s[5], '\0');
    EXPECT_EQ(s[1000], '\0');
}

TEST(String, ConstructionFromCharacters)
{
    // The zero is at index 3 of 7, so asking for all 7 bytes gives a text of 3: the length or the
    // first zero ends it, whichever comes first.
    const char withZero[] = {'a', 'b', 'c', '\0', 'd', 'e', 'f'};
    struct Case {
        const char* text;
        ox::u64 length;
        const char* expected;
    };
    const Case cases[] = {
        {withZero, 7, "abc"}, // stops at the first zero byte
        {"abc", 2, "ab"},     // at most length bytes
        {"abc", 0, "abc"},    // 0 takes the whole zero-terminated text
        {"abc", 10, "abc"},
        {"", 0, ""},
        {nullptr, 0, ""},
        {nullptr, 5, ""},
    };
    for (const Case& c : cases) {
        const ox::String s(c.text, c.length);
        EXPECT_EQ(bytes(s), c.expected) << "length " << c.length;
        // The expected hash comes from the shortened text, so bytes cut off by the length or the
        // zero must not feed into it.
        EXPECT_EQ(s.hash(), ox::String::hash(c.expected));
    }
}

TEST(String, ConstructionFromCharAndRepeats)
{
    EXPECT_EQ(bytes(ox::String('A')), "A");
    EXPECT_TRUE(ox::String('\0').isEmpty());
    EXPECT_TRUE(ox::String('x', 0).isEmpty());
    // Three zero bytes still make an empty text, in keeping with a text ending at its first zero.
    EXPECT_TRUE(ox::String('\0', 3).isEmpty());
    EXPECT_EQ(bytes(ox::String('a', 16)), std::string(16, 'a')); // largest fixed-buffer count
    EXPECT_EQ(bytes(ox::String('a', 20)), std::string(20, 'a'));
    EXPECT_EQ(ox::String('a', 20).hash(), ox::String::hash(std::string(20, 'a').c_str()));
    EXPECT_EQ(bytes(ox::String(true)), "true");
    EXPECT_EQ(bytes(ox::String(false)), "false");
}

TEST(String, SmallIntegerTypesAreNumbers)
{
    EXPECT_EQ(bytes(ox::String(static_cast<signed char>(65))), "65");
    EXPECT_EQ(bytes(ox::String(static_cast<unsigned char>(7))), "7");
    EXPECT_EQ(bytes(ox::String('A')), "A"); // a plain char is a character
}

TEST(String, AssignmentRepointsTheHandle)
{
    ox::String a("one", 0);
    const ox::String b("two", 0);
    a = b;
    EXPECT_EQ(a.impl(), b.impl());
    ox::String& alias = a;
    a = alias; // harmless: the reference is taken before the old one is released
    EXPECT_EQ(bytes(a), "two");
    a = 'z';
    EXPECT_EQ(bytes(a), "z");
    a = "text";
    EXPECT_EQ(bytes(a), "text");
    a = static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.isEmpty());
    // Assigning to a only moves that handle to other texts, so b keeps "two" although both once
    // shared it.
    EXPECT_EQ(bytes(b), "two");
}

TEST(String, CopyAndMoveShareTheText)
{
    ox::String src("shared", 0);
    const ox::String copy = src;
    EXPECT_EQ(copy.impl(), src.impl());
    const ox::String moved = std::move(src);
    EXPECT_EQ(moved.impl(), copy.impl());
    // A moved-from handle still refers to its text.
    EXPECT_EQ(bytes(src), "shared"); // NOLINT(bugprone-use-after-move)
}

TEST(String, OrElseChoosesAnObject)
{
    const ox::String e, a("a", 0), b("b", 0);
    EXPECT_EQ(e.orElse(b).impl(), b.impl());
    EXPECT_EQ(a.orElse(b).impl(), a.impl());
}

TEST(String, ConcatenationReusesAnEmptySide)
{
    const ox::String a("a", 0), b("b", 0), e;
    // An empty side costs no new text: the other operand's own object comes back, which comparing
    // contents could not show.
    EXPECT_EQ((a + e).buf(), a.buf());
    EXPECT_EQ((e + b).impl(), b.impl());
    const ox::String ab = a + b;
    EXPECT_EQ(bytes(ab), "ab");
    EXPECT_EQ(ab.hash(), ox::String::hash("ab"));
    EXPECT_EQ(bytes(a + 'c'), "ac");
    EXPECT_EQ(bytes(a + "xyz"), "axyz");
    EXPECT_EQ((a + '\0').impl(), a.impl());
    EXPECT_EQ(bytes(a), "a"); // operands are unchanged
}

TEST(String, AppendingBuildsNewTexts)
{
    ox::String s("x", 0);
    // This second handle keeps the first text alive, so a += that wrote in place would show up in
    // it.
    const ox::String before = s;
    s += 'y';
    s += "z";
    s += ox::String("!", 0);
    EXPECT_EQ(bytes(s), "xyz!");
    EXPECT_EQ(bytes(before), "x"); // the old text object is untouched

    ox::String t;
    // Each piece is written by its type: A, true, -, 65, 7 and | join to "Atrue-657|".
    t << 'A' << true << "-" << static_cast<signed char>(65) << static_cast<unsigned char>(7) << ox::String("|", 0);
    EXPECT_EQ(bytes(t), "Atrue-657|");
    ox::String d;
    d << 1.5;
    EXPECT_EQ(d, ox::String::format(1.5));
}

TEST(String, ExtractionLeavesTheStringUnchanged)
{
    const ox::String s("12", 0);
    int v = 0;
    ox::String target;
    // Extraction consumes nothing, unlike a std::istream: after v takes 12, target still receives
    // the whole text, as the same object.
    s >> v >> target;
    EXPECT_EQ(v, 12);
    EXPECT_EQ(target.impl(), s.impl());
    EXPECT_EQ(bytes(s), "12");
}

TEST(String, Equality)
{
    const ox::String abc("abc", 0);
    EXPECT_TRUE(ox::String() == ox::String());
    EXPECT_TRUE(abc == ox::String("abc", 0));
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(ox::String("a", 0) == 'a');
    EXPECT_TRUE(ox::String() == static_cast<const char*>(nullptr));
    EXPECT_FALSE(abc == ox::String("abcd", 0));
    EXPECT_FALSE(abc == ox::String("abd", 0));
    EXPECT_FALSE(abc == "ABC");
    EXPECT_TRUE(abc != "abd");
    EXPECT_TRUE(abc != 'a');
    EXPECT_FALSE(abc != abc);
}

TEST(String, CompareTable)
{
    // The expected value is matched exactly and not just by sign, so compare() has to return -1, 0
    // or 1.
    struct Case {
        const char* a;
        const char* b;
        bool noCase;
        int expected;
    };
    const Case cases[] = {
        {"\xC3\xA9", "a", false, -1}, // bytes are signed: non-ASCII sorts first
        {"a", "\xC3\xA9", false, 1},
        {"ABC", "abc", true, 0},
        {"ABC", "abc", false, -1},
        {"_", "A", true, -1}, // folded 'a' is above '_'
        {"_", "A", false, 1},
        {"ab", "abc", false, -1},
        {"abc", "ab", false, 1},
        {"", "", false, 0},
        {"", "a", true, -1},
        {"a", "", true, 1},
        {"abc", "abd", false, -1},
        {"\xC3\xA9", "\xC3\x89", true, 1}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        const ox::String a(c.a, 0), b(c.b, 0);
        EXPECT_EQ(a.compare(b, c.noCase), c.expected) << c.a << " vs " << c.b << " noCase " << c.noCase;
        EXPECT_EQ(ox::String::compare(c.a, c.b, c.noCase), c.expected) << c.a << " vs " << c.b;
        if (c.noCase) {
            EXPECT_EQ(a.compareNoCase(b), c.expected);
            EXPECT_EQ(ox::String::compareNoCase(c.a, c.b), c.expected);
        } else {
            // The operators have no noCase flag and are case-sensitive: "ABC" < "abc" holds, while
            // the noCase row for that pair expects 0.
            EXPECT_EQ(a < b, c.expected < 0);
            EXPECT_EQ(a > b, c.expected > 0);
        }
    }
}

TEST(String, CompareEdgeForms)
{
    // A null pointer ranks as the empty text: equal to "" and below "a".
    EXPECT_EQ(ox::String::compare(nullptr, "", false), 0);
    EXPECT_EQ(ox::String::compare(nullptr, "a", false), -1);
    EXPECT_EQ(ox::String::compare("a", nullptr, false), 1);
    EXPECT_EQ(ox::String::compare('A', 'a', true), 0);
    EXPECT_EQ(ox::String::compare('A', 'a', false), -1);
    // Read as a signed byte, 0x80 is -128 and sorts below 'a', which is 97.
    EXPECT_EQ(ox::String::compare('\x80', 'a', false), -1);
    const ox::String s("same", 0);
    EXPECT_EQ(s.compare(s, false), 0);
}

} // namespace
