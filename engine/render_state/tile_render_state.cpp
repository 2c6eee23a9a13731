/*
 * Sizes a render's images, follows its camera and develops what the solver accumulated into a
 * linear output image and an 8-bit one. generateImage chooses between two paths: with sample
 * counts, an installed pipeline or DenoisePipeline reads the arrays through postProcessRecord;
 * without them, a pool of band workers maps source to output pixel by pixel, and denoising and
 * dithering follow. init allocates the sample counts that lead to the first path, resizeForOutput
 * the source image that the second one reads. updateFromScene derives the exposure scale that both
 * use. The two hooks are shared by the whole process under one mutex; the images belong to one
 * record.
 */
#include "engine/render_state/tile_render_state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/image/tonemapping_interface.h"
#include "engine/post/denoise_pipeline.h"
#include "engine/post/denoiser.h"
#include "engine/render_state/pass_image_writer.h"
#include "engine/spectral/colour.h"
#include "sdk/src/colour/color_config_internal.h"

namespace ox::tovra {

namespace {

// Guards both hooks below. They are copied out under it and called after it is released, so a long
// post-process doesn't hold up a caller installing another hook.
std::mutex g_hookMutex;

// Leaves a colour as it is: the pipeline's tonemapping when the caller has none.
class IdentityTonemapping final : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = in;
        return out;
    }
};
TileRenderState::PostProcess g_postProcess;
TileRenderState::Denoiser g_denoiser;

// Clears the done and ok flags together. It goes with releasing or zeroing the lens-effect images,
// so that no effect stays marked as done for content that is gone.
void resetLensState(CameraOptics& optics)
{
    optics.diffractionDone = optics.diffractionOk = 0;
    optics.bloomDone = optics.bloomOk = 0;
    optics.dirtDone = optics.dirtOk = 0;
}

// A count of 0 is asked for once more and then taken as 1, because callers divide rows by the
// number of threads derived from it.
u32 logicalProcessors()
{
    u32 n = os::numLogicalProcessors(-1);
    if (n == 0)
        n = os::numLogicalProcessors(-1);
    return std::max(n, 1u);
}

} // namespace



// Pixel x reads cells 2x to 2x + 3, so each of the four rows needs 2 * count + 2 cells: for 4
// pixels, cells 0 to 9.
void filterKernelRow(const KernelRowContext& context, math::RgbT<float>* out, const float kernel[16], bool adaptive)
{
    DenoisePipeline::filterKernelRows(context.rows, context.count, out, kernel, adaptive);
}

bool ditherRgba8(const ImageRgb& source, ImageRgba8& out, u32 maxThreads)
{
    // Rejecting empty images here also guarantees h >= 1, so at least one band exists and the
    // division below is defined.
    if (source.empty() || out.empty() || source.width != out.width || source.height != out.height)
        return false;
    const u32 h = source.height;
    u32 n = std::min(logicalProcessors(), h);
    if (maxThreads != 0)
        n = std::min(n, maxThreads);
    n = std::max(n, 1u);
    // The first `extra` bands take one row more, so the bands cover the image without gap or
    // overlap: 10 rows on 4 threads give 3, 3, 2 and 2.
    const u32 base = h / n;
    const u32 extra = h % n;
    std::vector<std::thread> threads;
    threads.reserve(n);
    u32 y = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 rows = base + (i < extra ? 1u : 0u);
        // The threads get references, not copies, of both images; std::cref and std::ref are
        // needed because std::thread would otherwise copy its arguments.
        threads.emplace_back(DenoisePipeline::ditherRows, std::cref(source), std::ref(out), y, y + rows);
        y += rows;
    }
    // Every band must be joined before returning: the threads still use the caller's images, and
    // destroying a joinable std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    return true;
}

// ---- TileRenderState ----------------------------------------------------------------------

void TileRenderState::setPostProcess(PostProcess pipeline)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_postProcess = std::move(pipeline);
}

void TileRenderState::setDenoiser(Denoiser denoiser)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_denoiser = std::move(denoiser);
}

TileRenderState::TileRenderState() = default;

