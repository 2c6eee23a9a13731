#pragma once
// The orvane solver's GPU path: its Vulkan context and its GPU sample film.
// In production the workers no longer add their finished samples into the
// pixel sums and class images themselves: each fills a batch of records (XYZ,
// sub-pixel, class), hands full batches to the control thread, which splats
// them on the GPU while the pass runs and, after the pass, reads the film's
// sums back into the solver's images. Everything downstream (luminance,
// noise estimate, development) runs on the processor as without a GPU, so
// the image is the processor's up to the order of float additions.
//
// Without a usable device, or when the film cannot be set up or fails during
// a render, the path is off and the solver accumulates on the processor; a
// failure during a pass adds the batches still held on the processor, so no
// sample handed over is lost while the film's sums can be read back.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/gpu/gpu_sample_film.h"
#include "engine/orvane/orvane_thread.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra::orvane::cpu {

class GpuSamplePath {
public:
    GpuSamplePath();
    ~GpuSamplePath();
    GpuSamplePath(const GpuSamplePath&) = delete;
    GpuSamplePath& operator=(const GpuSamplePath&) = delete;

    // Starts the Vulkan context once (developer log "Initializing Vulkan.",
    // then "Vulkan initialized correctly" or "Error initializing vulkan!");
    // false, with the path off for good, when no device can be used.
    bool initialise();
    bool contextReady() const { return m_contextReady; }

    // A film for the resolution (kept when one of that size is ready); false,
    // with the film gone and the path off for this render, when it cannot be
    // set up (the film's warning says why).
    bool prepare(math::Vec2u resolution);
    // The film is ready and has not failed: production samples go to it.
    bool active() const { return m_film != nullptr && m_film->ready() && !m_failed; }
    // Drops the film (a render without the GPU, or the solver's end).
    void release();

    // Worker side: appends a sample to the worker's batch and hands the
    // batch over when full; waits while the control thread is behind by
    // more than kMaxQueuedBatches batches.
    void add(GpuSampleBatch& batch, const GpuSampleRecord& record, u8 bucket);

    // Control side. Splats the batches handed over so far; called while a
    // pass runs and after it.
    void drain(ImageRgb& pixelSums, ImageF32 (&classImages)[8]);
    // After a pass (the workers idle): splats what is queued and the
    // workers' partial batches, then copies the film's sums into pixelSums
    // and classImages.
    void finishPass(const std::vector<GpuSampleBatch*>& partial, ImageRgb& pixelSums, ImageF32 (&classImages)[8]);
    // Zeroes the film's sums (the start of production).
    void clear(ImageRgb& pixelSums, ImageF32 (&classImages)[8]);

    // Batches the control thread may be behind before a worker waits.
    static constexpr u32 kMaxQueuedBatches = 2 * kGpuFilmSlots;

    GpuSampleFilm* film() const { return m_film.get(); }
    VulkanContext* context() const { return m_context.get(); }

private:
    // Splats one batch, or adds it on the processor when the film has failed.
    void consume(GpuSampleBatch& batch, ImageRgb& pixelSums, ImageF32 (&classImages)[8]);
    bool readBack(ImageRgb& pixelSums, ImageF32 (&classImages)[8]);
    void fail(const char* what, ImageRgb& pixelSums, ImageF32 (&classImages)[8]);

    std::unique_ptr<VulkanContext> m_context;
    std::unique_ptr<GpuSampleFilm> m_film;
    bool m_initialised = false;
    bool m_contextReady = false;
    bool m_failed = false;
    u32 m_nextSlot = 0;

    std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<GpuSampleBatch> m_full;
    std::vector<GpuSampleBatch> m_spare;
};

// Adds a batch's samples into the processor's sums, as the production splat
// does on the GPU: XYZ to the pixel, Y to the sub-pixel of the sample's
// class; classes of 8 or more and sub-pixels outside the images are skipped.
void addSamplesOnProcessor(const GpuSampleBatch& batch, ImageRgb& pixelSums, ImageF32 (&classImages)[8]);

} // namespace ox::tovra::orvane::cpu
