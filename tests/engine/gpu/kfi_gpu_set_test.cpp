// The render state's GPU programs against the processor's development of the
// same sums (engine/orvane/sensor_pipeline, engine/image/reconstruction_filter)
// on the machine's Vulkan device under the validation layer: tone mapping at
// pixel and sub-pixel resolution with the 4 x 4 kernel, the region variants,
// the transfers around the denoiser, pixels without samples, and the render
// state's set-up and release of its set.

#include "gpu_context_support.h"
#include "log_capture_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera/tonemapping.h"
#include "engine/image/reconstruction_filter.h"
#include "engine/orvane/orvane_kfi.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/render_state/kfi.h"
#include "engine/render_state/kfi_gpu_set.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/spectral/colour.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using Rgb = math::RgbT<float>;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// ---- the head of the push blocks ---------------------------------------------------------------

TEST(KfiGpuSetHead, EachOperatorClassFillsItsOwnFields)
{
    Reinhard reinhard;
    reinhard.set(1.25f, 0.5f);
    TonemapConstantsHead h = kfi::tonemapHeadFor(&reinhard);
    EXPECT_EQ(h.op, TonemapConstantsHead::Reinhard);
    EXPECT_EQ(h.reinhardExposureBias, 1.25f);
    EXPECT_EQ(h.reinhardBurn, 0.5f);

    Aces2 aces;
    aces.exposure = 0.7f;
    h = kfi::tonemapHeadFor(&aces);
    EXPECT_EQ(h.op, TonemapConstantsHead::Aces);
    EXPECT_EQ(h.acesExposureBias, 0.7f);

    FilmicHable hable;
    hable.set(0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f, 11.2f, 2.0f);
    h = kfi::tonemapHeadFor(&hable);
    EXPECT_EQ(h.op, TonemapConstantsHead::FilmicHable);
    const float want[8] = {0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f, 2.0f, hable.whiteScale};
    const float got[8] = {h.hableA, h.hableB, h.hableC, h.hableD, h.hableE, h.hableF, h.hableExposureBias,
                          h.hableInverseWhite};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], want[i]) << i;

    FalseColor falseColor;
    falseColor.set(1.5f, 0.8f);
    h = kfi::tonemapHeadFor(&falseColor);
    EXPECT_EQ(h.op, TonemapConstantsHead::FalseColour);
    EXPECT_EQ(h.falseColourExposureBias, 1.5f);
    EXPECT_EQ(h.falseColourGamma, 0.8f);

    // Any other operator, or none: Reinhard that changes nothing.
    VisionTone vision;
    for (const Tonemapping* other : {static_cast<const Tonemapping*>(&vision), static_cast<const Tonemapping*>(nullptr)}) {
        h = kfi::tonemapHeadFor(other);
        EXPECT_EQ(h.op, TonemapConstantsHead::Reinhard);
        EXPECT_EQ(h.reinhardExposureBias, 1.0f);
        EXPECT_EQ(h.reinhardBurn, 1.0f);
    }
}

// ---- sums shared by the GPU film and the processor ---------------------------------------------

// A film's sums for a w x h image: XYZ sums per pixel (the chromaticity of a
// positive RGB, as if summed over `samples`), merged sub-pixel luminance.
struct Sums {
    u32 w = 0, h = 0;
    ImageRgb xyz;       // w x h
    ImageF32 merged;    // 2w x 2h

    Sums(u32 width, u32 height, float samples = 37.0f) : w(width), h(height)
    {
        EXPECT_TRUE(xyz.create(w, h));
        EXPECT_TRUE(merged.create(2 * w, 2 * h));
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const Triple rgb(0.2f + 0.07f * x, 0.25f + 0.05f * y, 0.1f + 0.04f * float((x + 2 * y) % 5));
                Triple c;
                rgbToXyz(c, rgb);
                xyz.at(x, y) = Rgb(c.x * samples, c.y * samples, c.z * samples);
            }
        for (u32 y = 0; y < 2 * h; ++y)
            for (u32 x = 0; x < 2 * w; ++x)
                merged.at(x, y) = 0.05f + 0.6f * float((x * 7 + y * 13) % 11) / 10.0f;
    }
};

