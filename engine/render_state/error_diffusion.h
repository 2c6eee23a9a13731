#pragma once
// Float images in [0, 1] to 8-bit RGBA by Jarvis-Judice-Ninke error
// diffusion. Each value is scaled by 255.99985 (so 1 still truncates to 255),
// the error carried to it from earlier pixels is added and the sum is
// truncated; what truncation dropped is spread over the next two pixels of the
// row and five pixels of each of the two rows below, with the weights
//
// Jarvis, Judice and Ninke 1976, "A Survey of Techniques for the Display of Continuous Tone Pictures on Bilevel Displays".
//
//                  x    7    5
//        3    5    7    5    3      (/ 48)
//        1    3    5    3    1
//
// A sum not above 0 (negatives, NaN) gives 0 and passes no error on; a sum
// above 255.99985 counts as 255.99985.
//
// The rows are split into bands, one per worker of the record's pool (rows
// mode), each with its own error rows; a band starts from errors primed from
// the two rows above it (row 0 for the missing ones at the top), so the
// result depends on the band split, i.e. on the pool's worker count, and on
// nothing else.

#include <ox/math.h>

#include "engine/render_state/kfi.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

// Dithers `source` into `destination` with alpha 255. Both must have the size
// of `kfi.display` (the sensor image), otherwise nothing happens. Runs on
// `kfi.workers` (started when it has no worker) and returns when done.
void ditherRgbToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageRgb& source);

// The same for an RGBA source; alpha is dithered like the colours.
void ditherRgbaToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageBuffer<math::RgbaT<float>>& source);

// `source` into `destination` with alpha 255, each value scaled, clamped and
// truncated as above but with no error carried: a dither's bytes where no
// error reaches a pixel. Same sizes and pool as ditherRgbToRgba8.
void quantiseRgbToRgba8(kfi::Kfi& kfi, ImageRgba8& destination, const ImageRgb& source);

} // namespace ox::tovra
