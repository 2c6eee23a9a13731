// The standard-time offset by position: the nautical zone of the longitude.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <tovra_sdk/time_zone.h>

namespace {

struct ZoneCase {
    double latitude;
    double longitude;
    double hours;
};

TEST(UtcOffsetAt, NauticalZoneOfTheLongitude)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZoneCase cases[] = {
        {0, 0, 0},
        {51.5, -0.12, 0},
        {40.7, -74.0, -5},
        {35.7, 139.7, 9},
        {44.9778, -93.265, -6},
        // Zone edges round away from zero.
        {0, 7.5, 1},
        {0, -7.5, -1},
        {0, 7.4999, 0},
        // Both sides of the date line are +12; beyond it the longitude wraps.
        {0, 180, 12},
        {0, -180, 12},
        {0, -172.5, -12},
        {0, 540, 12},
        {0, -345, 1},
        // Latitude does not matter, in range or not.
        {90, 30, 2},
        {-90, 30, 2},
        {1000, 30, 2},
        {nan, 30, 2},
        // Longitudes that are not numbers count as Greenwich.
        {10, nan, 0},
        {10, std::numeric_limits<double>::infinity(), 0},
    };
    for (const ZoneCase& c : cases)
        EXPECT_EQ(ox::tovra::utcOffsetAt(c.latitude, c.longitude), c.hours)
            << "latitude " << c.latitude << ", longitude " << c.longitude;
}

} // namespace
