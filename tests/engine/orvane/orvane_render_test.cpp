// Whole orvane renders against closed forms: a convex Lambert sphere in a
// uniform dome shows its albedo against the background; a Lambert plane under
// a point light falls off as the cube of the cosine; a pinhole camera puts
// world points on the pixels its projection predicts; an empty scene shows a
// flat dome; one-thread renders repeat to the bit (also when no image is
// handed out while rendering) and doubling the ISO doubles the linear image; the Cornell box renders on 16 workers with its red wall on
// the left and its green wall on the right, and its region means agree within
// noise at every sample count; the auxiliary passes (depth,
// normal, object and material colours, alpha, UV) hold the values the
// geometry gives. The scenes are checked to load and build before any of
// them is rendered.
//
// Ratios of pixels are compared, so the absolute exposure scale cancels.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/scene/engine_scene.h"
#include "closed_form_scenes.h"

namespace {

using namespace orvane_render_test;
namespace tv = ox::tovra;
using ox::u32;
using ox::u64;

// ---- the scenes -------------------------------------------------------------------

int imageSize() { return smallRenders() ? 32 : 48; }
double samples() { return smallRenders() ? 16 : 32; }

// A Lambert sphere of radius 1 at the origin, seen from 3 units along -z, in
// a uniform dome.

// A Lambert floor (z = 0, facing +z) under a point light at height h on the
// camera's axis; the camera looks straight down from height 2 and sees
// 1.2 units to each side. No environment.

// Black spheres placed so that their centres project to chosen raster
// positions (fractions of the image size) at chosen depths, in a dome, seen
// by a camera at the origin looking along +z.
struct Marker {
    double fx, fy; // raster position / image size
    double depth;
};
const Marker kMarkers[] = {
    {0.26, 0.64, 4.0},
    {0.74, 0.19, 4.0},
    {0.835, 0.80, 6.0},
    {0.5, 0.5, 5.0},
    {0.12, 0.12, 3.0},
};

Pinhole markerCamera()
{
    Pinhole c;
    c.resolution = imageSize();
    return c;
}

// A marker's radius: 0.9 pixel on the film.
double markerRadius(const Pinhole& c, double depth) { return 0.9 * depth / c.pixelsPerSlope(); }

std::string markersInDome(const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("black", 0, 0, 0);
    std::vector<std::string> children;
    int i = 0;
    for (const Marker& m : kMarkers) {
        double p[3];
        camera.unproject(m.fx * camera.resolution, m.fy * camera.resolution, m.depth, p);
        const std::string name = "marker" + std::to_string(i++);
        t += "sphere " + name + ":\n  .radius = " + num(markerRadius(camera, m.depth)) + ";\n";
        t += translated(name + "Xf", name, "black", p[0], p[1], p[2]);
        children.push_back(name + "Xf");
    }
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera);
    children.push_back("camXf");
    t += closingText(s, children, "dome");
    return t;
}

std::string emptyDome(const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera);
    t += closingText(s, {"camXf"}, "dome");
    return t;
}

// Everything at once, for the repeatability checks: a sphere resting on the
// floor under the lamp, in the dome.
std::string mixedScene(const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += lambertText("red", 0.7, 0.2, 0.1);
    t += floorText();
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "sphere ball:\n  .radius = 0.4;\n";
    t += translated("ballXf", "ball", "red", 0.3, -0.2, 0.4);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", -0.5, 0.4, 1.2);
    t += domeText("dome", 300);
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "ballXf", "lampXf", "camXf"}, "dome");
    return t;
}

// The Cornell box of the examples folder, its size, samples, workers and
// outputs set for a test render.
const std::string kCornellPath = std::string(TOVRA_TEST_DATA_DIR) + "/../../examples/cornell.kfa";

bool setCornell(sdk::Scene& scene, int size, double spp, int threads)
{
    sdk::Node pass = scene.beautyPass();
    sdk::Node settings = scene.settings(true);
    sdk::Node camera = scene.camera();
    if (!pass || !settings || !camera)
        return false;
    bool ok = pass[String("samplesLimit")].set(spp / 1000.0 + 1e-9);
    // Nothing may be written next to the example scene.
    ok = pass[String("saveImage")].set(ox::i64(-1)) && ok;
    ok = pass[String("saveKfi")].set(ox::i64(-1)) && ok;
    ok = pass[String("resume")].set(String("disabled")) && ok;
    ok = pass[String("denoiseImage")].set(String("never")) && ok;
    ok = settings[String("threads")].set(ox::i64(threads)) && ok;
    ok = settings[String("useGpu")].set(false) && ok;
    ok = camera[String("resolution")].set(ox::math::VecT<2, double>(size, size)) && ok;
    return ok;
}

// ---- image measures ------------------------------------------------------------------

// Mean grey of the pixels whose centres satisfy the predicate.
template <class Keep>
double meanWhere(const LinearImage& image, Keep keep, int* count = nullptr)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (keep(x + 0.5, y + 0.5)) {
                sum += image.grey(x, y);
                ++n;
            }
    if (count)
        *count = n;
    return n > 0 ? sum / n : 0.0;
}

// The largest relative deviation seen and where.
struct Worst {
    double deviation = 0;
    int x = -1;
    int y = -1;
    void add(double d, int px, int py)
    {
        if (std::fabs(d) > deviation) {
            deviation = std::fabs(d);
            x = px;
            y = py;
        }
    }
    std::string where() const { return "at " + std::to_string(x) + " " + std::to_string(y); }
};

bool allFinite(const LinearImage& image)
{
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](float v) { return std::isfinite(v); });
}

// Renders the text and checks the render went through cleanly.
LinearImage render(const std::string& text, const ScratchDir& dir)
{
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.loaded) << text;
    EXPECT_TRUE(info.started) << joined(info.errors);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.written) << joined(info.errors);
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
    EXPECT_FALSE(image.empty());
    if (!image.empty()) {
        EXPECT_EQ(image.width, imageSize());
        EXPECT_EQ(image.height, imageSize());
        EXPECT_TRUE(allFinite(image));
    }
    return image;
}

// ---- before rendering: the scenes build ------------------------------------------------

struct Built {
    explicit Built(const std::string& text)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        parsed = scene.parse(String(text.c_str()));
        if (!parsed)
            return;
        s.setScene(scene);
        prepared = s.prepare(1, true);
        tv::UpdateFlags flags;
        flags.geometry = 1;
        bool changed = false;
        built = prepared && s.prepareWorld(flags, changed);
    }
    u64 placed() const
    {
        u64 n = 0;
        for (u64 i = 0; i < s.instances.size(); ++i)
            n += s.instances[i] != nullptr ? 1 : 0;
        return n;
    }
    sdk::Scene scene;
    tv::EngineScene s;
    bool parsed = false;
    bool prepared = false;
    bool built = false;
};

