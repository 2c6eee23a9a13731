// One table of closed-form scenes over every solver a beauty pass can name:
// orvane, the Tiki in each of its camera-path modes, light tracing and
// bidirectional, and path guiding. Each shows the scene's shape (a Lambert
// sphere in a uniform dome has its albedo against the dome; a floor under a
// point light falls off as the cube of the cosine; a floor lit by an
// emissive panel shows albedo x form factor x the panel's own radiance) and,
// for the same camera, the same absolute brightness as orvane. One more shows
// where they part by design: orvane's paths go on through a light, the tile
// solvers' end there.
//
// Every check is held to three standard errors (from the spread of 4 x 4
// pixel blocks) plus a small allowance: 0.5 % for the filter's bending of
// the image's edges in ratios within one image, 1 % between solvers (their
// wavelength sampling and reconstruction differ in detail).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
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

LinearImage renderOn(const SolverCase& solver, SceneText scene, double parameter, const Pinhole& camera,
                     u32 samplesFactor = 1)
{
    samplesFactor *= solver.samplesFactor;
    ScratchDir dir(std::string("solvers_") + solver.name);
    RenderSetup setup;
    setup.samplesPerPixel = samplesPerPixel() * samplesFactor;
    setup.threads = 4;
    setup.outputDir = dir.path();
    const std::string text = scene(setup, camera, parameter);
    switch (solver.kind) {
    case SolverCase::Orvane:
        return renderChecked(text, dir);
    case SolverCase::Tiki:
        return renderOnTiki(solver.mode, samplesPerPixel() * samplesFactor, text, dir);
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
// The image is 64 pixels wide, so that the centre band too spans enough
// blocks for a steady error: at 32 its dozen blocks let light tracing's
// sparse splats miss the bound now and then.
TEST(ClosedFormSolvers, FloorUnderPointLightFallsOffAsCosineCubedAtOneBrightness)
{
    const Pinhole camera = floorCamera(2 * imageSize());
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

// ---- an emissive panel -----------------------------------------------------------------

// A 1 x 0.6 emissive panel, its centre at height 0.9, tilted 45 degrees to
// face both a grey Lambert floor (y = 0, y up) and the camera, which stands
// 2 before it and 1 up and looks 20 degrees down. Nothing lies behind the
// panel as the camera sees it; with `dome` a uniform dome surrounds all, and
// without `floor` the panel hangs alone.
constexpr double kPanelFloorAlbedo = 0.5;

// A panel from x0 to x1, at the place and tilt above; `flipped` turns its
// front away from the camera and the floor.
struct Panel {
    double corner[4][3];
};
Panel panelBetween(double x0, double x1, bool flipped = false)
{
    Panel p = {{{x0, 0.6879, 1.4121}, {x0, 1.1121, 0.9879}, {x1, 1.1121, 0.9879}, {x1, 0.6879, 1.4121}}};
    if (flipped)
        std::swap(p.corner[1], p.corner[3]);
    return p;
}
const Panel kPanel = panelBetween(-0.5, 0.5);

Pinhole panelCamera(int resolution)
{
    Pinhole c;
    c.resolution = resolution;
    c.focalMm = 24;
    const double rows[3][3] = {{-1, 0, 0}, {0, -0.9397, -0.342}, {0, -0.342, 0.9397}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[1] = 1.0;
    c.position[2] = -2.0;
    return c;
}

struct PanelScene {
    std::vector<Panel> panels = {kPanel};
    bool floor = true;
    bool dome = false;
};

std::string panelText(const RenderSetup& s, const Pinhole& camera, const PanelScene& scene)
{
    std::string t = header();
    t += lambertText("grey", kPanelFloorAlbedo, kPanelFloorAlbedo, kPanelFloorAlbedo);
    t += "emitter glow:\n  .color = rgba(1 1 1 1);\n  .energy = 20000;\n";
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 0 -3  -3 0 3  3 0 3  3 0 -3};\n";
    t += translated("floorXf", "floor", "grey", 0, 0, 0);
    std::vector<std::string> children = {"camXf"};
    if (scene.floor)
        children.push_back("floorXf");
    for (size_t k = 0; k < scene.panels.size(); ++k) {
        const std::string name = "panel" + std::to_string(k);
        t += "mesh " + name + ":\n  .polygons = vec4u[1]{0 1 2 3};\n  .steps[0].points = pos3f[4]{";
        for (int i = 0; i < 4; ++i) {
            const double* c = scene.panels[k].corner[i];
            t += num(c[0]) + " " + num(c[1]) + " " + num(c[2]) + (i == 3 ? "};\n" : "  ");
        }
        t += translated(name + "Xf", name, "glow", 0, 0, 0);
        children.push_back(name + "Xf");
    }
    if (scene.dome)
        t += domeText("dome", 5000.0);
    t += cameraText(camera);
    t += closingText(s, children, scene.dome ? "dome" : "");
    return t;
}

using Vec = std::array<double, 3>;
Vec minus(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a)
{
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The cosine between the panel's normal and the direction from its centre
// to a point.
double panelFacing(const double p[3])
{
    const auto& c = kPanel.corner;
    const double centre[3] = {0.5 * (c[0][0] + c[2][0]), 0.5 * (c[0][1] + c[2][1]), 0.5 * (c[0][2] + c[2][2])};
    const Vec n = unit(cross(minus(c[1], c[0]), minus(c[2], c[0])));
    return dot(n, unit(minus(p, centre)));
}

// The form factor from a floor point (normal +y) to the panel, by the
// contour integral over the panel's edges: the floor's irradiance over the
// panel's radiance, divided by pi.
double panelFormFactor(const double p[3])
{
    if (!(panelFacing(p) > 0.0))
        return 0.0; // the panel's back emits nothing
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Vec a = unit(minus(kPanel.corner[i], p));
        const Vec b = unit(minus(kPanel.corner[(i + 1) % 4], p));
        const double angle = std::acos(std::clamp(dot(a, b), -1.0, 1.0));
        sum += angle * unit(cross(a, b))[1];
    }
    return std::fabs(sum) / (2.0 * M_PI);
}

// Where the camera ray through a raster position meets the plane y = 0
// inside the floor; false when it does not.
bool floorPoint(const Pinhole& camera, double rx, double ry, double p[3])
{
    double q[3];
    camera.unproject(rx, ry, 1.0, q);
    const double dy = q[1] - camera.position[1];
    if (!(dy < 0.0))
        return false;
    const double t = -camera.position[1] / dy;
    for (int j = 0; j < 3; ++j)
        p[j] = camera.position[j] + t * (q[j] - camera.position[j]);
    return std::fabs(p[0]) < 3.0 && std::fabs(p[2]) < 3.0;
}

// Whether the camera ray through a raster position meets the panel at least
// `margin` (of its sides) inside its edges, on either side.
bool onPanel(const Pinhole& camera, double rx, double ry, double margin, const Panel& panel = kPanel)
{
    const auto& corner = panel.corner;
    double q[3];
    camera.unproject(rx, ry, 1.0, q);
    const Vec d = minus(q, camera.position);
    const Vec u = minus(corner[3], corner[0]);
    const Vec v = minus(corner[1], corner[0]);
    const Vec n = cross(u, v);
    const double t = dot(minus(corner[0], camera.position), n) / dot(d, n);
    if (!(t > 0.0))
        return false;
    const double h[3] = {camera.position[0] + t * d[0], camera.position[1] + t * d[1], camera.position[2] + t * d[2]};
    const Vec r = minus(h, corner[0]);
    const double a = dot(r, u) / dot(u, u);
    const double b = dot(r, v) / dot(v, v);
    return a > margin && a < 1.0 - margin && b > margin && b < 1.0 - margin;
}

// The mean of a pixel's values at 4 x 4 points inside it: the closed form
// taken as the pixel sees it, so that its curvature does not read as error.
template <class F>
double overPixel(int x, int y, F f)
{
    double sum = 0.0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            sum += f(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0);
    return sum / 16.0;
}

// The panel as the camera sees it shows its own radiance on every solver, and
// the floor it lights shows albedo x form factor x that radiance: in the band
// where the panel is seen face on, in the middle, and near the line where the
// floor meets the panel's plane, where the panel is seen at grazing angles
// and a light sample's density changes fastest with the point it falls on.
TEST(ClosedFormSolvers, FloorUnderAnEmissivePanelShowsItsFormFactorOfThePanelsOwnRadiance)
{
    // At 128 pixels the oblique and grazing bands span enough blocks for a
    // steady error; at 64 they spanned a dozen or two, and noise alone used
    // up to nine tenths of the tolerance.
    const Pinhole camera = panelCamera(4 * imageSize());
    const int size = camera.resolution;
    // The closed form per pixel; 0 where the pixel or a neighbour that the
    // reconstruction filter reaches is not floor in front of the panel.
    std::vector<double> form(size_t(size) * size_t(size), 0.0);
    std::vector<double> facing(size_t(size) * size_t(size), 0.0);
    double largest = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool lit = true;
            for (int j = -2; j <= 2 && lit; ++j)
                for (int i = -2; i <= 2 && lit; ++i) {
                    double p[3];
                    lit = floorPoint(camera, x + i + 0.5, y + j + 0.5, p) && panelFacing(p) > 0.0;
                }
            if (!lit)
                continue;
            const double f = overPixel(x, y, [&](double rx, double ry) {
                double p[3];
                floorPoint(camera, rx, ry, p);
                return panelFormFactor(p);
            });
            form[size_t(y) * size_t(size) + size_t(x)] = f;
            double p[3];
            floorPoint(camera, x + 0.5, y + 0.5, p);
            facing[size_t(y) * size_t(size) + size_t(x)] = panelFacing(p);
            largest = std::max(largest, f);
        }
    ASSERT_GT(largest, 0.05);
    auto formAt = [&](double rx, double ry) { return form[size_t(ry) * size_t(size) + size_t(rx)]; };
    auto facingAt = [&](double rx, double ry) { return facing[size_t(ry) * size_t(size) + size_t(rx)]; };
    Estimate orvanePanel;
    for (const SolverCase& solver : kSolvers) {
        if (solver.kind == SolverCase::Tiki && solver.mode != tv::TikiMode::Bpt)
            continue;
        SCOPED_TRACE(solver.name);
        const LinearImage image = renderOn(solver, [](const RenderSetup& s, const Pinhole& c, double) {
            return panelText(s, c, PanelScene{});
        }, 0.0, camera, 2);
        ASSERT_FALSE(image.empty());
        auto grey = [&](int x, int y) { return image.grey(x, y); };
        const Estimate panel = estimate(image, [&](double x, double y) { return onPanel(camera, x, y, 0.2); }, grey);
        ASSERT_GT(panel.pixels, 30);
        ASSERT_GT(panel.mean, 0.0);
        if (solver.kind == SolverCase::Orvane)
            orvanePanel = panel;
        else
            expectSameAsOrvane(panel, orvanePanel, "panel");
        auto band = [&](double lo, double hi) {
            return estimate(image, [&](double x, double y) {
                const double c = facingAt(x, y);
                return formAt(x, y) > 0.0 && c > lo && c <= hi;
            }, [&](int x, int y) {
                return image.grey(x, y) / (kPanelFloorAlbedo * formAt(x + 0.5, y + 0.5) * panel.mean);
            });
        };
        const struct {
            const char* name;
            double lo, hi;
        } bands[] = {{"face on", 0.8, 1.0}, {"oblique", 0.5, 0.8}, {"grazing", 0.0, 0.5}};
        for (const auto& b : bands) {
            const Estimate e = band(b.lo, b.hi);
            ASSERT_GT(e.pixels, 20) << b.name;
            // Three standard errors plus the filter's allowance.
            EXPECT_NEAR(e.mean, 1.0, 3.0 * e.error + 0.005) << b.name << ": " << e.mean << " +- " << e.error;
        }
    }
}

// A path that meets a light: orvane adds the light's emission (on its front)
// and goes on through it, so that what lies behind shows through the light;
// the tile solvers end the path there, and a light seen from its back shows
// black. Two panels hang in a uniform dome, one turned to the camera and one
// away from it; rendered again without the dome, the panels alone. The light
// behind a panel, over the dome seen beside both, is 1 on orvane and 0 on the
// tile solvers, in front and at the back.
TEST(ClosedFormSolvers, OrvaneSeesThroughALightWhereTheTileSolversEndTheirPaths)
{
    const Pinhole camera = panelCamera(2 * imageSize());
    const Panel front = panelBetween(-1.3, -0.2);
    const Panel back = panelBetween(0.2, 1.3, true);
    auto beside = [&](double x, double y) {
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i)
                if (onPanel(camera, x + i, y + j, 0.0, front) || onPanel(camera, x + i, y + j, 0.0, back))
                    return false;
        return true;
    };
    for (const SolverCase& solver : kSolvers) {
        if (solver.kind == SolverCase::Tiki && solver.mode != tv::TikiMode::Bpt)
            continue;
        SCOPED_TRACE(solver.name);
        LinearImage images[2];
        for (int dome = 0; dome < 2; ++dome) {
            // Scene text by a captureless function: the dome is the parameter.
            images[dome] = renderOn(solver, [](const RenderSetup& s, const Pinhole& c, double withDome) {
                PanelScene scene;
                scene.panels = {panelBetween(-1.3, -0.2), panelBetween(0.2, 1.3, true)};
                scene.floor = false;
                scene.dome = withDome > 0.0;
                return panelText(s, c, scene);
            }, double(dome), camera);
            ASSERT_FALSE(images[dome].empty());
        }
        const LinearImage& lit = images[1];
        const LinearImage& alone = images[0];
        const Estimate dome = estimate(lit, beside, [&](int x, int y) { return lit.grey(x, y); });
        ASSERT_GT(dome.pixels, 100);
        ASSERT_GT(dome.mean, 0.0);
        const bool through = solver.kind == SolverCase::Orvane;
        const struct {
            const char* name;
            const Panel& panel;
        } sides[] = {{"front", front}, {"back", back}};
        for (const auto& side : sides) {
            auto inside = [&](double x, double y) { return onPanel(camera, x, y, 0.2, side.panel); };
            const Estimate behind = estimate(lit, inside, [&](int x, int y) { return lit.grey(x, y) - alone.grey(x, y); });
            ASSERT_GT(behind.pixels, 30) << side.name;
            const double ratio = behind.mean / dome.mean;
            const double sigma = std::hypot(behind.error, ratio * dome.error) / dome.mean;
            EXPECT_NEAR(ratio, through ? 1.0 : 0.0, 3.0 * sigma + 0.01)
                << side.name << ": behind " << behind.mean << " +- " << behind.error << ", dome " << dome.mean;
        }
        // The panel's own light is the same on every solver: its front shows
        // it, its back nothing.
        const Estimate shown = estimate(alone, [&](double x, double y) { return onPanel(camera, x, y, 0.2, front); },
                                        [&](int x, int y) { return alone.grey(x, y); });
        const Estimate dark = estimate(alone, [&](double x, double y) { return onPanel(camera, x, y, 0.2, back); },
                                       [&](int x, int y) { return alone.grey(x, y); });
        EXPECT_GT(shown.mean, 0.0);
        EXPECT_EQ(dark.mean, 0.0);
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
// within the variance bound, |z| <= 8. The pooled variances have some 25
// effective degrees of freedom (3 renders, 25 neighbours that the
// reconstruction filter partly correlates), with which a pixel passes the
// bound by chance with a probability of about 2e-8: all 3 x 1024 comparisons
// together about once in 14,000 runs. (A bound of 6.5 gave once in 400,
// and the suite runs this test three times; the worst z seen in 96 runs of
// the small configuration was 5.1.) The mean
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
        EXPECT_LE(std::fabs(worst), 8.0) << "pixel (" << where % size_t(camera.resolution) << ", "
                                         << where / size_t(camera.resolution) << "): "
                                         << stats[m].mean[where] << " against " << reference.mean[where];
        EXPECT_LE(std::fabs(meanZ), 0.5) << "worst " << worst;
    }
}

} // namespace
