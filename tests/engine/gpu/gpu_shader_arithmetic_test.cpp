// What the compute shaders compute, run through the engine's own context,
// buffer pairs and compute programs on the machine's Vulkan device (the
// processor device will do) under the validation layer; skipped where the
// machine has no Vulkan driver.

#include "gpu_context_support.h"

#include "engine/gpu/shader_constants.h"
#include "engine/runtime/cam16_ucs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using gpu_test::ShaderBuffer;
using gpu_test::ProgramRunner;
using ox::u32;
using ox::tovra::ComputeShader;

// The runner of the test that is running (the helpers below share it).
ProgramRunner* currentRunner = nullptr;

ProgramRunner& gpu()
{
    return *currentRunner;
}

class GpuShaderArithmetic : public gpu_test::GpuContextTest {
protected:
    void SetUp() override
    {
        GpuContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_runner.emplace(context());
        currentRunner = &*m_runner;
    }
    void TearDown() override
    {
        currentRunner = nullptr;
        m_runner.reset();
        GpuContextTest::TearDown();
    }

private:
    std::optional<ProgramRunner> m_runner;
};

u32 bitsOf(float f)
{
    return std::bit_cast<u32>(f);
}

// A sample record: XYZ and the packed coordinate in the fourth float's bits.
void addSample(std::vector<float>& records, float x, float y, float z, u32 coordinate)
{
    records.insert(records.end(), {x, y, z, std::bit_cast<float>(coordinate)});
}

u32 packed(u32 x, u32 y)
{
    return x | (y << 16);
}

TEST_F(GpuShaderArithmetic, ClearBufferZeroesOnlyBelowTheLength)
{
    std::vector<ShaderBuffer> b(1);
    b[0].words.assign(1100, 0xabababab);
    const ox::tovra::ClearBufferConstants push{1000};
    ASSERT_TRUE(gpu().run1d(ComputeShader::ClearBuffer, b, &push, sizeof push, 1000));
    for (u32 i = 0; i < 1100; ++i)
        ASSERT_EQ(b[0].words[i], i < 1000 ? 0u : 0xababababu) << i;
}

TEST_F(GpuShaderArithmetic, BasicSplatSumsSamplesPerPixel)
{
    // 3 x 2 image. Two samples on pixel (2, 1), one on (0, 0), an empty record
    // and two outside the image.
    std::vector<float> records;
    addSample(records, 1.0f, 2.0f, 3.0f, packed(2, 1));
    addSample(records, 0.5f, 0.25f, 0.125f, packed(2, 1));
    addSample(records, 7.0f, 8.0f, 9.0f, 0xFFFFFFFFu);
    addSample(records, 4.0f, 5.0f, 6.0f, packed(0, 0));
    addSample(records, 100.0f, 100.0f, 100.0f, packed(3, 0));
    addSample(records, 100.0f, 100.0f, 100.0f, packed(0, 2));
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(18, 0.0f)), ShaderBuffer::floats(records)};
    const ox::tovra::SplatConstants push{{3, 2}, 6, 0};
    ASSERT_TRUE(gpu().run1d(ComputeShader::BasicSplat, b, &push, sizeof push, 6));
    std::vector<float> expected(18, 0.0f);
    expected[0] = 4.0f, expected[1] = 5.0f, expected[2] = 6.0f;
    expected[15] = 1.5f, expected[16] = 2.25f, expected[17] = 3.125f;
    EXPECT_EQ(b[0].asFloats(), expected);
}

