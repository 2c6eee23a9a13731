// Swatches as the host's material viewer shows them: the host makes the
// preview renderer "Tovra", its shader ball and camera, and walks it through
// a scene update and a job; the renderer's engine renders the shading node
// on the ball and the host receives the pictures.

#include "preview_support.h"

#include <maya/MImage.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace ox::tovra_maya::preview_test {
namespace {

using Swatches = PreviewTest;

// Every pixel a finite, non-negative colour and opaque.
void expectSoundPicture(const tovra_host::SwatchImage& image, const std::string& what)
{
    ASSERT_EQ(image.width, 64u) << what;
    ASSERT_EQ(image.height, 64u) << what;
    ASSERT_EQ(image.pixels.size(), 64u * 64u * 4u) << what;
    bool sound = true;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const float v = image.pixels[i];
        sound = sound && std::isfinite(v) && v >= 0.0f && (i % 4 != 3 || v == 1.0f);
    }
    EXPECT_TRUE(sound) << what;
}

// The plug-in's material types, as the registry has them: every record with
// the base "tovraMaterial".
std::vector<std::string> pluginMaterialTypes()
{
    std::vector<std::string> types;
    for (const nodes::NodeTypeEntry& e : nodes::nodeTypeTable()) {
        const nodes::NodeTypeInfo& info = e.value;
        if (info.deprecated)
            continue;
        for (const MString& base : info.baseTypes)
            if (base == MString("tovraMaterial"))
                types.emplace_back(info.mayaTypeName.asChar());
    }
    return types;
}

TEST_F(Swatches, ASwatchOfEveryMaterialTypeRendersThroughTheEngineIntoTheHostsImage)
{
    std::vector<std::string> types = {"lambert", "blinn", "phong", "standardSurface"};
    const std::vector<std::string> plugin = pluginMaterialTypes();
    ASSERT_GT(plugin.size(), 10u);
    types.insert(types.end(), plugin.begin(), plugin.end());
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        const MObject shader = type.rfind("tovra", 0) == 0 ? pluginNode(type.c_str(), "shader")
                                                           : tovra_host::createNode(type, "shader");
        ASSERT_FALSE(shader.isNull());
        // Shown means every step of the update succeeded: the shader became
        // an engine material assigned to the ball.
        const tovra_host::SwatchImage image = show(shader);
        expectSoundPicture(image, type);
        EXPECT_FALSE(log.has("Cannot assign")) << log.all();
        const std::vector<double> background = corner(image);
        EXPECT_GT(background[0] + background[1] + background[2], 1.5) << "the colour dome lights the swatch";
        tovra_host::closeSwatch();
        EXPECT_FALSE(PreviewRenderer::isActive());
        ASSERT_TRUE(tovra_host::deleteNode(shader));
    }
}

TEST_F(Swatches, ARedLambertSwatchIsRed)
{
    ASSERT_FALSE(tovra_host::createNode("lambert", "red").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("red.colorR", 0.8));
    ASSERT_TRUE(tovra_host::setAttribute("red.colorG", 0.05));
    ASSERT_TRUE(tovra_host::setAttribute("red.colorB", 0.05));
    const tovra_host::SwatchImage image = show(tovra_host::findNode("red"));
    expectSoundPicture(image, "red");
    const std::vector<double> ball = middle(image);
    EXPECT_GT(ball[0], 0.3);
    EXPECT_GT(ball[0], 5.0 * ball[1]);
    EXPECT_GT(ball[0], 5.0 * ball[2]);
    // Around it the grey of the colour dome.
    const std::vector<double> background = corner(image);
    EXPECT_GT(background[1], 0.5);
    EXPECT_NEAR(background[0], background[1], 0.05);
}

// An environment picture bright orange on one side and black on the other,
// seen edge on by the preview camera: the background is bright on the
// swatch's left and dark on its right.
std::string twoSidedEnvironment(const std::string& file)
{
    MImage image;
    EXPECT_TRUE(image.create(64, 32, 4, MImage::kFloat));
    float* p = image.floatPixels();
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const bool bright = x < 32;
            float* q = p + (y * 64 + x) * 4;
            q[0] = bright ? 1.0f : 0.0f;
            q[1] = bright ? 0.5f : 0.0f;
            q[2] = bright ? 0.2f : 0.0f;
            q[3] = 1.0f;
        }
    EXPECT_TRUE(image.writeToFile(file.c_str(), "exr"));
    return file;
}

double brightness(const std::vector<double>& c) { return c[0] + c[1] + c[2]; }

TEST_F(Swatches, AGlassSwatchShowsTheBackgroundThroughItAndADiffuseOneDoesNot)
{
    const std::string environment = twoSidedEnvironment(
        (std::filesystem::temp_directory_path() / ("tovra_swatch_sides_" + std::to_string(::getpid()) + ".exr")).string());
    // Clear glass, and a white diffuse.
    ASSERT_FALSE(pluginNode("tovraDielectric", "glass").isNull());
    for (const char* channel : {"R", "G", "B"})
        ASSERT_TRUE(tovra_host::setAttribute(std::string("glass.transmittance") + channel, 1.0));
    ASSERT_FALSE(tovra_host::createNode("lambert", "chalk").isNull());
    for (const char* channel : {"R", "G", "B"})
        ASSERT_TRUE(tovra_host::setAttribute(std::string("chalk.color") + channel, 1.0));

    tovra_host::SwatchOptions options;
    options.imageFile = environment;
    const tovra_host::SwatchImage glass = show(tovra_host::findNode("glass"), options);
    expectSoundPicture(glass, "glass");
    const double backgroundLeft = brightness(meanColour(glass, 0.0, 0.1, 0.3, 0.7));
    const double backgroundRight = brightness(meanColour(glass, 0.9, 1.0, 0.3, 0.7));
    EXPECT_GT(backgroundLeft, 1.0);
    EXPECT_LT(backgroundRight, 0.1);
    // The ball turns what lies behind it round, as a lens does: its left
    // shows the dark side, its right the bright one.
    const double glassLeft = brightness(meanColour(glass, 0.3, 0.45, 0.4, 0.6));
    const double glassRight = brightness(meanColour(glass, 0.55, 0.7, 0.4, 0.6));
    EXPECT_GT(glassRight, 2.0 * glassLeft) << glassLeft << " " << glassRight;
    EXPECT_GT(glassRight, 0.5);

    // A diffuse ball does no such thing: its side facing the bright half is
    // the brighter.
    const tovra_host::SwatchImage chalk = show(tovra_host::findNode("chalk"), options);
    const double chalkLeft = brightness(meanColour(chalk, 0.3, 0.45, 0.4, 0.6));
    const double chalkRight = brightness(meanColour(chalk, 0.55, 0.7, 0.4, 0.6));
    EXPECT_GT(chalkLeft, 1.3 * chalkRight) << chalkLeft << " " << chalkRight;
    std::filesystem::remove(environment);
}

} // namespace
} // namespace ox::tovra_maya::preview_test
