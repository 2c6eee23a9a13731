// NURBS and subdivision surfaces rendered through the tovra command: each
// stands where the host places it, in front of the final-render scene's warm
// quad, and hides the quad there while the quad beside it stays as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/mel.h>
#include <tovra_host/testkit.h>

#include "final_render_support.h"

namespace ox::tovra_maya {
namespace {

class SurfaceRender : public final_render_test::QuadRegionsRender {};

// The NURBS sphere renders as a finely divided polygon sphere of the same
// radius and place, both in the default shading group: the same patches,
// within the noise of a few samples and the polygons' facets.
TEST_F(SurfaceRender, ANurbsSphereRendersAsTheSameSphereOfPolygons)
{
    const Regions before = render();
    ASSERT_GT(before.middle[0], 1.5 * before.middle[2]);

    ASSERT_EQ(tovra_host::runMel("polySphere -r 0.3 -sx 64 -sy 32 -n ball; setAttr ball.translateZ 0.5"), MS::kSuccess)
        << tovra_host::logText();
    const Regions polygons = render();
    ASSERT_EQ(tovra_host::runMel("delete ball; sphere -r 0.3 -n ball; setAttr ball.translateZ 0.5"), MS::kSuccess)
        << tovra_host::logText();
    const Regions nurbs = render();
    EXPECT_FALSE(log.has("Skipping")) << log.all();
    // The sphere hides the quad in the middle.
    EXPECT_LT(nurbs.middle[0], 1.2 * nurbs.middle[2]) << nurbs.middle[0] << " " << nurbs.middle[2];
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(nurbs.middle[channel], polygons.middle[channel], 0.1 * polygons.middle[channel] + 0.005);
        EXPECT_NEAR(nurbs.diagonal[channel], polygons.diagonal[channel], 0.1 * polygons.diagonal[channel] + 0.005);
        EXPECT_NEAR(nurbs.side[channel], polygons.side[channel], 0.1 * polygons.side[channel] + 0.005);
    }
}

// A subdivided cube of depth 2, its cage hidden: the renderer's subdivision
// rounds it, and it hides the quad where the host places it.
TEST_F(SurfaceRender, ASubdividedCubeHidesTheQuadWhereTheHostPlacesIt)
{
    const Regions before = render();
    ASSERT_GT(before.middle[0], 1.5 * before.middle[2]);
    ASSERT_GT(before.side[0], 1.5 * before.side[2]);

    ASSERT_EQ(tovra_host::runMel(
                  "polyCube -w 0.7 -h 0.7 -d 0.7 -n cage; setAttr cage.visibility 0; createNode transform -n box; "
                  "createNode subdiv -n boxShape -p box; createNode polyToSubdiv -n toSubdiv; "
                  "connectAttr cageShape.outMesh toSubdiv.inMesh; connectAttr toSubdiv.outSubdiv boxShape.create; "
                  "setAttr boxShape.depth 2; setAttr box.translateZ 0.5"),
        MS::kSuccess)
        << tovra_host::logText();
    const Regions after = render();
    EXPECT_FALSE(log.has("Skipping")) << log.all();
    EXPECT_LT(after.middle[0], 1.2 * after.middle[2]) << after.middle[0] << " " << after.middle[2];
    EXPECT_LT(after.diagonal[0], 1.2 * after.diagonal[2]) << after.diagonal[0] << " " << after.diagonal[2];
    EXPECT_NEAR(after.side[0], before.side[0], 0.25 * before.side[0]);
    EXPECT_GT(after.side[0], 1.5 * after.side[2]);
}

// A mesh without polygons beside the scene is named and left out; the
// render goes on and draws what it drew without it.
TEST_F(SurfaceRender, AnEmptyMeshIsNamedAndLeftOutOfTheRender)
{
    const Regions before = render();
    ASSERT_EQ(tovra_host::runMel("createNode transform -n hollow; createNode mesh -n hollowShape -p hollow"),
        MS::kSuccess)
        << tovra_host::logText();
    const Regions after = render();
    EXPECT_TRUE(log.has("Skipping mesh 'hollowShape': it has no polygons.")) << log.all();
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(after.middle[channel], before.middle[channel], 0.1 * before.middle[channel] + 0.005);
}

} // namespace
} // namespace ox::tovra_maya
