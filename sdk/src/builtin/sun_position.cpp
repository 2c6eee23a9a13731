// Sun position after the SolTrack algorithm: apparent position with
// nutation, aberration, parallax and atmospheric refraction. The constants and
// the order of the sums are kept as they are: hosts compare results with the
// values other tools give for the same inputs.

#include <tovra_sdk/sun_position.h>

#include <cmath>
#include <limits>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = 0.017453292519943295;

const char* const kMonthNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

// Two-argument arctangent with explicit quadrant rules: x < 0 with y = -0
// gives +pi, keeping the azimuth in (-pi, pi].
double arcTan2(double y, double x)
{
    if (x > 0)
        return std::atan(y / x);
    if (x < 0)
        return y >= 0 ? std::atan(y / x) + kPi : std::atan(y / x) - kPi;
    if (y > 0)
        return kPi / 2;
    if (y < 0)
        return -kPi / 2;
    return 0;
}

// Julian date of a UTC calendar date; hour and minute are whole numbers
// (held as doubles so that any shifted hour fits).
double julianDate(double year, double month, double day, double hour, double minute, double second)
{
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const double a = std::floor(year * 0.01);
    // Gregorian correction, always applied.
    const double b = std::floor(a * 0.25) - a + 2;
    return std::floor(30.6001 * (month + 1)) + std::floor(365.25 * (year + 4716)) +
           (b + (minute / 1440 + second / 86400 + (hour / 24 + day))) - 1524.5;
}

// The UTC hour of a local whole hour: only the integer part of the shift
// survives (a +5.5 zone moves 12:00 to 6:00, not 6:30).
double shiftedHour(double hour, double utcOffset, bool useDst)
{
    return std::trunc(hour - (utcOffset + (useDst ? 1.0 : 0.0)));
}

// The time and place held by a dateTime node and a location node.
struct NodeTimePlace {
    double julianDate = 0;
    double latitude = 0;
    double longitude = 0;
};

u64 readUInt(const Node& node, const char* name)
{
    u64 v = 0;
    Input input = node.input(name);
    if (input)
        input.impl()->asUInt(&v, true, nullptr);
    return v;
}

i64 readInt(const Node& node, const char* name)
{
    i64 v = 0;
    Input input = node.input(name);
    if (input)
        input.impl()->asInt(&v, true, nullptr);
    return v;
}

double readReal(const Node& node, const char* name)
{
    double v = 0;
    Input input = node.input(name);
    if (input)
        input.impl()->asReal(&v, true, nullptr);
    return v;
}

bool readBool(const Node& node, const char* name)
{
    bool v = false;
    Input input = node.input(name);
    if (input)
        input.impl()->asBool(&v, true, nullptr);
    return v;
}

String readString(const Node& node, const char* name)
{
    String v;
    Input input = node.input(name);
    if (input)
        input.impl()->asString(&v, true, nullptr);
    return v;
}

NodeTimePlace readTimePlace(const Node& dateTime, const Node& location)
{
    const double hour = static_cast<double>(readUInt(dateTime, "hour"));
    const double minute = static_cast<double>(readUInt(dateTime, "minute"));
    const double second = static_cast<double>(readUInt(dateTime, "second"));
    const double year = static_cast<double>(readInt(dateTime, "year"));
    const double month = static_cast<double>(parseMonth(readString(dateTime, "month")));
    const double day = static_cast<double>(readUInt(dateTime, "day"));
    const bool useDst = readBool(dateTime, "useDst");

    NodeTimePlace r;
    r.latitude = readReal(location, "latitude");
    r.longitude = readReal(location, "longitude");

    // The output is computed into a double: read it only when it is one.
    double utcOffset = 0;
    Output offsetOut = location.output("outUtcOffset");
    if (offsetOut && offsetOut.type() == AttrType::Real)
        offsetOut.impl()->asReal(&utcOffset, nullptr);

    r.julianDate = julianDate(year, month, day, shiftedHour(hour, utcOffset, useDst), minute, second);
    return r;
}

math::MatT<3, double> directionFromAngles(const math::VecT<2, double>& angles)
{
    // The rotation by altitude + pi/2 about -X followed by the rotation by
    // the azimuth about -Z, written out in row-vector form.
    const double sinH = std::sin(angles.x);
    const double cosH = std::cos(angles.x);
    const double sinA = std::sin(angles.y);
    const double cosA = std::cos(angles.y);
    math::MatT<3, double> m;
    m[0] = {cosA, -sinA, 0.0};
    m[1] = {-sinH * sinA, -sinH * cosA, -cosH};
    m[2] = {cosH * sinA, cosH * cosA, -sinH};
    return m;
}

} // namespace

double computeJulianDate(i64 year, i64 month, i64 day, i64 hour, i64 minute, double second, double utcOffset,
                         bool useDst)
{
    return julianDate(static_cast<double>(year), static_cast<double>(month), static_cast<double>(day),
                      shiftedHour(static_cast<double>(hour), utcOffset, useDst), static_cast<double>(minute),
                      second);
}

