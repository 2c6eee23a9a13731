#pragma once
// ox::tovra::ptg2::RandomManagerHF: the path-guiding solver's manager. Its
// "sample" operations walk the dimensions of one point of the scrambled
// Halton sequence (dimensions 0..255), then fall back to PCG32; its "random"
// operations are the plain PCG32 ones of StandardRandomManager, whose state
// and stream it shares as its first fields.
//
// The manager also keeps the pixel-grid constants that let the solver pick,
// for pixel (x, y) and sample number s, a Halton index whose dimensions 0 and
// 1 fall into that pixel (see pixelSampleIndex). The digit-permutation table
// is held inline (about 380 KB) so a draw reads it without indirection; the
// object is meant to live inside a per-worker record, not on a small stack.

#include "engine/sampling/halton.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra::ptg2 {

class RandomManagerHF final : public StandardRandomManager {
public:
    // Seeds with init(2987345293, 1912839261, 7369937085, 1, 1).
    RandomManagerHF();

    // Builds the permutation table from `haltonSeed` (about 1.3 million
    // Mersenne Twister draws: a preparation step), seeds PCG32 with
    // pcg32Seed(initState, stream), starts at sample 0, dimension 0, and sets
    // the pixel grid for a resX x resY image: 2^a >= resX columns and 3^b >=
    // resY rows. A grid whose sample stride would not fit 32 bits (images
    // past about 65536 pixels on a side) is reduced; the grid then repeats.
    void init(u64 initState, u64 stream, u64 haltonSeed, u32 resX, u32 resY);

    // The Halton index of sample s of pixel (x, y): congruent to r2(x)
    // modulo 2^a and to r3(y) modulo 3^b (the low digits of x and y in
    // reversed order), so dimensions 0 and 1 of it, scaled by baseScales,
    // fall into the cell of pixel (x mod 2^a, y mod 3^b).
    u64 pixelSampleIndex(u32 x, u32 y, u64 s) const;

    // Dimension `dimension` of point `sampleIndex` while it is below 256, and
    // the dimension advances; PCG32 from 256 on, the dimension staying.
    double sampleDouble() override;
    // Two sampleDouble calls: y takes dimension d, x dimension d + 1.
    math::Vec2d sampleDouble2() override;
    // sampleDouble's rule, as the closest f32 below 1.
    float sampleFloat() override;
    // Two sampleFloat calls: y takes dimension d, x dimension d + 1.
    math::Vec2f sampleFloat2() override;

    u32 baseExponents[2] = {};  // a and b of the pixel grid scales 2^a, 3^b
    u32 crtFactors[2] = {};     // 3^b (3^-b mod 2^a) and 2^a (2^-a mod 3^b)
    float baseScales[2] = {};   // 2^a and 3^b
    u32 sampleStride = 0;       // 2^a 3^b
    u16 haltonTable[haltonTableSize];
    u64 sampleIndex = 0;        // the current point of the sequence
    u32 dimensionLimit = 0;     // 256; the sequence has no dimension past 255 whatever it says
    u32 dimension = 0;          // the next dimension to draw
};

} // namespace ox::tovra::ptg2
