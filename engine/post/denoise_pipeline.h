#pragma once
// The tiled post-process of the tile solvers (Tiki, path guiding). Their
// render state accumulates CIE XYZ sums and sample counts per pixel, an
// intensity (X + Y + Z) per sub-pixel at twice the resolution and half-float
// albedo and normal sums per sub-pixel; `run` turns that into the linear RGB
// output image and the dithered 8-bit display image, tile by tile:
//
//   1. optional lens effects on three whole-image channel images (X, Y, Z);
//   2. per tile, reconstruction of a tonemapped RGB image at twice the
//      resolution, each pixel's colour spread over its four sub-pixels in
//      proportion to their intensity;
//   3. per tile, with lens effects, the colour-line highlight pass;
//   4. per tile, optional denoising with albedo and normal guides;
//   5. per tile, the 4 x 4 reconstruction kernel down to the render
//      resolution (with a local weighting that tames isolated bright cells);
//   6. the whole image to the display colour space and to 8-bit RGBA.
//
// Tiles are at most 960 x 540 pixels; stages 2 to 4 work on the tile with 32
// pixels of overlap on each inner side, so that the final filter reads its
// border cells from real neighbours: the tiled result equals one pass over
// the whole image. Each stage runs on band threads of whole rows (at most one
// per logical processor and never more than rows), started for the stage and
// joined before the next one.
//
// This layer does not know the render-state record: the record's owner fills
// a `Record` view of its arrays (which stay the owner's) and the hooks for
// abort, progress and the lens effects.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/camera/camera_optics.h"
#include "engine/image/float_image.h"
#include "engine/image/tonemapping_interface.h"
#include "engine/runtime/image_buffers.h"

namespace ox::tovra::DenoisePipeline {

using Rgb = math::RgbT<float>;

class Queue;

// One band worker of a stage: its thread, its queue, its index and its rows
// [start.y, end.y) over the columns [start.x, end.x); `current` is where it
// is. `request` is -1 while the band runs.
struct WorkItem {
    std::thread thread;
    Queue* owner = nullptr;
    u32 index = 0;
    math::Vec2u start{0, 0};
    math::Vec2u end{0, 0};
    math::Vec2u current{0, 0};
    std::atomic<i32> request{-1};

    // When another worker's index waits in `request` and at least two rows
    // are left, that worker takes the second half of the remaining rows (its
    // start and current at the middle row, its end this one's end), this
    // band ends at the middle, and the request is cleared: true. Otherwise the
    // request is cleared (when set) and the result is false.
    bool handOver();
};

// The work set of one stage.
class Queue {
public:
    using Job = std::function<void(WorkItem&)>;

    Queue() = default;
    // Joins any thread still running (a stage broken off by an exception).
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Frees the old items and allocates n fresh ones (no threads).
    bool init(u32 n);
    void freeSlots();
    // n = min(threads, h) bands of whole rows of the rectangle, the first
    // (h mod n) one row taller; threads = 0 means one per logical processor.
    // pending = n.
    void splitRows(u32 threads, math::Vec2u origin, math::Vec2u size);
    // The band is done: its index goes into its request; the last worker of
    // the stage signals the waiting pipeline thread.
    void workerFinished(WorkItem& item);
    // Joins the items' threads in index order.
    void joinAll();

    // One thread per item running `job`; with `signal` each then calls
    // workerFinished and the caller waits for the signal before joining,
    // otherwise it only joins. A thread that cannot be started ends the stage
    // (the threads already started are joined) with the system error.
    void runStage(Job job, bool signal);

