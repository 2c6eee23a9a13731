// Which way round a picture lands on a surface: a texture whose four
// quadrants have four different colours (red top-left, green top-right, blue
// bottom-left, yellow bottom-right) is rendered on a rectangle seen from its
// front, and each quadrant of the rectangle in the image must show the colour
// of the same quadrant of the picture. A left-right or top-bottom mirror, or
// a transposition, moves at least two colours.

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <tovra_sdk/tovra_sdk.h>

#include "example_scene_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace orvane_render_test;

enum Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };
const char* const kQuadrantNames[] = {"red (top-left)", "green (top-right)", "blue (bottom-left)",
                                      "yellow (bottom-right)"};
const std::array<std::array<float, 3>, 4> kColours = {
    {{0.8f, 0.05f, 0.05f}, {0.05f, 0.8f, 0.05f}, {0.05f, 0.05f, 0.8f}, {0.8f, 0.8f, 0.05f}}};

// A 4 x 4 linear float picture, row 0 at the top, of the four quadrant colours.
bool writeQuadrantPicture(const std::string& path)
{
    auto out = OIIO::ImageOutput::create(path);
    if (!out || !out->open(path, OIIO::ImageSpec(4, 4, 3, OIIO::TypeDesc::FLOAT)))
        return false;
    std::vector<float> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (float c : kColours[size_t((y >= 2 ? 2 : 0) + (x >= 2 ? 1 : 0))])
                pixels.push_back(c);
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    return out->close() && ok;
}