// Production splat on a 2 x 1 image (4 x 2 sub-pixels), for either variant.
void checkProductionSplat(ComputeShader id)
{
    std::vector<float> records;
    addSample(records, 1.0f, 2.0f, 3.0f, packed(3, 1));     // pixel 1, bucket 2
    addSample(records, 1.0f, 4.0f, 1.0f, packed(3, 1));     // pixel 1, bucket 2
    addSample(records, 0.5f, 1.0f, 0.5f, packed(0, 0));     // pixel 0, bucket 7
    addSample(records, 50.0f, 50.0f, 50.0f, packed(1, 0)); // bucket byte 8: skipped
    addSample(records, 50.0f, 50.0f, 50.0f, packed(4, 0)); // outside: dropped
    const u32 buckets = 2u | (2u << 8) | (7u << 16) | (8u << 24);
    std::vector<ShaderBuffer> b;
    for (int k = 0; k < 8; ++k)
        b.push_back(ShaderBuffer::floats(std::vector<float>(8, 0.0f)));
    b.push_back(ShaderBuffer{std::vector<u32>(2, 0u)});
    b.push_back(ShaderBuffer::floats(std::vector<float>(6, 0.0f)));
    b.push_back(ShaderBuffer::floats(records));
    b.push_back(ShaderBuffer{{buckets, 2u}}); // sample 4 in bucket 2
    const ox::tovra::SplatConstants push{{2, 1}, 5, 0};
    ASSERT_TRUE(gpu().run1d(id, b, &push, sizeof push, 5));
    EXPECT_EQ(b[9].asFloats(), (std::vector<float>{0.5f, 1.0f, 0.5f, 2.0f, 6.0f, 4.0f}));
    EXPECT_EQ(b[8].words, (std::vector<u32>{1, 2}));
    for (int k = 0; k < 8; ++k) {
        std::vector<float> expected(8, 0.0f);
        if (k == 2)
            expected[7] = 6.0f; // sub-pixel (3, 1)
        if (k == 7)
            expected[0] = 1.0f;
        EXPECT_EQ(b[k].asFloats(), expected) << "bucket " << k;
    }
}

TEST_F(GpuShaderArithmetic, ProductionSplatWithCompareExchange)
{
    checkProductionSplat(ComputeShader::ProductionSplatExchange);
}

TEST_F(GpuShaderArithmetic, ProductionSplatWithFloatAtomics)
{
    if (!gpu().floatAtomics())
        GTEST_SKIP() << "the device has no float atomic addition";
    checkProductionSplat(ComputeShader::ProductionSplatAtomic);
}

TEST_F(GpuShaderArithmetic, SplatsAddEverySampleOfOneBatch)
{
    // 4096 samples on one pixel: every addition must land.
    std::vector<float> records;
    for (int i = 0; i < 4096; ++i)
        addSample(records, 1.0f, 0.5f, 0.25f, packed(0, 0));
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(3, 0.0f)), ShaderBuffer::floats(records)};
    const ox::tovra::SplatConstants push{{1, 1}, 4096, 0};
    ASSERT_TRUE(gpu().run1d(ComputeShader::BasicSplat, b, &push, sizeof push, 4096));
    EXPECT_EQ(b[0].asFloats(), (std::vector<float>{4096.0f, 2048.0f, 1024.0f}));
}

// Outlier buffers of a w x h image: merged, measure, eight buckets, counts.
std::vector<ShaderBuffer> outlierBuffers(u32 w, u32 h)
{
    std::vector<ShaderBuffer> b;
    b.push_back(ShaderBuffer::floats(std::vector<float>(4 * w * h, -5.0f)));
    b.push_back(ShaderBuffer::floats(std::vector<float>(4 * w * h, -5.0f)));
    for (int k = 0; k < 8; ++k)
        b.push_back(ShaderBuffer::floats(std::vector<float>(4 * w * h, 0.0f)));
    b.push_back(ShaderBuffer{std::vector<u32>(w * h, 0u)});
    return b;
}

void setBucket(std::vector<ShaderBuffer>& b, int bucket, u32 o2, float v)
{
    b[2 + bucket].words[o2] = bitsOf(v);
}