TileRenderState::~TileRenderState() = default;

// Common exit of the failed allocations; it returns false so that callers can return its result
// directly. The lens flags are reset because releaseImages drops the lens-effect images too.
bool TileRenderState::allocationFailed()
{
    ox::logError("Insufficient memory: could not allocate KFI buffers.");
    releaseImages();
    resetLensState(optics);
    return false;
}

u64 TileRenderState::ownerHost() const
{
    return owner != nullptr ? owner->hostId() : 0;
}

// Lens images are sized from what the optics know at this moment, so a scene should have been set
// before. If effects are switched on later, updateFromScene allocates their images from the output
// size.
bool TileRenderState::init(u32 width, u32 height, float newSharpness, const RenderStateOwner* newOwner)
{
    if (!loaded) {
        releaseImages();
        resetLensState(optics);
    }
    owner = newOwner;
    if (width == 0 || height == 0) {
        ox::logError("Cannot allocate KFI buffers for an empty resolution.");
        releaseImages();
        return false;
    }
    const u64 w = width, h = height;
    if (optics.hasLensEffects()) {
        // Diffraction works at twice the resolution on each side: 1920 x 1080 needs 3840 x 2160.
        // Doubling in 64 bits lets the check below see a side that no longer fits in 32.
        const u64 lw = optics.diffractionEnabled() ? 2 * w : w;
        const u64 lh = optics.diffractionEnabled() ? 2 * h : h;
        if (lw > 0xffffffffull || lh > 0xffffffffull || !allocateLensEffects(u32(lw), u32(lh))) {
            releaseLensEffects();
            ox::logError("Insufficient memory: could not allocate KFI buffers.");
            return false;
        }
    }
    if (!loaded) {
        // For a 4 x 3 render this gives imageA 5 x 4, imageB 9 x 7, both cell images 8 x 6 and the
        // counts 4 x 3.
        if (!imageA.createWide(w + 1, h + 1) || !imageB.createWide(2 * w + 1, 2 * h + 1) ||
            !auxCells.createWide(2 * w, 2 * h) || !colorCells.createWide(2 * w, 2 * h) ||
            !sampleCounts.createWide(w, h))
            return allocationFailed();
    }
    // Output and display images are made anew even for a loaded record, since only the accumulated
    // data comes from the file.
    if (!output.createWide(w, h) || !rgba8.createWide(w, h))
        return allocationFailed();
    clearDisplayImages();
    for (ImageRgb& image : wide)
        if (!image.createWide(2048, 1208))
            return allocationFailed();

    buildReconstructionKernel(kernel, newSharpness);
    sharpness = newSharpness;
    if (owner) {
        // Both tables are assigned together because an index in one must name the same host in the
        // other.
        hostIds.assign(1, ownerHost());
        hostSecondsTable.assign(1, 0);
    }
    if (!loaded) {
        // The solver adds to these arrays, so they must start at zero; the sums of a loaded file
        // have to survive instead.
        imageA.zero();
        imageB.zero();
        sampleCounts.zero();
    }
    return true;
}

bool TileRenderState::resizeForOutput(u32 width, u32 height, bool border)
{
    // The border adds one pixel on each side, so a width of 1920 becomes 1922. Widening first
    // keeps the addition from wrapping.
    const u64 sw = u64(width) + (border ? 2 : 0);
    const u64 sh = u64(height) + (border ? 2 : 0);
    // Every size is compared, not just the resolution, because init or a release may have changed
    // the images since. On a match nothing is reallocated or cleared, and the old pixels stay.
    const bool same = width == resolutionX && height == resolutionY && output.width == width &&
                      output.height == height && rgba8.width == width && rgba8.height == height &&
                      source.width == sw && source.height == sh && !output.empty();
    if (!same) {
        resolutionX = width;
        resolutionY = height;
        releaseImages();
        if (!source.createWide(sw, sh) || !output.createWide(width, height) || !rgba8.createWide(width, height)) {
            // A failed call must not leave a resolution for which there are no images.
            resolutionX = resolutionY = 0;
            return allocationFailed();
        }
        clearDisplayImages();
    }
    // Cleared on both paths, so a record reused as an image store no longer reads an earlier
    // solver's abort flag or progress event.
    owner = nullptr;
    return true;
}

