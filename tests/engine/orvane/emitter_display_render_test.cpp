// How the paths show emitters: an emitter of unit "source" seen by the
// camera keeps its developed level whatever the camera's exposure, while any
// other emitter follows the exposure; a light hidden from reflection rays
// also fades out of the sharp glossy reflections its light samples would
// otherwise still draw, and one hidden from refraction rays out of sharp
// refractions through glass; and a light at infinity hides what lies behind
// it.

#include <cmath>
#include <cstdio>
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

// ---- fading in sharp reflections ---------------------------------------------------------

// A nearly smooth metal floor, seen from above, reflecting a light that
// hangs outside the view at height 1: a small panel facing down, which both
// light samples and reflected paths find, or a point, which only light
// samples find. The light's render flags may hide it from reflection rays.
std::string glossyFloorUnderLight(bool point, bool inReflections, double roughness, const Pinhole& camera,
                                  const RenderSetup& s)
{
    std::string t = header();
    t += "conductor metal:\n  .roughness = " + num(roughness) + ";\n  .reflectance = rgba(0.9 0.9 0.9 1);\n";
    t += floorMesh();
    t += "xform floorXf:\n  .material = metal;\n  .children[0] = floor;\n";
    if (point)
        t += "pointLight light:\n  .intensity = 100;\n";
    else
        t += "areaLight light:\n  .sizeX = 0.4;\n  .sizeY = 0.4;\n  .intensity = 100;\n";
    t += "renderFlags lightFlags:\n  .visibleInReflection = " + std::string(inReflections ? "true" : "false") +
         ";\n";
    // Half a turn about x: a panel's emitting side faces down.
    t += "xform lightXf:\n  .renderFlags = lightFlags;\n"
         "  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  1 0 1 1);\n  .children[0] = light;\n";
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "lightXf", "camXf"}, "");
    return t;
}

// Sum of the grey over the pixels brighter than a tenth of the brightest.
double highlight(const LinearImage& image, const LinearImage& reference)
{
    double peak = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            peak = std::max(peak, reference.grey(x, y));
    double sum = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            if (reference.grey(x, y) > 0.1 * peak)
                sum += image.grey(x, y);
    return sum;
}

// The fading weight of a lobe of sharpness s (1 - roughness here): 1 up
// to 0.93, falling linearly to 0 at 0.995.
double fadeAt(double s) { return s <= 0.93 ? 1.0 : s >= 0.995 ? 0.0 : 1.0 - (s - 0.93) / 0.065; }

TEST(OrvaneEmitterDisplay, LightHiddenFromReflectionsFadesFromSharpReflections)
{
    struct Case {
        bool point;
        double roughness; // percent
        double tolerance;
        double sampleScale; // the rough panel's two images differ by the noise of two estimators
                            // alone, held within the tolerance by more samples
    };
    // A rough floor keeps its highlight (its lobe is not sharp); a smoother
    // one keeps the fading weight of its sharpness, whether the light is
    // found by its light samples alone (the point) or by both; a mirror
    // shows none of the panel.
    const Case cases[] = {{false, 40, 0.05, 4}, {true, 40, 0.05, 1}, {false, 1, 0.015, 1}, {true, 1, 0.015, 1},
                          {false, 0, 0.005, 1}};
    for (const Case& c : cases) {
        ScratchDir dir("fade");
        const Pinhole camera = downCamera();
        const RenderSetup s = setupIn(dir, (smallRenders() ? 16 : 32) * c.sampleScale);
        const LinearImage seen = renderClean(glossyFloorUnderLight(c.point, true, c.roughness, camera, s), dir);
        const LinearImage hidden = renderClean(glossyFloorUnderLight(c.point, false, c.roughness, camera, s), dir);
        ASSERT_FALSE(seen.empty());
        ASSERT_FALSE(hidden.empty());
        const double full = highlight(seen, seen);
        ASSERT_GT(full, 0.0) << c.roughness;
        const double left = highlight(hidden, seen) / full;
        EXPECT_NEAR(left, fadeAt(1.0 - c.roughness / 100.0), c.tolerance)
            << (c.point ? "point" : "panel") << ", roughness " << c.roughness;
    }
}

// ---- fading in sharp refractions ---------------------------------------------------------

// A sheet of nearly smooth glass, seen from above, over a light at depth 1
// below its middle: a panel facing up, which both light samples and
// refracted paths find, or a point, which only light samples find. The panel
// is wide, so that what the sharp lobes see of it lies well inside its
// edges: with a smaller one, at the few samples a pixel taken here, how much
// of its light is found is left to chance.
// The light's render flags may hide it from one kind of ray (none: "").
std::string glassOverLight(bool point, const std::string& hiddenFrom, double roughness, const Pinhole& camera,
                           const RenderSetup& s)
{
    std::string t = header();
    t += "dielectric glass:\n  .roughness = " + num(roughness) + ";\n  .transmittance = rgba(1 1 1 1);\n";
    t += floorMesh();
    t += "xform floorXf:\n  .material = glass;\n  .children[0] = floor;\n";
    if (point)
        t += "pointLight light:\n  .intensity = 100;\n";
    else
        t += "areaLight light:\n  .sizeX = 0.8;\n  .sizeY = 0.8;\n  .intensity = 100;\n";
    t += "renderFlags lightFlags:\n";
    if (!hiddenFrom.empty())
        t += "  ." + hiddenFrom + " = false;\n";
    // Untransformed, a panel's emitting side faces up, towards the glass.
    t += "xform lightXf:\n  .renderFlags = lightFlags;\n"
         "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0 -1 1);\n  .children[0] = light;\n";
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "lightXf", "camXf"}, "");
    return t;
}

