// The render-state records: TileRenderState (allocation, clearing, image generation,
// dithered 8-bit conversion, queries) and kfi::Kfi (buffers by alpha mode,
// kernel, noise and grain settings, resolve functions).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/image/tonemapping_interface.h"
#include "engine/render_state/kfi.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/spectral/colour.h"

using namespace ox;
using namespace ox::tovra;

namespace {

// Halves X, Y and Z: a known, thread-safe operator.
class HalfTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        // The new value is built in full before it is assigned, so the result stays right even if
        // `out` and `in` are the same object.
        out = Triple(in.x * 0.5f, in.y * 0.5f, in.z * 0.5f);
        return out;
    }
};

// What one output pixel must be: scaled, tonemapped, to RGB, lifted, clamped.
math::RgbT<float> expectedPixel(const math::RgbT<float>& xyz, float scale, const Tonemapping* tm)
{
    // The exposure scale goes in before the tonemapper, so an operator that is not linear would
    // see the exposed colour.
    Triple in(xyz.r * scale, xyz.g * scale, xyz.b * scale);
    // Starting from the scaled input means that a null tonemapper passes the colour on unchanged.
    Triple mapped = in;
    if (tm)
        tm->apply(mapped, in);
    Triple rgb;
    xyzToRgb(rgb, mapped);
    // The lift adds one amount to all three channels, which keeps their differences. RGB (-0.2,
    // 0.5, 1.4) has low -0.2 and becomes (0, 0.7, 1.6), then (0, 0.7, 1) after the clamp. The
    // smallest channel ends at 0 or above, so the return needs no lower clamp.
    const float low = std::min({rgb.x, rgb.y, rgb.z});
    if (low < 0) {
        rgb.x -= low;
        rgb.y -= low;
        rgb.z -= low;
    }
    return {std::min(rgb.x, 1.0f), std::min(rgb.y, 1.0f), std::min(rgb.z, 1.0f)};
}

// The reconstruction kernel written out again, all in double.
std::vector<double> referenceKernel(double sharpness)
{
    // Sharpness 0 to 100 moves sigma from 0.55 down to 0.3, following the square root: at 50, s is
    // about 0.707 and sigma about 0.373.
    const double s = std::sqrt(sharpness / 100.0);
    const double sigma = (1 - s) * 0.55 + s * 0.3;
    // The factor in front of the exponential is the same for every cell, so it cancels when the
    // weights are divided by their total.
    auto g = [&](double d) { return std::exp(-d * d / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI)); };
    std::vector<double> k(16);
    double total = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            // Each cell's weight is the mean of the Gaussian at 16 x 16 midpoints inside the cell.
            // The offset r - 2 puts the centre between cells 1 and 2, and the division by 2 turns
            // cells into pixels: the first sample of row 0 lies at (-2 + 0.03125) / 2, about 0.98
            // pixels from the centre.
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    sum += g(std::fabs(r - 2 + (j + 0.5) / 16) / 2) * g(std::fabs(c - 2 + (i + 0.5) / 16) / 2);
            k[r * 4 + c] = sum / 256;
            total += k[r * 4 + c];
        }
    // The cut-off tails leave the raw sum away from 1. Dividing by it makes the weights sum to 1,
    // so filtering a constant image returns that constant.
    for (double& v : k)
        v /= total;
    return k;
}

// The flags and host identity a solver lends its record.
struct Owner {
    u64 host = 0;
    std::atomic<bool> aborting{false};
    std::atomic<bool> displayTransform{false};
    // The view points at the three members above, so a test can change them after init and the
    // record sees the change. The Owner therefore has to stay in place and outlive the record's
    // use of it.
    RenderStateOwner view{&host, &aborting, &displayTransform, {}};
};

// Builds half-float bits for zero and for positive values in the normal range; the sign is not
// handled. For 3.0, frexp gives m = 0.75 and e = 2, so the exponent field is 16 (0x4000) and the
// mantissa is 0.5 * 1024 = 0x200, together 0x4200. Zero returns early because it has no leading 1
// bit for this formula to remove.
u16 halfBits(float v)
{
    // Exact for the small dyadic values these tests use.
    if (v == 0)
        return 0;
    int e;
    const float m = std::frexp(v, &e); // v = m * 2^e, m in [0.5, 1)
    return u16(((e - 1 + 15) << 10) | u16((m * 2 - 1) * 1024));
}

} // namespace

