// Development of the orvane sensor image: preview and full development (with
// their NaN and clamping rules), the region, the denoise hook, the output
// conversion with the display-transform switch, alpha from coverage and the
// per-iteration preview, dithered or, for the first image, truncated.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "log_capture_support.h"
#include "oidn_standin_support.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <ox/log.h>

#include "engine/image/reconstruction_filter.h"
#include "engine/image/tonemapping_interface.h"
#include "engine/orvane/orvane_kfi.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/post/film_grain.h"
#include "engine/post/sensor_noise_effect.h"
#include "engine/spectral/colour.h"

using namespace ox;
using namespace ox::tovra;

namespace {

using Rgb = math::RgbT<float>;

constexpr u32 W = 4, H = 3;
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Adds 0.1 to X, Y and Z: black is not black after it.
class LiftTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x + 0.1f, in.y + 0.1f, in.z + 0.1f);
        return out;
    }
};

// Makes Y a NaN; the RGB conversion spreads it to every channel.
class NanTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x, kNan, in.z);
        return out;
    }
};

using log_capture::LogCapture;

Triple toRgb(Triple xyz, const Tonemapping* tm)
{
    if (tm)
        tm->apply(xyz, xyz);
    Triple rgb;
    xyzToRgb(rgb, xyz);
    return rgb;
}

void expectRgb(const Rgb& got, const Rgb& want, const std::string& what, float tolerance = 0.0f)
{
    for (int k = 0; k < 3; ++k) {
        if (tolerance == 0.0f)
            EXPECT_FLOAT_EQ(got[k], want[k]) << what << " channel " << k;
        else
            EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
    }
}

// A W x H record in the alpha mode, with XYZ colours, a luminance image at
// double resolution and one at sensor resolution. With `wholeGrid` the
// record has the whole grid of developed cells (which a full development
// then fills, so that the tests can read it); without it a full development
// works a band of rows at a time.
struct Developer {
    orvane::cpu::Kfi kfi;
    ImageRgb colour;
    ImageF32 luminance2x;
    ImageF32 luminance1x;

    explicit Developer(const char* mode = "embedded", u32 w = W, u32 h = H, bool wholeGrid = true)
    {
        EXPECT_TRUE(kfi.init(packImageSize(w, h), String(mode)));
        EXPECT_TRUE(kfi.cellsRgb.empty()) << "the record leaves the grid to its development";
        if (wholeGrid) {
            EXPECT_TRUE(kfi.cellsRgb.create(2 * w, 2 * h));
        }
        EXPECT_TRUE(kfi.sampleCounts.create(w, h));
        kfi.sampleCounts.zero();
        EXPECT_TRUE(colour.create(w, h));
        EXPECT_TRUE(luminance2x.create(2 * w, 2 * h));
        EXPECT_TRUE(luminance1x.create(w, h));
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                colour.at(x, y) = Rgb(0.2f + 0.05f * x, 0.25f + 0.02f * y, 0.1f + 0.03f * (x + y));
        for (u32 y = 0; y < 2 * h; ++y)
            for (u32 x = 0; x < 2 * w; ++x)
                luminance2x.at(x, y) = 0.1f + 0.01f * x + 0.02f * y;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                luminance1x.at(x, y) = 0.3f + 0.01f * x - 0.02f * y;
    }
    void fillDisplay(float v)
    {
        for (u64 i = 0; i < kfi.display.pixelCount(); ++i)
            kfi.display.pixels[i] = Rgb(v);
    }
    // W[1][1] = 1: sensor (x, y) becomes cell (2x, 2y).
    void pickKernel()
    {
        for (float& k : kfi.kernel)
            k = 0.0f;
        kfi.kernel[5] = 1.0f;
    }
    void preview(Tonemapping* tm, const ImageF32& lum, float exposure = 1.0f)
    {
        postProcessCpu(kfi, false, tm, colour, lum, math::Vec2u(0, 0), math::Vec2u(W, H), exposure, true, true);
    }
    void full(Tonemapping* tm, bool clampToOne, float exposure = 1.0f)
    {
        postProcessCpu(kfi, false, tm, colour, luminance2x, math::Vec2u(0, 0),
                       math::Vec2u(kfi.display.width, kfi.display.height), exposure, clampToOne, false);
    }
};

