// Whole orvane renders of blend materials: a blend of two identical smooth
// Oren-Nayar materials (which reflect as a Lambert) renders as the single
// material does, under a point light (light sampling and evaluation only) and
// in a uniform dome (BSDF sampling and evaluation together).

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

// The camera refuses images below 32 x 32.
int imageSize() { return 32; }
double samples() { return smallRenders() ? 16 : 64; }

std::string orenNayarText(const std::string& name, double albedo)
{
    return "orenNayar " + name + ":\n  .reflectance = rgba(" + num(albedo) + " " + num(albedo) + " " + num(albedo) +
           " 1);\n  .gd = 0;\n";
}

// The material called "surface": one Oren-Nayar, or a blend of two equal ones
// with the given mixing.
std::string surfaceText(double albedo, const char* mixing)
{
    if (mixing == nullptr)
        return orenNayarText("surface", albedo);
    std::string t = orenNayarText("partA", albedo) + orenNayarText("partB", albedo);
    t += "blendMaterial surface:\n";
    t += "  .mixing = \"" + std::string(mixing) + "\";\n";
    t += "  .materials[0].material = partA;\n";
    t += "  .materials[1].material = partB;\n";
    return t;
}

Pinhole downCamera()
{
    Pinhole c;
    c.resolution = imageSize();
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 2.0;
    return c;
}

// A floor under a point light, seen from above.
std::string floorScene(const std::string& material, const RenderSetup& s)
{
    std::string t = header();
    t += material;
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
    t += translated("floorXf", "floor", "surface", 0, 0, 0);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", 0.2, 0.1, 1.5);
    t += cameraText(downCamera());
    t += closingText(s, {"floorXf", "lampXf", "camXf"}, "");
    return t;
}

// A sphere in a uniform dome, seen from the side.
std::string domeScene(const std::string& material, const RenderSetup& s)
{
    return sphereInDomeText(s, material, "surface", imageSize());
}

// Mean grey of the central half of the image (all of it lies on the surface
// in both scenes).
double centralMean(const LinearImage& image)
{
    return meanGrey(image, image.width / 4, image.height / 4, image.width * 3 / 4, image.height * 3 / 4);
}

LinearImage renderScene(const std::string& text, const std::string& tag)
{
    ScratchDir dir(tag);
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    RenderOutput info;
    std::string scene = text;
    // The output folder is known only now.
    const std::string marker = "  .outputDir = \"\";\n";
    const size_t at = scene.find(marker);
    if (at != std::string::npos)
        scene.replace(at, marker.size(), "  .outputDir = \"" + dir.path() + "\";\n");
    LinearImage image = renderText(scene, dir, &info);
    EXPECT_TRUE(info.loaded);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty());
    return image;
}

TEST(BlendRender, BlendOfIdenticalMaterialsRendersAsTheMaterial)
{
    RenderSetup setup; // its outputDir is filled in per render
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    struct Scene {
        const char* name;
        std::string (*text)(const std::string&, const RenderSetup&);
    };
    for (const Scene& scene : {Scene{"floor", floorScene}, Scene{"dome", domeScene}}) {
        SCOPED_TRACE(scene.name);
        const LinearImage single = renderScene(scene.text(surfaceText(0.6, nullptr), setup), "single");
        ASSERT_FALSE(single.empty());
        const double reference = centralMean(single);
        ASSERT_GT(reference, 0.0);
        for (const char* mixing : {"ordered", "unordered"}) {
            SCOPED_TRACE(mixing);
            const LinearImage blend = renderScene(scene.text(surfaceText(0.6, mixing), setup), "blend");
            ASSERT_FALSE(blend.empty());
            // The central mean averages hundreds of pixels: a couple of
            // percent covers the noise of both renders.
            EXPECT_NEAR(centralMean(blend) / reference, 1.0, 0.03)
                << "single " << reference << " blend " << centralMean(blend);
        }
    }
}

} // namespace