TEST_F(GpuShaderArithmetic, OutlierMeasure)
{
    // 2 x 1 pixels, 4 x 2 sub-pixels; pixel 0 has 1 sample (f = 32), pixel 1 none.
    auto b = outlierBuffers(2, 1);
    b[10].words = {1, 0};
    for (int k = 0; k < 8; ++k)
        setBucket(b, k, 0, 0.0625f); // equal buckets: v = 2 each
    setBucket(b, 7, 1, 0.0625f);     // one bucket holds all: v7 = 2 >= 1.5
    setBucket(b, 3, 4, 0.03125f);    // one bucket, v = 1: faded peak
    // Sub-pixels of pixel 1 hold sums but no samples: they resolve to 0.
    setBucket(b, 0, 2, 3.0f);
    setBucket(b, 5, 7, 3.0f);
    const ox::tovra::OutlierConstants push{{4, 2}, 1.0f};
    ASSERT_TRUE(gpu().run2d(ComputeShader::OutlierMeasure, b, &push, sizeof push, 4, 2));
    const auto merged = b[0].asFloats();
    const auto measure = b[1].asFloats();
    EXPECT_EQ(merged[0], 2.0f);
    EXPECT_EQ(measure[0], 0.0f);
    EXPECT_EQ(merged[1], 0.25f);
    EXPECT_FLOAT_EQ(measure[1], -0.875f);
    // v7 = 1: energy = 1 x ((1 - 0.75) / 0.75)^2 = 1/9.
    EXPECT_EQ(merged[4], 0.125f);
    EXPECT_NEAR(measure[4], -0.875f / 9.0f, 1e-6f);
    for (u32 o2 : {2u, 3u, 6u, 7u}) {
        EXPECT_EQ(merged[o2], 0.0f) << o2;
        EXPECT_EQ(std::fabs(measure[o2]), 0.0f) << o2;
    }

    // Factor 0 leaves the measure alone.
    auto c = outlierBuffers(2, 1);
    c[10].words = {1, 0};
    setBucket(c, 7, 1, 0.0625f);
    const ox::tovra::OutlierConstants off{{4, 2}, 0.0f};
    ASSERT_TRUE(gpu().run2d(ComputeShader::OutlierMeasure, c, &off, sizeof off, 4, 2));
    EXPECT_EQ(c[0].asFloats()[1], 0.25f);
    EXPECT_EQ(c[1].asFloats(), std::vector<float>(8, -5.0f));
}

TEST_F(GpuShaderArithmetic, OutlierMergeTrimsOutliersFromTheirOwnBuckets)
{
    // 2 x 2 pixels, one sample each (f = 32); every sub-pixel has v = 1 in all
    // buckets except (1, 1), whose bucket 7 is 100.
    auto b = outlierBuffers(2, 2);
    b[10].words = {1, 1, 1, 1};
    for (u32 o2 = 0; o2 < 16; ++o2)
        for (int k = 0; k < 8; ++k)
            setBucket(b, k, o2, 1.0f / 32.0f);
    const u32 bright = 1 * 4 + 1;
    setBucket(b, 7, bright, 100.0f / 32.0f);
    // The merged values as the measure leaves them, and hand-set measures.
    std::vector<float> merged(16, 1.0f), measure(16, 0.0f);
    merged[bright] = 107.0f / 8.0f;
    measure[bright] = 0.5f;
    measure[0] = 0.2f; // not above 0.25: untouched
    b[0] = ShaderBuffer::floats(merged);
    b[1] = ShaderBuffer::floats(measure);
    const ox::tovra::OutlierConstants push{{4, 4}, 0.0f};
    ASSERT_TRUE(gpu().run2d(ComputeShader::OutlierMerge, b, &push, sizeof push, 4, 4));
    std::vector<float> expected = merged;
    expected[bright] = 1.0f; // c = 2: the mean of sorted v_2 .. v_5
    EXPECT_EQ(b[0].asFloats(), expected);
    EXPECT_EQ(b[1].asFloats(), measure);
}

