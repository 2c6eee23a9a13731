// A host scene lit by the sky dome, its sun placed by a location and a date
// and time, seen through a thin lens at f/2.8 focused on a board standing on
// the ground, with a depth pass and a normal pass linked to the settings: the
// tovra command renders the beauty image and both pass images, and the same
// scene written by hand as a scene file renders the same three images through
// the command-line renderer, block by block, within the noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"
#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::blockMeans;
using final_render_test::FinalRender;
using final_render_test::Picture;
using final_render_test::pluginNode;
using final_render_test::readPicture;
using final_render_test::runProgram;

// The board 100 units wide and high standing on a ground 800 units across,
// the host lambert's colours times their diffuse 0.8.
const char* kBoardOnGround = R"(lambert warm:
  .reflectance = rgba(0.72 0.48 0.24 1);
lambert grey:
  .reflectance = rgba(0.4 0.4 0.4 1);
mesh boardShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 0 1 0 0 1 0 0 1 0 0 1};
  .steps[0].points = pos3f[4]{-50 0 0 50 0 0 50 100 0 -50 100 0};
xform board:
  .children[0] = boardShape;
  .material = warm;
mesh groundShape:
  .polygons = vec4u[1]{0 1 2 3};
  .steps[0].normals = vec3f[4]{0 1 0 0 1 0 0 1 0 0 1 0};
  .steps[0].points = pos3f[4]{-400 0 -400 -400 0 400 400 0 400 400 0 -400};
xform ground:
  .children[0] = groundShape;
  .material = grey;
)";

// The sky's place and time, and the passes.
const char* kSkyAndPasses = R"(location place:
  .latitude = 48.8566;
  .longitude = 2.3522;
dateTime moment:
  .month = "june";
  .day = 21;
  .hour = 10;
  .minute = 30;
skyDome sky:
  .location = place;
  .dateTime = moment;
zPass depth;
normalPass normals;
)";

// The host's centimetres and y-up axes under the world (whose +z the sky takes
// as its zenith); the camera 300 units before the board at half its height,
// its film as the host's default gives it, its lens the linked thin lens.
render_test::HandWrittenScene skyScene()
{
    render_test::HandWrittenScene file;
    file.nodes = kBoardOnGround;
    file.lens = "lens";
    file.fStop = 2.8;
    file.focusDist = 3.0;
    file.ev = 15.5;
    file.cameraY = 50.0;
    file.cameraZ = 300.0;
    file.world = {"board", "ground", "cam"};
    file.nodesAfterWorld = kSkyAndPasses;
    file.settings = {{"environment", "sky"}, {"extraPasses[0]", "depth"}, {"extraPasses[1]", "normals"}};
    file.outputName = "sky";
    return file;
}

class SkySceneRender : public FinalRender {
protected:
    void SetUp() override
    {
        FinalRender::SetUp();
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
        ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("sunShape")));
        ASSERT_TRUE(tovra_host::deleteNode(tovra_host::findNode("sun")));

        // The fixture's quad becomes the board, standing on the ground.
        tovra_host::MeshDescription board;
        board.points = {{-50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f}, {50.0f, 100.0f, 0.0f}, {-50.0f, 100.0f, 0.0f}};
        board.counts = {4};
        board.connects = {0, 1, 2, 3};
        ASSERT_TRUE(tovra_host::setMesh(tovra_host::findNode("quadShape"), board));
        tovra_host::MeshDescription ground;
        ground.points = {{-400.0f, 0.0f, -400.0f}, {-400.0f, 0.0f, 400.0f}, {400.0f, 0.0f, 400.0f},
            {400.0f, 0.0f, -400.0f}};
        ground.counts = {4};
        ground.connects = {0, 1, 2, 3};
        const MObject groundShape =
            tovra_host::createMesh(ground, "groundShape", tovra_host::createNode("transform", "ground"));
        ASSERT_FALSE(groundShape.isNull());
        ASSERT_FALSE(tovra_host::createNode("lambert", "greyLambert").isNull());
        for (const char* channel : {"greyLambert.colorR", "greyLambert.colorG", "greyLambert.colorB"})
            ASSERT_TRUE(tovra_host::setAttribute(channel, 0.5));
        const MObject group = tovra_host::createNode("shadingEngine", "greySG");
        ASSERT_TRUE(tovra_host::connect("greyLambert.outColor", "greySG.surfaceShader"));
        ASSERT_TRUE(tovra_host::assignToSet(group, groundShape));

        ASSERT_TRUE(tovra_host::setAttribute("cam.translateY", 50.0));
        ASSERT_TRUE(tovra_host::setAttribute("cam.translateZ", 300.0));
        ASSERT_TRUE(tovra_host::setAttribute("camShape.centerOfInterest", 300.0));
        // A sunlit scene wants more than the default exposure value.
        ASSERT_TRUE(tovra_host::setAttribute("camShape.tovraEV", 15.5));
        ASSERT_TRUE(tovra_host::setAttribute("beauty.samplesLimit", 0.03));
    }

    static void compare(const Picture& host, const Picture& written, const std::string& what)
    {
        ASSERT_EQ(host.width, 64u) << what;
        ASSERT_EQ(written.width, 64u) << what;
        ASSERT_EQ(written.height, host.height) << what;
        const std::vector<double> hostMeans = blockMeans(host, 4, 3);
        const std::vector<double> writtenMeans = blockMeans(written, 4, 3);
        // Two black images would not pass.
        EXPECT_GT(*std::max_element(hostMeans.begin(), hostMeans.end()), 0.1) << what;
        for (std::size_t i = 0; i < hostMeans.size(); ++i)
            EXPECT_NEAR(writtenMeans[i], hostMeans[i], 0.015 + 0.05 * hostMeans[i])
                << what << " block " << i / 3 << " channel " << i % 3;
        if (std::getenv("TOVRA_SHOW_MEANS"))
            for (std::size_t i = 0; i < hostMeans.size(); i += 3)
                std::printf("%s block %zu host %.3f %.3f %.3f file %.3f %.3f %.3f\n", what.c_str(), i / 3,
                    hostMeans[i], hostMeans[i + 1], hostMeans[i + 2], writtenMeans[i], writtenMeans[i + 1],
                    writtenMeans[i + 2]);
    }
};

