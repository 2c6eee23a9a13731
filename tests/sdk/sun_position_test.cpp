// Sun position: calendar helpers, the sun's angles for known dates and
// places, the light orientation, and the forms that read dateTime and
// location nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include <tovra_sdk/sun_position.h>

#include "scene_test_support.h"

namespace {

using namespace scene_test;
namespace math = ox::math;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 180.0 / kPi;

TEST(SunPositionTest, JulianDateShiftsOnlyTheWholeHour)
{
    struct Case {
        i64 year, month, day, hour, minute;
        double second, utcOffset;
        bool useDst;
        double expected;
    };
    const Case cases[] = {
        {2000, 1, 1, 12, 0, 0, 0, false, 2451545.0},
        {2000, 1, 1, 12, 0, 0, 1, true, 2451544.9166666665}, // hour 10
        // A half-hour zone keeps only the integer part of the shifted hour:
        // 12 - 5.5 gives hour 6, and 2 - 5.5 gives -3 (toward zero).
        {2000, 1, 1, 12, 0, 0, 5.5, false, 2451545.0 - 6.0 / 24},
        {2000, 1, 1, 2, 0, 0, 5.5, false, 2451545.0 - 15.0 / 24},
        // Minutes and seconds are not shifted.
        {2000, 1, 1, 12, 30, 30, 0, false, 2451545.0 + 30.0 / 1440 + 30.0 / 86400},
        // January and February count as months 13 and 14 of the year before.
        {2000, 3, 1, 0, 0, 0, 0, false, 2451604.5},
        {1999, 12, 31, 0, 0, 0, 0, false, 2451543.5},
        {1582, 10, 15, 0, 0, 0, 0, false, 2299160.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":"
                                        << c.minute << " offset " << c.utcOffset);
        EXPECT_NEAR(computeJulianDate(c.year, c.month, c.day, c.hour, c.minute, c.second, c.utcOffset, c.useDst),
                    c.expected, 1e-9);
    }
    // The pinned value is exact to the last bit.
    EXPECT_EQ(computeJulianDate(2000, 1, 1, 12, 0, 0, 1, true), 2451544.9166666665);
}

TEST(SunPositionTest, JulianDayAndDayOfYear)
{
    EXPECT_EQ(computeJulianDay(2000, 1, 1), 2451544u);
    EXPECT_EQ(computeJulianDay(2000, 3, 1), 2451604u);
    // Before the epoch there is no unsigned day number.
    EXPECT_EQ(computeJulianDay(-5000, 1, 1), 0u);

    struct Case {
        i64 year, month, day;
        u64 expected;
    };
    const Case cases[] = {
        {2001, 1, 1, 1},    {2001, 2, 28, 59},   {2001, 3, 1, 60},    {2000, 3, 1, 61},
        {2001, 12, 31, 365}, {2000, 12, 31, 365}, // a leap year's last day is clamped
        {2000, 12, 30, 365}, {1900, 3, 1, 61},    // no century rule
        {2001, 1, 0, 1},                          // clamped below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(computeDayOfYear(c.year, c.month, c.day), c.expected);
    }
}

TEST(SunPositionTest, TimeOfDayAndMonthNames)
{
    EXPECT_DOUBLE_EQ(computeTimeOfDay(14, 30, 0, 2, true), 11.5);
    EXPECT_DOUBLE_EQ(computeTimeOfDay(12, 0, 0, 5.5, false), 6.5);
    // Not wrapped into a day.
    EXPECT_DOUBLE_EQ(computeTimeOfDay(1, 0, 1800, 3, false), -1.5);
    EXPECT_DOUBLE_EQ(computeTimeOfDay(23, 0, 0, -3, true), 25.0);

    struct Case {
        const char* text;
        u64 expected;
    };
    const Case cases[] = {
        {"  march\t", 3}, {"MAY", 5}, {"", 1},       {"december", 12}, {"SeptEmber", 9},
        {"jan", 1},       {"dec", 1}, {"mayo", 1},   {"june july", 1}, {"\nfebruary \r", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMonth(String(c.text)), c.expected);
    }
}

TEST(SunPositionTest, AnglesForKnownDatesAndPlaces)
{
    struct Case {
        double julianDate, latitude, longitude;
        double altitudeDeg, azimuthDeg, toleranceDeg;
    };
    const Case cases[] = {
        // Noon of the epoch at latitude 0, longitude 0: high in the south,
        // just east of the meridian.
        {2451545.0, 0, 0, 66.96, -1.94, 0.01},
        // Equinox at local noon on the equator: nearly overhead.
        {computeJulianDate(2020, 3, 20, 12, 0, 0, 0, false), 0, 0, 89.5, 0, 1.5},
        // Midsummer at the tropic of Cancer, solar noon: overhead.
        {computeJulianDate(2021, 6, 21, 12, 0, 0, 0, false), 23.44, 0, 89.5, 0, 1.5},
        // Midnight at Greenwich in winter: far below the horizon, north.
        {computeJulianDate(2000, 1, 1, 0, 0, 0, 0, false), 51.48, 0, -61.5, 180, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.julianDate << " at " << c.latitude << ", " << c.longitude);
        const math::VecT<2, double> a = computeSunAngles(c.julianDate, c.latitude, c.longitude);
        EXPECT_NEAR(a.x * kRadToDeg, c.altitudeDeg, c.toleranceDeg);
        if (c.altitudeDeg < 89) { // the azimuth of an overhead sun is arbitrary
            EXPECT_NEAR(std::remainder(a.y * kRadToDeg - c.azimuthDeg, 360.0), 0.0, c.toleranceDeg);
        }
        EXPECT_GT(a.y, -kPi);
        EXPECT_LE(a.y, kPi);
    }
}

TEST(SunPositionTest, MorningSunIsEastAndEveningSunWest)
{
    // Barcelona, 21 June 2020, local summer time (UTC+1 with DST).
    const double morning = computeJulianDate(2020, 6, 21, 8, 0, 0, 1, true);
    const double evening = computeJulianDate(2020, 6, 21, 19, 0, 0, 1, true);
    const math::VecT<2, double> am = computeSunAngles(morning, 41.387, 2.170);
    const math::VecT<2, double> pm = computeSunAngles(evening, 41.387, 2.170);
    EXPECT_GT(am.x, 0);
    EXPECT_GT(pm.x, 0);
    EXPECT_LT(am.y, -kPi / 2); // east of the east-west line, towards the north
    EXPECT_GT(pm.y, kPi / 2);
}

TEST(SunPositionTest, RefractionLiftsTheHorizon)
{
    // A geometric altitude of 0 appears about 0.483 degrees higher.
    EXPECT_NEAR(detail::refractAltitude(0, 101, 283) * kRadToDeg, 0.483, 0.001);
    // Refraction fades with height, and scales with pressure over temperature.
    const double high = 1.0;
    EXPECT_NEAR(detail::refractAltitude(high, 101, 283) - high, 2.967e-4 / std::tan(high + 0.0031376 / 1.0892),
                1e-15);
    EXPECT_NEAR(detail::refractAltitude(0, 0, 283), 0.0, 1e-15);
}

TEST(SunPositionTest, DirectionRowsFollowTheAngles)
{
    const double jd = computeJulianDate(2020, 6, 21, 9, 15, 0, 0, false);
    const math::VecT<2, double> a = computeSunAngles(jd, 41.387, 2.170);
    const math::MatT<3, double> m = computeSunDirection(jd, 41.387, 2.170);
    const double h = a.x;
    const double az = a.y;
    const double expected[3][3] = {
        {std::cos(az), -std::sin(az), 0},
        {-std::sin(h) * std::sin(az), -std::sin(h) * std::cos(az), -std::cos(h)},
        {std::cos(h) * std::sin(az), std::cos(h) * std::cos(az), -std::sin(h)},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], expected[r][c], 1e-15) << "row " << r << " column " << c;