    std::unique_ptr<WorkItem[]> items;
    u32 count = 0;
    u32 capacity = 0;
    std::mutex mutex;
    std::condition_variable condition;
    u32 done = 0; // guarded by mutex
    Job job;
    std::atomic<i32> pending{0};
};

// Half-float cells of the accumulation: `perCell` halves per cell (the
// albedo sums use the first three of three, the normal sums the first three
// of four), rows `width` cells long.
struct HalfCells {
    const u16* halves = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 perCell = 3;
    bool covers(u32 w, u32 h) const { return halves != nullptr && width >= w && height >= h; }
};

// The lens effects as the pipeline calls them, each in place on the three
// channel images: (x, y, z, threads, step, steps) for diffraction, the same
// with the tonemapper for bloom, (x, y, z) for sensor dirt. An empty call is
// skipped.
struct LensEffectCalls {
    std::function<void(ImageFloat&, ImageFloat&, ImageFloat&, u32, int, int)> diffraction;
    std::function<void(ImageFloat&, ImageFloat&, ImageFloat&, const Tonemapping&, u32, int, int)> bloom;
    std::function<void(ImageFloat&, ImageFloat&, ImageFloat&)> sensorDirt;
};

// What the pipeline reads and writes of the render state. Images are read
// with their own row length. Sizes for a render of W x H pixels:
// `radianceXyz` and `sampleCounts` at least W x H, `subPixelIntensity` and
// the guide cells at least 2W x 2H, the three tile buffers at least twice the
// largest overlapped tile in each direction, `outputRgb` and `displayRgba8`
// W x H, the lens planes 2W x 2H with diffraction and W x H without.
struct Record {
    math::Vec2u resolution{0, 0};
    const ImageRgb* radianceXyz = nullptr;
    const ImageU32* sampleCounts = nullptr;
    const ImageF32* subPixelIntensity = nullptr;
    HalfCells albedoSums;
    HalfCells normalSums;
    ImageFloat* lensPlanes[3] = {nullptr, nullptr, nullptr};
    ImageRgb* tileRgb = nullptr;
    ImageRgb* hdrTileRgb = nullptr;
    ImageRgb* clampedTileRgb = nullptr;
    ImageRgb* outputRgb = nullptr;
    ImageRgb* displayRgb = nullptr; // empty between calls
    ImageRgba8* displayRgba8 = nullptr;
    float exposureScale = 1;
    const float* downsampleKernel = nullptr; // 16 weights, 4 x 4 row-major
    bool displayTransform = false;
    const CameraOptics* optics = nullptr; // the lens-effect flags; none without
    LensEffectCalls lensEffects;
    // The owner's abort flag; never aborted without.
    std::function<bool()> aborted;
    // Post-process progress (fraction, step, steps) and the owner's progress
    // record; only called when the record has an owner.
    std::function<void(float, int, int)> postProcessProgress;
    std::function<void()> progress;
    bool hasOwner = false;
    // The output keeps values above 1, for a file of float pixels: no cell is
    // limited to 1, the highlight pass is left out (it works on limited
    // cells), the denoiser is told of the high range and the display image
    // is left as it is.
    bool unlimited = false;
    // Band threads per stage; 0: one per logical processor.
    u32 threads = 0;
    // The largest core tile; the tile buffers must hold twice the largest
    // overlapped tile it gives.
    math::Vec2u tileLimit{960, 540};
};

// ---- tiles -----------------------------------------------------------------------------

struct TileRect {
    math::Vec2u origin{0, 0};
    math::Vec2u size{0, 0};
};

// Columns E = ceil(W / 960) and rows G = ceil(H / 540) of core tiles of
// ceil(W / E) x ceil(H / G) pixels (the last column and row take the rest);
// 960 x 540 is the default limit.
struct TileGrid {
    u32 columns = 1, rows = 1;
    u32 tileWidth = 0, tileHeight = 0;
    math::Vec2u resolution{0, 0};

