/*
 * Manages the solver's image buffers and turns accumulated sums into colour. init sizes the
 * buffers for a resolution, or lets cellsRgb and display wrap the GPU set's staging memory. The
 * free resolve functions divide the sub-pixel sums by the sample counts. reset is both the first
 * step of init and its way out after a failure, so a half-built set does not stay behind.
 * writePassImage packs an image, with alpha data where it fits, into a job for the file writer.
 */
#include "engine/render_state/kfi.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <ox/log.h>

#include "engine/gpu/gpu_buffer.h"
#include "engine/image/reconstruction_filter.h"
#include "engine/post/film_grain.h"
#include "engine/post/sensor_noise_effect.h"
#include "engine/render_state/kfi_gpu_set.h"
#include "engine/render_state/pass_image_writer.h"

namespace ox::tovra::kfi {

namespace {

// init reinterprets the GPU set's staging memory as an array of this type, so any padding would
// shift every pixel after the first.
static_assert(sizeof(math::RgbT<float>) == 3 * sizeof(float), "RGB pixels must match the GPU set's float triples");

bool resolvable(const ImageRgb& out1, const ImageRgb& out2, const ImageHalfRgb& sums1, const ImageHalfRgb& sums2,
                const ImageU32& counts)
{
    if (counts.empty())
        return false;
    // Doubled in 64 bits, since a 32-bit product would wrap: a width of 2^31 would ask for images
    // 0 wide.
    const u64 cw = 2 * u64(counts.width), ch = 2 * u64(counts.height);
    auto fits = [&](u64 w, u64 h) { return w == cw && h == ch; };
    return !out1.empty() && !out2.empty() && !sums1.empty() && !sums2.empty() && fits(out1.width, out1.height) &&
           fits(out2.width, out2.height) && fits(sums1.width, sums1.height) && fits(sums2.width, sums2.height);
}

// The comparison is false for NaN, which therefore becomes 0.
float clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

bool resolveCells(ImageRgb& out1, ImageRgb& out2, const ImageHalfRgb& sums1, const ImageHalfRgb& sums2,
                  const ImageU32& counts)
{
    if (!resolvable(out1, out2, sums1, sums2, counts))
        return false;
    for (u32 r = 0; r < sums1.height; ++r) {
        for (u32 c = 0; c < sums1.width; ++c) {
            // The four cells of a pixel share its count: cells (6, 2), (7, 2), (6, 3) and (7, 3)
            // all read pixel (3, 1).
            const u32 n = counts.at(c / 2, r / 2);
            const float g = n ? 1.0f / float(n) : 0.0f;
            const HalfRgb& a = sums1.at(c, r);
            const HalfRgb& b = sums2.at(c, r);
            out1.at(c, r) = math::RgbT<float>(clamp01(halfToFloat(a.c[0]) * g), clamp01(halfToFloat(a.c[1]) * g),
                                              clamp01(halfToFloat(a.c[2]) * g));
            out2.at(c, r) =
                math::RgbT<float>(halfToFloat(b.c[0]) * g, halfToFloat(b.c[1]) * g, halfToFloat(b.c[2]) * g);
        }
    }
    return true;
}

bool resolvePixels(ImageRgb& out1, ImageRgb& out2, const ImageHalfRgb& sums1, const ImageHalfRgb& sums2,
                   const ImageU32& counts)
{
    if (!resolvable(out1, out2, sums1, sums2, counts))
        return false;
    const u32 w = counts.width;
    for (u32 r = 0; r < counts.height; ++r) {
        for (u32 c = 0; c < w; ++c) {
            const u32 n = counts.at(c, r);
            // The 0.25 averages the four cells along with the division by n: cell sums 2, 4, 4 and
            // 6 with n = 4 give 16 x 0.0625 = 1.
            const float a = n ? 0.25f / float(n) : 0.0f;
            float s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
            for (u32 dy = 0; dy < 2; ++dy) {
                for (u32 dx = 0; dx < 2; ++dx) {
                    const HalfRgb& p = sums1.at(2 * c + dx, 2 * r + dy);
                    const HalfRgb& q = sums2.at(2 * c + dx, 2 * r + dy);
                    for (int k = 0; k < 3; ++k) {
                        s1[k] += halfToFloat(p.c[k]);
                        s2[k] += halfToFloat(q.c[k]);
                    }
                }
            }
            // Rows are packed w apart although the outputs are 2w wide: with w = 100, pixel (3, 2)
            // lands at index 203. Readers must use the same stride; entries from w x h on keep
            // their old values.
            const u64 i = u64(r) * w + c;
            out1.pixels[i] = math::RgbT<float>(clamp01(s1[0] * a), clamp01(s1[1] * a), clamp01(s1[2] * a));
            out2.pixels[i] = math::RgbT<float>(s2[0] * a, s2[1] * a, s2[2] * a);
        }
    }
    return true;
}

Kfi::Kfi()
{
    // Without them the development simply skips grain and noise.
    filmGrain = new (std::nothrow) FilmGrainEffect();
    sensorNoise = new (std::nothrow) SensorNoiseEffect();
}

Kfi::~Kfi()
{
    delete filmGrain;
    filmGrain = nullptr;
    delete sensorNoise;
    sensorNoise = nullptr;
    // Frees the GPU set after the buffers that borrow from it. It leaves sampleCounts alone, hence
    // the separate clear of that buffer below.
    reset();
    displayRgba8.clear();
    solverRgb.clear();
    display.clear();
    resolved2.clear();
    resolved1.clear();
    cellsRgb.clear();
    plainCells.clear();
    clampedCells.clear();
    sampleCounts.clear();
    alphaSums.clear();
}

bool Kfi::resolveDefault()
{
    return false;
}

// Inside the class this name hides the free resolveCells, so an override that wants it has to
// write kfi::resolveCells.
bool Kfi::resolveCells()
{
    return false;
}

bool Kfi::resolvePixels()
{
    return false;
}

bool Kfi::failInit()
{
    ox::logError("Insufficient memory: could not allocate KFI buffers.");
    reset();
    alphaSums.clear();
    return false;
}

bool Kfi::init(u64 resolution, const String& alphaMode, VulkanContext* context, GpuBufferPair* filmXyz,
               GpuBufferPair* filmMerged)
{
    // Drops an earlier set and its buffers before new ones are made. It also empties mode, so
    // alphaMode must not refer to this object's own mode, which is assigned only later.
    reset();
    const u64 w = u32(resolution);
    const u64 h = u32(resolution >> 32);
    if (context) {
        gpu = new (std::nothrow) KfiGpuSet(context);
        if (gpu == nullptr || filmXyz == nullptr || filmMerged == nullptr ||
            !gpu->setup(math::Vec2u(u32(w), u32(h)), *filmXyz, *filmMerged)) {
            ox::logError("Could not set up the GPU programs of the render state.");
            reset();
            return false;
        }
    }
    mode = alphaMode;
    if (mode.compareNoCase("embedded") == 0 || mode.compareNoCase("separate") == 0) {
        if (!alphaSums.createWide(w, h))
            return failInit();
    } else {
        alphaSums.clear();
    }
    if (resolveBuffers &&
        (!clampedCells.createWide(2 * w, 2 * h) || !plainCells.createWide(2 * w, 2 * h) ||
         !resolved1.createWide(2 * w, 2 * h) || !resolved2.createWide(2 * w, 2 * h)))
        return failInit();
    if (gpu) {
        // The set's staging memory stays mapped until reset releases the set.
        cellsRgb.borrow(reinterpret_cast<math::RgbT<float>*>(gpu->rgb2x2Pixels()), u32(2 * w), u32(2 * h));
        display.borrow(reinterpret_cast<math::RgbT<float>*>(gpu->rgbOutPixels()), u32(w), u32(h));
    } else if ((cellBuffer && !cellsRgb.createWide(2 * w, 2 * h)) || !display.createWide(w, h)) {
        return failInit();
    }
    // Buffers 8 and 9 are made by their first user.
    solverRgb.clear();
    displayRgba8.clear();
    // sampleCounts is not sized by init: it keeps the dimensions it had and only its values return
    // to 0.
    clearAccumulation();
    // A successful init always ends at sharpness 50, so setSharpness has to follow init to last.
    // The initial -1 makes the first init build the kernel.
    if (kernelSharpness != 50.0f) {
        kernelSharpness = 50.0f;
        buildReconstructionKernel(kernel, 50.0f);
    }
    return true;
}

void Kfi::reset()
{
    mode = String();
    alphaSums.clear();
    clampedCells.clear();
    plainCells.clear();
    resolved2.clear();
    display.clear();
    solverRgb.clear();
    displayRgba8.clear();
    // Buffers 4 and 7 let go of the set's memory before the set goes.
    cellsRgb.clear();
    resolved1.clear();
    // The set's destructor releases its programs and destroys its buffers.
    delete gpu;
    // init and setRegion test this pointer, and a second reset would delete the set again if it
    // stayed.
    gpu = nullptr;
}

// Sums and counts go back to 0 together; counts left over would divide the new sums by too many
// samples.
void Kfi::clearAccumulation()
{
    alphaSums.zero();
    sampleCounts.zero();
    clampedCells.zero();
    plainCells.zero();
}

void Kfi::startThreads(u32 count)
{
    workers.startOrRunHere(std::max(count, 1u), false);
}

void Kfi::setSharpness(float sharpness)
{
    if (sharpness == kernelSharpness)
        return;
    kernelSharpness = sharpness;
    buildReconstructionKernel(kernel, sharpness);
}

void Kfi::setSensorNoise(bool enable, const String& type, float weight, float chromaticity)
{
    // Stays 0 unless a known type sets it below: an unknown name, a weight of 0 or less and a NaN
    // weight all mean no noise.
    noiseType = 0;
    if (!enable || !(weight > 0.0f))
        return;
    // A weight of 0.8 becomes a deviation of 0.05 for gaussian or a scale of 0.15 for poisson; the
    // other type's field keeps its value.
    if (type == "gaussian") {
        noiseType = 1;
        noiseGaussian = weight * 0.0625f;
    } else if (type == "poisson") {
        noiseType = 2;
        noisePoisson = weight * 0.1875f;
    }
    noiseChromaticity = chromaticity;
}

void Kfi::setFilmGrain(bool enable, float radius, float deviation, float chromaticity)
{
    if (!enable) {
        filmGrainRadius = 0.0f;
        return;
    }
    filmGrainRadius = radius;
    filmGrainDeviation = deviation;
    filmGrainChromaticity = chromaticity;
}

void Kfi::setRegion(math::Vec2u start, math::Vec2u end)
{
    if (gpu)
        gpu->setRegion(start, end);
}

bool Kfi::writePassImage(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image,
                         String* error)
{
    PassImageJob job;
    job.path = path;
    job.bitDepth = bitDepth;
    job.colorSpace = colorSpace;
    job.image = image ? image : &display;
    job.writer = PassImageWriter::Kfi;
    // Alpha needs both its sums and the counts at the image's size.
    if (mode.compareNoCase("embedded") == 0 && !alphaSums.empty() && job.image &&
        alphaSums.width == job.image->width && alphaSums.height == job.image->height &&
        sampleCounts.width == alphaSums.width && sampleCounts.height == alphaSums.height) {
        // The job only borrows these pointers, so both buffers must stay allocated until the
        // writer returns. When the sizes differ, the job still goes out, without alpha data.
        job.alphaSums = alphaSums.pixels;
        job.alphaCounts = sampleCounts.pixels;
    }
    job.toRgba8 = [this](const ImageRgb& converted, ImageRgba8& out) {
        if (converted.empty() || out.width != converted.width || out.height != converted.height)
            return false;
        workers.runRegion(math::Vec2u(0, 0), math::Vec2u(converted.width, converted.height), false,
                          [&](ThreadRegion& worker) {
                              do {
                                  do {
                                      const math::RgbT<float>& p = converted.at(worker.cursor.x, worker.cursor.y);
                                      auto byte = [](float v) {
                                          // Rounds to the nearest byte: 0.5 gives 128, and 1 gives
                                          // 255.5, cut to 255. The limit to 1 comes before the
                                          // cast, which is undefined for values out of range; NaN
                                          // takes the 0 branch.
                                          return v > 0.0f ? (unsigned char)(std::min(v, 1.0f) * 255.0f + 0.5f)
                                                          : (unsigned char)0;
                                      };
                                      out.at(worker.cursor.x, worker.cursor.y) =
                                          math::RgbaT<unsigned char>(byte(p.r), byte(p.g), byte(p.b), 255);
                                  } while (worker.advance());
                              } while (worker.stealWork());
                          });
        return true;
    };
    return writePassImageFile(job, error);
}

} // namespace ox::tovra::kfi
