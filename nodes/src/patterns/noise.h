#pragma once
// Solid noise: 3D simplex noise and the fractional Brownian motion the noise
// node sums from it. Single precision, no tables but the 256-entry gradient
// permutation, no state: every thread and every run computes the same bits.

#include <ox/types.h>

namespace ox::nodes {

// The permutation of 0..255 of improved noise; gradients are picked through
// it modulo 256, so the noise repeats every 256 cells of its skewed lattice.
extern const u8 kNoisePermutation[256];

// 3D simplex noise, in about [-1, 1]; 0 on every vertex of the skewed
// lattice. Coordinates whose cell does not fit an integer keep the low bits
// of their exact cell; a non-finite coordinate gives 0.
float simplexNoise3(float x, float y, float z);

// The most octaves the noise node sums; the count beyond it only costs time
// (each octave adds a weight the float sum can no longer resolve).
inline constexpr u64 kNoiseMaxOctaves = 10;

// The octave sum normalised by its weights: octaves of simplex noise at
// frequency f0, f0 * lacunarity, ...; weights amplitude, amplitude *
// persistence, ... Octaves are clamped to kNoiseMaxOctaves. 0 without
// octaves or with a zero amplitude; a weight that would overflow the float
// sum ends it, so the result stays finite.
float noiseFbm(float x, float y, float z, float f0, u64 octaves, float amplitude, float lacunarity,
               float persistence);

} // namespace ox::nodes
