#include "engine/orvane/sensor_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <ox/log.h>

#include "engine/image/reconstruction_filter.h"
#include "engine/image/tonemapping_interface.h"
#include "engine/post/denoiser.h"
#include "engine/post/film_grain.h"
#include "engine/post/lens_effects.h"
#include "engine/post/pixel_loop.h"
#include "engine/post/sensor_noise_effect.h"
#include "engine/render_state/kfi_gpu_set.h"
#include "engine/render_state/error_diffusion.h"
#include "engine/spectral/colour.h"
#include "sdk/src/colour/color_config_internal.h"

namespace ox::tovra {

namespace {

using Rgb = math::RgbT<float>;

// Below this a luminance counts as none: the colour has no chromaticity to keep.
constexpr float minimumLuminance = 1e-24f;

// min with 1 first, so a NaN becomes 1; then anything below 0 becomes 0.
inline float unitNanOne(float v)
{
    v = v < 1.0f ? v : 1.0f;
    return v < 0.0f ? 0.0f : v;
}

// Anything not above 0 (NaN too) becomes 0, anything at or above 1 becomes 1.
inline float unitNanZero(float v)
{
    return v > 0.0f ? (v >= 1.0f ? 1.0f : v) : 0.0f;
}

// Anything not at least 0 (NaN too) becomes 0.
inline float nonNegative(float v)
{
    return v >= 0.0f ? v : 0.0f;
}

// XYZ through the operator (none: unchanged), then to linear sRGB.
inline Triple developed(Tonemapping* tonemapping, Triple xyz)
{
    if (tonemapping != nullptr)
        tonemapping->apply(xyz, xyz);
    Triple rgb;
    xyzToRgb(rgb, xyz);
    return rgb;
}

template <class Image>
inline bool hasSize(const Image& image, u64 w, u64 h)
{
    return !image.empty() && image.width == w && image.height == h;
}

// The region lies inside a w x h image and is not empty.
inline bool regionInside(math::Vec2u origin, math::Vec2u size, u64 w, u64 h)
{
    return size.x != 0 && size.y != 0 && u64(origin.x) + size.x <= w && u64(origin.y) + size.y <= h;
}

void developPreview(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, const ImageRgb& colour,
                    const ImageF32& luminance, math::Vec2u origin, math::Vec2u size, float exposure)
{
    const u32 w = kfi.display.width, h = kfi.display.height;
    const bool sameSize = hasSize(luminance, w, h);
    if (!sameSize && !hasSize(luminance, 2 * u64(w), 2 * u64(h)))
        return;
    ImageRgb& sensor = kfi.display;
    post::forEachPixel(kfi.workers, origin, size, [&](u32 x, u32 y) {
        const Rgb& c = colour.at(x, y);
        float L;
        if (sameSize) {
            L = luminance.at(x, y) * exposure;
        } else {
            const float sum = luminance.at(2 * x, 2 * y) + luminance.at(2 * x + 1, 2 * y) +
                              luminance.at(2 * x, 2 * y + 1) + luminance.at(2 * x + 1, 2 * y + 1);
            L = sum * exposure * 0.25f;
        }
        if (c.g > minimumLuminance) {
            const float s = L / c.g;
            sensor.at(x, y) = Rgb(c.r * s, c.g * s, c.b * s);
        } else {
            sensor.at(x, y) = c;
        }
    });
    if (kfi.prepareDenoiseGuides() && !denoiseImage(sensor, w, h, &kfi.resolved1, &kfi.resolved2, true, useGpu))
        reportDenoiseFailure();
    post::forEachPixel(kfi.workers, origin, size, [&](u32 x, u32 y) {
        Rgb& p = sensor.at(x, y);
        const Triple rgb = developed(tonemapping, Triple(p.r, p.g, p.b));
        p = Rgb(unitNanOne(rgb.x), unitNanOne(rgb.y), unitNanOne(rgb.z));
    });
}

// The exposed XYZ of every cell of the sensor, spread by the lens effects.
// False when there is nothing to apply or no memory for it.
bool lensSpreadCells(ImageRgb& out, orvane::cpu::Kfi& kfi, const LensStage* lens, const Tonemapping* tonemapping,
                     const ImageRgb& colour, const ImageF32& luminance, float exposure)
{
    if (lens == nullptr || lens->optics == nullptr)
        return false;
    const post::LensEffectChoice choice = post::lensEffectsFor(*lens->optics, lens->finalImage);
    if (!choice.any())
        return false;
    const u32 w = kfi.display.width, h = kfi.display.height;
    if (!out.create(2 * w, 2 * h) || out.width != 2 * w || out.height != 2 * h)
        return false;
    post::forEachPixel(kfi.workers, math::Vec2u(0, 0), math::Vec2u(w, h), [&](u32 x, u32 y) {
        const Rgb& c = colour.at(x, y);
        const float inv = c.g > minimumLuminance ? 1.0f / c.g : 0.0f;
        for (u32 j = 0; j < 2; ++j)
            for (u32 i = 0; i < 2; ++i) {
                const float L = luminance.at(2 * x + i, 2 * y + j) * exposure;
                out.at(2 * x + i, 2 * y + j) = Rgb(c.r * L * inv, L * c.g * inv, c.b * L * inv);
            }
    });
    return post::applyLensEffectsXyz(*lens->optics, out, tonemapping, choice, std::max(1u, lens->threads));
}

// The developed value of one cell (sx, sy) of pixel colour c (inv its 1 / Y,
// 0 without luminance): the pixel's chromaticity at the cell's own
// luminance, or the lens-spread cell, tonemapped and clamped.
inline Rgb developedCell(Tonemapping* tonemapping, const Rgb& c, float inv, const ImageF32& luminance,
                         const ImageRgb* spread, u32 sx, u32 sy, float exposure, bool clampToOne)
{
    const float L = luminance.at(sx, sy) * exposure;
    const Rgb e = spread != nullptr ? spread->at(sx, sy) : Rgb(c.r * L * inv, L * c.g * inv, c.b * L * inv);
    const Triple rgb = developed(tonemapping, Triple(e.r, e.g, e.b));
    Rgb v(nonNegative(rgb.x), nonNegative(rgb.y), nonNegative(rgb.z));
    if (clampToOne) {
        v.r = v.r > 1.0f ? 1.0f : v.r;
        v.g = v.g > 1.0f ? 1.0f : v.g;
        v.b = v.b > 1.0f ? 1.0f : v.b;
    }
    return v;
}

// Develops the four cells of every pixel x0 <= x < x1, y0 <= y < y1 into
// `cells`, whose row 0 is the first cell row of pixel row `top`.
inline void developCells(ImageRgb& cells, u32 top, Tonemapping* tonemapping, const ImageRgb& colour,
                         const ImageF32& luminance, const ImageRgb* spread, u32 x0, u32 x1, u32 y0, u32 y1,
                         float exposure, bool clampToOne)
{
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x) {
            const Rgb& c = colour.at(x, y);
            const float inv = c.g > minimumLuminance ? 1.0f / c.g : 0.0f;
            for (u32 j = 0; j < 2; ++j)
                for (u32 i = 0; i < 2; ++i)
                    cells.at(2 * x + i, 2 * (y - top) + j) = developedCell(
                        tonemapping, c, inv, luminance, spread, 2 * x + i, 2 * y + j, exposure, clampToOne);
        }
}

// Output rows of one band of the banded development: its cells are the
// band's and one pixel row above and below, 2w x 2 (kBandRows + 2) cells.
constexpr u32 kBandRows = 16;

// The development without the whole cell grid: each worker develops a band
// of pixel rows (and the rows either side that the kernel reaches) into a
// buffer of its own and reconstructs the band's sensor rows from it. Every
// cell is developed as on the whole grid and the reconstruction reads the
// same cells, so the image is the same. False when a band buffer cannot be
// allocated (the region's rows may then be partly written).
bool developInBands(orvane::cpu::Kfi& kfi, Tonemapping* tonemapping, const ImageRgb& colour,
                    const ImageF32& luminance, const ImageRgb* spread, math::Vec2u origin, math::Vec2u size,
                    float exposure, bool clampToOne)
{
    const u32 w = kfi.display.width;
    const u32 regionTop = origin.y, regionBottom = origin.y + size.y;
    const u32 bands = (size.y + kBandRows - 1) / kBandRows;
    const u32 bandRows = std::min(kBandRows, size.y) + 2;
    std::atomic<bool> allocated{true};
    post::ensureWorkers(kfi.workers);
    kfi.workers.runRange(bands, [&](ThreadRegion& worker) {
        ImageRgb cells;
        if (!cells.createWide(2 * u64(w), 2 * u64(bandRows))) {
            allocated.store(false, std::memory_order_relaxed);
            return;
        }
        // The pixel rows [cellsTop, cellsBottom) developed into `cells` by
        // the worker's previous band.
        u32 cellsTop = 0, cellsBottom = 0;
        for (u32 b = worker.first; b < worker.last; ++b) {
            const u32 y0 = regionTop + b * kBandRows;
            const u32 y1 = std::min(regionBottom, y0 + kBandRows);
            // The pixel rows whose cells the band's sensor rows read.
            const u32 top = y0 > regionTop ? y0 - 1 : y0;
            const u32 bottom = y1 < regionBottom ? y1 + 1 : y1;
            // The rows the previous band developed beyond its own (the two
            // either side of the shared edge) are this band's first: they
            // are moved up instead of being developed again.
            u32 first = top;
            if (b != worker.first && cellsTop < top && top < cellsBottom && cellsBottom <= bottom) {
                const u64 columns = 2 * u64(size.x);
                for (u32 j = 0; j < 2 * (cellsBottom - top); ++j)
                    std::memmove(static_cast<void*>(&cells.at(2 * origin.x, j)),
                                &cells.at(2 * origin.x, j + 2 * (top - cellsTop)), columns * sizeof(Rgb));
                first = cellsBottom;
            }
            developCells(cells, top, tonemapping, colour, luminance, spread, origin.x, origin.x + size.x, first,
                         bottom, exposure, clampToOne);
            cellsTop = top;
            cellsBottom = bottom;
            // The sensor rows from `top` on, seen as an image of their own:
            // the band's edges are the region's only where the region's are.
            ImageRgb sensorRows;
            sensorRows.borrow(&kfi.display.at(0, top), w, bottom - top);
            ImageRgb bandCells;
            bandCells.borrow(cells.pixels, 2 * w, 2 * (bottom - top));
            reconstructHalf(bandCells, sensorRows, kfi.kernel, ReconstructionPoint{0, 0},
                            ReconstructionPoint{origin.x, y0 - top}, ReconstructionPoint{origin.x + size.x, y1 - top},
                            ReconstructionPoint{origin.x, 0}, ReconstructionPoint{origin.x + size.x, bottom - top},
                            clampToOne);
        }
    });
    return allocated.load();
}

void developFull(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, const ImageRgb& colour,
                 const ImageF32& luminance, math::Vec2u origin, math::Vec2u size, float exposure, bool clampToOne,
                 const LensStage* lens)
{
    const u64 w2 = 2 * u64(kfi.display.width), h2 = 2 * u64(kfi.display.height);
    if (!hasSize(luminance, w2, h2))
        return;
    ImageRgb spread;
    const bool lensed = lensSpreadCells(spread, kfi, lens, tonemapping, colour, luminance, exposure);
    const ImageRgb* spreadCells = lensed ? &spread : nullptr;
    // Only a denoise needs the whole grid of developed cells (48 bytes a
    // pixel): it is made then and kept while the record keeps its guides.
    // Without one the cells are developed a band at a time.
    ImageRgb& cells = kfi.cellsRgb;
    const bool denoising = kfi.denoise && kfi.hasGuides();
    if (!hasSize(cells, w2, h2) && denoising && !cells.createWide(w2, h2))
        reportDenoiseFailure();
    if (!hasSize(cells, w2, h2)) {
        if (!developInBands(kfi, tonemapping, colour, luminance, spreadCells, origin, size, exposure, clampToOne))
            ox::logError("Insufficient memory: could not develop the image.");
        return;
    }
    post::forEachPixel(kfi.workers, origin, size, [&](u32 x, u32 y) {
        developCells(cells, 0, tonemapping, colour, luminance, spreadCells, x, x + 1, y, y + 1, exposure, clampToOne);
    });
    if (kfi.prepareDenoiseGuides2x() &&
        !denoiseImage(cells, u32(w2), u32(h2), &kfi.resolved1, &kfi.resolved2, true, useGpu))
        reportDenoiseFailure();
    const ReconstructionPoint regionStart{origin.x, origin.y};
    const ReconstructionPoint regionEnd{origin.x + size.x, origin.y + size.y};
    post::forEachRowRun(kfi.workers, origin, size, [&](u32 x0, u32 x1, u32 y) {
        reconstructHalf(cells, kfi.display, kfi.kernel, ReconstructionPoint{0, 0}, ReconstructionPoint{x0, y},
                        ReconstructionPoint{x1, y + 1}, regionStart, regionEnd, clampToOne);
    });
}

} // namespace