TEST_F(GpuShaderArithmetic, OutlierMergeOfAPixelWithoutSamplesStaysFinite)
{
    // 2 x 1 pixels: pixel 0 has sums but no samples, pixel 1 one sample and
    // nothing in its buckets. Sub-pixel (0, 0) is marked as an outlier with an
    // empty bucket; its neighbourhood is all zeros, so it is replaced, by the
    // trimmed mean of its own buckets, which read 0 without samples.
    auto b = outlierBuffers(2, 1);
    b[10].words = {0, 1};
    setBucket(b, 7, 0, 5.0f);
    std::vector<float> measure(8, 0.0f);
    measure[0] = -0.875f;
    b[0] = ShaderBuffer::floats(std::vector<float>(8, 3.0f));
    b[1] = ShaderBuffer::floats(measure);
    const ox::tovra::OutlierConstants push{{4, 2}, 30.0f};
    ASSERT_TRUE(gpu().run2d(ComputeShader::OutlierMerge, b, &push, sizeof push, 4, 2));
    std::vector<float> expected(8, 3.0f);
    expected[0] = 0.0f;
    EXPECT_EQ(b[0].asFloats(), expected);
}

TEST_F(GpuShaderArithmetic, LuminanceHalves)
{
    // One pixel with 2 samples (f = 4); bucket k holds k + 1 spread over the
    // four sub-pixels, so v_k = 4 (k + 1); a second pixel without samples.
    std::vector<ShaderBuffer> b;
    for (int i = 0; i < 3; ++i)
        b.push_back(ShaderBuffer::floats(std::vector<float>(2, -1.0f)));
    for (int k = 0; k < 8; ++k) {
        std::vector<float> sums(8, 0.0f);
        for (u32 s : {0u, 1u, 4u, 5u})
            sums[s] = float(k + 1) * 0.25f;
        sums[2] = 9.0f; // the sample-less pixel's sub-pixel
        b.push_back(ShaderBuffer::floats(sums));
    }
    b.push_back(ShaderBuffer{{2u, 0u}});
    const ox::tovra::LuminanceHalvesConstants push{{2, 1}, {4, 2}};
    ASSERT_TRUE(gpu().run2d(ComputeShader::LuminanceHalves, b, &push, sizeof push, 2, 1));
    // Sorted v = 4, 8, .., 32: A = mean(4 .. 16) = 10, B = mean(20 .. 32) = 26.
    EXPECT_EQ(b[1].asFloats(), (std::vector<float>{10.0f, 0.0f}));
    EXPECT_EQ(b[2].asFloats(), (std::vector<float>{26.0f, 0.0f}));
    EXPECT_EQ(b[0].asFloats(), (std::vector<float>{18.0f, 0.0f}));
}

TEST_F(GpuShaderArithmetic, ClampCopy)
{
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(6, 9.0f)),
                                   ShaderBuffer::floats({-1.0f, 0.5f, 3.0f, 0.0f, 1.0f, 0.25f})};
    const ox::tovra::ResolveConstants push{{2, 1}};
    ASSERT_TRUE(gpu().run1d(ComputeShader::ClampCopy, b, &push, sizeof push, 2));
    EXPECT_EQ(b[0].asFloats(), (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.25f}));
}

TEST_F(GpuShaderArithmetic, KernelDownsampleReachesIntoNeighboursOrTheEdgePixel)
{
    // 1 x 1 image: every neighbour is outside, so kernel rows and columns 0
    // and 2 read sub-pixel 1, rows and columns 1 and 3 sub-pixel 0.
    const float sub[4] = {0.1f, 0.2f, 0.3f, 0.4f}; // (0,0), (1,0), (0,1), (1,1)
    std::vector<float> rgb2x2;
    for (float v : sub)
        rgb2x2.insert(rgb2x2.end(), {v, 2.0f * v, -v});
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            std::vector<float> weights(16, 0.0f);
            weights[row * 4 + column] = 1.0f;
            std::vector<ShaderBuffer> b = {ShaderBuffer::floats({9.0f, 9.0f, 9.0f}), ShaderBuffer::floats(rgb2x2),
                                           ShaderBuffer::floats(weights)};
            b[2].uniform = true;
            const ox::tovra::ResolveConstants push{{1, 1}};
            ASSERT_TRUE(gpu().run1d(ComputeShader::KernelDownsample, b, &push, sizeof push, 1));
            const int sy = (row == 0 || row == 2) ? 1 : 0;
            const int sx = (column == 0 || column == 2) ? 1 : 0;
            const float v = sub[sy * 2 + sx];
            EXPECT_EQ(b[0].asFloats(), (std::vector<float>{v, 2.0f * v, 0.0f})) << row << ", " << column;
        }
    }
}