TEST(OrvaneRenderScenes, TextsLoadPrepareAndBuild)
{
    ScratchDir dir("scenes");
    RenderSetup setup;
    setup.outputDir = dir.path();
    struct Case {
        const char* name;
        std::string text;
        Pinhole camera;
        u64 sampledLights;
        u64 minPlaced; // placed instances: the surfaces at least
    };
    const Case cases[] = {
        {"sphere", sphereInDome(0.5, setup, sphereCamera(imageSize())), sphereCamera(imageSize()), 0, 1},
        {"floor", floorUnderLamp(1.0, setup, floorCamera(imageSize())), floorCamera(imageSize()), 1, 1},
        {"markers", markersInDome(setup, markerCamera()), markerCamera(), 0, 5},
        {"empty", emptyDome(setup, markerCamera()), markerCamera(), 0, 0},
        {"mixed", mixedScene(setup, floorCamera(imageSize())), floorCamera(imageSize()), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.text);
        ASSERT_TRUE(b.parsed) << c.text;
        ASSERT_TRUE(b.prepared);
        ASSERT_TRUE(b.built);
        ASSERT_NE(b.s.camera, nullptr);
        EXPECT_EQ(b.s.camera->sensor().resolution.x, u32(c.camera.resolution));
        EXPECT_EQ(b.s.camera->sensor().resolution.y, u32(c.camera.resolution));
        EXPECT_GE(b.placed(), c.minPlaced);
        EXPECT_EQ(b.s.worldData.sampledLights.size(), c.sampledLights);

        // The pass reads as the tests mean it.
        sdk::Node pass = b.scene.beautyPass();
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass[String("outputDepth")].asUInt(true), 32u);
        EXPECT_EQ(pass[String("saveKfi")].asInt(true), -1);
        EXPECT_EQ(std::string(pass[String("resume")].asString(true).buf()), "disabled");
        EXPECT_NEAR(pass[String("samplesLimit")].asReal(true) * 1000.0, setup.samplesPerPixel, 1e-5);

        // The camera projects as the tests' pinhole formula says, within a
        // hundredth of a pixel, for points spread over the frame.
        const double fractions[][2] = {{0.5, 0.5}, {0.1, 0.2}, {0.9, 0.3}, {0.25, 0.85}, {0.7, 0.95}};
        for (const auto& f : fractions) {
            double p[3];
            c.camera.unproject(f[0] * c.camera.resolution, f[1] * c.camera.resolution, 1.5, p);
            double distance = 0;
            ox::math::Vec2f raster;
            ASSERT_TRUE(b.s.camera->worldToRasterOnSensor(distance, raster, ox::math::Vec3d{p[0], p[1], p[2]}));
            EXPECT_NEAR(raster.x, f[0] * c.camera.resolution, 0.01) << f[0] << " " << f[1];
            EXPECT_NEAR(raster.y, f[1] * c.camera.resolution, 0.01) << f[0] << " " << f[1];
        }
    }
}

TEST(OrvaneRenderScenes, CornellBoxExampleLoadsWithTheTestSettings)
{
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.read(String(kCornellPath.c_str()))) << kCornellPath;
    ASSERT_TRUE(setCornell(scene, 64, 16, 16));
    EXPECT_EQ(scene.settings(true)[String("threads")].asInt(true), 16);
    EXPECT_EQ(scene.beautyPass()[String("saveImage")].asInt(true), -1);
}

// ---- closed forms ------------------------------------------------------------------------

// A convex Lambert sphere in a uniform dome of radiance L sees only the dome,
// so its radiance is albedo x L everywhere: interior pixels over background
// pixels give the albedo.
TEST(OrvaneRender, LambertSphereInUniformDomeShowsItsAlbedo)
{
    const Pinhole camera = sphereCamera(imageSize());
    // Projected radius of the sphere's silhouette, in pixels.
    const double silhouette = kSphereRadius /
                              std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
                              camera.pixelsPerSlope();
    const double cx = 0.5 * camera.resolution;
    const double cy = 0.5 * camera.resolution;
    auto radius = [&](double x, double y) { return std::hypot(x - cx, y - cy); };

    for (const double albedo : {0.25, 0.5, 0.9}) {
        SCOPED_TRACE(albedo);
        ScratchDir dir("sphere");
        RenderSetup setup;
        setup.samplesPerPixel = samples();
        setup.threads = 4;
        setup.outputDir = dir.path();
        const LinearImage image = render(sphereInDome(albedo, setup, camera), dir);
        ASSERT_FALSE(image.empty());

        int inside = 0;
        int outside = 0;
        const double sphere = meanWhere(image, [&](double x, double y) { return radius(x, y) < 0.7 * silhouette; },
                                        &inside);
        const double background = meanWhere(
            image, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; }, &outside);
        ASSERT_GT(inside, 100);
        ASSERT_GT(outside, 300);
        ASSERT_GT(background, 0.0);
        EXPECT_NEAR(sphere / background, albedo, 0.01 * albedo)
            << "sphere " << sphere << " background " << background;

        // Every interior pixel on its own is within a few percent: the
        // radiance is the same everywhere, only the share of a pixel's
        // samples in each of its quarter cells varies (see the empty scene).
        Worst worst;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (radius(x + 0.5, y + 0.5) < 0.7 * silhouette)
                    worst.add(image.grey(x, y) / background / albedo - 1.0, x, y);
        EXPECT_LE(worst.deviation, 0.05) << worst.where();
    }
}