// The film's two pairs on the device, filled from the sums.
struct GpuFilm {
    GpuBufferPair xyz;
    GpuBufferPair merged;

    GpuFilm(VulkanContext* context, const Sums& s)
    {
        EXPECT_TRUE(xyz.create(context, i32(3 * s.w * s.h), GpuTransferSrcDst));
        EXPECT_TRUE(merged.create(context, i32(4 * s.w * s.h), GpuTransferSrcDst));
        upload(s);
    }
    ~GpuFilm()
    {
        xyz.release();
        merged.release();
    }
    void upload(const Sums& s)
    {
        std::memcpy(xyz.data(), s.xyz.pixels, xyz.byteSize());
        std::memcpy(merged.data(), s.merged.pixels, merged.byteSize());
        EXPECT_TRUE(xyz.upload());
        EXPECT_TRUE(merged.upload());
    }
};

std::vector<float> floatsOf(const float* p, u64 count)
{
    return std::vector<float>(p, p + count);
}

// The processor's development of the sums over the region: preview (each
// pixel the mean of its cells) or full (each cell its own luminance, the
// kernel after), without a denoiser. Pixels outside the region are 0.
std::vector<float> processorDevelop(const Sums& s, Tonemapping* tm, const float* kernel, math::Vec2u origin,
                                    math::Vec2u size, float factor, bool preview, bool clampToOne = true)
{
    orvane::cpu::Kfi k;
    EXPECT_TRUE(k.init(packImageSize(s.w, s.h), String("none")));
    std::memcpy(k.kernel, kernel, sizeof k.kernel);
    k.display.zero();
    postProcessCpu(k, false, tm, s.xyz, s.merged, origin, size, factor, clampToOne, preview);
    return floatsOf(&k.display.pixels->r, 3ull * s.w * s.h);
}

// The processor's tonemapped cells (2w x 2h) of a full development: clamped
// below at 0, and to 1 with clampToOne.
std::vector<float> processorCells(const Sums& s, Tonemapping* tm, math::Vec2u origin, math::Vec2u size, float factor,
                                  bool clampToOne)
{
    orvane::cpu::Kfi k;
    EXPECT_TRUE(k.init(packImageSize(s.w, s.h), String("none")));
    // The whole grid, which a development then fills (it is made only for a denoise).
    EXPECT_TRUE(k.cellsRgb.create(2 * s.w, 2 * s.h));
    k.cellsRgb.zero();
    postProcessCpu(k, false, tm, s.xyz, s.merged, origin, size, factor, clampToOne, false);
    return floatsOf(&k.cellsRgb.pixels->r, 12ull * s.w * s.h);
}

// The 4 x 4 kernel over cells with the programs' edge rule: a neighbour pixel
// outside [begin, end) lends the pixel's own sub-pixel at the same place (the
// processor's reconstruction repeats the nearest sample instead, so the two
// differ only on the region's border pixels). Each cell clamped to [0, 1].
std::vector<float> kernelWithPixelEdges(const std::vector<float>& cells, const float* kernel, u32 w, u32 h,
                                        math::Vec2u begin, math::Vec2u end)
{
    std::vector<float> out(3ull * w * h, 0.0f);
    // Kernel entry k: the neighbour pixel step and the sub-pixel within it.
    auto step = [](int k) { return k == 0 ? -1 : (k - 1) / 2; };
    auto place = [&](int k) { return u32(k - 1 - 2 * step(k)); };
    for (u32 y = begin.y; y < end.y; ++y)
        for (u32 x = begin.x; x < end.x; ++x)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    // The whole neighbour pixel is replaced, both coordinates.
                    const int qx = int(x) + step(c), qy = int(y) + step(r);
                    const bool outside = qx < int(begin.x) || qy < int(begin.y) || qx >= int(end.x) || qy >= int(end.y);
                    const u32 px = outside ? x : u32(qx), py = outside ? y : u32(qy);
                    const u64 cell = u64(2 * py + place(r)) * 2 * w + 2 * px + place(c);
                    for (u32 k = 0; k < 3; ++k) {
                        const float v = cells[3 * cell + k];
                        out[3 * (u64(y) * w + x) + k] += (v > 0.0f ? std::min(v, 1.0f) : 0.0f) * kernel[4 * r + c];
                    }
                }
    return out;
}

