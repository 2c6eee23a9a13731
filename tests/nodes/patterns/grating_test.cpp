// The grating filter: the line routines (including vertical lines drawn
// upwards and lines of no length), the five patterns, the grey of the lines,
// the seeded random lines, hostile settings (spacing 0, tiny and huge
// resolutions) and the node's buffer.

#include "pattern_test_support.h"

#include "patterns/grating.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using ox::u32;
using ox::u8;

u8 at(const n::PixelBuffer& im, u32 x, u32 y)
{
    return im.pixels[(ox::u64(y) * im.width + x) * 3];
}

bool rowIsDark(const n::PixelBuffer& im, u32 y)
{
    for (u32 x = 0; x < im.width; ++x)
        if (at(im, x, y) == 255)
            return false;
    return true;
}

int darkRowsNear(const n::PixelBuffer& im, u32 y, int reach)
{
    int count = 0;
    for (int k = -reach; k <= reach; ++k)
        count += rowIsDark(im, u32(int(y) + k));
    return count;
}

int darkColumnsIn(const n::PixelBuffer& im, u32 y)
{
    int count = 0;
    for (u32 x = 0; x < im.width; ++x)
        count += at(im, x, y) != 255;
    return count;
}

TEST(GratingLines, ThicknessOfAxisParallelLines)
{
    struct Case {
        u32 thickness;
        int rows;
    } cases[] = {{1, 1}, {4, 1}, {5, 3}, {8, 5}, {16, 13}, {64, 61}};
    for (const Case& c : cases) {
        n::PixelBuffer im;
        ASSERT_TRUE(n::drawGratingParallel(im, 256, c.thickness, 128, 0));
        EXPECT_EQ(darkRowsNear(im, 128, 40), c.rows) << c.thickness;
        EXPECT_TRUE(rowIsDark(im, 128));
    }
}

TEST(GratingLines, VerticalLinesUpOrDownAndDotsAreThickenedAlike)
{
    n::PixelBuffer down, up, dot;
    ASSERT_TRUE(n::gratingCreate(down, 64, 64));
    ASSERT_TRUE(n::gratingCreate(up, 64, 64));
    ASSERT_TRUE(n::gratingCreate(dot, 64, 64));
    n::gratingDrawThickLine(down, 30, 10, 30, 50, 8, 0);
    n::gratingDrawThickLine(up, 30, 50, 30, 10, 8, 0);
    EXPECT_EQ(darkColumnsIn(down, 30), 5);
    EXPECT_EQ(darkColumnsIn(up, 30), 5);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            ASSERT_EQ(at(down, x, y), at(up, x, y)) << x << ", " << y;
    // A line of no length is a dot, thickened like a horizontal line.
    n::gratingDrawThickLine(dot, 20, 20, 20, 20, 8, 0);
    int darkPixels = 0;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            darkPixels += at(dot, x, y) != 255;
    EXPECT_EQ(darkPixels, 5);
    EXPECT_EQ(at(dot, 20, 22), 0);
    // Steep lines falling to the left are thickened sideways too.
    n::PixelBuffer steep;
    ASSERT_TRUE(n::gratingCreate(steep, 64, 64));
    n::gratingDrawThickLine(steep, 33, 10, 30, 50, 8, 0);
    EXPECT_GE(darkColumnsIn(steep, 30), 4);
    // Huge thicknesses stop at the image.
    n::PixelBuffer wide;
    ASSERT_TRUE(n::gratingCreate(wide, 64, 64));
    n::gratingDrawThickLine(wide, 0, 3, 63, 5, 4e9f, 0);
    EXPECT_TRUE(rowIsDark(wide, 0));
    EXPECT_TRUE(rowIsDark(wide, 63));
}

