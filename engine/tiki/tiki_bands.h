#pragma once
// The Tiki workers' bands: how the image rows are split over the workers when
// they are made, how each band starts over every iteration, the step of the
// scanline walk a worker's render makes after each pixel, and the check that
// stops a worker whose band raised too many floating-point errors.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/worker_pools.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

// Rows of band i when `height` rows go to n workers: the first height mod n
// bands get one row more than the others. 0 for n == 0 or i >= n.
u32 tikiBandRows(u32 height, u32 n, u32 i);
// The first row of band i.
u32 tikiBandStart(u32 height, u32 n, u32 i);

// Gives the worker its fixed band of the full image (x 0, the full width),
// by its index among n. The band renders nothing until it is reset.
void tikiAssignBand(TikiThread& worker, u32 n, math::Vec2u resolution);

// The band from its fixed origin and size for one iteration: one pass,
// cursor at the origin, no samples taken yet.
void tikiResetBand(TikiThread& worker, u32 iteration);

// After a pixel: the next pixel in scanline order, then a pending hand-over
// request answered before that pixel is rendered. False when the band is done.
bool tikiNextPixel(BandPool<TikiThread>& pool, TikiThread& worker);

// After a band: counts the floating-point errors it raised; a worker that
// has reached 7 is marked failed (the pool's wait then reports the failure)
// and false is returned.
bool tikiCheckBandErrors(TikiThread& worker);

} // namespace ox::tovra