    // An orthonormal, right-handed frame whose z row points away from the
    // sun: down while the sun is up, and horizontally away from its azimuth.
    auto dot = [&](int i, int j) { return m[i].x * m[j].x + m[i].y * m[j].y + m[i].z * m[j].z; };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(dot(i, j), i == j ? 1.0 : 0.0, 1e-12);
    const double det = m[0].x * (m[1].y * m[2].z - m[1].z * m[2].y) - m[0].y * (m[1].x * m[2].z - m[1].z * m[2].x) +
                       m[0].z * (m[1].x * m[2].y - m[1].y * m[2].x);
    EXPECT_NEAR(det, 1.0, 1e-12);
    EXPECT_LT(m[2].z, 0);
    // Morning: the sun is in the east, so the light travels west (-X).
    EXPECT_LT(m[2].x, 0);
}

// dateTime and location node types defined through the scene, with a
// location whose outUtcOffset evaluates to a settable offset.
class SunNodesTest : public ::testing::Test {
protected:
    static bool evalOffset(EvalCtx*, void* out)
    {
        *static_cast<double*>(out) = s_offset;
        return true;
    }

    void SetUp() override
    {
        Node dt = scene.defineNode("dateTime");
        dt.createInput("month", AttrType::String);
        dt.createInput("day", AttrType::UInt);
        dt.createInput("year", AttrType::Int);
        dt.createInput("hour", AttrType::UInt);
        dt.createInput("minute", AttrType::UInt);
        dt.createInput("second", AttrType::UInt);
        dt.createInput("useDst", AttrType::Bool);
        Node loc = scene.defineNode("location");
        loc.createInput("latitude", AttrType::Real);
        loc.createInput("longitude", AttrType::Real);
        loc.createOutput("outUtcOffset", AttrType::Real);

        dateTime = scene.createNode("dateTime", "when");
        location = scene.createNode("location", "where");
        implOf(location)->m_procs.eval = &evalOffset;
        s_offset = 0;
    }

