// Two-times reconstruction: exact pixels against a direct evaluation of the
// weighted 4 x 4 sum with clamped coordinates, the identity table, limiting,
// offsets, the independence of the worker split, and refused calls.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <ox/types.h>

#include "engine/image/reconstruction_filter.h"

namespace {

using namespace ox::tovra;
using Colour = ReconstructionColour;
using P = ReconstructionPoint;

// A source image of the given size filled with values in [0, scale).
void fillSource(ImageRgb& image, ox::u32 w, ox::u32 h, float scale, ox::u64 seed)
{
    ASSERT_TRUE(image.create(w, h));
    ox::u64 s = seed * 0x9e3779b97f4a7c15ull + 1;
    auto next = [&]() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return float((s >> 40) & 0xffffff) / float(1 << 24) * scale;
    };
    for (ox::u64 i = 0; i < image.pixelCount(); ++i)
        image.pixels[i] = Colour(next(), next(), next());
}

std::vector<float> randomWeights(ox::u64 seed)
{
    std::vector<float> w(16);
    ox::u64 s = seed + 7;
    float sum = 0;
    for (float& v : w) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = float((s >> 40) & 0xffffff) / float(1 << 24);
        sum += v;
    }
    for (float& v : w)
        v /= sum;
    return w;
}

std::vector<float> tap(int r, int c)
{
    std::vector<float> w(16, 0.0f);
    w[r * 4 + c] = 1.0f;
    return w;
}

// The direct sum over the whole image: coordinates clamped into the source,
// samples limited when asked, same summation order as the filter.
Colour reference(const ImageRgb& src, const std::vector<float>& w, int x, int y, bool limit)
{
    const int sw = int(src.width), sh = int(src.height);
    float acc[3] = {0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int sx = std::min(std::max(2 * x - 1 + c, 0), sw - 1);
            const int sy = std::min(std::max(2 * y - 1 + r, 0), sh - 1);
            const Colour s = src.at(ox::u32(sx), ox::u32(sy));
            for (int k = 0; k < 3; ++k) {
                const float v = limit && s[k] > 1.0f ? 1.0f : s[k];
                acc[k] += w[r * 4 + c] * v;
            }
        }
    return Colour(acc[0], acc[1], acc[2]);
}

void expectSame(const Colour& a, const Colour& b, int x, int y)
{
    for (int k = 0; k < 3; ++k) {
        if (std::isnan(b[k]))
            EXPECT_TRUE(std::isnan(a[k])) << "pixel " << x << "," << y << " channel " << k;
        else
            EXPECT_EQ(a[k], b[k]) << "pixel " << x << "," << y << " channel " << k;
    }
}

bool wholeImage(const ImageRgb& src, ImageRgb& dst, const std::vector<float>& w, bool limit)
{
    if (!dst.create(src.width / 2, src.height / 2))
        return false;
    dst.zero();
    return reconstructHalf(src, dst, w.data(), P{0, 0}, P{0, 0}, P{dst.width, dst.height}, P{0, 0},
                           P{dst.width, dst.height}, limit);
}

struct Size {
    ox::u32 w, h;
};
const Size kSizes[] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {5, 3}, {8, 7}, {13, 2}};

// The whole-region call equals the direct sum with replicated borders, for
// random tables, with and without limiting.
TEST(ReconstructionFilter, WholeRegionMatchesDirectSum)
{
    for (const Size& size : kSizes)
        for (bool limit : {false, true}) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " limit " << limit);
            ImageRgb src, dst;
            fillSource(src, 2 * size.w, 2 * size.h, 3.0f, size.w * 31 + size.h);
            const std::vector<float> w = randomWeights(size.w + size.h);
            ASSERT_TRUE(wholeImage(src, dst, w, limit));
            for (ox::u32 y = 0; y < dst.height; ++y)
                for (ox::u32 x = 0; x < dst.width; ++x)
                    expectSame(dst.at(x, y), reference(src, w, int(x), int(y), limit), int(x), int(y));
        }
}