void postProcessCpu(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, const ImageRgb& colour,
                    const ImageF32& luminance, math::Vec2u origin, math::Vec2u size, float exposure,
                    bool clampToOne, bool preview, const LensStage* lens)
{
    const u32 w = kfi.display.width, h = kfi.display.height;
    if (!hasSize(kfi.display, w, h) || !hasSize(colour, w, h) || !regionInside(origin, size, w, h))
        return;
    if (preview)
        developPreview(kfi, useGpu, tonemapping, colour, luminance, origin, size, exposure);
    else
        developFull(kfi, useGpu, tonemapping, colour, luminance, origin, size, exposure, clampToOne, lens);
}

bool postProcessGpu(orvane::cpu::Kfi& kfi, bool useGpu, Tonemapping* tonemapping, float factor, bool subPixels)
{
    kfi::KfiGpuSet* gpu = kfi.gpu;
    if (gpu == nullptr || kfi.display.empty() || kfi.display.pixels == nullptr)
        return false;
    const u32 w = gpu->resolution.x, h = gpu->resolution.y;
    float* out = &kfi.display.pixels->r;
    if (subPixels) {
        if (!kfi.prepareDenoiseGuides2x())
            return gpu->tonemapRegionResolve(out, kfi.kernel, tonemapping, factor, true);
        if (!gpu->tonemap2x2(tonemapping, factor, true))
            return false;
        // cellsRgb is the set's sub-pixel memory.
        if (!denoiseImage(kfi.cellsRgb, 2 * w, 2 * h, &kfi.resolved1, &kfi.resolved2, true, useGpu))
            reportDenoiseFailure();
        return gpu->downsampleResolve(out, kfi.kernel, true);
    }
    if (!kfi.prepareDenoiseGuides())
        return gpu->tonemapRegion(out, tonemapping, factor, true);
    if (!gpu->tonemap1x1(tonemapping, factor, true))
        return false;
    ImageRgb pixels;
    pixels.borrow(reinterpret_cast<Rgb*>(gpu->rgb1x1Pixels()), w, h);
    if (!denoiseImage(pixels, w, h, &kfi.resolved1, &kfi.resolved2, true, useGpu))
        reportDenoiseFailure();
    return gpu->clampResolve(out, kfi.kernel, true);
}