// A point light of intensity I at height h over a Lambert plane: the
// irradiance at horizontal distance r is I cos^3(theta) / h^2 with
// cos(theta) = h / sqrt(h^2 + r^2). The camera's pixel values follow the
// radiance, so measured / cos^3 is the same in every band of r. The lamp
// stays high enough over the pixel grid that the pixel footprint and the
// reconstruction filter bend the peak by well under a percent.
TEST(OrvaneRender, PlaneUnderPointLightFallsOffAsCosineCubed)
{
    const Pinhole camera = floorCamera(imageSize());
    for (const double h : {1.0, 0.8}) {
        SCOPED_TRACE(h);
        ScratchDir dir("floor");
        RenderSetup setup;
        setup.samplesPerPixel = samples();
        setup.threads = 4;
        setup.outputDir = dir.path();
        const LinearImage image = render(floorUnderLamp(h, setup, camera), dir);
        ASSERT_FALSE(image.empty());

        // Floor distance from the lamp's foot for a raster position.
        auto floorRadius = [&](double x, double y) {
            double p[3];
            camera.unproject(x, y, kFloorCameraHeight, p);
            return std::hypot(p[0], p[1]);
        };
        auto cosine = [&](double r) { return h / std::sqrt(h * h + r * r); };
        // Mean of measured / cos^3 over the pixels with r / h in [a, b).
        auto band = [&](double a, double b, int& n) {
            double sum = 0;
            n = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const double r = floorRadius(x + 0.5, y + 0.5);
                    if (r / h < a || r / h >= b)
                        continue;
                    const double c = cosine(r);
                    sum += image.grey(x, y) / (c * c * c);
                    ++n;
                }
            return n > 0 ? sum / n : 0.0;
        };
        int n0 = 0;
        int n1 = 0;
        int n2 = 0;
        const double centre = band(0.0, 0.3, n0);
        const double middle = band(0.5, 0.6, n1);
        const double outer = band(1.0, 1.1, n2);
        ASSERT_GT(n0, 3);
        ASSERT_GT(n1, 8);
        ASSERT_GT(n2, 8);
        ASSERT_GT(centre, 0.0);
        // cos^3 at the outer band is about 0.33 of the centre: a cos^2 or
        // cos^4 law misses by a third.
        EXPECT_NEAR(middle / centre, 1.0, 0.02) << "centre " << centre << " middle " << middle;
        EXPECT_NEAR(outer / centre, 1.0, 0.02) << "centre " << centre << " outer " << outer;
    }
}

// A square Lambertian panel (side 1, facing down at height 1) over the
// Lambert floor: the floor under its centre reflects rho x F of the panel's
// radiance, F the view factor of the square from each point, averaged here
// over the pixels measured. The floor is lit both by light samples and by
// paths that hit the panel, so a fault in either weight of the light's
// multiple importance sampling shows here.
TEST(OrvaneRender, FloorUnderAreaLightReflectsItsViewFactor)
{
    const Pinhole down = ceilingPanelFloorCamera(imageSize());
    const Pinhole up = ceilingPanelCamera(imageSize());
    ScratchDir dir("panel");
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage floor = render(floorUnderCeilingPanel(setup, down), dir);
    const LinearImage panel = render(floorUnderCeilingPanel(setup, up), dir);
    ASSERT_FALSE(floor.empty());
    ASSERT_FALSE(panel.empty());
    const int c = imageSize() / 2;
    auto near = [&](double x, double y) { return std::fabs(x - c) < 4 && std::fabs(y - c) < 4; };
    const double expected = kCeilingPanelFloorAlbedo * ceilingPanelViewFactorOver(down, near);
    const double f = meanWhere(floor, near);
    const double p = meanWhere(panel, near);
    ASSERT_GT(p, 0.0);
    EXPECT_NEAR(f / p, expected, 0.02 * expected) << "floor " << f << " panel " << p << " expected " << expected;
}

// Shadow rays go on through surfaces that cast no shadow: sheets between the
// panel and the floor that cast no shadow and show to no camera or indirect
// ray leave the floor's light as it is (a shadow ray continued from the wrong
// side of a sheet would meet it again and again, and stop); the same sheets
// casting their shadow, and met by indirect rays, leave the floor dark.
TEST(OrvaneRender, ShadowRaysPassThroughSurfacesThatCastNoShadow)
{
    auto scene = [&](const RenderSetup& s, const Pinhole& camera, int sheet) {
        std::string t = header();
        t += lambertText("white", 0.8, 0.8, 0.8);
        t += floorText();
        t += translated("floorXf", "floor", "white", 0, 0, 0);
        t += "areaLight panel:\n  .sizeX = 1;\n  .sizeY = 1;\n  .intensity = 100;\n";
        t += "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 1 1);\n"
             "  .children[0] = panel;\n";
        std::vector<std::string> children = {"floorXf", "panelXf", "camXf"};
        if (sheet != 0) {
            // Two sheets of the floor's size, stacked: the shadow ray passes
            // both (or stops at the first).
            const std::string casts = sheet == 2 ? "true" : "false";
            t += "renderFlags sheetFlags:\n  .visibleToCamera = false;\n  .visibleToIndirect = " + casts +
                 ";\n  .castShadows = " + casts + ";\n";
            t += "mesh sheet:\n  .polygons = vec4u[1]{0 1 2 3};\n"
                 "  .steps[0].points = pos3f[4]{-3 -3 0.7  3 -3 0.7  3 3 0.7  -3 3 0.7};\n";
            t += "mesh sheet2:\n  .polygons = vec4u[1]{0 1 2 3};\n"
                 "  .steps[0].points = pos3f[4]{-3 -3 0.8  3 -3 0.8  3 3 0.8  -3 3 0.8};\n";
            t += "xform sheetXf:\n  .material = white;\n  .renderFlags = sheetFlags;\n"
                 "  .children[0] = sheet;\n  .children[1] = sheet2;\n";
            children.push_back("sheetXf");
        }
        t += cameraText(camera);
        t += closingText(s, children, "");
        return t;
    };
    Pinhole down = floorCamera(imageSize());
    down.position[2] = 0.5;
    ScratchDir dir("sheet");
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const int c = imageSize() / 2;
    double means[3];
    for (int sheet = 0; sheet < 3; ++sheet) {
        const LinearImage image = render(scene(setup, down, sheet), dir);
        ASSERT_FALSE(image.empty()) << sheet;
        means[sheet] =
            meanWhere(image, [&](double x, double y) { return std::fabs(x - c) < 4 && std::fabs(y - c) < 4; });
    }
    ASSERT_GT(means[0], 0.0);
    EXPECT_NEAR(means[1] / means[0], 1.0, 0.03) << means[1] << " " << means[0];
    EXPECT_LT(means[2], 0.02 * means[0]) << means[2];
}

