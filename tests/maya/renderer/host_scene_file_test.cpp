// The scene a final render exports from a host scene, written as a text
// scene file: read back by the SDK it holds the cube's mesh, its material on
// the instance, the light, the camera with its sensor and lens and the
// settings; and the command-line renderer, run on that file, draws the image
// the host render drew.

#include <gtest/gtest.h>

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "final_render_support.h"
#include "render_scene_support.h"
#include "src/exporter/exporter.h"
#include "src/final_render.h"
#include "src/render_view.h"
#include "src/renderer.h"
#include "src/tovracmd.h"
#include "support/host_support.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::Picture;
using final_render_test::blockMeans;
using final_render_test::readPicture;
using tovra_sdk::Node;
using tovra_sdk::Scene;

constexpr u32 kWidth = 64;
constexpr u32 kHeight = 48;

// Copies the characters into a std::string, so the result stays valid when the argument is a
// temporary, and gtest compares and prints it by content.
std::string text(const String& s) { return std::string(s.buf()); }

// Single quotes keep the shell that runProgram starts from splitting or expanding a path. The
// string must hold no single quote of its own, as that would end the quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class HostSceneFile : public ::testing::Test {
protected:
    // A fatal failure here or in buildScene keeps the test body from running, but gtest still
    // calls TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        // The reset comes before the registrations because it forgets them; the node types must in
        // turn be known before buildScene creates nodes of them.
        tovra_host::resetHost();
        tovra_host::newScene();
        tovra_host::setMayaState(MGlobal::kInteractive);
        clearRenderViewState();
        MFnPlugin plugin(pluginObject(), "Tovra tests", "1.0");
        final_render_test::definePluginType(plugin, "tovraSettings");
        final_render_test::definePluginType(plugin, "tovraBeautyPass");
        ASSERT_TRUE(registerTovraCommand(plugin));
        subscribeRenderer();
        buildScene();
    }
    // The command and the renderer's callbacks are taken down while the host they were registered
    // with is still set up; the reset comes last.
    void TearDown() override
    {
        MFnPlugin plugin(pluginObject(), "Tovra tests", "1.0");
        deregisterTovraCommand(plugin);
        shutdownRenderer();
        removeRendererCallbacks();
        tovra_host::resetHost();
    }

    // One object for the whole process, created on first use, so that SetUp and TearDown of each
    // test register and deregister under the same plug-in.
    static MObject pluginObject()
    {
        static const MObject object = tovra_host::pluginObject("tovra_host_scene_file_tests", ".");
        return object;
    }

    // A cube in a shading group of a host lambert, an area light above it, a
    // renderable camera before it, and settings with an output folder and
    // name linked to a beauty pass of a few samples.
    void buildScene()
    {
        ASSERT_FALSE(tovra_host::createNode("polyCube", "polyCube1").isNull());
        const MObject transform = tovra_host::createNode("transform", "pCube1");
        const MObject shape = tovra_host::createNode("mesh", "pCubeShape1", transform);
        ASSERT_FALSE(shape.isNull());
        // The shape gets its geometry from the polyCube node through this connection, not from
        // points of its own; the six polygons expected in the file come from here.
        ASSERT_TRUE(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"));
        // Angles are in radians: 0.5 is about 29 degrees, enough for the camera to see two sides
        // of the cube.
        ASSERT_TRUE(tovra_host::setAttribute("pCube1.rotateY", 0.5));

        ASSERT_FALSE(tovra_host::createNode("lambert", "cubeMat").isNull());
        ASSERT_TRUE(tovra_host::setAttribute("cubeMat.colorR", 0.8));
        ASSERT_TRUE(tovra_host::setAttribute("cubeMat.colorG", 0.3));
        ASSERT_TRUE(tovra_host::setAttribute("cubeMat.colorB", 0.2));
        const MObject group = tovra_host::createNode("shadingEngine", "cubeSG");
        ASSERT_FALSE(group.isNull());
        ASSERT_TRUE(tovra_host::connect("cubeMat.outColor", "cubeSG.surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(group, shape));

        const MObject lightXf = tovra_host::createNode("transform", "areaLight1");
        ASSERT_FALSE(tovra_host::createNode("areaLight", "areaLightShape1", lightXf).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("areaLight1.translateY", 3.0));
        // Minus a quarter turn about x swings the light's -z direction to -y, so from its height
        // of 3 it shines down on the cube.
        ASSERT_TRUE(tovra_host::setAttribute("areaLight1.rotateX", -1.5707963267948966));
        ASSERT_TRUE(tovra_host::setAttribute("areaLightShape1.intensity", 100.0));

        const MObject cameraXf = tovra_host::createNode("transform", "camera1");
        ASSERT_FALSE(tovra_host::createNode("camera", "cameraShape1", cameraXf).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("camera1.translateZ", 6.0));
        ASSERT_TRUE(tovra_host::setAttribute("camera1.translateY", 1.0));
        // From height 1 and 6 units away, a tilt of 0.16 radians drops the view by 6 * tan(0.16),
        // about 0.97, so it passes close to the cube's centre.
        ASSERT_TRUE(tovra_host::setAttribute("camera1.rotateX", -0.16));
        // The host's own perspective camera is switched off as a render camera, leaving it out of
        // the choice.
        ASSERT_TRUE(tovra_host::setAttribute("perspShape.renderable", 0.0));

        ASSERT_FALSE(tovra_host::createNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(tovra_host::createNode("tovraBeautyPass", "tovraBeautyPass1").isNull());
        ASSERT_TRUE(tovra_host::connect("tovraBeautyPass1.message", "tovraSettings.beautyPass"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", folder.file("host")));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "beauty"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.threads", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("tovraBeautyPass1.samplesLimit", 0.016));
    }

    // The host scene exported and set up as a final render of cameraShape1
    // at 64 x 48 sets it up, written to a text scene file.
    std::string writeSceneFile()
    {
        // The export goes into the exporter's own scene, apart from the engine's live scene that
        // the tovra command renders.
        Exporter writer;
        // Only EXPECT checks fit here, since gtest's ASSERT macros need a function returning void.
        // A failure therefore does not stop the caller, which has to test HasFailure() before
        // using the path.
        EXPECT_TRUE(writer.exportToScene(writer.scene)) << log.all();
        FinalRenderRequest request;
        request.camera = String("cameraShape1");
        request.imagePath = Path(Path::join(String(folder.file("file").c_str()), String("beauty.png")), false);
        request.width = kWidth;
        request.height = kHeight;
        // Runs after the export, which supplies the camera it looks up by name, and before the
        // write, so that the file holds the camera and the 64 x 48 resolution of the request.
        EXPECT_TRUE(prepareFinalRenderScene(writer.scene, request));
        const std::string path = folder.file("host_scene.kfa");
        EXPECT_TRUE(writer.scene.write(String(path.c_str()))) << log.all();
        return path;
    }

    render_test::ScratchFolder folder;
    final_render_test::LogCapture log;
};

TEST_F(HostSceneFile, TheWrittenSceneHoldsTheHostScene)
{
    const std::string path = writeSceneFile();
    ASSERT_FALSE(HasFailure());
    // A fresh scene, so whatever the checks below find came from the file.
    Scene back;
    ASSERT_TRUE(back.read(String(path.c_str()))) << log.all();

    const tovra_sdk::NodeVector meshes = back.nodes(String("mesh"));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]["polygons"].asBuffer().count, 6u);

    // The instance of the mesh carries the lambert's material.
    const Node instance = back.findNode(String("pCube1"));
    // The instance bears the name of the transform, pCube1, while the camera further down bears
    // that of its shape, cameraShape1. On failure the message lists the names that were read.
    ASSERT_TRUE(instance) << text(back.nodeNames().join(String(" ")));
    const Node material = instance["material"].asNode();
    ASSERT_TRUE(material);
    EXPECT_EQ(text(material.name()), "cubeMat");

    const tovra_sdk::NodeVector lights = back.nodes(String("areaLight"));
    ASSERT_EQ(lights.size(), 1u) << text(back.nodeTypes().join(String(" ")));

    const Node camera = back.camera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(text(camera.name()), "cameraShape1");
    EXPECT_TRUE(camera["sensor"].asNode());
    EXPECT_TRUE(camera["lens"].asNode());
    const auto resolution = camera["resolution"].asVec2();
    EXPECT_EQ(resolution.x, double(kWidth));
    EXPECT_EQ(resolution.y, double(kHeight));

    const Node settings = back.settings();
    ASSERT_TRUE(settings);
    // Compares nodes, not names: the settings must link to the very camera the scene reports as
    // its own.
    EXPECT_EQ(settings["camera"].asNode(), camera);
    EXPECT_EQ(text(settings["outputName"].asString()), "beauty");
    EXPECT_EQ(settings["threads"].asInt(), 2);
    // The host's own beauty pass, not a default one put in its place.
    const Node pass = back.beautyPass();
    ASSERT_TRUE(pass);
    EXPECT_EQ(text(pass.name()), "tovraBeautyPass1");
    EXPECT_EQ(back.nodes(String("beautyPass")).size(), 1u);
    // The limit has to come through the text form to within gtest's few units in the last place,
    // so rounding it on writing would fail here.
    EXPECT_DOUBLE_EQ(pass["samplesLimit"].asReal(), 0.016);
}

TEST_F(HostSceneFile, TheCommandLineRendererDrawsTheHostImageFromTheWrittenScene)
{
    // The program's path is an empty string where the build defines none; the test then skips
    // before spending a render.
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    ASSERT_TRUE(tovra_host::runMel("tovra -r -camera cameraShape1 -w 64 -h 48")) << log.all();
    const Picture host = readPicture(folder.file("host/beauty.png"));
    // readPicture returns a zero-sized picture when the file cannot be read, so the size check
    // also catches a missing image. Without it two empty pictures would give equal, all-zero block
    // means.
    ASSERT_EQ(host.width, kWidth) << log.all();
    ASSERT_EQ(host.height, kHeight);
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    // The engine is left idle with an empty scene.
    EXPECT_FALSE(engine().rendering());
    EXPECT_TRUE(engine().interactiveMode());
    EXPECT_FALSE(liveScene().camera());
    EXPECT_TRUE(liveScene().nodes(String("mesh")).empty());
    EXPECT_TRUE(liveScene().nodes(String("areaLight")).empty());

    // Exports the unchanged host scene a second time, now to a file, so both renderers work from
    // the same description.
    const std::string path = writeSceneFile();
    ASSERT_FALSE(HasFailure());
    const std::string image = folder.file("tool.png");
    const auto run = final_render_test::runProgram(quoted(TOVRA_RENDER_PROGRAM) + " " + quoted(path) + " -o " + quoted(image));
    ASSERT_EQ(run.first, 0) << run.second;
    const Picture tool = readPicture(image);
    ASSERT_EQ(tool.width, kWidth) << run.second;
    ASSERT_EQ(tool.height, kHeight);

    // A 4 by 3 grid over 64 x 48 pixels gives blocks of 16 x 16, whose means over 256 pixels even
    // out the sampling noise that a pixel-by-pixel comparison would trip over.
    const std::vector<double> hostMeans = blockMeans(host, 4, 3);
    const std::vector<double> toolMeans = blockMeans(tool, 4, 3);
    // The tolerance grows with brightness: a black block may differ by 0.03, one with a mean of
    // 0.5 by 0.08. Each block has three values in a row, so index 17 is block 5, channel 2.
    for (std::size_t i = 0; i < hostMeans.size(); ++i)
        EXPECT_NEAR(toolMeans[i], hostMeans[i], 0.03 + 0.1 * hostMeans[i]) << "block " << i / 3 << " channel " << i % 3;
}

} // namespace
} // namespace ox::tovra_maya
