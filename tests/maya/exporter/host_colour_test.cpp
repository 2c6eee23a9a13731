// Host shaders with a file texture render the colour the host shows: a
// textured plane facing the camera under a uniform white dome is exported
// from the host scene, rendered in-process by the SDK engine, and the mean
// colour of its middle is compared, channel by channel, with the host colour
// times the dome seen in the same image.
//
// Why the comparison is exact: a flat diffuse surface open to a uniform dome
// of radiance L receives the irradiance pi L and sends back albedo x L towards
// every direction, so the plane's pixels are the albedo times the dome's own
// pixels; the exported camera develops linearly (no tonemapping node, no
// vignetting), so the ratio survives the development.
//
// The bound: the render's noise is measured from the image itself, as the
// standard error of each region's mean (the pixels' spread over the root of
// their count, pixels being independent estimates), carried through the
// ratio; four of those, plus 1 % for the round trip of an RGB colour through
// the renderer's spectra (the bound the engine's own furnace checks hold),
// plus, for a shader with a specular layer, the white reflection that layer
// adds on top of the colour.

#include <maya/MDagPath.h>
#include <maya/MFnSet.h>
#include <maya/MSelectionList.h>
#include <tovra_host/testkit.h>

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../engine/orvane_render_support.h"
#include "exporter/shading_support.h"

using namespace shading_test;
using ox::tovra_sdk::Node;