TEST(TileRenderStateRecord, InitSizesEveryArrayAndClearsTheSums)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.init(5, 3, 40.0f, nullptr));
    // For a 5 x 3 picture, imageA has one extra column and row (6 x 4), the two cell images have
    // two cells per pixel each way (10 x 6), and imageB has that plus one (11 x 7). Counts and
    // display images match the picture.
    struct Size {
        u64 w, h, actualW, actualH;
    } sizes[] = {
        {6, 4, kfi.imageA.width, kfi.imageA.height},       {11, 7, kfi.imageB.width, kfi.imageB.height},
        {10, 6, kfi.auxCells.width, kfi.auxCells.height},  {10, 6, kfi.colorCells.width, kfi.colorCells.height},
        {5, 3, kfi.sampleCounts.width, kfi.sampleCounts.height}, {5, 3, kfi.output.width, kfi.output.height},
        {5, 3, kfi.rgba8.width, kfi.rgba8.height},         {2048, 1208, kfi.wide[2].width, kfi.wide[2].height},
    };
    for (const Size& s : sizes) {
        EXPECT_EQ(s.actualW, s.w);
        EXPECT_EQ(s.actualH, s.h);
    }
    for (u64 i = 0; i < kfi.imageA.pixelCount(); ++i) {
        EXPECT_EQ(kfi.imageA.pixels[i].r + kfi.imageA.pixels[i].g + kfi.imageA.pixels[i].b, 0.0f);
    }
    for (u64 i = 0; i < kfi.imageB.pixelCount(); ++i) {
        EXPECT_EQ(kfi.imageB.pixels[i], 0.0f);
    }
    EXPECT_EQ(kfi.totalSamples(), 0u);
    EXPECT_EQ(kfi.sharpness, 40.0f);
    float k[16];
    // The comparison is exact because init is expected to store precisely what this function gives
    // for the same sharpness.
    buildReconstructionKernel(k, 40.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(kfi.kernel[i], k[i]);
    }
    // A record set up by init accumulates into its sums and has no source image; resizeForOutput
    // is the call that sizes one.
    EXPECT_TRUE(kfi.source.empty());
    EXPECT_TRUE(kfi.hostIds.empty()); // no owner, no host entry
}

TEST(TileRenderStateRecord, InitKeepsLoadedSumsAndRefusesAnEmptyResolution)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.init(4, 4, 50.0f, nullptr));
    // These marks stand for sums read from a saved render. The second init has the same size, and
    // the loaded flag is what stops it from clearing them.
    kfi.imageA.at(1, 1).g = 7.0f;
    kfi.sampleCounts.at(2, 3) = 9;
    kfi.loaded = true;
    ASSERT_TRUE(kfi.init(4, 4, 50.0f, nullptr));
    EXPECT_EQ(kfi.imageA.at(1, 1).g, 7.0f);
    EXPECT_EQ(kfi.totalSamples(), 9u);
    kfi.resetForRender(); // a loaded render keeps its sums
    EXPECT_EQ(kfi.totalSamples(), 9u);
    kfi.loaded = false;
    // With the flag down, the same call now zeroes both the counts and the colour sums.
    kfi.resetForRender();
    EXPECT_EQ(kfi.totalSamples(), 0u);
    EXPECT_EQ(kfi.imageA.at(1, 1).g, 0.0f);

    // A zero width fails, and the failure also drops the images that the earlier successful init
    // had made, so no old picture stays behind.
    EXPECT_FALSE(kfi.init(0, 4, 50.0f, nullptr));
    EXPECT_TRUE(kfi.output.empty());
    EXPECT_TRUE(kfi.rgba8.empty());
    EXPECT_TRUE(kfi.imageA.empty());
}

TEST(TileRenderStateRecord, ResizeForOutputSizesSourceAndKeepsAnUnchangedSize)
{
    TileRenderState kfi;
    // With the border on, the source gets one extra pixel on each side: 6 x 4 becomes 8 x 6. The
    // output and RGBA8 images keep the plain size.
    ASSERT_TRUE(kfi.resizeForOutput(6, 4, true));
    EXPECT_EQ(kfi.source.width, 8u);
    EXPECT_EQ(kfi.source.height, 6u);
    EXPECT_EQ(kfi.output.width, 6u);
    EXPECT_EQ(kfi.rgba8.height, 4u);
    // An equal pointer after the second call shows that an unchanged size does not allocate again.
    const math::RgbT<float>* before = kfi.output.pixels;
    ASSERT_TRUE(kfi.resizeForOutput(6, 4, true));
    EXPECT_EQ(kfi.output.pixels, before);
    EXPECT_EQ(kfi.owner, nullptr);
    // Changing the border alone still resizes the source, back to the 6 x 4 of the output.
    ASSERT_TRUE(kfi.resizeForOutput(6, 4, false));
    EXPECT_EQ(kfi.source.width, 6u);
    EXPECT_EQ(kfi.source.height, 4u);
}

// Every byte of an image record's pixels is 0.
template <class Image>
bool allBlack(const Image& image)
{
    // Looking at raw bytes covers float and 8-bit pixels alike and includes alpha, so a fresh
    // RGBA8 pixel has to be transparent black. An empty image would pass too, which is why the
    // callers assert the allocation first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.pixels);
    const u64 n = image.pixelCount() * sizeof(*image.pixels);
    return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; });
}