float unitNanOne(float v)
{
    v = v < 1.0f ? v : 1.0f;
    return v < 0.0f ? 0.0f : v;
}

} // namespace

TEST(SensorPipeline, PreviewTakesChromaticityAndLuminance)
{
    LiftTonemap lift;
    struct Case {
        const char* name;
        Tonemapping* tm;
        bool doubled;
        float exposure;
    };
    const Case cases[] = {
        {"sensor-size luminance", nullptr, false, 1.0f},
        {"double-size luminance, mean of four", nullptr, true, 1.0f},
        {"exposure and operator", &lift, true, 1.5f},
    };
    for (const Case& c : cases) {
        Developer d;
        d.kfi.startThreads(3);
        d.preview(c.tm, c.doubled ? d.luminance2x : d.luminance1x, c.exposure);
        for (u32 y = 0; y < H; ++y) {
            for (u32 x = 0; x < W; ++x) {
                const Rgb& xyz = d.colour.at(x, y);
                float L;
                if (c.doubled) {
                    const ImageF32& l = d.luminance2x;
                    L = (l.at(2 * x, 2 * y) + l.at(2 * x + 1, 2 * y) + l.at(2 * x, 2 * y + 1) +
                         l.at(2 * x + 1, 2 * y + 1)) *
                        c.exposure * 0.25f;
                } else {
                    L = d.luminance1x.at(x, y) * c.exposure;
                }
                const float s = L / xyz.g;
                const Triple rgb = toRgb(Triple(xyz.r * s, xyz.g * s, xyz.b * s), c.tm);
                expectRgb(d.kfi.display.at(x, y), Rgb(unitNanOne(rgb.x), unitNanOne(rgb.y), unitNanOne(rgb.z)),
                          std::string(c.name) + " at " + std::to_string(x) + "," + std::to_string(y), 1e-6f);
            }
        }
    }
}

// Y = 0: the preview keeps the colour as it is, the full development
// develops black (which the operator may lift).
TEST(SensorPipeline, ZeroLuminanceColour)
{
    LiftTonemap lift;
    Developer d;
    d.colour.at(1, 2) = Rgb(0.3f, 0.0f, 0.2f);
    d.colour.at(2, 0) = Rgb(0.0f, 1e-25f, 0.0f); // at or below 1e-24 counts as none
    d.preview(&lift, d.luminance2x);
    const Triple kept = toRgb(Triple(0.3f, 0.0f, 0.2f), &lift);
    expectRgb(d.kfi.display.at(1, 2), Rgb(unitNanOne(kept.x), unitNanOne(kept.y), unitNanOne(kept.z)),
              "preview keeps the colour", 1e-6f);

    d.pickKernel();
    d.full(&lift, true);
    const Triple black = toRgb(Triple(0, 0, 0), &lift);
    const Rgb lifted(std::max(black.x, 0.0f), std::max(black.y, 0.0f), std::max(black.z, 0.0f));
    for (u32 j = 0; j < 2; ++j)
        for (u32 i = 0; i < 2; ++i) {
            expectRgb(d.kfi.cellsRgb.at(2 + i, 4 + j), lifted, "full: tonemapped black cell");
            expectRgb(d.kfi.cellsRgb.at(4 + i, j), lifted, "full: Y below threshold");
        }
    expectRgb(d.kfi.display.at(1, 2), lifted, "full: sensor pixel");
}

// NaN after the operator: 1 in the preview development, 0 in the full
// development and in the per-iteration preview.
TEST(SensorPipeline, NanAfterTonemapping)
{
    NanTonemap nanOp;
    struct Case {
        const char* name;
        int path; // 0 preview development, 1 full development, 2 per-iteration preview
        float want;
    };
    const Case cases[] = {{"preview development", 0, 1.0f}, {"full development", 1, 0.0f},
                          {"per-iteration preview", 2, 0.0f}};
    for (const Case& c : cases) {
        Developer d;
        d.fillDisplay(0.5f);
        if (c.path == 0)
            d.preview(&nanOp, d.luminance2x);
        else if (c.path == 1)
            d.full(&nanOp, true);
        else
            updatePreview(d.kfi, String("linear"), &nanOp, d.colour, math::Vec2u(0, 0), math::Vec2u(W, H), 1.0f);
        for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
            expectRgb(d.kfi.display.pixels[i], Rgb(c.want), c.name);
        if (c.path == 1)
            expectRgb(d.kfi.cellsRgb.pixels[7], Rgb(0.0f), "full development cell");
    }
}