void TileRenderState::updateFromScene(const tovra_sdk::Scene& scene)
{
    optics.setScene(scene);
    if (optics.camera().isNull())
        return;

    double s = optics.sensorNode()[String("sharpness")].asReal(true, nullptr);
    // NaN has to be replaced first: std::clamp would pass it through, and as NaN differs from
    // everything, the kernel would be rebuilt at every call.
    s = std::isnan(s) ? 0.0 : std::clamp(s, 0.0, 100.0);
    // The kernel depends on the sharpness alone here, so an unchanged value saves the rebuild.
    if (float(s) != sharpness) {
        sharpness = float(s);
        buildReconstructionKernel(kernel, sharpness);
    }

    if (optics.hasLensEffects()) {
        // The three images are allocated or released together, so testing the first is enough.
        // Without an output image there is no size to derive yet, and init allocates them later.
        if (lensEffects[0].empty() && !output.empty()) {
            const bool twice = optics.diffractionEnabled();
            const u64 w = twice ? 2 * u64(output.width) : output.width;
            const u64 h = twice ? 2 * u64(output.height) : output.height;
            bool ok = w <= 0xffffffffull && h <= 0xffffffffull && u64(w) * h <= 0xffffffffull;
            for (ImageFloat& image : lensEffects)
                ok = ok && image.create(ImageSize(u32(w), u32(h))) && !image.empty();
            if (!ok) {
                releaseLensEffects();
                ox::logError("Insufficient memory: could not allocate KFI buffers.");
            }
        }
        const float uniform = optics.bloomUniform();
        const float vertical = optics.bloomVertical();
        // Only a changed bloom setting invalidates the bloom; diffraction and dirt keep their
        // state. The cached values start at -1.
        if (uniform != cachedUniform || vertical != cachedVertical) {
            cachedUniform = uniform;
            cachedVertical = vertical;
            optics.bloomDone = optics.bloomOk = 0;
        }
    } else {
        releaseLensEffects();
    }

    // A shutter of 0 would make the scale infinite: keep the last good one.
    const float shutter = optics.shutter();
    // For example, ISO 200, a shutter of 0.5 and an ND factor of 1 give 200 * 0.01 / 0.5 * 1 = 4.
    if (shutter > 0.0f && std::isfinite(shutter))
        exposureScale = optics.iso() * 0.01f / shutter * optics.ndFactor();
}

void TileRenderState::resetForRender()
{
    if (!loaded) {
        sampleCounts.zero();
        imageA.zero();
        imageB.zero();
    }
    for (ImageFloat& image : lensEffects)
        image.fill(0.0f);
    source.zero();
    // The lens images were just filled with zeros, so their effects have to count as not done.
    resetLensState(optics);
}

void TileRenderState::generatePixel(u32 x, u32 y, Tonemapping* tonemapper, float scale)
{
    // Half the size difference is the border to skip: 1 for a source two pixels wider than the
    // output, 0 for equal sizes. Callers must make sure that the source is at least as large as
    // the output.
    const u32 bx = (source.width - output.width) / 2;
    const u32 by = (source.height - output.height) / 2;
    const math::RgbT<float>& s = source.at(x + bx, y + by);
    Triple xyz(s.r * scale, s.g * scale, s.b * scale);
    // Starting as a copy lets the value pass unchanged when there is no tonemapper.
    Triple mapped = xyz;
    if (tonemapper)
        tonemapper->apply(mapped, xyz);
    Triple rgb;
    xyzToRgb(rgb, mapped);
    const float low = std::min(rgb.x, std::min(rgb.y, rgb.z));
    // Subtracting the lowest component from all three keeps their differences, where clamping each
    // one would not. The lift comes before the upper clamp: (-0.1, 0.3, 0.95) becomes (0, 0.4,
    // 1.05) and then (0, 0.4, 1).
    if (low < 0.0f) {
        rgb.x -= low;
        rgb.y -= low;
        rgb.z -= low;
    }
    output.at(x, y) = math::RgbT<float>(std::min(rgb.x, 1.0f), std::min(rgb.y, 1.0f), std::min(rgb.z, 1.0f));
}

