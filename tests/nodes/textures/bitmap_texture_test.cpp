// The bitmap texture: the texel a coordinate falls in, held inside the image
// at u or v = 1; arrays read only when they hold exactly xRes x yRes pixels;
// 8-bit and float pixels, the border colour outside and where pixels are
// transparent, and the outputs it serves.

#include "color/color_ops_test_support.h"

#include <cmath>
#include <limits>

#include "textures/bitmap_texture.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using ox::u64;

// The index is column + width * row, each coordinate being scaled and cut to a whole number. For 3
// x 2 at (0.5, 0.75), 1.5 and 1.5 give pixel (1, 1), so 1 + 3 * 1 = 4. The image 2^40 pixels wide
// needs an index of more than 32 bits.
TEST(BitmapTexture, TexelIndex)
{
    struct Case {
        u64 w, h;
        double u, v;
        u64 index;
    } cases[] = {
        {3, 2, 0.5, 0.75, 4},    // pixel (1, 1)
        {3, 2, 0, 0, 0},         {3, 2, 0.999, 0.499, 2},
        {3, 2, 1, 0, 2},         // u = 1 stays on the row's last pixel
        {3, 2, 1, 1, 5},         // and v = 1 on the last row
        {3, 2, 0, 1, 3},         {1, 1, 1, 1, 0},
        {4, 4, 0.25, 0.25, 5},   {1ull << 40, 1, 1, 1, (1ull << 40) - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(n::bitmapTexelIndex(c.w, c.h, c.u, c.v), c.index) << c.w << "x" << c.h << " at " << c.u << ", " << c.v;
}

// The match must be exact, so too many pixels are refused like too few, and a zero side is refused
// even for an empty array. In the wrapping cases the count often equals the wrapped product, so
// comparing w * h with count would accept them.
TEST(BitmapTexture, SizesMustMatchTheArray)
{
    struct Case {
        u64 w, h, count;
        bool ok;
    } cases[] = {
        {2, 2, 4, true},          {3, 2, 6, true},          {2, 3, 4, false},  {2, 2, 5, false},
        {2, 2, 3, false},         {0, 4, 4, false},         {4, 0, 4, false},  {0, 0, 0, false},
        {1ull << 32, 1ull << 32, 0, false},                 // the product wraps to 0 in 64 bits
        {1ull << 32, 1ull << 32, 4, false},
        {(1ull << 63) + 1, 2, 2, false},                    // wraps to 2
        {~0ull, ~0ull, 1, false},                           // wraps to 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(n::bitmapSizesMatch(c.w, c.h, c.count), c.ok) << c.w << " x " << c.h << " of " << c.count;
}

// A bitmap node over caller-owned pixels.
struct Bitmap {
    // The tests declare their pixel arrays before the Bitmap, so the pixels outlive the node that
    // refers to them.
    NodeScope node{"bitmapTexture"};
    Bitmap(u64 w, u64 h) { size(w, h); }
    // Only sets the inputs; the tests call prep() afterwards, and again after each later change of
    // size.
    void size(u64 w, u64 h)
    {
        node.in("xRes").set(w);
        node.in("yRes").set(h);
    }
    // count is in pixels, not bytes or channels: four bytes of RGBA are a count of 1.
    void ldrRgba(const unsigned char* px, u64 count) { node.in("ldrRgba").set(ox::BufRef(px, ox::DataType::Rgba8, count)); }
    void ldrRgb(const unsigned char* px, u64 count) { node.in("ldrRgb").set(ox::BufRef(px, ox::DataType::Rgb8, count)); }
    void hdrRgb(const float* px, u64 count) { node.in("hdrRgb").set(ox::BufRef(px, ox::DataType::Vec3f, count)); }
    void hdrRgba(const float* px, u64 count) { node.in("hdrRgba").set(ox::BufRef(px, ox::DataType::Vec4f, count)); }
};

TEST(BitmapTexture, EightBitPixelOverTheBorder)
{
    const unsigned char px[4] = {255, 0, 0, 64};
    Bitmap bm(1, 1);
    bm.ldrRgba(px, 1);
    bm.node.in("borderColor").set(Rgba(0, 0, 1, 1));
    ASSERT_TRUE(bm.node.prep());
    // Colour is pixel * a + border * (1 - a). Red over blue gives red a, about 0.251, and blue 1 -
    // a, about 0.749; the resulting alpha is the pixel's own, not the border's 1.
    const double a = 64 * 0.003921569f;
    expectRgba(rgbaAt(bm.node, "outColor", Vec2f(0.5f, 0.5f)), Rgba(a, 0, 1 - a, a), 1e-6, "blended");
    EXPECT_NEAR(a, 0.2509804, 1e-6);
    // The vector outputs skip the blend, so they show the full red of the pixel, while outMax
    // below is taken from the blended colour and finds the blue of the border.
    expectVec3(vec3At(bm.node, "outVector", Vec2f(0.5f, 0.5f)), Vec3(1, 0, 0), 1e-6, "vector before the blend");
    expectVec3(vec3At(bm.node, "outVectorInv", Vec2f(0.5f, 0.5f)), Vec3(0, 1, 1), 1e-6, "vector inverse");
    EXPECT_NEAR(realAt(bm.node, "outAlpha", Vec2f(0.5f, 0.5f)), a, 1e-6);
    EXPECT_NEAR(realAt(bm.node, "outMax", Vec2f(0.5f, 0.5f)), 1 - a, 1e-6);
}

TEST(BitmapTexture, FloatPixelsComeFirstAndThreeChannelsAverage)
{
    const float hdr[2 * 3] = {0.3f, 0.6f, 0.9f, 2.0f, -1.0f, 0.5f};
    const unsigned char ldr[2 * 4] = {255, 255, 255, 255, 0, 0, 0, 255};
    Bitmap bm(2, 1);
    // Both arrays are valid for 2 x 1, so the left pixel would be white if the 8-bit one were
    // chosen.
    bm.ldrRgba(ldr, 2);
    bm.hdrRgb(hdr, 2);
    ASSERT_TRUE(bm.node.prep());
    expectRgba(rgbaAt(bm.node, "outColor", Vec2f(0.25f, 0.5f)), Rgba(0.3, 0.6, 0.9, 1), 1e-6, "left pixel");
    // Three-channel pixels have no alpha of their own: outColor reports 1, but outAlpha gives the
    // channel average, (0.3 + 0.6 + 0.9) / 3 = 0.6.
    EXPECT_NEAR(realAt(bm.node, "outAlpha", Vec2f(0.25f, 0.5f)), 0.6, 1e-6);
    EXPECT_NEAR(realAt(bm.node, "outAverage", Vec2f(0.25f, 0.5f)), 0.6, 1e-6);
    EXPECT_NEAR(realAt(bm.node, "outAlphaInv", Vec2f(0.25f, 0.5f)), 0.4, 1e-6);
    // Unclamped, no colour conversion.
    expectRgba(rgbaAt(bm.node, "outColor", Vec2f(0.75f, 0.5f)), Rgba(2, -1, 0.5, 1), 1e-6, "right pixel");
    EXPECT_NEAR(realAt(bm.node, "outMin", Vec2f(0.75f, 0.5f)), -1, 1e-6);
    // The negative channel counts in the average: (2 - 1 + 0.5) / 3 = 0.5.
    EXPECT_NEAR(realAt(bm.node, "outAverageInv", Vec2f(0.75f, 0.5f)), 1 - 1.5 / 3, 1e-6);
}

TEST(BitmapTexture, ReadsRowAfterRow)
{
    // A 3 x 2 image whose pixel (x, y) holds (x, y, 10 x + y) / 100.
    float px[6 * 4];
    // Red holds the column and green the row, so a swapped or transposed lookup shows up in the
    // checks below.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            float* p = px + 4 * (x + 3 * y);
            p[0] = x / 100.0f;
            p[1] = y / 100.0f;
            p[2] = (10 * x + y) / 100.0f;
            p[3] = 1;
        }
    Bitmap bm(3, 2);
    bm.hdrRgba(px, 6);
    ASSERT_TRUE(bm.node.prep());
    struct Case {
        Vec2f uv;
        int x, y;
    } cases[] = {{{0.5f, 0.75f}, 1, 1}, {{0.1f, 0.1f}, 0, 0}, {{0.9f, 0.1f}, 2, 0}, {{0.9f, 0.9f}, 2, 1}};
    for (const Case& c : cases) {
        const Rgba got = rgbaAt(bm.node, "outColor", c.uv);
        EXPECT_NEAR(got.r, c.x / 100.0, 1e-7) << c.uv.x << ", " << c.uv.y;
        EXPECT_NEAR(got.g, c.y / 100.0, 1e-7) << c.uv.x << ", " << c.uv.y;
    }
    // A coordinate a hair below a whole number wraps to 1 in single
    // precision: the last column and row, not the pixel after the image.
    const Rgba corner = rgbaAt(bm.node, "outColor", Vec2f(-1e-9f, -1e-9f));
    // 0.02 and 0.01 name pixel (2, 1). Without the clamp the index would be 3 + 3 * 2 = 9 in an
    // array of six.
    EXPECT_NEAR(corner.r, 0.02, 1e-7);
    EXPECT_NEAR(corner.g, 0.01, 1e-7);
    const Vec2 res = [&] {
        ShadeCtx ctx(bm.node.out("outRes"));
        Vec2 v;
        EXPECT_TRUE(bm.node.out("outRes").impl()->asVec2(&v, &ctx));
        return v;
    }();
    EXPECT_EQ(res.x, 3);
    EXPECT_EQ(res.y, 2);
}

TEST(BitmapTexture, BorderOutsideAndWithoutPixels)
{
    const unsigned char px[4 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Bitmap bm(2, 2);
    bm.ldrRgb(px, 4);
    bm.node.in("borderColor").set(Rgba(1, 1, 1, 1));
    ASSERT_TRUE(bm.node.prep());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate falls in no texel, so the lookup must fall back to the border instead of
    // turning NaN into an index.
    expectRgba(rgbaAt(bm.node, "outColor", Vec2f(nan, 0.5f)), Rgba(1, 1, 1, 1), 0, "NaN u");
    EXPECT_EQ(realAt(bm.node, "outAlpha", Vec2f(0.5f, nan)), 0); // an unconnected border has no alpha
    EXPECT_EQ(realAt(bm.node, "outAlphaInv", Vec2f(0.5f, nan)), 1);
    expectVec3(vec3At(bm.node, "outVector", Vec2f(nan, nan)), Vec3(1, 1, 1), 0, "NaN vector");

    // Inconsistent sizes are refused with a warning: only the border shows.
    for (const auto& [w, h] : {std::pair<u64, u64>{3, 3}, {2, 1}, {1, 3}, {8, 1}, {1ull << 32, 1ull << 32}, {~0ull, ~0ull}}) {
        // The array holds four pixels and none of these sizes makes four, whether the product is
        // too large, too small or wraps.
        bm.size(w, h);
        // A fresh capture for each size, opened before prep, lets the check below demand exactly
        // one warning per refusal.
        LogCapture log;
        ASSERT_TRUE(bm.node.prep());
        EXPECT_EQ(log.warnings().size(), 1u) << w << " x " << h;
        // The last coordinate wraps to 1, so the far corner is tried as well.
        for (const Vec2f uv : {Vec2f(0, 0), Vec2f(0.99f, 0.99f), Vec2f(-1e-9f, -1e-9f)})
            expectRgba(rgbaAt(bm.node, "outColor", uv), Rgba(1, 1, 1, 1), 0, std::to_string(w) + " x " + std::to_string(h));
    }
    bm.size(4, 1);
    // Having no pixels at all is an ordinary setup, unlike a wrong size: no warning, and the
    // border passes through with its own alpha of 0.5.
    bm.node.in("ldrRgb").set(ox::BufRef());
    bm.node.in("borderColor").set(Rgba(0.2, 0.4, 0.6, 0.5));
    LogCapture quiet;
    ASSERT_TRUE(bm.node.prep());
    EXPECT_TRUE(quiet.warnings().empty());
    expectRgba(rgbaAt(bm.node, "outColor", Vec2f(0.5f, 0.5f)), Rgba(0.2, 0.4, 0.6, 0.5), 0, "no pixels");
    EXPECT_NEAR(realAt(bm.node, "outAverage", Vec2f(0.5f, 0.5f)), 0.4, 1e-12);
}

TEST(BitmapTexture, SingleChannelOutputsAreNotServed)
{
    const unsigned char px[3] = {1, 2, 3};
    Bitmap bm(1, 1);
    // The pixel is valid and prep succeeds, so a refusal below comes from the output itself and
    // not from a missing image.
    bm.ldrRgb(px, 1);
    ASSERT_TRUE(bm.node.prep());
    for (const char* name : {"outR", "outG", "outB", "outA", "outRInv", "outGInv", "outBInv", "outAInv"}) {
        ShadeCtx ctx(bm.node.out(name), Vec2f(0.5f, 0.5f));
        double v = 0;
        EXPECT_FALSE(bm.node.out(name).impl()->asReal(&v, &ctx)) << name;
    }
}

} // namespace
} // namespace nodes_test