// The full development: every cell keeps its pixel's chromaticity and takes
// its own luminance; values above 1 survive only without the clamp to one.
TEST(SensorPipeline, FullDevelopmentCellsAndClampToOne)
{
    for (bool clampToOne : {true, false}) {
        Developer d;
        d.pickKernel();
        d.colour.at(3, 1) = Rgb(2.0f, 3.0f, 2.5f); // bright: developed above 1
        const float exposure = 4.0f;
        d.full(nullptr, clampToOne, exposure);
        bool sawAboveOne = false;
        for (u32 y = 0; y < H; ++y) {
            for (u32 x = 0; x < W; ++x) {
                const Rgb& c = d.colour.at(x, y);
                const float inv = 1.0f / c.g;
                for (u32 j = 0; j < 2; ++j) {
                    for (u32 i = 0; i < 2; ++i) {
                        const float L = d.luminance2x.at(2 * x + i, 2 * y + j) * exposure;
                        const Triple rgb = toRgb(Triple(c.r * L * inv, L * c.g * inv, c.b * L * inv), nullptr);
                        Rgb want(std::max(rgb.x, 0.0f), std::max(rgb.y, 0.0f), std::max(rgb.z, 0.0f));
                        for (int k = 0; k < 3; ++k) {
                            sawAboveOne |= want[k] > 1.0f;
                            if (clampToOne)
                                want[k] = std::min(want[k], 1.0f);
                        }
                        expectRgb(d.kfi.cellsRgb.at(2 * x + i, 2 * y + j), want, "cell");
                    }
                }
                // The picking kernel makes the sensor pixel its top-left cell.
                expectRgb(d.kfi.display.at(x, y), d.kfi.cellsRgb.at(2 * x, 2 * y), "sensor");
            }
        }
        ASSERT_TRUE(sawAboveOne);
        float largest = 0.0f;
        for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, d.kfi.display.pixels[i][k]);
        if (clampToOne)
            EXPECT_EQ(largest, 1.0f);
        else
            EXPECT_GT(largest, 1.0f);
    }
}

// The reconstruction, split among workers in row runs, gives the same image
// as one call over the whole region with the sharpness kernel.
TEST(SensorPipeline, FullDevelopmentReconstructsLikeOneCall)
{
    const u32 w = 37, h = 23;
    Developer d("none", w, h);
    d.kfi.startThreads(4);
    for (u32 y = 0; y < 2 * h; ++y)
        for (u32 x = 0; x < 2 * w; ++x)
            d.luminance2x.at(x, y) = 0.05f + 0.9f * float((x * 7 + y * 13) % 17) / 16.0f;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            d.colour.at(x, y) = Rgb(0.3f + 0.01f * float(x % 5), 0.4f, 0.35f + 0.01f * float(y % 3));
    d.full(nullptr, false);
    ImageRgb reference;
    ASSERT_TRUE(reference.create(w, h));
    ASSERT_TRUE(reconstructHalf(d.kfi.cellsRgb, reference, d.kfi.kernel, ReconstructionPoint{0, 0},
                                ReconstructionPoint{0, 0}, ReconstructionPoint{w, h}, ReconstructionPoint{0, 0},
                                ReconstructionPoint{w, h}, false));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            expectRgb(d.kfi.display.at(x, y), reference.at(x, y), std::to_string(x) + "," + std::to_string(y));
}