// Auxiliary passes of a render: the albedo pass shows the floor's
// reflectance where the camera sees the floor, and the depth pass is a flat
// grey there (the floor is seen straight down, all at one distance up to the
// slope of the view).
TEST(OrvaneRender, AuxiliaryPassesAreWrittenWithTheirValues)
{
    const Pinhole camera = floorCamera(imageSize());
    ScratchDir dir("passes");
    RenderSetup setup;
    setup.samplesPerPixel = 8;
    setup.threads = 4;
    setup.outputDir = dir.path();
    std::string text = floorUnderLamp(1.0, setup, camera);
    text += "albedoPass albedo1:\n  .outputExt = \".exr\";\n  .outputDepth = 32u;\n  .colorSpace = \"linear\";\n";
    text += "settings settings1:\n  .extraPasses[0] = albedo1;\n";
    const LinearImage beauty = render(text, dir);
    ASSERT_FALSE(beauty.empty());
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        written.push_back(entry.path().filename().string());
    std::string albedoFile;
    for (const std::string& name : written)
        if (name.find("albedo") != std::string::npos)
            albedoFile = dir.file(name);
    ASSERT_FALSE(albedoFile.empty()) << joined(written);
    const LinearImage albedo = readImage(albedoFile);
    ASSERT_EQ(albedo.width, imageSize());
    // Every pixel sees the floor (grey 0.8 as linear RGB).
    const double mean = meanWhere(albedo, [](double, double) { return true; });
    EXPECT_NEAR(mean, 0.8, 0.02);
}

// Black spheres of 1.8 pixels' diameter in a bright dome: the centroid of
// each dark spot is where the pinhole projection puts the sphere's centre.
TEST(OrvaneRender, PinholeProjectsWorldPointsOntoPredictedPixels)
{
    const Pinhole camera = markerCamera();
    ScratchDir dir("markers");
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage image = render(markersInDome(setup, camera), dir);
    ASSERT_FALSE(image.empty());

    std::vector<double> values;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            values.push_back(image.grey(x, y));
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    const double background = values[values.size() / 2];
    ASSERT_GT(background, 0.0);

    for (const Marker& m : kMarkers) {
        const double ex = m.fx * camera.resolution;
        const double ey = m.fy * camera.resolution;
        SCOPED_TRACE(testing::Message() << "expected at " << ex << " " << ey);
        double sum = 0;
        double sx = 0;
        double sy = 0;
        const int x0 = int(std::floor(ex)) - 4;
        const int y0 = int(std::floor(ey)) - 4;
        for (int y = std::max(y0, 0); y < std::min(y0 + 9, image.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + 9, image.width); ++x) {
                const double w = std::max(0.0, 1.0 - image.grey(x, y) / background);
                sum += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        // The spot's darkness adds up to about its area, pi 0.9^2 pixels.
        ASSERT_GT(sum, 1.0);
        EXPECT_LT(sum, 4.5);
        EXPECT_NEAR(sx / sum, ex, 0.25);
        EXPECT_NEAR(sy / sum, ey, 0.25);
    }
}

// Without geometry every camera ray sees the same uniform dome, with the
// lens's natural fall-off compensated: the image is flat. Single pixels
// spread by a few percent because each quarter-pixel cell takes its
// brightness from its own share of the pixel's samples (a scrambled
// base-3 sequence splits 16 or 32 samples unevenly between the two rows of
// cells); blocks of 4 x 4 pixels average that out to about a percent.
TEST(OrvaneRender, EmptySceneShowsTheUniformDomeInEveryPixel)
{
    const Pinhole camera = markerCamera();
    ScratchDir dir("empty");
    RenderSetup setup;
    setup.samplesPerPixel = samples();
    setup.threads = 4;
    setup.outputDir = dir.path();
    const LinearImage image = render(emptyDome(setup, camera), dir);
    ASSERT_FALSE(image.empty());
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        double mean = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                mean += image.at(x, y)[c];
        mean /= double(image.width) * image.height;
        ASSERT_GT(mean, 0.0);
        Worst pixel;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                pixel.add(image.at(x, y)[c] / mean - 1.0, x, y);
        EXPECT_LE(pixel.deviation, 0.05) << pixel.where();
        Worst block;
        for (int by = 0; by + 4 <= image.height; by += 4)
            for (int bx = 0; bx + 4 <= image.width; bx += 4) {
                double sum = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x)
                        sum += image.at(x, y)[c];
                block.add(sum / 16.0 / mean - 1.0, bx, by);
            }
        // Each pixel also takes its own few wavelength sets, so a channel
        // carries colour noise that shrinks with the samples a block holds.
        EXPECT_LE(block.deviation, 0.01 * std::sqrt(32.0 / samples())) << "block " << block.where();
    }
}

// ---- auxiliary pass values ---------------------------------------------------------------------

// A pass node written as a linear 32-bit EXR.
std::string passNodeText(const std::string& type, const std::string& name)
{
    return type + " " + name +
           ":\n  .outputExt = \".exr\";\n  .outputDepth = 32u;\n  .colorSpace = \"linear\";\n";
}

// Renders scene text to which the pass nodes (type, name) are added, and
// reads each pass's file back; the beauty image is returned too.
struct PassImages {
    LinearImage beauty;
    std::vector<LinearImage> passes;
};

PassImages renderPasses(std::string text, const ScratchDir& dir,
                        const std::vector<std::pair<std::string, std::string>>& passes)
{
    std::string settings = "settings settings1:\n";
    for (size_t i = 0; i < passes.size(); ++i) {
        text += passNodeText(passes[i].first, passes[i].second);
        settings += "  .extraPasses[" + std::to_string(i) + "] = " + passes[i].second + ";\n";
    }
    text += settings;
    PassImages out;
    out.beauty = render(text, dir);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        written.push_back(entry.path().filename().string());
    for (const auto& pass : passes) {
        // The pass's file is named after the image's, with the pass type's
        // short name ("zPass" gives "final_z.exr").
        const std::string wanted = "final_" + pass.first.substr(0, pass.first.size() - 4) + ".exr";
        std::string file;
        for (const std::string& name : written)
            if (name == wanted)
                file = dir.file(name);
        EXPECT_FALSE(file.empty()) << pass.second << " not among\n" << joined(written);
        out.passes.push_back(file.empty() ? LinearImage() : readImage(file));
        EXPECT_EQ(out.passes.back().width, imageSize()) << pass.second;
    }
    return out;
}

// The setup of the pass renders: few samples, the output in the scratch folder.
RenderSetup passSetup(const ScratchDir& dir)
{
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 4 : 8;
    setup.threads = 4;
    setup.outputDir = dir.path();
    return setup;
}

// A camera at the origin looking along +z.
Pinhole axisCamera()
{
    Pinhole c;
    c.resolution = imageSize();
    return c;
}

// The camera ray through raster position (rx, ry): direction (a, b, 1).
void rayThrough(const Pinhole& c, double rx, double ry, double& a, double& b)
{
    a = (rx - 0.5 * c.resolution) / c.pixelsPerSlope();
    b = (ry - 0.5 * c.resolution) / c.pixelsPerSlope();
}

