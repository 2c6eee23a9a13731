// The render state of the tile solvers develops a record with sample
// counts through the tiled post-process, and denoises through the denoiser
// driver: the whole output image without sample counts, tile by tile with
// them (the stand-in library in place of the real one).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "camera_test_support.h"
#include "oidn_standin_support.h"

#include "engine/image/tonemapping_interface.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/spectral/colour.h"

using namespace ox;
using namespace ox::tovra;

namespace {

using Rgb = math::RgbT<float>;

class HalfTonemap : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x * 0.5f, in.y * 0.5f, in.z * 0.5f);
        return out;
    }
};

// A uniform accumulation: every pixel n samples summing to n x mean, the
// intensity spread evenly over the sub-pixels.
void fillUniform(TileRenderState& kfi, u32 n, Rgb mean)
{
    for (u32 y = 0; y < kfi.sampleCounts.height; ++y)
        for (u32 x = 0; x < kfi.sampleCounts.width; ++x) {
            kfi.sampleCounts.at(x, y) = n;
            kfi.imageA.at(x, y) = Rgb(mean.r * float(n), mean.g * float(n), mean.b * float(n));
            const float quarter = (mean.r + mean.g + mean.b) * float(n) / 4;
            for (u32 j = 0; j < 2; ++j)
                for (u32 i = 0; i < 2; ++i)
                    kfi.imageB.at(2 * x + i, 2 * y + j) = quarter;
        }
}

Rgb developed(Rgb mean, float scale, const Tonemapping& tm)
{
    Triple in(mean.r * scale, mean.g * scale, mean.b * scale), mapped;
    tm.apply(mapped, in);
    Triple rgb;
    xyzToRgb(rgb, mapped);
    return Rgb(std::clamp(rgb.x, 0.0f, 1.0f), std::clamp(rgb.y, 0.0f, 1.0f), std::clamp(rgb.z, 0.0f, 1.0f));
}

TEST(TileRenderStatePostProcess, SampleCountsAreDevelopedByTheTiledPipeline)
{
    TileRenderState kfi;
    ASSERT_TRUE(kfi.init(7, 5, 50, nullptr));
    struct Case {
        Rgb mean;
        float scale;
    };
    const Case cases[] = {{Rgb(0.2f, 0.3f, 0.1f), 1.0f}, {Rgb(0.5f, 0.4f, 0.6f), 2.5f}, {Rgb(3, 3, 3), 1.0f}};
    HalfTonemap half;
    for (const Case& c : cases) {
        fillUniform(kfi, 3, c.mean);
        kfi.exposureScale = c.scale;
        ASSERT_TRUE(kfi.generateImage(false, String("linear"), &half, 1.0f, true, false));
        const Rgb want = developed(c.mean, c.scale, half);
        for (u64 i = 0; i < kfi.output.pixelCount(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(kfi.output.pixels[i][ch], want[ch], 1e-5) << i << " channel " << ch;
        for (u64 i = 0; i < kfi.rgba8.pixelCount(); ++i)
            EXPECT_EQ(kfi.rgba8.pixels[i].a, 255);
        EXPECT_TRUE(kfi.conversion.empty());
    }
    // No tonemapper: the colours pass unchanged.
    fillUniform(kfi, 1, Rgb(0.1f, 0.1f, 0.1f));
    kfi.exposureScale = 1;
    ASSERT_TRUE(kfi.generateImage(false, String("linear"), nullptr, 1.0f, false, false));
    Triple rgb;
    xyzToRgb(rgb, Triple(0.1f));
    EXPECT_NEAR(kfi.output.at(3, 2).g, std::max(rgb.y, 0.0f), 1e-5);
}

class TileRenderStateDenoise : public oidn_standin::OidnStandinTest {};

TEST_F(TileRenderStateDenoise, WholeOutputWithoutSampleCountsTilesWithThem)
{
    HalfTonemap half;
    // Without sample counts: the whole output image, colour only.
    {
        TileRenderState kfi;
        ASSERT_TRUE(kfi.resizeForOutput(4, 3, false));
        for (u64 i = 0; i < kfi.source.pixelCount(); ++i)
            kfi.source.pixels[i] = Rgb(0.2f, 0.25f, 0.3f);
        kfi.header.iterations = 1;
        ASSERT_TRUE(kfi.generateImage(false, String("linear"), &half, 1.0f, true, false));
        ImageRgb plain;
        ASSERT_TRUE(plain.create(4, 3));
        std::copy(kfi.output.pixels, kfi.output.pixels + 12, plain.pixels);
        reset();
        ASSERT_TRUE(kfi.generateImage(false, String("linear"), &half, 1.0f, true, true));
        for (u64 i = 0; i < 12; ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_FLOAT_EQ(kfi.output.pixels[i][ch], 1.0f - plain.pixels[i][ch]) << i;
        const std::vector<std::string> lines = calls();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "oidnSetFilterInt quality 5"), lines.end());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "oidnSetFilterInt tileOverlap 32"), lines.end());
    }
    // With sample counts: each tile at twice the resolution with its guides.
    {
        TileRenderState kfi;
        ASSERT_TRUE(kfi.init(5, 3, 50, nullptr));
        fillUniform(kfi, 2, Rgb(0.2f, 0.2f, 0.2f));
        reset();
        ASSERT_TRUE(kfi.generateImage(false, String("linear"), &half, 1.0f, true, true));
        const std::vector<std::string> lines = calls();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "oidnSetFilterInt tileOverlap 32"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "oidnSetFilterImage albedo 3 10 6 0 12 24576"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "oidnSetFilterImage normal 3 10 6 0 12 24576"), lines.end());
        // The stand-in inverts the tile, so the output is the inverse.
        const Rgb want = developed(Rgb(0.2f, 0.2f, 0.2f), kfi.exposureScale, half);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(kfi.output.at(2, 1)[ch], 1.0f - want[ch], 1e-5);
    }
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace

// The tile solvers' post-process blooms the final image through the camera
// optics' own kernels: light of one bright pixel reaches pixels well away
// from it, which an image that is not final (bloom "atEnd") leaves as they
// were. The background is dim, not black: a pixel without light stays black.
TEST(TileRenderStatePostProcess, TheFinalImageBloomsThroughTheCameraOptics)
{
    camera_test::CameraSettings s;
    s.resolution[0] = 24;
    s.resolution[1] = 16;
    s.sensorExtra = "  .bloom.apply = \"atEnd\";\n  .bloom.uniform = 1;\n  .bloom.vertical = 0.2;\n";
    camera_test::CameraScene scene(s);
    TileRenderState kfi;
    ASSERT_TRUE(kfi.init(24, 16, 50, nullptr));
    kfi.updateFromScene(scene.scene);
    ASSERT_TRUE(kfi.optics.bloomEnabled());

    const u32 cx = 12, cy = 8;
    auto fill = [&] {
        fillUniform(kfi, 1, Rgb(1e-3f, 1e-3f, 1e-3f));
        kfi.imageA.at(cx, cy) = Rgb(3, 3, 3);
        for (u32 j = 0; j < 2; ++j)
            for (u32 i = 0; i < 2; ++i)
                kfi.imageB.at(2 * cx + i, 2 * cy + j) = 9.0f / 4;
    };
    kfi.exposureScale = 1;
    fill();
    ASSERT_TRUE(kfi.generateImage(false, String("linear"), nullptr, 1.0f, false, false));
    const float plain = kfi.output.at(cx + 5, cy).g;
    fill();
    ASSERT_TRUE(kfi.generateImage(false, String("linear"), nullptr, 1.0f, true, false));
    const float bloomed = kfi.output.at(cx + 5, cy).g;
    EXPECT_GT(bloomed, plain + 1e-5f);
    EXPECT_TRUE(kfi.optics.bloomDone && kfi.optics.bloomOk);
}