// One-tap tables pin which source sample each weight reads, borders
// included: W[1][1] alone gives S(2x, 2y); the top row reads row 0 twice, the
// bottom row reads row 2y + 1 twice, the left and right columns likewise.
TEST(ReconstructionFilter, SingleTapsReadTheirSourceSamples)
{
    ImageRgb src, dst;
    fillSource(src, 8, 6, 1.0f, 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "tap " << r << "," << c);
            const std::vector<float> w = tap(r, c);
            ASSERT_TRUE(wholeImage(src, dst, w, false));
            for (ox::u32 y = 0; y < dst.height; ++y)
                for (ox::u32 x = 0; x < dst.width; ++x) {
                    const int sx = std::min(std::max(int(2 * x) - 1 + c, 0), int(src.width) - 1);
                    const int sy = std::min(std::max(int(2 * y) - 1 + r, 0), int(src.height) - 1);
                    expectSame(dst.at(x, y), src.at(ox::u32(sx), ox::u32(sy)), int(x), int(y));
                }
        }
}

// Limiting sets channels above 1 to 1 and leaves NaN as NaN.
TEST(ReconstructionFilter, LimitingCapsChannelsAndKeepsNan)
{
    ImageRgb src, dst;
    ASSERT_TRUE(src.create(4, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (ox::u64 i = 0; i < src.pixelCount(); ++i)
        src.pixels[i] = Colour(0.25f, 0.25f, 0.25f);
    src.at(0, 0) = Colour(5.0f, 0.5f, nan);
    src.at(2, 0) = Colour(1.0f, 1.5f, 0.75f);
    const std::vector<float> w = tap(1, 1);
    ASSERT_TRUE(wholeImage(src, dst, w, true));
    expectSame(dst.at(0, 0), Colour(1.0f, 0.5f, nan), 0, 0);
    expectSame(dst.at(1, 0), Colour(1.0f, 1.0f, 0.75f), 1, 0);
    ASSERT_TRUE(wholeImage(src, dst, w, false));
    expectSame(dst.at(0, 0), Colour(5.0f, 0.5f, nan), 0, 0);
}

// Splitting the region into rectangles, each a separate call, gives exactly
// the whole-region pixels, with and without limiting: padding is read from
// the neighbours and limited like them.
TEST(ReconstructionFilter, ResultDoesNotDependOnTheSplit)
{
    struct Split {
        ox::u32 tileW, tileH;
    };
    const Split splits[] = {{1, 1}, {7, 1}, {1, 5}, {2, 3}, {3, 2}, {4, 4}};
    ImageRgb src;
    fillSource(src, 14, 10, 4.0f, 11); // many samples above 1
    const std::vector<float> w = randomWeights(5);
    for (bool limit : {false, true}) {
        ImageRgb whole;
        ASSERT_TRUE(wholeImage(src, whole, w, limit));
        for (const Split& split : splits) {
            SCOPED_TRACE(testing::Message() << "tiles " << split.tileW << "x" << split.tileH << " limit " << limit);
            ImageRgb tiled;
            ASSERT_TRUE(tiled.create(7, 5));
            tiled.zero();
            for (ox::u32 y0 = 0; y0 < 5; y0 += split.tileH)
                for (ox::u32 x0 = 0; x0 < 7; x0 += split.tileW) {
                    const P end{std::min(x0 + split.tileW, 7u), std::min(y0 + split.tileH, 5u)};
                    ASSERT_TRUE(reconstructHalf(src, tiled, w.data(), P{0, 0}, P{x0, y0}, end, P{0, 0}, P{7, 5}, limit));
                }
            for (ox::u32 y = 0; y < 5; ++y)
                for (ox::u32 x = 0; x < 7; ++x)
                    expectSame(tiled.at(x, y), whole.at(x, y), int(x), int(y));
        }
    }
}

// A region that is a window of a larger source: the offset moves the source
// origin, and the window's borders are replicated even though the source goes
// on; a rectangle that claims a region past the image's end reads no pixel
// outside it.
TEST(ReconstructionFilter, OffsetWindowsAndRegionsPastTheImage)
{
    ImageRgb src;
    fillSource(src, 12, 10, 2.0f, 17);
    const std::vector<float> w = randomWeights(9);

    // Window of 3 x 2 output pixels at offset (2, 1): its source is columns 4..9,
    // rows 2..5, with borders replicated as for a separate image.
    ImageRgb window;
    ASSERT_TRUE(window.create(6, 4));
    for (ox::u32 y = 0; y < 4; ++y)
        for (ox::u32 x = 0; x < 6; ++x)
            window.at(x, y) = src.at(x + 4, y + 2);
    ImageRgb dst;
    ASSERT_TRUE(dst.create(3, 2));
    ASSERT_TRUE(reconstructHalf(src, dst, w.data(), P{2, 1}, P{0, 0}, P{3, 2}, P{0, 0}, P{3, 2}, false));
    for (ox::u32 y = 0; y < 2; ++y)
        for (ox::u32 x = 0; x < 3; ++x)
            expectSame(dst.at(x, y), reference(window, w, int(x), int(y), false), int(x), int(y));

    // The region says the image goes on to the right and below, the source
    // does not: the missing neighbours are replicated.
    ImageRgb whole, past;
    ASSERT_TRUE(wholeImage(src, whole, w, true));
    ASSERT_TRUE(past.create(6, 5));
    ASSERT_TRUE(reconstructHalf(src, past, w.data(), P{0, 0}, P{0, 0}, P{6, 5}, P{0, 0}, P{9, 9}, true));
    for (ox::u32 y = 0; y < 5; ++y)
        for (ox::u32 x = 0; x < 6; ++x)
            expectSame(past.at(x, y), whole.at(x, y), int(x), int(y));
}

// Empty rectangles do nothing; rectangles the images cannot hold are refused
// without a write.
TEST(ReconstructionFilter, EmptyAndRefusedCalls)
{
    ImageRgb src, dst;
    fillSource(src, 8, 8, 1.0f, 1);
    ASSERT_TRUE(dst.create(4, 4));
    for (ox::u64 i = 0; i < dst.pixelCount(); ++i)
        dst.pixels[i] = Colour(-1.0f);
    const std::vector<float> w = randomWeights(2);
    EXPECT_TRUE(reconstructHalf(src, dst, w.data(), P{0, 0}, P{0, 2}, P{4, 2}, P{0, 0}, P{4, 4}, false));

    struct Case {
        const char* what;
        P offset, start, end, regionStart, regionEnd;
    };
    const Case refused[] = {
        {"outside the sensor image", {0, 0}, {0, 0}, {5, 4}, {0, 0}, {5, 4}},
        {"outside the region", {0, 0}, {0, 0}, {4, 4}, {1, 0}, {4, 4}},
        {"past the region's end", {0, 0}, {0, 0}, {4, 4}, {0, 0}, {3, 4}},
        {"source too small for the offset", {1, 0}, {0, 0}, {4, 4}, {0, 0}, {4, 4}},
        {"no columns", {0, 0}, {2, 0}, {2, 4}, {0, 0}, {4, 4}},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(reconstructHalf(src, dst, w.data(), c.offset, c.start, c.end, c.regionStart, c.regionEnd, false))
            << c.what;
    ImageRgb empty;
    EXPECT_FALSE(reconstructHalf(empty, dst, w.data(), P{0, 0}, P{0, 0}, P{4, 4}, P{0, 0}, P{4, 4}, false));
    EXPECT_FALSE(reconstructHalf(src, dst, nullptr, P{0, 0}, P{0, 0}, P{4, 4}, P{0, 0}, P{4, 4}, false));
    for (ox::u64 i = 0; i < dst.pixelCount(); ++i)
        ASSERT_EQ(dst.pixels[i].r, -1.0f) << "pixel " << i << " written";
}

} // namespace