// The depth pass on a plane tilted about the x axis (z = 4 + y / 2, filling
// the view): each pixel's grey is its mean hit distance normalised over the
// image's range of distances, so it grows down the image along the tilt and
// matches the distances the plane's equation gives.
TEST(OrvaneRenderPasses, DepthPassFollowsTheTiltedPlane)
{
    const Pinhole camera = axisCamera();
    ScratchDir dir("zpass");
    const RenderSetup setup = passSetup(dir);
    std::string text = header();
    text += lambertText("white", 0.8, 0.8, 0.8);
    text += "mesh slope:\n  .polygons = vec4u[1]{0 1 2 3};\n"
            "  .steps[0].points = pos3f[4]{-10 -10 -6  10 -10 -6  10 10 14  -10 10 14};\n";
    text += translated("slopeXf", "slope", "white", 0, 0, 0);
    text += domeText("dome", kDomeLuminance);
    text += cameraText(camera);
    text += closingText(setup, {"slopeXf", "camXf"}, "dome");
    const PassImages r = renderPasses(text, dir, {{"zPass", "depthTilt"}});
    const LinearImage& z = r.passes[0];
    ASSERT_FALSE(z.empty());

    // Distance to the plane z = 4 + y / 2 along (a, b, 1).
    auto distance = [](double a, double b) { return 4.0 / (1.0 - b) * std::sqrt(1.0 + a * a + b * b); };
    const int n = imageSize();
    constexpr int kSub = 4;
    double lo = 1e30, hi = 0;
    for (int j = 0; j <= n * kSub; ++j)
        for (int i = 0; i <= n * kSub; ++i) {
            double a, b;
            rayThrough(camera, double(i) / kSub, double(j) / kSub, a, b);
            lo = std::min(lo, distance(a, b));
            hi = std::max(hi, distance(a, b));
        }
    Worst worst;
    std::vector<double> rowMeans(size_t(n), 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double mean = 0;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i) {
                    double a, b;
                    rayThrough(camera, x + (i + 0.5) / kSub, y + (j + 0.5) / kSub, a, b);
                    mean += distance(a, b);
                }
            mean /= kSub * kSub;
            const double expected = (mean - lo) / (hi - lo);
            const float* p = z.at(x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            worst.add(p[0] - expected, x, y);
            rowMeans[size_t(y)] += p[0] / n;
        }
    // Sample positions spread a little past the pixel, so the measured range
    // can be a little wider than the one of the pixel areas.
    EXPECT_LE(worst.deviation, 0.04) << worst.where();
    // Down the central column the depth grows row by row, and the whole
    // range is used.
    for (int y = 1; y < n; ++y)
        EXPECT_GT(z.at(n / 2, y)[0], z.at(n / 2, y - 1)[0]) << "row " << y;
    EXPECT_LT(*std::min_element(rowMeans.begin(), rowMeans.end()), 0.2);
    EXPECT_GT(*std::max_element(rowMeans.begin(), rowMeans.end()), 0.6);
}

// The normal pass on the sphere: pixels wholly on the sphere show
// (n + 1) / 2 of the mean of the sphere's outward normals where the pixel's
// rays hit it; the background (no hit) shows the zero vector, grey 0.5.
TEST(OrvaneRenderPasses, NormalPassShowsTheSphereNormals)
{
    const Pinhole camera = sphereCamera(imageSize());
    ScratchDir dir("normalpass");
    const RenderSetup setup = passSetup(dir);
    const PassImages r = renderPasses(sphereInDome(0.5, setup, camera), dir, {{"normalPass", "sphereNormals"}});
    const LinearImage& normals = r.passes[0];
    ASSERT_FALSE(normals.empty());

    // The unit normal where the ray from the camera through (rx, ry) meets
    // the sphere; false on a miss.
    auto normalAt = [&](double rx, double ry, double n[3]) {
        double a, b;
        rayThrough(camera, rx, ry, a, b);
        const double len = std::sqrt(a * a + b * b + 1.0);
        const double d[3] = {a / len, b / len, 1.0 / len};
        const double o[3] = {camera.position[0], camera.position[1], camera.position[2]};
        const double bo = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
        const double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - kSphereRadius * kSphereRadius;
        const double disc = bo * bo - c;
        if (disc <= 0)
            return false;
        const double t = -bo - std::sqrt(disc);
        for (int k = 0; k < 3; ++k)
            n[k] = (o[k] + t * d[k]) / kSphereRadius;
        return true;
    };
    const int size = imageSize();
    constexpr int kSub = 4;
    int inside = 0, outside = 0;
    Worst direction, length, colour;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The pixel and a one-pixel margin around it: all hits or all misses.
            int hits = 0, rays = 0;
            double mean[3] = {0, 0, 0};
            for (int j = -kSub; j < 2 * kSub; ++j)
                for (int i = -kSub; i < 2 * kSub; ++i) {
                    double n[3];
                    const bool hit = normalAt(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub, n);
                    ++rays;
                    hits += hit ? 1 : 0;
                    if (hit && i >= 0 && i < kSub && j >= 0 && j < kSub)
                        for (int k = 0; k < 3; ++k)
                            mean[k] += n[k] / (kSub * kSub);
                }
            const float* p = normals.at(x, y);
            if (hits == rays) {
                ++inside;
                // The colour decoded back to a vector: its direction is the
                // mean normal's, and its length that of a mean of nearly equal
                // unit vectors (a running mean that weighs its samples wrongly
                // shrinks it).
                double v[3], len = 0, want = 0;
                for (int k = 0; k < 3; ++k) {
                    v[k] = 2.0 * p[k] - 1.0;
                    len += v[k] * v[k];
                    want += mean[k] * mean[k];
                }
                len = std::sqrt(len);
                want = std::sqrt(want);
                if (len > 0)
                    for (int k = 0; k < 3; ++k)
                        direction.add(v[k] / len - mean[k] / want, x, y);
                length.add(len / want - 1.0, x, y);
                for (int k = 0; k < 3; ++k)
                    colour.add(p[k] - (mean[k] + 1.0) / 2.0, x, y);
            } else if (hits == 0) {
                // No hit: the zero vector's colour.
                ++outside;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(p[k], 0.5f) << "background at " << x << " " << y;
            }
        }
    EXPECT_GT(inside, size * size / 8);
    EXPECT_GT(outside, size * size / 8);
    EXPECT_LE(direction.deviation, 0.02) << direction.where();
    EXPECT_LE(length.deviation, 0.02) << length.where();
    EXPECT_LE(colour.deviation, 0.02) << colour.where();
}

