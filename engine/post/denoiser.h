#pragma once
// Denoising of a developed image in place with OpenImageDenoise's "RT"
// filter, guided by optional albedo and normal images.
//
// The library is not linked: it is loaded at run time on first use, from the
// file named by the environment variable TOVRA_OIDN_LIBRARY when that is set,
// otherwise as "libOpenImageDenoise.so.2", then "libOpenImageDenoise.so".
// When it cannot be loaded (or lacks an entry point we call) the warning
// "OpenImageDenoise is not available; images are not denoised." is logged
// once per process and every call returns false with the image unchanged.
// That warning is all a render hears of it: the denoise is left out, which is
// not a failure (reportDenoiseFailure says nothing then).
//
// A library error is logged as "An OIDN '<name>' error occurred: '<message>'"
// and leaves the image exactly as it was: the filter works on a copy that is
// copied back only after it has finished without error.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

// Filters the region of `size` (from the image's first pixel, rows
// `colour.width` pixels apart) in place: one fresh library device, filter and
// buffers per call, all released before returning. `useGpu` lets the library
// choose the device type (its default), otherwise the CPU device is used.
// `albedo` and `normal` are read with the colour image's row stride; null or
// empty ones are not used. `hdr` says values may exceed 1.
// True when the filtered result is in `colour`. False, with `colour`
// unchanged, when the library is missing, reports an error or hands back no
// object, or when the region does not fit the colour image or a guide.
bool runOidnFilter(bool useGpu, ImageRgb& colour, const ImageRgb* albedo, const ImageRgb* normal,
                   math::Vec2u size, bool hdr);

// An OpenImageDenoise device handle, as the library hands it out.
using OidnDeviceHandle = void*;

// Reads and clears the device's pending error (null: the error of a failed
// device creation) and logs it. False when it was one of the library's six
// error codes (1 unknown .. 6 cancelled); true for no error, for any other
// code and when the library is not loaded.
bool checkOidnError(OidnDeviceHandle device);

// The tile solvers' untiled output: the whole image in place, colour only,
// not high dynamic range, the library's balanced quality. True when the
// result is in `image`; false (image unchanged) when the image is empty or the
// library is missing or fails.
bool denoiseRgb(bool useGpu, ImageRgb& image);

// One tile of the tile solvers' post-process: the window of `size` from the
// first pixel of `colour` (rows `colour.width` pixels apart) in place, with
// the albedo and normal guides read with the same rows; a guide without
// pixels is left out. High quality, with the library told to tile with an
// overlap of 32. False (colour unchanged) when the window does not fit the
// colour image or a guide, or the library is missing or fails.
bool denoiseRgbWithAux(bool useGpu, ImageRgb& colour, const ImageRgb& albedo, const ImageRgb& normal,
                       math::Vec2u size, bool hdr);

// Logs "Denoiser failed." as an error for a denoise call that returned false,
// unless the library was looked for and is missing: its one warning already
// said the images are left undenoised, and the render goes on as it asked
// with the image as it is.
void reportDenoiseFailure();

// Forgets the loaded library and the warning already given, so the next call
// loads it again (after TOVRA_OIDN_LIBRARY changed). No filter may be running.
void unloadOidnLibrary();

// Filters the first w x h pixels of `image` (rows of w) in place. `hdr` says
// the values may exceed 1; `useGpu` lets the library pick a GPU device. A
// guide that is null or empty is not used; the guides are read with the row
// stride of the image (w pixels a row from their start), so a guide buffer
// may be larger than w x h. The image and every guide used must hold at least
// w x h pixels. True when the result is in `image`; false (image unchanged)
// otherwise.
bool denoiseImage(ImageRgb& image, u32 w, u32 h, const ImageRgb* albedo, const ImageRgb* normal, bool hdr,
                  bool useGpu);

} // namespace ox::tovra