namespace {

namespace ort = orvane_render_test;
using Rgb = std::array<double, 3>;

// 64 x 48 pixels; the plane covers about 31 x 31 of them in the middle.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kSamplesPerPixel = 64;

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// An 8 x 8 image of one colour: float RGB for ".exr", 8-bit RGB otherwise.
bool writeTexture(const std::string& path, const Rgb& colour)
{
    auto out = OIIO::ImageOutput::create(path);
    if (!out)
        return false;
    const bool bytes = path.size() < 4 || path.substr(path.size() - 4) != ".exr";
    const OIIO::ImageSpec spec(8, 8, 3, bytes ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT);
    if (!out->open(path, spec))
        return false;
    std::vector<float> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>(colour[i % 3]);
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    return out->close() && ok;
}

// Per-channel mean and the standard error of that mean (pixels taken as
// independent samples) over x in [x0, x1), y in [y0, y1).
struct RegionMean {
    Rgb mean{0, 0, 0};
    Rgb error{0, 0, 0};
};

RegionMean regionMean(const ort::LinearImage& image, int x0, int y0, int x1, int y1)
{
    RegionMean r;
    Rgb sumSq{0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 3; ++c) {
                const double v = image.at(x, y)[c];
                r.mean[c] += v;
                sumSq[c] += v * v;
            }
    for (int c = 0; c < 3; ++c) {
        r.mean[c] /= n;
        const double variance = std::max(sumSq[c] / n - r.mean[c] * r.mean[c], 0.0);
        r.error[c] = std::sqrt(variance / std::max(n - 1, 1));
    }
    return r;
}

// The four 8 x 8 corners, which see only the dome.
RegionMean domeMean(const ort::LinearImage& image)
{
    const int m = 8;
    RegionMean all;
    for (const RegionMean& corner : {regionMean(image, 0, 0, m, m), regionMean(image, kWidth - m, 0, kWidth, m),
                                     regionMean(image, 0, kHeight - m, m, kHeight),
                                     regionMean(image, kWidth - m, kHeight - m, kWidth, kHeight)})
        for (int c = 0; c < 3; ++c) {
            all.mean[c] += corner.mean[c] / 4.0;
            all.error[c] += corner.error[c] * corner.error[c] / 16.0;
        }
    for (double& e : all.error)
        e = std::sqrt(e);
    return all;
}

struct ColourCase {
    const char* name;
    const char* shader;       // host shader type
    const char* colour;       // its colour attribute the texture drives
    const char* weight;       // its weight attribute, or nullptr
    double weightValue;       // the weight set on it
    const char* extension;    // of the texture file
    const char* colourSpace;  // the file node's colour space
    Rgb texel;                // the value stored in the file
    double sheen;             // the most a specular layer may add, white
    std::vector<std::pair<const char*, double>> extra; // further attributes set
};

// The colour the host shows: the texel in linear terms times the weight.
Rgb hostColour(const ColourCase& c)
{
    Rgb linear = c.texel;
    if (std::string(c.colourSpace) == "sRGB")
        for (double& v : linear)
            v = srgbToLinear(v);
    for (double& v : linear)
        v *= c.weight ? c.weightValue : 1.0;
    return linear;
}

class HostColour : public ShadingTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    // A 1 x 1 plane turned to face +z, seen from 2 units away by cameraShape1,
    // wearing the case's shader with the texture (through a placement).
    void buildScene(const ColourCase& c, const std::string& texturePath)
    {
        ASSERT_FALSE(tovra_host::createNode("polyPlane", "polyPlane1").isNull());
        setDouble("polyPlane1.subdivisionsWidth", 1);
        setDouble("polyPlane1.subdivisionsHeight", 1);
        const MObject transform = tovra_host::createNode("transform", "pPlane1");
        const MObject shape = tovra_host::createNode("mesh", "pPlaneShape1", transform);
        ASSERT_FALSE(shape.isNull());
        ASSERT_TRUE(tovra_host::connect("polyPlane1.output", "pPlaneShape1.inMesh"));
        ASSERT_TRUE(tovra_host::setAttribute("pPlane1.rotateX", M_PI / 2.0));

        const MObject cameraXf = tovra_host::createNode("transform", "camera1");
        ASSERT_FALSE(tovra_host::createNode("camera", "cameraShape1", cameraXf).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("camera1.translateZ", 2.0));
        // In focus: the plane's whole face lies at the focus distance.
        ASSERT_TRUE(tovra_host::setAttribute("cameraShape1.centerOfInterest", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("perspShape.renderable", 0.0));
        ASSERT_TRUE(tovra_host::setAttribute("defaultResolution.width", double(kWidth)));
        ASSERT_TRUE(tovra_host::setAttribute("defaultResolution.height", double(kHeight)));

        node(c.shader, "shader1");
        node("file", "file1");
        node("place2dTexture", "place1");
        setString("file1.fileTextureName", texturePath.c_str());
        setString("file1.colorSpace", c.colourSpace);
        ASSERT_TRUE(tovra_host::connect("place1.outUV", "file1.uvCoord"));
        ASSERT_TRUE(tovra_host::connect("file1.outColor", std::string("shader1.") + c.colour));
        if (c.weight)
            setFloat(std::string("shader1.") + c.weight, static_cast<float>(c.weightValue));
        for (const auto& [attribute, value] : c.extra)
            setFloat(std::string("shader1.") + attribute, static_cast<float>(value));

        MFnSet fn;
        MStatus status;
        const MObject group = fn.create(MSelectionList(), MFnSet::kRenderableOnly, &status);
        ASSERT_TRUE(status);
        const std::string groupName(MFnDependencyNode(group).name().asUTF8());
        ASSERT_TRUE(tovra_host::connect("shader1.outColor", groupName + ".surfaceShader"));
        MDagPath shapePath;
        ASSERT_TRUE(MDagPath::getAPathTo(shape, shapePath));
        ASSERT_TRUE(fn.addMember(shapePath));
    }

    // The exported scene made to render quickly and linearly: the default
    // dome made uniform and white, a short orvane pass without denoising or
    // files of its own.
    void prepareRender(const std::string& folder)
    {
        Node settings = exporter->scene.settings(true);
        Node dome = settings["environment"].asNode();
        ASSERT_TRUE(dome.isTypeOf("colorDome")) << "the export made no dome";
        dome["luminance"] = 1000.0;
        dome["zenith"] = ox::math::RgbaT<double>(1, 1, 1, 1);
        dome["horizon"] = ox::math::RgbaT<double>(1, 1, 1, 1);
        Node pass = settings["beautyPass"].asNode();
        ASSERT_FALSE(pass.isNull());
        pass["solver"] = "orvane";
        pass["samplesLimit"] = kSamplesPerPixel / 1000.0 + 1e-9;
        pass["denoiseImage"] = "never";
        pass["resume"] = "disabled";
        pass["saveKfi"] = -1;
        pass["saveImage"] = 0;
        // A 32-bit linear development keeps the dome's values above one.
        pass["outputExt"] = ".exr";
        pass["outputDepth"] = ox::u64(32);
        pass["colorSpace"] = "linear";
        settings["threads"] = ox::u64(4);
        settings["useGpu"] = false;
        settings["outputDir"] = folder.c_str();
    }
};

TEST_P(HostColour, TexturedShaderRendersTheHostColour)
{
    const ColourCase& c = GetParam();
    ort::ScratchDir dir(c.name);
    const std::string texture = dir.file(std::string("texel") + c.extension);
    ASSERT_TRUE(writeTexture(texture, c.texel));
    buildScene(c, texture);
    if (HasFatalFailure())
        return;

    exporter->setIprCamera("cameraShape1");
    ASSERT_EQ(exporter->exportToScene(exporter->scene), MS::kSuccess);
    const Node material = exporter->exportedNode(MObjectHandle(tovra_host::findNode("shader1")));
    ASSERT_FALSE(material.isNull());
    prepareRender(dir.path());
    if (HasFatalFailure())
        return;

    const std::string exr = dir.file("render.exr");
    const ort::RenderOutput out = ort::renderAndWrite(exporter->scene, {{exr, 32}});
    ASSERT_TRUE(out.finished);
    ASSERT_TRUE(out.written);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    const ort::LinearImage image = ort::readImage(exr);
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);

