#pragma once
// OrvaneRandomManager: the random manager of an orvane sample slot. The first
// HaltonDimensions "sample" draws of a path come from the permuted Halton
// sequence at the slot's sampleIndex, one dimension per draw; every later
// sample draw and every "random" draw comes from the slot's own PCG32 stream.
// A slot belongs to one worker thread, so nothing here locks.
//
// `halton` is the digit-permutation table that the solver's Halton pixel
// sampler owns (the table permutedHalton reads), not the sampler record
// itself: the draws need nothing else of it. While it is null (a slot not yet
// initialised) the Halton draws fall back to PCG32 instead of reading through
// a null table.

#include <bit>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/sampling/halton.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace orvane_random {

inline constexpr u64 kInitialState = 0xea1b84321029ee21ull;
inline constexpr u64 kInitialIncrement = 0xb47c73972972b7b7ull;
// The PCG32 seeding state every slot stream starts from (the stream number is
// the slot number).
inline constexpr u64 kSlotSeedState = 0xb20f458dull;

// PCG32 output to f64, below 1 even for 2^32 - 1.
constexpr double toDouble(u32 u) { return pcg32ToDoubleBelowOne(u); }

} // namespace orvane_random

template <u32 HaltonDimensions>
class OrvaneRandomManager : public Pcg32RandomManager<orvane_random::toDouble> {
    static_assert(HaltonDimensions <= haltonDimensions, "the permutation table serves at most 256 dimensions");

public:
    OrvaneRandomManager() : Pcg32RandomManager(orvane_random::kInitialState, orvane_random::kInitialIncrement) {}
    ~OrvaneRandomManager() = default;
    OrvaneRandomManager(const OrvaneRandomManager&) = default;
    OrvaneRandomManager& operator=(const OrvaneRandomManager&) = default;

    // The stream of slot k: increment 2k + 1, state (inc + 0xb20f458d) *
    // 6364136223846793005 + inc, so slot k of every worker draws the same
    // numbers after a restart.
    void seedSlot(u32 k) { pcg32Seed(state, increment, orvane_random::kSlotSeedState, k); }

    double sampleDouble() final
    {
        if (dimension < HaltonDimensions && halton)
            return haltonDraw();
        return randomDouble();
    }
    math::Vec2d sampleDouble2() final
    {
        // The second component takes the first draw, so a pair at dimension
        // HaltonDimensions - 1 has its y from Halton and its x from PCG32.
        return drawLastFirst<math::Vec2d>([this] { return sampleDouble(); });
    }
    float sampleFloat() final
    {
        if (dimension < HaltonDimensions && halton)
            return sampleToFloat(haltonDraw()); // dimension 0 can round to 1.0f
        return randomFloat();
    }
    math::Vec2f sampleFloat2() final
    {
        // As two sampleFloat draws, y first; both Halton ones in one call.
        if (dimension + 1 < HaltonDimensions && halton) {
            const HaltonPair yx = permutedHaltonPairBelowLast(halton, dimension, sampleIndex);
            dimension += 2;
            // Only dimension 0 can round to 1.0f; the second one is at
            // least dimension 1, below 1 - 2^-23 already.
            return math::Vec2f(static_cast<float>(yx.second), sampleToFloat(yx.first));
        }
        return drawLastFirst<math::Vec2f>([this] { return sampleFloat(); });
    }
    // Leaves the state as sampleFloat2 would, for a pair nobody reads: two
    // Halton dimensions are passed over without evaluating them.
    void skipFloat2()
    {
        if (dimension + 1 < HaltonDimensions && halton)
            dimension += 2;
        else
            (void)sampleFloat2();
    }

    u64 sampleIndex = 0;      // the path's index in the Halton sequence
    u32 dimension = 0;        // the next Halton dimension; 0 at the start of a sample
    const u16* halton = nullptr; // digit permutations of the Halton pixel sampler

private:
    // Only called below HaltonDimensions, so within the table's dimensions.
    double haltonDraw() { return permutedHaltonBelowEnd(halton, dimension++, sampleIndex); }
};

} // namespace ox::tovra