bool tonemapPlainGpu(kfi::Kfi& kfi, Tonemapping* tonemapping, float factor)
{
    return kfi.gpu != nullptr && kfi.gpu->tonemapPlain(factor, tonemapping, true);
}

void applyNoiseAndGrain(orvane::cpu::Kfi& kfi)
{
    // Grain wins over noise: the two never run together. Each renders from a
    // copy of the sensor image back into it; a missing effect object leaves
    // the image as it is.
    const bool grain = kfi.filmGrainRadius > 0.0f;
    if (grain ? kfi.filmGrain == nullptr : (kfi.noiseType == 0 || kfi.sensorNoise == nullptr))
        return;
    if (kfi.display.empty())
        return;
    ImageRgb copy;
    if (!copy.create(kfi.display.size())) {
        ox::logError("Could not allocate the image copy for %s.", grain ? "film grain" : "sensor noise");
        return;
    }
    std::memcpy(static_cast<void*>(copy.pixels), kfi.display.pixels, kfi.display.pixelCount() * sizeof(Rgb));
    if (grain) {
        const float settings[3] = {kfi.filmGrainRadius, kfi.filmGrainDeviation, kfi.filmGrainChromaticity};
        kfi.filmGrain->apply(kfi.display, copy, 0, kfi.workers.workerCount(), settings);
    } else {
        SensorNoiseSettings settings;
        settings.gaussianSigma = kfi.noiseGaussian;
        settings.poissonScale = kfi.noisePoisson;
        settings.chromaticity = kfi.noiseChromaticity;
        settings.type = kfi.noiseType;
        kfi.sensorNoise->apply(kfi.display, copy, 0, settings);
    }
}

