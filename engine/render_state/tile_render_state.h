#pragma once
// TileRenderState: the render state of the tile solvers (Tiki, path guiding). It owns
// their accumulation arrays, per-pixel sample counts and per-host render
// seconds, the stored render-state file header, the 4 x 4 reconstruction
// kernel and the exposure scale, and turns the solver's XYZ source image into
// the tonemapped linear RGB output image and its dithered 8-bit RGBA form.
//
// Image records follow the engine's buffer rule (image_buffers.h): sizes in
// 64 bits, at most 2^32 - 1 pixels, and a failed allocation leaves the record
// empty. Operations that allocate log "Insufficient memory: could not allocate
// KFI buffers." and return false, releasing what they allocated; nothing ever
// writes through an empty record.
//
// Threads: generateImage and toRgba8 block the calling (solver) thread until
// their workers are done; workers write disjoint bands. Callers must not
// change the arrays meanwhile.

#include <atomic>
#include <functional>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/image.h>

#include "engine/camera/camera_optics.h"
#include "engine/image/reconstruction_filter.h"
#include "engine/post/denoise_pipeline.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/worker_pools.h"
#include "sdk/src/files/kfi_header.h"

namespace ox::tovra {

// What the record reads of the solver that renders into it, kept by that
// solver: its host identity, its abort and display-transform flags (read
// live) and its progress event.
struct RenderStateOwner {
    const u64* host = nullptr;
    const std::atomic<bool>* aborting = nullptr;
    const std::atomic<bool>* displayTransform = nullptr;
    std::function<void()> notifyProgress;

    u64 hostId() const { return host != nullptr ? *host : 0; }
    bool aborted() const { return aborting != nullptr && aborting->load(); }
    bool showsDisplayTransform() const { return displayTransform != nullptr && displayTransform->load(); }
};
class Tonemapping;

// Dithers a float image (values in the output colour space, nominally 0..1)
// into 8-bit RGBA of the same size with Jarvis-Judice-Ninke error diffusion,
// in bands of whole rows, one thread per band (at most one per processor and
// per row, and at most maxThreads when that is not 0); each band seeds its own
// error rows from the two rows above it, so bands need no communication. Alpha
// is 255. False when the sizes differ or either image is empty.
bool ditherRgba8(const ImageRgb& source, ImageRgba8& out, u32 maxThreads = 0);


// Four rows of the double-resolution grid (RGB cells) and the number of
// output pixels of the row they make.
struct KernelRowContext {
    const math::RgbT<float>* rows[4] = {nullptr, nullptr, nullptr, nullptr};
    u32 count = 0;
};
// One output row: pixel x is the kernel-weighted sum of cells 2x .. 2x + 3 of
// the four rows. The adaptive form first scales the weight of cell 2x + 1 of
// the second row by the post-process's local weighting of that cell
// (DenoisePipeline::centreWeight), which tames an isolated bright cell.
void filterKernelRow(const KernelRowContext& context, math::RgbT<float>* out, const float kernel[16], bool adaptive);

class TileRenderState {
public:
    // A replacement for the tiled post-process (DenoisePipeline::run) that
    // makes the output and RGBA8 images of a record with a sample-count map: (record, useGpu, colour space,
    // tonemapper, denoise strength, final, denoise) -> success.
    using PostProcess = std::function<bool(TileRenderState&, bool, const String&, Tonemapping*, float, bool, bool)>;
    // Denoises an RGB image in place; false when it could not. Without one
    // installed, the denoiser driver's whole-image call is used.
    using Denoiser = std::function<bool(ImageRgb&, bool useGpu)>;
    // Post-process progress of a final image: (progress 0..1, step, steps).
    using ProgressHook = std::function<void(float, u32, u32)>;

    // The image-generation pool: each worker turns its band of the source
    // into output pixels, answering steal requests between pixels.
    class ThreadPoolGenerateImage1x1 : public BandPool<BandWorker> {
    public:
        ThreadPoolGenerateImage1x1() { timeoutMs = 1000; }
        ~ThreadPoolGenerateImage1x1() override { stop(); }
        void runJob(BandWorker& worker) override;

        TileRenderState* record = nullptr;
        Tonemapping* tonemapper = nullptr;
        float scale = 1;
    };

    // Process-wide hooks of the post-processing, installed by its owner.
    static void setPostProcess(PostProcess pipeline);
    static void setDenoiser(Denoiser denoiser);

    TileRenderState();
    ~TileRenderState();
    TileRenderState(const TileRenderState&) = delete;
    TileRenderState& operator=(const TileRenderState&) = delete;

    // Sizes the record for a render of width x height. Keeps the accumulation
    // arrays of a loaded render-state file. False (logged, everything of the
    // image group released) when an allocation fails or a side is 0.
    bool init(u32 width, u32 height, float sharpness, const RenderStateOwner* owner);
    // Sizes the source (with a one-pixel border when asked), output and RGBA8
    // images only; the record then serves as an image store and has no owner.
    bool resizeForOutput(u32 width, u32 height, bool border);
    // Follows a scene change: camera optics, sharpness, lens-effect images and
    // the exposure scale. An empty scene handle only detaches the optics.
    void updateFromScene(const tovra_sdk::Scene& scene);
    // Clears the sample counts and sums (unless loaded), the lens-effect and
    // source images and the optics' lens-effect state.
    void resetForRender();

