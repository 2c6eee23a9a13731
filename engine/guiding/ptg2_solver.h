#pragma once
// Ptg2: the path-guiding solver. It renders the beauty pass in iterations
// of 2^n samples per pixel at twice the region's size per axis, learning
// between iterations where light comes from (a spatial tree of directional
// quadtrees, ptg2_stree.h) and sampling path directions from what it learned
// (ptg2_estimator.h). The last four iteration images are combined, weighted
// by their variance, into the displayed image.
//
// Threads: start runs prepare and run on the engine's thread; the render
// thread runs the loop, the tree updates, the combination and the saves; a
// TaskPool runs the tile jobs, each worker with its own ThreadRecord. The
// trees change structure only between iterations, while no job runs.

#include <memory>
#include <vector>

#include <ox/string.h>
#include <ox/types.h>

#include "engine/guiding/ptg2_estimator.h"
#include "engine/guiding/ptg2_stree.h"
#include "engine/guiding/ptg2_tiles.h"
#include "engine/image/float_image.h"
#include "engine/runtime/worker_pools.h"
#include "engine/solvers/tile_solver.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra::ptg2 {

inline constexpr u32 kSupersampling = 2;
inline constexpr u32 kKeptIterations = 4;
inline constexpr u32 kSpatialSubdivisionBase = 4000;
inline constexpr i32 kSpatialMemoryLimitMB = -1;

// The spatial tree's split threshold before iteration n: ⌊√(2^n / 4) × 4000⌋.
u64 spatialThreshold(u32 n);

// The render samples per pixel of an iteration planned with `planned` that
// fit into `secondsLeft`, at `secondsPerSample` for one sample per pixel
// over the whole image and `overheadSeconds` for the iteration's tree and
// image work: `planned` when it fits, fewer when only fewer do, and 0 when
// not one does or when the fewer are no more than the `evicted` samples per
// pixel of the kept iteration they would push out of the ring (0 while it
// has room). Without a measured rate the plan stands.
u32 samplesWithinTime(u32 planned, double secondsLeft, double secondsPerSample, double overheadSeconds, u32 evicted);

class Ptg2 : public TileSolver {
protected:
    bool applyOption(const SolverOption&) override { return false; }
    void prepare() override;
    void createThreads(u32) override {}
    void run() override;

public:
    explicit Ptg2(tovra_sdk::Node pass);
    // Ends the render thread before the members it uses go.
    ~Ptg2() override;

    bool supportsKfi() const override { return true; }
    void renderTile(BandWorker&) override {}
    String outputSuffix(bool denoised) override;
    // Its level target counted in camera samples per pixel, as its progress
    // counts them.
    void adjustProgressInputs(QuorinProgressInputs& inputs) const override;
    // The camera samples per pixel taken so far (each render pixel is a
    // quarter of a camera pixel).
    u64 cameraSamplesPerPixel() const;

    // ---- the render's steps (the render thread's; public for tests) ----------

    void renderThreadBody();
    // The render samples per pixel of the next iteration: 2^n, cut short by
    // the samples limit and, when the render ends by time, by the time left
    // at the rate of the last iteration; 0 when the time left holds none.
    u32 nextIterationSamples() const;
    void iterate();
    void finish();
    // Combines the kept iterations into the X, Y, Z planes, turns them into
    // the display image (posted) and copies them into the render-state
    // record, so the base's pass images show them. The display-sized 8-bit
    // image is returned for the debug file.
    ImageRgb8 combineIterations(bool final);
    // The display image as the iteration's debug picture, in the user
    // folder's debug_images when that folder exists.
    void writeDebugImage(const ImageRgb8& display);
    // Renders iteration n with spp samples per pixel into the iteration
    // image; returns its variance value.
    double renderIteration(u32 spp);
    void renderTilePixels(u32 worker, const Tile& tile, u32 spp);
    ImageRgb8 toDisplay();
    // Puts the combined planes into the render-state record as one sample
    // per camera pixel (and its four half-pixel cells), so that the images
    // the base makes from the record are the combined image.
    void storeCombined();

    // ---- members -----------------------------------------------------------------

    TaskPool pool;
    ImageFloat squaredLuminance;
    u32 width = 0, height = 0;     // render resolution
    math::Vec2u regionOrigin{0, 0}; // the camera region's origin, in camera pixels
    std::vector<std::unique_ptr<ThreadRecord>> records;
    ImageXYZW kept[kKeptIterations];
    double keptVariance[kKeptIterations] = {}; // of each kept iteration's pixel means
    u32 keptSamples[kKeptIterations] = {};     // each kept iteration's samples per pixel
    u32 keptCount = 0;                          // slots filled, from the first
    ImageXYZW current;
    ImageFloat sampleCounts;
    std::vector<Tile> tiles;
    u32 completed = 0;
    // The last iteration's wall seconds per sample per pixel (rendering
    // alone) and its seconds of tree and image work, by which the next one
    // is fitted into the time limit; 0 before the first.
    double secondsPerSample = 0.0;
    double overheadSeconds = 0.0;
    // Set by the render thread while an iteration may be cut at the time
    // limit; read by the workers, which start after it is set.
    bool cutAtDeadline = false;
    std::unique_ptr<Stree> tree;
    ImageFloat combined[3]; // X, Y, Z planes of the render resolution

    WavelengthSetTable wavelengthSets;
    std::unique_ptr<TikiScene> worldScene;
    std::unique_ptr<TikiScene> tikiScene; // the world with its environments
    std::unique_ptr<TikiShadowScene> shadowScene;
    std::unique_ptr<TikiCameraAccess> cameraAccess;
    SampledLights lights;
    EstimatorScene estimator;
    // The per-record preparation result: false when an allocation failed.
    bool recordsReady = false;
};

// The engine's maker for the "ptg2" solver class.
PassSolverBase* makePtg2Solver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass);

} // namespace ox::tovra::ptg2
