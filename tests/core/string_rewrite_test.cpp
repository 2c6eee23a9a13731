/*
 * Checks the operations that build a changed text from an existing one: replacing, removing,
 * reversing, escaping, stripping comments, plural and case forms, and identifiers, together with
 * the character tests beside them. Most results pass through bytes() and are compared with literal
 * text. Comparing str() instead checks identity: several operations must hand back the same text
 * object when there is nothing to change.
 */
#include <ox/string.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Copies by length and not up to a zero byte, so a stray zero inside a result would make the
// comparison fail.
std::string bytes(const ox::String& s) { return std::string(s.buf(), s.len()); }

struct ByteReplace {
    const char* text;
    // A zero in to means that matches are removed, not that a zero byte is written.
    char from, to;
    bool repeat, noCase;
    const char* out;
};

TEST(StringRewrite, ReplaceBytes)
{
    const ByteReplace cases[] = {
        {"aaa", 'a', 'b', true, false, "bbb"},
        {"aaa", 'a', 'a', true, false, "aaa"},   // one pass, no endless loop
        {"aAb", 'a', 'a', true, true, "aab"},    // to matches from under folding: one pass
        {"aAb", 'A', '\0', false, true, "b"},    // zero removes
        {"aAb", 'A', '\0', false, false, "ab"},
        {"", 'a', 'b', false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(ox::String(c.text).replace(c.from, c.to, c.repeat, c.noCase)), c.out) << c.text;
    // Gives the same result as replacing with a zero byte, as in the table.
    EXPECT_EQ(bytes(ox::String("aAb").remove('A', true)), "b");
}

struct TextReplace {
    const char* text;
    const char* from;
    const char* to;
    bool repeat, noCase;
    const char* out;
};

TEST(StringRewrite, ReplaceTexts)
{
    // Without repeat, one pass goes from left to right over matches that do not overlap. With
    // repeat, "aab" becomes "ab" and then "b". Replacing "a" by "ab" must stop after one pass,
    // since every pass would find "a" again and the text would grow without end.
    const TextReplace cases[] = {
        {"aab", "ab", "b", false, false, "ab"},
        {"aab", "ab", "b", true, false, "b"},      // passes until nothing is found
        {"a", "a", "ab", true, false, "ab"},       // the replacement holds the searched text: one pass
        {"abAB", "AB", "x", false, true, "xx"},
        {"abAB", "AB", "x", false, false, "abx"},
        {"x.y.z", ".", "::", false, false, "x::y::z"},
        {"aaaa", "aa", "a", false, false, "aa"},   // occurrences do not overlap
        {"abc", "", "x", true, false, "abc"},
        {"ab", "abc", "x", true, false, "ab"},
        {"", "a", "b", true, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(ox::String(c.text).replace(ox::String(c.from), ox::String(c.to), c.repeat, c.noCase)), c.out)
            << c.text << " / " << c.from << " -> " << c.to << (c.repeat ? " repeat" : "");

    // One pass removes both occurrences. The next line needs repeat, because the inner "ab" of
    // "aabb" has to go before the outer letters meet.
    EXPECT_EQ(bytes(ox::String("cabab").remove(ox::String("ab"), false, false)), "c");
    EXPECT_EQ(bytes(ox::String("aabb").remove(ox::String("ab"), true, false)), "");

    // Nothing to replace keeps the very same text object.
    const ox::String same("abc");
    // The searched text does occur here, but replacing it by itself changes nothing, so no new
    // text is made.
    EXPECT_EQ(same.replace(ox::String("b"), ox::String("b"), true, false).str(), same.str());
    EXPECT_EQ(same.replace(ox::String(""), ox::String("x"), true, false).str(), same.str());
}

TEST(StringRewrite, RemoveAnyFirstLast)
{
    // The argument is a set of characters, not a word. With case ignored, 'E' and 'A' go too;
    // otherwise only u, i and o are removed.
    EXPECT_EQ(bytes(ox::String("EducAtion").removeAny(ox::String("aeiou"), true)), "dctn");
    EXPECT_EQ(bytes(ox::String("EducAtion").removeAny(ox::String("aeiou"), false)), "EdcAtn");

    const ox::String text("abcab");
    EXPECT_EQ(bytes(text.removeFirst(ox::String("ab"), false)), "cab");
    EXPECT_EQ(bytes(text.removeLast(ox::String("ab"), false)), "abc");
    EXPECT_EQ(bytes(text.removeLast(ox::String("AB"), true)), "abc");
    EXPECT_EQ(bytes(ox::String("abc").removeLast(ox::String("abc"), false)), "");
    // Nothing found, or an empty needle: the same object comes back.
    EXPECT_EQ(text.removeFirst(ox::String("zz"), false).str(), text.str());
    EXPECT_EQ(text.removeFirst(ox::String(), false).str(), text.str());
    EXPECT_EQ(text.removeLast(ox::String("AB"), false).str(), text.str());
}

TEST(StringRewrite, Reverse)
{
    EXPECT_EQ(bytes(ox::String("abc").reverse(true)), "cba");
    // With false, the two bytes of a UTF-8 character stay in order and move as one; with true,
    // single bytes are reversed, which breaks such characters.
    EXPECT_EQ(bytes(ox::String("a\xC3\xA9").reverse(false)), "\xC3\xA9" "a");
    EXPECT_EQ(bytes(ox::String("a\xC3\xA9").reverse(true)), "\xA9\xC3" "a");
    EXPECT_EQ(bytes(ox::String("\xF0\x9F\x98\x80x\xE2\x82\xAC").reverse(false)), "\xE2\x82\xAC" "x\xF0\x9F\x98\x80");
    // 0xFF cannot occur in UTF-8 and comes out as the replacement character U+FFFD, so three bytes
    // become five. The literal is split because 'b' would otherwise be read as another digit of
    // the hexadecimal escape.
    EXPECT_EQ(bytes(ox::String("a\xFF" "b").reverse(false)), "b\xEF\xBF\xBD" "a");
    EXPECT_TRUE(ox::String().reverse(false).isEmpty());
}

TEST(StringRewrite, EscapeAndUnescape)
{
    const ox::String raw("say \"hi\" \\ now");
    const ox::String escaped = raw.escape();
    EXPECT_EQ(bytes(escaped), "say \\\"hi\\\" \\\\ now");
    // Escaping touches only quotes and backslashes, so undoing it must give the original back.
    EXPECT_EQ(escaped.unescape(), raw);
    // Other escapes are not ours: the backslash stays.
    EXPECT_EQ(bytes(ox::String("a\\nb").unescape()), "a\\nb");
    // A backslash at the very end has nothing to escape and stays.
    EXPECT_EQ(bytes(ox::String("end\\").unescape()), "end\\");
}

TEST(StringRewrite, HexEscapes)
{
    const ox::String text("A\n\xC3\xA9");
    // The first argument set to true also escapes bytes from 0x7F up and the tab; with false,
    // UTF-8 text, 0x7F and tabs pass through, while line breaks, quotes and backslashes are still
    // escaped.
    EXPECT_EQ(bytes(text.escapeHex(true, false)), "A\\x0A\\xC3\\xA9");
    EXPECT_EQ(bytes(text.escapeHex(false, false)), "A\\x0A\xC3\xA9");
    EXPECT_EQ(bytes(ox::String("\"\\\r\x7F\t").escapeHex(false, false)), "\\x22\\x5C\\x0D\x7F\t");
    EXPECT_EQ(bytes(ox::String("\x7F\t").escapeHex(true, false)), "\\x7F\\x09");

    EXPECT_EQ(bytes(ox::String("\\x41\\x4a").unescapeHex()), "AJ");
    // An escape without two valid digits is not decoded: its backslash turns into 'X' and the rest
    // is kept. The same happens when the text ends after one digit.
    EXPECT_EQ(bytes(ox::String("\\xZZ").unescapeHex()), "XxZZ");
    EXPECT_EQ(bytes(ox::String("a\\x4").unescapeHex()), "aXx4");
    EXPECT_EQ(bytes(ox::String("ab\\x00cd").unescapeHex()), "ab"); // a zero byte ends the text
    const ox::String all("q\"\\\n\r\x01\xFF");
    // The round trip works because a backslash in the source is itself written as \x5C, so it
    // cannot be mistaken for the start of an escape.
    EXPECT_EQ(all.escapeHex(true, false).unescapeHex(), all);
}

TEST(StringRewrite, StripComments)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a // c\nb", "a \nb"},
        {"a // c\r\nb", "a \r\nb"},
        {"x/*y*/z", "xz"},
        {"x/*/z", "xz"},         // "/*/" opens and closes
        {"x/*y", "x"},           // unterminated block removes the rest
        {"a // tail", "a "},
        {"\"//\"", "\"//\""},
        {"\"/* a\" /* b */c", "\"/* a\" c"},
        {"\"open // x", "\"open // x"},
        {"a/b", "a/b"},
        {"a/", "a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(ox::String(c.first).stripComments()), c.second) << c.first;
}

TEST(StringRewrite, Pluralize)
{
    const ox::String file("file");
    // A count of one needs no change and returns the same object.
    EXPECT_EQ(file.pluralize(1).str(), file.str());
    EXPECT_EQ(bytes(file.pluralize(0)), "files");
    EXPECT_EQ(bytes(file.pluralize(2u)), "files");
    EXPECT_EQ(bytes(file.pluralize(-1)), "files");
    // Fractions are rounded before the comparison with one: 1.4 and 0.5 become 1 and stay
    // singular, 1.5 becomes 2.
    EXPECT_EQ(bytes(file.pluralize(1.4)), "file");
    EXPECT_EQ(bytes(file.pluralize(0.5)), "file");
    EXPECT_EQ(bytes(file.pluralize(1.5f)), "files");
    EXPECT_EQ(bytes(file.pluralize(ox::u64(1))), "file");
    // NaN and 1e300 fit no integer type, and converting them directly is undefined in C++, so
    // these counts need handling of their own and give the plural.
    EXPECT_EQ(bytes(file.pluralize(std::numeric_limits<double>::quiet_NaN())), "files");
    EXPECT_EQ(bytes(file.pluralize(1e300)), "files");
    // An empty word stays empty and does not turn into a lone "s".
    EXPECT_TRUE(ox::String().pluralize(2).isEmpty());

    EXPECT_EQ(bytes(ox::String::pluralize("node", ox::i64(3))), "nodes");
    // An unsigned char is taken as a count, not as a character.
    EXPECT_EQ(bytes(ox::String::pluralize("node", static_cast<unsigned char>(1))), "node");
    EXPECT_EQ(bytes(ox::String::pluralize("node", 0.9)), "node");
    EXPECT_TRUE(ox::String::pluralize("", 2).isEmpty());
    EXPECT_TRUE(ox::String::pluralize(nullptr, 2).isEmpty());
}

TEST(StringRewrite, TitleAndSentenceCase)
{
    struct Case {
        const char* text;
        const char* title;
        const char* sentence;
    };
    // A capital after a lower-case letter starts a new word, so "helloWorld" is split but the
    // capitals of "HDRImage" stay together. Sentence case raises the first word only, yet keeps a
    // capital already there: "World" in "helloWorld". Two blanks in a row become one.
    const Case cases[] = {
        {"hello world", "Hello World", "Hello world"},
        {"helloWorld", "Hello World", "Hello World"},
        {"areaLight", "Area Light", "Area Light"},
        {"a  b", "a B", "a b"},
        {"x", "x", "x"}, // a first letter rises only before another lower-case letter
        {"HDRImage", "HDRImage", "HDRImage"},
        {"use 2 lights", "Use 2 Lights", "Use 2 lights"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes(ox::String(c.text).titleCased(false)), c.title) << c.text;
        EXPECT_EQ(bytes(ox::String(c.text).sentenceCased(false)), c.sentence) << c.text;
    }
}

TEST(StringRewrite, SimpleCIdentifiers)
{
    EXPECT_TRUE(ox::String::isSimpleCID("_a1"));
    EXPECT_TRUE(ox::String::isSimpleCID("Z"));
    EXPECT_FALSE(ox::String::isSimpleCID("1a"));
    EXPECT_FALSE(ox::String::isSimpleCID("a-b"));
    EXPECT_FALSE(ox::String::isSimpleCID(""));
    EXPECT_FALSE(ox::String::isSimpleCID(nullptr));
    EXPECT_FALSE(ox::String("caf\xC3\xA9").isSimpleCID());

    const ox::String ok("ok_1");
    // A text that already qualifies comes back as the same object.
    EXPECT_EQ(ok.toSimpleCID(ox::String()).str(), ok.str());
    // A digit cannot start an identifier, so it is kept and an underscore is put before it.
    EXPECT_EQ(bytes(ox::String("3d model").toSimpleCID(ox::String())), "_3d_model");
    // Replacement works on bytes: the accented letter has two and gives two underscores.
    EXPECT_EQ(bytes(ox::String("caf\xC3\xA9").toSimpleCID(ox::String())), "caf__");
    // A first byte that is not allowed is replaced and also gets the leading underscore, hence
    // two.
    EXPECT_EQ(bytes(ox::String("-").toSimpleCID(ox::String())), "__");
    EXPECT_EQ(bytes(ox::String().toSimpleCID(ox::String())), "unnamed");
    // The argument is a fallback name for empty text and is cleaned in the same way; when it is
    // empty too, the result is "unnamed".
    EXPECT_EQ(bytes(ox::String().toSimpleCID(ox::String("x y"))), "x_y");
}

TEST(StringRewrite, CharacterClasses)
{
    using S = ox::String;
    EXPECT_TRUE(S::isDigit('7'));
    EXPECT_FALSE(S::isDigit('a'));
    EXPECT_TRUE(S::isHexDigit('f') && S::isHexDigit('F') && S::isHexDigit('0'));
    EXPECT_FALSE(S::isHexDigit('g'));
    EXPECT_TRUE(S::isLetter('q') && S::isLetter('Q'));
    EXPECT_FALSE(S::isLetter('_') || S::isLetter('\xC3'));
    EXPECT_TRUE(S::isPrintable(' ') && S::isPrintable('~'));
    EXPECT_FALSE(S::isPrintable('\x7F') || S::isPrintable('\x1F') || S::isPrintable('\xC3'));
    EXPECT_TRUE(S::isSpace(' '));
    // Only the blank itself is a space; tab and line breaks count for isWhitespace.
    EXPECT_FALSE(S::isSpace('\t'));
    for (char c : {'\t', '\n', '\r', ' '})
        EXPECT_TRUE(S::isWhitespace(c)) << int(c);
    // Narrower than isspace of the C library, which accepts both of these.
    EXPECT_FALSE(S::isWhitespace('\v') || S::isWhitespace('\f'));

    EXPECT_TRUE(S::isNull('\0'));
    EXPECT_TRUE(S::isNull(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(S::isNull(""));
    EXPECT_TRUE(S::isNullOrEmpty(nullptr) && S::isNullOrEmpty(""));
    EXPECT_FALSE(S::isNullOrEmpty("a"));
    // Null is not empty here, so code that may hold a null pointer needs isNullOrEmpty.
    EXPECT_FALSE(S::isEmpty(nullptr));
    EXPECT_TRUE(S::isEmpty(""));
    EXPECT_FALSE(S("x").isEmpty()); // the member still answers beside the static one

    EXPECT_EQ(S::toDigit('7'), 7);
    // There is no range check, just the distance from '0', here 49. Callers have to test with
    // isDigit first.
    EXPECT_EQ(S::toDigit('a'), 'a' - '0');
    EXPECT_EQ(S::toHexDigit('b'), 11);
    EXPECT_EQ(S::toHexDigit('B'), 11);
    // A character that is no hexadecimal digit gives 0, the same as '0', so only isHexDigit can
    // tell them apart.
    EXPECT_EQ(S::toHexDigit('g'), 0);
    // Always padded to two digits here and in lower case, while escapeHex writes capitals.
    EXPECT_EQ(bytes(S::toHex(255)), "ff");
    EXPECT_EQ(bytes(S::toHex(10)), "0a");
    EXPECT_EQ(bytes(S::toHex(0)), "00");
}

} // namespace