    // Makes the output image (and its RGBA8 form) from the source image. False
    // when the workers could not run, an allocation failed or the owner aborted.
    bool generateImage(bool useGpu, const String& colorSpace, Tonemapping* tonemapper, float denoiseStrength,
                       bool final, bool denoise);
    // One output pixel from the source: scaled, tonemapped, XYZ to linear
    // RGB, lifted so no component is negative, clamped to at most 1.
    void generatePixel(u32 x, u32 y, Tonemapping* tonemapper, float scale);
    // The tiled post-process of a record with sample counts (lens effects for
    // a final image, or at every image when the sensor blooms at each level).
    bool runPostProcess(bool useGpu, const String& colorSpace, Tonemapping* tonemapper, bool final, bool denoise);
    // The post-process's view of this record's arrays, optics and owner.
    DenoisePipeline::Record postProcessRecord();
    // The output image made again into `into` with the values above 1 kept,
    // as a file of float pixels holds them; the record's own images stay as
    // they are and nothing is reported. False (into empty) for a record
    // without sample counts, whose output never exceeds 1, or when the
    // post-process cannot run.
    bool developUnlimited(ImageRgb& into, bool useGpu, Tonemapping* tonemapper, bool final, bool denoise);
    // Converts image (or the output image) into dithered 8-bit RGBA in the
    // colour space. False, with the RGBA8 image untouched, when the sizes
    // differ or the conversion image cannot be allocated.
    bool toRgba8(const String& colorSpace, const ImageRgb* image, bool forceLinear);

    // ---- queries --------------------------------------------------------------
    u64 totalSamples() const;
    // Sum of all host seconds; `own` receives the owner's entry (0 without).
    u64 hostSeconds(u64* own) const;
    bool isAborted() const;
    u32 postProcessSteps(bool denoise) const;
    // An SDK image over the RGBA8 and output pixels (they stay this record's).
    tovra_sdk::Image makeImage(const math::RegionT<int>& region);
    // The owner's host identity (0 without owner).
    u64 ownerHost() const;

    // ---- allocation -----------------------------------------------------------
    bool allocateHalfCells(u32 width, u32 height);
    bool allocateAuxCells(u32 width, u32 height);
    // All three lens-effect images or none.
    bool allocateLensEffects(u32 width, u32 height);
    // Both RGB8 images at twice the given resolution, or none.
    bool allocateDoubleResRgb8(u32 width, u32 height);
    void releaseImages();
    // Freshly allocated output and RGBA8 images start black: a solver that
    // never develops its source leaves them as they are, and they are
    // displayed and written all the same.
    void clearDisplayImages();
    void releaseLensEffects();
    // Every image of the record and the optics' lens-effect state.
    void releaseAll();

    // Writes image (or the output image) as a pass image file; see
    // pass_image_writer.h. `error` (when given) receives the failure message.
    bool writePassImage(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image,
                        String* error = nullptr);

    // ---- fields -----------------------------------------------------------------
    u32 resolutionX = 0, resolutionY = 0; // output side, set by resizeForOutput
    CameraOptics optics;
    float sharpness = 0.75f; // current sharpness (0 to 100 once set)
    ImageRgb imageA;         // XYZ sums, (w+1) x (h+1)
    ImageF32 imageB;         // X+Y+Z per half-pixel cell, (2w+1) x (2h+1)
    ImageRgb wide[3];        // 2048 x 1208 each
    ImageU32 sampleCounts;   // w x h
    std::vector<u64> hostIds;     // sorted by descending identity
    std::vector<u64> hostSecondsTable; // parallel to hostIds
    ImageHalfRgba auxCells;  // 2w x 2h
    ImageHalfRgb colorCells; // 2w x 2h
    ImageRgb source;         // XYZ, (w+2) x (h+2) or w x h
    ImageRgb second;         // never allocated here; present: generation leaves the output alone
    ImageFloat lensEffects[3]; // X, Y, Z channels of the lens effects
    ImageRgb8 doubleRes[2];
    ImageRgb output;         // linear RGB, w x h
    ImageRgb conversion;     // temporary of toRgba8
    ImageRgba8 rgba8;        // w x h, alpha 255
    KfiHeader header;
    float exposureScale = 1;
    float kernel[16] = {};
    u32 iterationsAtResume = 0;
    const RenderStateOwner* owner = nullptr;
    bool loaded = false;
    std::atomic<bool> displayTransform{false};
    ProgressHook progress;

private:
    bool allocationFailed();
    ThreadPoolGenerateImage1x1 generationPool;
    float cachedUniform = -1;
    float cachedVertical = -1;
};

} // namespace ox::tovra