// Without the whole grid the full development works in bands of rows, each
// with the cells of the rows either side: it gives the image of the whole
// grid, bit for bit, over regions that start and end inside a band or on
// its edge, on one worker and on several, with and without the clamp.
TEST(SensorPipeline, FullDevelopmentInBandsGivesTheImageOfTheWholeGrid)
{
    const u32 w = 29, h = 71;
    LiftTonemap lift;
    struct Case {
        math::Vec2u origin, size;
        u32 threads;
        bool clampToOne;
        Tonemapping* tm;
    };
    const Case cases[] = {
        {{0, 0}, {w, h}, 1, true, nullptr},   {{0, 0}, {w, h}, 3, false, &lift},
        {{3, 5}, {20, 43}, 4, true, &lift},   {{0, 16}, {w, 32}, 2, true, nullptr},
        {{7, 17}, {1, 1}, 1, false, nullptr}, {{1, 15}, {27, 2}, 2, true, &lift},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.origin.x) + "," + std::to_string(c.origin.y) + " " +
                                 std::to_string(c.size.x) + "x" + std::to_string(c.size.y) + " on " +
                                 std::to_string(c.threads);
        Developer grid("none", w, h, true), bands("none", w, h, false);
        for (Developer* d : {&grid, &bands}) {
            d->kfi.startThreads(c.threads);
            d->kfi.setSharpness(30.0f);
            d->fillDisplay(-2.0f);
            for (u32 y = 0; y < 2 * h; ++y)
                for (u32 x = 0; x < 2 * w; ++x)
                    d->luminance2x.at(x, y) = 0.05f + 1.7f * float((x * 7 + y * 13) % 19) / 18.0f;
            postProcessCpu(d->kfi, false, c.tm, d->colour, d->luminance2x, c.origin, c.size, 1.25f, c.clampToOne,
                           false);
        }
        EXPECT_TRUE(bands.kfi.cellsRgb.empty()) << what;
        ASSERT_EQ(std::memcmp(grid.kfi.display.pixels, bands.kfi.display.pixels, sizeof(Rgb) * w * h), 0) << what;
    }
}

// Only the region's pixels of the sensor image are rewritten, on every path.
TEST(SensorPipeline, RegionSmallerThanSensor)
{
    const math::Vec2u origin(1, 1), size(2, 2);
    auto inside = [&](u32 x, u32 y) {
        return x >= origin.x && x < origin.x + size.x && y >= origin.y && y < origin.y + size.y;
    };
    for (int path = 0; path < 3; ++path) {
        Developer d;
        d.fillDisplay(-3.0f);
        if (path == 2)
            updatePreview(d.kfi, String("linear"), nullptr, d.colour, origin, size, 1.0f);
        else
            postProcessCpu(d.kfi, false, nullptr, d.colour, d.luminance2x, origin, size, 1.0f, true, path == 0);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const bool kept = d.kfi.display.at(x, y).r == -3.0f;
                EXPECT_EQ(kept, !inside(x, y)) << "path " << path << " at " << x << "," << y;
            }
    }
}

// Images or regions that do not fit: nothing is written, nothing crashes.
TEST(SensorPipeline, MismatchedSizesDoNothing)
{
    struct Case {
        const char* name;
        math::Vec2u origin, size;
        u32 colourW, lumW, lumH;
        bool preview;
        bool previewRefused; // the per-iteration preview (no luminance) refuses it too
    };
    const Case cases[] = {
        {"region past the right edge", {2, 0}, {3, 1}, W, 2 * W, 2 * H, true, true},
        {"region overflowing 32 bits", {0xffffffffu, 0}, {2, 1}, W, 2 * W, 2 * H, false, true},
        {"empty region", {0, 0}, {0, 3}, W, 2 * W, 2 * H, true, true},
        {"colour of another size", {0, 0}, {W, H}, W + 1, 2 * W, 2 * H, true, true},
        {"luminance neither size (preview)", {0, 0}, {W, H}, W, W + 1, H, true, false},
        {"sensor-size luminance in the full development", {0, 0}, {W, H}, W, W, H, false, false},
    };
    for (const Case& c : cases) {
        Developer d;
        d.fillDisplay(-3.0f);
        ImageRgb colour;
        ASSERT_TRUE(colour.create(c.colourW, H));
        for (u64 i = 0; i < colour.pixelCount(); ++i)
            colour.pixels[i] = Rgb(0.5f);
        ImageF32 lum;
        ASSERT_TRUE(lum.create(c.lumW, c.lumH));
        for (u64 i = 0; i < lum.pixelCount(); ++i)
            lum.pixels[i] = 0.5f;
        postProcessCpu(d.kfi, false, nullptr, colour, lum, c.origin, c.size, 1.0f, true, c.preview);
        for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
            ASSERT_EQ(d.kfi.display.pixels[i].r, -3.0f) << c.name;
        if (c.previewRefused) {
            updatePreview(d.kfi, String("linear"), nullptr, colour, c.origin, c.size, 1.0f);
            for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
                ASSERT_EQ(d.kfi.display.pixels[i].r, -3.0f) << c.name << " (per-iteration preview)";
        }
    }
    // A record that was never initialised.
    orvane::cpu::Kfi bare;
    Developer d;
    postProcessCpu(bare, false, nullptr, d.colour, d.luminance2x, {0, 0}, {W, H}, 1.0f, true, false);
    updatePreview(bare, String("sRGB"), nullptr, d.colour, {0, 0}, {W, H}, 1.0f);
    finishDisplayImage(bare, String("sRGB"), true);
    applyNoiseAndGrain(bare);
    EXPECT_TRUE(bare.display.empty());
}

