// The Tiki's guiding state: the guide pyramid, emission guides built from the
// workers' grids, the block light masks, the roulette image and the workers'
// sample-time bookkeeping.

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/geometry/shading_frame.h"
#include "engine/sampling/concentric_disk.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_thread.h"

using ox::i32;
using ox::PcgRng;
using ox::u32;
using ox::u64;
using ox::u8;
using ox::math::Vec3d;
using ox::tovra::kTikiGuideCells;
using ox::tovra::kTikiGuideSide;
using ox::tovra::kTikiLightGuideFlag;
using ox::tovra::SampledLights;
using ox::tovra::LightRecord;
using ox::tovra::TikiBlockLights;
using ox::tovra::TikiEmissionDraw;
using ox::tovra::TikiGuideCell;
using ox::tovra::TikiGuideCounters;
using ox::tovra::TikiGuidePyramid;
using ox::tovra::TikiGuiding;
using ox::tovra::TikiLightGuide;
using ox::tovra::TikiRouletteEntry;
using ox::tovra::TikiThread;

namespace {

// A light list whose lights carry the given flag words.
struct Lights {
    explicit Lights(std::vector<u32> flagWords) : records(flagWords.size())
    {
        for (size_t i = 0; i < flagWords.size(); ++i) {
            records[i].objectFlags = flagWords[i];
            records[i].index = u32(i);
        }
    }
    SampledLights list() const { return {records.data(), records.size()}; }
    std::vector<LightRecord> records;
};

u32 cellOf(u32 row, u32 column) { return row * kTikiGuideSide + column; }

// The mean density of `count` cells from `first`. The distribution keeps its
// running sums in single precision, so one small cell near the end of the
// table is only known to a few per cent; a run of cells telescopes to two
// roundings.
double meanDensity(const TikiLightGuide& g, u32 first, u32 count)
{
    double sum = 0;
    for (u32 c = first; c < first + count; ++c)
        sum += g.cellDensity(c);
    return sum / count;
}

// A guiding state with one guided light and `workers` registered workers.
struct OneGuide {
    explicit OneGuide(u32 workerCount, bool roulette = false) : lights({kTikiLightGuideFlag}), counters(workerCount)
    {
        EXPECT_TRUE(guiding.setup(64, 32, lights.list(), true, false, false, roulette));
        guiding.setWorkerCount(workerCount);
        for (u32 i = 0; i < workerCount; ++i)
            EXPECT_TRUE(counters[i].create(guiding, i));
    }
    Lights lights;
    TikiGuiding guiding;
    std::vector<TikiGuideCounters> counters;
};

TEST(TikiGuidePyramid, LevelLayout)
{
    const struct {
        u32 level;
        u64 start;
    } table[] = {{0, 0}, {1, 1}, {2, 5}, {3, 21}, {4, 85}, {8, 21845}, {9, 87381}, {10, 349525}};
    for (const auto& row : table)
        EXPECT_EQ(TikiGuidePyramid::levelStart(row.level), row.start) << "level " << row.level;
    EXPECT_EQ(TikiGuidePyramid::kCellCount, TikiGuidePyramid::levelStart(10));
    EXPECT_EQ(TikiGuidePyramid::levelStart(9) + u64(kTikiGuideCells), TikiGuidePyramid::kCellCount);

    TikiGuidePyramid p;
    ASSERT_TRUE(p.create());
    ASSERT_EQ(p.cells.size(), TikiGuidePyramid::kCellCount);
    EXPECT_EQ(&p.at(3, 2, 5), &p.cells[21 + 2 * 8 + 5]);
    EXPECT_EQ(&p.at(9, 511, 511), &p.cells[TikiGuidePyramid::kCellCount - 1]);
}

TEST(TikiGuidePyramid, EachCellSumsItsFourChildren)
{
    TikiGuidePyramid p;
    ASSERT_TRUE(p.create());
    double total = 0;
    for (u32 r = 0; r < 512; ++r)
        for (u32 c = 0; c < 512; ++c) {
            TikiGuideCell& cell = p.at(9, r, c);
            cell.samples = float((r * 7 + c * 3) % 5);
            cell.success = cell.samples * 0.5f;
            total += cell.samples;
        }
    p.sumLevels();
    EXPECT_DOUBLE_EQ(double(p.cells[0].samples), total);
    EXPECT_DOUBLE_EQ(double(p.cells[0].success), total * 0.5);
    const struct {
        u32 level, row, column;
    } probes[] = {{8, 0, 0}, {8, 255, 17}, {5, 31, 2}, {1, 1, 0}};
    for (const auto& q : probes) {
        const TikiGuideCell& parent = p.at(q.level, q.row, q.column);
        float s = 0;
        for (u32 dr = 0; dr < 2; ++dr)
            for (u32 dc = 0; dc < 2; ++dc)
                s += p.at(q.level + 1, 2 * q.row + dr, 2 * q.column + dc).samples;
        EXPECT_EQ(parent.samples, s) << "level " << q.level;
    }
    // A level-3 cell covers a 64 x 64 square of the grid.
    double square = 0;
    for (u32 r = 64; r < 128; ++r)
        for (u32 c = 128; c < 192; ++c)
            square += p.at(9, r, c).samples;
    EXPECT_DOUBLE_EQ(double(p.at(3, 1, 2).samples), square);
}

// Fills level 9 with `samples` in one cell of every 2^(9-L) x 2^(9-L) square.
void onePerSquare(TikiGuidePyramid& p, u32 level, float samples)
{
    const u32 step = 1u << (9 - level);
    for (u32 r = 0; r < 512; r += step)
        for (u32 c = 0; c < 512; c += step)
            p.at(9, r, c).samples = samples;
}

TEST(TikiGuidePyramid, BuildLevelFromTheSampleCounts)
{
    struct Case {
        const char* what;
        void (*fill)(TikiGuidePyramid&);
        int level;
    };
    const Case cases[] = {
        {"no samples", [](TikiGuidePyramid&) {}, -1},
        {"root with 15 samples", [](TikiGuidePyramid& p) { p.at(9, 3, 3).samples = 15; }, -1},
        {"root with 16, one level-1 cell", [](TikiGuidePyramid& p) { p.at(9, 3, 3).samples = 16; }, -1},
        {"every level-1 cell, not level 2", [](TikiGuidePyramid& p) { onePerSquare(p, 1, 16); }, -1},
        {"every level-2 cell, not level 3", [](TikiGuidePyramid& p) { onePerSquare(p, 2, 16); }, 2},
        {"every level-5 cell, not level 6", [](TikiGuidePyramid& p) { onePerSquare(p, 5, 16); }, 5},
        {"every level-8 cell, not level 9", [](TikiGuidePyramid& p) { onePerSquare(p, 8, 16); }, 8},
        {"every cell", [](TikiGuidePyramid& p) { onePerSquare(p, 9, 16); }, 9},
        {"every cell but one", [](TikiGuidePyramid& p) {
             onePerSquare(p, 9, 16);
             p.at(9, 100, 200).samples = 15;
         }, 8},
    };
    for (const Case& c : cases) {
        TikiGuidePyramid p;
        ASSERT_TRUE(p.create());
        c.fill(p);
        p.sumLevels();
        EXPECT_EQ(p.buildLevel(), c.level) << c.what;
    }
}

TEST(TikiLightGuide, WeightsBlendTowardsTheSuccessRatio)
{
    struct Case {
        u32 level;
        float ratio;
        double weight; // relative to the weight of a cell with ratio 1
    };
    // Level 0: one cell, every weight 1. Level 9: the ratio, at least 0.01.
    // Level 2: 1 - 2/9 + ratio x 2/9, between 7/9 and 1.
    const Case cases[] = {{9, 0.0f, 0.01}, {9, 0.25f, 0.25}, {9, 0.005f, 0.01},
                          {2, 0.0f, 7.0 / 9.0}, {2, 0.5f, 8.0 / 9.0}, {5, 0.0f, 4.0 / 9.0}};
    for (const Case& c : cases) {
        TikiGuidePyramid p;
        ASSERT_TRUE(p.create());
        const u32 side = 1u << c.level;
        for (u32 r = 0; r < side; ++r)
            for (u32 col = 0; col < side; ++col) {
                TikiGuideCell& cell = p.at(c.level, r, col);
                cell.samples = 100;
                // Cell (0, 0) succeeds always, the others at the case's ratio.
                cell.success = (r == 0 && col == 0) ? 100.0f : 100.0f * c.ratio;
            }
        TikiLightGuide g;
        ASSERT_TRUE(g.build(p, c.level));
        ASSERT_TRUE(g.valid);
        // Pyramid cell (0, 0) covers the first `width` cells of the first rows;
        // the last row lies under other cells.
        const u32 width = 512u >> c.level;
        const double top = meanDensity(g, 0, width);
        const double other = meanDensity(g, cellOf(511, 0), 512);
        EXPECT_NEAR(other / top, c.weight, 1e-3) << "level " << c.level << " ratio " << c.ratio;
        // Every grid cell under one pyramid cell shares its density.
        EXPECT_NEAR(meanDensity(g, cellOf(width - 1, 0), width), top, top * 1e-3);
    }
    TikiGuidePyramid p;
    ASSERT_TRUE(p.create());
    p.at(0, 0, 0) = {0.0f, 20.0f};
    TikiLightGuide g;
    ASSERT_TRUE(g.build(p, 0));
    for (u32 c : {0u, 77u, kTikiGuideCells - 1})
        EXPECT_NEAR(g.cellDensity(c), 1.0, 1e-6);
}

TEST(TikiGuiding, GuideFromMergedWorkersSamplesItsQuadrant)
{
    OneGuide s(3);
    // Every cell has 16 samples over the three workers (5 + 5 + 6), so the
    // guide is built at level 9; only the top-left quadrant succeeds.
    const float perWorker[3] = {5, 5, 6};
    for (u32 w = 0; w < 3; ++w) {
        TikiGuideCell* grid = s.counters[w].grid(0);
        ASSERT_NE(grid, nullptr);
        for (u32 c = 0; c < kTikiGuideCells; ++c) {
            grid[c].samples = perWorker[w];
            const bool inQuadrant = (c & 511) < 256 && (c >> 9) < 256;
            grid[c].success = inQuadrant ? perWorker[w] : 0.0f;
        }
    }
    s.guiding.rebuildLightGuides();
    const TikiLightGuide& g = s.guiding.guides[0];
    ASSERT_TRUE(g.valid);

    // Weights 1 inside, 0.01 outside.
    const double mass = 65536.0 + 196608.0 * 0.01;
    const double inside = 262144.0 / mass, outside = 0.01 * 262144.0 / mass;
    EXPECT_NEAR(meanDensity(g, cellOf(10, 0), 256), inside, inside * 1e-3);
    EXPECT_NEAR(meanDensity(g, cellOf(255, 0), 256), inside, inside * 1e-3);
    EXPECT_NEAR(g.cellDensity(cellOf(3, 7)), inside, inside * 1e-2);
    EXPECT_NEAR(meanDensity(g, cellOf(10, 256), 256), outside, outside * 1e-2);
    EXPECT_NEAR(meanDensity(g, cellOf(400, 0), 512), outside, outside * 1e-2);

    // The density integrates to 1 over the cells.
    double integral = 0;
    for (u32 c = 0; c < kTikiGuideCells; ++c)
        integral += g.cellDensity(c);
    EXPECT_NEAR(integral / kTikiGuideCells, 1.0, 1e-5);

    // Drawing: stratified pick numbers land in the quadrant in proportion to
    // its mass, each with the density of its cell.
    TikiGuideCounters& worker = s.counters[0];
    const u32 n = 20000;
    u32 hits = 0;
    for (u32 i = 0; i < n; ++i) {
        worker.beginSample(0, 0);
        const TikiEmissionDraw d = worker.drawEmission(0, (i + 0.5) / n, 0.25, 0.75);
        ASSERT_EQ(d.guide, 0);
        const u32 column = d.cell & 511, row = d.cell >> 9;
        EXPECT_DOUBLE_EQ(d.u, (column + 0.25) / 512.0);
        EXPECT_DOUBLE_EQ(d.v, (row + 0.75) / 512.0);
        EXPECT_DOUBLE_EQ(d.pdf, g.cellDensity(d.cell));
        hits += column < 256 && row < 256 ? 1 : 0;
        worker.finishSample();
    }
    EXPECT_NEAR(double(hits) / n, 65536.0 / mass, 2e-3);
}

TEST(TikiGuiding, GuideWithoutEnoughSamplesIsUniform)
{
    OneGuide s(2);
    // 15 samples in all: not valid.
    s.counters[0].grid(0)[cellOf(7, 9)].samples = 8;
    s.counters[1].grid(0)[cellOf(300, 2)].samples = 7;
    s.guiding.rebuildLightGuides();
    const TikiLightGuide& g = s.guiding.guides[0];
    EXPECT_FALSE(g.valid);
    EXPECT_EQ(g.pdf(Vec3d(0, 0, 10), Vec3d(0.1, 0.2, 0), Vec3d(0, 0, 0), 1.0), 1.0);

    // The emission position is the light pair itself, pdf 1, and the cell it
    // falls in counts one more sample.
    TikiGuideCounters& w = s.counters[1];
    w.beginSample(3, 4);
    const TikiEmissionDraw d = w.drawEmission(0, 0.3, 0.5, 0.125);
    EXPECT_EQ(d.u, 0.5);
    EXPECT_EQ(d.v, 0.125);
    EXPECT_EQ(d.pdf, 1.0);
    EXPECT_EQ(d.guide, 0);
    EXPECT_EQ(d.cell, cellOf(64, 256));
    EXPECT_EQ(w.grid(0)[cellOf(64, 256)].samples, 1.0f);
    // A pair at the far edge stays on the grid.
    w.beginSample(3, 4);
    EXPECT_EQ(w.drawEmission(0, 0.3, 1.0, 1.0).cell, kTikiGuideCells - 1);
}

TEST(TikiGuiding, GuideWithSamplesButNoSuccessesIsUniform)
{
    OneGuide s(1);
    for (u32 c = 0; c < kTikiGuideCells; ++c)
        s.counters[0].grid(0)[c].samples = 20;
    s.guiding.rebuildLightGuides();
    const TikiLightGuide& g = s.guiding.guides[0];
    ASSERT_TRUE(g.valid);
    for (u32 row : {0u, 100u, 511u})
        EXPECT_NEAR(meanDensity(g, cellOf(row, 0), 512), 1.0, 1e-3) << "row " << row;
}

TEST(TikiLightGuide, CellOfDiscPointInvertsTheConcentricMap)
{
    for (u32 row = 3; row < 512; row += 37)
        for (u32 column = 1; column < 512; column += 29) {
            const double u = (column + 0.5) / 512.0, v = (row + 0.5) / 512.0;
            const ox::math::Vec2d p = ox::tovra::concentricDiskMap(u, v);
            EXPECT_EQ(TikiLightGuide::cellOfDiscPoint(p.x, p.y), cellOf(row, column))
                << "row " << row << " column " << column;
        }
    // The centre, and points off the disc, on the grid's edge.
    EXPECT_EQ(TikiLightGuide::cellOfDiscPoint(0, 0), cellOf(256, 256));
    EXPECT_EQ(TikiLightGuide::cellOfDiscPoint(5, 0), cellOf(256, 511));
    EXPECT_EQ(TikiLightGuide::cellOfDiscPoint(0, -5), cellOf(0, 256));
    EXPECT_LT(TikiLightGuide::cellOfDiscPoint(-3, 3), kTikiGuideCells);
}

TEST(TikiLightGuide, PdfFindsTheCellThroughTheSceneDisc)
{
    // All weight in one cell at level 9.
    TikiGuidePyramid p;
    ASSERT_TRUE(p.create());
    const u32 row = 137, column = 402;
    for (u32 c = 0; c < kTikiGuideCells; ++c)
        p.cells[TikiGuidePyramid::levelStart(9) + c] = {c == cellOf(row, column) ? 20.0f : 0.0f, 20.0f};
    TikiLightGuide g;
    ASSERT_TRUE(g.build(p, 9));
    const double peak = g.cellDensity(cellOf(row, column));
    ASSERT_GT(peak, 50.0);

    const Vec3d centre(1.0, -2.0, 3.5);
    const double radius = 4.0, scale = 1.0 / radius;
    const Vec3d toLight = ox::math::normalize(Vec3d(0.3, 0.9, -0.2));
    const Vec3d a = centre + toLight * 1000.0;
    const Vec3d n = ox::math::normalize(centre - a);
    const ox::tovra::ShadingFrame f =
        ox::tovra::ShadingFrame::fromNormal(ox::math::Vec3f(float(n.x), float(n.y), float(n.z)));
    const Vec3d t(f.tangent.x, f.tangent.y, f.tangent.z), b(f.bitangent.x, f.bitangent.y, f.bitangent.z);
    const ox::math::Vec2d disc = ox::tovra::concentricDiskMap((column + 0.5) / 512.0, (row + 0.5) / 512.0);
    const Vec3d onPlane = centre + (t * disc.x + b * disc.y) * radius;

    // The receiving point on the plane, before it and beyond it.
    for (double k : {1.0, 0.4, 1.7}) {
        const Vec3d receiver = a + (onPlane - a) * k;
        EXPECT_NEAR(g.pdf(a, receiver, centre, scale), peak, peak * 1e-9) << "k " << k;
    }
    // A neighbouring cell has the floor weight.
    const ox::math::Vec2d next = ox::tovra::concentricDiskMap((column + 1.5) / 512.0, (row + 0.5) / 512.0);
    EXPECT_LT(g.pdf(a, centre + (t * next.x + b * next.y) * radius, centre, scale), peak * 0.02);
    // A receiver at the light point gives no line, hence no cell.
    EXPECT_EQ(g.pdf(a, a, centre, scale), 1.0);

    // Through the guiding state: the light's own guide, 1 for a light without.
    Lights lights({0, kTikiLightGuideFlag});
    TikiGuiding state;
    ASSERT_TRUE(state.setup(8, 8, lights.list(), true, false, false, false));
    state.guides[0] = std::move(g);
    const ox::math::Vec2d inCell((column + 0.25) / 512.0, (row + 0.75) / 512.0);
    EXPECT_EQ(TikiGuiding::cellOfSample(inCell), cellOf(row, column));
    EXPECT_NEAR(state.sampleDensity(1, inCell), peak, peak * 1e-9);
    EXPECT_EQ(state.sampleDensity(0, inCell), 1.0);
    EXPECT_EQ(state.sampleDensity(5, inCell), 1.0);
    state.guides[0].invalidate();
    EXPECT_EQ(state.sampleDensity(1, inCell), 1.0);
}

TEST(TikiGuiding, SetupGuidesOnlyFlaggedLights)
{
    Lights lights({0, kTikiLightGuideFlag, 0x4, kTikiLightGuideFlag | 0x2});
    TikiGuiding g;
    ASSERT_TRUE(g.setup(10, 10, lights.list(), true, false, false, false));
    EXPECT_EQ(g.guides.size(), 2u);
    const i32 expected[] = {-1, 0, -1, 1};
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(g.guideIndexOf(k), expected[k]) << "light " << k;
    EXPECT_EQ(g.guideIndexOf(99), -1);
    EXPECT_EQ(g.lightCount, 4u);
    EXPECT_EQ(g.flags, 0u);
    EXPECT_EQ(g.rouletteAt(0, 0), nullptr);

    ASSERT_TRUE(g.setup(10, 10, lights.list(), false, false, false, true));
    EXPECT_TRUE(g.guides.empty());
    EXPECT_EQ(g.guideIndexOf(1), -1);
    EXPECT_EQ(g.flags, TikiGuiding::kRouletteImage);
    EXPECT_EQ(g.roulette.size(), 104u) << "four spare entries";
    ASSERT_NE(g.rouletteAt(9, 9), nullptr);
    EXPECT_EQ(g.rouletteAt(10, 0), nullptr);
}

TEST(TikiGuiding, BlockRecordCount)
{
    const struct {
        u32 w, h, perRow, rows;
    } table[] = {{1920, 1080, 241, 136}, {8, 8, 2, 2}, {16, 9, 3, 2}, {7, 7, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}};
    Lights lights({0, 0, 0});
    for (const auto& row : table) {
        TikiGuiding g;
        ASSERT_TRUE(g.setup(row.w, row.h, lights.list(), false, true, false, false));
        EXPECT_EQ(g.blocksPerRow, row.perRow) << row.w << " x " << row.h;
        EXPECT_EQ(g.blockCount(), u64(row.perRow) * row.rows) << row.w << " x " << row.h;
        EXPECT_EQ(g.flags, TikiGuiding::kDlMasks);
    }
    TikiGuiding g;
    ASSERT_TRUE(g.setup(20, 20, lights.list(), false, false, true, false));
    EXPECT_EQ(g.flags, TikiGuiding::kDaMasks);
    EXPECT_EQ(g.blockAt(0, 0), &g.blocks[0]);
    EXPECT_EQ(g.blockAt(19, 9), &g.blocks[1 * 3 + 2]);
    EXPECT_EQ(g.blockAt(24, 0), nullptr);
    EXPECT_EQ(g.blockAt(0, 24), nullptr);
}

TEST(TikiGuiding, NoBlockRecordsBeyond64Lights)
{
    for (u32 n : {64u, 65u, 200u}) {
        Lights lights(std::vector<u32>(n, 0));
        TikiGuiding g;
        ASSERT_TRUE(g.setup(32, 32, lights.list(), false, true, true, false));
        EXPECT_EQ(g.hasBlocks(), n <= 64) << n << " lights";
        EXPECT_EQ(g.blockAt(0, 0) != nullptr, n <= 64);
        EXPECT_EQ(g.flags, n <= 64 ? (TikiGuiding::kDlMasks | TikiGuiding::kDaMasks) : 0u);
        PcgRng stream;
        g.updateBlockMasks(stream); // nothing to update, no fault
    }
}

TEST(TikiBlockLights, StartsAllActiveAndCountsAtomically)
{
    TikiBlockLights b;
    EXPECT_EQ(b.dlActiveMask(), ~u64(0));
    EXPECT_EQ(b.daActiveMask(), ~u64(0));
    EXPECT_EQ(b.dlSeen.load(), 0u);
    EXPECT_EQ(b.dlCounters[63].load(), 0u);
    b.countDl(5);
    b.countDl(5);
    b.countDa(63);
    b.countDa(64); // no such light
    EXPECT_EQ(b.dlCounters[5].load(), 2u);
    EXPECT_EQ(b.daCounters[63].load(), 1u);
    b.daCounters[1].store(65534);
    b.countDa(1);
    b.countDa(1);
    EXPECT_EQ(b.daCounters[1].load(), 65535u) << "counters stop at 65535";
    b.markDlSeen(3);
    b.markDaSeen(63);
    b.markDaSeen(70);
    EXPECT_EQ(b.dlSeen.load(), u64(1) << 3);
    EXPECT_EQ(b.daSeen.load(), u64(1) << 63);
    b.raiseDaDistance(2.5f);
    b.raiseDaDistance(1.0f);
    b.raiseDaDistance(std::nanf(""));
    EXPECT_EQ(b.daDistance.load(), 2.5f);
}

TEST(TikiBlockLights, WorkersSharingABlockLoseNoUpdate)
{
    // Four workers whose pixels share one block: every count, seen bit and
    // distance arrives, and the counter that overflows stops at its limit.
    TikiBlockLights b;
    std::vector<std::thread> workers;
    for (u32 t = 0; t < 4; ++t)
        workers.emplace_back([&b, t] {
            for (u32 i = 0; i < 5000; ++i) {
                b.countDl(7);
                b.countDa(t);
                b.markDlSeen(t * 10 + (i & 1));
                b.raiseDaDistance(float(t * 5000 + i));
            }
            for (u32 i = 0; i < 20000; ++i)
                b.countDa(40);
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(b.dlCounters[7].load(), 20000u);
    for (u32 t = 0; t < 4; ++t)
        EXPECT_EQ(b.daCounters[t].load(), 5000u);
    EXPECT_EQ(b.daCounters[40].load(), 65535u);
    u64 seen = 0;
    for (u32 t = 0; t < 4; ++t)
        seen |= (u64(3) << (t * 10));
    EXPECT_EQ(b.dlSeen.load(), seen);
    EXPECT_EQ(b.daDistance.load(), 19999.0f);
}

TEST(TikiGuiding, KeepChanceTable)
{
    const struct {
        u32 tries;
        bool neighbour;
        float chance;
    } table[] = {{0, false, 1.0f},     {511, false, 1.0f},    {512, false, 0.75f},  {1024, false, 0.625f},
                 {2048, false, 0.5f},  {2048, true, 0.5f},    {4096, false, 0.375f}, {4096, true, 0.5f},
                 {16384, false, 0.125f}, {16384, true, 0.25f}, {65535, false, 0.0625f}, {65535, true, 0.1875f}};
    for (const auto& row : table)
        EXPECT_NEAR(TikiGuiding::keepChance(row.tries, row.neighbour), row.chance, 2e-6)
            << row.tries << " tries, neighbour " << row.neighbour;
}

// u of the next block-mask update from this stream.
float nextMaskNumber(PcgRng stream) { return float(double(stream.uniformUInt()) * 0x1p-32); }

TEST(TikiGuiding, BlockMasksUpdateFromSeenMasksAndCounters)
{
    // 40 x 40 pixels: 6 x 6 blocks; block (2, 2) is inside, (0, 3) on an edge.
    Lights lights(std::vector<u32>(10, 0));
    const u32 tries[10] = {0, 511, 512, 1024, 2048, 4096, 16384, 65535, 65535, 65535};
    u32 seeds = 0;
    for (u64 seed = 1; seed < 400 && seeds < 6; ++seed) {
        PcgRng stream(seed, seed * 977);
        const float u = nextMaskNumber(stream);
        TikiGuiding g;
        ASSERT_TRUE(g.setup(40, 40, lights.list(), false, true, true, false));
        ASSERT_EQ(g.blocksPerRow, 6u);
        TikiBlockLights& inner = g.blocks[2 * 6 + 2];
        TikiBlockLights& edge = g.blocks[3 * 6 + 0];
        for (u32 j = 0; j < 10; ++j) {
            inner.dlCounters[j].store(tries[j]);
            inner.daCounters[j].store(tries[j]);
            edge.dlCounters[j].store(tries[j]);
        }
        inner.dlSeen.store(u64(1) << 9); // seen here: always active
        g.blocks[1 * 6 + 3].dlSeen.store(u64(1) << 8); // a neighbour of inner saw light 8
        g.blocks[4 * 6 + 4].daSeen.store(u64(1) << 6); // not a neighbour of inner
        g.updateBlockMasks(stream);
        EXPECT_EQ(stream.state, [&] {
            PcgRng again(seed, seed * 977);
            again.uniformUInt();
            return again.state;
        }()) << "one number per update";

        u64 innerDl = u64(1) << 9, innerDa = 0, edgeDl = 0;
        for (u32 j = 0; j < 10; ++j) {
            const bool neighbour = j == 8;
            if (u <= TikiGuiding::keepChance(tries[j], neighbour))
                innerDl |= u64(1) << j;
            if (u <= TikiGuiding::keepChance(tries[j], false))
                innerDa |= u64(1) << j;
            // An edge block takes every light as seen by a neighbour.
            if (u <= TikiGuiding::keepChance(tries[j], true))
                edgeDl |= u64(1) << j;
        }
        EXPECT_EQ(inner.dlActiveMask(), innerDl) << "u " << u;
        EXPECT_EQ(inner.daActiveMask(), innerDa) << "u " << u;
        EXPECT_EQ(edge.dlActiveMask(), edgeDl) << "u " << u;
        // Lights past the light count never become active; seen masks stay.
        EXPECT_EQ(g.blocks[0].dlActiveMask(), (u64(1) << 10) - 1);
        EXPECT_EQ(inner.dlSeen.load(), u64(1) << 9);
        // Keep only seeds whose u separates some of the chances.
        if (u > 0.0625f && u < 0.75f)
            ++seeds;
    }
    EXPECT_GE(seeds, 6u);
}

TEST(TikiGuiding, RouletteBlockSizeByIteration)
{
    const struct {
        u32 iteration, size;
    } table[] = {{16, 8}, {64, 8}, {80, 4}, {256, 4}, {272, 2}, {1008, 2}, {1024, 1}, {4096, 1}};
    for (const auto& row : table)
        EXPECT_EQ(TikiGuiding::rouletteBlockSize(row.iteration), row.size) << row.iteration;
}

struct RouletteImage {
    RouletteImage(u32 w, u32 h) : lights({})
    {
        EXPECT_TRUE(g.setup(w, h, lights.list(), false, false, false, true));
    }
    TikiRouletteEntry& at(u32 x, u32 y) { return *g.rouletteAt(x, y); }
    Lights lights;
    TikiGuiding g;
};

TEST(TikiGuiding, RouletteImageFromBlockMeans)
{
    // 16 x 12 at iteration 32: 8 x 8 blocks over 16 x 8 pixels (2 x 1 blocks);
    // the last four rows are never written.
    RouletteImage r(16, 12);
    // Block 0: two pixels with mean depths 2 and 4 (mean 3); one with a
    // subnormal depth sum counts with depth 0 -> s = 6, k = 3, mean 2.
    r.at(1, 1) = {4.0f, 2, 0, 0};
    r.at(5, 6) = {12.0f, 3, 0, 0};
    r.at(7, 0) = {std::numeric_limits<float>::min() / 4, 1, 0, 0};
    // Block 1: one pixel, mean depth 20 -> 320, capped at 255.
    r.at(12, 3) = {60.0f, 3, 0, 0};
    r.at(3, 10) = {5.0f, 1, 77, 0}; // below the whole blocks

    for (u32 it : {0u, 15u, 33u}) {
        r.g.updateRouletteImage(it);
        EXPECT_EQ(r.at(0, 0).value, 0) << "iteration " << it << " does not update";
    }

    r.g.updateRouletteImage(32);
    // Block means A = (2, 20); both blocks see both values in their 3 x 3
    // window, so the median is (2 + 20) / 2 = 11 -> 176 everywhere.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
            EXPECT_EQ(r.at(x, y).value, 176) << x << ", " << y;
    EXPECT_EQ(r.at(3, 10).value, 77);
    EXPECT_EQ(r.at(3, 11).value, 0);
    EXPECT_EQ(r.at(12, 3).count, 3) << "counts are kept";
}

TEST(TikiGuiding, RouletteImageKeepsBlockValuesWhereTheMedianIsZero)
{
    // 32 x 8 at iteration 16: 4 x 1 blocks; only block 1 has depths, so the
    // block means are (0, 5, 0, 0) and their medians (2.5, 0, 0, 0).
    RouletteImage r(32, 8);
    r.at(9, 2) = {10.0f, 2, 0, 0};
    r.at(31, 0).value = 9;
    r.g.updateRouletteImage(16);
    EXPECT_EQ(r.at(0, 0).value, 40) << "median 2.5 x 16";
    EXPECT_EQ(r.at(8, 0).value, 80) << "median 0: the block's own value, 16 x 5";
    EXPECT_EQ(r.at(15, 7).value, 80);
    EXPECT_EQ(r.at(31, 0).value, 9) << "an empty block with median 0 keeps its values";
    EXPECT_EQ(r.at(16, 0).value, 0);
}

TEST(TikiGuiding, RouletteSinglePixelBlocksAndPicture)
{
    RouletteImage r(3, 3);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 3; ++x)
            r.at(x, y) = {float(x + 3 * y + 1), 1, 0, 0};
    r.g.updateRouletteImage(1024);
    // Each pixel its own block; the median of the middle window is 5.
    EXPECT_EQ(r.at(1, 1).value, 80);
    // Corner (0, 0): window {1, 2, 4, 5} -> 3.
    EXPECT_EQ(r.at(0, 0).value, 48);

    const std::vector<u8> rgb = r.g.roulettePicture();
    ASSERT_EQ(rgb.size(), 27u);
    // 80 x 0.00625 = 0.5 -> sRGB 0.7354 -> 188.
    EXPECT_EQ(rgb[3 * 4], 188);
    EXPECT_EQ(rgb[3 * 4 + 1], rgb[3 * 4 + 2]);
}

TEST(TikiGuideCounters, SampleTimeBookkeeping)
{
    OneGuide s(2, true);
    TikiGuideCounters& w = s.counters[1];
    ASSERT_EQ(w.guideCount, 1u);

    // A sample whose light path started from the guide: the largest weight
    // goes to the cell's success sum, the smallest depth to the pixel.
    w.beginSample(5, 6);
    EXPECT_EQ(w.rouletteEntry, s.guiding.rouletteAt(5, 6));
    const TikiEmissionDraw d = w.drawEmission(0, 0.5, 0.1, 0.2);
    w.raiseContribution(0.25f);
    w.raiseContribution(0.75f);
    w.raiseContribution(0.5f);
    w.lowerPathDepth(4);
    w.lowerPathDepth(2);
    w.lowerPathDepth(3);
    w.finishSample();
    EXPECT_EQ(w.grid(0)[d.cell].samples, 1.0f);
    EXPECT_EQ(w.grid(0)[d.cell].success, 0.75f);
    EXPECT_EQ(s.guiding.rouletteAt(5, 6)->count, 1);
    EXPECT_EQ(s.guiding.rouletteAt(5, 6)->depthSum, 2.0f);
    EXPECT_EQ(s.counters[0].grid(0)[d.cell].samples, 0.0f) << "other workers' grids untouched";

    // A sample from a light without a guide records nothing, and a sample
    // with no contributing depth leaves the roulette entry alone.
    w.beginSample(5, 6);
    const TikiEmissionDraw plain = w.drawEmission(7, 0.5, 0.1, 0.2);
    EXPECT_EQ(plain.guide, -1);
    EXPECT_EQ(plain.pdf, 1.0);
    EXPECT_EQ(plain.u, 0.1);
    w.raiseContribution(1.0f);
    w.finishSample();
    EXPECT_EQ(s.guiding.rouletteAt(5, 6)->count, 1);

    // The count stops at 60,000.
    s.guiding.rouletteAt(0, 0)->count = 59999;
    for (int i = 0; i < 3; ++i) {
        w.beginSample(0, 0);
        w.lowerPathDepth(1);
        w.finishSample();
    }
    EXPECT_EQ(s.guiding.rouletteAt(0, 0)->count, 60000);
    EXPECT_EQ(s.guiding.rouletteAt(0, 0)->depthSum, 1.0f);
}

TEST(TikiGuideCounters, DepthsAreRecordedOnlyWithTheRouletteImage)
{
    OneGuide s(1, false);
    TikiGuideCounters& w = s.counters[0];
    w.beginSample(0, 0);
    EXPECT_EQ(w.rouletteEntry, nullptr);
    w.lowerPathDepth(3);
    EXPECT_EQ(w.pathDepth, -1);
    w.finishSample();
}

TEST(TikiGuideCounters, RegistrationOutlivesEitherSide)
{
    Lights lights({kTikiLightGuideFlag, kTikiLightGuideFlag});
    {
        TikiGuiding g;
        ASSERT_TRUE(g.setup(8, 8, lights.list(), true, false, false, true));
        g.setWorkerCount(2);
        TikiGuideCounters late;
        EXPECT_FALSE(late.create(g, 2)) << "no slot for worker 2";
        {
            TikiGuideCounters early;
            ASSERT_TRUE(early.create(g, 0));
            EXPECT_EQ(early.guideCount, 2u);
            EXPECT_EQ(g.workers[0], &early);
        }
        EXPECT_EQ(g.workers[0], nullptr) << "a destroyed worker leaves its slot";
        g.rebuildLightGuides();
    }
    // The guiding state goes first: its workers are told.
    auto counters = std::make_unique<TikiGuideCounters>();
    {
        TikiGuiding g;
        ASSERT_TRUE(g.setup(8, 8, lights.list(), true, false, false, false));
        g.setWorkerCount(1);
        ASSERT_TRUE(counters->create(g, 0));
        // A new set-up drops the registration: the grids no longer fit.
        ASSERT_TRUE(g.setup(8, 8, lights.list(), false, false, false, false));
        EXPECT_EQ(counters->guiding, nullptr);
        EXPECT_EQ(g.workers[0], nullptr);
        g.setWorkerCount(1);
        ASSERT_TRUE(counters->create(g, 0));
        EXPECT_EQ(counters->guideCount, 0u);
    }
    EXPECT_EQ(counters->guiding, nullptr);
    counters->beginSample(0, 0);
    EXPECT_EQ(counters->drawEmission(0, 0.5, 0.5, 0.5).guide, -1);
    counters.reset();
}

TEST(TikiGuideCounters, EveryTikiWorkerHasItsCounters)
{
    TikiThread* threads = TikiThread::createArray(2);
    ASSERT_NE(threads, nullptr);
    OneGuide s(0);
    s.guiding.setWorkerCount(2);
    for (u32 i = 0; i < 2; ++i)
        ASSERT_TRUE(threads[i].guideCounters.create(s.guiding, i));
    threads[1].guideCounters.grid(0)[0] = {1.0f, 1.0f};
    EXPECT_EQ(s.guiding.workers[1], &threads[1].guideCounters);
    TikiThread::destroyArray(threads, 2);
    EXPECT_EQ(s.guiding.workers[0], nullptr);
    EXPECT_EQ(s.guiding.workers[1], nullptr);
}

TEST(TikiGuiding, UpdateRunsEveryStep)
{
    Lights lights({kTikiLightGuideFlag, 0});
    TikiGuiding g;
    ASSERT_TRUE(g.setup(16, 16, lights.list(), true, true, true, true));
    g.setWorkerCount(1);
    TikiGuideCounters w;
    ASSERT_TRUE(w.create(g, 0));
    for (u32 c = 0; c < kTikiGuideCells; ++c)
        w.grid(0)[c] = {c < kTikiGuideCells / 2 ? 16.0f : 0.0f, 16.0f};
    g.rouletteAt(0, 0)[0] = {3.0f, 1, 0, 0};
    g.blocks[0].dlActive.store(0);
    PcgRng stream;
    const u64 before = stream.state;
    g.update(stream, 16);
    EXPECT_TRUE(g.guides[0].valid);
    EXPECT_GT(g.guides[0].cellDensity(0), 1.5);
    EXPECT_NE(stream.state, before);
    EXPECT_EQ(g.blocks[0].dlActiveMask(), 3u);
    EXPECT_EQ(g.rouletteAt(0, 0)->value, 48);
}

// The camera path's guiding hooks as the driver installs them: a surface
// vertex takes its block's record with "dlGuiding", a first vertex raises its
// block's camera distance with "daGuiding", and an emitter met from a vertex
// marks the light seen in that vertex's record, on the side of the vertex's
// depth.
TEST(TikiGuiding, CameraPathHooksFillTheBlockRecords)
{
    struct Case {
        bool dl, da, direct;
        bool storesBlock;
        float distance; // the block's camera distance afterwards
    } table[] = {
        {true, false, true, true, 0.0f},   {true, false, false, true, 0.0f}, {false, true, true, false, 2.5f},
        {false, true, false, false, 0.0f}, {true, true, true, true, 2.5f},   {true, true, false, true, 0.0f},
    };
    Lights lights({0, 0, 0});
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << "dl " << c.dl << " da " << c.da << " direct " << c.direct);
        TikiGuiding g;
        ASSERT_TRUE(g.setup(32, 24, lights.list(), false, true, true, false));
        ox::tovra::TikiKernelSettings kernel;
        kernel.guiding = &g;
        ox::tovra::TikiCameraPathContext context;
        context.kernel = &kernel;
        context.dlGuiding = c.dl;
        context.daGuiding = c.da;
        ox::tovra::installTikiGuiding(context.hooks);
        ASSERT_NE(context.hooks.cameraBlock, nullptr);
        ASSERT_NE(context.hooks.emitterSeen, nullptr);

        ox::tovra::TikiVertex v;
        context.hooks.cameraBlock(context, v, 2, 1, 2.5, c.direct);
        TikiBlockLights& block = g.blocks[1 * g.blocksPerRow + 2];
        EXPECT_EQ(v.guidingBlock, c.storesBlock ? &block : nullptr);
        EXPECT_EQ(block.daDistance.load(), c.distance);
        // A smaller distance never lowers the record.
        context.hooks.cameraBlock(context, v, 2, 1, 1.0, c.direct);
        EXPECT_EQ(block.daDistance.load(), c.distance);
        // A block outside the records is left alone.
        ox::tovra::TikiVertex outside;
        context.hooks.cameraBlock(context, outside, g.blocksPerRow, 0, 9.0, c.direct);
        EXPECT_EQ(outside.guidingBlock, nullptr);

        context.hooks.emitterSeen(context, v, 2, c.direct);
        if (c.storesBlock) {
            EXPECT_EQ(block.dlSeen.load(), c.direct ? 4u : 0u);
            EXPECT_EQ(block.daSeen.load(), c.direct ? 0u : 4u);
        }
        for (u64 b = 0; b < g.blockCount(); ++b)
            if (&g.blocks[b] != &block) {
                EXPECT_EQ(g.blocks[b].dlSeen.load() | g.blocks[b].daSeen.load(), 0u) << "block " << b;
            }
        // A light seen in a block stays active there at the next update,
        // whatever the draw.
        if (c.storesBlock) {
            PcgRng stream;
            g.updateBlockMasks(stream);
            EXPECT_NE((c.direct ? block.dlActiveMask() : block.daActiveMask()) & 4u, 0u);
        }
    }
}

// Without guiding state (a context of the path steps alone) the hooks do
// nothing.
TEST(TikiGuiding, CameraPathHooksWithoutGuidingStateDoNothing)
{
    ox::tovra::TikiCameraPathContext context;
    context.dlGuiding = context.daGuiding = true;
    ox::tovra::installTikiGuiding(context.hooks);
    ox::tovra::TikiVertex v;
    context.hooks.cameraBlock(context, v, 0, 0, 1.0, true);
    EXPECT_EQ(v.guidingBlock, nullptr);
    context.hooks.emitterSeen(context, v, 0, true);
    SUCCEED();
}

} // namespace
