#pragma once
// The orvane solver's film on the GPU: finished samples are written by the
// host into persistently mapped batch slots, uploaded, and splatted by
// compute programs into per-pixel XYZ sums, per-pixel sample counts and
// eight per-bucket luminance sums per sub-pixel (the doubled resolution,
// 2 x 2 sub-pixels a pixel), from which the outlier programs make a robust
// merged luminance. The film owns its buffers and programs; the context is
// not owned and outlives the film.
//
// Every operation runs on the caller's thread and waits for its upload and
// its run. The caller must not write a slot's staging memory while that slot
// is uploaded, and calls the operations one at a time.

#include <array>
#include <memory>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/gpu/compute_program.h"
#include "engine/gpu/gpu_buffer.h"
#include "engine/gpu/gpu_sample_record.h"
#include "engine/gpu/vulkan_context.h"

namespace ox::tovra {

class GpuSampleFilm {
public:
    // The programs of one operation family, with the film they serve.
    struct ProgramGroup {
        GpuSampleFilm* film = nullptr;
        std::vector<std::unique_ptr<ComputeProgram>> programs;
    };

    // Not ready, every buffer empty, no programs, sizes 0.
    explicit GpuSampleFilm(VulkanContext* context);
    // Releases everything the film holds.
    ~GpuSampleFilm();
    GpuSampleFilm(const GpuSampleFilm&) = delete;
    GpuSampleFilm& operator=(const GpuSampleFilm&) = delete;

    // Builds the programs and creates every buffer for images of
    // resolution.x by resolution.y pixels and batches of batchSize samples.
    // False, with the film released and not ready, when the context is not
    // ready, the sizes cannot be addressed (zero, a sub-pixel coordinate past
    // 16 bits, an element count past 2^31 - 1), the film would need more
    // memory than the device's heaps hold ("The GPU sample film needs ..."),
    // a program does not build, or a buffer cannot be created or mapped.
    bool setup(u32 batchSize, math::Vec2u resolution);
    bool ready() const { return !notReady; }

    // Splat the first count records of the slot (count is clamped to the
    // batch size). The basic splat adds XYZ to the pixel sums; the
    // production splat also counts the sample and adds its Y to its
    // sub-pixel in the luminance sums of its bucket (buckets of 8 or more are
    // skipped). False, changing nothing, for a film that is not ready or a
    // slot past the last; false too when the upload or the run fails.
    bool splatBasic(u32 count, u32 slot);
    bool splatProduction(u32 count, u32 slot);
    // Writes each sub-pixel's mean of its eight bucket luminances, each
    // divided by its pixel's sample count (0 for a pixel without samples),
    // to `merged`, and with a positive factor the signed Gini measure of the
    // eight to `outliers`.
    bool measureOutliers(float factor);
    // Replaces `merged` at sub-pixels judged outliers by a trimmed mean of
    // their sorted bucket values; productionIterations are the production
    // passes past the basic ones. Follows a measure with factor 1.
    bool mergeOutliers(u32 productionIterations);
    // Refines the region's pixels that ran more iterations than `iteration`
    // in the RGB image (3 x w x h floats, its device half) from their
    // neighbours' values. False for an image smaller than that.
    bool filterProgressive(const GpuBufferPair& image, u32 iteration);
    // Zeroes the sums and counts (both halves), the third and fourth spare
    // buffers and the uniform block. The argument is not used.
    bool clear(int unused = 0);
    // Destroys every buffer and program; the film is then not ready and a
    // second release finds nothing left.
    void release();

    // Device to host copies of the sums: after one, the staging mapping of
    // the pair holds what the programs wrote.
    bool downloadSums();
    bool downloadMerged();

    // ---- state ---------------------------------------------------------------------------------
    bool notReady = true;
    std::array<GpuSampleRecord*, kGpuFilmSlots> sampleSlots{};
    std::array<u32*, kGpuFilmSlots> indexSlots{};
    float* hostMerged = nullptr;
    std::unique_ptr<float[]> hostImage; // w x h x 3, the solver's own
    std::array<GpuBufferPair, kGpuFilmBuckets> luminances{};
    GpuBufferPair samplesDone;
    GpuBufferPair xyz;
    std::array<GpuBufferPair, kGpuFilmSlots> sampleBatches{};
    std::array<GpuBufferPair, kGpuFilmSlots> indexBatches{};
    GpuBufferPair iterations;
    GpuBufferPair merged;
    GpuBufferPair outliers;
    // Spare w x h device buffers no operation binds yet.
    std::array<GpuBuffer, 4> deviceBuffers{};
    GpuBuffer uniforms;
    std::unique_ptr<ProgramGroup> outlierPrograms;        // measure, merge, halves
    std::unique_ptr<ProgramGroup> basicSplatProgram;      // splat
    std::unique_ptr<ProgramGroup> productionSplatProgram; // splat (float atomics or compare-exchange)
    std::unique_ptr<ProgramGroup> errorPrograms;          // Oklab, CAM16
    std::unique_ptr<ProgramGroup> filterProgram;          // progressive filter
    math::Vec2u resolution{0, 0};
    math::Vec2u resolution2x2{0, 0};
    math::Vec2u regionSize{0, 0};
    math::Vec2u regionBegin{0, 0};
    math::Vec2u regionEnd{0, 0};
    u32 batchSize = 0;
    VulkanContext* context = nullptr;

private:
    bool buildPrograms();
    bool createBuffers();
    bool fitsDeviceMemory() const;
    bool runOutlierProgram(u32 index, float value);
};

} // namespace ox::tovra
