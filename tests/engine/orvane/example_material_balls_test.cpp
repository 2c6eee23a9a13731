// The material-ball example, examples/material_balls.kfa: five balls on a
// floor, each expanded from a smart material (principled, car paint, uber,
// PBR from the tile set of our own in examples/textures/, quick). It
// renders a few samples with no error, every ball lit, and the PBR ball
// showing the warm tiles of its colour map.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "example_scene_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace orvane_render_test;
using namespace example_scene_test;

TEST(ExampleMaterialBalls, RendersEveryBall)
{
    const std::string path = examplePath("material_balls.kfa");
    const int width = 160, height = 64;
    sdk::Scene scene;
    ASSERT_NO_FATAL_FAILURE(setUpQuickRender(scene, path, smallRenders() ? 8 : 24, width, height));

    // The smart balls expand into graphs the scene holds (the engine renders
    // a copy of its own).
    for (const char* smart : {"ballPrincipled", "ballCarPaint", "ballUber", "ballPbr", "ballQuick"}) {
        const sdk::Node n = scene.findNode(smart);
        ASSERT_TRUE(n) << smart;
        ASSERT_TRUE(n.nodePrep()) << smart;
        const String top = n.output(String("outNode")).asString(nullptr);
        EXPECT_TRUE(scene.findNode(top)) << smart << " names '" << top.buf() << "'";
    }
    EXPECT_TRUE(scene.findNode("ballPbr_colorTex"));
    EXPECT_TRUE(scene.findNode("ballPbr_normalTex"));

    ScratchDir dir("balls");
    const std::string exr = dir.file("balls.exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    ASSERT_TRUE(info.loaded && info.started && info.finished && info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;

    const LinearImage image = readImage(exr);
    ASSERT_EQ(image.width, width);
    for (const float v : image.rgb)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << v;

    // The balls' centres sit on one row, a fifth of the width apart; each is
    // brighter than black.
    const int row = int(0.52 * height);
    const double floor = meanGrey(image, 0, height - 6, width, height - 2);
    ASSERT_GT(floor, 0.0);
    for (int i = 0; i < 5; ++i) {
        const int x = int((0.1 + 0.2 * i) * width);
        SCOPED_TRACE(i);
        EXPECT_GT(meanGrey(image, x - 3, row - 3, x + 3, row + 3), 0.1 * floor);
    }
    // The PBR ball (fourth from the left) shows its warm tiles: red above blue.
    const int x = int(0.7 * width);
    double r = 0, b = 0;
    for (int y = row - 6; y < row + 6; ++y)
        for (int xx = x - 6; xx < x + 6; ++xx) {
            r += image.at(xx, y)[0];
            b += image.at(xx, y)[2];
        }
    EXPECT_GT(r, 1.1 * b);
}

} // namespace
