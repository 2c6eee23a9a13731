/*
 * Checks ox::Version, four unsigned 64-bit fields: defaults, reading from text, writing to text
 * and ordering. Reading is lenient, so odd input gives a defined version instead of an error, and
 * the full text form must read back to an equal value. Tables of cases drive the parsing and
 * ordering tests, and each failure prints the versions concerned.
 */
#include <ox/version.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using ox::Version;

// With all false the build field is left out of the text.
std::string text(const Version& v, bool all) { return std::string(v.toString(all).buf()); }

TEST(Version, FieldsAndDefaults)
{
    const Version zero;
    EXPECT_EQ(zero.major, 0u);
    EXPECT_EQ(zero.build, 0u);
    const Version v(24, 6);
    EXPECT_EQ(v.major, 24u);
    EXPECT_EQ(v.minor, 6u);
    EXPECT_EQ(v.patch, 0u);
    EXPECT_EQ(v.build, 0u);
}

TEST(Version, ReadFromText)
{
    struct Case {
        const char* text;
        Version expected;
    };
    const Case cases[] = {
        {"24.6", Version(24, 6, 0, 0)},
        {"1.2.3.4", Version(1, 2, 3, 4)},
        {" 1 . 2 . 3 . 4 . 5 ", Version(1, 2, 3, 4)}, // pieces trimmed, the fifth ignored
        {"1..2", Version(1, 2, 0, 0)},                // the empty piece is dropped
        {"x.2", Version(0, 2, 0, 0)},                 // not a number reads as 0
        {"", Version()},
        {".", Version()},
        {"18446744073709551615.1", Version(18446744073709551615ull, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        // A dropped empty piece moves later ones forward, so "1..2" puts 2 in minor, while the
        // unreadable x in "x.2" keeps its place as 0.
        const Version v{ox::String(c.text, 0)};
        EXPECT_EQ(v, c.expected) << "'" << c.text << "' read as " << text(v, true);
    }
}

TEST(Version, AssignmentFromTextResetsEveryField)
{
    // Starting from nines exposes any field the assignment leaves alone: the result would then be
    // 3.9.9.9.
    Version v(9, 9, 9, 9);
    v = ox::String("3", 0);
    EXPECT_EQ(v, Version(3, 0, 0, 0));
}

TEST(Version, ToString)
{
    EXPECT_EQ(text(Version(24, 6, 0, 0), true), "24.6.0.0");
    EXPECT_EQ(text(Version(24, 6, 0, 0), false), "24.6.0");
    EXPECT_EQ(text(Version(1, 2, 3, 4), false), "1.2.3");
    EXPECT_EQ(text(Version(18446744073709551615ull, 0, 0, 1), true), "18446744073709551615.0.0.1");
    // The text reads back to the same version.
    const Version v(7, 0, 12, 3);
    // Needs the full form; without the build field the 3 would be lost and the versions would
    // differ.
    EXPECT_EQ(Version(v.toString(true)), v);
}

TEST(Version, Ordering)
{
    struct Case {
        Version a;
        Version b;
        int order; // -1: a < b, 0: equal, 1: a > b
    };
    // The last case shows that a field never carries into the next: the largest build still ranks
    // below patch 1.
    const Case cases[] = {
        {Version(1, 9), Version(1, 10), -1}, // numeric, not textual
        {Version(2), Version(1, 99, 99, 99), 1},
        {Version(1, 2, 3, 4), Version(1, 2, 3, 4), 0},
        {Version(1, 5), Version(2), -1}, // the first parts decide
        {Version(1, 2, 3, 4), Version(1, 2, 3, 5), -1},
        {Version(1, 2, 4, 0), Version(1, 2, 3, 9), 1},
        {Version(0, 0, 0, 18446744073709551615ull), Version(0, 0, 1, 0), -1},
    };
    for (const Case& c : cases) {
        const std::string label = text(c.a, true) + " vs " + text(c.b, true);
        EXPECT_EQ(c.a < c.b, c.order < 0) << label;
        EXPECT_EQ(c.a > c.b, c.order > 0) << label;
        // Operands are swapped here, so an ordering that holds in one direction only is caught.
        EXPECT_EQ(c.b < c.a, c.order > 0) << label;
        EXPECT_EQ(c.a == c.b, c.order == 0) << label;
        EXPECT_EQ(c.a != c.b, c.order != 0) << label;
    }
}

} // namespace