TEST(SensorPipeline, DenoiseOffIsSilentAndFailureGoesOn)
{
    // A library whose filter run fails: the stand-in, told to fail it.
    oidn_standin::LibraryChoice standin(TOVRA_OIDN_STANDIN_PATH);
    void* handle = dlopen(TOVRA_OIDN_STANDIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto failAt = reinterpret_cast<void (*)(const char*, int, const char*)>(dlsym(handle, "oidnStandinFailAt"));
    ASSERT_NE(failAt, nullptr);
    for (bool preview : {true, false}) {
        Developer quiet, noisy;
        ASSERT_TRUE(quiet.kfi.allocateGuides(W, H));
        ASSERT_TRUE(noisy.kfi.allocateGuides(W, H));
        noisy.kfi.denoise = true;
        {
            LogCapture log;
            postProcessCpu(quiet.kfi, false, nullptr, quiet.colour, quiet.luminance2x, {0, 0}, {W, H}, 1.0f, true,
                           preview);
            EXPECT_EQ(log.size(), 0u) << "denoise off says nothing";
        }
        {
            LogCapture log;
            failAt("oidnExecuteFilter", 4, "out of memory in the stand-in");
            postProcessCpu(noisy.kfi, false, nullptr, noisy.colour, noisy.luminance2x, {0, 0}, {W, H}, 1.0f, true,
                           preview);
            EXPECT_EQ(log.count("Denoiser failed."), 1);
        }
        // The failed denoise left the development as it was.
        for (u64 i = 0; i < quiet.kfi.display.pixelCount(); ++i)
            expectRgb(noisy.kfi.display.pixels[i], quiet.kfi.display.pixels[i], preview ? "preview" : "full");
    }
    dlclose(handle);
}

// Without the library its absence is told once per process, however often
// a denoise is asked for, and is no failure: the development goes on as it
// would without a denoise.
TEST(SensorPipeline, AMissingDenoiserIsOneWarningAndNoFailure)
{
    oidn_standin::LibraryChoice missing("/nonexistent/libOpenImageDenoise-missing.so");
    LogCapture log;
    for (bool preview : {true, false}) {
        Developer plain, asked;
        ASSERT_TRUE(plain.kfi.allocateGuides(W, H));
        ASSERT_TRUE(asked.kfi.allocateGuides(W, H));
        asked.kfi.denoise = true;
        postProcessCpu(plain.kfi, false, nullptr, plain.colour, plain.luminance2x, {0, 0}, {W, H}, 1.0f, true,
                       preview);
        for (int i = 0; i < 3; ++i) {
            postProcessCpu(asked.kfi, false, nullptr, asked.colour, asked.luminance2x, {0, 0}, {W, H}, 1.0f, true,
                           preview);
            ox::logInfo("between %d", i);
        }
        for (u64 i = 0; i < plain.kfi.display.pixelCount(); ++i)
            expectRgb(asked.kfi.display.pixels[i], plain.kfi.display.pixels[i], preview ? "preview" : "full");
    }
    EXPECT_EQ(log.count("OpenImageDenoise is not available; images are not denoised."), 1);
    EXPECT_EQ(log.count("Denoiser failed."), 0);
}

TEST(SensorPipeline, NoiseAndGrainSwitchedOffLeaveTheImage)
{
    for (const bool missingEffects : {false, true}) {
        Developer d;
        for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
            d.kfi.display.pixels[i] = Rgb(0.01f * float(i), 0.5f, 1.0f - 0.01f * float(i));
        if (missingEffects) {
            delete d.kfi.filmGrain;
            delete d.kfi.sensorNoise;
            d.kfi.filmGrain = nullptr;
            d.kfi.sensorNoise = nullptr;
            d.kfi.filmGrainRadius = 0.5f;
            d.kfi.noiseType = 2;
        } else {
            d.kfi.filmGrainRadius = 0.0f;
            d.kfi.noiseType = 0;
        }
        applyNoiseAndGrain(d.kfi);
        for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
            expectRgb(d.kfi.display.pixels[i], Rgb(0.01f * float(i), 0.5f, 1.0f - 0.01f * float(i)), "unchanged");
    }
}

// With the switch requested and the display transform off, the output is
// linear whatever space was named.
TEST(SensorPipeline, OutputConversionFollowsDisplayTransform)
{
    struct Case {
        const char* name;
        int switchState; // -1 no switch (on), 0 off, 1 on
        bool linearWithoutTransform;
        bool wantLinear;
    };
    const Case cases[] = {
        {"transform off, switch requested", 0, true, true},
        {"transform off, switch not requested", 0, false, false},
        {"transform on", 1, true, false},
        {"no switch counts as on", -1, true, false},
    };
    for (const Case& c : cases) {
        Developer d;
        std::atomic<bool> enabled{c.switchState == 1};
        d.kfi.displayTransformEnabled = c.switchState < 0 ? nullptr : &enabled;
        d.fillDisplay(0.5f);
        d.kfi.display.at(0, 0) = Rgb(0.0f, 0.25f, 1.0f);
        convertOutputColorSpace(d.kfi, String("sRGB"), c.linearWithoutTransform);
        const Rgb& out = d.kfi.solverRgb.at(1, 1);
        if (c.wantLinear) {
            expectRgb(out, Rgb(0.5f), c.name);
            expectRgb(d.kfi.solverRgb.at(0, 0), Rgb(0.0f, 0.25f, 1.0f), c.name);
        } else {
            // sRGB encoding of 0.5 is about 0.7354.
            expectRgb(out, Rgb(0.7354f), c.name, 2e-3f);
        }
        // The 8-bit image follows the output image, alpha 255.
        const auto& px = d.kfi.displayRgba8.at(1, 1);
        EXPECT_NEAR(float(px.r), out.r * 255.99985f, 1.0f) << c.name;
        EXPECT_EQ(px.a, 255) << c.name;
    }
}

// The output-space and 8-bit images are made by the first conversion that
// needs them, and hold what a record that had them all along gets.
TEST(SensorPipeline, TheOutputImagesAreMadeAtTheFirstConversion)
{
    Developer lazy;
    Developer ready;
    EXPECT_TRUE(lazy.kfi.solverRgb.empty());
    EXPECT_TRUE(lazy.kfi.displayRgba8.empty());
    ASSERT_TRUE(ready.kfi.solverRgb.create(W, H));
    ASSERT_TRUE(ready.kfi.displayRgba8.create(W, H));
    for (Developer* d : {&lazy, &ready})
        for (u64 i = 0; i < d->kfi.display.pixelCount(); ++i)
            d->kfi.display.pixels[i] = Rgb(0.03f * float(i % 11), 0.5f, 0.07f * float(i % 5));
    for (Developer* d : {&lazy, &ready})
        convertOutputColorSpace(d->kfi, String("sRGB"), true);
    ASSERT_EQ(lazy.kfi.solverRgb.width, W);
    ASSERT_EQ(lazy.kfi.displayRgba8.height, H);
    EXPECT_EQ(std::memcmp(lazy.kfi.solverRgb.pixels, ready.kfi.solverRgb.pixels, W * H * sizeof(Rgb)), 0);
    EXPECT_EQ(std::memcmp(lazy.kfi.displayRgba8.pixels, ready.kfi.displayRgba8.pixels,
                          W * H * sizeof(ready.kfi.displayRgba8.pixels[0])),
              0);
}

// A colour space the configuration does not know: the output image must not
// keep stale pixels; it shows the linear image.
TEST(SensorPipeline, FailedConversionShowsTheLinearImage)
{
    Developer d;
    ASSERT_TRUE(d.kfi.solverRgb.create(d.kfi.display.width, d.kfi.display.height));
    for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i) {
        d.kfi.display.pixels[i] = Rgb(0.1f * float(i % 7), 0.3f, 0.9f);
        d.kfi.solverRgb.pixels[i] = Rgb(-5.0f);
    }
    convertOutputColorSpace(d.kfi, String("no such colour space"), true);
    for (u64 i = 0; i < d.kfi.display.pixelCount(); ++i)
        expectRgb(d.kfi.solverRgb.pixels[i], d.kfi.display.pixels[i], "output");
}

