// One camera's final render takes everything it sets up from its request:
// the camera, the image file's folder, name and extension, the size and the
// region; the flags the tovra command last read play no part.

#include <gtest/gtest.h>

#include <string>

#include <tovra_host/host.h>
#include <tovra_sdk/handles.h>

#include "src/final_render.h"
#include "src/tovracmd.h"

namespace ox::tovra_maya {
namespace {

// Calls prepareFinalRenderScene on a small hand-built engine scene and reads back what the request
// put into it. SetUp provides the nodes that receive the values: a camera below a transform, and a
// beauty pass linked from the settings. The tovra command's last flags are shared state outside
// the scene, so one test fills them in and TearDown resets them.
class FinalRenderRequestSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
        ASSERT_TRUE(scene.loadDefs(String()));
        camera = scene.createNode(String("camera"), String("camShape"), String());
        tovra_sdk::Node xform = scene.createNode(String("xform"), String("cam"), String());
        // With the camera below "cam", a request can name the transform or the shape; the tests
        // use both.
        ASSERT_TRUE(xform[String("children")].appendElement().set(camera));
        scene.settings(true)[String("beautyPass")] =
            scene.createNode(String("beautyPass"), String("beauty"), String());
        ASSERT_TRUE(scene.beautyPass());
    }

    void TearDown() override { tovraCommandArgs() = TovraCommandArgs(); }

    static FinalRenderRequest request(const char* cameraName, bool region)
    {
        FinalRenderRequest r;
        r.camera = String(cameraName);
        r.imagePath = Path(String("/renders/shot/frame_0012.exr"), false);
        r.width = 64;
        r.height = 48;
        // The edges below are filled in either way, so this flag alone decides whether a region is
        // set.
        r.region = region;
        r.leftEdge = 8;
        r.rightEdge = 39;
        r.topEdge = 31;
        r.bottomEdge = 8;
        return r;
    }

    tovra_sdk::Scene scene;
    tovra_sdk::Node camera;
};

TEST_F(FinalRenderRequestSetup, TheSceneTakesTheRequestsCameraOutputSizeAndRegion)
{
    // "cam" is the transform, yet the settings must end up linked to the shape under it,
    // "camShape".
    ASSERT_TRUE(prepareFinalRenderScene(scene, request("cam", true)));
    const tovra_sdk::Node settings = scene.settings(false);
    EXPECT_EQ(std::string(settings[String("camera")].asNode().name().buf()), "camShape");
    EXPECT_EQ(std::string(settings[String("outputDir")].asString().buf()), "/renders/shot");
    EXPECT_EQ(std::string(settings[String("outputName")].asString().buf()), "frame_0012");
    // The path is split in three: folder and name go to the settings, the extension with its dot
    // to the beauty pass.
    EXPECT_EQ(std::string(scene.beautyPass()[String("outputExt")].asString().buf()), ".exr");
    EXPECT_EQ(camera[String("resolution")].asVec2().x, 64.0);
    EXPECT_EQ(camera[String("resolution")].asVec2().y, 48.0);
    EXPECT_TRUE(camera[String("region")].asNode()) << "a region was asked for";
}

TEST_F(FinalRenderRequestSetup, TheCommandsLastFlagsDoNotReachTheRender)
{
    TovraCommandArgs& last = tovraCommandArgs();
    last.renderRegion = true;
    last.leftEdge = 8;
    last.rightEdge = 39;
    last.topEdge = 31;
    last.bottomEdge = 8;
    // Differs from the request's 64 by 48, so a size taken from the flags would show.
    last.width = 320;
    last.height = 240;
    ASSERT_TRUE(prepareFinalRenderScene(scene, request("camShape", false)));
    EXPECT_FALSE(camera[String("region")].asNode()) << "the request asks for the whole image";
    EXPECT_EQ(camera[String("resolution")].asVec2().x, 64.0);
}

TEST_F(FinalRenderRequestSetup, ARequestForACameraTheSceneLacksSetsNothingUp)
{
    EXPECT_FALSE(prepareFinalRenderScene(scene, request("noSuchCamera", false)));
    // SetUp links no camera, so a link found here could only come from the refused call.
    EXPECT_FALSE(scene.settings(false)[String("camera")].asNode());
}

} // namespace
} // namespace ox::tovra_maya
