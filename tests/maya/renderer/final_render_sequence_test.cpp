// Final renders of the animation's frame range through the tovra command:
// every frame from the first to the last by the step, exported at its own
// time and named by the output name, saved to the render window for the
// named camera, a refused range that starts after its end or a step that
// does not move forward, and cancellation.

#include <gtest/gtest.h>

#include <maya/MAnimControl.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

class SequenceRender : public final_render_test::FinalRender {};

// Animated render settings: frames first to last by step, image names
// prefixed "shot" by the settings.
void animate(double first, double last, double step)
{
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.animation", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.startFrame", first));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.endFrame", last));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.byFrameStep", step));
    ASSERT_TRUE(tovra_host::setAttribute("defaultRenderGlobals.imageFilePrefix", "shot"));
}

// Calls of the declared MEL procedure.
int procedureCalls(const std::string& procedure)
{
    int n = 0;
    for (const tovra_host::MelCall& call : tovra_host::melCalls())
        if (call.procedure == procedure)
            ++n;
    return n;
}

TEST_F(SequenceRender, ASequenceRendersEveryFrameUnderTheOutputName)
{
    tovra_host::declareMelProcedure("tovraSaveToRenderWindow", 0);
    animate(1, 5, 2);
    // The quad moves from left to right over the frames.
    ASSERT_TRUE(tovra_host::setAnimation("quad.translateX", {{1.0, -0.25}, {5.0, 0.25}}));
    ASSERT_TRUE(tovra_host::setAttribute("tovraSettings.outputName", "beauty"));
    ASSERT_TRUE(tovra("-r -s -camera camShape -srv camShape -w 48 -h 32")) << log.all();
    EXPECT_EQ(exports, 3);
    const std::vector<std::string> files = filesIn(outputDir);
    ASSERT_EQ(files.size(), 3u) << log.all();
    std::vector<double> middles;
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind("beauty", 0), 0u) << file;
        EXPECT_EQ(file.find("shot"), std::string::npos) << file;
        expectImage(outputDir + "/" + file, 48, 32);
        middles.push_back(final_render_test::litMiddle(final_render_test::readPicture(outputDir + "/" + file)));
    }
    // Each frame is exported at its own time: the quad's place follows its animation.
    ASSERT_EQ(middles.size(), 3u);
    EXPECT_LT(middles[0], 0.47) << files[0];
    EXPECT_NEAR(middles[1], 0.5, 0.03) << files[1];
    EXPECT_GT(middles[2], 0.53) << files[2];
    EXPECT_DOUBLE_EQ(MAnimControl::currentTime().value(), 5.0);
    EXPECT_EQ(procedureCalls("tovraSaveToRenderWindow"), 3);
    EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
    expectEngineEmptiedAndInteractive();
}

// Rendering nothing is no success: the command fails with the reason, as
// the export command does for the same range.
TEST_F(SequenceRender, ASequenceThatStartsAfterItsEndIsRefused)
{
    animate(3, 1, 1);
    EXPECT_FALSE(tovra("-r -s -camera camShape -w 48 -h 32")) << log.all();
    EXPECT_TRUE(log.has("Cannot render the sequence: its start frame 3 lies after its end frame 1.")) << log.all();
    EXPECT_EQ(exports, 0);
    EXPECT_FALSE(log.has("Rendering finished successfully.")) << log.all();
}

TEST_F(SequenceRender, AFrameStepThatDoesNotMoveForwardIsRefused)
{
    for (double step : {0.0, -1.0}) {
        animate(1, 3, step);
        EXPECT_FALSE(tovra("-r -s -camera camShape -w 48 -h 32")) << step;
        EXPECT_TRUE(log.has("it must be greater than 0")) << log.all();
        EXPECT_EQ(exports, 0) << step;
        EXPECT_FALSE(log.has("Rendering finished successfully."));
    }
}

TEST_F(SequenceRender, SaveToTheRenderWindowOnlyForTheNamedCamera)
{
    tovra_host::declareMelProcedure("tovraSaveToRenderWindow", 0);
    animate(1, 2, 1);
    ASSERT_TRUE(tovra("-r -s -camera camShape -srv otherShape -w 48 -h 32")) << log.all();
    EXPECT_EQ(procedureCalls("tovraSaveToRenderWindow"), 0);
    ASSERT_TRUE(tovra("-r -s -camera camShape -srv all -w 48 -h 32")) << log.all();
    EXPECT_EQ(procedureCalls("tovraSaveToRenderWindow"), 2);
    // A current-frame render never saves to the render window.
    ASSERT_TRUE(tovra("-r -camera camShape -srv all -w 48 -h 32")) << log.all();
    EXPECT_EQ(procedureCalls("tovraSaveToRenderWindow"), 2);
}

TEST_F(SequenceRender, WithoutAnimationASequenceRendersTheCurrentFrame)
{
    ASSERT_TRUE(tovra("-r -s -camera camShape -w 48 -h 32")) << log.all();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(filesIn(outputDir), std::vector<std::string>{"frame.png"});
}

TEST_F(SequenceRender, ACancelledSequenceStopsAndSucceeds)
{
    animate(1, 3, 1);
    // The user interrupts the progress bar as the first frame starts rendering.
    final_render_test::RenderStartWatch watch(final_render_test::cancelFromAnotherThread);
    EXPECT_TRUE(tovra("-r -s -camera camShape -w 48 -h 32")) << log.all();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(watch.starts, 1);
    EXPECT_TRUE(log.has("Render cancelled.")) << log.all();
    EXPECT_FALSE(log.has("Rendering finished successfully."));
    expectEngineEmptiedAndInteractive();
}

} // namespace
} // namespace ox::tovra_maya
