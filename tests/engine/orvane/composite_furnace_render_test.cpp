// The composite materials in the furnace: a sphere in a uniform white dome
// wearing an uber or quick material that absorbs nothing (white base, white
// metal, clear glass) reflects at most what falls on it, at every angle of
// view. The sphere's disc is cut into rings from its centre (seen head-on)
// to near its rim (grazing), and each ring's mean, over the dome seen beside
// it, must not exceed 1 beyond the noise; these materials keep the energy
// too, so it must not fall below 1 either. A PBR material with no texture set
// renders as its plain grey base, not black.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

constexpr int kSize = 64;

// The disc of the unit sphere seen from 3 units: its angular radius is
// asin(1/3), so its radius in pixels is tan(asin(1/3)) x focal / sensor x size.
double discRadius() { return std::tan(std::asin(1.0 / 3.0)) * 20.0 / 24.0 * kSize; }

// Mean grey of the pixels whose distance from the image centre, as a share
// of the disc radius, lies in [lo, hi).
double ringMean(const LinearImage& image, double lo, double hi)
{
    const double c = 0.5 * kSize, r = discRadius();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c) / r;
            if (d >= lo && d < hi) {
                sum += image.grey(x, y);
                ++n;
            }
        }
    return n > 0 ? sum / n : 0.0;
}

double domeMean(const LinearImage& image)
{
    const int m = 8, e = kSize - m;
    return (meanGrey(image, 0, 0, m, m) + meanGrey(image, e, 0, kSize, m) + meanGrey(image, 0, e, m, kSize) +
            meanGrey(image, e, e, kSize, kSize)) /
           4.0;
}

struct FurnaceCase {
    const char* name;
    const char* material; // scene text of the material nodes; the sphere wears "mat"
    double atLeast;       // the smallest ring albedo: 0.98 where nothing is absorbed and energy is kept
};

class CompositeFurnace : public ::testing::TestWithParam<FurnaceCase> {};

TEST_P(CompositeFurnace, NoRingReflectsMoreThanFallsOnIt)
{
    const FurnaceCase& c = GetParam();
    ScratchDir dir("composite");
    RenderSetup setup;
    setup.samplesPerPixel = 96;
    setup.threads = 2;
    setup.outputDir = dir.path();
    RenderOutput info;
    const LinearImage image = renderText(sphereInDomeText(setup, c.material, "mat", kSize), dir, &info);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(info.finished);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;
    const double dome = domeMean(image);
    ASSERT_GT(dome, 0.0);
    const double rings[][2] = {{0.0, 0.35}, {0.35, 0.6}, {0.6, 0.78}, {0.78, 0.9}};
    for (const auto& ring : rings) {
        const double albedo = ringMean(image, ring[0], ring[1]) / dome;
        SCOPED_TRACE(std::to_string(ring[0]) + " to " + std::to_string(ring[1]) + ": " + std::to_string(albedo));
        // Noise of ~100 samples over a ring of a hundred pixels or more stays
        // well inside 2 %.
        EXPECT_LE(albedo, 1.02);
        EXPECT_GE(albedo, c.atLeast);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Materials, CompositeFurnace,
    ::testing::Values(
        FurnaceCase{"uberWhiteBase", "uber mat:\n  .base.color = rgba(1 1 1 1);\n", 0.98},
        FurnaceCase{"uberWhiteMetal", "uber mat:\n  .base.color = rgba(1 1 1 1);\n  .base.metallic = 1;\n", 0.98},
        FurnaceCase{"uberClearGlass",
                    "uber mat:\n  .transmission.weight = 1;\n  .transmission.color = rgba(1 1 1 1);\n"
                    "  .specular.weight = 0;\n",
                    0.98},
        FurnaceCase{"quickWhiteDiffuse", "quickMaterial mat:\n  .color = rgba(1 1 1 1);\n", 0.98},
        FurnaceCase{"quickWhiteMetal",
                    "quickMaterial mat:\n  .type = \"metal\";\n  .color = rgba(1 1 1 1);\n  .roughness = 30;\n", 0.98},
        FurnaceCase{"quickClearGlass", "quickMaterial mat:\n  .type = \"glass\";\n  .color = rgba(1 1 1 1);\n", 0.98},
        // No texture set: the grey diffuse base under its layer.
        FurnaceCase{"pbrWithoutTextureSet", "pbr mat:\n  .specularity = 0.5;\n", 0.4}),
    [](const ::testing::TestParamInfo<FurnaceCase>& info) { return info.param.name; });

} // namespace
