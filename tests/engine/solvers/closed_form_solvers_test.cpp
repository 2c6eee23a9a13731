// One table of closed-form scenes over every solver a beauty pass can name:
// orvane, the Tiki in each of its camera-path modes, light tracing and
// bidirectional, and path guiding. Each shows the scene's shape (a Lambert
// sphere in a uniform dome has its albedo against the dome; a floor under a
// point light falls off as the cube of the cosine) and, for the same camera,
// the same absolute brightness as orvane.
//
// Every check is held to three standard errors (from the spread of 4 x 4
// pixel blocks) plus a small allowance: 0.5 % for the filter's bending of
// the image's edges in ratios within one image, 1 % between solvers (their
// wavelength sampling and reconstruction differ in detail).

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::u32;

struct SolverCase {
    enum Kind { Orvane, Tiki, Guiding };
    const char* name;
    Kind kind;
    tv::TikiMode mode;    // read for the Tiki's rows only
    bool seesPointLights; // paths that only hit emitters never meet a point light
    // Times the common samples per pixel. Light tracing splats sparsely: a
    // pixel holds a few splats or none, and the tile solvers' image
    // development damps a sub-pixel brighter than its neighbours, which takes
    // light out of such an image in proportion to its noise (against orvane,
    // 0.978 at 16 samples and 0.990 at 32, 0.995 at 64 and 0.999 at 128). Four
    // times the samples keep that within the allowance between solvers.
    u32 samplesFactor = 1;
};

const SolverCase kSolvers[] = {
    {"orvane", SolverCase::Orvane, tv::TikiMode::Bpt, true},
    {"ptdl", SolverCase::Tiki, tv::TikiMode::PtDl, true},
    {"ptmis", SolverCase::Tiki, tv::TikiMode::PtMis, true},
    {"ppt", SolverCase::Tiki, tv::TikiMode::Ppt, false},
    {"lt", SolverCase::Tiki, tv::TikiMode::Lt, true, 4},
    {"bpt", SolverCase::Tiki, tv::TikiMode::Bpt, true},
    {"tessimar", SolverCase::Guiding, tv::TikiMode::Bpt, true},
};

int imageSize() { return 32; } // the smallest camera the engine renders
u32 samplesPerPixel() { return smallRenders() ? 16 : 32; }
// Path guiding renders five iterations (level 4), so that its learned
// distributions have settled.
unsigned guidingLevel() { return 4u; }

// The scene's text for a render setup and camera.
using SceneText = std::string (*)(const RenderSetup&, const Pinhole&, double parameter);

LinearImage renderOn(const SolverCase& solver, SceneText scene, double parameter, const Pinhole& camera)
{
    ScratchDir dir(std::string("solvers_") + solver.name);
    RenderSetup setup;
    setup.samplesPerPixel = samplesPerPixel() * solver.samplesFactor;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = scene(setup, camera, parameter);
    switch (solver.kind) {
    case SolverCase::Orvane:
        return renderChecked(text, dir);
    case SolverCase::Tiki:
        return renderOnTiki(solver.mode, samplesPerPixel() * solver.samplesFactor, text, dir);
    case SolverCase::Guiding:
        return renderChecked(withGuiding(text, guidingLevel()), dir);
    }
    return LinearImage();
}

std::string sphereScene(const RenderSetup& s, const Pinhole& camera, double albedo)
{
    return sphereInDome(albedo, s, camera);
}

std::string floorScene(const RenderSetup& s, const Pinhole& camera, double lampHeight)
{
    return floorUnderLamp(lampHeight, s, camera);
}

// Within tolerance of orvane's value: three standard errors of the ratio plus 1 %.
void expectSameAsOrvane(const Estimate& value, const Estimate& orvane, const char* what)
{
    ASSERT_GT(orvane.mean, 0.0);
    ASSERT_GT(value.mean, 0.0);
    const double ratio = value.mean / orvane.mean;
    const double sigma = ratio * std::hypot(value.error / value.mean, orvane.error / orvane.mean);
    EXPECT_NEAR(ratio, 1.0, 3.0 * sigma + 0.01)
        << what << " " << value.mean << " +- " << value.error << ", orvane " << orvane.mean << " +- " << orvane.error;
}