TEST(SensorPipeline, AlphaFromCoverage)
{
    struct Pixel {
        float coverage;
        u32 count;
        unsigned char alpha;
    };
    // alpha = clamp(1 - coverage / count) x 255, truncated; no samples: 255.
    const Pixel pixels[W * H] = {
        {0, 4, 255}, {1, 4, 191}, {4, 4, 0},    {0, 0, 255},  {2, 0, 255}, {6, 4, 0},
        {1, 16, 239}, {3, 8, 159}, {kNan, 4, 255}, {0.5f, 1, 127}, {1, 1, 0}, {0, 1, 255},
    };
    struct Case {
        const char* mode;
        bool alphaFromCoverage;
    };
    const Case cases[] = {{"embedded", true}, {"EMBEDDED", true}, {"separate", false}, {"none", false}};
    for (const Case& c : cases) {
        Developer d(c.mode);
        d.fillDisplay(0.5f);
        for (u32 i = 0; i < W * H; ++i) {
            d.kfi.sampleCounts.pixels[i] = pixels[i].count;
            if (!d.kfi.alphaSums.empty())
                d.kfi.alphaSums.pixels[i] = pixels[i].coverage;
        }
        finishDisplayImage(d.kfi, String("linear"), true);
        for (u32 i = 0; i < W * H; ++i)
            EXPECT_EQ(int(d.kfi.displayRgba8.pixels[i].a), c.alphaFromCoverage ? int(pixels[i].alpha) : 255)
                << c.mode << " pixel " << i;
    }
    // Counts of another size: the coverage cannot be divided, alpha stays 255.
    Developer d("embedded");
    d.fillDisplay(0.5f);
    for (u32 i = 0; i < W * H; ++i)
        d.kfi.alphaSums.pixels[i] = 1.0f;
    ASSERT_TRUE(d.kfi.sampleCounts.create(W + 1, H));
    finishDisplayImage(d.kfi, String("linear"), true);
    for (u32 i = 0; i < W * H; ++i)
        EXPECT_EQ(int(d.kfi.displayRgba8.pixels[i].a), 255);
}

