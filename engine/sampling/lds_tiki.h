#pragma once
// ox::tovra::LdsSystemTiki2: the Tiki solver's point set, as far as its
// sampler reads it, and ox::tovra::LdsSystemTiki2::Sampler, the manager whose
// "sample" operations read that set.
//
// The set holds 64 pair tables of 4,096 two-dimensional points; a sample's
// dimensions come in pairs, pair k drawn from table k mod 64. Each draw picks
// a point of the table through a multiplicative scramble plus the sample's
// number, and adds a small PCG32 jitter below 1/64. The solver fills the
// tables and keeps one scramble word per pixel; the sampler only reads.

#include "engine/runtime/vector.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

struct LdsSystemTiki2 {
    static constexpr u32 pairCount = 64;
    static constexpr u32 pointsPerPair = 4096;

    // pairCount x pointsPerPair points: point p of pair k is entry 4096 k + p.
    Vector<math::Vec2f> points;
    // Seeds each worker's sampler (with the worker number as the stream).
    u32 seed = 0;
    // One word per pixel: the scramble and starting pair of its samples.
    Vector<u32> pixelScrambles;

    class Sampler;
};

class LdsSystemTiki2::Sampler final : public Pcg32RandomManager<pcg32ToDouble> {
public:
    static constexpr u64 defaultState = 0xea1b84321029ee21ull;
    static constexpr u64 defaultIncrement = 0xb47c73972972b7b7ull;

    Sampler() : Pcg32RandomManager(defaultState, defaultIncrement) {}

    // Binds the sampler to a point set and seeds PCG32 with
    // pcg32Seed(set's seed, worker).
    void bind(const LdsSystemTiki2* pointSet, u32 worker);
    // Starts pixel sample number s with the pixel's scramble word: table
    // draws on, scramble = word >> 5, first pair = word & 0x1f, offset s.
    void startSample(u32 word, u32 s);

    // With lowDiscrepancy set, alternately the first coordinate of the next
    // pair and the second coordinate of that pair (from another point of the
    // pair's table), plus a jitter in [0, 1/64), below 1. Otherwise
    // randomDouble. A sampler without a complete point set draws PCG32.
    double sampleDouble() override;
    // With lowDiscrepancy set, both coordinates of one point of the next
    // pair, x the first and y the second, each with its own jitter.
    // Otherwise randomDouble2.
    math::Vec2d sampleDouble2() override;
    // sampleDouble as f32 (below 1).
    float sampleFloat() override;
    // Two sampleDouble calls as f32: y takes the first, x the second.
    math::Vec2f sampleFloat2() override;

    const LdsSystemTiki2* system = nullptr;
    u32 scramble = 0;    // multiplicative scramble, advanced by every table draw
    u32 pointOffset = 0; // added to the scramble before the 12-bit mask
    u16 pendingPair = 0; // 0, or 0x8000 | the pair whose second coordinate is next
    u16 pairIndex = 0;   // the next dimension pair (modulo 64)
    bool lowDiscrepancy = false;

private:
    bool hasTable() const;
    const math::Vec2f& drawPoint(u32 pair);
    float jitter();
};

} // namespace ox::tovra
