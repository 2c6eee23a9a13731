// Scene values held to their declared ranges: the value used and the words
// that say what was changed, which the engine, the node library and the
// render command all show.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/declared_range.h>

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

// Feeds values to withinDeclaredRange and checks both results: the value returned and the sentence
// written to the String passed last, which stays empty when the value is kept. Reals come with a
// DeclaredRange, whole numbers with their bounds as separate pairs of flag and value.
TEST(DeclaredRange, RealsAreHeldToTheirBoundsOrTakeTheDefault)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fields are pairs of flag and value for the least, the greatest and the default. The
    // default replaces only values that are not finite: 1e30 becomes the bound 1e9, while infinity
    // becomes 2.5. Without a default the least value is used, and without that 0.
    const sdk::DeclaredRange bounded{true, 0.0, true, 1e9, true, 2.5};
    const sdk::DeclaredRange noDefault{true, 0.1, false, 0.0, false, 0.0};
    const sdk::DeclaredRange none{};
    struct Case {
        const char* name;
        const sdk::DeclaredRange& range;
        double v;
        double used;
        const char* says; // "" when the value is kept
    };
    const Case cases[] = {
        {"within", bounded, 3.0, 3.0, ""},
        {"at the greatest", bounded, 1e9, 1e9, ""},
        {"above", bounded, 1e30, 1e9, "1e+30 is above the declared greatest value 1e+09, which is used."},
        {"below", bounded, -1.0, 0.0, "-1 is below the declared least value 0, which is used."},
        {"infinite takes the default", bounded, inf, 2.5, "inf is not a finite number; 2.5 is used."},
        {"nan without a default takes the least", noDefault, nan, 0.1, "nan is not a finite number; 0.1 is used."},
        {"nan with nothing declared is 0", none, -inf, 0.0, "-inf is not a finite number; 0 is used."},
        {"no bounds keep any finite value", none, -1e300, -1e300, ""},
    };
    for (const Case& c : cases) {
        // Empty for each case, so a kept value is seen to write nothing.
        String what;
        EXPECT_EQ(sdk::withinDeclaredRange(c.v, c.range, what), c.used) << c.name;
        EXPECT_EQ(std::string(what.buf()), c.says) << c.name;
    }
}

TEST(DeclaredRange, WholeNumbersKeepTheirOwnBounds)
{
    String what;
    EXPECT_EQ(sdk::withinDeclaredRange(ox::i64(99), true, ox::i64(0), true, ox::i64(23), what), 23);
    EXPECT_EQ(std::string(what.buf()), "99 is above the declared greatest value 23, which is used.");
    what = String();
    EXPECT_EQ(sdk::withinDeclaredRange(ox::u64(0), true, ox::u64(1), false, ox::u64(0), what), 1u);
    EXPECT_EQ(std::string(what.buf()), "0 is below the declared least value 1, which is used.");
    what = String();
    // Both flags are false, so the zeros beside them are ignored and -5 is kept.
    EXPECT_EQ(sdk::withinDeclaredRange(ox::i64(-5), false, ox::i64(0), false, ox::i64(0), what), -5);
    EXPECT_TRUE(what.isEmpty());
}

} // namespace