// The quadrant colour nearest to the mean chromaticity of a small patch
// around the image fraction (fx, fy); -1 when the patch is black.
int colourAt(const LinearImage& image, double fx, double fy)
{
    const int cx = int(fx * image.width), cy = int(fy * image.height);
    double sum[3] = {0, 0, 0};
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.at(x, y)[c];
    const double total = sum[0] + sum[1] + sum[2];
    if (!(total > 0))
        return -1;
    int best = -1;
    double bestDistance = 1e300;
    for (int k = 0; k < 4; ++k) {
        const double reference = double(kColours[size_t(k)][0]) + kColours[size_t(k)][1] + kColours[size_t(k)][2];
        double d = 0;
        for (int c = 0; c < 3; ++c) {
            const double e = sum[c] / total - kColours[size_t(k)][size_t(c)] / reference;
            d += e * e;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

std::string describe(int colour) { return colour < 0 ? "black" : kQuadrantNames[colour]; }

// Checks the colour seen at the centre of each quadrant of the rectangle,
// given as image fractions (left, top, right, bottom).
void expectUpright(const LinearImage& image, double left, double top, double right, double bottom)
{
    ASSERT_FALSE(image.empty());
    const double x0 = left + (right - left) * 0.25, x1 = left + (right - left) * 0.75;
    const double y0 = top + (bottom - top) * 0.25, y1 = top + (bottom - top) * 0.75;
    EXPECT_EQ(describe(colourAt(image, x0, y0)), describe(TopLeft));
    EXPECT_EQ(describe(colourAt(image, x1, y0)), describe(TopRight));
    EXPECT_EQ(describe(colourAt(image, x0, y1)), describe(BottomLeft));
    EXPECT_EQ(describe(colourAt(image, x1, y1)), describe(BottomRight));
}

struct Surface {
    const char* name;
    std::string nodes; // the geometry node "board", 2 x 2 in the xy plane, front +z
    std::string textureInputs;
};

class TextureOrientation : public ::testing::TestWithParam<Surface> {};

// A camera at +z looking back at the origin with image up +y sees the
// rectangle's front with +x to the right: the picture must read as drawn.
TEST_P(TextureOrientation, APictureSeenFromTheFrontReadsAsDrawn)
{
    ScratchDir dir("orientation");
    ASSERT_TRUE(writeQuadrantPicture(dir.file("quadrants.exr")));
    Pinhole c;
    c.resolution = 48;
    // Rows: local x = world +x, local y (raster down) = world -y, local z
    // (the view direction) = world -z.
    c.rows[1][1] = -1;
    c.rows[2][2] = -1;
    c.position[2] = 3;

    RenderSetup setup;
    setup.samplesPerPixel = 4;
    setup.threads = 4;
    setup.outputDir = dir.path();
    std::string t = header();
    t += "fileTexture picture:\n  .dir = \"" + dir.path() + "\";\n  .file = \"quadrants\";\n  .ext = \".exr\";\n";
    t += GetParam().textureInputs;
    t += "lambert paint:\n  .reflectance |= picture.outColor;\n";
    t += GetParam().nodes;
    t += translated("boardXf", "board", "paint", 0, 0, 0);
    t += domeText("dome", 1000.0);
    t += cameraText(c);
    t += closingText(setup, {"boardXf", "camXf"}, "dome");

    RenderOutput info;
    const LinearImage image = renderText(t, dir, &info);
    ASSERT_TRUE(info.finished) << t;
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;

    const double topLeft[3] = {-1, 1, 0}, bottomRight[3] = {1, -1, 0};
    double x0, y0, x1, y1;
    c.project(topLeft, x0, y0);
    c.project(bottomRight, x1, y1);
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    expectUpright(image, x0 / c.resolution, y0 / c.resolution, x1 / c.resolution, y1 / c.resolution);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, TextureOrientation,
    ::testing::Values(
        // The analytic rectangle with its own UVs.
        Surface{"plane", "plane board:\n  .sizeX = 2;\n  .sizeY = 2;\n", ""},
        // A mesh quad whose UVs put (0, 0) at its lower left corner.
        Surface{"mesh",
                "mesh board:\n  .polygons = vec4u[1]{0 1 2 3};\n"
                "  .steps[0].points = pos3f[4]{-1 -1 0  1 -1 0  1 1 0  -1 1 0};\n"
                "  .steps[0].uvs = vec2f[4]{0 0  1 0  1 1  0 1};\n",
                ""},
        // The planar projection in world space: the picture's unit square
        // centred on the origin, scaled to the board.
        Surface{"planar", "plane board:\n  .sizeX = 2;\n  .sizeY = 2;\n",
                "  .projection = \"planar\";\n  .space = \"world\";\n"
                "  .xform = mat4(2 0 0 0  0 2 0 0  0 0 1 0  0 0 0 1);\n"}),
    [](const ::testing::TestParamInfo<Surface>& info) { return std::string(info.param.name); });

// The shipped textured example: its back wall, seen from the camera, shows
// the picture as drawn (the example's own picture is symmetric, so the
// quadrant picture stands in for it).
TEST(TextureOrientationExample, TheBackWallShowsThePictureAsDrawn)
{
    ScratchDir dir("orientation_example");
    ASSERT_TRUE(writeQuadrantPicture(dir.file("quadrants.exr")));
    std::ifstream in(example_scene_test::examplePath("cornell_textured.kfa"));
    ASSERT_TRUE(in.good());
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    ASSERT_NO_FATAL_FAILURE(replace(".dir = \"textures\";", ".dir = \"" + dir.path() + "\";"));
    ASSERT_NO_FATAL_FAILURE(replace(".file = \"wall\";", ".file = \"quadrants\";"));
    ASSERT_NO_FATAL_FAILURE(replace(".ext = \".png\";", ".ext = \".exr\";"));
    const std::string scenePath = dir.file("textured.kfa");
    {
        std::ofstream out(scenePath);
        out << text;
        ASSERT_TRUE(out.good());
    }

    const int size = 64;
    sdk::Scene scene;
    ASSERT_NO_FATAL_FAILURE(example_scene_test::setUpQuickRender(scene, scenePath, 4, size, size));
    const std::string exr = dir.file("textured.exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    ASSERT_TRUE(info.finished && info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;
    const LinearImage image = readImage(exr);
    ASSERT_EQ(image.width, size);

    // The wall's upper half lies above both blocks; its upper corners are at
    // about 0.15 and 0.85 of the width and 0.15 of the height.
    EXPECT_EQ(describe(colourAt(image, 0.3, 0.3)), describe(TopLeft));
    EXPECT_EQ(describe(colourAt(image, 0.7, 0.3)), describe(TopRight));
}

} // namespace
