// Layered materials in the white furnace on orvane: a sphere in a uniform
// dome, wearing a material that neither absorbs nor emits, shows the dome at
// its centre. A layer that loses no light on its own (a clear coat, a clear
// sheet) must not take any away from what it covers, so any lost crossing,
// mis-weighted internal reflection or wrongly absorbing layer medium shows as
// a darker disc, and light made from nothing as a brighter one.
//
// Clear glass is the hard case: the dome reaches the centre pixels through
// the ball, refracted twice and reflected inside some of the time, and a coat
// or a sheet laid on the glass is not rendered by this solver's material at
// all (the glass renders as plain glass), so it must read exactly as the
// plain glass beside it. The other cases run the layer walk itself: a sheet
// on its own, and a coat over a white diffuse base and over a white mirror.
//
// Glass left at its default transmittance (0.9 reached at a depth of 3 cm)
// is another matter: through the 2 m of the ball's centre it lets through
// 0.9^(200/3), under 0.1 %, so the centre shows little more than the
// reflection of the dome in its surface, about 4 %, with a layer on it or not.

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
    // What the physics allows the centre to lose beyond the noise: what the
    // path depth cuts off of light caught inside, plus a little for a rough
    // interface whose multiple scattering is modelled approximately.
    double loss;
};

const FurnaceCase kCases[] = {
    {"glass", "dielectric m:\n  .transmittance = rgba(1 1 1 1);\n", 0.03},
    {"coated glass", "layer coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.03},
    {"sheet over glass", "sheet coat:\ndielectric m:\n  .transmittance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.03},
    {"rough coat over rough glass",
     "layer coat:\n  .roughness = 30;\ndielectric m:\n  .roughness = 30;\n  .transmittance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.05},
    {"sheet", "sheet m:\n", 0.03},
    {"rough sheet", "sheet m:\n  .roughness = 30;\n", 0.05},
    {"coat over white diffuse",
     "layer coat:\n  .ior = 1.5;\norenNayar m:\n  .reflectance = rgba(1 1 1 1);\n  .layer = coat;\n", 0.03},
    {"rough coat over white diffuse",
     "layer coat:\n  .ior = 1.5;\n  .roughness = 30;\norenNayar m:\n  .reflectance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.05},
    {"coat over white mirror",
     "layer coat:\n  .ior = 1.5;\nconductor m:\n  .roughness = 0;\n  .reflectance = rgba(1 1 1 1);\n"
     "  .layer = coat;\n",
     0.03},
};

constexpr int kSize = 32;


SphereFigures render(const FurnaceCase& c)
{
    ScratchDir dir("layered_furnace");
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 64 : 256;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage image = renderChecked(sphereInDomeText(setup, c.materialText, "m", kSize), dir);
    EXPECT_FALSE(image.empty());
    return image.empty() ? SphereFigures{} : sphereFigures(image, kSize);
}

TEST(LayeredFurnace, LosslessLayeredMaterialsShowTheDomeOnOrvane)
{
    for (const FurnaceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SphereFigures f = render(c);
        ASSERT_GT(f.centre.pixels, 20);
        ASSERT_GT(f.dome.mean, 0.0);
        std::printf("%s: centre / dome %.4f +- %.4f\n", c.name, f.ratio(), f.sigma());
        // Never brighter than the dome beyond its noise; never darker than
        // the case's allowance.
        EXPECT_LT(f.ratio(), 1.0 + 3.0 * f.sigma() + 0.01);
        EXPECT_GT(f.ratio(), 1.0 - c.loss - 3.0 * f.sigma());
    }
}

// A layer laid on clear glass leaves orvane's glass as it was: the same
// centre as the plain glass, within the noise of the two renders.
TEST(LayeredFurnace, ALayerOnClearGlassRendersAsThePlainGlassOnOrvane)
{
    const SphereFigures plain = render(kCases[0]);
    for (const FurnaceCase* c : {&kCases[1], &kCases[2]}) {
        SCOPED_TRACE(c->name);
        const SphereFigures layered = render(*c);
        EXPECT_NEAR(layered.ratio(), plain.ratio(), 3.0 * std::hypot(layered.sigma(), plain.sigma()) + 1e-3);
    }
}

// The unpolarised reflectance of a smooth interface into index n, for the
// cosine of incidence ci; ct gets the cosine of the refracted direction.
double fresnel(double ci, double n, double& ct)
{
    const double st = std::sqrt(std::max(0.0, 1.0 - ci * ci)) / n;
    ct = std::sqrt(1.0 - st * st);
    const double rs = (ci - n * ct) / (ci + n * ct);
    const double rp = (n * ci - ct) / (n * ci + ct);
    return 0.5 * (rs * rs + rp * rp);
}

// What a smooth ball of index n and absorption sigma (per unit length) shows
// of a uniform dome along the ray of slope s from the camera: the surface's
// reflection F and the light that enters, leaving after one chord or more
// (the sphere's symmetry meets every inner reflection at the same angle):
// F + (1 - F)^2 T / (1 - F T), with T the transmittance of one chord.
double absorbingBall(double s, double n, double sigma)
{
    const double b = kSphereDistance * std::sin(std::atan(s)) / kSphereRadius; // sine of incidence
    double ct = 0.0;
    const double F = fresnel(std::sqrt(1.0 - b * b), n, ct);
    const double T = std::exp(-sigma * 2.0 * kSphereRadius * ct);
    return F + (1.0 - F) * (1.0 - F) * T / (1.0 - F * T);
}

TEST(LayeredFurnace, AbsorbingGlassShowsItsReflectionWithOrWithoutALayerOnOrvane)
{
    // The dielectric's defaults: index 1.51, transmittance 0.9 at 3 cm.
    const double n = 1.51;
    const double sigma = -std::log(0.9) / 0.03;
    const FurnaceCase cases[] = {
        {"glass", "dielectric m:\n", 0.0},
        {"coated glass", "layer coat:\ndielectric m:\n  .layer = coat;\n", 0.0},
        {"sheet over glass", "sheet coat:\ndielectric m:\n  .layer = coat;\n", 0.0},
    };
    // The mean of the closed form over the pixel centres the centre disc keeps.
    const double pixelsPerSlope = sphereCamera(kSize).pixelsPerSlope();
    const double silhouette =
        kSphereRadius / std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) * pixelsPerSlope;
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double r = std::hypot(x + 0.5 - 0.5 * kSize, y + 0.5 - 0.5 * kSize);
            if (r < 0.5 * silhouette) {
                sum += absorbingBall(r / pixelsPerSlope, n, sigma);
                ++count;
            }
        }
    const double expected = sum / count;
    ASSERT_GT(expected, 0.04);
    ASSERT_LT(expected, 0.045);
    for (const FurnaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SphereFigures f = render(c);
        ASSERT_GT(f.dome.mean, 0.0);
        std::printf("%s: centre / dome %.5f +- %.5f, closed form %.5f\n", c.name, f.ratio(), f.sigma(), expected);
        // 3 % of the value for the spectral reconstruction and the pixel
        // filter's reach across the disc's edge.
        EXPECT_NEAR(f.ratio(), expected, 3.0 * f.sigma() + 0.03 * expected);
    }
}

} // namespace
