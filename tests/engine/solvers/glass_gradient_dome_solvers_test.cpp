// A smooth clear glass ball alone in a colour dome that is brighter at its
// zenith than at its horizon, seen from the side, on every solver. Every path
// from the camera is specular (reflections and refractions with their
// Fresnel weights, out to the dome), so the exact image is the sum of a few
// deterministic branches, which the test traces itself: the dome's
// brightness along each escaping direction times the product of the Fresnel
// weights on the way. A uniform dome (the furnace) would hide any fault in
// where the glass sends light; the gradient shows it. A sheet ball, a thin
// shell that light passes unbent, is held alike: on the tile solvers as a
// slab (and so is a sheet laid over glass with a depth, which they build as
// the same slab), on orvane as its one surface.
//
// The image's scale is read from the dome seen past the ball (its exact
// brightness along each camera ray is known too), so only where the light
// goes through the glass is compared: the ball's centre disc and the ring
// around it, held to three standard errors plus 2 % (the spectral
// reconstruction and the pixel filter near the silhouette).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::u32;

constexpr double kZenith = 1.0;
constexpr double kHorizon = 0.2;
constexpr int kSize = 48;

// ---- the exact image ----

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

// The colour dome's grey along the unit direction d (z up), at the default
// blend altitude of 45 degrees: the blend weight of the zenith is the
// elevation (of |z|, clamped to one radian) over a right angle.
double dome(V3 d)
{
    const double a = std::clamp(std::fabs(d.z), 0.0, 1.0);
    const double e = std::clamp(M_PI / 2.0 - std::acos(a), 0.0, 1.0);
    const double t = e / (M_PI / 2.0);
    return (1.0 - t) * kHorizon + t * kZenith;
}

// The reflectances of the two polarisations for the cosine of incidence ci
// from index n1 into n2; 1 past the critical angle. ct gets the refracted
// cosine.
void fresnelPolarised(double ci, double n1, double n2, double& ct, double& Rs, double& Rp)
{
    const double st = n1 / n2 * std::sqrt(std::max(0.0, 1.0 - ci * ci));
    if (st >= 1.0) {
        ct = 0.0;
        Rs = Rp = 1.0;
        return;
    }
    ct = std::sqrt(1.0 - st * st);
    const double rs = (n1 * ci - n2 * ct) / (n1 * ci + n2 * ct);
    const double rp = (n2 * ci - n1 * ct) / (n2 * ci + n1 * ct);
    Rs = rs * rs;
    Rp = rp * rp;
}

// The unpolarised reflectance from n1 into n2.
double fresnel(double ci, double n1, double n2, double& ct)
{
    double Rs = 0.0, Rp = 0.0;
    fresnelPolarised(ci, n1, n2, ct, Rs, Rp);
    return 0.5 * (Rs + Rp);
}

// What the ball is: solid glass, or a thin shell of its index around vacuum
// that light passes unbent, reflecting as a slab (all its inner reflections
// summed) or as its one surface.
enum class Ball { Solid, Slab, OneSurface };

// The unpolarised reflectance of a thin clear shell of index n in vacuum: a
// slab's, summed over its inner reflections for each polarisation apart,
// 2R / (1 + R), or that of its surface alone.
double shellReflectance(Ball ball, double ci, double n)
{
    double ct = 0.0, Rs = 0.0, Rp = 0.0;
    fresnelPolarised(ci, 1.0, n, ct, Rs, Rp);
    if (ball == Ball::OneSurface)
        return 0.5 * (Rs + Rp);
    return 0.5 * (2.0 * Rs / (1.0 + Rs) + 2.0 * Rp / (1.0 + Rp));
}

