// ox::sys::Time: intervals from the monotonic counter, calendar formatting.

#include <ox/time.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using ox::sys::Time;

namespace {

std::string str(const ox::String& s) { return s.buf(); }

// A time stamp whose counter differs from t's, without sleeping.
Time later(const Time& t)
{
    Time u;
    while (u.value() == t.value())
        u = Time();
    return u;
}

} // namespace

TEST(Time, Intervals)
{
    const Time a;
    const Time copy(a);
    EXPECT_EQ(copy.impl(), a.impl()); // copies share the time stamp
    EXPECT_EQ(Time::diff(a, copy), 0u);

    const Time b = later(a);
    EXPECT_GT(b.value(), a.value());
    // A microsecond may not have passed yet, but the order must hold.
    EXPECT_GE(Time::diff(a, b), 0u);
    EXPECT_EQ(Time::diff(b, a), 0u); // reversed: no negative interval
    EXPECT_GE(a.elapsed(), Time::diff(a, b));
}

TEST(Time, DurationTexts)
{
    EXPECT_EQ(str(Time::diffToString(1005)), "1.5ms");
    EXPECT_EQ(str(Time::diffToString(0)), "0\xCE\xBCs");
    const Time a;
    EXPECT_EQ(str(Time::diffToSTring(a, a)), "0\xCE\xBCs");
}

TEST(Time, FormatUsesTheStoredBreakdowns)
{
    const Time t;
    std::tm utc{}, local{};
    const std::time_t seconds = static_cast<std::time_t>(t->seconds);
    ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    char buf[64];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &utc);
    EXPECT_EQ(str(t.format("%Y-%m-%d %H:%M:%S", false)), buf);
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(str(t.format("%Y-%m-%d %H:%M:%S", true)), buf);
}

TEST(Time, FormatEdgeLengths)
{
    const Time t;
    // 60 conversions of 4 digits: far beyond the first 100-byte buffer.
    std::string format, expected;
    const std::string year = str(t.format("%Y", true));
    for (int i = 0; i < 60; ++i) {
        format += "%Y";
        expected += year;
    }
    EXPECT_EQ(str(t.format(format.c_str(), true)), expected);
    EXPECT_EQ(str(Time::strftime(format.c_str(), true)).size(), 240u);

    EXPECT_EQ(str(t.format("", true)), "");
    EXPECT_EQ(str(t.format(nullptr, false)), "");
    EXPECT_EQ(str(t.format("plain", false)), "plain");
}

TEST(Time, YearIsThePresentLocalYear)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    EXPECT_EQ(Time::year(), static_cast<ox::u64>(local.tm_year + 1900));
}
