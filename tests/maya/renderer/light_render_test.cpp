// Host lights rendered through the tovra command and the same lights written
// by hand as a scene file for the command-line renderer: an area light, a spot
// light and a spot light linked to an IES profile each light a grey plane, and
// both renders show the same image, block by block, within the noise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"
#include "src/extensions.h"

#ifndef TOVRA_TEST_DATA_DIR
#define TOVRA_TEST_DATA_DIR ""
#endif

namespace ox::tovra_maya {
namespace {

using final_render_test::blockMeans;
using final_render_test::FinalRender;
using final_render_test::Picture;
using final_render_test::pluginNode;
using final_render_test::readPicture;

// The plane of the scene file, with the light (its shape node first, then
// its transform "lamp", which like the camera's turns the host's view down -z
// into the engine's down +z) after it: the plane 4 by 3 units in z = 0 facing
// the camera 3 units away, its grey the host lambert's colour 0.5 times its
// diffuse 0.8.
const char* kPlane = R"(lambert grey:
  .reflectance = rgba(0.4 0.4 0.4 1);
mesh planeShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{-2 -1.5 0 2 -1.5 0 2 1.5 0 -2 1.5 0};
xform plane:
  .children[0] = planeShape;
  .material = grey;
)";

class LightRender : public FinalRender {
protected:
    void SetUp() override
    {
        FinalRender::SetUp();
        // The plug-in's start-up gives the host's lights their extension attributes.
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        // No sun: the light under test is the only one.
        ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("sunShape")));
        ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("sun")));
        // The quad grows into a grey plane that fills the view.
        tovra_host::MeshDescription plane;
        plane.points = {{-2.0f, -1.5f, 0.0f}, {2.0f, -1.5f, 0.0f}, {2.0f, 1.5f, 0.0f}, {-2.0f, 1.5f, 0.0f}};
        plane.counts = {4};
        plane.connects = {0, 1, 2, 3};
        ASSERT_TRUE(tovra_host::setMesh(tovra_host::findNode("quadShape"), plane));
        for (const char* channel : {"warm.colorR", "warm.colorG", "warm.colorB"})
            ASSERT_TRUE(tovra_host::setAttribute(channel, 0.5));
        ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", 0.03));
    }

    // A host light "lampShape" under the transform "lamp" at the height above the plane.
    static void hostLight(const char* type, double height)
    {
        const MObject lamp = tovra_host::createNode("transform", "lamp");
        ASSERT_FALSE(tovra_host::createNode(type, "lampShape", lamp).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("lamp.translateZ", height));
    }

    // Renders the host scene and the scene file with the light written by hand,
    // and compares them block by block.
    void expectSameImages(const std::string& light, const std::string& what)
    {
        ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        ASSERT_TRUE(log.has("Rendering finished successfully.")) << log.all();
        const Picture host = readPicture(outputDir + "/frame.png");
        ASSERT_EQ(host.width, 64u) << log.all();

        render_test::HandWrittenScene file;
        file.nodes = kPlane + light;
        file.world = {"plane", "lamp", "cam"};
        const auto run = final_render_test::renderSceneFile(folder, what, file.text());
        ASSERT_EQ(run.exit, 0) << run.output;
        const Picture& written = run.picture;
        ASSERT_EQ(written.width, 64u) << run.output;
        ASSERT_EQ(written.height, 48u);

        const std::vector<double> hostMeans = blockMeans(host, 4, 3);
        const std::vector<double> writtenMeans = blockMeans(written, 4, 3);
        double lit = 0.0;
        for (double m : hostMeans)
            lit = std::max(lit, m);
        // The light reaches the plane: two black images would not pass. The
        // bound is a few times the noise of these samples, well below the
        // tenth that a factor of 1.25 on the light makes of the image's values.
        EXPECT_GT(lit, 0.1) << what;
        for (std::size_t i = 0; i < hostMeans.size(); ++i)
            EXPECT_NEAR(writtenMeans[i], hostMeans[i], 0.01 + 0.04 * hostMeans[i])
                << what << " block " << i / 3 << " channel " << i % 3;
        if (std::getenv("TOVRA_SHOW_MEANS"))
            for (std::size_t i = 0; i < hostMeans.size(); i += 3)
                std::printf("%s block %zu host %.3f %.3f %.3f file %.3f %.3f %.3f\n", what.c_str(), i / 3,
                    hostMeans[i], hostMeans[i + 1], hostMeans[i + 2], writtenMeans[i], writtenMeans[i + 1],
                    writtenMeans[i + 2]);
    }
};

