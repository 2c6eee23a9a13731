// The textured example scene, examples/cornell_textured.kfa: the Cornell box
// with a checker floor (a procedural texture on the floor's UVs) and a
// picture on the back wall (an image file projected in world space). It
// renders a few samples into a picture whose floor alternates between its two
// tile colours and whose back wall shows the picture's coloured tiles.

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

TEST(ExampleTextured, RendersTheCheckerFloorAndThePicture)
{
    const int size = 64;
    LinearImage image;
    ASSERT_NO_FATAL_FAILURE(renderQuickSquare("cornell_textured.kfa", "textured", size, image));

    // The floor's front rows cross eight tiles: their column means alternate
    // between dark and light.
    std::vector<double> columns;
    for (int x = 4; x < size - 4; ++x) {
        double sum = 0;
        for (int y = size - 6; y < size - 2; ++y)
            sum += image.at(x, y)[1];
        columns.push_back(sum);
    }
    const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
    EXPECT_GT(*hi, 3.0 * *lo) << "the floor shows no tiles";

    // The upper corners of the back wall show the picture's blue tiles and
    // orange tiles side by side: the wall is strongly coloured.
    double chroma = 0;
    int n = 0;
    for (int y = int(0.22 * size); y < int(0.3 * size); ++y)
        for (int x = int(0.22 * size); x < int(0.78 * size); ++x) {
            const float* p = image.at(x, y);
            const double top = std::max({p[0], p[1], p[2]});
            const double bottom = std::min({p[0], p[1], p[2]});
            chroma += (top - bottom) / (top + 1e-6);
            ++n;
        }
    EXPECT_GT(chroma / n, 0.25) << "the back wall shows no picture";
}

} // namespace