    const RegionMean plane = regionMean(image, kWidth / 2 - 8, kHeight / 2 - 8, kWidth / 2 + 8, kHeight / 2 + 8);
    const RegionMean dome = domeMean(image);
    const Rgb expected = hostColour(c);
    for (int ch = 0; ch < 3; ++ch) {
        ASSERT_GT(dome.mean[ch], 0.0);
        const double ratio = plane.mean[ch] / dome.mean[ch];
        const double noise = std::hypot(plane.error[ch], ratio * dome.error[ch]) / dome.mean[ch];
        const double tolerance = 4.0 * noise + 0.01 * expected[ch];
        EXPECT_GE(ratio, expected[ch] - tolerance) << "channel " << ch << " of the " << material.type().buf();
        EXPECT_LE(ratio, expected[ch] + c.sheen + tolerance) << "channel " << ch << " of the " << material.type().buf();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostColour,
    ::testing::Values(
        ColourCase{"lambert", "lambert", "color", "diffuse", 0.8, ".exr", "Raw", {0.7, 0.35, 0.1}, 0.0, {}},
        ColourCase{"lambertSrgb", "lambert", "color", "diffuse", 0.5, ".png", "sRGB", {0.8, 0.6, 0.2}, 0.0, {}},
        ColourCase{"lambertPngRaw", "lambert", "color", "diffuse", 0.8, ".png", "Raw", {0.8, 0.6, 0.2}, 0.0, {}},
        ColourCase{"lambertFullWeight", "lambert", "color", "diffuse", 1.0, ".exr", "Raw", {0.2, 0.5, 0.6}, 0.0, {}},
        ColourCase{"lambertNoDiffuse", "lambert", "color", "diffuse", 0.0, ".exr", "Raw", {0.9, 0.9, 0.9}, 0.0, {}},
        // A rough conductor's reflectance rises towards grazing light: under
        // the dome it sends back a little more than its colour, the same in
        // every channel.
        ColourCase{"blinn", "blinn", "color", "diffuse", 0.8, ".exr", "Raw", {0.6, 0.3, 0.5}, 0.006, {}},
        ColourCase{"standardSurfaceDiffuse", "standardSurface", "baseColor", "base", 0.8, ".exr", "Raw",
                   {0.3, 0.6, 0.4}, 0.0, {{"specular", 0.0}}},
        // The host's default specular weight of 1 makes a coated conductor:
        // the coat (IOR 1.25) adds its own white reflection, about 1.5 %
        // seen head-on under an even dome.
        ColourCase{"standardSurface", "standardSurface", "baseColor", "base", 0.8, ".exr", "Raw",
                   {0.3, 0.6, 0.4}, 0.025, {}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

} // namespace