// The host's area light is a 2 by 2 square facing down its -z; at the scene's
// centimetres its intensity reaches the engine as it is.
TEST_F(LightRender, AnAreaLightLightsThePlaneAsTheSameLightWrittenByHand)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    hostLight("areaLight", 1.0);
    ASSERT_TRUE(tovra_host::setAttribute("lampShape.intensity", 2.0));
    ASSERT_TRUE(tovra_host::setAttribute("lampShape.colorB", 0.5));
    expectSameImages(R"(areaLight lampShape:
  .sizeX = 2;
  .sizeY = 2;
  .color = rgba(1 1 0.5 1);
  .intensity = 2;
xform lamp:
  .children[0] = lampShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 1 1);
)",
        "area");
}

// A spot light's cone and penumbra are the host's radians turned to degrees.
TEST_F(LightRender, ASpotLightLightsThePlaneAsTheSameLightWrittenByHand)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    hostLight("spotLight", 2.0);
    ASSERT_TRUE(tovra_host::setAttribute("lampShape.intensity", 3.0));
    ASSERT_TRUE(tovra_host::setAttribute("lampShape.coneAngle", 0.6981317007977318));
    ASSERT_TRUE(tovra_host::setAttribute("lampShape.penumbraAngle", 0.1));
    expectSameImages(R"(spotLight lampShape:
  .intensity = 3;
  .aperture = 40;
  .penumbra = 5.729577951308232;
xform lamp:
  .children[0] = lampShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 2 1);
)",
        "spot");
}

// A spot light linked to an IES profile becomes that photometric light.
TEST_F(LightRender, AnIesLightLightsThePlaneAsTheSameLightWrittenByHand)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    hostLight("spotLight", 1.0);
    ASSERT_FALSE(pluginNode("tovraIesLight", "beam").isNull());
    const std::string dir = std::string(TOVRA_TEST_DATA_DIR) + "/ies";
    ASSERT_TRUE(tovra_host::setAttribute("beam.dir", dir));
    ASSERT_TRUE(tovra_host::setAttribute("beam.file", "beam"));
    ASSERT_TRUE(tovra_host::setAttribute("beam.ext", ".ies"));
    ASSERT_TRUE(tovra_host::setAttribute("beam.multiplier", 0.01));
    ASSERT_TRUE(tovra_host::connect("beam.message", "lampShape.tovraIesLight"));
    expectSameImages(R"(iesLight lampShape:
  .dir = ")" + dir + R"(";
  .file = "beam";
  .ext = ".ies";
  .multiplier = 0.01;
xform lamp:
  .children[0] = lampShape;
  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 1 1);
)",
        "ies");
}

// A profile that does not parse and a dome image that cannot be read are
// named at export, the engine's own reports reach the log, and the render
// goes on to its image.
TEST_F(LightRender, UnusableFilesAreNamedAndTheRenderGoesOn)
{
    hostLight("spotLight", 1.0);
    ASSERT_FALSE(pluginNode("tovraIesLight", "beam").isNull());
    std::ofstream(folder.file("words.ies")) << "no photometric data here\n";
    ASSERT_TRUE(tovra_host::setAttribute("beam.dir", folder.path.string()));
    ASSERT_TRUE(tovra_host::setAttribute("beam.file", "words"));
    ASSERT_TRUE(tovra_host::setAttribute("beam.ext", ".ies"));
    ASSERT_TRUE(tovra_host::connect("beam.message", "lampShape.tovraIesLight"));
    ASSERT_FALSE(pluginNode("tovraImageDome", "dome").isNull());
    std::ofstream(folder.file("words.exr")) << "no pixels here\n";
    ASSERT_TRUE(tovra_host::setAttribute("dome.dir", folder.path.string()));
    ASSERT_TRUE(tovra_host::setAttribute("dome.file", "words"));
    ASSERT_TRUE(tovra_host::connect("dome.message", "tovraSettings.environment"));

    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    EXPECT_TRUE(log.has("beam.file names '" + folder.file("words.ies") + "', which does not parse")) << log.all();
    EXPECT_TRUE(log.has("dome.file names the image '" + folder.file("words.exr") + "', which cannot be read"))
        << log.all();
    // The engine's loader and the dome say it too.
    EXPECT_TRUE(log.has("IES loader: ")) << log.all();
    EXPECT_TRUE(log.has("cannot be read; the dome gives no light.")) << log.all();
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    EXPECT_EQ(readPicture(outputDir + "/frame.png").width, 64u) << log.all();
}

} // namespace
} // namespace ox::tovra_maya