namespace {

// `display` into `solverRgb` in the output colour space; false, doing
// nothing, when the record's images differ in size.
bool convertToOutput(kfi::Kfi& kfi, const String& colourSpace, bool linearWithoutDisplayTransform)
{
    const u32 w = kfi.display.width, h = kfi.display.height;
    if (!hasSize(kfi.display, w, h))
        return false;
    // The output-space and 8-bit images are made when first asked for: a
    // render whose images nobody looks at goes without their 16 bytes a pixel.
    if ((!hasSize(kfi.solverRgb, w, h) && !kfi.solverRgb.create(w, h)) ||
        (!hasSize(kfi.displayRgba8, w, h) && !kfi.displayRgba8.create(w, h))) {
        kfi.solverRgb.clear();
        kfi.displayRgba8.clear();
        logError("Could not allocate the %u x %u display image.", w, h);
        return false;
    }
    String space = colourSpace;
    if (linearWithoutDisplayTransform && kfi.displayTransformEnabled != nullptr &&
        !kfi.displayTransformEnabled->load(std::memory_order_acquire))
        space = "linear";
    const FloatRgbBuffer from{&kfi.display.pixels->r, w, h};
    FloatRgbBuffer to{&kfi.solverRgb.pixels->r, w, h};
    // A failed conversion must not leave stale pixels to be dithered: the
    // output then shows the linear image.
    if (!linearImageToColorSpace(from, to, space))
        std::memcpy(static_cast<void*>(kfi.solverRgb.pixels), kfi.display.pixels,
                    kfi.display.pixelCount() * sizeof(Rgb));
    return true;
}

} // namespace