TEST(SensorPipeline, PerIterationPreview)
{
    LiftTonemap lift;
    Developer d; // the pool is started by the first loop
    d.colour.at(0, 0) = Rgb(5.0f, 5.0f, 5.0f); // above 1 after the operator
    d.colour.at(1, 0) = Rgb(-1.0f, -1.0f, -1.0f);
    std::atomic<bool> enabled{false};
    d.kfi.displayTransformEnabled = &enabled;
    const float exposure = 0.8f;
    updatePreview(d.kfi, String("sRGB"), &lift, d.colour, {0, 0}, {W, H}, exposure);
    auto unitNanZero = [](float v) { return v > 0.0f ? (v >= 1.0f ? 1.0f : v) : 0.0f; };
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            const Rgb& c = d.colour.at(x, y);
            const Triple rgb = toRgb(Triple(c.r * exposure, c.g * exposure, c.b * exposure), &lift);
            const Rgb want(unitNanZero(rgb.x), unitNanZero(rgb.y), unitNanZero(rgb.z));
            expectRgb(d.kfi.display.at(x, y), want, "sensor");
            // Display transform off: the output is the linear image.
            expectRgb(d.kfi.solverRgb.at(x, y), want, "output");
        }
    expectRgb(d.kfi.display.at(0, 0), Rgb(1.0f), "bright pixel");
    expectRgb(d.kfi.display.at(1, 0), Rgb(0.0f), "negative pixel");
    EXPECT_EQ(d.kfi.displayRgba8.at(0, 0).r, 255);
    EXPECT_GT(d.kfi.workers.workerCount(), 0u);
}