TEST(GratingPatterns, StarsAndTheirSizes)
{
    n::PixelBuffer im;
    ASSERT_TRUE(n::drawGratingStar6(im, 1024, 1, 128, 0));
    EXPECT_EQ(im.width, 1024u);
    for (u32 k = 0; k < 8; ++k) {
        EXPECT_TRUE(rowIsDark(im, 128 * k));
        EXPECT_EQ(at(im, 128 * k, 77), 0); // the vertical family
        EXPECT_EQ(at(im, 40, 128 * k + 40), 0); // the diagonal through (0, 128 k)
        EXPECT_EQ(at(im, 128 * k + 40, 40), 0); // the diagonal through (128 k, 0)
    }
    EXPECT_EQ(at(im, 5, 60), 255);
    // The eighth family runs down to the left.
    EXPECT_EQ(at(im, 1023 - 40, 40), 255);
    ASSERT_TRUE(n::drawGratingStar8(im, 1024, 1, 128, 0));
    EXPECT_EQ(at(im, 1023 - 40, 40), 0);

    ASSERT_TRUE(n::drawGratingStar4(im, 1000, 1, 128, 0));
    EXPECT_EQ(im.width, 1024u);
    EXPECT_EQ(im.height, 1024u);
    ASSERT_TRUE(n::drawGratingParallel(im, 1000, 1, 128, 0));
    EXPECT_EQ(im.width, 1000u);
    // A horizontal line colours its whole row, both ends included.
    EXPECT_TRUE(rowIsDark(im, 0));
    EXPECT_TRUE(rowIsDark(im, 896));
}

TEST(GratingPatterns, GreyOfTheLines)
{
    EXPECT_EQ(n::gratingGrey(100), 0);
    EXPECT_EQ(n::gratingGrey(0), 255);
    EXPECT_EQ(n::gratingGrey(50), 127);
    EXPECT_EQ(n::gratingGrey(250), 0);
    EXPECT_EQ(n::gratingGrey(-5), 255);
    EXPECT_EQ(n::gratingGrey(std::nan("")), 0);
}

TEST(GratingPatterns, RandomLinesAreSeeded)
{
    const n::Pcg32 fresh(1, 1);
    EXPECT_EQ(fresh.inc, 3u);
    EXPECT_EQ(fresh.state, 7009800821677620407ull);
    n::PixelBuffer a, b;
    ASSERT_TRUE(n::drawGratingRandom(a, 512, 200));
    ASSERT_TRUE(n::drawGratingRandom(b, 512, 200));
    int dark = 0;
    for (ox::u64 i = 0; i < ox::u64(512) * 512 * 3; ++i) {
        ASSERT_EQ(a.pixels[i], b.pixels[i]);
        dark += a.pixels[i] != 255;
    }
    EXPECT_GT(dark, 1000);
    // Nothing reaches the corners: the ends keep 25 pixels from the edges
    // and the thickest lines spread less than that around a short end.
    EXPECT_EQ(at(a, 0, 0), 255);
    EXPECT_EQ(at(a, 511, 511), 255);
}

TEST(GratingPatterns, HostileSettingsFinish)
{
    n::PixelBuffer im;
    // Spacing 0 counts as 1: every row (and column) is a line.
    ASSERT_TRUE(n::drawGratingParallel(im, 64, 1, 0, 0));
    for (u32 y = 0; y < 64; ++y)
        ASSERT_TRUE(rowIsDark(im, y));
    for (auto draw : {n::drawGratingStar4, n::drawGratingStar6, n::drawGratingStar8}) {
        ASSERT_TRUE(draw(im, 64, 1, 0, 0));
        EXPECT_EQ(im.width, 64u);
        // A spacing beyond the resolution draws the first lines only, at the
        // resolution's size.
        ASSERT_TRUE(draw(im, 64, 1, 1u << 30, 0));
        EXPECT_EQ(im.width, 64u);
        EXPECT_TRUE(rowIsDark(im, 0));
        EXPECT_FALSE(rowIsDark(im, 10));
    }
    // Random lines on images too small for their margin.
    for (u32 res : {1u, 2u, 10u, 50u}) {
        ASSERT_TRUE(n::drawGratingRandom(im, res, 100)) << res;
        EXPECT_EQ(im.width, res);
    }
    // No image at all.
    EXPECT_FALSE(n::drawGratingParallel(im, 0, 1, 128, 0));
    EXPECT_EQ(im.pixels, nullptr);
    EXPECT_FALSE(n::drawGratingStar6(im, 1000000, 1, 128, 0));
    EXPECT_EQ(im.pixels, nullptr);
    EXPECT_EQ(im.width, 0u);
}

