#pragma once
// Two-times reconstruction: the sensor image is rebuilt from an image
// developed at twice its resolution in each direction. Every output pixel is a
// weighted sum of the 4 x 4 source pixels around its 2 x 2 source block:
//
//   out(x, y) = sum over r, c of W[r][c] * S(2x - 1 + c, 2y - 1 + r)
//
// with W a row-major 4 x 4 weight table (r the row offset, c the column
// offset). One call fills one rectangle of output pixels, keeping four source
// rows in rotating line buffers so that each source row is read once.
//
// Padding samples (the column left and right of the rectangle's source
// columns, and the rows above and below) come from the neighbouring source
// pixels, are replicated from the nearest sample at the region's edges and
// wherever the neighbour would lie outside the source image, and are limited
// to 1 like the interior samples when limiting is asked. A rectangle thus
// gives the same pixels whichever way a region is split between workers.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

using ReconstructionColour = math::RgbT<float>;

// Pixel coordinates of a rectangle corner or offset.
struct ReconstructionPoint {
    u32 x = 0;
    u32 y = 0;
};

// Writes the output pixels x0 <= x < x1, y0 <= y < y1 of `sensorImage` from
// `hdrImage` with the 16 weights `reconstructionFilter`. Source coordinates
// are counted from (2 * offset.x, 2 * offset.y). The region [regionStart,
// regionEnd) says where the image's edges are; the rectangle must lie inside
// it. With `clampToOne` every source channel above 1 is set to 1 first (a NaN
// stays NaN).
//
// True when the rectangle was written or is empty (start.y >= end.y, nothing
// done). False, writing nothing, when an image is empty, the weights are
// missing, the rectangle is not inside the region or the sensor image, the
// source lacks the rectangle's interior pixels, or the line buffers cannot be
// allocated.
bool reconstructHalf(const ImageRgb& hdrImage, ImageRgb& sensorImage, const float* reconstructionFilter,
                     ReconstructionPoint offset, ReconstructionPoint start, ReconstructionPoint end,
                     ReconstructionPoint regionStart, ReconstructionPoint regionEnd, bool clampToOne);

// Fills one line buffer of 2w + 2 entries from the source row `row` (a pointer
// to its first pixel) for the source columns first .. first + 2w - 1, where w
// = (buffer size - 2) / 2. `leftPadding` and `rightPadding` say whether the
// pixel left of `first` and right of the last column are to be read (true) or
// replicated from the nearest interior sample (false). The limiting form sets
// every channel above 1 to 1, padding included.
void fillLineBuffer(Vector<ReconstructionColour>& buffer, const ReconstructionColour* row, u64 first,
                    bool leftPadding, bool rightPadding);
void fillLineBufferLimited(Vector<ReconstructionColour>& buffer, const ReconstructionColour* row, u64 first,
                           bool leftPadding, bool rightPadding);

// Filters one output row of w pixels from the four line buffers (top to
// bottom) with the weight table.
void filterLine(const Vector<ReconstructionColour>* const lines[4], ReconstructionColour* destination,
                const float* weights);

// The 4 x 4 reconstruction kernel (row-major) of a sharpness in [0, 100]:
// Gaussian cells of half a pixel over [-1, 1]^2, normalised to a sum of 1.
void buildReconstructionKernel(float kernel[16], float sharpness);

} // namespace ox::tovra
