// A host scene rendered end to end through the loaded module: a cube from a
// poly creator with the scene's default shading under the default sky, a
// renderable camera and tovraSettings with an output folder and name linked
// to a tovraBeautyPass. "tovra -r" renders the current frame into the render
// view and a PNG file; a batch render writes the file alone; a render that
// only ends when cancelled is stopped from another thread through the main
// progress bar; a region render draws the region alone.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MRenderView.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tovra_host/host.h"
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"

namespace {

bool logHas(const std::string& text) { return tovra_host::logText().find(text) != std::string::npos; }

class HostRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::setMayaState(MGlobal::kInteractive);
        unsetenv("TOVRA_DEV");
        const std::string module = TOVRA_MODULE_PATH;
        setenv("TOVRA_DIR", module.substr(0, module.rfind('/')).c_str(), 1);
        std::string message;
        ASSERT_TRUE(tovra_host::loadModule(module, &message)) << message << tovra_host::logText();

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path()
            / ("tovra_host_render_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        buildScene();
    }
    void TearDown() override
    {
        // The plug-in's nodes go before its types can.
        tovra_host::newScene();
        tovra_host::unloadAllModules();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void buildScene()
    {
        ASSERT_FALSE(tovra_host::createNode("polyCube", "polyCube1").isNull());
        const MObject transform = tovra_host::createNode("transform", "pCube1");
        ASSERT_FALSE(tovra_host::createNode("mesh", "pCubeShape1", transform).isNull());
        ASSERT_TRUE(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"));
        ASSERT_TRUE(tovra_host::setAttribute("pCube1.translateY", 0.0));

        const MObject cameraXf = tovra_host::createNode("transform", "camera1");
        ASSERT_FALSE(tovra_host::createNode("camera", "cameraShape1", cameraXf).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("camera1.translateZ", 6.0));
        ASSERT_TRUE(tovra_host::setAttribute("perspShape.renderable", 0.0));

        ASSERT_FALSE(tovra_host::createNode("tovraSettings", "tovraSettings").isNull());
        ASSERT_FALSE(tovra_host::createNode("tovraBeautyPass", "tovraBeautyPass1").isNull());
        ASSERT_TRUE(tovra_host::connect("tovraBeautyPass1.message", "tovraSettings.beautyPass"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", folder.string()));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "beauty"));
        ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.threads", 2.0));
        ASSERT_TRUE(tovra_host::setAttribute("tovraBeautyPass1.samplesLimit", 0.004));
    }

    static void expectImageFile(const std::string& file, unsigned width, unsigned height)
    {
        MImage image;
        ASSERT_TRUE(image.readFromFile(MString(file.c_str()), MImage::kFloat)) << file;
        unsigned w = 0, h = 0;
        image.getSize(w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        const float* p = image.floatPixels();
        bool colour = false;
        for (unsigned i = 0; i < w * h && !colour; ++i)
            colour = p[i * 4] > 0.0f || p[i * 4 + 1] > 0.0f || p[i * 4 + 2] > 0.0f;
        EXPECT_TRUE(colour) << file << " is black";
    }

    std::filesystem::path folder;
};

TEST_F(HostRender, TheCurrentFrameReachesTheRenderViewAndAPng)
{
    ASSERT_TRUE(tovra_host::runMel("tovra -r -camera cameraShape1 -w 64 -h 48")) << tovra_host::logText();
    const auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u) << "the render view is started once";
    EXPECT_EQ(frames[0].width, 64u);
    EXPECT_EQ(frames[0].height, 48u);
    ASSERT_GE(frames[0].updates, 1u);
    bool colour = false;
    bool opaque = true;
    for (std::size_t i = 0; i + 3 < frames[0].pixels.size(); i += 4) {
        colour = colour || frames[0].pixels[i] > 0.0f || frames[0].pixels[i + 1] > 0.0f
            || frames[0].pixels[i + 2] > 0.0f;
        opaque = opaque && frames[0].pixels[i + 3] == 255.0f;
    }
    EXPECT_TRUE(colour);
    EXPECT_TRUE(opaque);
    expectImageFile((folder / "beauty.png").string(), 64, 48);
    EXPECT_TRUE(logHas("Rendering finished successfully.")) << tovra_host::logText();
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(HostRender, ABatchRenderWritesTheFileWithoutTheView)
{
    tovra_host::setMayaState(MGlobal::kBatch);
    ASSERT_TRUE(tovra_host::runMel("tovra -r -b -w 64 -h 48")) << tovra_host::logText();
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    expectImageFile((folder / "beauty.png").string(), 64, 48);
}

TEST_F(HostRender, ARenderThatOnlyEndsWhenCancelledIsCancelledFromAnotherThread)
{
    // No limit: the render ends when the user interrupts the progress bar.
    ASSERT_TRUE(tovra_host::setAttribute("tovraBeautyPass1.samplesLimit", 0.0));
    ASSERT_TRUE(tovra_host::setAttribute("tovraBeautyPass1.timeLimit", 0.0));
    std::thread user([] {
        while (!tovra_host::progressBarState().active)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tovra_host::cancelProgressBar();
    });
    const MStatus status = tovra_host::runMel("tovra -r -camera cameraShape1 -w 64 -h 48");
    user.join();
    EXPECT_FALSE(status);
    EXPECT_TRUE(logHas("Render cancelled.")) << tovra_host::logText();
    EXPECT_FALSE(logHas("Rendering finished successfully."));
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(HostRender, ARegionRenderDrawsTheRegionAlone)
{
    ASSERT_TRUE(tovra_host::runMel("tovra -r -rr -camera cameraShape1 -w 64 -h 48 -lft 8 -rgt 39 -tp 31 -bot 8"))
        << tovra_host::logText();
    const auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    unsigned left = 0, right = 0, bottom = 0, top = 0;
    ASSERT_TRUE(MRenderView::getRenderRegion(left, right, bottom, top));
    EXPECT_GE(left, 8u);
    EXPECT_LE(right, 39u);
    EXPECT_GE(bottom, 8u);
    EXPECT_LE(top, 31u);
    EXPECT_EQ(frames[0].pixels[3], 0.0f) << "the corner lies outside the region";
    EXPECT_EQ(frames[0].pixels[((std::size_t(bottom) * 64) + left) * 4 + 3], 255.0f);
}

} // namespace