// Channel-wise comparison with a stated tolerance.
void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance,
                const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance) << what << " float " << i << " (pixel " << i / 3 << ")";
}

bool inside(u32 x, u32 y, math::Vec2u begin, math::Vec2u end)
{
    return x >= begin.x && y >= begin.y && x < end.x && y < end.y;
}

// The operators the programs run, and none (the processor's identity, the
// programs' Reinhard with bias 1 and burn 1).
struct Operators {
    Reinhard reinhard;
    Aces2 aces;
    FilmicHable hable;
    FalseColor falseColor;

    Operators()
    {
        reinhard.set(1.3f, 0.6f);
        aces.exposure = 0.8f;
        hable.set(0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f, 11.2f, 2.0f);
        falseColor.set(1.2f, 0.9f);
    }
    std::vector<std::pair<const char*, Tonemapping*>> all()
    {
        return {{"reinhard", &reinhard}, {"aces", &aces}, {"hable", &hable}, {"falseColor", &falseColor},
                {"none", nullptr}};
    }
};

// The kernel of a sharpness that weights every entry differently from its
// mirror images' neighbours.
struct Kernel {
    float k[16];
    Kernel() { buildReconstructionKernel(k, 70.0f); }
};

class KfiGpuSetTest : public gpu_test::GpuContextTest {
protected:
    // A set over the film, or null (with a failure) when it cannot be set up.
    std::unique_ptr<kfi::KfiGpuSet> makeSet(const Sums& s, GpuFilm& film)
    {
        auto set = std::make_unique<kfi::KfiGpuSet>(ctx());
        EXPECT_TRUE(set->setup(math::Vec2u(s.w, s.h), film.xyz, film.merged));
        return set;
    }
    std::vector<float> output(const kfi::KfiGpuSet& set) const
    {
        return floatsOf(set.rgbOutPixels(), 3ull * set.resolution.x * set.resolution.y);
    }
};

// Tolerances: the programs and the processor evaluate the same formulas in
// single precision with different operation orders and library functions
// (pow, exp); 2e-4 on values in [0, 1] bounds that for every operator.
constexpr float kToneTolerance = 2e-4f;
// The kernel sums 16 such values with weights summing to 1.
constexpr float kKernelTolerance = 3e-4f;
// Pure data movement: clamping and weighting of given values.
constexpr float kTransferTolerance = 1e-6f;

