// Coated materials in the white furnace on the Tiki and on path guiding: a
// sphere in a uniform dome, wearing a material that neither absorbs nor
// emits, shows the dome at its centre. These solvers shade a layered material
// through its own walk, so a coat that drops the light its underside sends
// back to the base (the share of a diffuse base's light that the coat
// reflects inward, about 9 % at index 1.5) shows as a darker disc; light made
// from nothing as a brighter one. The white base alone is the reference: the
// coat is lossless, so it must not take anything from what it covers. Clear
// glass under a coat or a sheet shows the dome too, less what the path depth
// cuts off of the light caught inside the ball.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;

struct FurnaceCase {
    const char* name;
    const char* materialText; // defines the material "m"
    // What the centre may lose beyond the noise: a rough coat's microfacets
    // are modelled with an approximate multiple scattering.
    double loss;
};

const FurnaceCase kCases[] = {
    {"white diffuse", "orenNayar m:\n  .reflectance = rgba(1 1 1 1);\n", 0.02},
    {"coat over white diffuse",
     "layer coat:\n  .ior = 1.5;\norenNayar m:\n  .reflectance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.02},
    {"rough coat over white diffuse",
     "layer coat:\n  .ior = 1.5;\n  .roughness = 30;\norenNayar m:\n  .reflectance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.05},
    {"coat over white mirror",
     "layer coat:\n  .ior = 1.5;\nconductor m:\n  .roughness = 0;\n  .reflectance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.02},
    // Glass with a layer on it: a stack of two interfaces with the glass's
    // depth under the coat. Light the coat's underside sends back into the
    // layer leaves it diffusely instead of being lost.
    {"coated glass", "layer coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.03},
    {"sheet over glass", "sheet coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.03},
    {"rough sheet over rough glass",
     "sheet coat:\n  .roughness = 30;\ndielectric m:\n  .roughness = 30;\n  .transmittance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.08},
};

enum class Solver { TikiBidirectional, TikiPathTracer, Guiding };

const char* solverName(Solver s)
{
    switch (s) {
    case Solver::TikiBidirectional:
        return "Tiki bidirectional";
    case Solver::TikiPathTracer:
        return "Tiki path tracer";
    case Solver::Guiding:
        return "path guiding";
    }
    return "?";
}

constexpr int kSize = 32;


SphereFigures render(const FurnaceCase& c, Solver solver)
{
    ScratchDir dir("layered_furnace_solvers");
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 16 : 64;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = sphereInDomeText(setup, c.materialText, "m", kSize);
    LinearImage image;
    switch (solver) {
    case Solver::TikiBidirectional:
        image = renderOnTiki(ox::tovra::TikiMode::Bpt, ox::u32(setup.samplesPerPixel), text, dir);
        break;
    case Solver::TikiPathTracer:
        image = renderOnTiki(ox::tovra::TikiMode::PtMis, ox::u32(setup.samplesPerPixel), text, dir);
        break;
    case Solver::Guiding:
        // Level 4 is 31 samples per render pixel, 124 per camera pixel.
        image = renderChecked(withGuiding(text, smallRenders() ? 3u : 4u), dir);
        break;
    }
    EXPECT_FALSE(image.empty());
    return image.empty() ? SphereFigures{} : sphereFigures(image, kSize);
}

// Each solver a test of its own, so that they render side by side.
class LayeredFurnaceSolvers : public ::testing::TestWithParam<Solver> {};

TEST_P(LayeredFurnaceSolvers, LosslessCoatsShowTheDome)
{
    const Solver solver = GetParam();
    for (const FurnaceCase& c : kCases) {
        SCOPED_TRACE(std::string(solverName(solver)) + ": " + c.name);
        const SphereFigures f = render(c, solver);
        ASSERT_GT(f.centre.pixels, 20);
        ASSERT_GT(f.dome.mean, 0.0);
        std::printf("%s, %s: centre / dome %.4f +- %.4f\n", solverName(solver), c.name, f.ratio(), f.sigma());
        EXPECT_LT(f.ratio(), 1.0 + 3.0 * f.sigma() + 0.01);
        EXPECT_GT(f.ratio(), 1.0 - c.loss - 3.0 * f.sigma());
    }
}

INSTANTIATE_TEST_SUITE_P(TheTikiAndPathGuiding, LayeredFurnaceSolvers,
                         ::testing::Values(Solver::TikiBidirectional, Solver::TikiPathTracer, Solver::Guiding));

} // namespace