// Two spheres of different materials on a floor: the object and material
// passes give each a colour of its own, flat over its interior, and the same
// colours in a second render of the scene.
TEST(OrvaneRenderPasses, ObjectAndMaterialColoursAreStableAndDistinct)
{
    const Pinhole camera = axisCamera();
    // Sphere centres at x = -/+0.9, depth 4, radius 0.7: about a sixth of
    // the image each, side by side.
    auto sceneText = [&](const RenderSetup& setup) {
        std::string t = header();
        t += lambertText("redPaint", 0.7, 0.2, 0.1);
        t += lambertText("bluePaint", 0.1, 0.2, 0.7);
        t += "sphere ballA:\n  .radius = 0.7;\n";
        t += "sphere ballB:\n  .radius = 0.7;\n";
        t += translated("ballAXf", "ballA", "redPaint", -0.9, 0, 4);
        t += translated("ballBXf", "ballB", "bluePaint", 0.9, 0, 4);
        t += domeText("dome", kDomeLuminance);
        t += cameraText(camera);
        t += closingText(setup, {"ballAXf", "ballBXf", "camXf"}, "dome");
        return t;
    };
    struct Colours {
        double object[2][3];
        double material[2][3];
    };
    // The colour of each sphere's central 3 x 3 pixels, checked flat.
    auto coloursOf = [&](const char* tag) {
        ScratchDir dir(tag);
        const RenderSetup setup = passSetup(dir);
        const PassImages r =
            renderPasses(sceneText(setup), dir, {{"objectPass", "objectIds"}, {"materialPass", "materialIds"}});
        Colours c{};
        for (int pass = 0; pass < 2; ++pass) {
            const LinearImage& image = r.passes[size_t(pass)];
            if (image.empty())
                continue;
            for (int s = 0; s < 2; ++s) {
                double rx, ry;
                const double centre[3] = {s == 0 ? -0.9 : 0.9, 0, 4};
                camera.project(centre, rx, ry);
                const int cx = int(rx), cy = int(ry);
                double* out = pass == 0 ? c.object[s] : c.material[s];
                for (int k = 0; k < 3; ++k)
                    out[k] = image.at(cx, cy)[k];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int k = 0; k < 3; ++k)
                            EXPECT_NEAR(image.at(cx + dx, cy + dy)[k], out[k], 1e-5)
                                << (pass == 0 ? "object" : "material") << " pass, sphere " << s;
            }
        }
        return c;
    };
    const Colours first = coloursOf("ids1");
    const Colours second = coloursOf("ids2");
    auto distance = [](const double* p, const double* q) {
        return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
    };
    for (int s = 0; s < 2; ++s) {
        EXPECT_LE(distance(first.object[s], second.object[s]), 1e-6) << "sphere " << s;
        EXPECT_LE(distance(first.material[s], second.material[s]), 1e-6) << "sphere " << s;
        // A colour, not the black of an empty pass.
        EXPECT_GT(first.object[s][0] + first.object[s][1] + first.object[s][2], 0.01);
        EXPECT_GT(first.material[s][0] + first.material[s][1] + first.material[s][2], 0.01);
    }
    EXPECT_GT(distance(first.object[0], first.object[1]), 1e-3);
    EXPECT_GT(distance(first.material[0], first.material[1]), 1e-3);
}

// The alpha pass of the sphere with no environment: 1 on pixels wholly on
// the sphere, 0 on pixels well clear of it.
TEST(OrvaneRenderPasses, AlphaPassCoversTheObjectAndNotTheBackground)
{
    Pinhole camera = sphereCamera(imageSize());
    ScratchDir dir("alphapass");
    const RenderSetup setup = passSetup(dir);
    std::string text = header();
    text += lambertText("grey", 0.5, 0.5, 0.5);
    text += "sphere ball:\n  .radius = " + num(kSphereRadius) + ";\n";
    text += translated("ballXf", "ball", "grey", 0, 0, 0);
    text += "pointLight lamp:\n  .intensity = 100;\n";
    text += translated("lampXf", "lamp", "", 0, 0, -4);
    text += cameraText(camera);
    text += closingText(setup, {"ballXf", "lampXf", "camXf"}, "");
    const PassImages r = renderPasses(text, dir, {{"alphaPass", "coverage"}});
    const LinearImage& alpha = r.passes[0];
    ASSERT_FALSE(alpha.empty());

    // The sphere's silhouette: a disc about the image centre whose radius is
    // the slope of the tangent rays, r / sqrt(D^2 - r^2), in pixels.
    const double R = kSphereRadius / std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
                     camera.pixelsPerSlope();
    const double c = 0.5 * camera.resolution;
    int inside = 0, outside = 0;
    for (int y = 0; y < alpha.height; ++y)
        for (int x = 0; x < alpha.width; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const float* p = alpha.at(x, y);
            if (d < R - 2.0) {
                ++inside;
                EXPECT_EQ(p[0], 1.0f) << x << " " << y;
            } else if (d > R + 2.0) {
                ++outside;
                EXPECT_EQ(p[0], 0.0f) << x << " " << y;
            }
        }
    EXPECT_GT(inside, 50);
    EXPECT_GT(outside, 50);
}