TEST_F(KfiGpuSetTest, SetupSizesEverythingAndReleaseTwiceLeavesNothing)
{
    const Sums s(5, 3);
    GpuFilm film(ctx(), s);
    kfi::KfiGpuSet set(ctx());
    ASSERT_TRUE(set.setup(math::Vec2u(5, 3), film.xyz, film.merged));
    EXPECT_EQ(set.resolution, math::Vec2u(5, 3));
    EXPECT_EQ(set.resolution2x2, math::Vec2u(10, 6));
    EXPECT_EQ(set.regionBegin, math::Vec2u(0, 0));
    EXPECT_EQ(set.regionEnd, math::Vec2u(5, 3));
    EXPECT_EQ(set.regionSize, math::Vec2u(5, 3));
    EXPECT_EQ(set.rgbOut.byteSize(), 5u * 3 * 12);
    EXPECT_EQ(set.rgb1x1.byteSize(), 5u * 3 * 12);
    EXPECT_EQ(set.rgb2x2.byteSize(), 10u * 6 * 12);
    EXPECT_EQ(set.weights.byteSize(), 64u);
    EXPECT_EQ(set.weights.descriptorType, u32(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    ASSERT_TRUE(set.subPixelPrograms && set.resolvePrograms && set.regionPrograms && set.plainPrograms);
    EXPECT_TRUE(set.regionPrograms->luminanceTonemap->built());
    EXPECT_EQ(set.regionPrograms->xyz, &film.xyz);
    // Cleared: the output is black.
    for (float v : output(set))
        ASSERT_EQ(v, 0.0f);

    set.release();
    set.release();
    EXPECT_FALSE(set.subPixelPrograms || set.resolvePrograms || set.regionPrograms || set.plainPrograms);
    EXPECT_EQ(set.resolution, math::Vec2u(0, 0));
    EXPECT_EQ(set.rgbOutPixels(), nullptr);
    EXPECT_TRUE(set.rgbOut.device.empty());
    set.destroyBuffers();
    EXPECT_TRUE(set.rgbOut.staging.empty() && set.weights.empty());
}

TEST_F(KfiGpuSetTest, SetupRefusesFilmsTooSmallOrAnEmptyImage)
{
    const Sums s(4, 2);
    GpuFilm film(ctx(), s);
    kfi::KfiGpuSet set(ctx());
    EXPECT_FALSE(set.setup(math::Vec2u(5, 2), film.xyz, film.merged));
    EXPECT_FALSE(set.setup(math::Vec2u(0, 2), film.xyz, film.merged));
    EXPECT_FALSE(set.subPixelPrograms);
    EXPECT_TRUE(set.rgbOut.staging.empty());
    // The same set then sets up for the film's own size.
    EXPECT_TRUE(set.setup(math::Vec2u(4, 2), film.xyz, film.merged));
}

TEST_F(KfiGpuSetTest, PixelToneMappingMatchesTheProcessorForEveryOperator)
{
    const Sums s(7, 5);
    GpuFilm film(ctx(), s);
    auto set = makeSet(s, film);
    Operators ops;
    const Kernel kernel;
    // The factor scales the merged luminance, as the processor's exposure.
    const float factor = 1.7f;
    for (auto [name, tm] : ops.all()) {
        const std::vector<float> want =
            processorDevelop(s, tm, kernel.k, math::Vec2u(0, 0), math::Vec2u(7, 5), 1.7f, true);
        ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), tm, factor, true));
        expectNear(output(*set), want, kToneTolerance, std::string("tonemapRegion ") + name);

        // The denoiser's route without a denoiser: the whole image unclamped,
        // then clamped into the output.
        ASSERT_TRUE(set->clear());
        ASSERT_TRUE(set->tonemap1x1(tm, factor, true));
        std::vector<float> out(want.size(), -1.0f);
        ASSERT_TRUE(set->clampResolve(out.data(), kernel.k, true));
        expectNear(out, want, kToneTolerance, std::string("tonemap1x1 + clampResolve ") + name);
        EXPECT_EQ(out, output(*set)) << "the destination receives the output buffer";
    }
}

TEST_F(KfiGpuSetTest, SubPixelToneMappingWithTheKernelMatchesTheProcessor)
{
    const Sums s(6, 5);
    GpuFilm film(ctx(), s);
    auto set = makeSet(s, film);
    Operators ops;
    const Kernel kernel;
    const float factor = 1.3f;
    for (auto [name, tm] : ops.all()) {
        const std::vector<float> processor =
            processorDevelop(s, tm, kernel.k, math::Vec2u(0, 0), math::Vec2u(6, 5), 1.3f, false);
        const std::vector<float> want = kernelWithPixelEdges(
            processorCells(s, tm, math::Vec2u(0, 0), math::Vec2u(6, 5), 1.3f, true), kernel.k, 6, 5,
            math::Vec2u(0, 0), math::Vec2u(6, 5));
        // Away from the border the processor's reconstruction is the same sum.
        for (u32 y = 1; y < 4; ++y)
            for (u32 x = 1; x < 5; ++x)
                for (u32 k = 0; k < 3; ++k)
                    ASSERT_NEAR(want[3 * (y * 6 + x) + k], processor[3 * (y * 6 + x) + k], kTransferTolerance);
        std::vector<float> out(want.size());
        ASSERT_TRUE(set->tonemapRegionResolve(out.data(), kernel.k, tm, factor, true));
        expectNear(out, want, kKernelTolerance, std::string("tonemapRegionResolve ") + name);

        // Sub-pixels unclamped (the processor's cells clamped below at 0 only),
        // then the kernel with each sub-pixel clamped.
        orvane::cpu::Kfi cells;
        ASSERT_TRUE(cells.init(packImageSize(6, 5), String("none")));
        ASSERT_TRUE(cells.cellsRgb.create(12, 10));
        postProcessCpu(cells, false, tm, s.xyz, s.merged, math::Vec2u(0, 0), math::Vec2u(6, 5), 1.3f, false, false);
        ASSERT_TRUE(set->tonemap2x2(tm, factor, true));
        std::vector<float> sub = floatsOf(set->rgb2x2Pixels(), 3ull * 12 * 10);
        for (float& v : sub)
            v = v >= 0.0f ? v : 0.0f;
        expectNear(sub, floatsOf(&cells.cellsRgb.pixels->r, sub.size()), kToneTolerance,
                   std::string("tonemap2x2 ") + name);
        ASSERT_TRUE(set->downsampleResolve(out.data(), kernel.k, true));
        expectNear(out, want, kKernelTolerance, std::string("tonemap2x2 + downsampleResolve ") + name);
    }
}