    static TileGrid of(math::Vec2u resolution, math::Vec2u limit = math::Vec2u(960, 540));
    TileRect core(u32 column, u32 row) const;
    // The core tile with 32 pixels more on each side that has a neighbour,
    // never past the image.
    TileRect overlapped(u32 column, u32 row) const;
    // The largest overlapped tile's width and height.
    math::Vec2u largestOverlapped() const;
};

// ---- queries -----------------------------------------------------------------------

bool isAborted(const Record& k);
// 1 without sample counts; else 1 + diffraction + bloom, and one more for the
// denoiser when that sum is not 1.
int postProcessSteps(const Record& k, bool denoise);

// ---- pixel stages ---------------------------------------------------------------

// The lens planes from the accumulation: at twice the resolution with
// diffraction (each sub-pixel its share of the pixel's colour), else at the
// render resolution (the pixel's mean colour). Stops at the next row once
// the owner aborts.
void fillLensEffectPlanes(const Record& k, WorkItem& band, float s);

// The band's pixels into the tile buffers (entries relative to the tile
// origin, twice the resolution): type 1 tonemapped and limited to 1 into
// `tileRgb`; type 2 (lens effects on) unlimited into `hdrTileRgb` and limited
// into `clampedTileRgb`, taking the lens planes' colours when present.
// Negative and NaN channels become 0; an unlimited record keeps `tileRgb`
// unlimited, whatever the type. Stops at the next row once aborted.
void reconstructTileBand(const Record& k, WorkItem& band, const Tonemapping& tonemapper, float s,
                         math::Vec2u tileOrigin, int type);

// The colour-line rule on the band's entries of the twice-resolution tile
// rectangle of `rectSize`, guided by `hdrTileRgb` and taking `clampedTileRgb`
// as source, into `tileRgb`; the rectangle's border entries are copies.
void highlightBand(WorkItem& band, ImageRgb& tileRgb, const ImageRgb& hdrTileRgb, const ImageRgb& clampedTileRgb,
                   math::Vec2u rectSize);

// The denoiser's guides for the overlapped tile at `origin` of `size`
// pixels: entries (0, 0) .. (2w - 1, 2h - 1) of `albedo` and `normal` (each at
// least that large) from the half sums divided by the pixel's sample count;
// the albedo limited to [0, 1] (NaN to 0), the normal not limited; 0 for a
// pixel without samples or a missing source.
void buildGuides(const Record& k, math::Vec2u origin, math::Vec2u size, ImageRgb& albedo, ImageRgb& normal);

// The mean (r + g + b) / 3 of the eight neighbours of a centre cell: above-
// left, above, above-right, left, right, below-left, below, below-right.
struct NeighbourMeans {
    float m[8] = {};
};

// The factor for the kernel weight of a cell from its neighbours' means and
// its own mean `centre`: 1 unless at most one neighbour is brighter; towards
// the neighbours' root mean square relative to the centre for an isolated
// bright cell.
float centreWeight(const NeighbourMeans& n, float centre);

// One output row from four rows of twice-resolution cells: pixel j is the
// kernel-weighted sum of cells 2j .. 2j + 3 of the four rows (kernel rows in
// row order). With `adaptive` the weight of cell 2j + 1 of row 1 (the cell
// whose neighbourhood is measured) is multiplied by its centreWeight.
void filterKernelRows(const Rgb* const rows[4], u32 count, Rgb* out, const float kernel[16], bool adaptive);

// Four rows of 2n + 2 cells for a band n output pixels wide: entry e holds
// twice-resolution column 2 bx + e - 1, so entries 0 and 2n + 1 are the
// band's left and right neighbours.
struct FilterWindow {
    explicit FilterWindow(u32 n);
    // Fills row r from tile-buffer row y2 - tileY2 (see filterTileBand),
    // each cell limited to at most 1 unless `unlimited`.
    void loadRow(const ImageRgb& tileRgb, u32 r, u32 tileX2, u32 bandX2, u32 tileY2, u32 y2, bool rightEdge,
                 bool unlimited = false);
    static void filterRow(const FilterWindow& w, Rgb* out, const float kernel[16], bool adaptive);

    u32 n;
    std::unique_ptr<Rgb[]> rows[4];
};

// The band [bx, ex) x [by, ey) of `outputRgb` from `tileRgb` of the
// overlapped tile at `tileOrigin`: each output pixel sees the twice-
// resolution rows 2y - 1 .. 2y + 2 and columns 2x - 1 .. 2x + 2 (each cell
// limited to at most 1 unless the record is unlimited), the image's first and
// last row and column repeated
// at its borders.
void filterTileBand(const Record& k, const float kernel[16], math::Vec2u tileOrigin, math::Vec2u bandStart,
                    math::Vec2u bandEnd);

// Jarvis-Judice-Ninke error diffusion of rows [y0, y1) of `source` (values
// nominally 0..1) into `out` (alpha 255), the error state seeded from the two
// rows above so that bands need no communication.
void ditherRows(const ImageRgb& source, ImageRgba8& out, u32 y0, u32 y1);

// ---- the pipeline ------------------------------------------------------------

// Diffraction, bloom, sensor dirt in that order, each when the optics has it
// on and the call is given; nothing without sample counts.
void applyLensEffects(const Record& k, ImageFloat& x, ImageFloat& y, ImageFloat& z, const Tonemapping& tonemapper,
                      u32 threads, int steps);

// `linear` into `displayRgba8` through `displayRgb` (released afterwards) in
// the colour space ("linear" when toDisplay is asked and the display
// transform is off). A conversion that fails shows the linear values.
void writeDisplayImage(const Record& k, const String& colourSpace, const ImageRgb& linear, bool toDisplay);

// The whole post-process. False (logged, nothing written) when the render
// size is 0 or an array is missing or too small for it; true when it ran to
// the end (an abort stops the lens planes and the reconstruction early, the
// rest still runs on what they left).
bool run(const Record& k, bool useGpu, const String& colourSpace, const Tonemapping& tonemapper, bool lensEffects,
         bool denoise);

} // namespace ox::tovra::DenoisePipeline
