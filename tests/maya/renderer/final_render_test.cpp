// Final renders through the tovra command in the stand-in host, the
// exporter translating the host scene for each: the current frame into the
// render view and an image file, a batch render without the view, a region,
// cancellation from another thread, and the failures (no camera, an output
// folder that cannot be made, an export that fails). After each render the
// plug-in's engine is idle, empty and interactive again.

#include <gtest/gtest.h>

#include <maya/MRenderView.h>

#include <fstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::expectLitQuad;
using final_render_test::FinalRender;
using final_render_test::pictureOf;

TEST_F(FinalRender, TheCurrentFrameReachesTheViewAndTheFile)
{
    ASSERT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
    const auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u) << "the view is started once";
    EXPECT_EQ(frames[0].width, 64u);
    EXPECT_EQ(frames[0].height, 48u);
    EXPECT_GE(frames[0].updates, 1u);
    expectLitQuad(pictureOf(frames[0]), "render view");
    expectImage(outputDir + "/frame.png", 64, 48);
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    EXPECT_EQ(exports, 1);
    expectEngineEmptiedAndInteractive();
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(FinalRender, ABatchRenderWritesTheFileWithoutTheView)
{
    tovra_host::setMayaState(MGlobal::kBatch);
    ASSERT_TRUE(tovra("-r -b -w 40 -h 36")) << log.all();
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    expectImage(outputDir + "/frame.png", 40, 36);
    EXPECT_TRUE(log.has("Rendering camera 'camShape' to ")) << log.all();
    expectEngineEmptiedAndInteractive();
}

TEST_F(FinalRender, WithoutACameraTheRenderFails)
{
    EXPECT_FALSE(tovra("-r -w 64 -h 48"));
    EXPECT_TRUE(log.has("Failed to find camera '' for rendering.")) << log.all();
    EXPECT_TRUE(filesIn(outputDir).empty());
    expectEngineEmptiedAndInteractive();
}

TEST_F(FinalRender, AFailedExportFailsTheRender)
{
    // The walk fails when the user interrupts it, the one way a host scene
    // makes the export fail; the engine never starts.
    onExport = final_render_test::cancelFromAnotherThread;
    final_render_test::RenderStartWatch watch([] {});
    EXPECT_FALSE(tovra("-r -camera camShape -w 64 -h 48"));
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(log.has("Failed to export model.")) << log.all();
    EXPECT_TRUE(log.has("Render cancelled.")) << log.all();
    EXPECT_FALSE(log.has("Rendering finished successfully."));
    EXPECT_EQ(watch.starts, 0);
    EXPECT_TRUE(filesIn(outputDir).empty());
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    expectEngineEmptiedAndInteractive();
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(FinalRender, AnOutputFolderThatCannotBeMadeStopsBeforeTheExport)
{
    const std::string blocker = folder.file("blocker");
    std::ofstream(blocker) << "a file, not a folder";
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputDir", blocker + "/images"));
    EXPECT_FALSE(tovra("-r -camera camShape -w 64 -h 48"));
    EXPECT_TRUE(log.has("Failed to create render output directory: ")) << log.all();
    EXPECT_EQ(exports, 0);
}

TEST_F(FinalRender, CancellingFromAnotherThreadStopsTheRender)
{
    // The user interrupts the progress bar as the exported scene starts rendering.
    final_render_test::RenderStartWatch watch(final_render_test::cancelFromAnotherThread);
    EXPECT_FALSE(tovra("-r -camera camShape -w 64 -h 48"));
    EXPECT_EQ(watch.starts, 1);
    EXPECT_TRUE(log.has("Render cancelled.")) << log.all();
    EXPECT_FALSE(log.has("Failed to export model."));
    EXPECT_FALSE(log.has("Rendering finished successfully."));
    expectEngineEmptiedAndInteractive();
    EXPECT_FALSE(tovra_host::progressBarState().active);
}

TEST_F(FinalRender, ARegionRenderDrawsOnlyTheRegionInTheView)
{
    ASSERT_TRUE(tovra("-r -rr -camera camShape -w 64 -h 48 -lft 8 -rgt 39 -tp 31 -bot 8")) << log.all();
    const auto frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 64u);
    EXPECT_EQ(frames[0].height, 48u);
    unsigned left = 0, right = 0, bottom = 0, top = 0;
    ASSERT_TRUE(MRenderView::getRenderRegion(left, right, bottom, top));
    // Inside the edges asked for (rows from the bottom), without the region's border.
    EXPECT_GE(left, 8u);
    EXPECT_LE(right, 39u);
    EXPECT_GE(bottom, 8u);
    EXPECT_LE(top, 31u);
    EXPECT_LT(left, right);
    EXPECT_LT(bottom, top);
    // Drawn pixels are opaque; what lies outside the region stays untouched.
    for (unsigned y = 0; y < 48; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const float alpha = frames[0].pixels[(std::size_t(y) * 64 + x) * 4 + 3];
            const bool inside = x >= left && x <= right && y >= bottom && y <= top;
            EXPECT_EQ(alpha, inside ? 255.0f : 0.0f) << x << "," << y;
        }
    // The region shows the scene where it lies: the background left of the
    // quad, and the lit quad towards the image's middle.
    const final_render_test::Picture view = pictureOf(frames[0]);
    EXPECT_EQ(final_render_test::meanColour(view, 0.14, 0.2, 0.2, 0.6), (std::vector<double>{0.0, 0.0, 0.0}));
    const std::vector<double> quad = final_render_test::meanColour(view, 0.35, 0.6, 0.35, 0.6);
    EXPECT_GT(quad[0], quad[2]);
    EXPECT_GT(quad[2], 0.0);
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
}

} // namespace
} // namespace ox::tovra_maya
