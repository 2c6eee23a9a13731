// The orvane render-state record: accumulation of the denoiser guides in
// 32-bit sums and the guide images built from them at double and at sensor
// resolution.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/orvane/orvane_kfi.h"

using namespace ox;
using namespace ox::tovra;
using orvane::cpu::GuideSample;

namespace {

using Rgb = math::RgbT<float>;

constexpr u32 W = 4, H = 3;

u32 packCell(u32 x2, u32 y2)
{
    return x2 | (y2 << 16);
}

// A record sized for a W x H sensor with guide sums and sample counts.
struct GuideRecord {
    orvane::cpu::Kfi kfi;
    GuideRecord()
    {
        EXPECT_TRUE(kfi.init(packImageSize(W, H), String("embedded")));
        EXPECT_TRUE(kfi.sampleCounts.create(W, H));
        kfi.sampleCounts.zero();
        EXPECT_TRUE(kfi.allocateGuides(W, H));
        kfi.startThreads(3);
    }
    // Every guide cell gets a sentinel so writes can be seen.
    void markResolved(float v)
    {
        for (u64 i = 0; i < kfi.resolved1.pixelCount(); ++i)
            kfi.resolved1.pixels[i] = Rgb(v);
        for (u64 i = 0; i < kfi.resolved2.pixelCount(); ++i)
            kfi.resolved2.pixels[i] = Rgb(v);
    }
};

void expectRgb(const Rgb& got, float r, float g, float b, const char* what)
{
    EXPECT_FLOAT_EQ(got.r, r) << what;
    EXPECT_FLOAT_EQ(got.g, g) << what;
    EXPECT_FLOAT_EQ(got.b, b) << what;
}

} // namespace

TEST(OrvaneKfi, AllocateGuidesSizesAndZeroes)
{
    orvane::cpu::Kfi kfi;
    ASSERT_TRUE(kfi.allocateGuides(5, 2));
    EXPECT_EQ(kfi.albedoSums.width, 10u);
    EXPECT_EQ(kfi.albedoSums.height, 4u);
    EXPECT_EQ(kfi.normalSums.width, 10u);
    EXPECT_EQ(kfi.normalSums.height, 4u);
    for (u64 i = 0; i < kfi.albedoSums.pixelCount(); ++i) {
        EXPECT_EQ(kfi.albedoSums.pixels[i].r, 0.0f);
        EXPECT_EQ(kfi.normalSums.pixels[i].b, 0.0f);
    }
    kfi.addAlbedoGuide(GuideSample{{1, 2, 3}}, packCell(3, 1));
    kfi.addNormalGuide(GuideSample{{-1, 0, 1}}, packCell(9, 3));
    kfi.clearGuides();
    expectRgb(kfi.albedoSums.at(3, 1), 0, 0, 0, "cleared albedo");
    expectRgb(kfi.normalSums.at(9, 3), 0, 0, 0, "cleared normal");

    // Refused sizes leave both images empty: a zero side, and doubled sides
    // beyond what 16-bit cell coordinates can address.
    const u32 refused[][2] = {{0, 4}, {4, 0}, {32769, 2}, {2, 40000}};
    for (const auto& s : refused) {
        EXPECT_FALSE(kfi.allocateGuides(s[0], s[1])) << s[0] << " x " << s[1];
        EXPECT_TRUE(kfi.albedoSums.empty());
        EXPECT_TRUE(kfi.normalSums.empty());
    }
    EXPECT_TRUE(kfi.allocateGuides(32768, 1)); // the largest width that is addressable
    EXPECT_EQ(kfi.albedoSums.width, 65536u);
}

// Half floats stop growing near 2,048 added ones; the 32-bit sums keep
// counting (every partial sum below is exact in f32).
TEST(OrvaneKfi, GuideSumsDoNotSaturate)
{
    GuideRecord r;
    const u32 cell = packCell(5, 2);
    for (int i = 0; i < 6000; ++i) {
        r.kfi.addAlbedoGuide(GuideSample{{1.0f, 0.5f, 0.25f}}, cell);
        r.kfi.addNormalGuide(GuideSample{{-1.0f, 2.0f, 0.125f}}, cell);
    }
    expectRgb(r.kfi.albedoSums.at(5, 2), 6000.0f, 3000.0f, 1500.0f, "albedo");
    expectRgb(r.kfi.normalSums.at(5, 2), -6000.0f, 12000.0f, 750.0f, "normal");
    // x2 is the low half, y2 the high half: the transposed cell stays zero.
    expectRgb(r.kfi.albedoSums.at(2, 5), 0, 0, 0, "transposed cell");
}

TEST(OrvaneKfi, GuideAdditionsOutsideTheImageAreIgnored)
{
    GuideRecord r;
    const u32 outside[] = {packCell(2 * W, 0), packCell(0, 2 * H), packCell(0xffff, 0xffff),
                           packCell(2 * W + 1, 2 * H + 1)};
    for (u32 cell : outside) {
        r.kfi.addAlbedoGuide(GuideSample{{1, 1, 1}}, cell);
        r.kfi.addNormalGuide(GuideSample{{1, 1, 1}}, cell);
    }
    for (u64 i = 0; i < r.kfi.albedoSums.pixelCount(); ++i) {
        EXPECT_EQ(r.kfi.albedoSums.pixels[i].g, 0.0f) << i;
        EXPECT_EQ(r.kfi.normalSums.pixels[i].g, 0.0f) << i;
    }
    // Empty sums: nothing to write into, no crash.
    orvane::cpu::Kfi empty;
    empty.addAlbedoGuide(GuideSample{{1, 1, 1}}, packCell(0, 0));
    empty.addNormalGuide(GuideSample{{1, 1, 1}}, packCell(0, 0));
    EXPECT_TRUE(empty.albedoSums.empty());
}