TEST_F(SkySceneRender, TheBeautyAndBothPassesMatchTheSameSceneWrittenByHand)
{
    if (std::string(TOVRA_RENDER_PROGRAM).empty())
        GTEST_SKIP() << "this build has no command-line renderer";
    ASSERT_FALSE(pluginNode("tovraSkyDome", "sky").isNull());
    ASSERT_TRUE(tovra_host::connect("sky.message", "tovraSettings.environment"));
    ASSERT_FALSE(pluginNode("tovraLocation", "place").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("place.latitude", 48.8566));
    ASSERT_TRUE(tovra_host::setAttribute("place.longitude", 2.3522));
    ASSERT_FALSE(pluginNode("tovraDateTime", "moment").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("moment.month", "june"));
    ASSERT_TRUE(tovra_host::setAttribute("moment.day", 21.0));
    ASSERT_TRUE(tovra_host::setAttribute("moment.hour", 10.0));
    ASSERT_TRUE(tovra_host::setAttribute("moment.minute", 30.0));
    ASSERT_TRUE(tovra_host::connect("place.message", "sky.location"));
    ASSERT_TRUE(tovra_host::connect("moment.message", "sky.dateTime"));

    ASSERT_FALSE(pluginNode("tovraThinLens", "lens").isNull());
    ASSERT_TRUE(tovra_host::setAttribute("lens.steps[0].steps_focalLen", 35.0));
    ASSERT_TRUE(tovra_host::setAttribute("lens.steps[0].steps_fStop", 2.8));
    ASSERT_TRUE(tovra_host::setAttribute("lens.steps[0].steps_focusDist", 3.0));
    ASSERT_TRUE(tovra_host::connect("lens.message", "camShape.tovraLens"));

    ASSERT_FALSE(pluginNode("tovraZPass", "depth").isNull());
    ASSERT_FALSE(pluginNode("tovraNormalPass", "normals").isNull());
    ASSERT_TRUE(tovra_host::connect("depth.message", "tovraSettings.extraPasses[0]"));
    ASSERT_TRUE(tovra_host::connect("normals.message", "tovraSettings.extraPasses[1]"));

    // At 64 by 48 the lens's blur stays below a pixel, so what it and the sky
    // were given is read from the engine's scene as the render begins.
    struct Seen {
        double fStop = 0, focusDist = 0, focalLen = 0;
        std::string lens, location, dateTime, environment;
        std::vector<std::string> passes;
    } seen;
    final_render_test::RenderStartWatch watch([&seen] {
        tovra_sdk::Scene scene = liveScene();
        const tovra_sdk::Node lens = scene.findNode(String("lens"));
        if (lens) {
            const tovra_sdk::Input step = lens.input(String("steps")).input(u64(0));
            seen.fStop = step.input(String("fStop")).asReal();
            seen.focusDist = step.input(String("focusDist")).asReal();
            seen.focalLen = step.input(String("focalLen")).asReal();
        }
        const tovra_sdk::Node camera = scene.camera();
        if (camera)
            seen.lens = camera.input(String("lens")).asNode().name().buf();
        const tovra_sdk::Node sky = scene.environment();
        if (sky) {
            seen.environment = sky.type().buf();
            seen.location = sky.input(String("location")).asNode().name().buf();
            seen.dateTime = sky.input(String("dateTime")).asNode().name().buf();
        }
        for (const tovra_sdk::Node& pass : scene.extraPasses())
            seen.passes.push_back(pass.type().buf());
    });
    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    EXPECT_EQ(watch.starts, 1);
    EXPECT_DOUBLE_EQ(seen.fStop, 2.8);
    EXPECT_DOUBLE_EQ(seen.focusDist, 3.0);
    EXPECT_DOUBLE_EQ(seen.focalLen, 35.0);
    EXPECT_EQ(seen.lens, "lens");
    EXPECT_EQ(seen.environment, "skyDome");
    EXPECT_EQ(seen.location, "place");
    EXPECT_EQ(seen.dateTime, "moment");
    EXPECT_EQ(seen.passes, (std::vector<std::string>{"zPass", "normalPass"}));
    ASSERT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    // The beauty image and one image for each pass, named after the settings' output.
    EXPECT_EQ(filesIn(outputDir), (std::vector<std::string>{"frame.png", "frame_normal.png", "frame_z.png"}));

    const std::string scene = folder.file("sky.kfa");
    std::ofstream(scene) << skyScene().text();
    const std::string written = folder.file("written");
    std::filesystem::create_directories(written);
    // The beauty image where the command is told, the passes where the scene
    // puts them.
    const auto run = runProgram(std::string("'") + TOVRA_RENDER_PROGRAM + "' '" + scene + "' -o '" + written +
        "/beauty.png' --scene-outputs '" + written + "/passes'");
    ASSERT_EQ(run.first, 0) << run.second;
    compare(readPicture(outputDir + "/frame.png"), readPicture(written + "/beauty.png"), "beauty");
    compare(readPicture(outputDir + "/frame_z.png"), readPicture(written + "/passes/sky_z.png"), "depth");
    compare(readPicture(outputDir + "/frame_normal.png"), readPicture(written + "/passes/sky_normal.png"), "normal");
}

} // namespace
} // namespace ox::tovra_maya
