#pragma once
// ProductionState: the phases an orvane render goes through, advanced once
// per pass by the control thread.
//   0  preview: 5 counted passes, each started afresh;
//   1  uniform production: 8 passes of one sample per pixel;
//   2  energy convergence: 8 samples per pixel a pass until the image's mean
//      energy changed by less than 0.5 % four measurements in a row;
//   3  uniform production without end (when not adaptive);
//   4  adaptive production, driven by the sensor-noise estimate.
// Not thread-safe: only the control thread touches it, between dispatches.

#include <ox/types.h>

#include "engine/runtime/timer.h"

namespace ox::tovra::orvane::cpu {

struct ProductionState {
    u32 phase = 0;
    u32 passCounter = 0;        // passes counted in the current phase
    u32 firstDisplayedPass = 0; // preview passes below it are not shown
    u32 samplesPerPixel = 0;    // samples per pixel since the preview ended
    u32 productionPasses = 0;   // passes since the preview ended
    u16 burstScale = 1;
    u16 burstGrowth = 1;
    float elapsed = 0;          // seconds of pass time since the last image (phase 4)
    Timer timer;                // measures the pass in progress
    bool adaptive = true;       // energy convergence leads to phase 4, else 3
    float energy = 0;           // the last mean image energy measured
    float energyChange = 0;     // its last change, in percent
    u32 stableChecks = 0;       // consecutive changes below 0.5 %

    // Starts a render: phase 0, no pass counted, the timer restarted.
    void reset(bool adaptive, u32 firstDisplayedPass);
    // Leaves the preview for the uniform production (phase 1, nothing
    // counted yet): what the fifth preview pass does, and the start of a
    // render that skips the preview.
    void startProduction();
    // Counts one finished pass and moves to the next phase when it is due.
    void updateProductionPhase();
    // Whether this pass should develop an image: always, except in phase 4
    // where a new image needs more than 1 s of pass time since the last one.
    bool shouldProduceImage();
    // Takes one measurement e of the image's mean energy (phase 2). The
    // fourth consecutive change below 0.5 % (a fall counts as below) moves to
    // phase 4 (3 when not adaptive). A measurement that is not a finite number
    // is not counted as stable. An image that stays black (energy below
    // 1e-24 twice in a row) counts as stable, so that it converges too.
    void checkEnergyConvergence(float e);
};

} // namespace ox::tovra::orvane::cpu
