#pragma once
// False-colour displays of the orvane solver's adaptive sampling: the
// convergence level of every pixel, the samples per pixel, or any per-pixel
// float image, each through a colour map, written into an RGB float image of
// the sensor size (the caller then converts it for display like a render).
//
// A colour map is n >= 1 RGB entries. A null or empty map skips the display
// (nothing written, false). Every display runs one pixel-mode region job on
// the given pool and returns when it has finished; jobs write disjoint
// pixels. Call from the solver's control thread.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

using ColourMap = Vector<math::Rgbf>;

// The map's colour of v: for 0 < v < 1 the linear interpolation between
// entries i and i + 1 with i = trunc((n - 1) v); at or above 1 (infinity
// included) the last entry; at or below 0, and NaN, the first. Black for a
// null or empty map.
math::Rgbf colourMapLookup(const math::Rgbf* map, u64 count, float v);

// Status byte s per pixel (width x height, row-major): bit 7 set (converged)
// shows (0, 255, 0), a green that saturates the display; otherwise the level
// L = bits 3..5 shows black at 5 and else the map at 1 - 0.25 L. False,
// writing nothing, without a map or status, or when the status size differs
// from the output's.
bool showConvergenceLevels(const u8* status, u32 width, u32 height, ThreadPool<ThreadRegion>& pool,
                           ImageRgb& output, const ColourMap* colourMap);

// Each pixel shows the map at (count / maxCount)^(1/2.2); a maxCount of 0
// asks for the image's maximum, and a maximum of 0 shows the first entry
// everywhere. False, writing nothing, without a map or when the sizes differ.
bool showSampleCounts(ThreadPool<ThreadRegion>& pool, ImageRgb& output, const ImageU32& sampleCount,
                      const ColourMap* colourMap, u32 maxCount);

// Each pixel shows the map at value^(1/2.2), unscaled (negative values and
// NaN show the first entry). False, writing nothing, without a map or when
// the sizes differ.
bool showFloatImage(ThreadPool<ThreadRegion>& pool, ImageRgb& output, const ImageF32& image,
                    const ColourMap* colourMap);

// The largest count of the image (0 for an empty one).
u32 maxSampleCount(ThreadPool<ThreadRegion>& pool, const ImageU32& sampleCount);

} // namespace ox::tovra