// A solver that never develops its source (no source, or a second image)
// leaves the output and RGBA8 images as allocated, and they are shown and
// written all the same: they start black, also when a block that held an
// earlier picture is handed out again.
TEST(TileRenderStateRecord, FreshDisplayImagesStartBlack)
{
    TileRenderState kfi;
    // Fills both images with nonzero bytes, so a reused block that was not cleared would show up
    // in the next check.
    const auto scribble = [&]() {
        std::memset(static_cast<void*>(kfi.output.pixels), 0x7f,
                    kfi.output.pixelCount() * sizeof(*kfi.output.pixels));
        std::memset(static_cast<void*>(kfi.rgba8.pixels), 0x7f, kfi.rgba8.pixelCount() * sizeof(*kfi.rgba8.pixels));
    };
    // The second round asks for the same size after the scribble, the case in which an old block
    // is most likely to come back.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(kfi.init(6, 5, 50.0f, nullptr));
        EXPECT_TRUE(allBlack(kfi.output));
        EXPECT_TRUE(allBlack(kfi.rgba8));
        scribble();
    }
    // Each width differs from the one before, starting from the 6 left by init, because
    // resizeForOutput keeps its allocation when the size is unchanged. Going back to 7 at the end
    // repeats an earlier size.
    for (const u32 w : {7u, 6u, 7u}) {
        ASSERT_TRUE(kfi.resizeForOutput(w, 5, true));
        EXPECT_TRUE(allBlack(kfi.output));
        EXPECT_TRUE(allBlack(kfi.rgba8));
        scribble();
    }
}

TEST(TileRenderStateRecord, AllocationHelpersAndReleases)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.allocateDoubleResRgb8(3, 2));
    EXPECT_EQ(kfi.doubleRes[0].width, 6u);
    EXPECT_EQ(kfi.doubleRes[1].height, 4u);
    ASSERT_TRUE(kfi.allocateLensEffects(4, 4));
    EXPECT_FALSE(kfi.lensEffects[2].empty());
    // Too many pixels: refused, nothing left half allocated.
    EXPECT_FALSE(kfi.allocateLensEffects(0xffffffffu, 3));
    for (const ImageFloat& image : kfi.lensEffects) {
        EXPECT_TRUE(image.empty());
    }
    // Doubling this width gives 2^32, which no longer fits in 32 bits and would wrap to 0. The
    // call has to refuse it and also give up the 6 x 4 images from before.
    EXPECT_FALSE(kfi.allocateDoubleResRgb8(0x80000000u, 2));
    EXPECT_TRUE(kfi.doubleRes[0].empty());
    kfi.releaseAll();
    EXPECT_TRUE(kfi.sampleCounts.empty());
}

TEST(TileRenderStateRecord, KernelMatchesTheFormulaSumsToOneAndIsSymmetric)
{
    for (float sharpness : {0.0f, 50.0f, 100.0f, 73.0f}) {
        float k[16];
        buildReconstructionKernel(k, sharpness);
        const std::vector<double> ref = referenceKernel(sharpness);
        double sum = 0;
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(k[i], ref[i], 2e-6) << "sharpness " << sharpness << " cell " << i;
            sum += k[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        // Mirroring columns and rows must leave the weights alike, since the Gaussian depends on
        // distance alone. A lopsided kernel would shift the picture.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(k[r * 4 + c], k[r * 4 + (3 - c)], 1e-7);
                EXPECT_NEAR(k[r * 4 + c], k[(3 - r) * 4 + c], 1e-7);
            }
    }
    // A sharper kernel puts more weight in the centre cells.
    float soft[16], sharp[16];
    buildReconstructionKernel(soft, 0);
    buildReconstructionKernel(sharp, 100);
    // Index 5 is row 1, column 1, one of the four centre cells 5, 6, 9 and 10.
    EXPECT_GT(sharp[5], soft[5]);
}

TEST(TileRenderStateRecord, FilterKernelRowWeighsSixteenCells)
{
    std::vector<math::RgbT<float>> rows[4];
    // Two outputs need six cells in a row: each output reads four, and the next one starts two
    // cells further on, so x = 1 reads columns 2 to 5. Red encodes the position as row * 10 +
    // column, which exposes a wrong row or step.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            rows[r].push_back(math::RgbT<float>(float(r * 10 + c), 1.0f, 0.0f));
    float k[16];
    buildReconstructionKernel(k, 50);
    KernelRowContext context;
    // The context keeps bare pointers, so the rows have to be filled before this point; a later
    // push_back could move their storage.
    for (int r = 0; r < 4; ++r)
        context.rows[r] = rows[r].data();
    context.count = 2;
    math::RgbT<float> out[2];
    filterKernelRow(context, out, k, true);
    for (u32 x = 0; x < 2; ++x) {
        double expected = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                expected += double(k[r * 4 + c]) * (r * 10 + 2 * x + c);
        EXPECT_NEAR(out[x].r, expected, 1e-4);
        // Green is 1 in every cell, so the result is just the sum of the weights.
        EXPECT_NEAR(out[x].g, 1.0f, 1e-6);
    }
}

