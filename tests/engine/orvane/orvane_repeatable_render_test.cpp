// A one-thread render gives the same image bit for bit every time it runs.
// Each scene renders three times in one process; the images must match.

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "closed_form_scenes.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

struct RepeatCase {
    const char* name;
    // Scene nodes beside the white floor material and the camera, and the
    // root's children they add.
    std::string nodes;
    std::vector<std::string> children;
};

const std::string kFloor = floorText() + "xform floorXf:\n  .material = white;\n  .children[0] = floor;\n";

const std::string kPlate = "mesh plate:\n  .polygons = vec4u[1]{0 1 2 3};\n"
                           "  .steps[0].points = pos3f[4]{-0.2 -0.2 0.3  0.2 -0.2 0.3  0.2 0.2 0.3  -0.2 0.2 0.3};\n"
                           "xform plateXf:\n  .material = white;\n  .children[0] = plate;\n";

const std::string kGlow = "emitter glow:\n  .energy = 4;\n  .color = rgba(1 1 1 1);\n";

std::vector<RepeatCase> repeatCases()
{
    std::vector<RepeatCase> cases;
    // A tent of four triangles written as quads whose last two corners are
    // one point, facing down onto a plate that shades the floor.
    cases.push_back({"light_of_degenerate_quads",
                     kFloor + kGlow +
                         "mesh tent:\n  .polygons = vec4u[4]{1 0 4 4  2 1 4 4  3 2 4 4  0 3 4 4};\n"
                         "  .steps[0].points = pos3f[5]{-0.5 -0.5 0.9  0.5 -0.5 0.9  0.5 0.5 0.9  "
                         "-0.5 0.5 0.9  0 0 0.6};\n"
                         "xform tentXf:\n  .material = glow;\n  .children[0] = tent;\n" +
                         kPlate,
                     {"floorXf", "tentXf", "plateXf"}});
    // The same light as a sheet folded into two true quads.
    cases.push_back({"light_of_two_quads",
                     kFloor + kGlow +
                         "mesh fold:\n  .polygons = vec4u[2]{3 2 1 0  5 4 2 3};\n"
                         "  .steps[0].points = pos3f[6]{-0.5 -0.5 0.8  0.5 -0.5 0.8  0.5 0 0.6  -0.5 0 0.6  "
                         "0.5 0.5 0.8  -0.5 0.5 0.8};\n"
                         "xform foldXf:\n  .material = glow;\n  .children[0] = fold;\n" +
                         kPlate,
                     {"floorXf", "foldXf", "plateXf"}});
    return cases;
}

std::string sceneText(const RepeatCase& c, const RenderSetup& s)
{
    Pinhole camera = floorCamera(32);
    camera.position[2] = 0.5;
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += c.nodes;
    std::vector<std::string> children = c.children;
    t += cameraText(camera);
    children.push_back("camXf");
    t += closingText(s, children, "");
    return t;
}

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatableRender : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatableRender, OneThreadRendersMatchBitForBit)
{
    const RepeatCase& c = GetParam();
    ScratchDir dir(std::string("repeat_") + c.name);
    RenderSetup setup;
    setup.samplesPerPixel = 8;
    setup.threads = 1;
    setup.outputDir = dir.path();
    const std::string text = sceneText(c, setup);
    const LinearImage first = renderText(text, dir);
    ASSERT_FALSE(first.empty());
    double sum = 0.0;
    for (float v : first.rgb)
        sum += v;
    EXPECT_GT(sum, 0.0) << "the scene renders black";
    for (int run = 1; run < 3; ++run) {
        const LinearImage again = renderText(text, dir);
        ASSERT_FALSE(again.empty());
        ASSERT_EQ(again.rgb.size(), first.rgb.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.rgb.size(); ++i)
            if (std::memcmp(&first.rgb[i], &again.rgb[i], sizeof(float)) != 0)
                ++differing;
        EXPECT_EQ(differing, 0u) << c.name << ", run " << run + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RepeatableRender, ::testing::ValuesIn(repeatCases()),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

} // namespace
