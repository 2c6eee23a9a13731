/*
 * Gives every thread its own list of profiling stages, where entry i takes name i, so a stage is
 * known by its position alone. Names are literals and are never freed.
 */
#include "engine/orvane/stage_timers.h"

namespace ox::tovra {

namespace {

// Order must match the indices used for stages; a dropped name would still compile and leave a
// null pointer last.
const char* const kStageNames[StageTimers::stageCount] = {
    "OnInitialize", "OnClearBuffer", "Primary", "TraceRay", "Miss", "Hit", "Direct Lighting",
    "Material Sample", "Only Render", "Show Image", "Image Merge Luminances", "Image Update samples",
    "Image Generation Production", "Image Copy XYZ1x1", "Render Threads", "Render Threads Inactivity",
    "Deferred Add Samples Inactivity", "Iteration excluding render", "BuildSDtree", "IPR",
    "IPR1", "IPR2", "IPR3", "IPR4", "IPR5", "IPR6", "IPR7", "IPR8", "IPR9",
    "AUX1", "AUX2", "AUX3", "AUX4", "AUX5", "AUX6", "AUX7", "AUX8", "AUX9"};

} // namespace

StageTimers::StageTimers()
{
    // Out of memory leaves the list empty: profiling is then simply off.
    if (!stages.create(stageCount))
        return;
    for (u64 i = 0; i < stageCount; ++i)
        stages[i].name = kStageNames[i];
}

thread_local StageTimers threadStageTimers;

} // namespace ox::tovra