TEST_F(GpuShaderArithmetic, KernelDownsampleOfAFlatImageKeepsItsValue)
{
    const u32 w = 3, h = 2;
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(3 * w * h, 0.0f)),
                                   ShaderBuffer::floats(std::vector<float>(3 * 4 * w * h, 0.5f)),
                                   ShaderBuffer::floats(std::vector<float>(16, 1.0f / 16.0f))};
    b[2].uniform = true;
    const ox::tovra::ResolveConstants push{{w, h}};
    ASSERT_TRUE(gpu().run1d(ComputeShader::KernelDownsample, b, &push, sizeof push, w * h));
    for (float v : b[0].asFloats())
        EXPECT_FLOAT_EQ(v, 0.5f);
}

std::vector<float> xyzOfRgb(float r, float g, float b)
{
    return {0.4124564f * r + 0.3575761f * g + 0.1804375f * b, 0.2126729f * r + 0.7151522f * g + 0.0721750f * b,
            0.0193339f * r + 0.1191920f * g + 0.9503041f * b};
}

// Tonemap plain over a 2 x 2 image with a region holding only pixel (1, 0).
std::vector<float> tonemapPlainPixel(const ox::tovra::TonemapConstantsHead& head, const std::vector<float>& xyz,
                                     float factor)
{
    std::vector<float> image(12, 0.0f);
    std::copy(xyz.begin(), xyz.end(), image.begin() + 3);
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(12, 7.0f)), ShaderBuffer::floats(image)};
    ox::tovra::RegionTonemapConstants push;
    push.head = head;
    push.sizeImage[0] = push.sizeImage[1] = 2;
    push.sizeRegion[0] = push.sizeRegion[1] = 1;
    push.beginRegion[0] = 1;
    push.endRegion[0] = 2, push.endRegion[1] = 1;
    push.factor = factor;
    if (!gpu().run1d(ComputeShader::TonemapPlain, b, &push, sizeof push, 1))
        return {};
    const auto out = b[0].asFloats();
    for (u32 i = 0; i < 12; ++i)
        if ((i < 3 || i >= 6) && out[i] != 7.0f)
            return {}; // a pixel outside the region was written
    return {out[3], out[4], out[5]};
}

TEST_F(GpuShaderArithmetic, TonemapPlainOperators)
{
    using Head = ox::tovra::TonemapConstantsHead;
    struct Case {
        const char* what;
        Head head;
        std::vector<float> xyz;
        float factor;
        std::vector<float> rgb;
    };
    Head reinhard; // bias 1, burn 1: the identity
    Head burnless;
    burnless.reinhardBurn = 0.0f; // scale 1 / (1 + Y)
    Head falseColour;
    falseColour.op = Head::FalseColour;
    falseColour.falseColourExposureBias = 1.0f;
    falseColour.falseColourGamma = 1.0f;
    Head aces;
    aces.op = Head::Aces;
    aces.acesExposureBias = 1.0f;
    const float y = xyzOfRgb(0.2f, 0.4f, 0.6f)[1];
    // ACES at v = 0 gives -0.000090537 / 0.238081: clamped to 0.
    const std::vector<Case> cases = {
        {"reinhard identity", reinhard, xyzOfRgb(0.1f, 0.2f, 0.3f), 2.0f, {0.2f, 0.4f, 0.6f}},
        {"reinhard clamps", reinhard, xyzOfRgb(2.0f, -1.0f, 0.5f), 1.0f, {1.0f, 0.0f, 0.5f}},
        {"reinhard without burn", burnless, xyzOfRgb(0.2f, 0.4f, 0.6f), 1.0f,
         {0.2f / (1 + y), 0.4f / (1 + y), 0.6f / (1 + y)}},
        {"false colour low", falseColour, {0.0f, 0.05f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.5f}},
        {"false colour one", falseColour, {0.0f, 1.0f, 0.0f}, 1.0f, {1.0f, 1.0f, 0.0f}},
        {"false colour high", falseColour, {0.0f, 1.0f, 0.0f}, 3.0f, {1.0f, 0.0f, 0.0f}},
        {"false colour negative", falseColour, {0.0f, -1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}},
        {"aces black", aces, {0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rgb = tonemapPlainPixel(c.head, c.xyz, c.factor);
        ASSERT_EQ(rgb.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k], 2e-4f) << k;
    }
}

TEST_F(GpuShaderArithmetic, EmptyRegionWritesNothing)
{
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(12, 7.0f)),
                                   ShaderBuffer::floats(std::vector<float>(12, 0.5f))};
    ox::tovra::RegionTonemapConstants push;
    push.sizeImage[0] = push.sizeImage[1] = 2;
    ASSERT_TRUE(gpu().run1d(ComputeShader::TonemapPlain, b, &push, sizeof push, 0));
    EXPECT_EQ(b[0].asFloats(), std::vector<float>(12, 7.0f));
}

