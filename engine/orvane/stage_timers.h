#pragma once
// Per-thread profiling stages of the orvane solver: one entry per stage, in a
// fixed order, whose timing fields the worker loop updates.

#include <ox/types.h>

#include "engine/runtime/vector.h"

namespace ox::tovra {

struct StageTimer {
    const char* name = "";  // a static text
    u64 calls = 0;          // completed spans
    u64 totalTicks = 0;     // Timer ticks summed over the completed spans
    u64 startTick = 0;      // start of the span in progress
};

class StageTimers {
public:
    static constexpr u64 stageCount = 38;

    // The 38 stages in order: "OnInitialize" ... "IPR", "IPR1".."IPR9", "AUX1".."AUX9".
    StageTimers();

    Vector<StageTimer> stages;
};

// The stage list of the calling thread.
extern thread_local StageTimers threadStageTimers;

} // namespace ox::tovra
