// The lens-effect example, examples/night.kfa: bright lamps through a bladed
// aperture. Rendered small with and without its lens effects, the picture
// stays finite and the effects carry the lamps' light into the dark sky
// above them (spikes and glow), while far from any lamp the two agree.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "example_scene_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace orvane_render_test;
using namespace example_scene_test;
using ox::String;

LinearImage renderNight(bool lensEffects, const std::string& name)
{
    const std::string path = examplePath("night.kfa");
    sdk::Scene scene;
    LinearImage image;
    setUpQuickRender(scene, path, 8, 96, 64);
    if (::testing::Test::HasFatalFailure())
        return image;
    sdk::Node camera = scene.camera();
    sdk::Node lens = camera[String("lens")].asNode(false, nullptr);
    sdk::Node sensor = camera[String("sensor")].asNode(false, nullptr);
    EXPECT_TRUE(lens && sensor);
    if (!lensEffects) {
        EXPECT_TRUE(lens[String("aperture")][String("diffraction")].set(String("never")));
        EXPECT_TRUE(sensor[String("bloom")][String("apply")].set(String("never")));
    }
    ScratchDir dir(name);
    return renderSceneImage(scene, dir, name);
}

double meanY(const LinearImage& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += image.at(x, y)[1];
    return sum / double((x1 - x0) * (y1 - y0));
}

TEST(ExampleNight, LensEffectsSpreadTheLampsLight)
{
    const LinearImage with = renderNight(true, "night_lens");
    const LinearImage without = renderNight(false, "night_plain");
    ASSERT_EQ(with.width, 96);
    ASSERT_EQ(without.width, 96);
    for (const float v : with.rgb)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << v;

    // The sky just above the lamps: only the spread light lifts it.
    const double skyWith = meanY(with, 0, 8, 96, 16), skyWithout = meanY(without, 0, 8, 96, 16);
    EXPECT_GT(skyWith, 2.0 * skyWithout) << skyWith << " against " << skyWithout;
    // The paving in front, lit by the lamps but far from their images, agrees.
    const double groundWith = meanY(with, 0, 48, 96, 64), groundWithout = meanY(without, 0, 48, 96, 64);
    EXPECT_NEAR(groundWith, groundWithout, 0.15 * groundWithout);
}

} // namespace
