// Standard-time offset from UTC by position.

#include <tovra_sdk/time_zone.h>

#include <cmath>

namespace ox::tovra {

namespace {

// Longitude folded into (-180, 180]: -180 becomes 180, so both edges of the
// date line fall into the same zone.
double foldLongitude(double longitude)
{
    if (!std::isfinite(longitude))
        return 0;
    double l = std::fmod(longitude, 360.0);
    if (l > 180.0)
        l -= 360.0;
    else if (l <= -180.0)
        l += 360.0;
    return l;
}

} // namespace

double utcOffsetAt(double /*latitude*/, double longitude)
{
    // The nautical zones are bands of longitude 15 degrees wide centred on
    // multiples of 15; every latitude, in range or not, lies in one of them.
    return std::round(foldLongitude(longitude) / 15.0);
}

} // namespace ox::tovra