TEST(OrvaneKfi, GuidesNeedDenoiseAndFittingBuffers)
{
    struct Case {
        const char* name;
        bool denoise;
        bool dropCounts;
        bool dropNormalSums;
        bool wrongResolved;
    };
    const Case cases[] = {
        {"denoise off", false, false, false, false},
        {"no sample counts", true, true, false, false},
        {"no normal sums", true, false, true, false},
        {"guide image of another size", true, false, false, true},
    };
    for (const Case& c : cases) {
        GuideRecord r;
        r.kfi.denoise = c.denoise;
        if (c.dropCounts)
            r.kfi.sampleCounts.clear();
        if (c.dropNormalSums)
            r.kfi.normalSums.clear();
        if (c.wrongResolved) {
            ASSERT_TRUE(r.kfi.resolved2.create(W, H));
        }
        r.markResolved(7.0f);
        EXPECT_FALSE(r.kfi.prepareDenoiseGuides2x()) << c.name;
        EXPECT_FALSE(r.kfi.prepareDenoiseGuides()) << c.name;
        EXPECT_FALSE(r.kfi.resolveCells()) << c.name;
        EXPECT_EQ(r.kfi.resolved1.pixels[0].r, 7.0f) << c.name << ": nothing written";
    }
}

TEST(OrvaneKfi, DoubleResolutionGuidesDivideByAQuarterOfThePixelCount)
{
    GuideRecord r;
    r.kfi.denoise = true;
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        u32 x2, y2, count;
        GuideSample albedo, normal;
        float a[3], n[3];
    };
    // Pixel (x2 >> 1, y2 >> 1) holds the count n, of which a cell sees n / 4;
    // the albedo is clamped to [0, 1] with NaN as 0, the normal keeps its
    // sign and size.
    const Case cases[] = {
        {0, 0, 4, {{0.5f, 0.25f, 0.125f}}, {{-0.5f, 1, 0}}, {0.5f, 0.25f, 0.125f}, {-0.5f, 1, 0}},
        {3, 1, 2, {{3, -1, kNan}}, {{0.25f, 0.25f, -0.25f}}, {1, 0, 0}, {0.5f, 0.5f, -0.5f}},
        {2, 5, 0, {{1, 1, 1}}, {{1, 1, 1}}, {0, 0, 0}, {0, 0, 0}}, // no samples: 0, not a division by 0
        {7, 4, 8, {{0.5f, 1, 1.5f}}, {{0, 0, 2}}, {0.25f, 0.5f, 0.75f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        r.kfi.sampleCounts.at(c.x2 >> 1, c.y2 >> 1) = c.count;
        r.kfi.addAlbedoGuide(c.albedo, packCell(c.x2, c.y2));
        r.kfi.addNormalGuide(c.normal, packCell(c.x2, c.y2));
    }
    r.markResolved(7.0f);
    ASSERT_TRUE(r.kfi.prepareDenoiseGuides2x());
    for (const Case& c : cases) {
        expectRgb(r.kfi.resolved1.at(c.x2, c.y2), c.a[0], c.a[1], c.a[2], "albedo");
        expectRgb(r.kfi.resolved2.at(c.x2, c.y2), c.n[0], c.n[1], c.n[2], "normal");
    }
    // Every cell is written, untouched ones as 0.
    expectRgb(r.kfi.resolved1.at(1, 1), 0, 0, 0, "cell without sums");
    expectRgb(r.kfi.resolved2.at(2 * W - 1, 2 * H - 1), 0, 0, 0, "last cell");
}

TEST(OrvaneKfi, SensorResolutionGuidesSumFourCells)
{
    GuideRecord r;
    r.kfi.denoise = true;
    // Pixel (2, 1) with 2 samples: its four cells (4..5, 2..3).
    r.kfi.sampleCounts.at(2, 1) = 2;
    const float albedo[4] = {0.25f, 0.5f, 0.75f, 0.5f}; // sum 2 -> 2 / 2 = 1
    const float normal[4] = {-0.25f, -0.25f, 0, -0.5f};  // sum -1 -> -0.5
    for (u32 k = 0; k < 4; ++k) {
        const u32 cell = packCell(4 + (k & 1), 2 + (k >> 1));
        r.kfi.addAlbedoGuide(GuideSample{{albedo[k] * 0.5f, albedo[k] * 0.25f, 0}}, cell);
        r.kfi.addNormalGuide(GuideSample{{normal[k], 0, 0.25f}}, cell);
    }
    // Pixel (3, 2) has sums but no samples.
    r.kfi.addAlbedoGuide(GuideSample{{1, 1, 1}}, packCell(6, 4));
    r.markResolved(7.0f);
    ASSERT_TRUE(r.kfi.prepareDenoiseGuides());
    ASSERT_TRUE(r.kfi.resolvePixels());
    // Rows of the sensor width from the start of the guide images.
    const Rgb* a = r.kfi.resolved1.pixels;
    const Rgb* n = r.kfi.resolved2.pixels;
    expectRgb(a[1 * W + 2], 0.5f, 0.25f, 0, "albedo pixel (2, 1)");
    expectRgb(n[1 * W + 2], -0.5f, 0, 0.5f, "normal pixel (2, 1)");
    expectRgb(a[2 * W + 3], 0, 0, 0, "pixel without samples");
    expectRgb(a[0], 0, 0, 0, "pixel (0, 0)");
    // Past the W x H pixels nothing is written.
    EXPECT_EQ(a[W * H].r, 7.0f);
}