u64 computeJulianDay(i64 year, i64 month, i64 day)
{
    const double jd = julianDate(static_cast<double>(year), static_cast<double>(month), static_cast<double>(day),
                                 0, 0, 0);
    // A negative or unrepresentable date has no unsigned day number.
    if (!(jd > 0))
        return 0;
    if (jd >= 18446744073709551616.0)
        return std::numeric_limits<u64>::max();
    return static_cast<u64>(jd);
}

u64 computeDayOfYear(i64 year, i64 month, i64 day)
{
    const i64 n1 = (275 * month) / 9;
    const i64 n2 = (month + 9) / 12;
    const i64 r = year - 4 * (year / 4);
    const i64 k = 1 + static_cast<i64>(std::floor(static_cast<double>(r + 2) / 3.0));
    const i64 n = n1 - k * n2 + day - 30;
    if (n < 1)
        return 1;
    if (n > 365)
        return 365;
    return static_cast<u64>(n);
}

double computeTimeOfDay(double hour, double minute, double second, double utcOffset, bool useDst)
{
    return hour - ((useDst ? 1.0 : 0.0) + utcOffset) + (second / 3600 + minute / 60);
}

u64 parseMonth(const String& month)
{
    const String name = month.trim();
    for (u64 i = 0; i < 12; ++i)
        if (name.compareNoCase(String(kMonthNames[i])) == 0)
            return i + 1;
    return 1;
}

namespace detail {

double refractAltitude(double altitude, double pressure, double temperature)
{
    const double h = altitude;
    return h + 2.967e-4 / std::tan(h + 0.0031376 / (h + 0.0892)) * (pressure * 2.801980198019802 / temperature);
}

math::VecT<2, double> sunPosition(double julianDate, const SunLocation& location)
{
    const double sinPhi = std::sin(location.latitude);
    const double cosPhi = std::sqrt(1 - sinPhi * sinPhi);

    // Time since the J2000 epoch in days and Julian centuries.
    const double tJD = julianDate - 2451545;
    const double tJC = tJD * 2.7378507871321012e-05;
    const double tJC2 = tJD * tJD * 7.495826932599866e-10;

    const double meanAnomaly = 6.240060141 + 628.301955152 * tJC - 2.682571e-6 * tJC2;
    const double centre = (0.0003489437 - 1.76278e-6 * tJC) * std::sin(2 * meanAnomaly) +
                          (0.0334161088 - 8.40725e-5 * tJC - 2.443e-7 * tJC2) * std::sin(meanAnomaly);
    const double trueLongitude = 5.291838e-6 * tJC2 + centre + (628.331966786 * tJC + 4.895063168);

    const double omega = 2.1824390725 - 33.7570464271 * tJC + 3.622256e-5 * tJC2;
    const double nutationLongitude = -8.338601e-5 * std::sin(omega);

    // Earth-sun distance in astronomical units, for the aberration.
    const double e = 0.016708634 - 4.2037e-5 * tJC - 1.267e-7 * tJC2;
    const double distance = 1.0000010178 * (1 - e * e) / (1 + e * std::cos(meanAnomaly + centre));

    double lambda = trueLongitude - 9.93087e-5 / distance + nutationLongitude;
    while (lambda > kTwoPi)
        lambda -= kTwoPi;

    const double obliquity = 0.409092804222 - 0.000226965525 * tJC - 2.86e-9 * tJC2 + 4.4615e-5 * std::cos(omega);
    const double cosEps = std::cos(obliquity);

    const double rightAscension = arcTan2(std::sin(lambda) * cosEps, std::cos(lambda));
    const double declination = std::asin(std::sqrt(1 - cosEps * cosEps) * std::sin(lambda));

    const double siderealTime = cosEps * nutationLongitude + 6.77e-6 * tJC2 + (6.300388098985 * tJD + 4.89496121);
    const double hourAngle = siderealTime + location.longitude - rightAscension;

    const double sinDelta = std::sin(declination);
    const double cosDelta = std::sqrt(1 - sinDelta * sinDelta);
    const double azimuth =
        arcTan2(std::sin(hourAngle), std::cos(hourAngle) * sinPhi - (sinDelta / cosDelta) * cosPhi);

    const double x = cosDelta * cosPhi * std::cos(hourAngle) + sinDelta * sinPhi;
    // Parallax of the sun seen from the Earth's surface.
    const double altitude = std::asin(x) - 4.2635e-5 * std::sqrt(1 - x * x);

    return {refractAltitude(altitude, location.pressure, location.temperature), azimuth};
}

} // namespace detail

math::VecT<2, double> computeSunAngles(double julianDate, double latitude, double longitude)
{
    detail::SunLocation location;
    location.longitude = longitude * kDegToRad;
    location.latitude = latitude * kDegToRad;
    return detail::sunPosition(julianDate, location);
}

math::VecT<2, double> computeSunAngles(const Node& dateTime, const Node& location)
{
    const NodeTimePlace tp = readTimePlace(dateTime, location);
    return computeSunAngles(tp.julianDate, tp.latitude, tp.longitude);
}

math::MatT<3, double> computeSunDirection(double julianDate, double latitude, double longitude)
{
    return directionFromAngles(computeSunAngles(julianDate, latitude, longitude));
}

math::MatT<3, double> computeSunDirection(const Node& dateTime, const Node& location)
{
    return directionFromAngles(computeSunAngles(dateTime, location));
}

} // namespace ox::tovra_sdk