// The UV pass of a quad facing the camera whose corners carry the texture
// coordinates (0, 0), (1, 0), (1, 1), (0, 1): u grows linearly with x across
// the quad as the pinhole maps it, and v runs along y from one end to the
// other.
TEST(OrvaneRenderPasses, UvPassRisesAcrossTheQuad)
{
    const Pinhole camera = axisCamera();
    ScratchDir dir("uvpass");
    const RenderSetup setup = passSetup(dir);
    std::string text = header();
    text += lambertText("white", 0.8, 0.8, 0.8);
    text += "mesh card:\n  .polygons = vec4u[1]{0 1 2 3};\n"
            "  .steps[0].points = pos3f[4]{-1 -1 3  1 -1 3  1 1 3  -1 1 3};\n"
            "  .steps[0].uvs = vec2f[4]{0 0  1 0  1 1  0 1};\n";
    text += translated("cardXf", "card", "white", 0, 0, 0);
    text += domeText("dome", kDomeLuminance);
    text += cameraText(camera);
    text += closingText(setup, {"cardXf", "camXf"}, "dome");
    const PassImages r = renderPasses(text, dir, {{"uvPass", "texcoords"}});
    const LinearImage& uv = r.passes[0];
    ASSERT_FALSE(uv.empty());

    // The card spans |x|, |y| <= 1 at depth 3: slopes up to 1/3.
    const double edge = 1.0 / 3.0 * camera.pixelsPerSlope();
    const double c = 0.5 * camera.resolution;
    Worst worstU;
    int inside = 0;
    double vTop = 0, vBottom = 0;
    int nTop = 0, nBottom = 0;
    for (int y = 0; y < uv.height; ++y)
        for (int x = 0; x < uv.width; ++x) {
            if (std::fabs(x + 0.5 - c) > edge - 1.5 || std::fabs(y + 0.5 - c) > edge - 1.5)
                continue;
            ++inside;
            const double worldX = (x + 0.5 - c) / camera.pixelsPerSlope() * 3.0;
            const float* p = uv.at(x, y);
            worstU.add(p[0] - (worldX + 1.0) / 2.0, x, y);
            EXPECT_EQ(p[2], 0.0f);
            if (y + 0.5 < c - edge / 2) {
                vTop += p[1];
                ++nTop;
            } else if (y + 0.5 > c + edge / 2) {
                vBottom += p[1];
                ++nBottom;
            }
        }
    ASSERT_GT(inside, 50);
    EXPECT_LE(worstU.deviation, 0.03) << worstU.where();
    ASSERT_GT(nTop, 0);
    ASSERT_GT(nBottom, 0);
    // The top and bottom quarters of the card differ by about half the v range.
    EXPECT_GT(std::fabs(vBottom / nBottom - vTop / nTop), 0.4) << vTop / nTop << " " << vBottom / nBottom;
}

// ---- repeatability ---------------------------------------------------------------------------

// The mixed scene on one worker. The sample sequences are fixed by
// construction (scrambled Halton points with a fixed scrambling, generators
// seeded from pixel and sample), so there is no seed to set. At 16 samples
// the render ends in the uniform passes, before the adaptive phase, whose
// stopping rule reads timers.
LinearImage renderMixed(double iso, const char* tag)
{
    ScratchDir dir(tag);
    RenderSetup setup;
    setup.samplesPerPixel = smallRenders() ? 8 : 16;
    setup.threads = 1;
    setup.outputDir = dir.path();
    Pinhole camera = floorCamera(imageSize());
    camera.iso = iso;
    return render(mixedScene(setup, camera), dir);
}

// The ISO 100 render, made once for both tests below.
const LinearImage& mixedAtIso100()
{
    static const LinearImage image = renderMixed(100, "iso100");
    return image;
}

TEST(OrvaneRender, OneThreadRendersRepeatToTheBit)
{
    const LinearImage& a = mixedAtIso100();
    const LinearImage b = renderMixed(100, "repeat");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_EQ(std::memcmp(a.rgb.data(), b.rgb.data(), a.rgb.size() * sizeof(float)), 0);
    // Not a black image that repeats trivially.
    EXPECT_GT(*std::max_element(a.rgb.begin(), a.rgb.end()), 0.0f);
}

// The exposure scales the sensor linearly: ISO 200 gives twice the values of
// ISO 100, exactly (a power of two commutes with every rounding on the way).
TEST(OrvaneRender, DoublingTheIsoDoublesTheLinearImageExactly)
{
    const LinearImage& a = mixedAtIso100();
    const LinearImage b = renderMixed(200, "iso200");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    size_t differing = 0;
    size_t first = a.rgb.size();
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (b.rgb[i] != 2.0f * a.rgb[i]) {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << "first at value " << first << ": " << a.rgb[first] << " -> " << b.rgb[first];
    EXPECT_GT(*std::max_element(a.rgb.begin(), a.rgb.end()), 0.0f);
}

// A batch render (no images while it runs) writes the same files to the bit,
// float and 8-bit, for a pass of 8-bit and one of 32-bit output: the images
// it leaves out feed nothing the final ones use.
TEST(OrvaneRender, ARenderWithoutImageUpdatesWritesTheSameImages)
{
    const int size = smallRenders() ? 32 : 48;
    for (const ox::u64 depth : {ox::u64(8), ox::u64(32)}) {
        std::vector<std::vector<char>> files[2];
        for (const bool updates : {true, false}) {
            sdk::Scene scene;
            ASSERT_TRUE(scene.loadDefs(String()));
            ASSERT_TRUE(scene.read(String(kCornellPath.c_str()))) << kCornellPath;
            // Through the energy phase (at 64 into the adaptive one), on one worker.
            ASSERT_TRUE(setCornell(scene, size, smallRenders() ? 40 : 64, 1));
            ASSERT_TRUE(scene.beautyPass()[String("outputDepth")].set(depth));
            ScratchDir dir(updates ? "updates" : "batch");
            const std::string exr = dir.file("box.exr");
            const std::string png = dir.file("box.png");
            const RenderOutput out =
                renderAndWrite(scene, {{exr, 32}, {png, 8}}, std::chrono::seconds(300), updates);
            ASSERT_TRUE(out.finished && out.written) << joined(out.errors);
            const LinearImage linear = readImage(exr);
            ASSERT_FALSE(linear.empty());
            std::vector<std::vector<char>>& kept = files[updates ? 0 : 1];
            kept.emplace_back(reinterpret_cast<const char*>(linear.rgb.data()),
                              reinterpret_cast<const char*>(linear.rgb.data() + linear.rgb.size()));
            std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(png);
            ASSERT_TRUE(in != nullptr) << png;
            const int channels = in->spec().nchannels;
            std::vector<unsigned char> bytes(size_t(size) * size * channels);
            ASSERT_TRUE(in->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, bytes.data()));
            kept.emplace_back(bytes.begin(), bytes.end());
        }
        ASSERT_EQ(files[0].size(), 2u);
        ASSERT_EQ(files[1].size(), 2u);
        EXPECT_TRUE(files[0][0] == files[1][0]) << "float image, pass depth " << depth;
        EXPECT_TRUE(files[0][1] == files[1][1]) << "8-bit image, pass depth " << depth;
    }
}

// ---- the example scene on 16 workers -------------------------------------------------------------

