// A poly primitive set to render perfect, rendered through the tovra command:
// the engine's exact sphere stands where the host places it, in front of the
// final-render scene's warm quad. The creator's polygons are as coarse as they
// come (four sides, two rows: a double pyramid), so only the exact sphere
// covers the quad off its diagonals' tips, and nothing covers the quad's side.
// A three-sided poly disc set to render perfect is its whole circle. A poly
// plane set as a clip plane cuts the quad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>

#include "final_render_support.h"
#include "src/extensions.h"

namespace ox::tovra_maya {
namespace {

using final_render_test::meanColour;
using final_render_test::pictureOf;

// The patch up and to the right lies outside the double pyramid and inside
// the sphere.
class PrimitiveRender : public final_render_test::QuadRegionsRender {};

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

// A poly disc of three sides is a triangle inscribed in its circle. Turned to
// face the camera, its polygons cover the middle but not a patch on the
// circle's left, beyond the triangle's edge; the render-perfect disk covers
// both, so its radius and its plane are the host's.
TEST_F(PrimitiveRender, ARenderPerfectDiscIsTheCircleOfItsPolygons)
{
    ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    const MObject transform = tovra_host::createNode("transform", "plate");
    ASSERT_FALSE(tovra_host::createNode("polyDisc", "plateCreator").isNull());
    ASSERT_FALSE(tovra_host::createNode("mesh", "plateShape", transform).isNull());
    ASSERT_TRUE(tovra_host::connect("plateCreator.output", "plateShape.inMesh"));
    ASSERT_TRUE(tovra_host::setAttribute("plateCreator.sides", 3.0));
    // The host's disc lies across its up axis: a quarter turn about x faces it
    // towards the camera, its first corner to the right.
    ASSERT_TRUE(tovra_host::setAttribute("plate.rotateX", 90.0));
    for (const char* axis : {"plate.scaleX", "plate.scaleY", "plate.scaleZ"})
        ASSERT_TRUE(tovra_host::setAttribute(axis, 0.3));
    ASSERT_TRUE(tovra_host::setAttribute("plate.translateZ", 0.5));

    const auto patches = [this]() {
        EXPECT_TRUE(tovra("-r -camera camShape -w 64 -h 48")) << log.all();
        const auto frames = tovra_host::renderViewFrames();
        std::vector<std::vector<double>> out(2, std::vector<double>{0, 0, 0});
        if (frames.empty())
            return out;
        const auto picture = pictureOf(frames.back());
        out[0] = meanColour(picture, 0.47, 0.53, 0.45, 0.55);   // the middle
        out[1] = meanColour(picture, 0.385, 0.415, 0.46, 0.54); // three quarters of the radius to the left
        return out;
    };
    const auto polygons = patches();
    EXPECT_LT(polygons[0][0], 1.2 * polygons[0][2]) << "the triangle covers the middle";
    EXPECT_GT(polygons[1][0], 1.5 * polygons[1][2]) << "the warm quad shows beside the triangle's edge";

    ASSERT_TRUE(tovra_host::setAttribute("plateCreator.tovraRenderPerfect", 1.0));
    const auto perfect = patches();
    EXPECT_LT(perfect[0][0], 1.2 * perfect[0][2]) << "the disk covers the middle";
    EXPECT_LT(perfect[1][0], 1.2 * perfect[1][2]) << "and the circle beyond the triangle";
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
