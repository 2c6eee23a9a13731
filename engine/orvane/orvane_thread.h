#pragma once
// orvane::cpu::Thread: one render worker of the orvane solver. Besides the
// pool's worker fields it owns its slot block (512 paths in flight with their
// shading records and evaluation contexts) and the pixel range it is
// sampling, which other workers may split off by stealing.

#include <memory>
#include <vector>

#include <ox/types.h>

#include "engine/geometry/evaluate_context.h"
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
};

} // namespace ox::tovra::orvane::cpu