TEST(TileRenderStateImage, ConstantAndGradientSourcesGiveTheComputedOutput)
{
    HalfTonemap half;
    // The cases cover both border settings, with and without a tonemapper, a larger image, a
    // single row, and a source with zero iterations.
    struct Case {
        bool gradient;
        bool border;
        const Tonemapping* tm;
        u64 iterations;
        u32 w, h;
    } cases[] = {{false, false, nullptr, 4, 13, 7}, {true, true, &half, 3, 13, 7}, {true, false, &half, 0, 13, 7},
                 {true, true, &half, 2, 301, 67}, {false, false, nullptr, 1, 5, 1}};
    for (const Case& c : cases) {
        TileRenderState kfi;
        ASSERT_TRUE(kfi.resizeForOutput(c.w, c.h, c.border));
        // With a border, output pixel (0, 0) comes from source pixel (1, 1), so the lookup below
        // is shifted by this amount.
        const u32 b = c.border ? 1 : 0;
        for (u32 y = 0; y < kfi.source.height; ++y)
            for (u32 x = 0; x < kfi.source.width; ++x)
                kfi.source.at(x, y) = c.gradient ? math::RgbT<float>(0.005f * x, 0.01f * y, 0.002f * (x + y))
                                                 : math::RgbT<float>(0.3f, 0.4f, 0.2f);
        kfi.exposureScale = 2.0f;
        kfi.header.iterations = c.iterations;
        // generateImage takes a non-const pointer, but apply is const, so the shared operator is
        // not changed through the cast.
        ASSERT_TRUE(kfi.generateImage(false, "sRGB", const_cast<Tonemapping*>(c.tm), 0, false, false));
        // The source holds a sum over iterations, so exposure 2 with 4 iterations scales by 0.5.
        // Zero iterations must not divide, and the exposure is then used as it is.
        const float scale = c.iterations ? float(2.0 / double(c.iterations)) : 2.0f;
        for (u32 y = 0; y < c.h; ++y)
            for (u32 x = 0; x < c.w; ++x) {
                const math::RgbT<float> e = expectedPixel(kfi.source.at(x + b, y + b), scale, c.tm);
                const math::RgbT<float>& o = kfi.output.at(x, y);
                EXPECT_FLOAT_EQ(o.r, e.r) << x << "," << y;
                EXPECT_FLOAT_EQ(o.g, e.g) << x << "," << y;
                EXPECT_FLOAT_EQ(o.b, e.b) << x << "," << y;
                EXPECT_EQ(kfi.rgba8.at(x, y).a, 255);
            }
    }
}

TEST(TileRenderStateImage, NegativeComponentsAreLiftedAndTheTopIsClamped)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(2, 2, false));
    Triple xyz;
    // The source is in XYZ, so the wanted RGB is converted back first. That round trip brings
    // small rounding errors, hence the tolerance for red and green, while blue ends at exactly 1
    // through the clamp.
    rgbToXyz(xyz, Triple(-0.2f, 0.5f, 1.4f));
    for (u32 i = 0; i < 4; ++i)
        kfi.source.pixels[i] = math::RgbT<float>(xyz.x, xyz.y, xyz.z);
    kfi.exposureScale = 1;
    kfi.header.iterations = 1;
    ASSERT_TRUE(kfi.generateImage(false, "linear", nullptr, 0, false, false));
    EXPECT_NEAR(kfi.output.pixels[3].r, 0.0f, 1e-5);
    EXPECT_NEAR(kfi.output.pixels[3].g, 0.7f, 1e-5);
    EXPECT_EQ(kfi.output.pixels[3].b, 1.0f);
}

TEST(TileRenderStateImage, SecondImageOrMissingSourceLeavesTheOutputAlone)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(3, 3, false));
    for (u32 i = 0; i < 9; ++i) {
        // The source is set to a different value from the output, so developing it would visibly
        // overwrite the 0.25.
        kfi.output.pixels[i] = math::RgbT<float>(0.25f, 0.25f, 0.25f);
        kfi.source.pixels[i] = math::RgbT<float>(1, 1, 1);
    }
    ASSERT_TRUE(kfi.second.create(3, 3));
    // A record with a second image still reports success, although its output is not developed
    // from the source.
    ASSERT_TRUE(kfi.generateImage(false, "linear", nullptr, 0, false, false));
    EXPECT_EQ(kfi.output.pixels[4].g, 0.25f);
}

TEST(TileRenderStateImage, SampleCountsHandTheJobToThePostProcess)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.init(4, 2, 50, nullptr));
    // The replacement is shared by all records, not stored in this one, so the test starts by
    // clearing it.
    TileRenderState::setPostProcess({});
    // Without a replacement the tiled post-process develops the record.
    EXPECT_TRUE(kfi.generateImage(false, "sRGB", nullptr, 0, true, false));
    int calls = 0;
    // The callback captures locals by reference. It is removed again below, before they go out of
    // scope, or a later test would call into dead variables.
    TileRenderState::setPostProcess([&](TileRenderState& record, bool, const String& space, Tonemapping*, float, bool final,
                                        bool) {
        ++calls;
        EXPECT_EQ(&record, &kfi);
        EXPECT_EQ(space, String("sRGB"));
        EXPECT_TRUE(final);
        return true;
    });
    EXPECT_TRUE(kfi.generateImage(false, "sRGB", nullptr, 0, true, false));
    EXPECT_EQ(calls, 1);
    TileRenderState::setPostProcess({});
    EXPECT_EQ(kfi.postProcessSteps(true), 1u); // no lens effects without a scene
}

