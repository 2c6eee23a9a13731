// A host scene rendered end to end through the loaded module: a cube from a
// poly creator under a host area light, a renderable camera and tovraSettings
// with an output folder and name linked to a tovraBeautyPass. "tovra -r"
// renders the current frame into the render view and a PNG file, with the
// scene's default shading or a shading group fed by tovraPbr; a batch render
// writes the file alone; a render that only ends when cancelled is stopped
// from another thread through the main progress bar; a region render draws
// the region alone; a sequence of an animated cube writes a file per frame in
// which the cube has moved.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MRenderView.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"

namespace {

bool logHas(const std::string& text) { return tovra_host::logText().find(text) != std::string::npos; }

// An image file read back as RGBA floats, rows as MImage keeps them.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<float> rgba;

    float luminance(unsigned x, unsigned y) const
    {
        const float* p = &rgba[(std::size_t(y) * width + x) * 4];
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
};

Picture readPicture(const std::string& file)
{
    Picture picture;
    MImage image;
    if (!image.readFromFile(MString(file.c_str()), MImage::kFloat))
        return picture;
    image.getSize(picture.width, picture.height);
    const float* p = image.floatPixels();
    if (p != nullptr)
        picture.rgba.assign(p, p + std::size_t(picture.width) * picture.height * 4);
    return picture;
}

// The mean column of what sets a frame apart from the others: the weight of a
// pixel is how far its luminance lies from the median of the frames there, so
// the sky they share weighs nothing and the moving object all.
std::vector<double> movingCentroids(const std::vector<Picture>& frames)
{
    std::vector<double> sums(frames.size(), 0.0);
    std::vector<double> weights(frames.size(), 0.0);
    const unsigned w = frames[0].width;
    const unsigned h = frames[0].height;
    std::vector<float> values(frames.size());
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            for (std::size_t f = 0; f < frames.size(); ++f)
                values[f] = frames[f].luminance(x, y);
            std::vector<float> sorted = values;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const float median = sorted[sorted.size() / 2];
            for (std::size_t f = 0; f < frames.size(); ++f) {
                const double weight = std::fabs(values[f] - median);
                sums[f] += weight * x;
                weights[f] += weight;
            }
        }
    std::vector<double> centroids;
    for (std::size_t f = 0; f < frames.size(); ++f)
        centroids.push_back(weights[f] > 0.0 ? sums[f] / weights[f] : -1.0);
    return centroids;
}

// The test's folder holds the renders; the project stays the host's own.
class HostRender : public module_test::LoadedModuleTest {
protected:
    HostRender() : LoadedModuleTest(MGlobal::kInteractive, "tovra_host_render", module_test::Project::HostDefault) {}

    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (!HasFatalFailure())
            buildScene();
    }

    void buildScene()
    {
        ASSERT_FALSE(tovra_host::createNode("polyCube", "polyCube1").isNull());
        const MObject transform = tovra_host::createNode("transform", "pCube1");
        ASSERT_FALSE(tovra_host::createNode("mesh", "pCubeShape1", transform).isNull());
        ASSERT_TRUE(tovra_host::connect("polyCube1.output", "pCubeShape1.inMesh"));
        ASSERT_TRUE(tovra_host::setAttribute("pCube1.translateY", 0.0));

        // Above the cube, facing down.
        const MObject lightXf = tovra_host::createNode("transform", "areaLight1");
        ASSERT_FALSE(tovra_host::createNode("areaLight", "areaLightShape1", lightXf).isNull());
        ASSERT_TRUE(tovra_host::setAttribute("areaLight1.translateY", 3.0));
        ASSERT_TRUE(tovra_host::setAttribute("areaLight1.rotateX", -1.5707963267948966));
        ASSERT_TRUE(tovra_host::setAttribute("areaLightShape1.intensity", 100.0));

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

    // The cube's shading group, fed by a tovraPbr without texture maps.
    static void shadeWithPbr()
    {
        ASSERT_FALSE(tovra_host::createNode("tovraPbr", "pbr1").isNull());
        ASSERT_FALSE(tovra_host::createNode("shadingEngine", "pbr1SG").isNull());
        ASSERT_TRUE(tovra_host::connect("pbr1.outColor", "pbr1SG.surfaceShader"));
        // The host's own way of putting the shape into the group.
        ASSERT_TRUE(tovra_host::connect("pCubeShape1.instObjGroups[0]", "pbr1SG.dagSetMembers[0]"));
    }

    static void expectImageFile(const std::string& file, unsigned width, unsigned height)
    {
        const Picture picture = readPicture(file);
        ASSERT_FALSE(picture.rgba.empty()) << file;
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        bool colour = false;
        for (std::size_t i = 0; i + 3 < picture.rgba.size() && !colour; i += 4)
            colour = picture.rgba[i] > 0.0f || picture.rgba[i + 1] > 0.0f || picture.rgba[i + 2] > 0.0f;
        EXPECT_TRUE(colour) << file << " is black";
    }

    // The current frame through the render view and into beauty.png, the
    // view started once at 64 x 48 and last updated with colour, all opaque.
    static MStatus renderCurrentFrame() { return tovra_host::runMel("tovra -r -camera cameraShape1 -w 64 -h 48"); }
    void expectCurrentFrameRendered(const MStatus& status)
    {
        ASSERT_TRUE(status) << tovra_host::logText();
        const auto frames = tovra_host::renderViewFrames();
        ASSERT_EQ(frames.size(), 1u) << "the render view is started once";
        EXPECT_EQ(frames[0].width, 64u);
        EXPECT_EQ(frames[0].height, 48u);
        ASSERT_GE(frames[0].updates, 1u);
        ASSERT_EQ(frames[0].pixels.size(), 64u * 48u * 4u);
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

        // The engine was stopped and emptied: the timer's ticks that follow
        // find nothing to copy, so the view is not updated again.
        for (int tick = 0; tick < 5; ++tick)
            tovra_host::pumpEvents(0.05);
        const auto after = tovra_host::renderViewFrames();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].updates, frames[0].updates);
    }
};

