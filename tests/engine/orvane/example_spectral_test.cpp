// The shipped spectral example, examples/spectral.kfa: it reads and prepares
// into a render scene with its dispersive prism, its coated copper ball, the
// ground and one sampled panel light, and it renders a few samples into a
// finite picture in which the copper ball is warm.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/materials/material_std.h"
#include "engine/scene/engine_scene.h"
#include "example_scene_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using namespace orvane_render_test;
using ox::String;
using namespace example_scene_test;

const std::string kSpectralPath = examplePath("spectral.kfa");

struct Spectral : PreparedExample {
    Spectral() : PreparedExample(kSpectralPath) {}
};

TEST(ExampleSpectral, ReadsAndPreparesWithItsMaterials)
{
    Spectral c;
    ASSERT_TRUE(c.read) << kSpectralPath;
    ASSERT_TRUE(c.prepared);
    ASSERT_TRUE(c.built);

    ox::u64 placed = 0;
    for (ox::u64 i = 0; i < c.s.instances.size(); ++i)
        placed += c.s.instances[i] != nullptr ? 1 : 0;
    EXPECT_EQ(placed, 6u) << "the ground, its two sets of tiles, the prism, the ball and the panel light";
    ASSERT_EQ(c.s.worldData.sampledLights.size(), 1u);
    EXPECT_EQ(c.s.worldData.sampledLights[0].instance, c.instance("panelXf"));

    struct Expected {
        const char* xform;
        const char* material;
    };
    for (const Expected& e : {Expected{"groundXf", "groundGrey"}, Expected{"prismXf", "flint"},
                              Expected{"ballXf", "coatedCopper"}}) {
        SCOPED_TRACE(e.xform);
        const Instance* inst = c.instance(e.xform);
        ASSERT_NE(inst, nullptr);
        ASSERT_NE(inst->material, nullptr);
        EXPECT_EQ(inst->material->node.name(), String(e.material));
    }

    // The orvane scene shades the prism and the ball with the standard
    // material: a plain dispersive dielectric and a coat over a conductor.
    const auto* prism = dynamic_cast<const MaterialStd*>(c.instance("prismXf")->material);
    ASSERT_NE(prism, nullptr);
    EXPECT_FALSE(prism->hasLayer());
    EXPECT_FALSE(prism->buildFailed);
    const auto* ball = dynamic_cast<const MaterialStd*>(c.instance("ballXf")->material);
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(ball->hasLayer());
    EXPECT_TRUE(ball->hasSubstrate);
    EXPECT_FALSE(ball->buildFailed);
}

TEST(ExampleSpectral, RendersAFewSamples)
{
    const int width = smallRenders() ? 48 : 96;
    const int height = width * 2 / 3;
    sdk::Scene scene;
    ASSERT_NO_FATAL_FAILURE(setUpQuickRender(scene, kSpectralPath, smallRenders() ? 4 : 16, width, height));

    ScratchDir dir("spectral");
    const std::string exr = dir.file("spectral.exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    ASSERT_TRUE(info.loaded);
    ASSERT_TRUE(info.started);
    ASSERT_TRUE(info.finished);
    ASSERT_TRUE(info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;

    const LinearImage image = readImage(exr);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (const float v : image.rgb)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
    const double mean = std::accumulate(image.rgb.begin(), image.rgb.end(), 0.0) / double(image.rgb.size());
    std::printf("[ image    ] mean %.4f\n", mean);
    EXPECT_GT(mean, 0.01) << "the image is black";

    // The ball, below its highlight, is copper: red above blue. Its centre
    // projects to about (0.25, 0.47) of the frame.
    double r = 0, b = 0;
    for (int y = int(0.48 * height); y < int(0.56 * height); ++y)
        for (int x = int(0.19 * width); x < int(0.31 * width); ++x) {
            r += image.at(x, y)[0];
            b += image.at(x, y)[2];
        }
    std::printf("[ image    ] ball red %.4f blue %.4f\n", r, b);
    EXPECT_GT(r, 1.2 * b) << "red " << r << " blue " << b;

    // The scene is grey but for the copper: colour in the prism comes from
    // its dispersion (the glass splits white light into bands).
    auto chroma = [&](double fx0, double fx1, double fy0, double fy1) {
        double sum = 0;
        int n = 0;
        for (int y = int(fy0 * height); y < int(fy1 * height); ++y)
            for (int x = int(fx0 * width); x < int(fx1 * width); ++x) {
                const float* p = image.at(x, y);
                const double hi = std::max({p[0], p[1], p[2]});
                const double lo = std::min({p[0], p[1], p[2]});
                sum += (hi - lo) / (hi + 1e-3);
                ++n;
            }
        return sum / std::max(n, 1);
    };
    const double prism = chroma(0.66, 0.84, 0.30, 0.55);
    const double ground = chroma(0.40, 0.60, 0.75, 0.95);
    std::printf("[ image    ] chroma prism %.4f ground %.4f\n", prism, ground);
    EXPECT_GT(prism, 2.0 * ground) << "prism " << prism << " ground " << ground;
}

} // namespace