bool TileRenderState::generateImage(bool useGpu, const String& colorSpace, Tonemapping* tonemapper, float denoiseStrength,
                           bool final, bool denoise)
{
    const u32 threads = std::max(1u, std::min(logicalProcessors(), rgba8.height));
    // Previews and records without an owner develop silently.
    const bool reporting = final && owner != nullptr && progress;

    if (!sampleCounts.empty()) {
        PostProcess pipeline;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            pipeline = g_postProcess;
        }
        if (pipeline)
            return pipeline(*this, useGpu, colorSpace, tonemapper, denoiseStrength, final, denoise);
        // The denoise strength reaches an installed pipeline only; the built-in one has no
        // parameter for it.
        return runPostProcess(useGpu, colorSpace, tonemapper, final, denoise);
    }

    if (output.empty() || rgba8.empty()) {
        ox::logError("Cannot make the KFI image: the output buffers are not allocated.");
        return false;
    }

    // The source holds a sum over iterations, so the exposure is divided by their number: a scale
    // of 2 after 4 iterations becomes 0.5.
    float scale = exposureScale;
    // A render without a finished iteration is shown unscaled instead of
    // divided by zero.
    if (second.empty() && header.iterations != 0)
        scale = float(double(exposureScale) / double(header.iterations));
    const u32 steps = postProcessSteps(denoise);
    if (reporting)
        progress(0.0f, 1, steps);

    // The size comparisons come first because the unsigned differences would wrap for a smaller
    // source. An odd difference could not be split into equal borders. When the source doesn't
    // fit, the output keeps its pixels and is still denoised and converted.
    const bool sourceFits = !source.empty() && source.width >= output.width && source.height >= output.height &&
                            (source.width - output.width) % 2 == 0 && (source.height - output.height) % 2 == 0;
    if (second.empty() && sourceFits) {
        generationPool.record = this;
        generationPool.tonemapper = tonemapper;
        generationPool.scale = scale;
        // Bands of whole rows over the full width, the first (h mod n) one
        // row taller; the workers steal from each other once their band is done.
        const u32 h = output.height;
        const u32 n = std::min(threads, h);
        auto assign = [&](BandWorker& worker) {
            const u32 i = worker.index;
            const u32 rows = h / n + (i < h % n ? 1u : 0u);
            // Start row of band i, counting the taller bands before it: 10 rows on 4 workers start
            // at 0, 3, 6 and 8.
            const u32 y = i * (h / n) + std::min(i, h % n);
            worker.assignBand(math::Vec2u(0, y), math::Vec2u(output.width, rows), 0, 1);
            worker.assignedValue = 0;
        };
        // A running pool of the right size is reused with new bands; a different output height or
        // processor count can change n and calls for a new start.
        if (!generationPool.isRunning() || generationPool.workerCount() != n) {
            if (!generationPool.start(n, assign)) {
                ox::logError("Cannot make the KFI image: the image workers could not start (%s).",
                             generationPool.startError().buf());
                return false;
            }
        } else {
            for (u32 i = 0; i < n; ++i)
                assign(generationPool.worker(i));
        }
        if (!generationPool.dispatch(true)) {
            ox::logError("Cannot make the KFI image: the image workers failed.");
            return false;
        }
    }

    if (reporting)
        progress(1.0f, 1, steps);
    if (denoise) {
        Denoiser denoiser;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            denoiser = g_denoiser;
        }
        // A failed denoise is reported but doesn't fail the image.
        if (denoiser ? !denoiser(output, useGpu) : !denoiseRgb(useGpu, output))
            reportDenoiseFailure();
    }

    // Checked before the conversion, so an aborted image leaves the 8-bit image as it was.
    if (isAborted())
        return false;
    toRgba8(colorSpace, nullptr, true);
    return true;
}