TEST_F(KfiGpuSetTest, RegionOperationsWriteOnlyTheRegion)
{
    const Sums s(6, 5);
    GpuFilm film(ctx(), s);
    auto set = makeSet(s, film);
    Operators ops;
    const Kernel kernel;
    const math::Vec2u begin(1, 1), end(4, 3), size(3, 2);
    // The plain program scales the XYZ sums, the others the merged luminance.
    const float plainFactor = 1.0f / 37.0f, factor = 1.0f;

    struct Case {
        const char* name;
        bool preview;
        bool plain;
    };
    for (const Case& c : {Case{"tonemapRegion", true, false}, Case{"tonemapRegionResolve", false, false},
                          Case{"tonemapPlain", false, true}}) {
        // The whole image at another factor first: outside the region it stays.
        ASSERT_TRUE(set->clear());
        set->setRegion(math::Vec2u(0, 0), math::Vec2u(6, 5));
        ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), &ops.reinhard, factor * 3.0f, true));
        const std::vector<float> before = output(*set);
        set->setRegion(begin, end);
        EXPECT_EQ(set->regionSize, size);

        std::vector<float> want;
        if (c.plain) {
            ASSERT_TRUE(set->tonemapPlain(plainFactor, &ops.reinhard, true));
            ASSERT_TRUE(set->readOut(set->rgbOutPixels(), true));
            // The processor's per-iteration preview: the XYZ sums times the factor.
            orvane::cpu::Kfi k;
            ASSERT_TRUE(k.init(packImageSize(6, 5), String("none")));
            k.display.zero();
            updatePreview(k, String("linear"), &ops.reinhard, s.xyz, begin, size, plainFactor);
            want = floatsOf(&k.display.pixels->r, 90);
        } else {
            want = c.preview ? processorDevelop(s, &ops.reinhard, kernel.k, begin, size, 1.0f, true)
                             : kernelWithPixelEdges(processorCells(s, &ops.reinhard, begin, size, 1.0f, true),
                                                    kernel.k, 6, 5, begin, end);
            if (c.preview)
                ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), &ops.reinhard, factor, true));
            else
                ASSERT_TRUE(set->tonemapRegionResolve(set->rgbOutPixels(), kernel.k, &ops.reinhard, factor, true));
        }
        const std::vector<float> got = output(*set);
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 6; ++x)
                for (u32 k = 0; k < 3; ++k) {
                    const u32 i = 3 * (y * 6 + x) + k;
                    if (inside(x, y, begin, end))
                        ASSERT_NEAR(got[i], want[i], kKernelTolerance) << c.name << " at " << x << ", " << y;
                    else
                        ASSERT_EQ(got[i], before[i]) << c.name << " changed " << x << ", " << y;
                }
    }

    // Nothing but zeros outside after a clear; an empty region changes nothing.
    ASSERT_TRUE(set->clear());
    ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), nullptr, factor, true));
    for (u32 y = 0; y < 5; ++y)
        for (u32 x = 0; x < 6; ++x) {
            if (!inside(x, y, begin, end)) {
                ASSERT_EQ(output(*set)[3 * (y * 6 + x)], 0.0f);
            }
        }
    const std::vector<float> kept = output(*set);
    set->setRegion(math::Vec2u(2, 2), math::Vec2u(2, 2));
    EXPECT_EQ(set->regionSize, math::Vec2u(0, 0));
    ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), nullptr, factor * 5.0f, true));
    EXPECT_EQ(output(*set), kept);
    // A region reaching past the image is cut to it.
    set->setRegion(math::Vec2u(4, 3), math::Vec2u(40, 30));
    ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), nullptr, factor, true));
    const std::vector<float> corner =
        processorDevelop(s, nullptr, kernel.k, math::Vec2u(4, 3), math::Vec2u(2, 2), 1.0f, true);
    EXPECT_NEAR(output(*set)[3 * (4 * 6 + 5) + 1], corner[3 * (4 * 6 + 5) + 1], kToneTolerance);
}

