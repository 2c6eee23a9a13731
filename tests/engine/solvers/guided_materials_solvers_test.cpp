// Path guiding prices what it samples as the material does: a sphere in a
// uniform dome, wearing a diffuse material, a glass, a coat over glass and a
// sheet over glass, shows the centre brightness (against the dome) it must.
// The layered stacks are the hard cases: their materials give several
// evaluated entries for one direction (the guided direction must be priced
// by all of them), sample discrete directions that must not be mixed with
// the guide's density, and cross into the glass (the sampled entry's
// crossing must be kept when its direction is mixed).
//
// What each case is held to: a lossless sphere in a uniform dome sends back
// exactly the dome's light, so the clear stacks must come out at 1 and the
// diffuse one at its reflectance; the rough stacks lose some light to their
// microfacets, so they are held to the Tiki's path tracer, which samples the
// same materials without guiding.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;

struct GuidedCase {
    const char* name;
    const char* materialText; // defines the material "m"
    double expected;          // centre / dome; below 0: the Tiki's figure
};

const GuidedCase kCases[] = {
    {"lambert", "lambert m:\n  .reflectance = rgba(0.5 0.5 0.5 1);\n", 0.5},
    {"glass", "dielectric m:\n  .transmittance = rgba(1 1 1 1);\n", 1.0},
    {"coated glass", "layer coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 1.0},
    {"sheet over glass", "sheet coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 1.0},
    // Discrete directions whose choice is a probability of the order of the
    // tree's density: a smooth coat's mirror over a dark base, a mirror.
    {"smooth coat over Oren-Nayar",
     "layer coat:\norenNayar m:\n  .reflectance = rgba(0.02 0.02 0.02 1);\n  .layer = coat;\n", -1.0},
    {"mirror", "conductor m:\n  .roughness = 0;\n", -1.0},
    // Rough stacks give a guided direction a reflection and a transmission
    // entry, or a coat's and a base's.
    {"rough glass", "dielectric m:\n  .roughness = 30;\n  .transmittance = rgba(1 1 1 1);\n", -1.0},
    // A glossy coat over a dark diffuse base: the coat's entry carries a
    // large share of what a direction gets.
    {"coat over Oren-Nayar",
     "layer coat:\n  .roughness = 10;\norenNayar m:\n  .reflectance = rgba(0.2 0.2 0.2 1);\n  .layer = coat;\n",
     -1.0},
    {"rough sheet over rough glass",
     "sheet coat:\n  .roughness = 30;\ndielectric m:\n  .roughness = 30;\n  .transmittance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     -1.0},
};

constexpr int kSize = 32;


enum class Solver { Guiding, Tiki };

SphereFigures render(const GuidedCase& c, Solver solver, double spp)
{
    ScratchDir dir(solver == Solver::Guiding ? "guided_materials_tessimar" : "guided_materials_tiki");
    RenderSetup setup;
    setup.samplesPerPixel = spp;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = sphereInDomeText(setup, c.materialText, "m", kSize);
    // Path guiding's level 5 is 63 samples per render pixel, 252 per camera
    // pixel; the samples limit ends it there.
    const LinearImage image = solver == Solver::Guiding
                                  ? renderChecked(withGuiding(text, 5u), dir)
                                  : renderOnTiki(ox::tovra::TikiMode::PtMis, ox::u32(spp), text, dir);
    EXPECT_FALSE(image.empty());
    return image.empty() ? SphereFigures{} : sphereFigures(image, kSize);
}

TEST(GuidedMaterials, SphereInUniformDomeShowsItsMaterialsBrightnessOnPathGuiding)
{
    const double spp = smallRenders() ? 64 : 252;
    for (const GuidedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SphereFigures guided = render(c, Solver::Guiding, spp);
        ASSERT_GT(guided.centre.pixels, 20);
        ASSERT_GT(guided.dome.mean, 0.0);
        double expected = c.expected;
        double expectedSigma = 0.0;
        if (expected < 0.0) {
            const SphereFigures tiki = render(c, Solver::Tiki, smallRenders() ? 16 : 64);
            ASSERT_GT(tiki.dome.mean, 0.0);
            expected = tiki.ratio();
            expectedSigma = tiki.sigma();
        }
        std::printf("%s: centre / dome path guiding %.4f +- %.4f, expected %.4f +- %.4f\n", c.name, guided.ratio(),
                    guided.sigma(), expected, expectedSigma);
        // Three standard errors of the difference and 1 % for the solvers'
        // differing wavelength sampling (the materials are grey, the centre
        // disc keeps clear of the silhouette's reconstruction).
        EXPECT_NEAR(guided.ratio(), expected, 3.0 * std::hypot(expectedSigma, guided.sigma()) + 0.01 * expected);
    }
}

// A clear ball before a far Lambert wall under the dome: seen through the
// ball's middle the wall keeps its brightness up to the glass's Fresnel loss,
// as through a slab of reflectance R per face: (1 - R) / (1 + R) of the wall
// and 2R / (1 + R) of the dome mirrored back, the dome being 1 / albedo as
// bright as the wall. A path that refracts into the ball on a guided vertex
// must know it is inside: refracted again as if entering at the far face, it
// leaves the ball bent away from the wall.
constexpr double kWallAlbedo = 0.8;

std::string glassBallBeforeWall(const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += "dielectric glass:\n  .ior = 1.5;\n  .roughness = 0;\n  .transmittance = rgba(1 1 1 1);\n";
    t += lambertText("grey", kWallAlbedo, kWallAlbedo, kWallAlbedo);
    t += "sphere ball:\n  .radius = " + num(kSphereRadius) + ";\n";
    t += translated("ballXf", "ball", "glass", 0, 0, 0);
    t += "mesh wall:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-200 -200 0  -200 200 0  200 200 0  200 -200 0};\n";
    t += translated("wallXf", "wall", "grey", 0, 0, 20.0);
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera);
    t += closingText(s, {"ballXf", "wallXf", "camXf"}, "dome");
    return t;
}

TEST(GuidedMaterials, WallSeenThroughAClearBallKeepsItsBrightnessOnPathGuiding)
{
    const double r = std::pow((1.5 - 1.0) / (1.5 + 1.0), 2.0);
    const double expected = (1.0 - r) / (1.0 + r) + 2.0 * r / (kWallAlbedo * (1.0 + r));
    ScratchDir dir("guided_glass_wall");
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 64 : 252;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage image = renderChecked(withGuiding(glassBallBeforeWall(setup, sphereCamera(kSize)), 5u), dir);
    ASSERT_FALSE(image.empty());
    const double c = kSize / 2.0;
    // The ball's image radius is 0.295 of the image; its middle, up to 45
    // degrees of incidence, 0.2.
    auto middle = [&](double x, double y) { return std::hypot(x - c, y - c) < 0.18 * kSize; };
    auto wall = [&](double x, double y) { return std::hypot(x - c, y - c) > 0.36 * kSize; };
    const Estimate b = estimate(image, middle, [&](int x, int y) { return image.grey(x, y); });
    const Estimate w = estimate(image, wall, [&](int x, int y) { return image.grey(x, y); });
    ASSERT_GT(w.mean, 0.0);
    const double ratio = b.mean / w.mean;
    const double sigma = ratio * std::hypot(b.error / std::max(b.mean, 1e-30), w.error / w.mean);
    std::printf("ball middle / wall on path guiding %.4f +- %.4f, expected %.4f\n", ratio, sigma, expected);
    EXPECT_NEAR(ratio, expected, 3.0 * sigma + 0.02);
}

} // namespace
