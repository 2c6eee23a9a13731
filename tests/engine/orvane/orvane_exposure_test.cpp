// The orvane solver's exposure scale: a camera sample starts with the weight
// aperture area x 112800 / rendered film area, so the linear image is the
// photographic exposure of the film, not radiance times exposure time. A
// uniform white dome of 2048 cd/m² metered at EV 14 (f/8, 1/256 s, ISO 100,
// the reflected-light meter's calibration for middle grey) reads about 0.165,
// whichever lens, pinhole, exposure mode or render region gives that EV.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

// Middle grey at EV 14: the meter's constant 12.5 times 2^14 / ISO 100.
constexpr double kMidGreyLuminance = 2048.0; // cd/m²
// What that luminance reads at EV 14: 112800 pi / (4 N^2) x t x ISO / 100 =
// 5.41 times the scene's radiance on the engine's photometric scale. The
// reflected-light meter's calibration puts middle grey near 0.18; this is
// the value the thin lens gives (equal in every case below to a few parts in
// ten thousand).
constexpr double kMidGreyReading = 0.1650;

struct Exposure {
    const char* name;
    bool thick = false;          // a thick lens instead of the thin one
    bool pinhole = true;
    const char* mode = "manual"; // the camera's exposure mode
    double ev = 14;
    double fStop = 8;
    double shutter = 256;
    double iso = 100;
    int regionSize = 0;          // a square region of this size at (8, 12); 0: none
    double expected = kMidGreyReading;
    const char* projection = "perspective";
    bool blowUp = false; // the region is blown up to the whole image
};

void PrintTo(const Exposure& e, std::ostream* out) { *out << e.name; }

std::string cameraText(const Exposure& e)
{
    std::string t;
    t += "sensor sensor1:\n";
    t += "  .iso = " + num(e.iso) + ";\n";
    t += "  .size = vec2(24 24);\n";
    t += std::string(e.thick ? "thickLens" : "thinLens") + " lens1:\n";
    t += "  .vignetting.natural = 0;\n";
    if (e.thick) {
        t += "  .dispersion = false;\n";
    } else {
        t += "  .vignetting.optical = 0;\n";
    }
    t += "  .steps[0].fStop = " + num(e.fStop) + ";\n";
    t += "  .steps[0].focalLen = 20;\n";
    t += "  .steps[0].focusDist = 1000;\n";
    if (e.regionSize > 0) {
        t += "region region1:\n";
        t += "  .size = vec2(" + num(e.regionSize) + " " + num(e.regionSize) + ");\n";
        t += "  .offset = vec2(8 12);\n";
        if (e.blowUp)
            t += "  .blowUp = true;\n";
    }
    t += "camera cam:\n";
    t += "  .lens = lens1;\n";
    t += "  .sensor = sensor1;\n";
    t += "  .resolution = vec2(32 32);\n";
    if (e.regionSize > 0)
        t += "  .region = region1;\n";
    t += "  .exposureMode = \"" + std::string(e.mode) + "\";\n";
    t += "  .ev = " + num(e.ev) + ";\n";
    t += "  .shutter = " + num(e.shutter) + ";\n";
    t += std::string("  .pinhole = ") + (e.pinhole ? "true" : "false") + ";\n";
    t += "  .projection = \"" + std::string(e.projection) + "\";\n";
    t += "xform camXf:\n  .children[0] = cam;\n";
    return t;
}

std::string domeScene(const Exposure& e, const RenderSetup& setup)
{
    return header() + domeText("sky", kMidGreyLuminance) + cameraText(e) + closingText(setup, {"camXf"}, "sky");
}

// Mean grey over the pixels of the square [x0, x0 + n) x [y0, y0 + n).
double meanGrey(const LinearImage& image, int x0, int y0, int n)
{
    double sum = 0;
    for (int y = y0; y < y0 + n; ++y)
        for (int x = x0; x < x0 + n; ++x)
            sum += image.grey(x, y);
    return sum / (double(n) * n);
}