TEST(TileRenderStateImage, DitheringExactValuesAndMeans)
{
    struct Case {
        float value;
    } cases[] = {{0.0f}, {1.0f}, {0.5f}, {0.25f}, {0.731f}, {0.01f}};
    for (const Case& c : cases) {
        ImageRgb source;
        ImageRgba8 out;
        ASSERT_TRUE(source.create(64, 48));
        ASSERT_TRUE(out.create(64, 48));
        for (u64 i = 0; i < source.pixelCount(); ++i)
            source.pixels[i] = math::RgbT<float>(c.value, c.value, c.value);
        ASSERT_TRUE(ditherRgba8(source, out));
        // The factor is just under 256, so 1.0 maps to 255.99985 and still truncates to 255
        // instead of overflowing the byte. A value of 0.731 aims at about 187.14.
        const float target = c.value * 255.99985f;
        double sum = 0;
        for (u64 i = 0; i < out.pixelCount(); ++i) {
            const auto& p = out.pixels[i];
            EXPECT_EQ(p.a, 255);
            // A grey source must stay grey, so the three channels of a pixel have to be dithered
            // by the same amount.
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.r, p.b);
            // Every byte is one of the two around the target.
            EXPECT_GE(p.r, std::floor(target) - 1) << c.value;
            EXPECT_LE(p.r, std::floor(target) + 1) << c.value;
            sum += p.r;
        }
        const double mean = sum / double(out.pixelCount());
        if (c.value == 0.0f) {
            // Black and white have to come out exact: noise at either end would leave specks in
            // flat areas.
            EXPECT_EQ(mean, 0.0);
        } else if (c.value == 1.0f) {
            EXPECT_EQ(mean, 255.0);
        } else {
            EXPECT_NEAR(mean, target, 0.2) << c.value; // plain truncation would be up to 1 below
        }
    }
}

TEST(TileRenderStateImage, GreyHalfDithersToTwoBytesAndBandsMatchTheirRows)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(9, 3, false));
    for (u64 i = 0; i < kfi.output.pixelCount(); ++i)
        kfi.output.pixels[i] = math::RgbT<float>(0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(kfi.toRgba8("linear", nullptr, false));
    for (u64 i = 0; i < kfi.rgba8.pixelCount(); ++i) {
        const auto& p = kfi.rgba8.pixels[i];
        // The target is 0.5 * 255.99985, just under 128, so the dither can land on either side of
        // that step.
        EXPECT_TRUE(p.r == 127 || p.r == 128) << int(p.r);
        EXPECT_EQ(p.a, 255);
    }
    // One band per row or a single band: the first row is seeded the same way
    // either time.
    ImageRgba8 one, three;
    ASSERT_TRUE(one.create(9, 3));
    ASSERT_TRUE(three.create(9, 3));
    ASSERT_TRUE(ditherRgba8(kfi.output, one, 1));
    ASSERT_TRUE(ditherRgba8(kfi.output, three, 3));
    // Comparing stops at the first row because with three bands the rows below begin bands of
    // their own.
    for (u32 x = 0; x < 9; ++x) {
        EXPECT_EQ(one.at(x, 0).r, three.at(x, 0).r);
    }
    // A source of another size is refused and the bytes stay.
    ImageRgb other;
    ASSERT_TRUE(other.create(4, 4));
    const auto before = kfi.rgba8.pixels[0];
    // The size check comes before any writing: a 4 x 4 source against a 9 x 3 record returns
    // false.
    EXPECT_FALSE(kfi.toRgba8("linear", &other, false));
    EXPECT_EQ(kfi.rgba8.pixels[0].r, before.r);
}

TEST(TileRenderStateImage, ForceLinearFollowsTheDisplayTransformFlag)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(4, 4, false));
    for (u64 i = 0; i < kfi.output.pixelCount(); ++i)
        kfi.output.pixels[i] = math::RgbT<float>(0.2f, 0.2f, 0.2f);
    // The last argument asks for linear output. With the display transform off it overrides the
    // "sRGB" name, and 0.2 becomes 0.2 * 255.99985, about 51.
    ASSERT_TRUE(kfi.toRgba8("sRGB", nullptr, true));
    EXPECT_NEAR(kfi.rgba8.pixels[5].r, 51, 1); // linear bytes
    // With the transform on, the named space applies again: the sRGB curve takes 0.2 to about
    // 0.484, which gives byte 124.
    kfi.displayTransform = true;
    ASSERT_TRUE(kfi.toRgba8("sRGB", nullptr, true));
    EXPECT_NEAR(kfi.rgba8.pixels[5].r, 124, 1); // sRGB of 0.2
}

TEST(TileRenderStateImage, RegionImageRefersToTheRecordPixels)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.resizeForOutput(8, 6, false));
    math::RegionT<int> region;
    region.x = 2;
    region.y = 1;
    region.width = 4;
    region.height = 3;
    // The image keeps the full 8 x 6 size and carries the region beside it. Its pointers are the
    // record's own, so no pixels are copied and the record has to keep its buffers while the image
    // is in use.
    tovra_sdk::Image image = kfi.makeImage(region);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.width(), 8u);
    EXPECT_EQ(image.height(), 6u);
    EXPECT_EQ(image.region(), region);
    EXPECT_EQ(image.rgba8(), kfi.rgba8.pixels);
    EXPECT_EQ(image.rgbf(), kfi.output.pixels);
    TileRenderState empty;
    EXPECT_FALSE(empty.makeImage(region).isValid());
}

