// The path-guiding solver's image side: the tile grid of a render (also of
// regions too small for one whole tile), the job split, the per-iteration
// variance, the 3 x 3 filter, the sRGB downsample, the spatial
// thresholds of the iterations and the samples an iteration fits into the
// time left.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/guiding/ptg2_solver.h"
#include "engine/guiding/ptg2_tiles.h"
#include "open_solver_support.h"

namespace ox::tovra::ptg2 {
namespace {

using OpenPtg2 = open_solver_test::Open<Ptg2>;

// Every pixel of the image lies in exactly one tile.
void expectCovered(const std::vector<Tile>& tiles, u32 w, u32 h)
{
    std::vector<int> hits(u64(w) * h, 0);
    for (const Tile& t : tiles) {
        EXPECT_EQ(t.pixelCount, u32((t.x1 - t.x0 + 1) * (t.y1 - t.y0 + 1)));
        for (u32 y = u32(t.y0); float(y) <= t.y1; ++y)
            for (u32 x = u32(t.x0); float(x) <= t.x1; ++x) {
                ASSERT_LT(x, w);
                ASSERT_LT(y, h);
                ++hits[u64(y) * w + x];
            }
    }
    for (u64 i = 0; i < hits.size(); ++i)
        ASSERT_EQ(hits[i], 1) << "pixel " << i % w << ", " << i / w;
}

TEST(Ptg2Tiles, GridOfARenderResolution)
{
    struct Case {
        u32 w, h;
        u64 tiles;
        float lastX0, lastX1; // the last column's bounds
    };
    const Case cases[] = {
        {1280, 960, 80 * 60, 1264, 1279},
        {1282, 960, 80 * 60, 1264, 1281}, // the last column takes the remainder
        {64, 48, 4 * 3, 48, 63},
        {40, 33, 2 * 2, 20, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::vector<Tile> tiles = makeTiles(c.w, c.h);
        ASSERT_EQ(tiles.size(), c.tiles);
        const u32 columns = c.w / 16;
        EXPECT_EQ(tiles[columns - 1].x0, c.lastX0);
        EXPECT_EQ(tiles[columns - 1].x1, c.lastX1);
        EXPECT_EQ(tiles[0].x0, 0.0f);
        EXPECT_EQ(tiles[0].y0, 0.0f);
        for (const Tile& t : tiles) {
            EXPECT_GE(t.x1 - t.x0 + 1, 16.0f);
            EXPECT_GE(t.y1 - t.y0 + 1, 16.0f);
        }
        expectCovered(tiles, c.w, c.h);
    }
}

// A region below 8 pixels renders below 16: one tile along that side, not
// a grid without columns (which divided by zero and rendered nothing).
TEST(Ptg2Tiles, SmallRegionsGetOneTileAlongTheShortSide)
{
    struct Case {
        u32 w, h;
        u64 tiles;
    };
    const Case cases[] = {{14, 10, 1}, {2, 2, 1}, {14, 40, 2}, {64, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::vector<Tile> tiles = makeTiles(c.w, c.h);
        ASSERT_EQ(tiles.size(), c.tiles);
        expectCovered(tiles, c.w, c.h);
    }
    EXPECT_TRUE(makeTiles(0, 10).empty());
    EXPECT_TRUE(makeTiles(10, 0).empty());
}

// The solver's own preparation for a render region of 5 x 40 pixels: a
// render of 10 x 80, every pixel in one tile, images of that size.
TEST(Ptg2Tiles, SolverPreparesASmallRegion)
{
    OpenPtg2 solver{tovra_sdk::Node()};
    solver.ownContext().cameraRecord.sensor.regionSize = math::Vec2u(5, 40);
    solver.ownContext().cameraRecord.sensor.regionOrigin = math::Vec2u(3, 0);
    solver.ownContext().threadCount = 1;
    solver.prepare();
    EXPECT_EQ(solver.width, 10u);
    EXPECT_EQ(solver.height, 80u);
    EXPECT_EQ(solver.regionOrigin.x, 3u);
    ASSERT_EQ(solver.tiles.size(), 5u);
    expectCovered(solver.tiles, 10, 80);
    EXPECT_TRUE(solver.recordsReady);
    EXPECT_EQ(solver.records.size(), 1u);
    EXPECT_EQ(solver.current.width(), 10u);
    EXPECT_EQ(solver.sampleCounts.height, 80u);
    EXPECT_EQ(solver.completed, 0u);
}

// The kept iterations of one pixel: (mean, samples, variance value) each.
struct KeptCase {
    const char* what;
    float mean[2];
    float samples[2];
    double variance[2];
    float combined;
};

// Two kept iterations combined into one pixel of a 2 x 2 render: by the
// inverse of their variances when both have one, else as one pool of all
// their samples (a first iteration of one sample per pixel has no variance).
TEST(Ptg2Tiles, KeptIterationsCombineByInverseVarianceOrAsOnePool)
{
    const KeptCase cases[] = {
        {"inverse variance", {1.0f, 4.0f}, {2.0f, 4.0f}, {1.0, 3.0}, (1.0f * 3.0f + 4.0f) / 4.0f},
        {"first without variance", {1.0f, 4.0f}, {1.0f, 2.0f}, {0.0, 3.0}, (1.0f + 8.0f) / 3.0f},
        {"noise-free", {2.0f, 2.0f}, {1.0f, 2.0f}, {0.0, 0.0}, 2.0f},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPtg2 solver{tovra_sdk::Node()};
        solver.ownContext().cameraRecord.sensor.regionSize = math::Vec2u(1, 1);
        solver.ownContext().threadCount = 1;
        solver.prepare();
        ASSERT_TRUE(solver.recordsReady);
        for (u32 i = 0; i < 2; ++i) {
            for (u32 y = 0; y < 2; ++y)
                for (u32 x = 0; x < 2; ++x) {
                    XyzwPixel& p = solver.kept[i].at(x, y);
                    p.w = c.samples[i];
                    p.x = p.y = p.z = c.mean[i] * c.samples[i];
                }
            solver.keptVariance[i] = c.variance[i];
        }
        solver.keptCount = 2;
        solver.combineIterations(false);
        for (const ImageFloat& plane : solver.combined)
            EXPECT_NEAR(plane.at(1, 1), c.combined, 1e-6f);
    }
}

TEST(Ptg2Tiles, JobsOfUpTo64Tiles)
{
    EXPECT_EQ(jobCount(4800), 75u);
    EXPECT_EQ(jobCount(4801), 76u);
    EXPECT_EQ(jobCount(10), 1u);
    EXPECT_EQ(jobCount(64), 1u);
    EXPECT_EQ(jobCount(65), 2u);
    EXPECT_EQ(jobCount(0), 1u);
}

TEST(Ptg2Tiles, VarianceOfConstantSamplesIsZero)
{
    const u32 w = 8, h = 4, n = 5;
    ImageXYZW image;
    ASSERT_TRUE(image.create(w, h));
    ImageFloat squares;
    ASSERT_TRUE(squares.createZeroed(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float value = 0.25f * float(x + 1); // constant per pixel
            XyzwPixel& p = image.at(x, y);
            for (u32 s = 0; s < n; ++s) {
                p.x += 1.0f;
                p.y += value;
                p.z += 2.0f;
                p.w += 1.0f;
                squares.at(x, y) += value * value;
            }
        }
    EXPECT_NEAR(iterationVariance(image, squares), 0.0, 1e-5);

    // Two values per pixel: their variance adds up over the pixels with
    // samples, clamped at 15000 each; a pixel without samples adds nothing.
    image.clear();
    squares.fill(0.0f);
    const float a = 1.0f, b = 3.0f;
    image.at(0, 0) = XyzwPixel{0, a + b, 0, 2};
    squares.at(0, 0) = a * a + b * b;
    image.at(1, 0) = XyzwPixel{0, 1000.0f, 0, 2};
    squares.at(1, 0) = 1000.0f * 1000.0f;
    image.at(2, 0) = XyzwPixel{0, 5.0f, 0, 0};
    squares.at(2, 0) = 25.0f;
    EXPECT_NEAR(iterationVariance(image, squares), 1.0 + 15000.0, 1e-3);
}

TEST(Ptg2Tiles, ImageCopyAndClear)
{
    ImageXYZW a, b, c;
    ASSERT_TRUE(a.create(3, 2));
    ASSERT_TRUE(b.create(3, 2));
    ASSERT_TRUE(c.create(2, 3));
    a.at(2, 1) = XyzwPixel{1, 2, 3, 4};
    EXPECT_TRUE(b.copyFrom(a));
    EXPECT_EQ(b.at(2, 1).w, 4.0f);
    EXPECT_FALSE(c.copyFrom(a)) << "sizes differ";
    b.clear();
    EXPECT_EQ(b.at(2, 1).y, 0.0f);
    EXPECT_EQ(a.at(2, 1).y, 2.0f);
}

TEST(Ptg2Tiles, GaussianOfOneBrightPixel)
{
    ImageRgb source, out;
    ASSERT_TRUE(source.create(5, 5));
    source.zero();
    source.at(2, 2) = math::RgbT<float>{1.0f, 1.0f, 1.0f};
    gaussianFilter3x3(source, out, 0.5405405f);
    ASSERT_EQ(out.width, 5u);
    EXPECT_NEAR(out.at(2, 2).r, 0.5396f, 1e-4f);
    EXPECT_NEAR(out.at(1, 2).g, 0.0975f, 1e-4f);
    EXPECT_NEAR(out.at(2, 3).b, 0.0975f, 1e-4f);
    EXPECT_NEAR(out.at(1, 1).r, 0.0176f, 1e-4f);
    EXPECT_EQ(out.at(0, 0).r, 0.0f);

    // At a corner the weights are renormalised over the four pixels present.
    source.zero();
    source.at(0, 0) = math::RgbT<float>{1.0f, 1.0f, 1.0f};
    gaussianFilter3x3(source, out, 0.5405405f);
    const float edge = std::exp(-1.71125f), corner = std::exp(-2.0f * 1.71125f);
    EXPECT_NEAR(out.at(0, 0).r, 1.0f / (1.0f + 2.0f * edge + corner), 1e-5f);
}

TEST(Ptg2Tiles, DownsampleOfConstantsGivesTheirSrgbCodes)
{
    struct Case {
        float value;
        int code;
    };
    for (const Case& c : {Case{0.5f, 187}, Case{1.0f, 255}, Case{0.0031308f, 10}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.value);
        ImageRgb source;
        ASSERT_TRUE(source.create(6, 4));
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 6; ++x)
                source.at(x, y) = math::RgbT<float>{c.value, c.value, c.value};
        ImageRgb8 out;
        blurAndDownsample(source, out);
        ASSERT_EQ(out.width, 3u);
        ASSERT_EQ(out.height, 2u);
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 3; ++x) {
                EXPECT_EQ(int(out.at(x, y).r), c.code);
                EXPECT_EQ(int(out.at(x, y).b), c.code);
            }
    }
}

TEST(Ptg2Tiles, SpatialThresholdsOfTheFirstIterations)
{
    EXPECT_EQ(spatialThreshold(0), 2000u);
    EXPECT_EQ(spatialThreshold(1), 2828u);
    EXPECT_EQ(spatialThreshold(2), 4000u);
    EXPECT_EQ(spatialThreshold(3), 5656u);
}

// The time limit cuts an iteration to the samples that fit, by the last
// iteration's pace, as the samples limit cuts it to the samples it needs.
TEST(Ptg2Tiles, AnIterationIsCutToTheSamplesThatFitIntoTheTimeLeft)
{
    struct Case {
        const char* what;
        u32 planned;
        double left, perSample, overhead;
        u32 evicted;
        u32 expected;
    };
    const Case cases[] = {
        {"the whole iteration fits", 16, 20.0, 1.0, 2.0, 0, 16},
        {"it fits exactly", 16, 18.0, 1.0, 2.0, 0, 16},
        {"only part of it fits", 16, 12.0, 1.0, 2.0, 0, 10},
        {"a fraction of a sample is not taken", 16, 12.5, 1.0, 2.0, 0, 10},
        {"not one sample fits", 16, 2.5, 1.0, 2.0, 0, 0},
        {"the time is already up", 16, -1.0, 1.0, 0.0, 0, 0},
        {"the cut pushes out as many as it adds", 16, 6.0, 1.0, 2.0, 4, 0},
        {"the cut adds more than it pushes out", 16, 7.0, 1.0, 2.0, 4, 5},
        {"a whole iteration pushes out the oldest", 16, 20.0, 1.0, 2.0, 4, 16},
        {"no pace measured yet", 16, 0.5, 0.0, 2.0, 0, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samplesWithinTime(c.planned, c.left, c.perSample, c.overhead, c.evicted), c.expected) << c.what;
}

} // namespace
} // namespace ox::tovra::ptg2
