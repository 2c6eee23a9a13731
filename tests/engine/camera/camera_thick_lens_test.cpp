// The thick-lens camera read from a scene file: the lens the set-up solves
// for, rays of a pixel meeting on the focus plane where the pixel's film
// point maps (and back through the sensor to the pixel), dispersion, the
// barrel, densities, and the projections that this lens does not offer.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/thick_lens.h"

namespace {

using namespace camera_test;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::CameraThickLens;

Vec3d widen(const Vec3f& v)
{
    return Vec3d(v.x, v.y, v.z);
}

CameraSettings thickSettings()
{
    CameraSettings s;
    s.lensType = "thickLens";
    s.fStop = 32;
    s.focalLen = 85;
    s.focusDist = 0.43;
    s.radius = 4;
    s.thickness = 0.1;
    return s;
}

struct ThickCamera {
    explicit ThickCamera(const CameraSettings& s) : scene(s) { camera.update(scene.path, false, false); }
    CameraScene scene;
    CameraThickLens camera;
};

TEST(ThickLensSetUp, NodeDefaultsGiveTheExpectedLens)
{
    ThickCamera t(thickSettings());
    const CameraThickLens& cam = t.camera;
    EXPECT_NEAR(cam.ior(), 1.283, 0.001);
    EXPECT_NEAR(cam.focalLength(), 0.071, 0.0005);
    EXPECT_NEAR(cam.filmDistance(), 0.085, 0.0005);
    EXPECT_NEAR(cam.barrelRadius(), 2 * cam.focalLength() / 3, 1e-7);
    EXPECT_NEAR(cam.apertureRadius(), cam.focalLength() / 32 * 0.5, 1e-7);
    EXPECT_FALSE(cam.thickerThanSpheres());
    EXPECT_FALSE(cam.pinhole());
    // The index solves the lensmaker's equation for the wanted focal length.
    const double n = cam.ior(), R = 0.04, th = 0.001;
    const double wanted = 1 / (1 / 0.43 + 1 / 0.085);
    EXPECT_NEAR(1 / ((n - 1) * (2 / R - (n - 1) * th / (n * R * R))), wanted, 1e-5);
    EXPECT_NEAR(cam.filmToFocusScale(), -0.43 / cam.filmDistance(), 1e-5);
    EXPECT_NEAR(cam.apertureInverseArea(), 1 / (M_PI * cam.apertureRadius() * cam.apertureRadius()),
                1e-6 * cam.apertureInverseArea());
    EXPECT_NEAR(cam.apertureArea() * cam.apertureInverseArea(), 1.0, 1e-6);
}

TEST(ThickLensSetUp, IndexFloorAndThickGlass)
{
    CameraSettings s = thickSettings();
    s.focalLen = 10000; // needs an index below 1.01 for this radius
    s.focusDist = 1000;
    ThickCamera t(s);
    EXPECT_FLOAT_EQ(t.camera.ior(), 1.01f);
    const double K = 1 / ((2 / 0.04 - 0.01 * 0.001 / (1.01 * 0.04 * 0.04)) * 0.01);
    EXPECT_NEAR(t.camera.focalLength(), K, 1e-4 * K);

    CameraSettings thick = thickSettings();
    thick.radius = 1;
    thick.thickness = 2.5;
    ThickCamera glass(thick);
    EXPECT_TRUE(glass.camera.thickerThanSpheres());
}

struct ThickCase {
    const char* name;
    double resolution[2];
    const char* filmFit;
    double shift[2];
    double fStop;
};

class ThickLensFocus : public ::testing::TestWithParam<ThickCase> {};

// The lens images its film onto the focus plane: the rays of one raster
// position, from every part of the stop, cross the focus plane close to the
// point that the film-to-focus scale gives, and that point maps back
// through the sensor to the raster position.
TEST_P(ThickLensFocus, RaysOfAPixelMeetOnTheFocusPlane)
{
    const ThickCase& c = GetParam();
    CameraSettings s = thickSettings();
    s.resolution[0] = c.resolution[0];
    s.resolution[1] = c.resolution[1];
    s.filmFit = c.filmFit;
    s.shift[0] = c.shift[0];
    s.shift[1] = c.shift[1];
    s.fStop = c.fStop;
    setTransform(s, 0.25, 0.6, -1, 0.5, 2);
    ThickCamera t(s);
    CameraThickLens& cam = t.camera;
    const ox::tovra::CameraFrame f = *cam.frame();
    const float w = static_cast<float>(c.resolution[0]), h = static_cast<float>(c.resolution[1]);
    const Vec2f centre(w * 0.5f, h * 0.5f);
    const Vec2f rasters[] = {centre, {w * 0.2f, h * 0.7f}, {w * 0.9f, h * 0.1f}, {2.5f, h - 2.5f}};
    float weights[8];
    for (const Vec2f& r : rasters) {
        std::vector<Vec2f> backs;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                const Vec2d l((i + 0.5) / 5, (j + 0.5) / 5);
                Vec3d o, d;
                const double pdf = cam.sampleRay(o, d, weights, nullptr, r, l, 0);
                ASSERT_GT(pdf, 0.0) << c.name;
                EXPECT_NEAR(pdf, cam.directionPdf(nullptr, nullptr, d), 1e-9 * pdf);
                // The ray's crossing of the focus plane, taken back to the film
                // by the focus-to-film scale and through the sensor to a raster.
                const double along =
                    ox::math::dot(widen(f.target) - o, widen(f.forward)) / ox::math::dot(d, widen(f.forward));
                const Vec3d rel = o + d * along - widen(f.target);
                const Vec2f film(static_cast<float>(ox::math::dot(rel, widen(f.right)) / cam.filmToFocusScale()),
                                 static_cast<float>(ox::math::dot(rel, widen(f.up)) / cam.filmToFocusScale()));
                Vec2f raster;
                cam.filmToRaster(raster, film);
                backs.push_back(raster);
                // The single-precision ray is the same ray.
                Vec3f of, df;
                ASSERT_GT(cam.primaryRay(of, df, weights, nullptr, r, Vec2f(float(l.x), float(l.y)), 0), 0.0f);
                EXPECT_NEAR(df.x, d.x, 1e-6);
                EXPECT_NEAR(df.y, d.y, 1e-6);
                EXPECT_NEAR(of.z, o.z, 1e-6);
            }
        // In focus: the rays of one raster position meet within a fraction of
        // a pixel on the axis; off the axis a single lens's curved field and
        // astigmatism spread them over a pixel or two at these stops.
        Vec2f mean(0, 0);
        for (const Vec2f& b : backs)
            mean += b / static_cast<float>(backs.size());
        const bool onAxis = r.x == centre.x && r.y == centre.y && c.shift[0] == 0 && c.shift[1] == 0;
        float spread = 0;
        for (const Vec2f& b : backs)
            spread = std::max(spread, std::hypot(b.x - mean.x, b.y - mean.y));
        EXPECT_LT(spread, onAxis ? 0.25f : 3.0f) << c.name << " raster " << r.x << "," << r.y;
        // At their pixel: exactly on the axis, off the axis within the
        // lens's distortion (below 1 % of the distance from the centre).
        const Vec2f axis(centre.x - w * static_cast<float>(c.shift[0]) * 0.01f,
                         centre.y + h * static_cast<float>(c.shift[1]) * 0.01f);
        const float fromAxis = std::hypot(r.x - axis.x, r.y - axis.y);
        EXPECT_LT(std::hypot(mean.x - r.x, mean.y - r.y), 0.01f * fromAxis + 0.05f)
            << c.name << " raster " << r.x << "," << r.y << " back " << mean.x << "," << mean.y;
    }
}