    void setTime(const char* month, i64 day, i64 year, i64 hour, i64 minute, i64 second, bool useDst)
    {
        ASSERT_TRUE(dateTime.input("month").set(month));
        ASSERT_TRUE(setUInt("day", day));
        ASSERT_TRUE(dateTime.input("year").set(year));
        ASSERT_TRUE(setUInt("hour", hour));
        ASSERT_TRUE(setUInt("minute", minute));
        ASSERT_TRUE(setUInt("second", second));
        ASSERT_TRUE(dateTime.input("useDst").set(useDst));
    }

    bool setUInt(const char* name, i64 value)
    {
        return dateTime.input(name)->setUInt(static_cast<u64>(value));
    }

    void setPlace(double latitude, double longitude)
    {
        ASSERT_TRUE(location.input("latitude").set(latitude));
        ASSERT_TRUE(location.input("longitude").set(longitude));
    }

    static inline double s_offset = 0;
    Scene scene;
    Node dateTime;
    Node location;
};

TEST_F(SunNodesTest, NodeFormsMatchTheNumericForms)
{
    struct Case {
        const char* month;
        i64 day, year, hour, minute, second;
        bool useDst;
        double utcOffset, latitude, longitude;
    };
    const Case cases[] = {
        {"january", 1, 2000, 12, 0, 0, false, 0, 0, 0},
        {" June ", 21, 2020, 9, 15, 30, true, 1, 41.387, 2.170},
        {"october", 3, 2024, 17, 45, 0, false, 5.5, 28.61, 77.21}, // half-hour zone
        {"march", 10, 2023, 2, 0, 0, false, -3.5, 47.56, -52.71},   // shift below zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << " " << c.day << " " << c.year << " offset " << c.utcOffset);
        setTime(c.month, c.day, c.year, c.hour, c.minute, c.second, c.useDst);
        setPlace(c.latitude, c.longitude);
        s_offset = c.utcOffset;

        const double jd = computeJulianDate(c.year, static_cast<i64>(parseMonth(String(c.month))), c.day, c.hour,
                                            c.minute, static_cast<double>(c.second), c.utcOffset, c.useDst);
        const math::VecT<2, double> expected = computeSunAngles(jd, c.latitude, c.longitude);
        const math::VecT<2, double> got = computeSunAngles(dateTime, location);
        EXPECT_EQ(got.x, expected.x);
        EXPECT_EQ(got.y, expected.y);
        EXPECT_TRUE(computeSunDirection(dateTime, location) == computeSunDirection(jd, c.latitude, c.longitude));
    }
}

TEST_F(SunNodesTest, ConnectedInputsAreEvaluated)
{
    setTime("june", 21, 2020, 0, 15, 0, false);
    setPlace(10, 20);
    // The hour comes from another node's output.
    Node def = scene.defineNode("hourSource");
    def.createOutput("outHour", AttrType::UInt);
    Node source = scene.createNode("hourSource", "src");
    implOf(source)->m_procs.eval = [](EvalCtx*, void* out) {
        *static_cast<u64*>(out) = 14;
        return true;
    };
    ASSERT_TRUE(dateTime.input("hour").connect(source.output("outHour")));

    const double jd = computeJulianDate(2020, 6, 21, 14, 15, 0, 0, false);
    const math::VecT<2, double> expected = computeSunAngles(jd, 10, 20);
    const math::VecT<2, double> got = computeSunAngles(dateTime, location);
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
}

TEST_F(SunNodesTest, OffsetOutputOfAnotherTypeIsNotRead)
{
    // An outUtcOffset that is not a real would not fit the value read: zone 0.
    Node def = scene.defineNode("oddLocation");
    def.createInput("latitude", AttrType::Real);
    def.createInput("longitude", AttrType::Real);
    def.createOutput("outUtcOffset", AttrType::Vec3);
    Node odd = scene.createNode("oddLocation", "odd");
    implOf(odd)->m_procs.eval = [](EvalCtx*, void* out) {
        *static_cast<math::VecT<3, double>*>(out) = {9, 9, 9};
        return true;
    };
    setTime("june", 21, 2020, 12, 0, 0, false);
    const math::VecT<2, double> expected = computeSunAngles(computeJulianDate(2020, 6, 21, 12, 0, 0, 0, false), 0, 0);
    const math::VecT<2, double> got = computeSunAngles(dateTime, odd);
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
}

} // namespace