TEST_F(HostRender, TheCurrentFrameReachesTheRenderViewAndAPng)
{
    expectCurrentFrameRendered(renderCurrentFrame());
}

TEST_F(HostRender, ACubeShadedByTovraPbrReachesTheRenderViewAndAPng)
{
    shadeWithPbr();
    if (HasFatalFailure())
        return;
    const MStatus status = renderCurrentFrame();
    EXPECT_FALSE(logHas("failed to produce an output node")) << tovra_host::logText();
    expectCurrentFrameRendered(status);
    EXPECT_FALSE(logHas("Material pbr1 not found")) << tovra_host::logText();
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
    // The user interrupts once the bar shows the render. Not sooner: a cancel
    // that lands while the bar is being begun reads as a leftover of an earlier
    // run, which begin clears, and the render would then go on to its end.
    std::atomic<bool> returned{false};
    std::thread user([&returned] {
        while (!returned) {
            const tovra_host::ProgressBarState bar = tovra_host::progressBarState();
            if (bar.active && bar.status.rfind("Rendering ", 0) == 0) {
                tovra_host::cancelProgressBar();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Large enough that its pixels do not all reach the target noise (which
    // ends a render without limits) before the cancel is seen.
    const MStatus status = tovra_host::runMel("tovra -r -camera cameraShape1 -w 640 -h 480");
    returned = true;
    user.join();
    EXPECT_FALSE(status);
    EXPECT_TRUE(logHas("Render cancelled.")) << tovra_host::logText();
    EXPECT_FALSE(logHas("Rendering finished successfully."));
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(HostRender, ARenderTheEngineRefusesFailsWithTheEnginesMessage)
{
    // Buffers of terabytes: the engine refuses before it allocates anything.
    const MStatus status = tovra_host::runMel("tovra -r -camera cameraShape1 -w 100000 -h 100000");
    EXPECT_FALSE(status);
    EXPECT_TRUE(logHas("Rendering failed: Insufficient memory")) << tovra_host::logText();
    EXPECT_TRUE(logHas("the render is stopped.")) << tovra_host::logText();
    EXPECT_FALSE(logHas("Rendering finished successfully.")) << tovra_host::logText();
    EXPECT_FALSE(std::filesystem::exists(folder / "beauty.png"));
    EXPECT_FALSE(tovra_host::progressBarState().active);

    // The next render of the same scene is not taken for a failed one.
    expectCurrentFrameRendered(renderCurrentFrame());
}

TEST_F(HostRender, AnImageSizeWithoutPixelsIsRefusedWithWhatWasGiven)
{
    struct Case {
        const char* flags;
        const char* size;
    };
    const Case cases[] = {
        {"-w -64 -h 48", "-64 x 48"},
        {"-w 64 -h -48", "64 x -48"},
        {"-w 0 -h 48", "0 x 48"},
        {"-w 64", "64 x 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        tovra_host::clearCapturedLog();
        const MStatus status = tovra_host::runMel(std::string("tovra -r -camera cameraShape1 ") + c.flags);
        EXPECT_FALSE(status);
        EXPECT_TRUE(logHas(std::string("Cannot render at an image size of ") + c.size + " (-width x -height)"))
            << tovra_host::logText();
        EXPECT_FALSE(logHas("as has resolution")) << tovra_host::logText();
        EXPECT_FALSE(std::filesystem::exists(folder / "beauty.png"));
    }
    // A size that has pixels renders.
    expectCurrentFrameRendered(renderCurrentFrame());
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

TEST_F(HostRender, ASequenceOfAnAnimatedCubeWritesAFrameEachWithTheCubeMoved)
{
    // Frames 1 to 3; the cube goes from left to right of the camera's view.
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.animation", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.startFrame", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", 3.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.byFrameStep", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.imageFilePrefix", "shot"));
    ASSERT_TRUE(tovra_host::setAnimation("pCube1.translateX", {{1.0, -1.5}, {3.0, 1.5}}));

    ASSERT_TRUE(tovra_host::runMel("tovra -r -s -camera cameraShape1 -w 64 -h 48")) << tovra_host::logText();
    EXPECT_TRUE(logHas("Rendering finished successfully.")) << tovra_host::logText();

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 3u) << tovra_host::logText();
    std::vector<Picture> frames;
    for (const std::string& file : files) {
        EXPECT_NE(file.find("beauty"), std::string::npos) << file;
        expectImageFile(file, 64, 48);
        frames.push_back(readPicture(file));
        ASSERT_EQ(frames.back().rgba.size(), 64u * 48u * 4u) << file;
    }
    const std::vector<double> centroids = movingCentroids(frames);
    // A third of the image apart at each step; a few columns are margin enough.
    EXPECT_LT(centroids[0] + 4.0, centroids[1]) << centroids[0] << " " << centroids[1];
    EXPECT_LT(centroids[1] + 4.0, centroids[2]) << centroids[1] << " " << centroids[2];
    EXPECT_LT(centroids[0], 32.0);
    EXPECT_GT(centroids[2], 32.0);
}

} // namespace
