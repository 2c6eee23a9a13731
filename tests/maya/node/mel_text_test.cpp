// Text spliced into MEL strings: a node name with quotes, backslashes or line
// breaks must stay one string literal.

#include <gtest/gtest.h>

#include "src/mel_text.h"

namespace ox::tovra_maya {
namespace {

TEST(MelText, EscapesTheCharactersThatWouldEndOrChangeAString)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"tovraLambert1", "tovraLambert1"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak", "line\\nbreak"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\"\\\"", "\\\"\\\\\\\""},
        {"end\\", "end\\\\"},
        {"ns:name|path #1", "ns:name|path #1"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(escapeMelString(ox::String(c.text)).buf(), c.escaped) << c.text;
        EXPECT_STREQ(quoteMelString(ox::String(c.text)).buf(), (std::string("\"") + c.escaped + "\"").c_str());
    }
}

TEST(MelText, AnInjectedStatementStaysInsideTheString)
{
    // Without escaping, this name would close the string and run a second statement.
    const ox::String quoted = quoteMelString(ox::String("x\"; system(\"rm -rf /\"); \""));
    const std::string text = quoted.buf();
    // Every double quote inside the literal is escaped: only the two ends are bare.
    int bare = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\'))
            ++bare;
    EXPECT_EQ(bare, 2) << text;
    EXPECT_EQ(text.front(), '"');
    EXPECT_EQ(text.back(), '"');
}

} // namespace
} // namespace ox::tovra_maya