TEST(OrvaneEmitterDisplay, LightHiddenFromRefractionsFadesFromSharpRefractions)
{
    struct Case {
        bool point;
        double roughness; // percent
        const char* hiddenFrom;
        double expected; // share of the highlight left; < 0: the fading weight of the sharpness
        double tolerance;
    };
    // As in reflections: rough glass keeps the light it lets through, smoother
    // glass the fading weight of its sharpness, whether the light is found by
    // its light samples alone (the point) or by both (the panel: a path
    // through a lobe of that sharpness continues as a refraction ray, which
    // the light is hidden from, with the fading weight's complement as its
    // chance), and smooth glass none of the panel. A light hidden from
    // reflections only is seen through the glass in full.
    const Case cases[] = {{false, 40, "visibleInRefraction", -1, 0.05},
                          {true, 40, "visibleInRefraction", -1, 0.05},
                          {false, 3, "visibleInRefraction", -1, 0.025},
                          {true, 3, "visibleInRefraction", -1, 0.015},
                          {false, 1, "visibleInRefraction", -1, 0.015},
                          {true, 1, "visibleInRefraction", -1, 0.015},
                          {false, 0, "visibleInRefraction", -1, 0.005},
                          {false, 1, "visibleInReflection", 1.0, 0.01}};
    for (const Case& c : cases) {
        ScratchDir dir("fade_refraction");
        const Pinhole camera = downCamera();
        const RenderSetup s = setupIn(dir, smallRenders() ? 16 : 32);
        const LinearImage seen = renderClean(glassOverLight(c.point, "", c.roughness, camera, s), dir);
        const LinearImage hidden = renderClean(glassOverLight(c.point, c.hiddenFrom, c.roughness, camera, s), dir);
        ASSERT_FALSE(seen.empty());
        ASSERT_FALSE(hidden.empty());
        const double full = highlight(seen, seen);
        ASSERT_GT(full, 0.0) << c.roughness;
        const double left = highlight(hidden, seen) / full;
        const double expected = c.expected >= 0 ? c.expected : fadeAt(1.0 - c.roughness / 100.0);
        std::printf("%s, roughness %g, hidden from %s: %.4f of the light left, %.4f expected\n",
                    c.point ? "point" : "panel", c.roughness, c.hiddenFrom, left, expected);
        EXPECT_NEAR(left, expected, c.tolerance)
            << (c.point ? "point" : "panel") << ", roughness " << c.roughness << ", hidden from " << c.hiddenFrom;
    }
}

// ---- paths that end at a light -------------------------------------------------------------

// A directional light of 30 degrees seen face on, in front of a uniform
// dome: its disk shows the light alone, whatever the dome behind it, while
// the dome around the disk follows its own luminance.
TEST(OrvaneEmitterDisplay, DistantLightHidesTheEnvironmentBehindIt)
{
    auto scene = [](double dome, const RenderSetup& s, const Pinhole& camera) {
        std::string t = header();
        // Untransformed, the light stands towards -z and shines along +z.
        t += "directionalLight sunny:\n  .size = 30;\n  .intensity = 5;\n";
        t += "xform sunnyXf:\n  .children[0] = sunny;\n";
        t += domeText("dome", dome);
        t += cameraText(camera);
        t += closingText(s, {"sunnyXf", "camXf"}, "dome");
        return t;
    };
    // At the origin, looking along -z at the light.
    Pinhole camera = downCamera();
    camera.position[2] = 0.0;
    const int n = camera.resolution;
    // The disk's radius on the film: tan(15 degrees) x pixels per slope.
    const double radius = std::tan(15.0 * M_PI / 180.0) * camera.pixelsPerSlope();
    ASSERT_GT(radius, 6.0);
    auto ringMean = [&](const LinearImage& image, double lo, double hi) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r = std::hypot(x + 0.5 - 0.5 * n, y + 0.5 - 0.5 * n);
                if (r >= lo && r < hi) {
                    sum += image.grey(x, y);
                    ++count;
                }
            }
        return count > 0 ? sum / count : 0.0;
    };
    ScratchDir dir("paths_end");
    const RenderSetup s = setupIn(dir, 4);
    const LinearImage dim = renderClean(scene(1e5, s, camera), dir);
    const LinearImage bright = renderClean(scene(4e5, s, camera), dir);
    ASSERT_FALSE(dim.empty());
    ASSERT_FALSE(bright.empty());
    const double diskDim = ringMean(dim, 0, radius - 2);
    const double diskBright = ringMean(bright, 0, radius - 2);
    const double domeDim = ringMean(dim, radius + 2, 1e9);
    const double domeBright = ringMean(bright, radius + 2, 1e9);
    ASSERT_GT(domeDim, 0.0);
    EXPECT_GT(diskDim, 2.0 * domeDim) << "the light's disk is not seen";
    EXPECT_NEAR(domeBright / domeDim, 4.0, 4e-3);
    EXPECT_NEAR(diskBright / diskDim, 1.0, 1e-3) << "the dome shows through the disk";
}

} // namespace