// The radiance arriving along the ray from o in the unit direction d, inside
// the unit ball at the origin or outside it, each branch weighted by its
// Fresnel factor, down to a negligible weight; `ior` is the index of the
// glass or of the shell.
double trace(Ball ball, double ior, V3 o, V3 d, bool inside, double weight, int depth)
{
    const double b = dot(o, d);
    const double c = dot(o, o) - 1.0;
    const double disc = b * b - c;
    double t = -1.0;
    if (disc > 0.0) {
        const double s = std::sqrt(disc);
        t = inside ? -b + s : -b - s;
        if (t < 1e-9)
            t = inside ? -1.0 : -b + s;
        if (t < 1e-9)
            t = -1.0;
    }
    if (t < 0.0)
        return inside ? 0.0 : dome(d);
    if (weight < 1e-6 || depth > 64)
        return 0.0;
    const V3 p = o + d * t;
    V3 n = unit(p);
    if (inside)
        n = n * -1.0;
    const double ci = -dot(d, n);
    const V3 r = d + n * (2.0 * ci);
    if (ball != Ball::Solid) {
        const double F = shellReflectance(ball, ci, ior);
        return F * trace(ball, ior, p, unit(r), inside, weight * F, depth + 1) +
               (1.0 - F) * trace(ball, ior, p, d, !inside, weight * (1.0 - F), depth + 1);
    }
    const double n1 = inside ? ior : 1.0, n2 = inside ? 1.0 : ior;
    double ct = 0.0;
    const double F = fresnel(ci, n1, n2, ct);
    double sum = F * trace(ball, ior, p, unit(r), inside, weight * F, depth + 1);
    if (F < 1.0) {
        const double eta = n1 / n2;
        const V3 tr = d * eta + n * (eta * ci - ct);
        sum += (1.0 - F) * trace(ball, ior, p, unit(tr), !inside, weight * (1.0 - F), depth + 1);
    }
    return sum;
}

// The camera looks along +y from 3 units away, level, raster y down the
// world's z: the dome's gradient runs across the image.
Pinhole sideCamera()
{
    Pinhole c;
    c.resolution = kSize;
    const double rows[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.rows[i][j] = rows[i][j];
    c.position[1] = -3.0;
    return c;
}

// The exact pixel, as the mean of 4 x 4 rays across it.
double exactPixel(Ball ball, double ior, const Pinhole& camera, int x, int y)
{
    const V3 o{camera.position[0], camera.position[1], camera.position[2]};
    double sum = 0.0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double p[3];
            camera.unproject(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0, 1.0, p);
            sum += trace(ball, ior, o, unit(V3{p[0], p[1], p[2]} - o), false, 1.0, 0);
        }
    return sum / 16.0;
}

// The glass of a case: its index and roughness (the nearly smooth one takes
// the microfacet lobe's way rather than the mirror's, with no visible blur).
// A sheet is a thin shell of its index rather than a solid ball; the tile
// solvers build a sheet laid over glass with a depth as the same shell, the
// glass's medium between its faces.
struct GlassCase {
    enum Kind { Solid, Sheet, SheetOverGlass };
    const char* name;
    double ior; // of the glass, or of the sheet
    double roughness;
    Kind kind = Solid;
};

std::string glassInGradientDome(const GlassCase& glass, const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    if (glass.kind == GlassCase::Solid)
        t += "dielectric glass:\n  .ior = " + num(glass.ior) + ";\n  .roughness = " + num(glass.roughness) +
             ";\n  .transmittance = rgba(1 1 1 1);\n";
    else if (glass.kind == GlassCase::Sheet)
        t += "sheet glass:\n  .ior = " + num(glass.ior) + ";\n  .roughness = " + num(glass.roughness) + ";\n";
    else
        t += "sheet cover:\n  .ior = " + num(glass.ior) + ";\n  .roughness = " + num(glass.roughness) +
             ";\ndielectric glass:\n  .ior = 1.5;\n  .roughness = 0;\n  .transmittance = rgba(1 1 1 1);\n"
             "  .layer = cover;\n";
    t += "sphere ball:\n  .radius = 1;\n";
    t += translated("ballXf", "ball", "glass", 0, 0, 0);
    t += "colorDome dome:\n  .luminance = 1000;\n  .zenith = rgba(" + num(kZenith) + " " + num(kZenith) + " " +
         num(kZenith) + " 1);\n  .horizon = rgba(" + num(kHorizon) + " " + num(kHorizon) + " " + num(kHorizon) +
         " 1);\n";
    t += cameraText(camera);
    t += closingText(s, {"ballXf", "camXf"}, "dome");
    return t;
}

// ---- the solvers ----

struct SolverCase {
    enum Kind { Orvane, Tiki, Guiding };
    const char* name;
    Kind kind;
    tv::TikiMode mode; // read for the Tiki only
};

u32 samplesPerPixel() { return smallRenders() ? 32 : 128; }

LinearImage renderOn(const SolverCase& solver, const GlassCase& glass, const Pinhole& camera)
{
    ScratchDir dir(std::string("glass_gradient_") + solver.name);
    UserFolder user;
    RenderSetup setup;
    setup.samplesPerPixel = samplesPerPixel();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = glassInGradientDome(glass, setup, camera);
    switch (solver.kind) {
    case SolverCase::Orvane:
        return renderChecked(text, dir);
    case SolverCase::Tiki:
        return renderOnTiki(solver.mode, samplesPerPixel(), text, dir);
    case SolverCase::Guiding:
        return renderChecked(withGuiding(text, 4u), dir);
    }
    return LinearImage();
}