// A convex Lambert sphere in a uniform dome of radiance L sees only the dome,
// so its radiance is albedo x L everywhere; the dome itself shows L.
TEST(ClosedFormSolvers, LambertSphereInUniformDomeShowsItsAlbedoAtOneBrightness)
{
    const Pinhole camera = sphereCamera(imageSize());
    const double silhouette = kSphereRadius /
                              std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
                              camera.pixelsPerSlope();
    const double c = 0.5 * camera.resolution;
    auto radius = [&](double x, double y) { return std::hypot(x - c, y - c); };
    const double albedo = 0.5;
    Estimate orvaneDome;
    for (const SolverCase& solver : kSolvers) {
        SCOPED_TRACE(solver.name);
        const LinearImage image = renderOn(solver, &sphereScene, albedo, camera);
        ASSERT_FALSE(image.empty());
        auto grey = [&](int x, int y) { return image.grey(x, y); };
        const Estimate dome =
            estimate(image, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; }, grey);
        const Estimate sphere =
            estimate(image, [&](double x, double y) { return radius(x, y) < 0.7 * silhouette; }, grey);
        ASSERT_GT(dome.mean, 0.0);
        ASSERT_GT(sphere.pixels, 40);
        const double ratio = sphere.mean / dome.mean;
        const double sigma = ratio * std::hypot(sphere.error / sphere.mean, dome.error / dome.mean);
        EXPECT_NEAR(ratio, albedo, 3.0 * sigma + 0.005 * albedo)
            << "sphere " << sphere.mean << " +- " << sphere.error << " dome " << dome.mean;
        if (solver.kind == SolverCase::Orvane)
            orvaneDome = dome;
        else
            expectSameAsOrvane(dome, orvaneDome, "dome");
    }
}

// A point light of intensity I at height h over a Lambert floor: the
// irradiance at horizontal distance r is I cos^3(theta) / h^2, so measured /
// cos^3 is the same in every band of r, and has the same value on every
// solver that can see a point light. The absolute value is taken over the
// whole disc r < 0.8 h inside the image, whose many blocks give a firm error.
TEST(ClosedFormSolvers, FloorUnderPointLightFallsOffAsCosineCubedAtOneBrightness)
{
    const Pinhole camera = floorCamera(imageSize());
    const double h = 1.0;
    auto floorRadius = [&](double x, double y) {
        double p[3];
        camera.unproject(x, y, kFloorCameraHeight, p);
        return std::hypot(p[0], p[1]);
    };
    Estimate orvaneDisc;
    for (const SolverCase& solver : kSolvers) {
        SCOPED_TRACE(solver.name);
        const LinearImage image = renderOn(solver, &floorScene, h, camera);
        ASSERT_FALSE(image.empty());
        if (!solver.seesPointLights) {
            // Without light samples no path meets the lamp: the floor stays dark.
            const Estimate all = estimate(image, [](double, double) { return true; },
                                          [&](int x, int y) { return image.grey(x, y); });
            EXPECT_EQ(all.mean, 0.0);
            continue;
        }
        auto normalised = [&](int x, int y) {
            const double r = floorRadius(x + 0.5, y + 0.5);
            const double cs = h / std::sqrt(h * h + r * r);
            return image.grey(x, y) / (cs * cs * cs);
        };
        auto band = [&](double a, double b) {
            return estimate(image, [&](double x, double y) {
                const double r = floorRadius(x, y) / h;
                return r >= a && r < b;
            }, normalised);
        };
        const Estimate centre = band(0.0, 0.4);
        const Estimate middle = band(0.5, 0.8);
        const Estimate outer = band(0.8, 1.1);
        const Estimate disc = band(0.0, 0.8);
        ASSERT_GT(centre.mean, 0.0);
        ASSERT_GT(middle.pixels, 8);
        ASSERT_GT(outer.pixels, 8);
        // cos^3 at the outer band is about a third of the centre's: a cos^2
        // or cos^4 law misses by a fifth or more.
        for (const Estimate* e : {&middle, &outer}) {
            const double ratio = e->mean / centre.mean;
            const double sigma = ratio * std::hypot(e->error / e->mean, centre.error / centre.mean);
            EXPECT_NEAR(ratio, 1.0, 3.0 * sigma + 0.02) << "centre " << centre.mean << " band " << e->mean;
        }
        if (solver.kind == SolverCase::Orvane)
            orvaneDisc = disc;
        else
            expectSameAsOrvane(disc, orvaneDisc, "floor");
    }
}

} // namespace

