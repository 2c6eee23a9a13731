// The procedural example scene, examples/procedural.kfa: the Cornell box with
// a checker floor, a back wall coloured by noise through a colour ramp, a
// rounded box tiled by Voronoi cells through a triplanar projection and a
// flaked metal ball. It renders a few samples into a picture whose back wall
// is warm and mottled and whose box shows cells of many colours.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "example_render_support.h"

namespace {

using namespace orvane_render_test;
using namespace example_scene_test;

TEST(ExampleProcedural, RendersTheNoiseWallAndTheVoronoiBox)
{
    const int size = 64;
    LinearImage image;
    ASSERT_NO_FATAL_FAILURE(renderQuickSquare("procedural.kfa", "procedural", size, image));

    // The upper back wall, above the box: tinted orange by the noise.
    double red = 0, blue = 0;
    for (int y = int(0.25 * size); y < int(0.4 * size); ++y)
        for (int x = int(0.3 * size); x < int(0.7 * size); ++x) {
            red += image.at(x, y)[0];
            blue += image.at(x, y)[2];
        }
    EXPECT_GT(red, 2.0 * blue) << "the back wall is not tinted";

    // The box's front: cells of different colours, so the dominant channel
    // changes from pixel to pixel.
    int dominant[3] = {0, 0, 0};
    for (int y = int(0.55 * size); y < int(0.8 * size); ++y)
        for (int x = int(0.5 * size); x < int(0.7 * size); ++x) {
            const float* p = image.at(x, y);
            ++dominant[std::max_element(p, p + 3) - p];
        }
    EXPECT_GE(std::count_if(dominant, dominant + 3, [](int c) { return c > 3; }), 2)
        << "the box shows no cells";
}

} // namespace