TEST(TileRenderStateRecord, HostSecondsWithoutOwner)
{
    TileRenderState kfi;
    kfi.hostIds = {30, 20, 10};
    kfi.hostSecondsTable = {5, 7, 11};
    // The nonzero start shows that the call writes the result even when no owner identifies a
    // host: it must come back as 0, while the total is 5 + 7 + 11 = 23.
    u64 own = 99;
    EXPECT_EQ(kfi.hostSeconds(&own), 23u);
    EXPECT_EQ(own, 0u);
    EXPECT_FALSE(kfi.isAborted());
}

TEST(TileRenderStateRecord, OwnerHostEntryAbortAndDisplayTransform)
{
    Owner owner;
    owner.host = 42;
    TileRenderState kfi;
    // Init with an owner enters the owner's host in the table with 0 seconds.
    ASSERT_TRUE(kfi.init(3, 2, 50, &owner.view));
    ASSERT_EQ(kfi.hostIds.size(), 1u);
    EXPECT_EQ(kfi.hostIds[0], 42u);
    EXPECT_EQ(kfi.hostSecondsTable[0], 0u);
    // The own host is put in the middle so that it has to be found by its id, not by position: 42
    // sits at index 1 and yields 20 of the total 123.
    kfi.hostIds = {90, 42, 7};
    kfi.hostSecondsTable = {100, 20, 3};
    u64 own = 0;
    EXPECT_EQ(kfi.hostSeconds(&own), 123u);
    EXPECT_EQ(own, 20u);

    // The owner's display transform reaches the 8-bit conversion.
    for (u64 i = 0; i < kfi.output.pixelCount(); ++i)
        kfi.output.pixels[i] = math::RgbT<float>(0.2f, 0.2f, 0.2f);
    owner.displayTransform = true;
    ASSERT_TRUE(kfi.toRgba8("sRGB", nullptr, true));
    EXPECT_NEAR(kfi.rgba8.pixels[0].r, 124, 1);

    EXPECT_FALSE(kfi.isAborted());
    owner.aborting = true;
    EXPECT_TRUE(kfi.isAborted());
    // An image store has no owner.
    ASSERT_TRUE(kfi.resizeForOutput(3, 2, false));
    EXPECT_FALSE(kfi.isAborted());
    kfi.owner = &owner.view;
    kfi.sampleCounts.clear(); // not part of the image group: the pool makes the image only without it
    // Aborted: the output is made but not converted, and the result is false.
    std::vector<std::pair<float, u32>> steps;
    // Packs step and step count into one number: 101 means step 1 of 1.
    kfi.progress = [&](float p, u32 step, u32 n) { steps.push_back({p, step * 100 + n}); };
    // A marker byte: it survives only if the aborted run skips the 8-bit conversion.
    kfi.rgba8.pixels[0].r = 7;
    EXPECT_FALSE(kfi.generateImage(false, "linear", nullptr, 0, true, false));
    EXPECT_EQ(kfi.rgba8.pixels[0].r, 7);
    ASSERT_EQ(steps.size(), 2u); // a final image of an owned record reports progress
    EXPECT_EQ(steps[0].first, 0.0f);
    EXPECT_EQ(steps[0].second, 101u);
    owner.aborting = false;
    steps.clear();
    // With the abort flag lowered the run succeeds, and because the image is not final it reports
    // no progress.
    EXPECT_TRUE(kfi.generateImage(false, "linear", nullptr, 0, false, false));
    EXPECT_TRUE(steps.empty());
}

TEST(KfiHalf, TableConversion)
{
    // The cases include the borders of the format: the largest finite half (65504), the smallest
    // subnormal (2^-24), the smallest normal (2^-14) and infinity. NaN is checked apart, since it
    // compares unequal even to itself.
    struct Case {
        u16 bits;
        float value;
    } cases[] = {{0x0000, 0.0f},     {0x3c00, 1.0f},          {0xc000, -2.0f},
                 {0x3800, 0.5f},     {0x7bff, 65504.0f},      {0x0001, std::ldexp(1.0f, -24)},
                 {0x0400, std::ldexp(1.0f, -14)}, {0x7c00, INFINITY}};
    for (const Case& c : cases) {
        EXPECT_EQ(halfToFloat(c.bits), c.value) << std::hex << c.bits;
    }
    EXPECT_TRUE(std::isnan(halfToFloat(0x7e00)));
    // The helper is checked here because the resolve test builds its inputs with it.
    EXPECT_EQ(halfBits(1.0f), 0x3c00);
    EXPECT_EQ(halfBits(3.0f), 0x4200);
}

