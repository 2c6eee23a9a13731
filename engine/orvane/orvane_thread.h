#pragma once
// orvane::cpu::Thread: one render worker of the orvane solver. Besides the
// pool's worker fields it owns its slot block (512 paths in flight with their
// shading records and evaluation contexts) and the pixel range it is
// sampling, which other workers may split off by stealing.

#include <memory>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/gpu/gpu_sample_record.h"
#include "engine/orvane/halton_pixel_sampler.h"
#include "engine/orvane/sample_slot.h"
#include "engine/runtime/thread_pool.h"

namespace ox::tovra::orvane::cpu {

class Solver;

// The primary stage's per-worker state: the width divisor, the batch of
// (pixel, sample index) pairs and the pixel range being sampled.
struct PrimaryWarpState {
    WidthDivisor divisor;
    u32 batchX[kBatchSize];
    u32 batchY[kBatchSize];
    u32 batchSample[kBatchSize];
    u32 currentX = 0, currentY = 0;
    u32 currentSample = 0;
    u32 samplesLeft = 0; // still owed to the current pixel
    u32 rangeBegin = 0;
    u32 rangeEnd = 0;
};

// One worker's batch of finished production samples, at most
// kGpuSampleBatchSize of them.
struct GpuSampleBatch {
    std::vector<GpuSampleRecord> records;
    std::vector<u8> buckets; // the class image of each record, 0-7

    u32 size() const { return u32(records.size()); }
    void clear()
    {
        records.clear();
        buckets.clear();
    }
};

// Finished production samples on their way into the pixel sums and class
// images. Those images are far larger than the caches and a sample's cells
// are met at random: each add is held back for a few later samples while
// its lines are fetched, then made in order, so every cell still receives
// its samples in the order they finished.
struct PendingSamples {
    static constexpr u32 kDepth = 16;
    struct Entry {
        math::RgbT<float>* sum;
        // Never null: only production samples come here, and a production
        // sample always has its cell (the render does not start without all
        // eight class images).
        float* cell;
        math::Vec3f xyz;
    };
    Entry entries[kDepth];
    u32 head = 0;
    u32 count = 0;

    void add(math::RgbT<float>* sum, float* cell, const math::Vec3f& xyz)
    {
        __builtin_prefetch(sum, 1);
        __builtin_prefetch(cell, 1);
        u32 k;
        if (count == kDepth) {
            apply(entries[head]);
            k = head;
            head = (head + 1) % kDepth;
            // The lines asked for when an add is held back have mostly left
            // the first-level cache by the time it is made (a sample is
            // thousands of cycles): the next add's are asked for again now,
            // one finished sample before they are written.
            __builtin_prefetch(entries[head].sum, 1);
            __builtin_prefetch(entries[head].cell, 1);
        } else {
            k = (head + count) % kDepth;
            ++count;
        }
        // Field by field: an entry built whole on the stack and copied was
        // read back across the stores that built it, which the processor
        // cannot forward.
        Entry& e = entries[k];
        e.sum = sum;
        e.cell = cell;
        e.xyz = xyz;
    }
    // Makes every add still held back, oldest first.
    void flush()
    {
        for (; count > 0; --count) {
            apply(entries[head]);
            head = (head + 1) % kDepth;
        }
        head = 0;
    }

private:
    static void apply(const Entry& e)
    {
        e.sum->r += e.xyz.x;
        e.sum->g += e.xyz.y;
        e.sum->b += e.xyz.z;
        *e.cell += e.xyz.y;
    }
};

class Thread : public ox::tovra::Thread {
public:
    Thread() = default;
    // Releases the slot block.
    ~Thread() override;

    // Hands the upper half of the remaining pixel range to the thief; false
    // for fewer than 2 (or fewer than minChunk) pixels left.
    bool split(ox::tovra::Thread& thief, u32 minChunk) override;

    // A fresh slot block with `recordBytes` bytes of shading record per slot
    // and one evaluation context per slot; false (no block) when memory runs
    // out.
    bool allocateSlots(u32 recordBytes);
    void releaseSlots();

    ShadingRecord& record(u32 slot) const
    {
        return *reinterpret_cast<ShadingRecord*>(records.get() + u64(slot) * recordStride);
    }

    Solver* solver = nullptr;
    std::unique_ptr<SampleBlock> block;
    struct AlignedFree {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char[], AlignedFree> records;
    u32 recordStride = 0;
    std::vector<EvaluateContext> contexts;
    PrimaryWarpState warp;
    // Evaluates the opacity of surfaces shadow rays meet.
    EvaluateContext shadowContext;
    // Statistics of this worker (the solver's Statistic order), merged by the
    // control thread after a run: shared counters would make every worker
    // fight over one cache line.
    u64 counters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Finished production samples waiting for the GPU sample film.
    GpuSampleBatch gpuBatch;
    // Finished production samples waiting for the pixel sums (flushed
    // before the worker reports its part of a pass done).
    PendingSamples pending;
};

} // namespace ox::tovra::orvane::cpu
