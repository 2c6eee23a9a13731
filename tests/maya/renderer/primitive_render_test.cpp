// A poly primitive set to render perfect, rendered through the tovra command:
// the engine's exact sphere stands where the host places it, in front of the
// final-render scene's warm quad. The creator's polygons are as coarse as they
// come (four sides, two rows: a double pyramid), so only the exact sphere
// covers the quad off its diagonals' tips, and nothing covers the quad's side.
// A poly plane set as a clip plane cuts the quad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"
#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::FinalRender;
using final_render_test::meanColour;
using final_render_test::pictureOf;

class PrimitiveRender : public FinalRender {
protected:
    // The middle of the image, a patch at 85% of the sphere's radius up and
    // to the right (outside the double pyramid, inside the sphere) and a patch
    // of the quad beside the sphere.
    struct Regions {
        std::vector<double> middle;
        std::vector<double> diagonal;
        std::vector<double> side;
    };

    Regions render()
    {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        EXPECT_TRUE(log.has("Rendering finished successfully.")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        if (frames.empty())
            return {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        const auto picture = pictureOf(frames.back());
        return {meanColour(picture, 0.47, 0.53, 0.45, 0.55), meanColour(picture, 0.565, 0.595, 0.585, 0.625),
            meanColour(picture, 0.30, 0.34, 0.45, 0.55)};
    }
};

TEST_F(PrimitiveRender, ARenderPerfectSphereHidesTheQuadWhereTheHostPlacesIt)
{
    const Regions before = render();
    // The warm quad: more red than blue, in the middle as beside it.
    ASSERT_GT(before.middle[0], 1.5 * before.middle[2]);
    ASSERT_GT(before.side[0], 1.5 * before.side[2]);

    ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    const MObject transform = tovra_host::createNode("transform", "ball");
    ASSERT_FALSE(tovra_host::createNode("polySphere", "ballCreator").isNull());
    ASSERT_FALSE(tovra_host::createNode("mesh", "ballShape", transform).isNull());
    ASSERT_TRUE(tovra_host::connect("ballCreator.output", "ballShape.inMesh"));
    ASSERT_TRUE(tovra_host::setAttribute("ballCreator.radius", 0.3));
    ASSERT_TRUE(tovra_host::setAttribute("ballCreator.subdivisionsAxis", 4.0));
    ASSERT_TRUE(tovra_host::setAttribute("ballCreator.subdivisionsHeight", 2.0));
    ASSERT_TRUE(tovra_host::setAttribute("ballCreator.tovraRenderPerfect", 1.0));
    ASSERT_TRUE(tovra_host::setAttribute("ball.translateZ", 0.5));

    const Regions after = render();
    // The grey sphere covers the middle and the diagonal; beside it the quad
    // is as before.
    EXPECT_LT(after.middle[0], 1.2 * after.middle[2]) << after.middle[0] << " " << after.middle[2];
    EXPECT_LT(after.diagonal[0], 1.2 * after.diagonal[2]) << after.diagonal[0] << " " << after.diagonal[2];
    EXPECT_NEAR(after.side[0], before.side[0], 0.25 * before.side[0]);
    EXPECT_GT(after.side[0], 1.5 * after.side[2]);
}

// A poly plane set as a clip plane, through the quad's middle and facing the
// host's up axis, cuts away what lies below it: the quad's lower half shows
// the empty background, its upper half stays lit.
TEST_F(PrimitiveRender, AClipPlaneCutsAwayWhatLiesBelowIt)
{
    const auto patches = [this]() {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        std::vector<std::vector<double>> out(3, std::vector<double>{0, 0, 0});
        if (frames.empty())
            return out;
        const auto picture = pictureOf(frames.back());
        out[0] = meanColour(picture, 0.45, 0.55, 0.62, 0.7); // the quad's upper half
        out[1] = meanColour(picture, 0.45, 0.55, 0.3, 0.38); // its lower half
        out[2] = meanColour(picture, 0.0, 0.1, 0.0, 0.1);    // the background
        return out;
    };
    const auto before = patches();
    ASSERT_GT(before[0][0], 1.5 * before[0][2]);
    ASSERT_GT(before[1][0], 1.5 * before[1][2]);

    ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    const MObject transform = tovra_host::createNode("transform", "cut");
    ASSERT_FALSE(tovra_host::createNode("polyPlane", "cutCreator").isNull());
    ASSERT_FALSE(tovra_host::createNode("mesh", "cutShape", transform).isNull());
    ASSERT_TRUE(tovra_host::connect("cutCreator.output", "cutShape.inMesh"));
    ASSERT_TRUE(tovra_host::setAttribute("cutCreator.tovraClipPlane", 1.0));

    const auto after = patches();
    EXPECT_GT(after[0][0], 1.5 * after[0][2]) << "the upper half stays";
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(after[1][channel], after[2][channel], 0.02) << "the lower half is cut away";
}

} // namespace
} // namespace ox::tovra_maya
