#pragma once
// Denoising of a developed image in place, guided by optional albedo and
// normal images. The guides are read with the row stride of the image (w
// pixels a row from their start), so a guide buffer may be larger than w x h.
//
// This build has no denoising library: the first call logs the error
// "Denoiser not available." (once per process) and every call returns false,
// leaving the image as it was.

#include <ox/types.h>

#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

// Filters the first w x h pixels of `image` (rows of w) in place. `hdr` says
// the values may exceed 1; `useGpu` lets the library pick a GPU device. A
// guide that is null or empty is not used; the image and every guide used
// must hold at least w x h pixels. True when the result is in `image`; false
// (image unchanged) otherwise.
bool denoiseImage(ImageRgb& image, u32 w, u32 h, const ImageRgb* albedo, const ImageRgb* normal, bool hdr,
                  bool useGpu);

} // namespace ox::tovra