// The first preview image after a restart is truncated instead of dithered:
// its float images are the dithered one's, every byte is the truncation of
// its output value (so it differs from the dithered byte by at most one),
// and black and saturated pixels, which no error moves, agree exactly.
TEST(SensorPipeline, PreviewWithoutDiffusionTruncatesTheSameImage)
{
    constexpr u32 w = 9, h = 7;
    Developer dithered("disabled", w, h);
    Developer truncated("disabled", w, h);
    std::atomic<bool> enabled{false};
    struct Pixel {
        u32 x, y;
        Rgb colour;
        int byte; // in every channel, both ways; -1 for a mid-tone
    };
    const Pixel table[] = {
        {0, 0, Rgb(5.0f, 5.0f, 5.0f), 255}, {8, 6, Rgb(9.0f, 9.0f, 9.0f), 255},
        {1, 0, Rgb(-1.0f, -1.0f, -1.0f), 0}, {4, 3, Rgb(0.0f, 0.0f, 0.0f), 0},
        {5, 3, Rgb(0.3f, 0.3f, 0.3f), -1},   {2, 5, Rgb(0.11f, 0.52f, 0.07f), -1},
    };
    for (Developer* d : {&dithered, &truncated}) {
        d->kfi.displayTransformEnabled = &enabled;
        for (const Pixel& p : table)
            d->colour.at(p.x, p.y) = p.colour;
    }
    updatePreview(dithered.kfi, String("sRGB"), nullptr, dithered.colour, {0, 0}, {w, h}, 0.9f);
    updatePreview(truncated.kfi, String("sRGB"), nullptr, truncated.colour, {0, 0}, {w, h}, 0.9f, false);
    auto bytes = [](const math::RgbaT<unsigned char>& b) { return std::array<int, 4>{b.r, b.g, b.b, b.a}; };
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const Rgb& out = truncated.kfi.solverRgb.at(x, y);
            EXPECT_EQ(std::memcmp(&out, &dithered.kfi.solverRgb.at(x, y), sizeof(Rgb)), 0) << x << ", " << y;
            EXPECT_EQ(std::memcmp(&truncated.kfi.display.at(x, y), &dithered.kfi.display.at(x, y), sizeof(Rgb)), 0);
            const std::array<int, 4> t = bytes(truncated.kfi.displayRgba8.at(x, y));
            const std::array<int, 4> d = bytes(dithered.kfi.displayRgba8.at(x, y));
            const float v[3] = {out.r, out.g, out.b};
            for (int c = 0; c < 3; ++c) {
                const float s = std::min(std::max(v[c] * 255.99985f, 0.0f), 255.99985f);
                EXPECT_EQ(t[c], int(s)) << x << ", " << y << " channel " << c;
                EXPECT_GE(d[c], t[c]) << x << ", " << y << " channel " << c;
                EXPECT_LE(d[c], t[c] + 1) << x << ", " << y << " channel " << c;
            }
            EXPECT_EQ(t[3], 255);
        }
    for (const Pixel& p : table) {
        if (p.byte < 0)
            continue;
        const std::array<int, 4> want{p.byte, p.byte, p.byte, 255};
        EXPECT_EQ(bytes(truncated.kfi.displayRgba8.at(p.x, p.y)), want) << p.x << ", " << p.y;
        EXPECT_EQ(bytes(dithered.kfi.displayRgba8.at(p.x, p.y)), want) << p.x << ", " << p.y;
    }
}