namespace {

// The lens effects' progress, posted only for a record with an owner.
class OwnerProgress final : public PostProcessProgress {
public:
    explicit OwnerProgress(const TileRenderState& record) : record_(record) {}
    void postProcessProgress(float fraction, int step, int steps) override
    {
        // Negative steps are raised to 0 before the cast, which would turn -1 into 4294967295.
        if (record_.owner && record_.progress)
            record_.progress(fraction, u32(std::max(step, 0)), u32(std::max(steps, 0)));
    }

private:
    const TileRenderState& record_;
};

} // namespace

// The result points into this record and its callbacks capture `this`. It must be used before any
// of these images is reallocated, and must not outlive the record.
DenoisePipeline::Record TileRenderState::postProcessRecord()
{
    DenoisePipeline::Record r;
    r.resolution = math::Vec2u(output.width, output.height);
    r.radianceXyz = &imageA;
    r.sampleCounts = &sampleCounts;
    r.subPixelIntensity = &imageB;
    // The cell images can be absent; the check avoids indexing the first pixel of an empty one.
    // The last number is the count of channels per cell.
    r.albedoSums = {colorCells.empty() ? nullptr : colorCells.pixels[0].c, colorCells.width, colorCells.height, 3};
    r.normalSums = {auxCells.empty() ? nullptr : auxCells.pixels[0].c, auxCells.width, auxCells.height, 4};
    for (int c = 0; c < 3; ++c)
        r.lensPlanes[c] = &lensEffects[c];
    r.tileRgb = &wide[0];
    r.hdrTileRgb = &wide[1];
    r.clampedTileRgb = &wide[2];
    r.outputRgb = &output;
    r.displayRgb = &conversion;
    r.displayRgba8 = &rgba8;
    r.exposureScale = exposureScale;
    r.downsampleKernel = kernel;
    // Either the record's own flag or the owner's switches the transform on. toRgba8 applies the
    // same test, so both paths agree on it.
    r.displayTransform = displayTransform.load() || (owner != nullptr && owner->showsDisplayTransform());
    r.optics = &optics;
    r.lensEffects.diffraction = [this](ImageFloat& x, ImageFloat& y, ImageFloat& z, u32 threads, int step,
                                       int steps) {
        OwnerProgress report(*this);
        optics.applyDiffraction(x, y, z, &report, threads, step, steps);
    };
    r.lensEffects.bloom = [this](ImageFloat& x, ImageFloat& y, ImageFloat& z, const Tonemapping& tonemapper,
                                 u32 threads, int step, int steps) {
        OwnerProgress report(*this);
        optics.applyBloom(x, y, z, &report, &tonemapper, threads, step, steps);
    };
    r.lensEffects.sensorDirt = [this](ImageFloat& x, ImageFloat& y, ImageFloat& z) {
        optics.applySensorDirt(x, y, z);
    };
    r.aborted = [this] { return isAborted(); };
    r.hasOwner = owner != nullptr;
    if (progress)
        r.postProcessProgress = [this](float fraction, int step, int steps) {
            progress(fraction, u32(std::max(step, 0)), u32(std::max(steps, 0)));
        };
    if (owner != nullptr && owner->notifyProgress)
        r.progress = [this] { owner->notifyProgress(); };
    return r;
}

bool TileRenderState::runPostProcess(bool useGpu, const String& colorSpace, Tonemapping* tonemapper, bool final, bool denoise)
{
    // The lens effects are developed for the final image, and at every image
    // when the sensor blooms at each level.
    const bool lens = optics.hasLensEffects() && (final || optics.bloomEachLevel());
    const DenoisePipeline::Record record = postProcessRecord();
    if (tonemapper)
        return DenoisePipeline::run(record, useGpu, colorSpace, *tonemapper, lens, denoise);
    // The pipeline takes its tonemapper by reference, so a missing one is replaced by an object
    // that changes nothing.
    const IdentityTonemapping identity;
    return DenoisePipeline::run(record, useGpu, colorSpace, identity, lens, denoise);
}

