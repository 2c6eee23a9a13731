#pragma once
// TikiGuiding: what the Tiki learns from its own samples while it renders,
// under the four guiding switches of the solver options.
//
//   directionalGuiding  per guided light, a 512 x 512 grid over the light's
//                       emission positions (the disc over the scene that a
//                       light at infinity shines through) whose cells are
//                       drawn in proportion to how often they led to a
//                       contribution (TikiLightGuide);
//   dlGuiding/daGuiding per 8 x 8-pixel block, masks of the lights worth a
//                       light sample from the first surface (dl) or from
//                       deeper vertices (da); at most 64 lights
//                       (TikiBlockLights);
//   rrGuiding           per pixel, the depths at which paths contributed,
//                       turned into a roulette value per pixel.
//
// Workers count into their own grids (TikiGuideCounters, one per worker) and
// into the block records of the pixels they render; the render thread merges
// and rebuilds everything in update() between iterations, while every worker
// waits. Only the block records are written by several workers at once, so
// their fields are atomics; everything else has one writer at a time.

#include <atomic>
#include <memory>
#include <vector>

#include <ox/math.h>
#include <ox/pcg_rng.h>
#include <ox/types.h>

#include "engine/image/float_image.h"
#include "engine/runtime/vector.h"
#include "engine/sampling/distribution.h"
#include "engine/solvers/light_selection.h"

namespace ox::tovra {

class TikiGuiding;

// The emission grid: 512 x 512 cells; cell c has column c & 511, row c >> 9.
inline constexpr u32 kTikiGuideSide = 512;
inline constexpr u32 kTikiGuideCells = kTikiGuideSide * kTikiGuideSide;

// A light's flag word (LightRecord::objectFlags) bit that asks for an
// emission guide: the lights whose emitter reads a direction back into the
// square sample it drew it from, which the guide's grid covers.
inline constexpr u32 kTikiLightGuideFlag = kEmissionGuidable;

// One cell of a worker's grid or of the pyramid.
struct TikiGuideCell {
    float success = 0.0f; // the summed contributions of the samples drawn from the cell
    float samples = 0.0f; // the number of samples drawn from the cell
};

// A quadtree over the 512 x 512 grid, levels 0 (the root) to 9 (the grid);
// level L has 2^L x 2^L cells starting at cell (4^L - 1) / 3, row-major.
class TikiGuidePyramid {
public:
    static constexpr u32 kFinestLevel = 9;
    static constexpr u64 kCellCount = 349525; // (4^10 - 1) / 3
    // Fewer samples than this in a cell make its level too fine to trust.
    static constexpr float kMinSamples = 16.0f;

    static constexpr u64 levelStart(u32 level) { return ((u64(1) << (2 * level)) - 1) / 3; }
    static constexpr u32 levelSide(u32 level) { return u32(1) << level; }

    // Every cell zero; false when the storage cannot be had.
    bool create();
    TikiGuideCell& at(u32 level, u32 row, u32 column) { return cells[levelStart(level) + u64(row) * levelSide(level) + column]; }
    const TikiGuideCell& at(u32 level, u32 row, u32 column) const
    {
        return cells[levelStart(level) + u64(row) * levelSide(level) + column];
    }
    // Level 9 as it stands is summed into levels 8 down to 0 (both fields).
    void sumLevels();
    // The level to build a guide at: 9 when every level has at least 16
    // samples in each cell, else one above the first level (from 1) that has
    // a cell with fewer; -1 (no guide) when the root has fewer than 16 or
    // that first level is 1 or 2.
    int buildLevel() const;

    Vector<TikiGuideCell> cells;
};

// The emission guide of one light.
class TikiLightGuide {
public:
    // Builds the distribution over the 262,144 cells from the pyramid's cells
    // at `level` (0 to 9): a cell's weight blends 1 towards its success ratio
    // the finer the level, and is at least 1 / (level + 1)^2. The guide is
    // valid afterwards unless the storage could not be had.
    bool build(const TikiGuidePyramid& pyramid, u32 level);
    void invalidate() { valid = 0; }

    // The density of the light's emission point A, as the guide would draw
    // it, relative to a uniform choice of cell: the line from A through the
    // receiving point B meets the plane through the scene centre C facing A
    // at a point whose scaled (by s) position on the plane's unit disc gives
    // the cell. 1 when the guide is not valid or the geometry gives no point.
    double pdf(const math::Vec3d& lightPoint, const math::Vec3d& receiver, const math::Vec3d& centre,
               double scale) const;

    // The cell of the point (x, y) of the unit disc: the inverse of the
    // concentric square-to-disc map that turns the cell's (u, v) into the
    // emission position. Points off the disc fall into the nearest edge cell.
    static u32 cellOfDiscPoint(double x, double y);

