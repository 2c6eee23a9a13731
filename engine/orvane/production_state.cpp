/*
 * Steps a render through its phases by counting finished passes and watching the mean image energy
 * settle. updateProductionPhase makes the early, count-based moves, while checkEnergyConvergence
 * alone leads out of phase 2. A render begins with reset, and startProduction must run before
 * energy is measured, because it sets the values the first measurement is tested against.
 */
#include "engine/orvane/production_state.h"

#include <cmath>
#include <limits>

#include "engine/runtime/thread_services.h"

namespace ox::tovra::orvane::cpu {

namespace {

constexpr u32 kPreviewPasses = 5;
constexpr u32 kUniformPasses = 8;
constexpr u32 kStableChecksNeeded = 4;
constexpr float kStableChange = 0.5f;     // percent
constexpr float kFirstEnergyChange = 100; // the change recorded with a first measurement

} // namespace

// Sample count and energy history keep their old values here; startProduction clears them.
void ProductionState::reset(bool adaptiveProduction, u32 firstDisplayed)
{
    firstDisplayedPass = firstDisplayed;
    productionPasses = 0;
    phase = 0;
    passCounter = 0;
    adaptive = adaptiveProduction;
    timer.restart();
    elapsed = 0;
}

void ProductionState::startProduction()
{
    phase = 1;
    passCounter = 0;
    samplesPerPixel = 0;
    productionPasses = 0;
    burstScale = 1;
    burstGrowth = 1;
    energy = 0;
    // Differs from kFirstEnergyChange, so a first black measurement is not mistaken for a repeated
    // one.
    energyChange = std::numeric_limits<float>::max();
    stableChecks = 0;
}

void ProductionState::updateProductionPhase()
{
    ++passCounter;
    elapsed += timer.elapsed();
    timer.restart();

    switch (phase) {
    case 0:
        if (passCounter >= kPreviewPasses)
            startProduction();
        break;
    case 1:
        ++productionPasses;
        ++samplesPerPixel;
        if (passCounter >= kUniformPasses) {
            logDevInfoTs("START PRODUCTION_ENERGY_CONVERGING %d", static_cast<int>(productionPasses));
            phase = 2;
            passCounter = 0;
        }
        break;
    case 2:
    case 3:
        // Phase 1 ends at 8 samples, so the count runs 16, 24, 32 from here.
        samplesPerPixel += 8;
        ++productionPasses;
        break;
    case 4:
        samplesPerPixel = 0;
        ++productionPasses;
        break;
    default:
        break;
    }
}

bool ProductionState::shouldProduceImage()
{
    if (phase != 4)
        return true;
    // Time from earlier phases is included, so the first check in phase 4 can succeed at once.
    if (elapsed <= 1.0f)
        return false;
    elapsed = 0;
    return true;
}

void ProductionState::checkEnergyConvergence(float e)
{
    if (!std::isfinite(e)) {
        // A broken measurement must not pass for a stable one.
        logDevInfoTs("Energy: %f -> not a number", static_cast<double>(energy));
        stableChecks = 0;
        return;
    }

    float change;
    // Also keeps a near-zero energy out of the division below.
    if (energy < 1e-24f) {
        // Still black after a first black measurement: no change at all.
        const bool stillBlack = e < 1e-24f && energyChange == kFirstEnergyChange;
        logDevInfoTs("First Energy: %f", static_cast<double>(e));
        energy = e;
        energyChange = kFirstEnergyChange;
        if (!stillBlack) {
            stableChecks = 0;
            return;
        }
        // An all-black image converges on its fifth measurement: the first only records, the next
        // four count.
        change = 0;
    } else {
        change = (e / energy - 1.0f) * 100.0f;
        logDevInfoTs("Energy: %f -> %f | Percentage : %f -> %f %%", static_cast<double>(energy),
                     static_cast<double>(e), static_cast<double>(energyChange), static_cast<double>(change));
        energy = e;
        energyChange = change;
    }

    // The sign matters: 2.0 to 2.02 is about +1 % and ends the run, 2.0 to 1.0 is -50 % and
    // extends it.
    if (change >= kStableChange) {
        stableChecks = 0;
        return;
    }
    if (++stableChecks < kStableChecksNeeded)
        return;
    phase = adaptive ? 4 : 3;
    logDevInfoTs(adaptive ? "START PRODUCTION_ADAPTATIVE %d" : "START PRODUCTION_UNIFORM %d",
                 static_cast<int>(productionPasses));
    passCounter = 0;
}

} // namespace ox::tovra::orvane::cpu