bool TileRenderState::developUnlimited(ImageRgb& into, bool useGpu, Tonemapping* tonemapper, bool final,
                                       bool denoise)
{
    // Cleared first so that the early returns leave no older image behind for the caller to
    // mistake for a result.
    into.clear();
    if (sampleCounts.empty() || output.empty() || !into.create(output.width, output.height))
        return false;
    DenoisePipeline::Record record = postProcessRecord();
    // Only this copy of the view is redirected; the record itself keeps pointing to its own
    // output. The abort callback stays in place, so the owner can still stop the run.
    record.outputRgb = &into;
    record.unlimited = true;
    // The image was developed and reported already: this is its file's copy.
    record.hasOwner = false;
    record.postProcessProgress = nullptr;
    record.progress = nullptr;
    const bool lens = optics.hasLensEffects() && (final || optics.bloomEachLevel());
    const IdentityTonemapping identity;
    // The cast gives both branches one reference type, so the caller's tonemapper is used itself
    // and not copied.
    const Tonemapping& mapping = tonemapper ? static_cast<const Tonemapping&>(*tonemapper) : identity;
    const bool ok = DenoisePipeline::run(record, useGpu, String("linear"), mapping, lens, denoise) && !isAborted();
    if (!ok)
        into.clear();
    return ok;
}

void TileRenderState::ThreadPoolGenerateImage1x1::runJob(BandWorker& worker)
{
    if (!record)
        return;
    // `step` moves the worker on and may change its band when another worker steals rows, so
    // position and remaining passes are read afresh for each pixel.
    while (worker.passes > 0) {
        record->generatePixel(worker.current.x, worker.current.y, tonemapper, scale);
        step(worker);
    }
}

bool TileRenderState::toRgba8(const String& colorSpace, const ImageRgb* image, bool forceLinear)
{
    const bool transform = displayTransform.load() || (owner != nullptr && owner->showsDisplayTransform());
    // forceLinear yields to the display transform: generateImage passes true, and its image stays
    // linear unless the transform is on.
    const String space = (forceLinear && !transform) ? String("linear") : colorSpace;
    const ImageRgb* src = image ? image : &output;
    if (src->empty() || rgba8.empty() || src->width != rgba8.width || src->height != rgba8.height)
        return false;
    if (!conversion.create(src->width, src->height)) {
        ox::logError("Insufficient memory: could not allocate KFI buffers.");
        return false;
    }
    FloatRgbBuffer from{const_cast<float*>(&src->pixels[0].r), src->width, src->height};
    FloatRgbBuffer to{&conversion.pixels[0].r, conversion.width, conversion.height};
    // A space without a conversion shows the linear values rather than
    // uninitialised memory.
    if (!linearImageToColorSpace(from, to, space))
        std::memcpy(static_cast<void*>(conversion.pixels), src->pixels, src->pixelCount() * sizeof(math::RgbT<float>));
    ditherRgba8(conversion, rgba8);
    // The temporary is given back at once, as it is as large as the float output image.
    conversion.clear();
    return true;
}

u64 TileRenderState::totalSamples() const
{
    // Summed in 64 bits because 32-bit counts overflow together: 1920 x 1080 pixels with 4096
    // samples each make 8,493,465,600.
    u64 sum = 0;
    const u64 n = sampleCounts.empty() ? 0 : sampleCounts.pixelCount();
    for (u64 i = 0; i < n; ++i)
        sum += sampleCounts.pixels[i];
    return sum;
}

u64 TileRenderState::hostSeconds(u64* own) const
{
    u64 sum = 0;
    u64 mine = 0;
    const u64 host = ownerHost();
    // The search stays within the shorter table, while the sum covers all seconds. With hosts {9,
    // 5}, seconds {40, 20} and owner 5, the result is 60 and `own` gets 20.
    const size_t n = std::min(hostIds.size(), hostSecondsTable.size());
    for (size_t i = 0; i < hostSecondsTable.size(); ++i)
        sum += hostSecondsTable[i];
    // Without an owner ownerHost gives 0, which must not match an entry stored under identity 0.
    if (owner) {
        for (size_t i = 0; i < n; ++i)
            if (hostIds[i] == host) {
                mine = hostSecondsTable[i];
                break;
            }
    }
    if (own)
        *own = mine;
    return sum;
}

