// The false-colour displays of adaptive sampling: the colour-map lookup, the
// convergence levels, the sample counts, float images and the maximum count.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/post/convergence_display.h"

namespace {

using ox::u32;
using ox::u8;
using ox::math::Rgbf;
namespace tv = ox::tovra;

// Feeds small hand-made images to the functions that turn per-pixel render data into false colours
// and compares the result with values worked out by hand. The plain map lookup is tested on its
// own first, because the image functions are then expected to scale a pixel to a value and colour
// it as that lookup would. The image tests share a fixture that starts a worker pool, and they
// create the output at the input's size beforehand, since a mismatch is refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Allows a few units in the last place per channel; a NaN channel fails, as NaN equals nothing.
void expectRgb(const Rgbf& got, const Rgbf& want)
{
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
}

tv::ColourMap makeMap(std::initializer_list<Rgbf> entries) { return tv::ColourMap(entries); }

class ConvergenceDisplay : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test uses a pool that did
    // not start.
    void SetUp() override { ASSERT_TRUE(pool.start(4, false)); }
    tv::ThreadPool<tv::ThreadRegion> pool;
};

TEST(ConvergenceDisplayLookup, InterpolatesInsideAndClampsOutside)
{
    const tv::ColourMap map = makeMap({Rgbf(0, 0, 0), Rgbf(2, 4, 8), Rgbf(10, 10, 10)});
    struct Case {
        float v;
        Rgbf want;
    };
    // A value v stands at position v times (entries - 1). With three entries 0.875 is position
    // 1.75, so red is 2 + 0.75 x 8 = 8. 3e38 is finite, but doubling it leaves the float range, so
    // large values must be limited before they become an index.
    const Case cases[] = {
        {-1.0f, Rgbf(0, 0, 0)},  {kNaN, Rgbf(0, 0, 0)},     {-kInf, Rgbf(0, 0, 0)},    {0.0f, Rgbf(0, 0, 0)},
        {0.25f, Rgbf(1, 2, 4)},  {0.5f, Rgbf(2, 4, 8)},     {0.75f, Rgbf(6, 7, 9)},    {0.875f, Rgbf(8.0f, 8.5f, 9.5f)},
        {1.0f, Rgbf(10, 10, 10)}, {5.0f, Rgbf(10, 10, 10)}, {kInf, Rgbf(10, 10, 10)}, {3e38f, Rgbf(10, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        expectRgb(tv::colourMapLookup(map.data(), map.size(), c.v), c.want);
    }
    // A single entry is every value's colour; no map gives black.
    const Rgbf one(0.1f, 0.2f, 0.3f);
    // With one entry the factor (entries - 1) is 0, and infinity times 0 is NaN, so this size
    // needs a result that does not depend on the position.
    for (float v : {-1.0f, 0.5f, 1.0f, kInf})
        expectRgb(tv::colourMapLookup(&one, 1, v), one);
    expectRgb(tv::colourMapLookup(nullptr, 0, 0.5f), Rgbf(0, 0, 0));
}

// Bit 7 of a status byte means converged, and bits 3 to 5 hold the level. Level k looks up 1 -
// k/4, so levels 6 and 7 fall below 0 and are clamped to the first entry.
TEST_F(ConvergenceDisplay, LevelsShowConvergedGreenLevelFiveBlackAndTheMapOtherwise)
{
    // Entry k is (k, 10k, 100k): levels 0..3 land exactly on entries 4..1.
    std::vector<Rgbf> entries;
    for (int k = 0; k < 5; ++k)
        entries.emplace_back(float(k), 10.0f * k, 100.0f * k);
    tv::ColourMap map;
    ASSERT_TRUE(map.assign(entries.data(), entries.data() + entries.size()));
    struct Case {
        u8 status;
        Rgbf want;
    };
    const Case cases[] = {
        {0x80, Rgbf(0, 255, 0)},        // converged
        {0xA8, Rgbf(0, 255, 0)},        // converged wins over the level bits
        {5 << 3, Rgbf(0, 0, 0)},        // level 5
        {(5 << 3) | 7, Rgbf(0, 0, 0)},  // low bits are not the level
        {0 << 3, Rgbf(4, 40, 400)},     // level 0: the map at 1
        {1 << 3, Rgbf(3, 30, 300)},     // 0.75
        {(2 << 3) | 5, Rgbf(2, 20, 200)}, // 0.5
        {3 << 3, Rgbf(1, 10, 100)},     // 0.25
        {4 << 3, Rgbf(0, 0, 0)},        // 0: first entry
        {6 << 3, Rgbf(0, 0, 0)},        // below 0: first entry
        {7 << 3, Rgbf(0, 0, 0)},
        {0x40 | (1 << 3), Rgbf(3, 30, 300)}, // bit 6 is not the level
    };
    // Every case many times over an odd-sized image shared by the workers.
    const u32 w = 37, h = 23;
    const u32 n = u32(std::size(cases));
    std::vector<u8> status(w * h);
    // 7 and the 12 cases share no factor, so any 12 pixels in a row hold each case once, wherever
    // a worker's share begins.
    for (u32 i = 0; i < w * h; ++i)
        status[i] = cases[(i * 7) % n].status;
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(w, h));
    ASSERT_TRUE(tv::showConvergenceLevels(status.data(), w, h, pool, out, &map));
    for (u32 i = 0; i < w * h; ++i) {
        SCOPED_TRACE(i);
        expectRgb(out.pixels[i], cases[(i * 7) % n].want);
    }
    // A level 5 pixel is black whatever the map holds.
    const tv::ColourMap bright = makeMap({Rgbf(1, 1, 1)});
    ASSERT_TRUE(tv::showConvergenceLevels(status.data(), w, h, pool, out, &bright));
    // The first map began with black, which could hide a level 5 pixel being looked up. Converged
    // pixels are left out because 0xA8 carries the level 5 bits and still shows green.
    for (u32 i = 0; i < w * h; ++i)
        if (((status[i] >> 3) & 7) == 5 && !(status[i] & 0x80))
            expectRgb(out.pixels[i], Rgbf(0, 0, 0));
}

TEST_F(ConvergenceDisplay, SampleCountsScaleByTheMaximumWithTheDisplayPower)
{
    // A two-entry ramp from 0 to 1 shows the looked-up value itself.
    const tv::ColourMap ramp = makeMap({Rgbf(0, 0, 0), Rgbf(1, 1, 1)});
    const u32 w = 13, h = 11;
    tv::ImageU32 counts;
    ASSERT_TRUE(counts.create(w, h));
    // 37 is odd, so the first 64 pixels take each value from 0 to 63 once.
    for (u32 i = 0; i < w * h; ++i)
        counts.pixels[i] = (i * 37) % 64;
    // The only 64 sits in the last pixel, so a maximum search that stops early gives a wrong scale
    // when maxCount is 0.
    counts.pixels[w * h - 1] = 64;
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(w, h));
    struct Case {
        u32 maxCount;
        float denominator;
    };
    // 0 asks for the maximum (64); an explicit maximum below it saturates.
    const Case cases[] = {{0, 64.0f}, {64, 64.0f}, {16, 16.0f}, {200, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxCount);
        ASSERT_TRUE(tv::showSampleCounts(pool, out, counts, &ramp, c.maxCount));
        for (u32 i = 0; i < w * h; ++i) {
            // With maxCount 16 a count of 32 gives 2, which is limited to 1; with 200 even the
            // count 64 stays at about 0.6.
            const float v = std::pow(float(counts.pixels[i]) * (1.0f / c.denominator), 0.45454544f);
            const float want = v < 1.0f ? v : 1.0f;
            ASSERT_NEAR(out.pixels[i].r, want, 1e-6f) << i;
            ASSERT_EQ(out.pixels[i].r, out.pixels[i].b);
        }
    }
    // Known points: a quarter of the maximum, and the maximum itself.
    counts.pixels[0] = 16;
    ASSERT_TRUE(tv::showSampleCounts(pool, out, counts, &ramp, 0));
    EXPECT_NEAR(out.pixels[0].g, 0.53252f, 1e-5f); // 0.25^(1/2.2)
    EXPECT_FLOAT_EQ(out.pixels[w * h - 1].g, 1.0f);
}

