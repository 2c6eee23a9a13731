#pragma once
// The standard-time offset from UTC at a place on Earth.

#include <ox/export.h>

namespace ox::tovra {

// The offset from UTC in hours at latitude and longitude (degrees, north and
// east positive): standard time, without daylight saving. Without a world map
// of legal zones this answers the nautical zone of the longitude, a whole
// number of hours (longitude / 15, rounded half away from zero), whatever the
// latitude. A longitude outside [-180, 180] is wrapped into it, -180 counts
// as 180 (+12 h), and a longitude that is not finite counts as 0.
OX_API double utcOffsetAt(double latitude, double longitude);

} // namespace ox::tovra