// The mean of cos^4 of the angle off the axis over the pixels of the square
// block [first, first + n)^2 of the 32 x 32 image on the 24 mm film behind
// 20 mm, sampled on a fine grid.
double meanCosFourth(int first, int n)
{
    constexpr int kSteps = 64;
    double sum = 0;
    for (int j = 0; j < kSteps; ++j)
        for (int i = 0; i < kSteps; ++i) {
            const double x = (first + (i + 0.5) * n / kSteps - 16.0) * 24.0 / 32.0 / 20.0;
            const double y = (first + (j + 0.5) * n / kSteps - 16.0) * 24.0 / 32.0 / 20.0;
            const double c2 = 1.0 / (1.0 + x * x + y * y);
            sum += c2 * c2;
        }
    return sum / (double(kSteps) * kSteps);
}

class OrvaneExposure : public testing::TestWithParam<Exposure> {};

// Every way of reaching EV 14 at ISO 100 gives the same reading of middle
// grey; ISO 200 doubles it. The thick lens, focused far (its image distance
// equals its focal length), differs only by the natural fall-off it leaves in
// the image.
TEST_P(OrvaneExposure, MiddleGreyDomeReadsTheMeterCalibration)
{
    const Exposure& e = GetParam();
    ScratchDir dir(std::string("exposure_") + e.name);
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 4 : 16;
    setup.threads = 2;
    setup.outputDir = dir.path();
    RenderOutput info;
    const LinearImage image = renderText(domeScene(e, setup), dir, &info);
    ASSERT_FALSE(image.empty()) << (info.errors.empty() ? "" : info.errors.front());
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 32);
    // A central block (the region's own pixels when a region is rendered).
    double reading = 0;
    double expected = e.expected;
    if (e.regionSize > 0 && !e.blowUp) {
        reading = meanGrey(image, 8 + 2, 12 + 2, e.regionSize - 4);
    } else if (!e.thick) {
        reading = meanGrey(image, 8, 8, 16);
    } else {
        // The thick lens does not compensate the natural fall-off: the
        // block's pixels receive cos^4 of their angle off the axis.
        reading = meanGrey(image, 12, 12, 8);
        expected *= meanCosFourth(12, 8);
    }
    EXPECT_NEAR(reading, expected, 0.02 * expected);
}

const Exposure kExposures[] = {
    {"manual_pinhole"},
    {"manual_lens", false, false},
    // Aperture priority: the shutter follows from f/4 and EV 14 (1/1024 s).
    {"aperture_f4", false, true, "aperture", 14, 4, 1},
    // Shutter priority: f/16 follows from 1/64 s.
    {"shutter_64", false, false, "shutter", 14, 1, 64},
    // EV 13 lets in twice the light.
    {"aperture_ev13", false, true, "aperture", 13, 8, 1, 100, 0, 2 * kMidGreyReading},
    {"iso200", false, true, "manual", 14, 8, 256, 200, 0, 2 * kMidGreyReading},
    // A region covers a quarter of the frame; the film it renders is a
    // quarter of the film, and the exposure does not change.
    {"region", false, true, "manual", 14, 8, 256, 100, 16},
    // Blown up, the region's film fills the image: the same film area per
    // pixel as before, only smaller.
    {"blow_up", false, true, "manual", 14, 8, 256, 100, 16, kMidGreyReading, "perspective", true},
    {"thick_lens", true, false},
    // The orthographic camera's lens is a million metres long and as wide
    // as its f-number makes it; its rays spread over a focus plane of the
    // same proportions.
    {"orthographic", false, true, "manual", 14, 8, 256, 100, 0, kMidGreyReading, "parallel"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OrvaneExposure, testing::ValuesIn(kExposures),
                         [](const testing::TestParamInfo<Exposure>& info) { return std::string(info.param.name); });

} // namespace