TEST(KfiBuffers, InitAllocatesByAlphaModeAndClears)
{
    struct Case {
        const char* mode;
        bool alpha;
    } cases[] = {{"Separate", true}, {"embedded", true}, {"", false}, {"disabled", false}};
    for (const Case& c : cases) {
        kfi::Kfi k;
        ASSERT_TRUE(k.init(packImageSize(5, 3), c.mode));
        EXPECT_EQ(k.alphaSums.empty(), !c.alpha) << c.mode;
        EXPECT_EQ(k.mode, String(c.mode));
        EXPECT_EQ(k.clampedCells.width, 10u);
        EXPECT_EQ(k.plainCells.height, 6u);
        EXPECT_EQ(k.cellsRgb.width, 10u);
        EXPECT_EQ(k.resolved1.width, 10u);
        EXPECT_EQ(k.resolved2.height, 6u);
        EXPECT_EQ(k.display.width, 5u);
        EXPECT_TRUE(k.solverRgb.empty()); // made at their first use
        EXPECT_TRUE(k.displayRgba8.empty());
        EXPECT_TRUE(k.sampleCounts.empty()); // the solver's
        EXPECT_EQ(k.kernelSharpness, 50.0f);
        for (u64 i = 0; i < k.clampedCells.pixelCount(); ++i) {
            // The channels are integer bit patterns, so an OR of 0 proves that both are 0.
            EXPECT_EQ(k.clampedCells.pixels[i].c[0] | k.plainCells.pixels[i].c[2], 0);
        }

        // Init leaves the counts empty, so the test supplies them. clearAccumulation zeroes them
        // together with the sums, while reset below does not free them.
        ASSERT_TRUE(k.sampleCounts.create(5, 3));
        k.sampleCounts.pixels[4] = 3;
        k.plainCells.pixels[7].c[1] = 0x3c00;
        if (c.alpha)
            k.alphaSums.pixels[2] = 1.5f;
        k.clearAccumulation();
        EXPECT_EQ(k.sampleCounts.pixels[4], 0u);
        EXPECT_EQ(k.plainCells.pixels[7].c[1], 0);
        if (c.alpha) {
            EXPECT_EQ(k.alphaSums.pixels[2], 0.0f);
        }

        k.reset();
        EXPECT_TRUE(k.display.empty());
        EXPECT_TRUE(k.cellsRgb.empty());
        EXPECT_FALSE(k.sampleCounts.empty()); // left alone
        EXPECT_EQ(k.mode, String());
    }
}

TEST(KfiBuffers, FailedInitLeavesTheBuffersEmpty)
{
    kfi::Kfi k;
    // The doubled cell width would be 2^32, too large for 32 bits. Alpha mode is on so that the
    // alpha sums are among the buffers that must end up empty.
    EXPECT_FALSE(k.init(packImageSize(0x80000000u, 4), "embedded"));
    EXPECT_TRUE(k.alphaSums.empty());
    EXPECT_TRUE(k.clampedCells.empty());
    EXPECT_TRUE(k.display.empty());
}

TEST(KfiBuffers, SharpnessKernelIsBuiltOncePerValue)
{
    kfi::Kfi k;
    // A value outside the 0 to 100 range marks a kernel that has not been built, so it cannot
    // match the 50 that init asks for.
    EXPECT_EQ(k.kernelSharpness, -1.0f);
    ASSERT_TRUE(k.init(packImageSize(2, 2), ""));
    float k50[16];
    buildReconstructionKernel(k50, 50);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(k.kernel[i], k50[i]);
    }
    // The same sharpness again does not rebuild: a marked kernel stays marked.
    k.kernel[0] = -7;
    k.setSharpness(50);
    EXPECT_EQ(k.kernel[0], -7.0f);
    k.setSharpness(100);
    EXPECT_EQ(k.kernelSharpness, 100.0f);
    float k100[16];
    buildReconstructionKernel(k100, 100);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(k.kernel[i], k100[i]);
    }
}

TEST(KfiBuffers, SensorNoiseSettings)
{
    // In the expected columns, 9 means the field was left untouched. Disabled noise or zero weight
    // sets the type to 0 and changes nothing else. A name that does not match, including
    // "Gaussian" with a capital, also gives type 0 but still stores the chromaticity.
    struct Case {
        bool enable;
        const char* type;
        float weight;
        u32 type_;
        float gaussian, poisson, chroma;
    } cases[] = {
        {true, "gaussian", 2.0f, 1, 0.125f, 9.0f, 0.3f},  {true, "poisson", 2.0f, 2, 9.0f, 0.375f, 0.3f},
        {true, "Gaussian", 2.0f, 0, 9.0f, 9.0f, 0.3f},    {true, "gaussian", 0.0f, 0, 9.0f, 9.0f, 9.0f},
        {false, "gaussian", 2.0f, 0, 9.0f, 9.0f, 9.0f},   {true, "uniform", 1.0f, 0, 9.0f, 9.0f, 0.3f},
    };
    for (const Case& c : cases) {
        kfi::Kfi k;
        // A start value that no case expects shows that the type is written on every path.
        k.noiseType = 5;
        k.noiseGaussian = k.noisePoisson = k.noiseChromaticity = 9.0f;
        k.setSensorNoise(c.enable, c.type, c.weight, 0.3f);
        EXPECT_EQ(k.noiseType, c.type_) << c.type;
        EXPECT_EQ(k.noiseGaussian, c.gaussian) << c.type;
        EXPECT_EQ(k.noisePoisson, c.poisson) << c.type;
        EXPECT_EQ(k.noiseChromaticity, c.chroma) << c.type;
    }
}