TEST_F(KfiGpuSetTest, ClampAndDownsampleTransfersAroundTheDenoiser)
{
    const Sums s(5, 4);
    GpuFilm film(ctx(), s);
    auto set = makeSet(s, film);
    const Kernel kernel;
    // What a denoiser may leave: values above 1, below 0, NaN.
    auto value = [](u32 i) {
        const float v[] = {0.25f, 1.5f, -0.2f, kNan, 0.75f, 1.0f, 0.0f, 0.6f, kInf, -kInf, 0.4f};
        return v[i % 11];
    };
    float* pixels = set->rgb1x1Pixels();
    for (u32 i = 0; i < 60; ++i)
        pixels[i] = value(i);
    std::vector<float> out(60);
    ASSERT_TRUE(set->clampResolve(out.data(), kernel.k, true));
    for (u32 i = 0; i < 60; ++i) {
        const float v = value(i);
        // The processor's clamp with NaN as 0.
        const float want = v > 0.0f ? (v >= 1.0f ? 1.0f : v) : 0.0f;
        ASSERT_NEAR(out[i], want, kTransferTolerance) << i;
    }

    // Sub-pixels through the kernel, each clamped to [0, 1] first; the
    // processor's reconstruction of the same clamped cells over the image.
    ImageRgb cells, expected;
    ASSERT_TRUE(cells.create(10, 8));
    ASSERT_TRUE(expected.create(5, 4));
    float* sub = set->rgb2x2Pixels();
    for (u32 i = 0; i < 240; ++i) {
        const float v = 1.6f * float((i * 37) % 29) / 28.0f - 0.3f;
        sub[i] = v;
        (&cells.pixels->r)[i] = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    }
    ASSERT_TRUE(reconstructHalf(cells, expected, kernel.k, {0, 0}, {0, 0}, {5, 4}, {0, 0}, {5, 4}, true));
    const std::vector<float> want = kernelWithPixelEdges(floatsOf(sub, 240), kernel.k, 5, 4, {0, 0}, {5, 4});
    for (u32 y = 1; y < 3; ++y)
        for (u32 x = 1; x < 4; ++x)
            for (u32 k = 0; k < 3; ++k)
                ASSERT_NEAR(want[3 * (y * 5 + x) + k], expected.at(x, y)[k], kTransferTolerance);
    out.assign(60, 0.0f);
    ASSERT_TRUE(set->downsampleResolve(out.data(), kernel.k, true));
    expectNear(out, want, kKernelTolerance, "downsampleResolve");
}

TEST_F(KfiGpuSetTest, PixelsWithoutSamplesGiveBlackNotNan)
{
    // Pixel (0, 0) has no sums at all and its merged values are what 32 / 0
    // leaves (NaN); pixel (2, 1) has XYZ from the first splats but no counted
    // sample yet, so its merged luminance is infinite or NaN.
    Sums s(4, 3);
    s.xyz.at(0, 0) = Rgb(0.0f, 0.0f, 0.0f);
    for (u32 j = 0; j < 2; ++j)
        for (u32 i = 0; i < 2; ++i) {
            s.merged.at(i, j) = kNan;
            s.merged.at(4 + i, 2 + j) = (i + j) % 2 ? kInf : kNan;
        }
    GpuFilm film(ctx(), s);
    auto set = makeSet(s, film);
    Operators ops;
    const Kernel kernel;
    auto expectFinite = [&](const float* p, u64 n, const char* what) {
        for (u64 i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(p[i])) << what << " float " << i;
    };
    for (auto [name, tm] : ops.all()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(set->tonemapRegion(set->rgbOutPixels(), tm, 1.0f / 37.0f, true));
        expectFinite(set->rgbOutPixels(), 36, "tonemapRegion");
        // Black through the operator (Hable's curve leaves a rounding of 0).
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_NEAR(set->rgbOutPixels()[k], 0.0f, 1e-6f);
            EXPECT_NEAR(set->rgbOutPixels()[3 * (1 * 4 + 2) + k], 0.0f, 1e-6f);
        }
        ASSERT_TRUE(set->tonemapRegionResolve(set->rgbOutPixels(), kernel.k, tm, 1.0f / 37.0f, true));
        expectFinite(set->rgbOutPixels(), 36, "tonemapRegionResolve");
        ASSERT_TRUE(set->tonemap1x1(tm, 1.0f / 37.0f, true));
        expectFinite(set->rgb1x1Pixels(), 36, "tonemap1x1");
        ASSERT_TRUE(set->tonemap2x2(tm, 1.0f / 37.0f, true));
        expectFinite(set->rgb2x2Pixels(), 144, "tonemap2x2");
        ASSERT_TRUE(set->downsampleResolve(set->rgbOutPixels(), kernel.k, true));
        expectFinite(set->rgbOutPixels(), 36, "downsampleResolve");
        // The plain program reads only the XYZ sums; a factor of 0 (no
        // passes yet) must not make NaN of them either.
        ASSERT_TRUE(set->tonemapPlain(0.0f, tm, true));
        ASSERT_TRUE(set->readOut(set->rgbOutPixels(), true));
        expectFinite(set->rgbOutPixels(), 36, "tonemapPlain");
    }
}