    // The density of cell c (cell count x its probability; 0 when invalid).
    double cellDensity(u32 cell) const { return valid ? distribution.density(cell) : 0.0; }

    Distribution1D distribution;
    u8 valid = 0;
};

// The light statistics of one 8 x 8-pixel block. Bit j of a mask, and entry j
// of the counters, stand for light j of the scene's light list. Workers whose
// pixels share the block update it together, through the operations below;
// the render thread rewrites the active masks between iterations.
struct TikiBlockLights {
    static constexpr u32 kLights = 64;
    static constexpr u32 kCounterLimit = 65535;

    std::atomic<u32> dlCounters[kLights] = {}; // light samples tried from the first surface
    std::atomic<u32> daCounters[kLights] = {}; // light samples tried from deeper vertices
    std::atomic<u64> dlSeen{0};                // lights a camera path met from the first surface
    std::atomic<u64> daSeen{0};                // lights a camera path met from deeper vertices
    std::atomic<u64> dlActive{~u64(0)};        // lights light selection may choose from the first surface
    std::atomic<u64> daActive{~u64(0)};        // lights light selection may choose from deeper vertices
    std::atomic<float> daDistance{0.0f};       // the largest camera distance recorded

    // One more try of light j (ignored for j >= 64); a counter stops at 65535.
    void countDl(u32 light) { countUp(dlCounters, light); }
    void countDa(u32 light) { countUp(daCounters, light); }
    // Light j was met by a camera path (ignored for j >= 64).
    void markDlSeen(u32 light) { markSeen(dlSeen, light); }
    void markDaSeen(u32 light) { markSeen(daSeen, light); }
    // Raises the largest camera distance to d (a NaN is ignored).
    void raiseDaDistance(float d);

    u64 dlActiveMask() const { return dlActive.load(std::memory_order_relaxed); }
    u64 daActiveMask() const { return daActive.load(std::memory_order_relaxed); }

private:
    static void countUp(std::atomic<u32>* counters, u32 light);
    static void markSeen(std::atomic<u64>& mask, u32 light);
};

// One pixel's entry of the roulette image.
struct TikiRouletteEntry {
    float depthSum = 0.0f; // the recorded path depths, summed
    u16 count = 0;         // the number of recorded depths (at most 60,000)
    u8 value = 0;          // the pixel's roulette value (16 x the mean depth, at most 255)
    u8 spare = 0;
};

// What the guided choice of an emission position gave.
struct TikiEmissionDraw {
    double u = 0.0;   // the emission position's square coordinates, [0, 1)
    double v = 0.0;
    double pdf = 1.0; // relative to a uniform choice; 1 without a guide
    i32 guide = -1;   // the guide drawn from, -1 none
    u32 cell = 0;     // the cell of (u, v) when a guide took part
};

// A worker's guide counters: one grid per guide, zero at creation and summed
// over the whole render, and the guiding data of the sample it is taking.
// Only its worker writes it while the workers run.
class TikiGuideCounters {
public:
    static constexpr u16 kMaxRouletteCount = 60000;

    TikiGuideCounters() = default;
    // Leaves the guiding state it is registered with.
    ~TikiGuideCounters();
    TikiGuideCounters(const TikiGuideCounters&) = delete;
    TikiGuideCounters& operator=(const TikiGuideCounters&) = delete;

    // One zeroed grid per guide of `guiding`, registered there under the
    // worker's index (which setWorkerCount must have made room for). False,
    // with the counters empty and unregistered, when the index has no slot or
    // the grids cannot be had.
    bool create(TikiGuiding& guiding, u32 workerIndex);
    // Unregisters and frees the grids.
    void release();

    // ---- the sample-time steps of a worker -------------------------------------

    // A new sample at pixel (x, y): no guide cell, contribution 0, no
    // recorded depth; the pixel's roulette entry when the roulette image is on.
    void beginSample(u32 x, u32 y);

    // The emission position for a light path from light `lightIndex`: with a
    // valid guide, its cell drawn with `pick` (the light pick's remapped
    // number) and (a, b) placing the position inside the cell, the cell's
    // density as pdf; with a guide that is not valid yet, (a, b) itself with
    // pdf 1. Either way the cell is recorded for this sample and its sample
    // count raised. A light without a guide gives (a, b) and pdf 1, nothing
    // recorded.
    TikiEmissionDraw drawEmission(u32 lightIndex, double pick, double a, double b);

    // The sample's light path started from a guide: its recorded contribution
    // is raised to w (the largest weight the connections used).
    void raiseContribution(float w);
    // A camera vertex at `depth` contributed: the recorded depth is lowered
    // to it (only while the roulette image is on).
    void lowerPathDepth(i32 depth);

    // The end of the sample: the recorded contribution goes to the drawn
    // cell's success sum, and the recorded depth (if any) into the pixel's
    // roulette entry while its count is below 60,000.
    void finishSample();