TEST(KfiBuffers, FilmGrainSettings)
{
    kfi::Kfi k;
    EXPECT_EQ(k.filmGrainRadius, 0.025f);
    EXPECT_EQ(k.filmGrainDeviation, 0.0f);
    k.setFilmGrain(true, 0.5f, 0.25f, 0.75f);
    EXPECT_EQ(k.filmGrainRadius, 0.5f);
    EXPECT_EQ(k.filmGrainDeviation, 0.25f);
    EXPECT_EQ(k.filmGrainChromaticity, 0.75f);
    // Switching grain off sets the radius to 0 and ignores the other arguments, so deviation and
    // chromaticity keep their earlier values.
    k.setFilmGrain(false, 3.0f, 3.0f, 3.0f);
    EXPECT_EQ(k.filmGrainRadius, 0.0f);
    EXPECT_EQ(k.filmGrainDeviation, 0.25f);
    EXPECT_EQ(k.filmGrainChromaticity, 0.75f);
}

TEST(KfiBuffers, BaseVirtualsResolveNothing)
{
    kfi::Kfi k;
    EXPECT_FALSE(k.resolveDefault());
    EXPECT_FALSE(k.resolveCells());
    EXPECT_FALSE(k.resolvePixels());
}

TEST(KfiBuffers, ResolveCellsAndPixels)
{
    ImageHalfRgb sums1, sums2;
    ImageRgb out1, out2;
    ImageU32 counts;
    ASSERT_TRUE(sums1.create(4, 2));
    ASSERT_TRUE(sums2.create(4, 2));
    ASSERT_TRUE(out1.create(4, 2));
    ASSERT_TRUE(out2.create(4, 2));
    ASSERT_TRUE(counts.create(2, 1));
    counts.pixels[0] = 2;
    counts.pixels[1] = 0; // never sampled
    // Indexed by column, then row: the 4 x 2 cells form two pixels of 2 x 2 cells, and columns 0
    // and 1 belong to pixel 0.
    const float v1[4][2] = {{1, 3}, {0.5, 4}, {1, 2}, {8, 0.25}};
    for (u32 r = 0; r < 2; ++r)
        for (u32 c = 0; c < 4; ++c) {
            const float a = v1[c][r];
            sums1.at(c, r) = HalfRgb{{halfBits(a), halfBits(a * 2), halfBits(0.25f)}};
            sums2.at(c, r) = HalfRgb{{halfBits(a), halfBits(a * 2), halfBits(0.25f)}};
        }
    ASSERT_TRUE(kfi::resolveCells(out1, out2, sums1, sums2, counts));
    for (u32 r = 0; r < 2; ++r)
        for (u32 c = 0; c < 4; ++c) {
            // The gain is 1 / count, so 0.5 for the pixel with two samples. A pixel without
            // samples gets 0 instead of a division by zero.
            const float g = c < 2 ? 0.5f : 0.0f;
            const float a = v1[c][r];
            // The first output is clamped to 1 and the second is not: cell (1, 1) holds 4, which
            // resolves to 1 in out1 and 2 in out2.
            EXPECT_EQ(out1.at(c, r).r, std::min(a * g, 1.0f));
            EXPECT_EQ(out1.at(c, r).g, std::min(a * 2 * g, 1.0f));
            EXPECT_EQ(out2.at(c, r).r, a * g);
            EXPECT_EQ(out2.at(c, r).g, a * 2 * g);
            EXPECT_EQ(out2.at(c, r).b, 0.25f * g);
        }
    ASSERT_TRUE(kfi::resolvePixels(out1, out2, sums1, sums2, counts));
    // Pixel 0: cells (0,0) (1,0) (0,1) (1,1): 1 + 0.5 + 3 + 4 = 8.5, times 0.25 / 2.
    EXPECT_EQ(out2.pixels[0].r, 8.5f * 0.125f);
    EXPECT_EQ(out2.pixels[0].g, 17.0f * 0.125f);
    // The unclamped red is 8.5 * 0.125 = 1.0625, so the clamped output stops at 1. Blue is 4 *
    // 0.25 * 0.125 = 0.125 and stays below the limit.
    EXPECT_EQ(out1.pixels[0].r, 1.0f);
    EXPECT_EQ(out1.pixels[0].b, 0.125f);
    EXPECT_EQ(out2.pixels[1].r, 0.0f);
    // Mismatched sizes are refused.
    ImageU32 wrong;
    ASSERT_TRUE(wrong.create(3, 1));
    // Counts 3 wide would need cells 6 wide, but the sums have 4, so the call returns false.
    EXPECT_FALSE(kfi::resolveCells(out1, out2, sums1, sums2, wrong));
}
