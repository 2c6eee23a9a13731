// How the paths show emitters: an emitter of unit "source" seen by the
// camera keeps its developed level whatever the camera's exposure, while any
// other emitter follows the exposure.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

int pixels() { return 32; }

// A camera at height 2 looking straight down at the plane z = 0; it sees
// 1.2 units to each side there.
Pinhole downCamera()
{
    Pinhole c;
    c.resolution = pixels();
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 2.0;
    return c;
}

std::string floorMesh()
{
    return "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
           "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
}

RenderSetup setupIn(const ScratchDir& dir, double spp)
{
    RenderSetup s;
    s.samplesPerPixel = spp;
    s.threads = 2;
    s.outputDir = dir.path();
    return s;
}

LinearImage renderClean(const std::string& text, const ScratchDir& dir)
{
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty()) << (info.errors.empty() ? "" : info.errors.front());
    return image;
}

double meanAll(const LinearImage& image) { return meanGrey(image, 0, 0, image.width, image.height); }

// The floor itself emits, in the given unit, and fills the whole view.
std::string emittingFloor(const std::string& unit, const Pinhole& camera, const RenderSetup& s)
{
    std::string t = header();
    t += "emitter glow:\n  .unit = \"" + unit + "\";\n  .energy = 2;\n  .color = rgba(1 1 1 1);\n";
    t += floorMesh();
    t += "xform floorXf:\n  .material = glow;\n  .children[0] = floor;\n";
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "camXf"}, "");
    return t;
}

TEST(OrvaneEmitterDisplay, SourceUnitIgnoresTheCameraExposure)
{
    struct Exposure {
        double iso;
        double shutter;
        double factor; // of the development's exposure, against the first
    };
    const std::vector<Exposure> exposures = {{100, 250, 1.0}, {400, 250, 4.0}, {100, 1000, 0.25}};
    struct Case {
        const char* unit;
        bool independent;
    };
    for (const Case c : {Case{"source", true}, Case{"radiance", false}}) {
        std::vector<double> level;
        for (const Exposure& e : exposures) {
            ScratchDir dir("display");
            Pinhole camera = downCamera();
            camera.iso = e.iso;
            camera.shutter = e.shutter;
            const LinearImage image = renderClean(emittingFloor(c.unit, camera, setupIn(dir, 4)), dir);
            ASSERT_FALSE(image.empty()) << c.unit;
            level.push_back(meanAll(image));
        }
        ASSERT_GT(level[0], 0.0) << c.unit;
        for (size_t i = 1; i < exposures.size(); ++i) {
            const double expected = c.independent ? 1.0 : exposures[i].factor;
            EXPECT_NEAR(level[i] / level[0], expected, 1e-3 * expected) << c.unit << " exposure " << i;
        }
    }
}

// A source emitter is developed to its emission times a fixed scale: twice
// the energy, twice the level.
TEST(OrvaneEmitterDisplay, SourceUnitLevelFollowsTheEnergyAlone)
{
    ScratchDir dir("display_energy");
    const Pinhole camera = downCamera();
    std::string one = emittingFloor("source", camera, setupIn(dir, 4));
    std::string two = one;
    const std::string from = ".energy = 2;";
    two.replace(two.find(from), from.size(), ".energy = 4;");
    const LinearImage a = renderClean(one, dir);
    const LinearImage b = renderClean(two, dir);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(meanAll(b) / meanAll(a), 2.0, 2e-3);
}

} // namespace
