// A clear glass ball on the Tiki, in front of a far Lambert wall under a
// uniform dome: seen through the ball, the wall keeps its brightness up to
// the glass's Fresnel loss, in every mode that starts paths at the camera.
// (A path leaving the glass must not stay "in" it: the glass's priority
// would then hide the wall, and the ball would come out black.)

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::u32;

constexpr double kAlbedo = 0.8;
constexpr double kWallDistance = 20.0; // far enough that the ball hides almost none of the wall's sky

std::string glassBallBeforeWall(double ior, const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += "dielectric glass:\n  .ior = " + num(ior) + ";\n  .roughness = 0;\n  .transmittance = rgba(1 1 1 1);\n";
    t += lambertText("grey", kAlbedo, kAlbedo, kAlbedo);
    t += "sphere ball:\n  .radius = " + num(kSphereRadius) + ";\n";
    t += translated("ballXf", "ball", "glass", 0, 0, 0);
    t += "mesh wall:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-200 -200 0  -200 200 0  200 200 0  200 -200 0};\n";
    t += translated("wallXf", "wall", "grey", 0, 0, kWallDistance);
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera);
    t += closingText(s, {"ballXf", "wallXf", "camXf"}, "dome");
    return t;
}

// The fraction of the wall's brightness seen through the middle of the
// ball, as through a slab of reflectance R = ((n - 1) / (n + 1))^2 per face:
// the wall's light through both faces and its inner echoes, (1 - R) / (1 + R),
// and the dome behind the camera mirrored back by the faces, 2R / (1 + R),
// the dome being 1 / albedo as bright as the wall. Up to 45 degrees of
// incidence, which the middle region keeps to, R at index 1.5 stays within
// 0.037 to 0.05: the ratio within 0.006 of its value at normal incidence.
double throughBall(double ior)
{
    const double r = std::pow((ior - 1.0) / (ior + 1.0), 2.0);
    return (1.0 - r) / (1.0 + r) + 2.0 * r / (kAlbedo * (1.0 + r));
}

TEST(TikiGlass, WallSeenThroughClearBallKeepsItsBrightness)
{
    // At 64 pixels the ball's middle spans some 40 of the 4 x 4 blocks whose
    // spread gives the error; at 32 it spanned a dozen, too few for that error
    // to bound the glass's noise steadily (about 1 run in 200 missed).
    constexpr int kSize = 64;
    const tv::TikiMode modes[] = {tv::TikiMode::PtDl, tv::TikiMode::PtMis, tv::TikiMode::Ppt, tv::TikiMode::Bpt};
    const double iors[] = {1.0, 1.5};
    const u32 spp = smallRenders() ? 8 : 16;
    const double c = kSize / 2.0;
    // The ball's image radius is 0.295 of the image; its middle, up to 45
    // degrees of incidence, 0.2.
    auto middle = [&](double x, double y) { return std::hypot(x - c, y - c) < 0.18 * kSize; };
    auto wall = [&](double x, double y) { return std::hypot(x - c, y - c) > 0.36 * kSize; };
    for (const double ior : iors)
        for (const tv::TikiMode mode : modes) {
            SCOPED_TRACE(std::string(tikiModeName(mode)) + " index " + num(ior));
            ScratchDir dir("tiki_glass");
            RenderSetup s;
            s.threads = 4;
            s.outputDir = dir.path();
            const LinearImage image = renderOnTiki(mode, spp, glassBallBeforeWall(ior, s, sphereCamera(kSize)), dir);
            ASSERT_FALSE(image.empty());
            const Estimate b = estimate(image, middle, [&](int x, int y) { return image.grey(x, y); });
            const Estimate w = estimate(image, wall, [&](int x, int y) { return image.grey(x, y); });
            ASSERT_GT(w.mean, 0.0);
            const double ratio = b.mean / w.mean;
            const double sigma = ratio * std::hypot(b.error / std::max(b.mean, 1e-30), w.error / w.mean);
            EXPECT_NEAR(ratio, throughBall(ior), 3.0 * sigma + 0.02)
                << "ball " << b.mean << " +- " << b.error << " wall " << w.mean << " +- " << w.error;
        }
}

} // namespace