// Dividing by a maximum of 0 would give an infinite scale, and 0 times that is NaN. The first
// entry is not black, so a black fallback would fail too.
TEST_F(ConvergenceDisplay, AllZeroCountsShowTheFirstEntry)
{
    const tv::ColourMap map = makeMap({Rgbf(0.3f, 0.2f, 0.1f), Rgbf(1, 1, 1)});
    tv::ImageU32 counts;
    ASSERT_TRUE(counts.create(9, 5));
    counts.zero();
    EXPECT_EQ(tv::maxSampleCount(pool, counts), 0u);
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(9, 5));
    ASSERT_TRUE(tv::showSampleCounts(pool, out, counts, &map, 0));
    for (u32 i = 0; i < 45; ++i)
        expectRgb(out.pixels[i], Rgbf(0.3f, 0.2f, 0.1f));
}

// The blue offset of 5 proves that a pixel came from the map and was not just left black.
TEST_F(ConvergenceDisplay, FloatImageShowsNegativesAndNaNAsFirstAndLargeAsLast)
{
    const tv::ColourMap map = makeMap({Rgbf(0, 0, 5), Rgbf(1, 1, 6)});
    // The sign has to be tested before the power: pow gives NaN for -2 but plus infinity for minus
    // infinity, which would land on the last entry.
    const float values[] = {-2.0f, -0.0f, kNaN, -kInf, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, kInf};
    const u32 w = u32(std::size(values));
    tv::ImageF32 image;
    ASSERT_TRUE(image.create(w, 1));
    for (u32 i = 0; i < w; ++i)
        image.pixels[i] = values[i];
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(w, 1));
    ASSERT_TRUE(tv::showFloatImage(pool, out, image, &map));
    for (u32 i = 0; i < w; ++i) {
        SCOPED_TRACE(values[i]);
        float v = 0.0f;
        // Both comparisons are false for NaN, so v keeps its 0 and the first entry is expected.
        if (values[i] >= 1.0f)
            v = 1.0f;
        else if (values[i] > 0.0f)
            v = std::pow(values[i], 0.45454544f);
        expectRgb(out.pixels[i], Rgbf(v, v, 5.0f + v));
    }
}