const SolverCase kSolvers[] = {
    {"orvane", SolverCase::Orvane, tv::TikiMode::Bpt},
    {"ptdl", SolverCase::Tiki, tv::TikiMode::PtDl},
    {"bpt", SolverCase::Tiki, tv::TikiMode::Bpt},
    {"tessimar", SolverCase::Guiding, tv::TikiMode::Bpt},
};

const GlassCase kGlasses[] = {
    {"glass", 1.5, 0.0},
    {"water", 1.33, 0.0},
    {"nearlySmoothGlass", 1.5, 0.01},
};

// The shells on the tile solvers, whose sheet is a slab. Orvane's sheet
// reflects as its one surface and otherwise passes straight through; its
// material leaves out a layer over glass with a depth (that ball renders as
// the plain glass, held by the furnace tests).
const GlassCase kShells[] = {
    {"sheet", 1.51, 0.0, GlassCase::Sheet},
    {"sheetOverGlass", 1.51, 0.0, GlassCase::SheetOverGlass},
};
const GlassCase kOrvaneShells[] = {
    {"sheet", 1.51, 0.0, GlassCase::Sheet},
};

// What the case's ball is on the solver.
Ball ballOf(const SolverCase& solver, const GlassCase& glass)
{
    if (glass.kind == GlassCase::Solid)
        return Ball::Solid;
    return solver.kind == SolverCase::Orvane ? Ball::OneSurface : Ball::Slab;
}

class GlassInGradientDome : public ::testing::TestWithParam<std::tuple<SolverCase, GlassCase>> {};

TEST_P(GlassInGradientDome, ShowsTheExactImageOfItsSpecularPaths)
{
    const SolverCase& solver = std::get<0>(GetParam());
    const GlassCase& glass = std::get<1>(GetParam());
    const Pinhole camera = sideCamera();
    const LinearImage image = renderOn(solver, glass, camera);
    ASSERT_EQ(image.width, kSize);
    ASSERT_EQ(image.height, kSize);
    std::vector<double> exact(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            exact[size_t(y) * kSize + size_t(x)] =
                exactPixel(ballOf(solver, glass), glass.ior, camera, x, y);
    const auto ratio = [&](int x, int y) { return image.grey(x, y) / exact[size_t(y) * kSize + size_t(x)]; };

    const double silhouette = 1.0 / std::sqrt(8.0) * camera.pixelsPerSlope();
    const double c = 0.5 * kSize;
    const auto radius = [&](double x, double y) { return std::hypot(x - c, y - c); };
    // The scale: the rendered dome over the exact one, past the ball.
    const Estimate scale = estimate(image, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; }, ratio);
    ASSERT_GT(scale.pixels, 400);
    ASSERT_GT(scale.mean, 0.0);

    struct Band {
        const char* name;
        double from, to; // in silhouette radii
    };
    const Band bands[] = {{"centre", 0.0, 0.45}, {"ring", 0.45, 0.8}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        const Estimate e = estimate(
            image,
            [&](double x, double y) {
                const double r = radius(x, y) / silhouette;
                return r >= b.from && r < b.to;
            },
            ratio);
        ASSERT_GT(e.pixels, 30);
        const double r = e.mean / scale.mean;
        const double sigma = r * std::hypot(e.error / e.mean, scale.error / scale.mean);
        std::printf("%s, %s, %s: rendered / exact %.4f +- %.4f\n", solver.name, glass.name, b.name, r, sigma);
        EXPECT_NEAR(r, 1.0, 3.0 * sigma + 0.02);
    }
}

// The test's name of a case.
std::string caseName(const ::testing::TestParamInfo<std::tuple<SolverCase, GlassCase>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Solvers, GlassInGradientDome,
                         ::testing::Combine(::testing::ValuesIn(kSolvers), ::testing::ValuesIn(kGlasses)), caseName);
INSTANTIATE_TEST_SUITE_P(TileSolvers, GlassInGradientDome,
                         ::testing::Combine(::testing::ValuesIn(std::begin(kSolvers) + 1, std::end(kSolvers)),
                                            ::testing::ValuesIn(kShells)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(OrvaneShells, GlassInGradientDome,
                         ::testing::Combine(::testing::Values(kSolvers[0]), ::testing::ValuesIn(kOrvaneShells)),
                         caseName);

} // namespace
