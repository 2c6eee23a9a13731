// A procedural texture on a material renders: a checker connected to a
// Lambert's reflectance shows its two colours in the four quarters of a
// floor seen from above, each quarter as bright as its colour.

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

constexpr int kSize = 32;

// Looks straight down at the floor from z = 2: it sees |x|, |y| up to 1.2.
Pinhole downCamera()
{
    Pinhole c;
    c.resolution = kSize;
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 2.0;
    return c;
}

// A 6 x 6 floor whose UVs run from 0 to 2: the checker's quarter tiles meet
// at x = 0 and y = 0, right under the camera. The lamp is straight above
// the centre so the four quarters are lit alike.
std::string floorScene(const RenderSetup& s)
{
    std::string t = header();
    t += lambertText("surface", 0.5, 0.5, 0.5);
    t += "checker board:\n  .color1 = rgba(0.1 0.1 0.1 1);\n  .color2 = rgba(0.8 0.8 0.8 1);\n";
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n"
         "  .steps[0].uvs = vec2f[4]{0 0  2 0  2 2  0 2};\n";
    t += translated("floorXf", "floor", "surface", 0, 0, 0);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", 0, 0, 1.5);
    t += cameraText(downCamera());
    t += closingText(s, {"floorXf", "lampXf", "camXf"}, "");
    return t;
}

// Mean grey of one quarter of the image, a few pixels away from the seams.
double quarterMean(const LinearImage& image, bool right, bool bottom)
{
    const int half = image.width / 2;
    const int x0 = right ? half : 0, y0 = bottom ? half : 0;
    return meanGrey(image, x0 + 2, y0 + 2, x0 + half - 2, y0 + half - 2);
}

TEST(TextureRender, CheckerOnLambertReflectance)
{
    ScratchDir dir("checker");
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 16 : 32;
    setup.threads = 4;
    setup.outputDir = dir.path();

    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.parse(String(floorScene(setup).c_str())));
    sdk::Node board = scene.findNode(String("board"));
    sdk::Node surface = scene.findNode(String("surface"));
    ASSERT_TRUE(board);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface.findInput(String("reflectance")).connect(board.output(String("outColor"))));

    const std::string exr = dir.file("linear.exr");
    const RenderOutput out = renderAndWrite(scene, {{exr, 32}});
    ASSERT_TRUE(out.finished);
    EXPECT_TRUE(out.errors.empty());
    const LinearImage image = readImage(exr);
    ASSERT_FALSE(image.empty());

    const double q[2][2] = {{quarterMean(image, false, false), quarterMean(image, true, false)},
                            {quarterMean(image, false, true), quarterMean(image, true, true)}};
    for (const auto& row : q)
        for (double v : row) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GT(v, 0.0);
        }
    // Diagonal quarters share a colour; neighbours differ by the colours'
    // ratio of 8 (noise and the lamp's fall-off leave well above 4).
    const double a = q[0][0] + q[1][1], b = q[0][1] + q[1][0];
    const double ratio = a > b ? a / b : b / a;
    EXPECT_GT(ratio, 4.0) << q[0][0] << " " << q[0][1] << " " << q[1][0] << " " << q[1][1];
    EXPECT_LT(ratio, 16.0);
    EXPECT_NEAR(q[0][0] / q[1][1], 1.0, 0.25);
    EXPECT_NEAR(q[0][1] / q[1][0], 1.0, 0.25);
}

} // namespace