// ---- the render state's side -------------------------------------------------------------------

TEST_F(KfiGpuSetTest, RenderStateWithAContextBacksItsImagesWithTheSetAndResetReleasesIt)
{
    const Sums s(6, 4);
    GpuFilm film(ctx(), s);
    {
        kfi::Kfi k;
        ASSERT_TRUE(k.init(packImageSize(6, 4), String("embedded"), ctx(), &film.xyz, &film.merged));
        ASSERT_NE(k.gpu, nullptr);
        EXPECT_EQ(k.gpu->resolution, math::Vec2u(6, 4));
        EXPECT_EQ(static_cast<void*>(k.display.pixels), static_cast<void*>(k.gpu->rgbOutPixels()));
        EXPECT_EQ(k.display.width, 6u);
        EXPECT_EQ(k.display.height, 4u);
        EXPECT_EQ(k.display.ownedCount, 0u);
        EXPECT_EQ(static_cast<void*>(k.cellsRgb.pixels), static_cast<void*>(k.gpu->rgb2x2Pixels()));
        EXPECT_EQ(k.cellsRgb.width, 12u);
        EXPECT_EQ(k.cellsRgb.height, 8u);
        EXPECT_FALSE(k.alphaSums.empty());
        EXPECT_EQ(k.kernelSharpness, 50.0f);

        k.setRegion(math::Vec2u(1, 2), math::Vec2u(5, 3));
        EXPECT_EQ(k.gpu->regionBegin, math::Vec2u(1, 2));
        EXPECT_EQ(k.gpu->regionEnd, math::Vec2u(5, 3));
        EXPECT_EQ(k.gpu->regionSize, math::Vec2u(4, 1));
        // Reading into buffer 7 is reading into the set's own memory.
        ASSERT_TRUE(k.gpu->tonemapRegion(&k.display.pixels->r, nullptr, 1.0f / 37.0f, true));
        EXPECT_GT(k.display.at(2, 2).g, 0.0f);
        EXPECT_EQ(k.display.at(0, 0).g, 0.0f);

        k.reset();
        EXPECT_EQ(k.gpu, nullptr);
        EXPECT_TRUE(k.display.empty());
        EXPECT_TRUE(k.cellsRgb.empty());

        // Again with the set, then the destructor releases it.
        ASSERT_TRUE(k.init(packImageSize(6, 4), String("none"), ctx(), &film.xyz, &film.merged));
        ASSERT_NE(k.gpu, nullptr);
    }
    // What the set made is gone before the context: the layer (at TearDown)
    // reports any object left.

    // Without a context everything is on the processor, as before.
    kfi::Kfi cpu;
    ASSERT_TRUE(cpu.init(packImageSize(6, 4), String("none")));
    EXPECT_EQ(cpu.gpu, nullptr);
    EXPECT_EQ(cpu.display.ownedCount, 24u);
    EXPECT_EQ(cpu.cellsRgb.ownedCount, 96u);
    cpu.setRegion(math::Vec2u(1, 1), math::Vec2u(2, 2)); // nothing to forward to

    // A context without the film's buffers, or a film too small, sets nothing up.
    kfi::Kfi failing;
    EXPECT_FALSE(failing.init(packImageSize(6, 4), String("none"), ctx(), nullptr, &film.merged));
    EXPECT_EQ(failing.gpu, nullptr);
    EXPECT_FALSE(failing.init(packImageSize(7, 4), String("none"), ctx(), &film.xyz, &film.merged));
    EXPECT_EQ(failing.gpu, nullptr);
    EXPECT_TRUE(failing.display.empty());
}