// Lines thicker than twice their spacing cover the whole image: any such
// thickness, however large, draws the same all-grey image at once (without
// the bound, a thickness of millions redrew each of the 2048 lines of an
// eight-pointed star thousands of times).
TEST(GratingPatterns, LinesThickerThanTheirSpacingDrawTheCoveredImageAtOnce)
{
    struct Case {
        const char* name;
        bool (*draw)(n::PixelBuffer&, u32, u32, u32, u8);
        u32 res, spacing;
    } cases[] = {
        {"parallel", n::drawGratingParallel, 200, 7},
        {"4star", n::drawGratingStar4, 200, 7},
        {"6star", n::drawGratingStar6, 200, 16},
        {"8star", n::drawGratingStar8, 2048, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        n::PixelBuffer covering, huge;
        ASSERT_TRUE(c.draw(covering, c.res, 2 * c.spacing + 1, c.spacing, 40));
        ASSERT_TRUE(c.draw(huge, c.res, 4000000000u, c.spacing, 40));
        ASSERT_EQ(huge.width, covering.width);
        ASSERT_EQ(huge.height, covering.height);
        for (u32 y = 0; y < huge.height; ++y)
            for (u32 x = 0; x < huge.width; ++x)
                ASSERT_EQ(at(huge, x, y), 40) << x << " " << y;
        for (u32 y = 0; y < covering.height; ++y)
            for (u32 x = 0; x < covering.width; ++x)
                ASSERT_EQ(at(covering, x, y), 40) << x << " " << y;
    }
}

TEST(GratingFilterNode, ServesItsImageAndRefusesUnknownTypes)
{
    NodeScope node("gratingFilter");
    node.in("resolution").set(ox::u64(256));
    node.in("lineSpacing").set(ox::u64(64));
    node.in("opacity").set(50.0);
    sdk::Output out = node.out("outBuffer");
    const auto read = [&] {
        ShadingPoint ctx(out);
        ox::BufRef b;
        EXPECT_TRUE(out.impl()->asBuffer(&b, &ctx));
        return b;
    };
    {
        LogCapture log;
        node.in("type").set("Parallel"); // the types are spelled exactly
        ASSERT_TRUE(node.prep());
        EXPECT_TRUE(log.has("Invalid gratingFilter type: Parallel"));
    }
    ox::BufRef b = read();
    EXPECT_EQ(b.ptr, nullptr);
    EXPECT_EQ(b.count, 0u);

    node.in("type").set("4star");
    ASSERT_TRUE(node.prep());
    b = read();
    ASSERT_NE(b.ptr, nullptr);
    EXPECT_EQ(b.type, ox::DataType::Rgb8);
    EXPECT_EQ(b.count, 256u * 256u);
    EXPECT_EQ(b.stride, 3u);
    const u8* px = static_cast<const u8*>(b.ptr);
    EXPECT_EQ(px[(64 * 256 + 10) * 3], 127);
    EXPECT_EQ(px[(10 * 256 + 10) * 3], 255);

    // An unknown type afterwards keeps the image.
    node.in("type").set("hexagon");
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(read().ptr, b.ptr);

    // A resolution beyond what can be drawn leaves the filter empty, logged.
    node.in("type").set("6star");
    node.in("resolution").set(ox::u64(1) << 40);
    {
        LogCapture log;
        ASSERT_TRUE(node.prep());
        EXPECT_FALSE(log.messages.empty());
    }
    EXPECT_EQ(read().ptr, nullptr);
    // Spacing 0 and an opacity out of range finish.
    node.in("resolution").set(ox::u64(128));
    node.in("lineSpacing").set(ox::u64(0));
    node.in("opacity").set(1e300);
    ASSERT_TRUE(node.prep());
    EXPECT_EQ(read().count, 128u * 128u);
}

} // namespace
} // namespace nodes_test