TEST_F(GpuShaderArithmetic, TonemapMergedTakesThePixelsChromaticityAndMergedLuminance)
{
    // 1 x 1 image: XYZ of RGB (0.2, 0.4, 0.6); merged sub-pixels average to
    // half its luminance; factor 1, Reinhard identity. A pixel without
    // luminance gives black.
    const auto xyz = xyzOfRgb(0.2f, 0.4f, 0.6f);
    const float half = 0.5f * xyz[1];
    for (bool lit : {true, false}) {
        std::vector<ShaderBuffer> b = {ShaderBuffer::floats({7.0f, 7.0f, 7.0f}),
                                       ShaderBuffer::floats(lit ? xyz : std::vector<float>{0.0f, 0.0f, 0.0f}),
                                       ShaderBuffer::floats({half * 0.5f, half * 1.5f, half, half})};
        ox::tovra::RegionTonemapConstants push;
        push.sizeImage[0] = push.sizeImage[1] = 1;
        push.sizeRegion[0] = push.sizeRegion[1] = 1;
        push.endRegion[0] = push.endRegion[1] = 1;
        ASSERT_TRUE(gpu().run1d(ComputeShader::TonemapMerged, b, &push, sizeof push, 1));
        const auto rgb = b[0].asFloats();
        const float expected[3] = {0.1f, 0.2f, 0.3f};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], lit ? expected[k] : 0.0f, 1e-5f);
    }
}

TEST_F(GpuShaderArithmetic, OklabErrorOfBlackIsZero)
{
    // Pixels: black vs black, white vs black, white vs white; the error image
    // starts with values that count only once it is initialised.
    const std::vector<float> a = {0, 0, 0, 1, 1, 1, 1, 1, 1};
    const std::vector<float> c = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (u32 initialised : {0u, 1u}) {
        std::vector<ShaderBuffer> b = {ShaderBuffer::floats({0.25f, 9.0f, 0.25f}), ShaderBuffer::floats(a),
                                       ShaderBuffer::floats(c)};
        const ox::tovra::OklabErrorConstants push{{3, 1}, initialised};
        ASSERT_TRUE(gpu().run1d(ComputeShader::OklabError, b, &push, sizeof push, 3));
        const auto e = b[0].asFloats();
        EXPECT_EQ(e[0], initialised ? 0.25f : 0.0f);
        EXPECT_NEAR(e[1], initialised ? 9.0f : 3.5f, 1e-3f); // Oklab L of white is 1
        EXPECT_NEAR(e[2], initialised ? 0.25f : 0.0f, 1e-6f);
    }
}