const ThickCase kThickCases[] = {
    {"landscape", {640, 480}, "horizontal", {0, 0}, 32},
    {"portrait_fill", {240, 400}, "fill", {0, 0}, 32},
    {"square_overscan_shift", {300, 300}, "overscan", {8, -4}, 32},
    {"wide_horizontal", {900, 300}, "horizontal", {0, 0}, 32},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThickLensFocus, ::testing::ValuesIn(kThickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThickLensRays, DispersionWeightsAndIndex)
{
    CameraSettings s = thickSettings();
    s.dispersion = true;
    ThickCamera t(s);
    const CameraThickLens& cam = t.camera;
    EXPECT_TRUE(cam.dispersion());
    EXPECT_NEAR(cam.dispersedIor(589.3f), cam.ior(), 1e-5);
    EXPECT_GT(cam.dispersedIor(450.0f), cam.ior());
    EXPECT_LT(cam.dispersedIor(650.0f), cam.ior());
    const float wavelengths[8] = {400, 440, 480, 520, 560, 600, 640, 680};
    float weights[8];
    Vec3d o0, d0, o7, d7;
    ASSERT_GT(cam.sampleRay(o0, d0, weights, wavelengths, Vec2f(50, 50), Vec2d(0.2, 0.8), 0), 0.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(weights[i], i == 0 ? 8.0f : 0.0f);
    ASSERT_GT(cam.sampleRay(o7, d7, weights, wavelengths, Vec2f(50, 50), Vec2d(0.2, 0.8), 7), 0.0);
    EXPECT_EQ(weights[7], 8.0f);
    EXPECT_EQ(weights[0], 0.0f);
    // Blue bends more than red: the two lanes leave in different directions.
    EXPECT_GT(ox::math::length(d0 - d7), 1e-6);
    float v[8];
    cam.vignetting(v, d0, 3);
    EXPECT_EQ(v[3], 8.0f);
    EXPECT_EQ(v[2], 0.0f);

    // Without dispersion every lane weighs 1 and the wavelengths are not read.
    ThickCamera plain(thickSettings());
    ASSERT_GT(plain.camera.sampleRay(o0, d0, weights, nullptr, Vec2f(50, 50), Vec2d(0.2, 0.8), 5), 0.0);
    for (float wgt : weights)
        EXPECT_EQ(wgt, 1.0f);
}

TEST(ThickLensRays, ProjectionsAreNotOffered)
{
    ThickCamera t(thickSettings());
    const CameraThickLens& cam = t.camera;
    double distance = -7;
    Vec2f out(-3, -3);
    const Vec3d p = widen(cam.target());
    EXPECT_FALSE(cam.worldToFilm(distance, out, p));
    EXPECT_FALSE(cam.worldToFilm(distance, out, Vec3d(0, 0, 0), p));
    EXPECT_FALSE(cam.worldToRasterOnSensor(distance, out, p));
    EXPECT_FALSE(cam.worldToRasterOnSensor(distance, out, Vec3d(0, 0, 0), p));
    EXPECT_EQ(distance, -7);
    EXPECT_EQ(out.x, -3.0f);
}

TEST(ThickLensOptics, RefractionAndSphereHits)
{
    // Normal incidence passes straight; a grazing ray from glass reflects.
    Vec3d out;
    EXPECT_TRUE(ox::tovra::refract(out, Vec3d(0, 0, 1), Vec3d(0, 0, 1), 1.0f, 1.5f));
    EXPECT_NEAR(out.z, -1.0, 1e-12);
    const Vec3d wo = ox::math::normalize(Vec3d(1, 0, 0.2));
    EXPECT_FALSE(ox::tovra::refract(out, wo, Vec3d(0, 0, 1), 1.5f, 1.0f));
    EXPECT_NEAR(out.x, -wo.x, 1e-12);
    EXPECT_NEAR(out.z, wo.z, 1e-12);
    // Snell's law: sin(out) = eta sin(in).
    const Vec3d in = ox::math::normalize(Vec3d(0.5, 0, 1));
    ASSERT_TRUE(ox::tovra::refract(out, in, Vec3d(0, 0, 1), 1.0f, 1.5f));
    EXPECT_NEAR(std::hypot(out.x, out.y), std::hypot(in.x, in.y) / 1.5, 1e-9);

    double t;
    ASSERT_TRUE(ox::tovra::raySphere(t, 1e-9f, 1e9f, Vec3d(0, 0, -5), Vec3d(0, 0, 1), Vec3f(0, 0, 0), 1.0f));
    EXPECT_NEAR(t, 4.0, 1e-12);
    ASSERT_TRUE(ox::tovra::raySphere(t, 1e-9f, 1e9f, Vec3d(0, 0, 0), Vec3d(0, 0, 1), Vec3f(0, 0, 0), 1.0f));
    EXPECT_NEAR(t, 1.0, 1e-12); // from inside: the far crossing
    EXPECT_FALSE(ox::tovra::raySphere(t, 1e-9f, 1e9f, Vec3d(0, 2, -5), Vec3d(0, 0, 1), Vec3f(0, 0, 0), 1.0f));
    EXPECT_FALSE(ox::tovra::raySphere(t, 1e-9f, 3.0f, Vec3d(0, 0, -5), Vec3d(0, 0, 1), Vec3f(0, 0, 0), 1.0f));
    Vec3d hit;
    Vec3f normal;
    EXPECT_NEAR(ox::tovra::intersectLensSurface(hit, normal, Vec3d(0, 0, -5), Vec3d(0, 0, 1), Vec3f(0, 0, 0), 1.0f,
                                                true),
                2.0, 1e-6);
    EXPECT_NEAR(hit.z, 1.0, 1e-9);
    EXPECT_NEAR(normal.z, 1.0f, 1e-6);
}

TEST(ThickLensRays, BarrelReflectsRaysBackInside)
{
    CameraSettings s = thickSettings();
    s.fStop = 1; // the stop as wide as the barrel
    ThickCamera t(s);
    const CameraThickLens& cam = t.camera;
    const ox::tovra::CameraFrame& f = *const_cast<CameraThickLens&>(cam).frame();
    // A ray from the axis toward the barrel hits it at the barrel radius.
    Vec3d hit, normal;
    const Vec3d origin = widen(cam.filmCentre());
    const double along = cam.hitBarrel(hit, normal, origin, widen(f.right));
    EXPECT_NEAR(along, cam.barrelRadius(), 1e-6);
    EXPECT_NEAR(ox::math::dot(normal, widen(f.right)), 1.0, 1e-9);
    EXPECT_LT(cam.hitBarrel(hit, normal, origin, widen(f.forward)), 0.0); // along the axis: never
    // Rays from a film corner: some leave the lens, none produces a bad value.
    float weights[8];
    int passed = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            Vec3d o, d;
            const double pdf = cam.sampleRay(o, d, weights, nullptr, Vec2f(0.5f, 0.5f), Vec2d((i + 0.5) / 16, (j + 0.5) / 16), 0);
            EXPECT_TRUE(std::isfinite(pdf));
            EXPECT_GE(pdf, 0.0);
            if (pdf > 0) {
                ++passed;
                EXPECT_NEAR(ox::math::length(d), 1.0, 1e-7);
                EXPECT_GT(ox::math::dot(d, widen(f.forward)), 0.0);
            }
        }
    EXPECT_GT(passed, 0);
}

} // namespace
