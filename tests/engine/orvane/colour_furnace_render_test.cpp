// Colours come back as they went in: a Lambert sphere in a uniform white dome
// (the furnace: a convex diffuse surface under even light reflects its albedo
// times the dome) renders, channel by channel, as its albedo times the dome
// seen beside it, for saturated colours as well as greys; and the white dome
// itself develops neutral. The render settings' legacy spectra keep the
// earlier look.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

// The adaptive phase stops these quiet pixels after a few dozen samples:
// the image is large enough that its regions average the spectral noise of
// the smallest channels well below 1 %.
constexpr int kSize = 128;

double samples() { return 256; }

using Rgb = std::array<double, 3>;

// Per-channel mean of the pixels x in [x0, x1), y in [y0, y1).
Rgb meanRgb(const LinearImage& image, int x0, int y0, int x1, int y1)
{
    Rgb sum{0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.at(x, y)[c];
    for (double& v : sum)
        v /= std::max(n, 1);
    return sum;
}

// The sphere covers a disc of about 37 pixels' radius at the centre; the
// corners see the dome.
Rgb sphereMean(const LinearImage& image)
{
    return meanRgb(image, kSize / 2 - 24, kSize / 2 - 24, kSize / 2 + 24, kSize / 2 + 24);
}

Rgb domeMean(const LinearImage& image)
{
    const int m = 20, e = kSize - m;
    Rgb sum{0, 0, 0};
    for (const Rgb& corner :
         {meanRgb(image, 0, 0, m, m), meanRgb(image, e, 0, kSize, m), meanRgb(image, 0, e, m, kSize),
          meanRgb(image, e, e, kSize, kSize)})
        for (int c = 0; c < 3; ++c)
            sum[c] += corner[c] / 4.0;
    return sum;
}

// The furnace scene with a sphere of the given albedo; `settingsExtra` goes
// into the settings node.
LinearImage renderFurnace(const Rgb& albedo, const std::string& settingsExtra)
{
    ScratchDir dir("furnace");
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    std::string text = sphereInDomeText(setup, lambertText("surface", albedo[0], albedo[1], albedo[2]), "surface", kSize);
    const std::string settings = "settings settings1:\n";
    const size_t at = text.find(settings);
    if (at != std::string::npos)
        text.insert(at + settings.size(), settingsExtra);
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty());
    return image;
}

struct FurnaceCase {
    const char* name;
    Rgb albedo;
};

class ColourFurnace : public ::testing::TestWithParam<FurnaceCase> {};

TEST_P(ColourFurnace, EachChannelReflectsItsAlbedo)
{
    const Rgb& albedo = GetParam().albedo;
    const LinearImage image = renderFurnace(albedo, "");
    ASSERT_FALSE(image.empty());
    const Rgb sphere = sphereMean(image), dome = domeMean(image);
    for (int c = 0; c < 3; ++c) {
        ASSERT_GT(dome[c], 0.0);
        EXPECT_NEAR(sphere[c] / dome[c], albedo[c], 0.01 * albedo[c])
            << "channel " << c << ": sphere " << sphere[c] << ", dome " << dome[c];
    }
    // The dome is white light: neutral to half a percent.
    EXPECT_NEAR(dome[0] / dome[1], 1.0, 0.005);
    EXPECT_NEAR(dome[2] / dome[1], 1.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourFurnace,
                         ::testing::Values(FurnaceCase{"red", {0.65, 0.05, 0.05}},
                                           FurnaceCase{"green", {0.12, 0.45, 0.15}},
                                           FurnaceCase{"blue", {0.05, 0.1, 0.8}},
                                           FurnaceCase{"yellow", {0.9, 0.7, 0.05}},
                                           FurnaceCase{"cyan", {0.1, 0.7, 0.7}},
                                           FurnaceCase{"grey", {0.37, 0.37, 0.37}}),
                         [](const ::testing::TestParamInfo<FurnaceCase>& info) { return info.param.name; });

TEST(ColourFurnaceLegacy, LegacySpectraRenderTheEarlierColours)
{
    const LinearImage image = renderFurnace({0.65, 0.05, 0.05}, "  .rgbSpectra = \"legacy\";\n");
    ASSERT_FALSE(image.empty());
    const Rgb sphere = sphereMean(image), dome = domeMean(image);
    // Saturated red comes back pushed out and the white dome warm.
    EXPECT_NEAR(sphere[0] / dome[0], 0.711, 0.01);
    EXPECT_NEAR(sphere[1] / dome[1], 0.087, 0.004);
    EXPECT_GT(dome[0] / dome[1], 1.015);
}

} // namespace
