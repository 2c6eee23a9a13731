// What the renderer does not render as the node says costs a render nothing:
// a host scene with a grass plane of 10^9 blades and a scatter modifier
// renders through `tovra -r` with one warning for each, naming it; and the
// same kinds placed in a scene file render as their plain shapes would, the
// grass plane's 4·10^9 blades and clumps asked for made nowhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::blockMeans;
using final_render_test::FinalRender;
using final_render_test::Picture;
using final_render_test::pluginNode;

std::size_t linesWith(const test_support::LogCapture& log, const std::string& text)
{
    std::size_t n = 0;
    for (const std::string& line : log.lines)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class HostUntranslatedRender : public FinalRender {};

TEST_F(HostUntranslatedRender, AGrassPlaneOfABillionBladesAndAScatterRenderWithAWarningEach)
{
    ASSERT_FALSE(pluginNode("tovraGrassPlane", "meadow").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("meadow.densityMax", 1e9));
    ASSERT_TRUE(tovra_host::setAttribute("meadow.clumpsBlades", 1e9));
    ASSERT_FALSE(pluginNode("tovraScatter", "strew").isNull());
    ASSERT_FALSE(pluginNode("tovraSphere", "pebble").isNull());
    ASSERT_TRUE(tovra_host::connect("pebble.message", "strew.geometry"));
    ASSERT_TRUE(tovra_host::connect("strew.message", "meadow.modifiers[0]"));

    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    ASSERT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    EXPECT_EQ(linesWith(log, "'meadow' is a grass plane; its blades are not made and it renders as a plain plane."),
        1u)
        << log.all();
    EXPECT_EQ(linesWith(log, "'strew' is a scatter modifier, which the renderer does not apply; 'meadow' renders "
                             "without it."),
        1u)
        << log.all();
    // The rest of the scene renders as it does without them.
    expectImage(outputDir + "/frame.png", 64, 48);
}

// A plane 4 by 3 units facing the camera 3 units away, lit head-on; its
// shape, put in after the scatter modifier "strew" of sphere copies, is named
// "floorShape" and may take it.
const char* kPebbles = R"(lambert grey:
  .reflectance = rgba(0.4 0.4 0.4 1);
sphere pebble:
  .radius = 0.1;
scatter strew:
  .geometry = pebble;
)";
const char* kFloorAndLight = R"(
xform floor:
  .children[0] = floorShape;
  .material = grey;
directionalLight sunShape:
  .intensity = 1;
xform lamp:
  .children[0] = sunShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 2 1);
)";

class HostUntranslatedSceneFile : public ::testing::Test {
protected:
    // The block means of the scene with the shape, rendered by the command-line renderer.
    std::vector<double> render(const std::string& what, const std::string& shape)
    {
        render_test::HandWrittenScene file;
        file.nodes = kPebbles + shape + kFloorAndLight;
        file.world = {"floor", "lamp", "cam"};
        const auto run = final_render_test::renderSceneFile(folder, what, file.text());
        EXPECT_EQ(run.exit, 0) << what << "\n" << run.output;
        const Picture& written = run.picture;
        EXPECT_EQ(written.width, 64u) << what << "\n" << run.output;
        return written.width == 64u ? blockMeans(written, 4, 3) : std::vector<double>();
    }

    render_test::ScratchFolder folder;
};

TEST_F(HostUntranslatedSceneFile, AGrassPlaneOfBillionsOfBladesWithAScatterRendersAsThePlainPlane)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    const std::vector<double> plain = render("plane", "plane floorShape:\n  .sizeX = 4;\n  .sizeY = 3;\n");
    const std::vector<double> grass = render("grassPlane",
        "grassPlane floorShape:\n  .sizeX = 4;\n  .sizeY = 3;\n  .densityMax = 4000000000;\n"
        "  .clumpsBlades = 4000000000;\n  .modifiers[0] = strew;\n");
    const std::vector<double> scattered =
        render("scatteredPlane", "plane floorShape:\n  .sizeX = 4;\n  .sizeY = 3;\n  .modifiers[0] = strew;\n");
    ASSERT_EQ(plain.size(), 36u);
    ASSERT_EQ(grass.size(), plain.size());
    ASSERT_EQ(scattered.size(), plain.size());
    double lit = 0.0;
    for (double m : plain)
        lit = std::max(lit, m);
    EXPECT_GT(lit, 0.1) << "the light reaches the plane";
    // The same surface, the same samples: the images agree but for rounding.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(grass[i], plain[i], 1e-3) << "block " << i / 3 << " channel " << i % 3;
        EXPECT_NEAR(scattered[i], plain[i], 1e-3) << "block " << i / 3 << " channel " << i % 3;
    }
}

} // namespace
} // namespace ox::tovra_maya
