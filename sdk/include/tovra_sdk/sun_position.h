#pragma once
// Sun position: calendar helpers and the sun's place in the sky for a date,
// a time and a place on Earth.
//
// Latitude and longitude are degrees (north and east positive); the sun's
// angles are radians. The world has +X east, +Y north and +Z up. Nothing here
// keeps state.

#include <ox/export.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk {

class Node;

// Julian date of a calendar date and time given in local time. The shifted
// hour (hour - utcOffset - 1 with DST) keeps only its integer part, toward
// zero; minutes and seconds are not shifted.
OX_API double computeJulianDate(i64 year, i64 month, i64 day, i64 hour, i64 minute, double second,
                                double utcOffset, bool useDst);
// Julian date of midnight at the start of the date, cut to an integer
// (1 January 2000 gives 2451544). Dates before the epoch give 0.
OX_API u64 computeJulianDay(i64 year, i64 month, i64 day);
// Day of the year, 1-365: every fourth year is a leap year, and the result
// never exceeds 365 (31 December of a leap year gives 365).
OX_API u64 computeDayOfYear(i64 year, i64 month, i64 day);
// Decimal UTC hour of a local time; not wrapped into 0-24.
OX_API double computeTimeOfDay(double hour, double minute, double second, double utcOffset, bool useDst);
// Month 1-12 of a full English month name (blanks trimmed, ASCII case
// ignored); 1 for any other text.
OX_API u64 parseMonth(const String& month);

// (altitude, azimuth) of the sun in radians: altitude above the horizon with
// refraction; azimuth 0 towards the south and +pi/2 towards the west, in
// (-pi, pi].
OX_API math::VecT<2, double> computeSunAngles(double julianDate, double latitude, double longitude);
// The same, for the date and time of a dateTime node and the place of a
// location node (inputs evaluated through their connections; the location's
// outUtcOffset gives the time zone).
OX_API math::VecT<2, double> computeSunAngles(const Node& dateTime, const Node& location);

// Orientation of the sun light: the rows are the light's x, y and z axes in
// the world; the z row is the direction in which sunlight travels.
OX_API math::MatT<3, double> computeSunDirection(double julianDate, double latitude, double longitude);
OX_API math::MatT<3, double> computeSunDirection(const Node& dateTime, const Node& location);

namespace detail {

// Where the sun is computed: longitude and latitude in radians, air pressure
// in kPa and temperature in kelvin.
struct SunLocation {
    double longitude = 0;
    double latitude = 0;
    double pressure = 101;
    double temperature = 283;
};

// (altitude, azimuth) for a Julian date at location.
OX_API math::VecT<2, double> sunPosition(double julianDate, const SunLocation& location);
// Altitude after atmospheric refraction of a geometric altitude (radians).
OX_API double refractAltitude(double altitude, double pressure, double temperature);

} // namespace detail

} // namespace ox::tovra_sdk