    // ---- state --------------------------------------------------------------------

    TikiGuideCell* grid(u32 guide) { return guide < guideCount ? cells.data() + u64(guide) * kTikiGuideCells : nullptr; }
    const TikiGuideCell* grid(u32 guide) const
    {
        return guide < guideCount ? cells.data() + u64(guide) * kTikiGuideCells : nullptr;
    }

    TikiGuiding* guiding = nullptr;
    u32 workerIndex = 0;
    u32 guideCount = 0;
    Vector<TikiGuideCell> cells; // guideCount grids, one after the other

    // The current sample.
    i32 guideIndex = -1;
    u32 cell = 0;
    double guidePdf = 1.0;
    float contribution = 0.0f;
    TikiGuideCell* cellPointer = nullptr;
    TikiRouletteEntry* rouletteEntry = nullptr;
    i32 pathDepth = -1;

private:
    friend class TikiGuiding;
};

class TikiGuiding {
public:
    static constexpr u32 kDlMasks = 0x1;
    static constexpr u32 kDaMasks = 0x2;
    static constexpr u32 kRouletteImage = 0x10;

    TikiGuiding() = default;
    // The registered workers' counters are told the state is gone.
    ~TikiGuiding();
    TikiGuiding(const TikiGuiding&) = delete;
    TikiGuiding& operator=(const TikiGuiding&) = delete;

    // For a render of width x height over `lights`: one guide per light that
    // asks for one (directional), block records (dlg or dag, and at most 64
    // lights), the roulette image (roulette). The previous arrays go, and so
    // do the workers' registrations: their counters must be created again.
    // False when some storage could not be had; that part is then left off.
    bool setup(u32 width, u32 height, const SampledLights& lights, bool directional, bool dlg, bool dag,
               bool roulette);

    // Room for n workers' counters, none registered.
    void setWorkerCount(u32 n);

    // Between iterations (the render thread, workers waiting): the guides,
    // the block masks and the roulette image, from what the workers recorded.
    void update(PcgRng& stream, u32 iteration);
    void rebuildLightGuides();
    void updateBlockMasks(PcgRng& stream);
    void updateRouletteImage(u32 iteration);

    // The chance that a light not seen in a block stays active there, after
    // `tries` light samples of it in the block (neighbourSaw: a neighbouring
    // block's camera paths met it).
    static float keepChance(u32 tries, bool neighbourSaw);
    // The side of the pixel blocks the roulette image is averaged over at
    // `iteration`.
    static u32 rouletteBlockSize(u32 iteration);

    // The guide of light `lightIndex`, -1 when it has none.
    i32 guideIndexOf(u32 lightIndex) const
    {
        return lightIndex < lightGuide.size() ? lightGuide[lightIndex] : -1;
    }
    // The guide density of light `lightIndex`'s square sample (u, v) (the
    // pair its emitter draws a direction from, read back from a direction by
    // Emitter::directionSampleOf): what drawEmission's pdf is for a sample
    // in that cell; 1 for a light without a valid guide.
    double sampleDensity(u32 lightIndex, const math::Vec2d& sample) const;
    // The grid cell of a square sample (u, v).
    static u32 cellOfSample(const math::Vec2d& sample);
    // The block record of pixel (x, y), null without block records or outside.
    TikiBlockLights* blockAt(u32 x, u32 y) { return block(x >> 3, y >> 3); }
    // The record of block (bx, by) (pixels 8 bx to 8 bx + 7, 8 by to 8 by + 7),
    // null without block records or outside.
    TikiBlockLights* block(u32 bx, u32 by);
    // The roulette entry of pixel (x, y), null without the roulette image or outside.
    TikiRouletteEntry* rouletteAt(u32 x, u32 y);

    bool hasBlocks() const { return blocks != nullptr; }
    u64 blockCount() const { return blockCount_; }

    // The developer picture of the roulette image: width x height x 3 bytes,
    // each the sRGB encoding of min(value x 0.00625, 1).
    std::vector<u8> roulettePicture() const;

    std::vector<TikiLightGuide> guides;
    Vector<TikiRouletteEntry> roulette;          // width x height entries and four spare
    std::unique_ptr<TikiBlockLights[]> blocks;   // blocksPerRow x blockRows
    u32 blocksPerRow = 0;
    u32 width = 0;
    u32 height = 0;
    u32 lightCount = 0;
    u32 flags = 0;
    std::vector<TikiGuideCounters*> workers;     // by worker index; null until created
    std::vector<i32> lightGuide;                 // per light: its guide, -1 none
    u32 rouletteDumps = 0;                       // developer-mode updates of the roulette image

private:
    friend class TikiGuideCounters;
    void detachWorkers();

    u64 blockCount_ = 0;
    Vector<u8> keepTable_; // updateBlockMasks' answers per counter value
};

} // namespace ox::tovra
