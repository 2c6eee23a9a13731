#pragma once
// The colour-line edge filter: an edge-aware 3 x 3 filter. For an interior
// pixel it fits the dominant colour direction (the colour line) through the
// guide image's neighbourhood, finds the two neighbours at the ends of that
// line and, where both the guide and the source have structure there,
// replaces the source pixel by the source colours of those two neighbours
// interpolated at the guide centre's position along the line. Elsewhere, and
// on the first and last row and column, the source pixel passes unchanged.
//
// Two drivers apply the same rule: one on the band workers of the tile
// solvers' tiled post-process (a DenoisePipeline::WorkItem, which can hand the
// second half of its rows to a worker that asks), one on a ThreadRegion pool.
// Workers write only their own pixels of `out` and read `guide` and `source`;
// no locks.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/image/colour_stencil.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra {

namespace DenoisePipeline {
struct WorkItem;
}

// Power iteration of the colour axis over the nine centred colours: axis =
// sum of d_k (d_k . axis) plus 1e-4 per component, normalised; `iterations`
// times.
void refineColourAxis(math::Vec3f& axis, const ColourStencil& centred, unsigned iterations);

// The rule at (x, y) of a rectangle of `size` starting at the images' first
// pixel (each image read and written with its own row length). A pixel on the
// rectangle's first or last row or column is copied from the source. The
// images must cover the rectangle; `out` is never read.
void colourLinePixel(ImageRgb& out, const ImageRgb& guide, const ImageRgb& source, u32 x, u32 y,
                     math::Vec2u size);

// The tile solvers' pipeline driver: the worker's rows from its current position
// to its end row (rows span the whole width of the guide), asking for a
// hand-over before every row. The three images must have one size.
void colourLineFilter(DenoisePipeline::WorkItem& work, ImageRgb& out, const ImageRgb& guide,
                      const ImageRgb& source);

// The ThreadRegion driver: the worker's assigned pixels of the whole image in
// row-major order.
void colourLineFilter(ThreadRegion& worker, ImageRgb& out, const ImageRgb& guide, const ImageRgb& source);

// The whole image on a pool (started when it has no workers), through the
// ThreadRegion driver, with work stealing. False, with `out` untouched, when
// the three sizes differ or an image is empty.
bool colourLineFilterImage(ThreadPool<ThreadRegion>& pool, ImageRgb& out, const ImageRgb& guide,
                           const ImageRgb& source);

} // namespace ox::tovra