TEST_F(KfiGpuSetTest, SensorDevelopmentTakesTheGpuBranchIntoTheDisplayImage)
{
    const Sums s(6, 5);
    GpuFilm film(ctx(), s);
    Operators ops;
    orvane::cpu::Kfi k;
    ASSERT_TRUE(k.init(packImageSize(6, 5), String("none"), ctx(), &film.xyz, &film.merged));
    ASSERT_NE(k.gpu, nullptr);
    k.setSharpness(70.0f);
    const Kernel kernel;
    const float factor = 1.3f;
    for (bool subPixels : {true, false}) {
        SCOPED_TRACE(subPixels ? "sub-pixels" : "pixels");
        const math::Vec2u all(6, 5);
        const std::vector<float> want =
            subPixels ? kernelWithPixelEdges(processorCells(s, &ops.aces, math::Vec2u(0, 0), all, 1.3f, true),
                                             kernel.k, 6, 5, math::Vec2u(0, 0), all)
                      : processorDevelop(s, &ops.aces, kernel.k, math::Vec2u(0, 0), all, 1.3f, true);
        ASSERT_TRUE(postProcessGpu(k, false, &ops.aces, factor, subPixels));
        expectNear(floatsOf(&k.display.pixels->r, 90), want, kKernelTolerance, "display");
    }
    // With the denoiser asked for, the whole image goes through the set's
    // denoiser buffers; without a denoiser library it is left out (its one
    // warning says so), and the development is the same as without it.
    ASSERT_TRUE(k.allocateGuides(6, 5));
    k.denoise = true;
    bool missing = false; // told once, by the first denoise that looks for the library
    for (bool subPixels : {true, false}) {
        SCOPED_TRACE(subPixels ? "denoised sub-pixels" : "denoised pixels");
        ASSERT_TRUE(postProcessGpu(k, false, &ops.aces, factor, !subPixels));
        const std::vector<float> other = floatsOf(&k.display.pixels->r, 90);
        k.denoise = false;
        ASSERT_TRUE(postProcessGpu(k, false, &ops.aces, factor, subPixels));
        const std::vector<float> plain = floatsOf(&k.display.pixels->r, 90);
        k.denoise = true;
        log_capture::LogCapture log;
        ASSERT_TRUE(postProcessGpu(k, false, &ops.aces, factor, subPixels));
        const std::vector<float> denoised = floatsOf(&k.display.pixels->r, 90);
        missing = missing || log.count("OpenImageDenoise is not available; images are not denoised.") == 1;
        if (missing || log.count("Denoiser failed.") == 1)
            expectNear(denoised, plain, kTransferTolerance, "no denoise");
        else
            expectNear(denoised, plain, 0.1f, "denoised");
        EXPECT_NE(denoised, other);
    }
    k.releaseGuides();
    k.denoise = false;

    // The plain path writes the set's output over the region.
    k.setRegion(math::Vec2u(0, 0), math::Vec2u(6, 5));
    ASSERT_TRUE(tonemapPlainGpu(k, &ops.aces, factor));

    // Without a set nothing happens.
    orvane::cpu::Kfi cpu;
    ASSERT_TRUE(cpu.init(packImageSize(6, 5), String("none")));
    cpu.display.zero();
    EXPECT_FALSE(postProcessGpu(cpu, false, &ops.aces, factor, true));
    EXPECT_FALSE(tonemapPlainGpu(cpu, &ops.aces, factor));
    EXPECT_EQ(cpu.display.at(3, 3).g, 0.0f);
}

} // namespace
