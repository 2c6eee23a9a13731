#pragma once
// The standard-time offset from UTC at a place on Earth, from a world raster
// of time-zone offsets that the module carries compressed.

#include <ox/ds/vector.h>
#include <ox/export.h>

namespace ox::tovra {

// The offset from UTC in hours at latitude and longitude (degrees, north and
// east positive): standard time, without daylight saving, in steps of 7.5
// minutes. Land has the legal standard time of its zone, open sea and the
// poles the nautical zone of their longitude. Positions outside the usual
// ranges are clamped onto the raster's edges. Should the raster fail to
// unpack, the answer is the nautical zone of the longitude (whole hours) and
// the next call tries to unpack again.
OX_API double utcOffsetAt(double latitude, double longitude);

// The raster behind utcOffsetAt, unpacked on the first call: 4,500 columns of
// 0.08 degrees of longitude from -168.08443 eastwards by 3,298 Miller rows
// from the south pole, stored column by column (index column * 3,298 + row),
// each byte 126 + 8 x hours. Empty when unpacking failed. Safe to call from
// several threads: the first callers wait for one unpacking.
OX_API const ds::Vector<unsigned char>& timeZoneRaster();

} // namespace ox::tovra
