// The colour-line edge filter: the per-pixel rule on neighbourhoods with a
// known answer (uniform, colours on a line, all on one side, a neighbour far
// from the line), the border copies, and that both drivers, on any division
// of the rows (with a hand-over of rows between workers) and on a pool, give
// the image of one pass.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/image/colour_stencil.h"
#include "engine/post/colour_line_filter.h"
#include "engine/post/denoise_pipeline.h"

using namespace ox;
using namespace ox::tovra;

namespace {

using Rgb = math::RgbT<float>;

void create(ImageRgb& image, u32 w, u32 h, Rgb (*value)(u32, u32))
{
    ASSERT_TRUE(image.create(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            image.at(x, y) = value(x, y);
}

Rgb noise(u32 x, u32 y)
{
    const u32 h = (x * 7919u + y * 104729u + 17u) % 1009u;
    return Rgb(float(h % 97) / 97.0f, float(h % 89) / 40.0f, float(h % 13) / 13.0f);
}

bool same(const ImageRgb& a, const ImageRgb& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, a.pixelCount() * sizeof(Rgb)) == 0;
}

// The rule at (1, 1) of a 3 x 3 image pair.
Rgb centreOf(const ImageRgb& guide, const ImageRgb& source)
{
    ImageRgb out;
    EXPECT_TRUE(out.create(3, 3));
    out.zero();
    colourLinePixel(out, guide, source, 1, 1, math::Vec2u(3, 3));
    return out.at(1, 1);
}

float gradientOf(const ImageRgb& image)
{
    ColourStencil s;
    for (int k = 0; k < 9; ++k) {
        const Rgb& c = image.at(u32(k % 3), u32(k / 3));
        s[k] = math::Vec3f(c.r, c.g, c.b);
    }
    return stencilGradient(s);
}

TEST(ColourLineFilter, UniformGuideLeavesTheSource)
{
    ImageRgb guide, source;
    create(guide, 3, 3, [](u32, u32) { return Rgb(0.4f, 0.2f, 0.7f); });
    create(source, 3, 3, noise);
    const Rgb got = centreOf(guide, source);
    EXPECT_EQ(got, source.at(1, 1));
}

TEST(ColourLineFilter, ColoursOnALineInterpolateBetweenItsEnds)
{
    struct Case {
        const char* name;
        float centreShift; // moves the centre's grey along the line
    };
    const Case cases[] = {{"centre in the middle", 0.0f}, {"centre nearer the dark end", -0.1f}};
    for (const Case& c : cases) {
        ImageRgb guide, source;
        // A grey ramp from left to right: every colour lies on the grey line.
        create(guide, 3, 3, [](u32 x, u32) { return Rgb(0.3f * float(x) + 0.2f); });
        guide.at(1, 1) = Rgb(0.5f + c.centreShift);
        create(source, 3, 3, noise);
        // The extremes: the first darkest (top left) and first brightest
        // (top right) neighbour; the centre's position between them.
        const float t = (0.3f + c.centreShift) / 0.6f;
        const float gg = gradientOf(guide);
        const float gs = gradientOf(source);
        const float e = std::exp(-(gg * gs) * (gg * gs) / 2.55f);
        const float blend = 1.0f - e;
        ASSERT_GT(blend, 0.01f) << c.name; // the case has structure in both images
        const Rgb got = centreOf(guide, source);
        for (int ch = 0; ch < 3; ++ch) {
            const float want = (source.at(0, 0)[ch] * (1 - t) + source.at(2, 0)[ch] * t) * blend +
                               source.at(1, 1)[ch] * (1 - blend);
            EXPECT_NEAR(got[ch], want, 2e-5) << c.name << " channel " << ch;
        }
    }
}

TEST(ColourLineFilter, NoUsableLineLeavesTheSource)
{
    struct Case {
        const char* name;
        Rgb (*guide)(u32, u32);
    };
    const Case cases[] = {
        // Every neighbour brighter than the centre: all on one side.
        {"centre darkest", [](u32 x, u32 y) { return Rgb(0.1f * float((x + 2) % 3 + (y + 2) % 3) + 0.05f); }},
        // Every neighbour far from any line through the centre.
        {"neighbours far off", [](u32 x, u32 y) {
             if (x == 1 && y == 1)
                 return Rgb(0.0f);
             return (x + y) % 2 == 0 ? Rgb(9.0f, 0.0f, 0.0f) : Rgb(0.0f, 0.0f, 9.0f);
         }},
    };
    for (const Case& c : cases) {
        ImageRgb guide, source;
        create(guide, 3, 3, c.guide);
        create(source, 3, 3, noise);
        EXPECT_EQ(centreOf(guide, source), source.at(1, 1)) << c.name;
    }
}

TEST(ColourLineFilter, NeighboursFarFromTheLineAreNotChosen)
{
    ImageRgb guide, source;
    // A steep grey ramp from left to right fixes the colour line.
    create(guide, 3, 3, [](u32 x, u32) { return Rgb(3.0f * float(x) + 0.5f); });
    // The top-right neighbour lies furthest along the line but 4.2 off it
    // (squared 18, above 3 x 2.55); its source colour is huge.
    guide.at(2, 0) = Rgb(3.5f + 7.5f, 3.5f + 1.5f, 3.5f + 4.5f);
    create(source, 3, 3, noise);
    source.at(2, 0) = Rgb(1000.0f);

    // The premise, with the same axis the filter fits: the neighbour stays
    // outside the tube and would otherwise be the bright end.
    ColourStencil g, d;
    math::Vec3f sum(0, 0, 0);
    for (int k = 0; k < 9; ++k) {
        const Rgb& c = guide.at(u32(k % 3), u32(k / 3));
        g[k] = math::Vec3f(c.r, c.g, c.b);
        sum = math::Vec3f(sum.x + c.r, sum.y + c.g, sum.z + c.b);
    }
    const math::Vec3f mean(sum.x / 9, sum.y / 9, sum.z / 9);
    for (int k = 0; k < 9; ++k)
        d[k] = math::Vec3f(g[k].x - mean.x, g[k].y - mean.y, g[k].z - mean.z);
    const float a = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
    math::Vec3f axis(mean.x / a + 1e-4f, mean.y / a + 1e-4f, mean.z / a + 1e-4f);
    refineColourAxis(axis, d, 3);
    const math::Vec3f off(g[2].x - g[4].x, g[2].y - g[4].y, g[2].z - g[4].z);
    const float p = off.x * axis.x + off.y * axis.y + off.z * axis.z;
    const float dist2 = off.x * off.x + off.y * off.y + off.z * off.z - p * p;
    ASSERT_GT(dist2, 3 * 2.55f);
    ASSERT_GT(p, 3.0f * std::sqrt(3.0f) * 0.9f);

    const Rgb got = centreOf(guide, source);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LT(got[ch], 5.0f) << ch;
    EXPECT_FALSE(got == source.at(1, 1)); // the line through the others was used
}

TEST(ColourLineFilter, BordersAndNarrowImagesAreCopies)
{
    for (math::Vec2u size : {math::Vec2u(2, 9), math::Vec2u(9, 2), math::Vec2u(1, 1), math::Vec2u(6, 5)}) {
        ImageRgb guide, source, out;
        create(guide, size.x, size.y, [](u32 x, u32 y) { return Rgb(0.2f * float(x), 0.1f * float(y), 0.3f); });
        create(source, size.x, size.y, noise);
        ThreadPool<ThreadRegion> pool;
        ASSERT_TRUE(out.create(size.x, size.y));
        ASSERT_TRUE(colourLineFilterImage(pool, out, guide, source));
        for (u32 y = 0; y < size.y; ++y)
            for (u32 x = 0; x < size.x; ++x)
                if (x == 0 || y == 0 || x + 1 == size.x || y + 1 == size.y) {
                    EXPECT_EQ(out.at(x, y), source.at(x, y)) << x << "," << y;
                }
    }
    // Images of different sizes are refused.
    ImageRgb a, b, out;
    create(a, 4, 4, noise);
    create(b, 4, 3, noise);
    ASSERT_TRUE(out.create(4, 4));
    ThreadPool<ThreadRegion> pool;
    EXPECT_FALSE(colourLineFilterImage(pool, out, a, b));
}

TEST(ColourLineFilter, DriversGiveTheImageOfOnePass)
{
    const u32 w = 37, h = 29;
    ImageRgb guide, source, reference;
    create(guide, w, h, [](u32 x, u32 y) {
        const float ramp = 0.02f * float(x) + 0.01f * float(y);
        return Rgb(ramp, ramp * 0.9f + 0.05f * float((x * y) % 3), ramp * 0.5f);
    });
    create(source, w, h, noise);
    ASSERT_TRUE(reference.create(w, h));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            colourLinePixel(reference, guide, source, x, y, math::Vec2u(w, h));
    // The rule changed something inside, so equality says something.
    bool changed = false;
    for (u32 y = 1; y + 1 < h; ++y)
        for (u32 x = 1; x + 1 < w; ++x)
            changed = changed || !(reference.at(x, y) == source.at(x, y));
    EXPECT_TRUE(changed);

    // The band workers, on several divisions of the rows.
    for (u32 threads : {1u, 3u, 16u}) {
        ImageRgb out;
        ASSERT_TRUE(out.create(w, h));
        out.zero();
        DenoisePipeline::Queue q;
        q.splitRows(threads, math::Vec2u(0, 0), math::Vec2u(w, h));
        q.runStage([&](DenoisePipeline::WorkItem& item) { colourLineFilter(item, out, guide, source); }, true);
        EXPECT_TRUE(same(out, reference)) << threads << " bands";
    }

    // A worker that finished asks the first for work and gets the second
    // half of its remaining rows.
    {
        ImageRgb out;
        ASSERT_TRUE(out.create(w, h));
        out.zero();
        DenoisePipeline::Queue q;
        q.splitRows(2, math::Vec2u(0, 0), math::Vec2u(w, h));
        DenoisePipeline::WorkItem& first = q.items[0];
        DenoisePipeline::WorkItem& second = q.items[1];
        colourLineFilter(second, out, guide, source);
        const u32 firstEnd = first.end.y;
        first.request = 1;
        colourLineFilter(first, out, guide, source);
        EXPECT_LT(first.end.y, firstEnd);
        EXPECT_EQ(second.start.y, first.end.y);
        EXPECT_EQ(second.end.y, firstEnd);
        colourLineFilter(second, out, guide, source);
        EXPECT_TRUE(same(out, reference));
    }

    // The pool driver, twice on the same pool.
    ThreadPool<ThreadRegion> pool;
    for (int run = 0; run < 2; ++run) {
        ImageRgb out;
        ASSERT_TRUE(out.create(w, h));
        out.zero();
        ASSERT_TRUE(colourLineFilterImage(pool, out, guide, source));
        EXPECT_TRUE(same(out, reference)) << "pool run " << run;
    }
}

TEST(ColourLineFilter, AxisRefinementFindsTheDominantDirection)
{
    // Colours spread along (1, 2, 0) around their mean.
    ColourStencil centred;
    for (int k = 0; k < 9; ++k) {
        const float s = float(k - 4) * 0.1f;
        centred[k] = math::Vec3f(s, 2 * s, 0.0f);
    }
    math::Vec3f axis(0.6f, 0.1f, 0.5f);
    refineColourAxis(axis, centred, 3);
    const float len = std::sqrt(5.0f);
    EXPECT_NEAR(axis.x, 1 / len, 1e-3);
    EXPECT_NEAR(axis.y, 2 / len, 1e-3);
    EXPECT_NEAR(axis.z, 0.0f, 1e-3);
}

} // namespace
