// The composite smart materials in the white furnace: a sphere of principled,
// car paint, uber or quick material under a uniform white dome, with nothing
// in the material that absorbs on purpose, reflects at most what the dome
// sends at every angle of view. The sphere's disc is read in rings from its
// centre (light seen along the normal) to near its rim (grazing), each
// against the dome beside it. The white uber and quick cases keep the energy
// too, so they must not fall below 1 beyond the noise either; a PBR material
// with no texture set renders as its plain grey base, not black.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

constexpr int kSize = 96;
// The sphere's disc radius in pixels for this camera (37 of 128).
constexpr double kDisc = 37.0 * kSize / 128.0;

double ringMean(const LinearImage& image, double r0, double r1)
{
    double sum = 0;
    int n = 0;
    const double c = (kSize - 1) * 0.5;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double r = std::hypot(x - c, y - c) / kDisc;
            if (r >= r0 && r < r1) {
                sum += image.grey(x, y);
                ++n;
            }
        }
    return n > 0 ? sum / n : 0.0;
}

double domeMean(const LinearImage& image)
{
    const int m = 14, e = kSize - m;
    return (meanGrey(image, 0, 0, m, m) + meanGrey(image, e, 0, kSize, m) + meanGrey(image, 0, e, m, kSize) +
            meanGrey(image, e, e, kSize, kSize)) /
           4.0;
}

struct FurnaceCase {
    const char* name;
    const char* material; // scene text of a node named "surface"
    double atLeast;       // a floor that tells a lit sphere from a black one; 0.98 where energy is kept
};

class CompositeFurnace : public ::testing::TestWithParam<FurnaceCase> {};

TEST_P(CompositeFurnace, ReflectsNoMoreThanTheDomeAtAnyAngle)
{
    const FurnaceCase& c = GetParam();
    ScratchDir dir("composite_furnace");
    RenderSetup setup;
    setup.samplesPerPixel = 128;
    setup.threads = 4;
    setup.outputDir = dir.path();
    RenderOutput info;
    const LinearImage image = renderText(sphereInDomeText(setup, c.material, "surface", kSize), dir, &info);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(info.errors.empty());
    const double dome = domeMean(image);
    ASSERT_GT(dome, 0.0);
    const double rings[][2] = {{0.0, 0.35}, {0.35, 0.6}, {0.6, 0.8}, {0.8, 0.92}};
    for (const auto& ring : rings) {
        const double albedo = ringMean(image, ring[0], ring[1]) / dome;
        // Noise of a few hundred pixels at this sample count stays well
        // under the margin.
        EXPECT_LE(albedo, 1.02) << "ring " << ring[0] << " to " << ring[1];
        EXPECT_GE(albedo, c.atLeast) << "ring " << ring[0] << " to " << ring[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeFurnace,
    ::testing::Values(
        FurnaceCase{"principled_default", "principled surface:\n  .base.color = rgba(0.9 0.9 0.9 1);\n", 0.3},
        FurnaceCase{"principled_metal",
                    "principled surface:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 1;\n", 0.3},
        FurnaceCase{"principled_half_metal",
                    "principled surface:\n  .base.color = rgba(0.9 0.9 0.9 1);\n  .base.metallic = 0.5;\n", 0.3},
        FurnaceCase{"principled_glass",
                    "principled surface:\n  .transmission.weight = 1;\n  .specular.weight = 0;\n", 0.3},
        FurnaceCase{"car_paint_white", "carPaint surface:\n  .color = rgba(0.9 0.9 0.9 1);\n  .candy = 0;\n", 0.3},
        FurnaceCase{"car_paint_peel",
                    "carPaint surface:\n  .color = rgba(0.9 0.9 0.9 1);\n  .candy = 0;\n"
                    "  .orangePeel.strength = 0.4;\n",
                    0.3},
        FurnaceCase{"uber_white_base", "uber surface:\n  .base.color = rgba(1 1 1 1);\n", 0.98},
        FurnaceCase{"uber_white_metal", "uber surface:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 1;\n",
                    0.98},
        FurnaceCase{"uber_clear_glass",
                    "uber surface:\n  .transmission.weight = 1;\n  .transmission.color = rgba(1 1 1 1);\n"
                    "  .specular.weight = 0;\n",
                    0.98},
        FurnaceCase{"quick_white_diffuse", "quickMaterial surface:\n  .color = rgba(1 1 1 1);\n", 0.98},
        FurnaceCase{"quick_white_metal",
                    "quickMaterial surface:\n  .type = \"metal\";\n  .color = rgba(1 1 1 1);\n  .roughness = 30;\n",
                    0.98},
        FurnaceCase{"quick_clear_glass",
                    "quickMaterial surface:\n  .type = \"glass\";\n  .color = rgba(1 1 1 1);\n", 0.98},
        // No texture set: the grey diffuse base under its layer.
        FurnaceCase{"pbr_without_texture_set", "pbr surface:\n  .specularity = 0.5;\n", 0.4}),
    [](const ::testing::TestParamInfo<FurnaceCase>& info) { return info.param.name; });

} // namespace
