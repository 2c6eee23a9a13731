#pragma once
// kfi::Kfi: the in-memory render state of the orvane solver. Ten image buffers
// at the render resolution (w x h) and at twice it (2w x 2h), the sensor-noise
// and film-grain settings applied to the result, the 4 x 4 reconstruction
// kernel of the sensor sharpness and a worker pool of its own. It has no file
// input or output.
//
// Buffers, by number (the solver refers to them so):
//   0 alphaSums      f32, w x h        only in the alpha modes "embedded" and "separate"
//   1 sampleCounts   u32, w x h        allocated by the solver, cleared here
//   2 clampedCells   3 x half, 2w x 2h sub-pixel sums clamped when resolved
//   3 plainCells     3 x half, 2w x 2h sub-pixel sums not clamped
//   4 cellsRgb       3 x f32, 2w x 2h  own memory, or wraps a GPU buffer
//   5 resolved1      3 x f32, 2w x 2h  first output of the resolve functions
//   6 resolved2      3 x f32, 2w x 2h  second output
//   7 display        3 x f32, w x h    linear RGB of the posted image; own memory or a GPU buffer
//   8 solverRgb      3 x f32, w x h    the solver's own, made at its first use
//   9 displayRgba8   RGBA8, w x h      8-bit pixels of the posted image, made at its first use
//
// Buffers 2, 3, 5 and 6 serve only the resolve operations; a record whose
// owner never resolves (the orvane solver keeps its own guides) clears
// `resolveBuffers` before init and they stay empty, which saves 144 bytes
// per pixel. An owner that develops its cells a band at a time clears
// `cellBuffer` too: init then leaves buffer 4 empty on the processor (48
// bytes per pixel; a GPU set still lends it) for the owner to make when a
// step needs the whole grid.
//
// A failed allocation in init logs an error and leaves every buffer that init
// manages empty. init, reset and the destructor must not run while workers or
// GPU programs use the buffers.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra {
class VulkanContext;
struct GpuBufferPair;
class FilmGrainEffect;
class SensorNoiseEffect;
} // namespace ox::tovra

namespace ox::tovra::kfi {

class KfiGpuSet;

// For every cell (r, c) of the 2w x 2h grid, with n the count of pixel
// (r/2, c/2): out1 = sums1 / n clamped to [0, 1], out2 = sums2 / n. A pixel
// with no samples resolves to 0. False when the sizes do not fit.
bool resolveCells(ImageRgb& out1, ImageRgb& out2, const ImageHalfRgb& sums1, const ImageHalfRgb& sums2,
                  const ImageU32& counts);
// For every pixel (r, c) of the w x h grid: the sum of its four cells over 4n,
// clamped for out1, plain for out2; written as rows of w pixels from the start
// of the (larger) outputs.
bool resolvePixels(ImageRgb& out1, ImageRgb& out2, const ImageHalfRgb& sums1, const ImageHalfRgb& sums2,
                   const ImageU32& counts);

class Kfi {
public:
    Kfi();
    virtual ~Kfi();
    Kfi(const Kfi&) = delete;
    Kfi& operator=(const Kfi&) = delete;

    // Virtual operations in slot order; the base resolves nothing (false).
    virtual bool resolveDefault();
    virtual bool resolveCells();
    virtual bool resolvePixels();

    // Sizes the buffers for the packed resolution (width low, height high) and
    // the alpha mode; buffers 8 and 9 are left empty for their first user.
    // With a Vulkan context a GPU set is made over the GPU film's xyz and
    // merged pairs (which must outlive it) and its staging memory backs
    // buffers 4 and 7; false when the film's pairs are missing or the set
    // cannot be set up. Without a context everything stays on the processor.
    bool init(u64 resolution, const String& alphaMode, VulkanContext* context = nullptr,
              GpuBufferPair* filmXyz = nullptr, GpuBufferPair* filmMerged = nullptr);
    // Empties the mode and releases every buffer but 1; the GPU set, if any,
    // is released, its buffers destroyed and the set freed.
    void reset();
    // Zeroes buffers 0 (when allocated), 1, 2 and 3.
    void clearAccumulation();
    // Starts the own worker pool (at least one thread).
    void startThreads(u32 count);
    // Rebuilds the kernel when the sharpness changed.
    void setSharpness(float sharpness);
    void setSensorNoise(bool enable, const String& type, float weight, float chromaticity);
    void setFilmGrain(bool enable, float radius, float deviation, float chromaticity);
    // Hands the region [start, end) to the GPU set (nothing without one).
    void setRegion(math::Vec2u start, math::Vec2u end);

    // Writes image (or buffer 7) as a pass image file; alpha is embedded in
    // the mode "embedded". `error` (when given) receives the failure message.
    bool writePassImage(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image,
                        String* error = nullptr);

    KfiGpuSet* gpu = nullptr;
    String mode;
    ImageF32 alphaSums;
    ImageU32 sampleCounts;
    ImageHalfRgb clampedCells;
    ImageHalfRgb plainCells;
    ImageRgb cellsRgb;
    ImageRgb resolved1;
    ImageRgb resolved2;
    ImageRgb display;
    ImageRgb solverRgb;
    ImageRgba8 displayRgba8;
    // Owned: created with the record (null when that allocation failed).
    FilmGrainEffect* filmGrain = nullptr;
    SensorNoiseEffect* sensorNoise = nullptr;
    float filmGrainRadius = 0.025f;
    float filmGrainDeviation = 0;
    float filmGrainChromaticity = 0;
    float noiseGaussian = 0;
    float noisePoisson = 0;
    float noiseChromaticity = 0;
    u32 noiseType = 0; // 0 none, 1 Gaussian, 2 Poisson
    ThreadPool<ThreadRegion> workers;
    std::mutex lock;
    std::condition_variable condition;
    u64 counters[3] = {0, 0, 0};
    float kernel[16] = {};
    float kernelSharpness = -1;
    // The owning solver's display-transform switch; null counts as on.
    const std::atomic<bool>* displayTransformEnabled = nullptr;
    // Whether init sizes buffers 2, 3, 5 and 6.
    bool resolveBuffers = true;
    // Whether init makes buffer 4 on the processor.
    bool cellBuffer = true;

private:
    bool failInit();
};

} // namespace ox::tovra::kfi