TEST(OrvaneRender, CornellBoxRendersRedWallLeftGreenWallRight)
{
    const int size = smallRenders() ? 32 : 64;
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    ASSERT_TRUE(scene.read(String(kCornellPath.c_str()))) << kCornellPath;
    ASSERT_TRUE(setCornell(scene, size, smallRenders() ? 8 : 16, 16));

    ScratchDir dir("cornell");
    const std::string png = dir.file("cornell.png");
    const std::string exr = dir.file("cornell.exr");
    const RenderOutput info = renderAndWrite(scene, {{png, 8}, {exr, 32}});
    ASSERT_TRUE(info.loaded);
    ASSERT_TRUE(info.started) << joined(info.errors);
    ASSERT_TRUE(info.finished);
    EXPECT_TRUE(info.written) << joined(info.errors);
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);

    // The walls at mid-height: the red one spans about x 1..13 of 64 pixels,
    // the green one 51..63; nothing stands in front of them there.
    auto region = [&](const LinearImage& image, double fx0, double fx1, double out[3]) {
        int n = 0;
        out[0] = out[1] = out[2] = 0;
        for (int y = int(0.4 * size); y < int(0.6 * size); ++y)
            for (int x = int(fx0 * size); x < int(fx1 * size); ++x) {
                for (int c = 0; c < 3; ++c)
                    out[c] += image.at(x, y)[c];
                ++n;
            }
        for (int c = 0; c < 3; ++c)
            out[c] /= std::max(n, 1);
    };
    const LinearImage linear = readImage(exr);
    ASSERT_EQ(linear.width, size);
    ASSERT_EQ(linear.height, size);
    ASSERT_TRUE(allFinite(linear));
    const double mean = std::accumulate(linear.rgb.begin(), linear.rgb.end(), 0.0) / double(linear.rgb.size());
    EXPECT_GT(mean, 0.01) << "the image is black";
    double left[3];
    double right[3];
    region(linear, 0.05, 0.16, left);
    region(linear, 0.84, 0.95, right);
    EXPECT_GT(left[0], 2.0 * left[1]) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_GT(left[0], 2.0 * left[2]) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_GT(right[1], 1.5 * right[0]) << right[0] << " " << right[1] << " " << right[2];
    EXPECT_GT(right[1], 1.5 * right[2]) << right[0] << " " << right[1] << " " << right[2];

    // The PNG is the same image in sRGB, to the 8-bit step.
    const LinearImage encoded = readImage(png);
    ASSERT_EQ(encoded.width, size);
    ASSERT_EQ(encoded.height, size);
    auto srgb = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    };
    double worst = 0;
    for (size_t i = 0; i < linear.rgb.size(); ++i)
        worst = std::max(worst, std::fabs(srgb(linear.rgb[i]) - encoded.rgb[i]));
    EXPECT_LE(worst, 1.0 / 255.0);
    const double encodedMean =
        std::accumulate(encoded.rgb.begin(), encoded.rgb.end(), 0.0) / double(encoded.rgb.size());
    EXPECT_GT(encodedMean, 0.05) << "the PNG is black";
}

// A render stopped early may be noisy but not biased: region means of the
// Cornell box at 16 and 64 samples per pixel agree with those of a long render
// within three standard errors, per channel. The error is measured on the
// difference from the long render, so the walls' shading gradients cancel,
// over 2 x 2 pixel blocks, which the reconstruction filter leaves nearly
// uncorrelated. One worker keeps the images, and so the verdict, fixed.
TEST(OrvaneRender, CornellBoxRegionMeansAgreeAtEverySampleCount)
{
    const int size = smallRenders() ? 32 : 56;
    auto renderAt = [&](double spp) {
        sdk::Scene scene;
        LinearImage image;
        EXPECT_TRUE(scene.loadDefs(String()));
        EXPECT_TRUE(scene.read(String(kCornellPath.c_str()))) << kCornellPath;
        EXPECT_TRUE(setCornell(scene, size, spp, 1));
        ScratchDir dir("cornell_bias");
        const std::string exr = dir.file("cornell.exr");
        const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
        EXPECT_TRUE(info.finished);
        EXPECT_TRUE(info.written) << joined(info.errors);
        EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
        if (info.written)
            image = readImage(exr);
        EXPECT_EQ(image.width, size);
        EXPECT_EQ(image.height, size);
        return image;
    };
    // The adaptive phase ends this one well before 1024 samples; it only has
    // to be much less noisy than the short renders.
    const LinearImage reference = renderAt(1024);
    ASSERT_FALSE(reference.empty());
    ASSERT_TRUE(allFinite(reference));

    struct Region {
        const char* name;
        double x0, y0, x1, y1; // fractions of the image
    };
    // Open stretches of each surface; the near-zero channels (red on the
    // green wall, green and blue on the red one) are where a common error
    // in the colour shows most.
    const Region regions[] = {
        {"red wall", 0.03, 0.24, 0.19, 0.74},
        {"green wall", 0.81, 0.24, 0.97, 0.74},
        {"back wall", 0.25, 0.22, 0.75, 0.41},
        {"floor", 0.14, 0.87, 0.47, 0.97},
    };
    for (const double spp : {16.0, 64.0}) {
        const LinearImage image = renderAt(spp);
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(allFinite(image));
        for (const Region& r : regions) {
            const int x0 = int(std::ceil(r.x0 * size)), x1 = int(r.x1 * size);
            const int y0 = int(std::ceil(r.y0 * size)), y1 = int(r.y1 * size);
            for (int c = 0; c < 3; ++c) {
                std::vector<double> blocks;
                double level = 0;
                for (int by = y0; by + 2 <= y1; by += 2)
                    for (int bx = x0; bx + 2 <= x1; bx += 2) {
                        double d = 0;
                        for (int y = by; y < by + 2; ++y)
                            for (int x = bx; x < bx + 2; ++x) {
                                d += double(image.at(x, y)[c]) - double(reference.at(x, y)[c]);
                                level += reference.at(x, y)[c];
                            }
                        blocks.push_back(d / 4.0);
                    }
                ASSERT_GE(blocks.size(), smallRenders() ? 4u : 16u) << r.name;
                const double n = double(blocks.size());
                level /= 4.0 * n;
                const double bias = std::accumulate(blocks.begin(), blocks.end(), 0.0) / n;
                double variance = 0;
                for (const double b : blocks)
                    variance += (b - bias) * (b - bias);
                const double error = std::sqrt(variance / (n - 1) / n);
                // The red wall's blue lies outside the output gamut: it is 0
                // in both images, and there is nothing to compare.
                if (error == 0.0 && bias == 0.0)
                    continue;
                EXPECT_LE(std::fabs(bias), 3.0 * error)
                    << spp << " spp, " << r.name << ", channel " << "RGB"[c] << ": mean " << level + bias
                    << " against " << level << " (" << 100.0 * bias / level << " %, standard error "
                    << 100.0 * error / level << " %)";
            }
        }
    }
}

} // namespace