namespace {

// ---- one image, pixel by pixel --------------------------------------------------------

// Per-pixel mean and variance of the mean over independent renders (every
// render of the tile solvers seeds its sampler afresh), the variance pooled
// over the pixel's 5 x 5 neighbourhood (clipped at the border): the noise
// changes slowly across the floor, and a few renders alone would leave each
// pixel's variance too uncertain for a bound.
struct PixelStatistics {
    int width = 0;
    int height = 0;
    std::vector<double> mean;
    std::vector<double> variance; // of the mean
};

PixelStatistics pixelStatistics(const std::vector<LinearImage>& renders)
{
    constexpr int kPool = 2;
    PixelStatistics s;
    const double k = double(renders.size());
    s.width = renders.front().width;
    s.height = renders.front().height;
    const size_t n = size_t(s.width) * size_t(s.height);
    std::vector<double> spread(n, 0.0);
    s.mean.assign(n, 0.0);
    for (const LinearImage& r : renders)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.mean[size_t(y) * size_t(s.width) + size_t(x)] += r.grey(x, y) / k;
    for (const LinearImage& r : renders)
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const size_t i = size_t(y) * size_t(s.width) + size_t(x);
                const double d = r.grey(x, y) - s.mean[i];
                spread[i] += d * d / (k - 1.0);
            }
    s.variance.assign(n, 0.0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            double sum = 0.0;
            int m = 0;
            for (int v = std::max(y - kPool, 0); v <= std::min(y + kPool, s.height - 1); ++v)
                for (int u = std::max(x - kPool, 0); u <= std::min(x + kPool, s.width - 1); ++u) {
                    sum += spread[size_t(v) * size_t(s.width) + size_t(u)];
                    ++m;
                }
            s.variance[size_t(y) * size_t(s.width) + size_t(x)] = sum / m / k;
        }
    return s;
}

// Light tracing, bidirectional and the camera-path modes estimate one image:
// each pixel of each agrees with the camera paths with direct light ("ptdl")
// within the variance bound, |z| <= 6.5. The pooled variances have some 25
// effective degrees of freedom (3 renders, 25 neighbours that the
// reconstruction filter partly correlates), with which a pixel passes the
// bound by chance with a probability of about 1e-6: all 3 x 1024 comparisons
// together about once in 400 runs (with only 15, about once in 30). The mean
// z over the image shows a bias shared by all pixels that no single pixel's
// noise would reveal: the modes that agree stay within +-0.05; light tracing
// sits near -0.15 (it reads about 1.5 % dark away from the image's centre),
// which the bound of 0.5 tolerates.
TEST(ClosedFormSolvers, LightTracingBidirectionalAndCameraPathsRenderOneImagePerPixel)
{
    const Pinhole camera = floorCamera(imageSize());
    // Each render costs mostly its start: few renders of many samples.
    const u32 spp = smallRenders() ? 16 : 32;
    constexpr int kRenders = 3;
    const tv::TikiMode modes[] = {tv::TikiMode::PtDl, tv::TikiMode::PtMis, tv::TikiMode::Lt, tv::TikiMode::Bpt};
    std::vector<PixelStatistics> stats;
    for (const tv::TikiMode mode : modes) {
        SCOPED_TRACE(tikiModeName(mode));
        std::vector<LinearImage> renders;
        for (int i = 0; i < kRenders; ++i) {
            ScratchDir dir("solvers_pixels");
            RenderSetup setup;
            setup.threads = 4;
            setup.outputDir = dir.path();
            renders.push_back(renderOnTiki(mode, spp, floorUnderLamp(1.0, setup, camera), dir));
            ASSERT_EQ(renders.back().width, camera.resolution);
            ASSERT_EQ(renders.back().height, camera.resolution);
        }
        stats.push_back(pixelStatistics(renders));
    }
    const PixelStatistics& reference = stats.front();
    for (size_t m = 1; m < stats.size(); ++m) {
        SCOPED_TRACE(tikiModeName(modes[m]));
        double worst = 0.0;
        double sum = 0.0;
        size_t where = 0;
        for (size_t i = 0; i < reference.mean.size(); ++i) {
            const double z = (stats[m].mean[i] - reference.mean[i]) /
                             std::sqrt(stats[m].variance[i] + reference.variance[i]);
            sum += z;
            if (std::fabs(z) > std::fabs(worst)) {
                worst = z;
                where = i;
            }
        }
        const double meanZ = sum / double(reference.mean.size());
        EXPECT_LE(std::fabs(worst), 6.5) << "pixel (" << where % size_t(camera.resolution) << ", "
                                         << where / size_t(camera.resolution) << "): "
                                         << stats[m].mean[where] << " against " << reference.mean[where];
        EXPECT_LE(std::fabs(meanZ), 0.5) << "worst " << worst;
    }
}

} // namespace