TEST_F(ConvergenceDisplay, MaximumCountOverEveryWorkerShare)
{
    struct Case {
        u32 w, h, at, value;
    };
    // The single pixel leaves most threads without work, 257 x 129 does not divide by 8, and
    // 0xffffffff would be -1 in a signed comparison.
    const Case cases[] = {
        {1, 1, 0, 7}, {257, 129, 0, 1000}, {257, 129, 257 * 129 - 1, 99}, {64, 64, 2049, 0xffffffffu},
    };
    for (u32 threads : {1u, 3u, 8u}) {
        tv::ThreadPool<tv::ThreadRegion> own;
        EXPECT_TRUE(own.start(threads, false));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.w * 1000 + c.at);
            tv::ImageU32 counts;
            ASSERT_TRUE(counts.create(c.w, c.h));
            for (u32 i = 0; i < c.w * c.h; ++i)
                counts.pixels[i] = i % 5;
            counts.pixels[c.at] = c.value;
            // The background i % 5 reaches 4 once there are more than four pixels; in the 1 x 1
            // image the only pixel is the value itself.
            EXPECT_EQ(tv::maxSampleCount(own, counts), std::max(c.value, c.w * c.h > 4 ? 4u : c.value));
        }
    }
    tv::ImageU32 empty;
    EXPECT_EQ(tv::maxSampleCount(pool, empty), 0u);
}

TEST_F(ConvergenceDisplay, MissingMapOrMismatchedSizesWriteNothing)
{
    const tv::ColourMap map = makeMap({Rgbf(1, 1, 1)});
    const tv::ColourMap none;
    tv::ImageRgb out;
    ASSERT_TRUE(out.create(4, 4));
    // No lookup in this test could give -1, so a single pixel written by any refused call shows up
    // in the final loop.
    for (u32 i = 0; i < 16; ++i)
        out.pixels[i] = Rgbf(-1.0f);
    std::vector<u8> status(16, 0);
    tv::ImageU32 counts;
    ASSERT_TRUE(counts.create(4, 4));
    counts.zero();
    tv::ImageF32 image;
    ASSERT_TRUE(image.create(4, 4));
    image.zero();
    tv::ImageU32 countsWide;
    ASSERT_TRUE(countsWide.create(5, 4));
    countsWide.zero();
    tv::ImageF32 imageTall;
    ASSERT_TRUE(imageTall.create(4, 5));
    imageTall.zero();

    // The cast gives both list elements one type; a bare nullptr beside &none would not compile.
    for (const tv::ColourMap* m : {static_cast<const tv::ColourMap*>(nullptr), &none}) {
        EXPECT_FALSE(tv::showConvergenceLevels(status.data(), 4, 4, pool, out, m));
        EXPECT_FALSE(tv::showSampleCounts(pool, out, counts, m, 0));
        EXPECT_FALSE(tv::showFloatImage(pool, out, image, m));
    }
    EXPECT_FALSE(tv::showConvergenceLevels(nullptr, 4, 4, pool, out, &map));
    EXPECT_FALSE(tv::showConvergenceLevels(status.data(), 4, 3, pool, out, &map));
    EXPECT_FALSE(tv::showSampleCounts(pool, out, countsWide, &map, 0));
    EXPECT_FALSE(tv::showFloatImage(pool, out, imageTall, &map));
    for (u32 i = 0; i < 16; ++i)
        expectRgb(out.pixels[i], Rgbf(-1.0f));
}

} // namespace