bool TileRenderState::isAborted() const
{
    return owner != nullptr && owner->aborted();
}

u32 TileRenderState::postProcessSteps(bool denoise) const
{
    if (sampleCounts.empty())
        return 1;
    u32 steps = 1 + (optics.diffractionEnabled() ? 1u : 0u) + (optics.bloomEnabled() ? 1u : 0u);
    // Denoising counts as a step of its own only beside a lens effect: diffraction, bloom and
    // denoising make 4 steps, denoising alone 1.
    if (denoise && steps > 1)
        ++steps;
    return steps;
}

tovra_sdk::Image TileRenderState::makeImage(const math::RegionT<int>& region)
{
    // One width and height describe both pixel buffers to the SDK image, so they must agree.
    if (output.empty() || rgba8.empty() || output.width != rgba8.width || output.height != rgba8.height)
        return tovra_sdk::Image();
    return tovra_sdk::Image(output.width, output.height, region, rgba8.pixels, output.pixels);
}

// A failure here goes through allocationFailed and so also drops the source, output and other
// images that releaseImages covers.
bool TileRenderState::allocateHalfCells(u32 width, u32 height)
{
    if (!colorCells.createWide(2 * u64(width), 2 * u64(height)))
        return allocationFailed();
    return true;
}

bool TileRenderState::allocateAuxCells(u32 width, u32 height)
{
    if (!auxCells.createWide(2 * u64(width), 2 * u64(height)))
        return allocationFailed();
    return true;
}

bool TileRenderState::allocateLensEffects(u32 width, u32 height)
{
    for (ImageFloat& image : lensEffects) {
        // The product is checked in 64 bits: 65536 x 65536 is 2^32, one pixel over the limit, and
        // would be 0 in 32 bits.
        if (u64(width) * height > 0xffffffffull || !image.create(ImageSize(width, height)) || image.empty()) {
            releaseLensEffects();
            return false;
        }
    }
    return true;
}

bool TileRenderState::allocateDoubleResRgb8(u32 width, u32 height)
{
    if (!doubleRes[0].createWide(2 * u64(width), 2 * u64(height)) ||
        !doubleRes[1].createWide(2 * u64(width), 2 * u64(height))) {
        // Only this pair is released, so the rest of the record stays usable after a failure.
        doubleRes[0].clear();
        doubleRes[1].clear();
        ox::logError("Insufficient memory: could not allocate KFI buffers.");
        return false;
    }
    return true;
}

void TileRenderState::clearDisplayImages()
{
    output.zero();
    rgba8.zero();
}

// The sample counts, both cell images, the double-resolution pair and the conversion image are
// left alone; releaseAll drops those as well.
void TileRenderState::releaseImages()
{
    imageA.clear();
    imageB.clear();
    for (ImageRgb& image : wide)
        image.clear();
    source.clear();
    second.clear();
    releaseLensEffects();
    output.clear();
    rgba8.clear();
}

void TileRenderState::releaseLensEffects()
{
    for (ImageFloat& image : lensEffects)
        image.clear();
}

void TileRenderState::releaseAll()
{
    releaseImages();
    sampleCounts.clear();
    auxCells.clear();
    colorCells.clear();
    doubleRes[0].clear();
    doubleRes[1].clear();
    conversion.clear();
    resetLensState(optics);
}

bool TileRenderState::writePassImage(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image,
                            String* error)
{
    PassImageJob job;
    job.path = path;
    job.bitDepth = bitDepth;
    job.colorSpace = colorSpace;
    // The job borrows the image, which must stay unchanged until the write returns. Its alpha
    // fields stay null, so this record embeds no alpha.
    job.image = image ? image : &output;
    job.writer = PassImageWriter::TileRenderState;
    // The converted buffer is already in the file's colour space: only the
    // dithering is left, into the writer's own buffer (the display image of the
    // record stays as it is).
    job.toRgba8 = [](const ImageRgb& converted, ImageRgba8& out) { return ditherRgba8(converted, out); };
    return writePassImageFile(job, error);
}

} // namespace ox::tovra
