#pragma once
// Development of the orvane sensor image. The solver accumulates a CIE XYZ
// colour per pixel and, apart, a luminance estimate (usually at twice the
// sensor resolution each way); these operations turn them into the exposed,
// tonemapped, optionally denoised and reconstructed sensor image (linear
// sRGB), add film grain or sensor noise to final images, convert it to the
// output colour space and dither it into the 8-bit display image with alpha.
//
// Buffers of the record (w x h the sensor resolution, the size of `display`):
//   display       w x h     the developed sensor image, linear sRGB
//   cellsRgb      2w x 2h   the double-resolution image before reconstruction,
//                           made by a full development that denoises
//   resolved1/2   2w x 2h   the denoiser's albedo / normal guides
//   solverRgb     w x h     the sensor image in the output colour space
//   displayRgba8  w x h     the 8-bit display image
//   alphaSums     w x h     background hits per pixel (alpha modes only)
//   sampleCounts  w x h     samples per pixel
//   kernel                  the 4 x 4 reconstruction weights
//   mode                    the alpha mode ("embedded", "separate", ...)
//
// Clamping conventions (they decide where a NaN ends up):
//   to [0, 1]              min with 1 first (NaN becomes 1), then below 0 -> 0
//   to [0, 1], NaN as 0    not above 0 (NaN too) -> 0, at or above 1 -> 1
//   below at 0             not at least 0 (NaN too) -> 0
//
// Every loop runs on the record's own pool (started when it has no worker)
// and is waited for before the next step. An operation whose images do not
// have the sizes it needs, or whose region leaves the sensor, does nothing.
// Nothing here reports failure to the caller; a failed denoise logs
// "Denoiser failed." and the development goes on without it (a missing
// library is told by its one warning alone). Only the solver's control thread
// calls these, never two at once.

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/orvane/orvane_kfi.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra {

class Tonemapping;
class CameraOptics;

// The lens effects a full development runs on its double-resolution XYZ
// cells before they are tonemapped (engine/post/lens_effects.h): the optics
// that hold them, whether this is a final image (diffraction and end-of-render
// bloom run only then) and the threads of their transforms.
struct LensStage {
    CameraOptics* optics = nullptr;
    bool finalImage = false;
    unsigned threads = 1;
};

// Develops `colour` (XYZ, w x h) and `luminance` into `display` over the
// region at `origin` with extent `size`. A null tonemapping leaves XYZ as it
// is.
//
// preview: each pixel takes the chromaticity of its colour and the luminance
// L = its luminance x exposure (or the mean of its four cells when the
// luminance image is 2w x 2h); a colour with Y <= 1e-24 is kept as it is.
// The result is denoised at sensor resolution (when the record's guides are
// ready), then tonemapped, turned into RGB and clamped to [0, 1].
//
// full: each of the pixel's four cells takes the pixel's chromaticity and its
// own luminance (the luminance image must be 2w x 2h), is tonemapped, turned
// into RGB and clamped below at 0 (and to at most 1 with `clampToOne`) into
// cellsRgb; cellsRgb is denoised (when the guides are ready) and reduced to
// `display` over the region with the reconstruction kernel. cellsRgb is made
// for a denoise (and used whenever it has the size); without it the cells
// are developed and reduced a band of rows at a time, giving the same
// image from a few rows of cells per worker. With a lens stage
// whose optics have effects to apply, every cell of the sensor is first
// exposed into an XYZ image, the effects spread it (light from outside the
// region reaches into it), and the region's cells are tonemapped from there.
void postProcessCpu(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, const ImageRgb& colour,
                    const ImageF32& luminance, math::Vec2u origin, math::Vec2u size, float exposure,
                    bool clampToOne, bool preview, const LensStage* lens = nullptr);

// The development on the render state's GPU set (kfi.gpu) from the GPU
// film's sums, into `display` (the set's output memory) over the set's
// region. With `subPixels` every sub-pixel takes its own merged luminance and
// the 4 x 4 kernel rebuilds the pixels; without, each pixel takes the mean of
// its four. When the denoiser's guides can be prepared (the record's
// `denoise` on), the whole image is tonemapped first (at 2w x 2h with
// `subPixels`, else w x h), denoised in the set's memory ("Denoiser failed."
// when that fails; the development goes on) and then reduced by the kernel or
// clamped. False, doing nothing, without a GPU set; false too when a step on
// the device fails.
bool postProcessGpu(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, float factor, bool subPixels);

// The region's pixels of the set's output from the film's XYZ sums times the
// factor, tonemapped and clamped; nothing is read back into `display`. False
// without a GPU set or when the run fails.
bool tonemapPlainGpu(kfi::Kfi& kfi, Tonemapping* tonemapping, float factor);

// Film grain, else sensor noise, on `display` (never both); nothing when
// both are off or the record has no effect object.
void applyNoiseAndGrain(orvane::cpu::Kfi& kfi);

// Converts `display` into `solverRgb` in the colour space (or "linear" when
// `linearWithoutDisplayTransform` is set and the display transform is off),
// then dithers `solverRgb` into `displayRgba8` with alpha 255. When the
// colour conversion fails, `solverRgb` receives `display` unchanged. Both
// are allocated here at `display`'s size when they do not have it (nothing
// is converted, with an error logged, when that fails).
void convertOutputColorSpace(kfi::Kfi& kfi, const String& colourSpace, bool linearWithoutDisplayTransform);

// convertOutputColorSpace, then, in the alpha mode "embedded" only, alpha =
// 1 - background hits / samples, clamped to [0, 1], as a truncated byte.
void finishDisplayImage(kfi::Kfi& kfi, const String& colourSpace, bool linearWithoutDisplayTransform);

// The cheap per-iteration preview: `display` = RGB of the tonemapped
// colour x exposure, clamped to [0, 1] with NaN as 0, over the region; then
// the output conversion with `linearWithoutDisplayTransform` set. Neither
// reads the luminance nor denoises. Without `diffuse` the 8-bit image is
// truncated rather than dithered (quantiseRgbToRgba8): the float images are
// the same, the bytes differ by at most one step.
void updatePreview(kfi::Kfi& kfi, const String& colourSpace, Tonemapping* tonemapping, const ImageRgb& colour,
                   math::Vec2u origin, math::Vec2u size, float exposure, bool diffuse = true);

} // namespace ox::tovra
