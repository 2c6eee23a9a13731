#pragma once
// The "filmGrain" post effect. Every colour channel is re-rendered as the
// coverage of a random field of opaque disks (silver grains) whose density
// grows with the channel's value: a pixel of value u receives a Poisson
// number of grains with mean
//
// Newson, Delon and Galerne 2017, "A Stochastic Film Grain Model for Resolution-Independent Rendering".
//
//   lambda = -ln(1 - min(u, 0.9999)) / (pi (meanRadius^2 + radiusDeviation^2))
//
// per unit pixel area, radii log-normal around meanRadius. The per-channel
// grain is then mixed with its luminance-only form by the chromaticity K,
// and the result rescaled so that its mean luminance equals the input's.
//
// Two renderers: grains that all stay below minRadius read a precomputed
// table of coverage after 1, 2, 3 ... grains (one Poisson draw per pixel);
// larger grains are rasterised into a byte mask of zoom x zoom samples per
// pixel, averaged per pixel over (zoom + 1)^2.
//
// The image is cut into tiles (the mask of one tile fits maskBudget MiB) and
// each tile into bands of rows, one thread per band. Every pixel draws from
// its own PCG32 generator (initial state 0, stream bandSeed x 2^26 + linear
// pixel index), so the grain pattern depends on the seed and on the thread
// count, never on scheduling.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

// A PCG32 stream of the post effects.
struct GrainRandom {
    u64 state = 0;
    u64 increment = 1;

    // State 0, increment 2 stream + 1, one step, add initState, one step.
    void seed(u64 initState, u64 stream);
    u32 next();
    // next() x 2^-32 in single precision.
    float uniform();
    // Poisson-distributed count of mean lambda: a rounded-down normal of mean
    // and variance lambda from 60 on, Knuth's product method below. A lambda
    // that is not above 0 (NaN included) gives 0.
    u32 poisson(float lambda);
};

// Sets every sample of `mask` whose centre (j + 0.5, k + 0.5) lies strictly
// inside the disk of radius `radius` around (cx, cy), in mask samples; the
// disk is clipped at the mask's border. Stores are relaxed atomic byte
// stores, so several threads may draw into one mask at once. Returns the
// number of samples this call changed from 0 to 1 (exact when one thread
// draws at a time).
u64 drawDisk(ImageByte& mask, float cx, float cy, float radius);

class FilmGrainEffect {
public:
    FilmGrainEffect() = default;

    // Renders grain from `in` into `out` (same size). settings: mean radius in
    // pixels, radius deviation relative to the mean, chromaticity. A mean
    // radius below 0.005 copies `in` unchanged. `threads` is kept between 1
    // and the rows of the smallest tile. Sizes that differ, or an empty image,
    // leave `out` untouched (with an error logged for the former).
    void apply(ImageRgb& out, const ImageRgb& in, unsigned seed, unsigned threads, const float settings[3]);

    // Rescales `out` so that its mean luminance Y equals that of `in`, keeping
    // each pixel's chromaticity (xyY), without clamping. Nothing when the mean
    // of `out` is not above 0.
    static void matchLuminance(ImageRgb& out, const ImageRgb& in);

    // Fills coverageTable (already sized) with the coverage of a 256 x 256
    // mask after 1, 2, 3 ... disks of radius 256 x radius at uniform centres,
    // each entry the set samples over 257^2.
    void buildCoverageTable(GrainRandom& generator, float radius);

    // Render the tile from tileStart to tileEnd (inclusive) of inChannel into
    // the same pixels of outChannel. A tile whose mask cannot be allocated
    // keeps the input values (an error is logged).
    void renderTileFromTable(ImageF32& outChannel, const ImageF32& inChannel, math::Vec2u tileStart,
                             math::Vec2u tileEnd, unsigned tileSeed, unsigned threads);
    void renderTileWithDisks(ImageF32& outChannel, const ImageF32& inChannel, math::Vec2u tileStart,
                             math::Vec2u tileEnd, unsigned tileSeed, unsigned threads);

    // Mean grain count of a pixel of channel value u.
    float grainDensity(float u) const;
    // A log-normal radius, at most maxRadius (two generator steps).
    float drawRadius(GrainRandom& generator) const;
    // Tile side in pixels for the mask budget and zoom (1024 for the defaults).
    u32 tileSide() const;

    float chromaticity = 0.0f;
    u32 maskBudget = 1024; // MiB per tile mask
    u32 zoom = 32;         // mask samples per pixel along each axis
    float meanRadius = 0.025f;
    float radiusDeviation = 0.0f;
    float minRadius = 0.03f;
    Vector<float> coverageTable;
    float maxRadius = 0.0f;
    float logMean = 0.0f;
    float logDeviation = 0.0f;
    u32 maxGrainCount = 0;
    bool useCoverageTable = true;
};

} // namespace ox::tovra