void convertOutputColorSpace(kfi::Kfi& kfi, const String& colourSpace, bool linearWithoutDisplayTransform)
{
    if (convertToOutput(kfi, colourSpace, linearWithoutDisplayTransform))
        ditherRgbToRgba8(kfi, kfi.displayRgba8, kfi.solverRgb);
}

void finishDisplayImage(kfi::Kfi& kfi, const String& colourSpace, bool linearWithoutDisplayTransform)
{
    convertOutputColorSpace(kfi, colourSpace, linearWithoutDisplayTransform);
    ImageRgba8& image = kfi.displayRgba8;
    if (kfi.mode.compareNoCase("embedded") != 0 || !hasSize(kfi.alphaSums, image.width, image.height))
        return;
    // Counts of another size count as none: the pixel keeps alpha 255.
    const bool counted = hasSize(kfi.sampleCounts, image.width, image.height);
    post::forEachPixel(kfi.workers, math::Vec2u(0, 0), math::Vec2u(image.width, image.height), [&](u32 x, u32 y) {
        const u32 n = counted ? kfi.sampleCounts.at(x, y) : 0;
        const float g = n ? kfi.alphaSums.at(x, y) / float(n) : 0.0f;
        image.at(x, y).a = static_cast<unsigned char>(unitNanOne(1.0f - g) * 255.0f);
    });
}

void updatePreview(kfi::Kfi& kfi, const String& colourSpace, Tonemapping* tonemapping, const ImageRgb& colour,
                   math::Vec2u origin, math::Vec2u size, float exposure, bool diffuse)
{
    const u32 w = kfi.display.width, h = kfi.display.height;
    if (!hasSize(kfi.display, w, h) || !hasSize(colour, w, h) || !regionInside(origin, size, w, h))
        return;
    post::forEachPixel(kfi.workers, origin, size, [&](u32 x, u32 y) {
        const Rgb& c = colour.at(x, y);
        const Triple rgb = developed(tonemapping, Triple(c.r * exposure, c.g * exposure, c.b * exposure));
        kfi.display.at(x, y) = Rgb(unitNanZero(rgb.x), unitNanZero(rgb.y), unitNanZero(rgb.z));
    });
    if (diffuse)
        convertOutputColorSpace(kfi, colourSpace, true);
    else if (convertToOutput(kfi, colourSpace, true))
        quantiseRgbToRgba8(kfi, kfi.displayRgba8, kfi.solverRgb);
}

} // namespace ox::tovra