TEST_F(GpuShaderArithmetic, Cam16ErrorMatchesTheProcessorConversion)
{
    const std::vector<std::vector<float>> pairs = {
        {0, 0, 0, 0, 0, 0},         {1, 1, 1, 0, 0, 0},       {1, 0, 0, 0, 1, 0},       {0.2f, 0.3f, 0.4f, 0.21f, 0.3f, 0.4f},
        {0.9f, 0.1f, 0.1f, 1, 1, 1}, {0, 0, 1, 0.5f, 0.5f, 0.5f}, {0.05f, 0.02f, 0.01f, 0, 0, 0},
    };
    std::vector<float> a, c;
    for (const auto& p : pairs) {
        a.insert(a.end(), p.begin(), p.begin() + 3);
        c.insert(c.end(), p.begin() + 3, p.end());
    }
    const u32 n = u32(pairs.size());
    std::vector<ShaderBuffer> b = {ShaderBuffer::floats(std::vector<float>(n, 0.0f)), ShaderBuffer::floats(a),
                                   ShaderBuffer::floats(c)};
    const ox::tovra::Cam16ErrorConstants push = ox::tovra::cam16ErrorConstants(n, 1, false);
    ASSERT_TRUE(gpu().run1d(ComputeShader::Cam16Error, b, &push, sizeof push, n));
    const auto e = b[0].asFloats();
    for (u32 i = 0; i < n; ++i) {
        auto ucs = [](const float* rgb) {
            const auto xyz = xyzOfRgb(rgb[0], rgb[1], rgb[2]);
            return ox::tovra::xyzToCam16Ucs(ox::math::Vec3f(xyz[0], xyz[1], xyz[2]));
        };
        const float expected = 0.05f * ox::tovra::cam16UcsDifference(ucs(&a[3 * i]), ucs(&c[3 * i]));
        EXPECT_NEAR(e[i], expected, 1e-3f * std::max(1.0f, expected)) << i;
    }
    EXPECT_EQ(e[0], 0.0f);
}

// The filter's cubic B-spline, as the shader weighs neighbours.
double bspline(double t)
{
    const double a = std::fabs(t);
    if (a < 1.0)
        return 2.0 / 3.0 + t * t * (a / 2.0 - 1.0);
    if (a < 2.0)
        return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

TEST_F(GpuShaderArithmetic, ProgressiveFilterWindowNarrowsWithTheIteration)
{
    // A 21 x 1 row: the centre pixel (x = 10) has run 9 iterations, the rest
    // none; one lit neighbour at distance d, every other neighbour black (half
    // weight). Radius 6, 5, 4, then 2 from iteration 3 on.
    const u32 w = 21, centre = 10;
    for (u32 iteration : {0u, 1u, 2u, 3u, 5u}) {
        const int r = iteration < 3 ? 6 - int(iteration) : 2;
        for (int d : {1, r, r + 1}) {
            std::vector<float> rgb(3 * w, 0.0f);
            rgb[3 * centre] = rgb[3 * centre + 1] = rgb[3 * centre + 2] = 5.0f;
            for (int k = 0; k < 3; ++k)
                rgb[3 * (centre + d) + k] = 1.0f;
            std::vector<u32> iterations(w, 0u);
            iterations[centre] = 9;
            std::vector<ShaderBuffer> b = {ShaderBuffer::floats(rgb), ShaderBuffer{iterations}};
            const ox::tovra::ProgressiveFilterConstants push{{w, 1}, {w, 1}, {0, 0}, {w, 1}, iteration};
            ASSERT_TRUE(gpu().run2d(ComputeShader::ProgressiveFilter, b, &push, sizeof push, w, 1));
            const double q = 2.0 / (r + 1);
            double sum = 0.0, weights = 0.0;
            for (int dx = -r; dx <= r; ++dx) {
                if (dx == 0)
                    continue;
                const bool lit = dx == d;
                const double weight = bspline(q * dx) * bspline(0.0) * (lit ? 1.0 : 0.5);
                sum += lit ? weight : 0.0;
                weights += weight;
            }
            const auto out = b[0].asFloats();
            SCOPED_TRACE(testing::Message() << "iteration " << iteration << ", distance " << d);
            EXPECT_NEAR(out[3 * centre], sum / weights, 1e-5);
            // Only the centre is written.
            for (u32 x = 0; x < w; ++x) {
                if (x != centre) {
                    EXPECT_EQ(out[3 * x], rgb[3 * x]) << x;
                }
            }
        }
    }
}

} // namespace
