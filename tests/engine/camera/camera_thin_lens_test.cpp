// The thin-lens camera read from a scene file: rays project back to their
// pixel through worldToRasterOnSensor at several resolutions, film fits and
// shifts; a pinhole maps known points to known pixels; densities integrate
// to one over the image; exposure modes, zoom, roll, vignetting, the
// orthographic and vertical modes, and the navigation operations.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/thin_lens.h"

namespace {

using namespace camera_test;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::CameraThinLens;

Vec3d widen(const Vec3f& v)
{
    return Vec3d(v.x, v.y, v.z);
}

struct ThinCamera {
    explicit ThinCamera(const CameraSettings& s, bool tileSolver = false) : scene(s)
    {
        camera.update(scene.path, false, tileSolver);
    }
    CameraScene scene;
    CameraThinLens camera;
};

struct RoundTripCase {
    const char* name;
    double resolution[2];
    const char* filmFit;
    double shift[2];
    double roll;
    double zoom;
    bool pinhole;
    const char* shape;
};

class ThinLensRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Rays of a pixel, from any point of the aperture, pass through the focus
// point of that pixel: seen from the ray's own origin every point along the
// ray projects to the raster position it came from.
TEST_P(ThinLensRoundTrip, RaysProjectBackToTheirPixel)
{
    const RoundTripCase& c = GetParam();
    CameraSettings s;
    s.resolution[0] = c.resolution[0];
    s.resolution[1] = c.resolution[1];
    s.filmFit = c.filmFit;
    s.shift[0] = c.shift[0];
    s.shift[1] = c.shift[1];
    s.roll = c.roll;
    s.zoom = c.zoom;
    s.pinhole = c.pinhole;
    s.shape = c.shape;
    s.fStop = 2;
    setTransform(s, 0.3, -0.7, 1.5, -2.0, 4.0);
    ThinCamera t(s);
    const CameraThinLens& cam = t.camera;
    ASSERT_EQ(cam.sensor().resolution.x, static_cast<unsigned>(c.resolution[0]));
    ASSERT_EQ(cam.sensor().resolution.y, static_cast<unsigned>(c.resolution[1]));

    const float w = static_cast<float>(c.resolution[0]), h = static_cast<float>(c.resolution[1]);
    const Vec2f rasters[] = {{0.5f, 0.5f}, {w * 0.5f, h * 0.5f}, {w - 0.25f, 0.75f}, {3.3f, h - 1.6f},
                             {w * 0.31f, h * 0.77f}};
    const Vec2f lensSamples[] = {{0.5f, 0.5f}, {0.1f, 0.9f}, {0.95f, 0.2f}, {0.37f, 0.01f}};
    float weights[8];
    for (const Vec2f& r : rasters)
        for (const Vec2f& l : lensSamples) {
            Vec3f of, df;
            const float pdf = cam.primaryRay(of, df, weights, nullptr, r, l, 0);
            ASSERT_GT(pdf, 0.0f);
            Vec3d od, dd;
            const double pdfD = cam.sampleRay(od, dd, weights, nullptr, r, Vec2d(l.x, l.y), 0);
            ASSERT_GT(pdfD, 0.0);
            EXPECT_NEAR(pdf, pdfD, 1e-4 * pdfD);
            for (double along : {0.5, 5.0, 40.0}) {
                double distance = 0;
                Vec2f back;
                ASSERT_TRUE(cam.worldToRasterOnSensor(distance, back, widen(of), widen(of) + widen(df) * along))
                    << "raster " << r.x << "," << r.y;
                EXPECT_NEAR(back.x, r.x, 0.02) << c.name;
                EXPECT_NEAR(back.y, r.y, 0.02) << c.name;
                EXPECT_NEAR(distance, along, 1e-5 * along);
                ASSERT_TRUE(cam.worldToRasterOnSensor(distance, back, od, od + dd * along));
                EXPECT_NEAR(back.x, r.x, 0.01) << c.name;
                EXPECT_NEAR(back.y, r.y, 0.01) << c.name;
            }
        }
}

const RoundTripCase kRoundTrips[] = {
    {"landscape_horizontal", {640, 480}, "horizontal", {0, 0}, 0, 1, false, "circular"},
    {"portrait_vertical", {300, 500}, "vertical", {0, 0}, 0, 1, false, "straight"},
    {"square_fill", {256, 256}, "fill", {10, -5}, 0, 1, false, "circular"},
    {"wide_overscan", {1000, 200}, "overscan", {0, 0}, 25, 1, false, "straight"},
    {"odd_sizes_zoomed", {257, 131}, "horizontal", {-30, 12}, 370, 2.5, false, "circular"},
    {"pinhole_fill", {320, 640}, "fill", {5, 5}, -10, 0.5, true, "circular"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThinLensRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// An identity camera at the origin looking along +z: a pinhole with f = 50 mm
// on a 36 mm wide film of 640 x 480 pixels (horizontal fit: 36 x 27 mm).
TEST(ThinLensPinhole, ProjectsKnownPointsToKnownPixels)
{
    CameraSettings s;
    s.pinhole = true;
    s.focalLen = 50;
    s.focusDist = 10;
    ThinCamera t(s);
    const CameraThinLens& cam = t.camera;
    EXPECT_FLOAT_EQ(cam.filmSize().x, 0.036f);
    EXPECT_FLOAT_EQ(cam.filmSize().y, 0.027f);

    struct Known {
        Vec3d point;
        Vec2f raster;
    };
    // raster x = 320 + f x / z * 640 / 0.036; raster y = 240 + f y / z * 480 / 0.027
    // (image up is -y, so a point below the axis has the larger y).
    const Known known[] = {
        {{0, 0, 7}, {320, 240}},
        {{1, 0.5, 10}, {408.888889f, 284.444444f}},
        {{-2, 2, 20}, {231.111111f, 328.888889f}},
        {{0.36, -0.27, 1}, {640, 0}},
    };
    for (const Known& k : known) {
        double distance = 0;
        Vec2f film, raster;
        ASSERT_TRUE(cam.worldToFilm(distance, film, k.point));
        EXPECT_NEAR(distance, ox::math::length(k.point), 1e-9);
        EXPECT_TRUE(cam.filmToRaster(raster, film));
        EXPECT_NEAR(raster.x, k.raster.x, 2e-3);
        EXPECT_NEAR(raster.y, k.raster.y, 2e-3);
        // The pinhole's ray through that raster position points at the point.
        Vec3f o, d;
        float weights[8];
        ASSERT_GT(cam.primaryRay(o, d, weights, nullptr, k.raster, Vec2f(0.9f, 0.1f), 0), 0.0f);
        EXPECT_EQ(o.x, 0.0f);
        EXPECT_EQ(o.y, 0.0f);
        EXPECT_EQ(o.z, 0.0f);
        const Vec3d expected = ox::math::normalize(k.point);
        EXPECT_NEAR(d.x, expected.x, 1e-6);
        EXPECT_NEAR(d.y, expected.y, 1e-6);
        EXPECT_NEAR(d.z, expected.z, 1e-6);
    }
    // Just outside the image's last column, and just inside it.
    double distance = 0;
    Vec2f raster;
    EXPECT_FALSE(cam.worldToRasterOnSensor(distance, raster, Vec3d(0.3602, 0, 1)));
    EXPECT_NEAR(raster.x, 640.1778, 0.01); // written even when outside
    EXPECT_TRUE(cam.worldToRasterOnSensor(distance, raster, Vec3d(0.3598, 0, 1)));
    // Behind the camera, and at the eye.
    EXPECT_FALSE(cam.worldToRasterOnSensor(distance, raster, Vec3d(0.1, 0.1, -5)));
    EXPECT_FALSE(cam.worldToFilm(distance, raster, Vec3d(0, 0, 0)));
}

TEST(ThinLensFilm, RasterToFilmAndRasterToWorld)
{
    CameraSettings s;
    s.shift[0] = 10; // percent of the film
    s.shift[1] = -20;
    ThinCamera t(s);
    const CameraThinLens& cam = t.camera;
    const Vec2f W = cam.filmSize();
    const Vec2f shift = cam.sensor().shift;
    EXPECT_FLOAT_EQ(shift.x, 0.1f * W.x);
    EXPECT_FLOAT_EQ(shift.y, -0.2f * W.y);
    const Vec2f centre = cam.rasterToFilm(Vec2f(320, 240));
    EXPECT_NEAR(centre.x, -shift.x, 1e-9);
    EXPECT_NEAR(centre.y, -shift.y, 1e-9);
    const Vec2f corner = cam.rasterToFilm(Vec2f(0, 0));
    EXPECT_NEAR(corner.x, W.x / 2 - shift.x, 1e-8);
    EXPECT_NEAR(corner.y, -W.y / 2 - shift.y, 1e-8);
    Vec2f back;
    EXPECT_TRUE(cam.filmToRaster(back, cam.rasterToFilm(Vec2f(17.25f, 400.5f))));
    EXPECT_NEAR(back.x, 17.25f, 1e-3);
    EXPECT_NEAR(back.y, 400.5f, 1e-3);
    // The film point lies f behind the lens.
    const Vec3d p = cam.rasterToWorld(Vec2f(320, 240));
    EXPECT_NEAR(p.z, -0.05, 1e-9);
    EXPECT_NEAR(cam.filmDistance(), 0.05, 1e-9);
    EXPECT_NEAR(cam.filmArea(), double(W.x) * double(W.y), 1e-12);
}

// Rays spread evenly over the focus plane: the direction density times each
// pixel's solid angle sums to one over the image.
TEST(ThinLensDensity, IntegratesToOneOverTheImage)
{
    CameraSettings s;
    s.resolution[0] = 64;
    s.resolution[1] = 48;
    s.focalLen = 20; // wide, so the cosine terms matter
    s.pinhole = true;
    setTransform(s, 0.2, 0.1, 0, 0, 0);
    ThinCamera t(s);
    const CameraThinLens& cam = t.camera;
    const int n = 4; // sub-cells per pixel side
    double total = 0;
    float weights[8];
    for (int y = 0; y < 48 * n; ++y)
        for (int x = 0; x < 64 * n; ++x) {
            const float step = 1.0f / n;
            Vec3f o, d00, d10, d01, dc;
            cam.primaryRay(o, d00, weights, nullptr, Vec2f(x * step, y * step), Vec2f(0.5f, 0.5f), 0);
            cam.primaryRay(o, d10, weights, nullptr, Vec2f((x + 1) * step, y * step), Vec2f(0.5f, 0.5f), 0);
            cam.primaryRay(o, d01, weights, nullptr, Vec2f(x * step, (y + 1) * step), Vec2f(0.5f, 0.5f), 0);
            const float pdf =
                cam.primaryRay(o, dc, weights, nullptr, Vec2f((x + 0.5f) * step, (y + 0.5f) * step), Vec2f(0.5f, 0.5f), 0);
            const Vec3d a = widen(d10) - widen(d00), b = widen(d01) - widen(d00);
            const double solidAngle = ox::math::length(ox::math::cross(a, b));
            total += pdf * solidAngle;
            EXPECT_NEAR(cam.directionPdf(nullptr, nullptr, widen(dc)), pdf, 1e-4 * pdf);
        }
    EXPECT_NEAR(total, 1.0, 2e-3);
}

TEST(ThinLensUpdate, ExposureModes)
{
    struct Case {
        const char* mode;
        double fStop, shutter;   // entered
        double wantF, wantShutter;
    };
    const Case cases[] = {
        {"aperture", 5.6, 100, 5.6, 16384 / 31.36},
        {"shutter", 4, 250, std::sqrt(16384.0 / 250), 250},
        {"both", 5.6, 100, 5.6, 100},
        {"manual", 5.6, 100, 5.6, 100},
    };
    for (const Case& c : cases) {
        CameraSettings s;
        s.exposureMode = c.mode;
        s.fStop = c.fStop;
        s.shutter = c.shutter;
        s.ev = 14;
        ThinCamera t(s);
        EXPECT_NEAR(t.camera.fStop(), c.wantF, 1e-4 * c.wantF) << c.mode;
        EXPECT_NEAR(t.camera.exposureTime(), 1 / c.wantShutter, 1e-6 / c.wantShutter) << c.mode;
        EXPECT_EQ(t.camera.exposureMode(), String(c.mode));
        EXPECT_FLOAT_EQ(t.camera.ev(), 14.0f);
        // Aperture radius f / N / 2 as a disc.
        const double r = 0.05 / c.wantF * 0.5;
        EXPECT_NEAR(t.camera.apertureArea(), M_PI * r * r, 1e-6 * M_PI * r * r);
        EXPECT_NEAR(t.camera.apertureInverseArea() * t.camera.apertureArea(), 1.0, 1e-6);
    }
    // 522.4: EV 14 at f/5.6.
    CameraSettings s;
    s.exposureMode = "aperture";
    s.fStop = 5.6;
    ThinCamera t(s);
    EXPECT_NEAR(1 / t.camera.exposureTime(), 522.4, 0.05);
}

TEST(ThinLensUpdate, ZoomMovesTowardTheUnchangedFocusPoint)
{
    for (double zoom : {1.0, 2.0, 0.5}) {
        CameraSettings s;
        s.zoom = zoom;
        s.focusDist = 6;
        setTransform(s, 0, 0, 1, 2, 3);
        ThinCamera t(s);
        const Vec3f p = t.camera.position(), target = t.camera.target();
        EXPECT_NEAR(target.z, 9.0, 1e-5) << zoom;
        EXPECT_NEAR(p.z, 9.0 - 6.0 / zoom, 1e-5) << zoom;
        EXPECT_NEAR(p.x, 1.0, 1e-6);
        EXPECT_NEAR(p.y, 2.0, 1e-6);
        EXPECT_NEAR(t.camera.focusDistance(), 6 / zoom, 1e-5);
        EXPECT_NEAR(t.camera.focalLength(), 1 / (1 / (6 / zoom) + 1 / 0.05), 1e-7);
    }
}

TEST(ThinLensUpdate, RollFoldsIntoOneTurnAndFollowsMirroring)
{
    const auto upOf = [](double roll, bool mirror) {
        CameraSettings s;
        s.roll = roll;
        if (mirror)
            s.transform[0] = -1; // x axis flipped: a mirrored transform
        ThinCamera t(s);
        return t.camera.frame()->up;
    };
    const Vec3f up10 = upOf(10, false), up370 = upOf(370, false);
    EXPECT_NEAR(up10.x, up370.x, 1e-5);
    EXPECT_NEAR(up10.y, up370.y, 1e-5);
    // Up-hint -Y' with Y' = Y cos a - X sin a: (sin a, -cos a, 0).
    EXPECT_NEAR(up10.x, std::sin(10 * M_PI / 180), 1e-5);
    EXPECT_NEAR(up10.y, -std::cos(10 * M_PI / 180), 1e-5);
    const Vec3f upMinus = upOf(-10, false), up350 = upOf(350, false);
    EXPECT_NEAR(upMinus.x, up350.x, 1e-5);
    EXPECT_NEAR(upMinus.x, -std::sin(10 * M_PI / 180), 1e-5);
    // Mirrored: the angle's sign turns, and with X = (-1, 0, 0) the up-hint
    // is (-sin(-a), -cos a) = the unmirrored one.
    const Vec3f upMirror = upOf(10, true);
    EXPECT_NEAR(upMirror.x, std::sin(10 * M_PI / 180), 1e-5);
    EXPECT_NEAR(upMirror.y, -std::cos(10 * M_PI / 180), 1e-5);
    ox::math::Mat4d mirror = ox::math::Mat4d::identity();
    mirror[1][1] = -1;
    EXPECT_TRUE(ox::tovra::isMirrored(mirror));
    EXPECT_FALSE(ox::tovra::isMirrored(ox::math::Mat4d::identity()));
}

TEST(ThinLensVignetting, NaturalWeights)
{
    for (double natural : {0.0, 50.0, 100.0}) {
        CameraSettings s;
        s.natural = natural;
        s.pinhole = true;
        ThinCamera t(s);
        const float k = static_cast<float>(natural / 100);
        EXPECT_FLOAT_EQ(t.camera.naturalVignetting(), k);
        float weights[8];
        Vec3f o, d;
        t.camera.primaryRay(o, d, weights, nullptr, Vec2f(320, 240), Vec2f(0.5f, 0.5f), 0);
        for (float wgt : weights)
            EXPECT_NEAR(wgt, 1.0f, 1e-6);
        t.camera.primaryRay(o, d, weights, nullptr, Vec2f(0, 0), Vec2f(0.5f, 0.5f), 0);
        const float c = d.z;
        for (float wgt : weights)
            EXPECT_NEAR(wgt, (1 - k) / (c * c * c * c) + k, 1e-5);
        float again[8];
        t.camera.vignetting(again, widen(d), 3);
        EXPECT_NEAR(again[5], weights[5], 1e-5);
    }
}

// The fraction of lens samples blocked at the image corner.
double blockedFraction(double optical, Vec2f raster)
{
    CameraSettings s;
    s.optical = optical;
    s.fStop = 2;
    s.focalLen = 35;
    ThinCamera t(s);
    int blocked = 0, blockedDouble = 0, total = 0;
    float weights[8];
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            Vec3f o, d;
            const Vec2f l((i + 0.5f) / 32, (j + 0.5f) / 32);
            blocked += t.camera.primaryRay(o, d, weights, nullptr, raster, l, 0) == 0 ? 1 : 0;
            Vec3d od, dd;
            const double pdf = t.camera.sampleRay(od, dd, weights, nullptr, raster, Vec2d(l.x, l.y), 0);
            blockedDouble += pdf == 0 ? 1 : 0;
            ++total;
        }
    // Both precisions block the same rays, up to a few on the rim.
    EXPECT_NEAR(blocked, blockedDouble, 3);
    return double(blocked) / total;
}

TEST(ThinLensVignetting, OpticalBlocksMoreOfTheCornersAsItGrows)
{
    const Vec2f corner(40, 30), centre(320, 240);
    const double none = blockedFraction(0, corner), some = blockedFraction(100, corner);
    const double most = blockedFraction(400, corner);
    EXPECT_EQ(none, 0.0);
    EXPECT_GT(some, 0.0);
    EXPECT_GT(most, some);
    EXPECT_EQ(blockedFraction(400, centre), 0.0);
}

TEST(ThinLensModes, OrthographicRaysAreParallel)
{
    CameraSettings s;
    s.projection = "parallel";
    s.zoom = 3;
    setTransform(s, 0, 0.5, 0, 1, 0);
    ThinCamera t(s, false);
    CameraThinLens& cam = t.camera;
    EXPECT_TRUE(cam.orthographic());
    EXPECT_EQ(cam.opticalVignetting(), 0.0f);
    const Vec2f W = cam.filmSize();
    float weights[8];
    Vec3f o0, o1, d;
    cam.primaryRay(o0, d, weights, nullptr, Vec2f(0, 0), Vec2f(0.3f, 0.3f), 0);
    cam.primaryRay(o1, d, weights, nullptr, Vec2f(640, 480), Vec2f(0.3f, 0.3f), 0);
    const Vec3f fw = cam.forward();
    EXPECT_NEAR(d.x, fw.x, 1e-7);
    EXPECT_NEAR(d.z, fw.z, 1e-7);
    EXPECT_FLOAT_EQ(weights[0], 1.0f);
    const Vec3f span = o1 - o0;
    EXPECT_NEAR(ox::math::dot(span, cam.frame()->right), W.x, 1e-6);
    EXPECT_NEAR(ox::math::dot(span, cam.frame()->up), -W.y, 1e-6);
    // The tile solvers get a one-degree telephoto instead.
    ThinCamera tile(s, true);
    EXPECT_FALSE(tile.camera.orthographic());
    EXPECT_NEAR(tile.camera.filmDistance(), 0.5 * W.y * 114.57701, 1e-6);
}

TEST(ThinLensModes, VerticalKeepsTheFilmUpright)
{
    CameraSettings s;
    s.projection = "vertical";
    // Camera looking up and sideways: z axis tilted toward +y.
    setTransform(s, -0.4, 0.3, 0, 0, 0);
    ThinCamera t(s);
    CameraThinLens& cam = t.camera;
    const Vec3f fw = cam.forward();
    EXPECT_NEAR(fw.z, 0.0f, 1e-7);
    EXPECT_NEAR(ox::math::length(fw), 1.0f, 1e-6);
    EXPECT_NEAR(cam.frame()->up.z, 1.0f, 1e-6);
    // The image centre still shows the target.
    Vec3f o, d;
    float weights[8];
    cam.primaryRay(o, d, weights, nullptr, Vec2f(320, 240), Vec2f(0.5f, 0.5f), 0);
    const Vec3f toTarget = ox::math::normalize(cam.target() - o);
    EXPECT_NEAR(ox::math::dot(d, toTarget), 1.0f, 1e-5);
}

TEST(CameraFrame, UpHintFallbacks)
{
    ox::tovra::CameraFrame f;
    f.forward = Vec3f(1, 0, 0);
    f.orient(Vec3f(1, 0, 0)); // hint along the view: falls back to (0, 1, 0)
    EXPECT_NEAR(f.up.y, 1.0f, 1e-6);
    EXPECT_NEAR(f.right.z, 1.0f, 1e-6);
    f.forward = Vec3f(0, 1, 0);
    f.orient(Vec3f(0, -1, 0)); // then, for a view along y, to (0, 0, 1)
    EXPECT_NEAR(f.up.z, 1.0f, 1e-6);
    EXPECT_NEAR(ox::math::dot(f.right, f.forward), 0.0f, 1e-6);
}

TEST(ThinLensNavigation, MovesKeepTheirInvariants)
{
    CameraSettings s;
    setTransform(s, 0.2, 0.4, 1, 2, 3);
    ThinCamera t(s);
    CameraThinLens& cam = t.camera;
    const auto state = [&] { return *cam.frame(); };
    const float focus = cam.focusDistance();

    const auto before = state();
    cam.dolly(1.5f);
    auto after = state();
    EXPECT_NEAR(ox::math::length((after.target - after.position) - (before.target - before.position)), 0.0f, 1e-5);
    EXPECT_NEAR(ox::math::dot(after.position - before.position, before.forward), 1.5f, 1e-5);

    cam.pan(Vec2f(0.3f, -0.2f));
    const auto panned = state();
    EXPECT_NEAR(ox::math::length((panned.target - panned.position) - (after.target - after.position)), 0.0f, 1e-5);
    const Vec3f moved = panned.position - after.position;
    EXPECT_NEAR(ox::math::dot(moved, after.right), 0.3f, 1e-5);
    EXPECT_NEAR(ox::math::dot(moved, after.up), 0.2f, 1e-5);

    using Move = void (CameraThinLens::*)(float);
    const Move moves[] = {&CameraThinLens::tilt, &CameraThinLens::turn, &CameraThinLens::orbitHorizontal,
                          &CameraThinLens::orbitVertical};
    for (Move m : moves) {
        (cam.*m)(0.35f);
        const auto f = state();
        EXPECT_NEAR(ox::math::length(f.target - f.position), focus, 1e-4 * focus);
        EXPECT_NEAR(ox::math::length(f.forward), 1.0f, 1e-5);
        EXPECT_NEAR(ox::math::dot(f.forward, f.up), 0.0f, 1e-5);
        EXPECT_NEAR(ox::math::dot(f.forward, f.right), 0.0f, 1e-5);
    }
    // Orbiting about the world's y axis keeps the distance from that axis.
    const Vec3f p0 = cam.position();
    cam.orbitHorizontal(1.0f);
    const Vec3f p1 = cam.position();
    EXPECT_NEAR(p0.x * p0.x + p0.z * p0.z, p1.x * p1.x + p1.z * p1.z, 1e-4);
    EXPECT_NEAR(p0.y, p1.y, 1e-5);
}

} // namespace
