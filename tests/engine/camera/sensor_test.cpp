// The sensor read from a scene file: regions with and without blow-up, film
// fits, shift, the ISO of exposure mode "both", and the exposure functions
// with their pinned values, their inverse relations and their refusal of
// zero and non-finite inputs. A resolution outside the input's declared
// range renders clamped into it, with a warning naming node and input.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/sensor.h"
#include "engine/camera/tonemapping.h"
#include "log_capture_support.h"

namespace {

using namespace camera_test;
using ox::math::Vec2f;
using ox::tovra::Sensor;

// Builds the scene from the settings, then runs one Sensor::update on its camera, so a test can
// read the sensor's fields straight after construction. The scene is declared first because the
// constructor body needs it finished, and it is destroyed after the sensor.
struct SensorScene {
    explicit SensorScene(const CameraSettings& s) : scene(s) { sensor.update(scene.camera, false); }
    CameraScene scene;
    Sensor sensor;
};

// Image and sensor are both 2:1, so the film is the full 36 x 18 mm and a pixel is a square of
// 0.036 mm. The expected numbers below rest on that.
CameraSettings frame1000x500()
{
    CameraSettings s;
    s.resolution[0] = 1000;
    s.resolution[1] = 500;
    s.sensorSize[0] = 36;
    s.sensorSize[1] = 18;
    return s;
}

TEST(SensorRegion, NoRegionIsTheWholeFrame)
{
    SensorScene t(frame1000x500());
    const Sensor& s = t.sensor;
    EXPECT_EQ(s.resolution.x, 1000u);
    EXPECT_EQ(s.resolution.y, 500u);
    EXPECT_EQ(s.regionFraction, 1.0f);
    EXPECT_EQ(s.regionSize.x, 1000u);
    EXPECT_EQ(s.regionOrigin.x, 0u);
    EXPECT_EQ(s.blowUpScale, 1.0f);
    EXPECT_FLOAT_EQ(s.sensorSize.x, 0.036f);
    EXPECT_FLOAT_EQ(s.filmSize.x, 0.036f);
    EXPECT_FLOAT_EQ(s.filmSize.y, 0.018f);
    EXPECT_FLOAT_EQ(s.halfResolution.x, 500.0f);
    // About 27777.78, where neighbouring floats lie some 0.002 apart, so the tolerance allows a
    // few rounding steps.
    EXPECT_NEAR(s.pixelsPerMetre.x, 1000 / 0.036, 1e-2);
    Vec2f raster;
    // The corners in film coordinates: raster x falls as film x grows.
    EXPECT_TRUE(s.filmToRaster(Vec2f(0.018f, -0.009f), raster));
    // x is (0.5 - 0.018 / 0.036) * 1000 = 0 and y is (0.5 - 0.009 / 0.018) * 500 = 0.
    EXPECT_NEAR(raster.x, 0.0f, 1e-3);
    EXPECT_NEAR(raster.y, 0.0f, 1e-3);
    // Just inside the opposite corner, at about raster (999.97, 499.97), so rounding at the edge
    // cannot decide the result.
    EXPECT_TRUE(s.filmToRaster(Vec2f(-0.017999f, 0.008999f), raster));
    // Each of these three lies about 2.8 pixels beyond an edge: x near 1002.8, y near -2.8 and x
    // near -2.8.
    EXPECT_FALSE(s.filmToRaster(Vec2f(-0.0181f, 0.0f), raster));
    EXPECT_FALSE(s.filmToRaster(Vec2f(0.0f, -0.0091f), raster));
    EXPECT_FALSE(s.filmToRaster(Vec2f(0.0181f, 0.0f), raster));
}

TEST(SensorRegion, RegionWithoutBlowUp)
{
    CameraSettings c = frame1000x500();
    c.regionSize[0] = 100;
    c.regionSize[1] = 50;
    c.regionOffset[0] = 200;
    c.regionOffset[1] = 100;
    SensorScene t(c);
    const Sensor& s = t.sensor;
    EXPECT_EQ(s.regionStart.x, 200.0f);
    EXPECT_EQ(s.regionStart.y, 100.0f);
    EXPECT_EQ(s.regionEnd.x, 300.0f);
    EXPECT_EQ(s.regionEnd.y, 150.0f);
    // 100 * 50 of 1000 * 500 pixels, that is 5000 / 500000.
    EXPECT_FLOAT_EQ(s.regionFraction, 0.01f);
    EXPECT_EQ(s.blowUpScale, 1.0f);
    EXPECT_FLOAT_EQ(s.sensorSize.x, 0.036f);
    // Film positions outside the region map outside it.
    Vec2f raster;
    // The film centre is raster (500, 250), outside the region's 200 to 300 by 100 to 150. The
    // raster position is written even though the result is false, and it counts pixels of the
    // whole frame.
    EXPECT_FALSE(s.filmToRaster(Vec2f(0, 0), raster));
    EXPECT_NEAR(raster.x, 500.0f, 1e-3);
}

TEST(SensorRegion, RegionWithBlowUpFillsTheImage)
{
    CameraSettings c = frame1000x500();
    c.regionSize[0] = 100;
    c.regionSize[1] = 50;
    c.regionOffset[0] = 200;
    c.regionOffset[1] = 100;
    c.blowUp = true;
    SensorScene blown(c);
    const Sensor& s = blown.sensor;
    // The region's 100 of 1000 columns cover a tenth of 36 mm, and its 50 of 500 rows a tenth of
    // 18 mm. That tenth also gives the scale of 10 below, and the region then counts as the full
    // image.
    EXPECT_FLOAT_EQ(s.sensorSize.x, 0.0036f);
    EXPECT_FLOAT_EQ(s.sensorSize.y, 0.0018f);
    EXPECT_FLOAT_EQ(s.blowUpScale, 10.0f);
    EXPECT_EQ(s.regionSize.x, 1000u);
    EXPECT_EQ(s.regionEnd.y, 500.0f);
    EXPECT_EQ(s.regionFraction, 1.0f);

    // The blown-up image's centre is the region's centre on the unblown film,
    // and its corners are the region's corners.
    c.blowUp = false;
    // Size 0 switches the region off although the offset stays at (200, 100), so the second sensor
    // supplies the unblown film to compare with.
    c.regionSize[0] = 0;
    c.regionSize[1] = 0;
    SensorScene plain(c);
    // The inverse of filmToRaster: raster x is mirrored, y is not, and the shift is taken off
    // last. It uses each sensor's own film size and shift, which is where blow-up shows.
    const auto filmOf = [](const Sensor& sensor, Vec2f raster) {
        return Vec2f((0.5f - raster.x / sensor.resolution.x) * sensor.filmSize.x - sensor.shift.x,
                     (raster.y / sensor.resolution.y - 0.5f) * sensor.filmSize.y - sensor.shift.y);
    };
    // Blown-up pixel first, then the frame pixel it must match. For the centre, pixel (250, 125)
    // lies at film (0.009, -0.0045); the blown-up centre has no offset of its own, so the sensor's
    // shift alone must supply that position.
    const Vec2f pairs[][2] = {{{500, 250}, {250, 125}}, {{0, 0}, {200, 100}}, {{1000, 500}, {300, 150}}};
    for (const auto& p : pairs) {
        const Vec2f a = filmOf(s, p[0]);
        const Vec2f b = filmOf(plain.sensor, p[1]);
        // A blown-up pixel is 3.6e-6 m wide, so 1e-7 is about a thirty-sixth of a pixel.
        EXPECT_NEAR(a.x, b.x, 1e-7);
        EXPECT_NEAR(a.y, b.y, 1e-7);
    }
}

// The square region takes 0.1 of the width but 0.2 of the height. The larger share sets one scale
// for both axes, 1 / 0.2 = 5, which keeps the region's shape: 500 x 500 pixels, centred with (1000
// - 500) / 2 = 250 columns free on either side. Region start and end still span the full width.
TEST(SensorRegion, RestrictedBlowUp)
{
    CameraSettings c = frame1000x500();
    c.regionSize[0] = 100;
    c.regionSize[1] = 100;
    c.regionOffset[0] = 200;
    c.regionOffset[1] = 100;
    c.blowUp = true;
    c.blowUpRestricted = true;
    SensorScene t(c);
    const Sensor& s = t.sensor;
    EXPECT_FLOAT_EQ(s.blowUpScale, 5.0f); // R = 0.2
    EXPECT_EQ(s.regionSize.x, 500u);
    EXPECT_EQ(s.regionOrigin.x, 250u);
    EXPECT_EQ(s.regionSize.y, 500u);
    EXPECT_EQ(s.regionOrigin.y, 0u);
    EXPECT_EQ(s.regionStart.x, 0.0f);
    EXPECT_EQ(s.regionEnd.x, 1000.0f);
}

TEST(SensorRegion, BlowUpRegionOutsideTheFrameIsTheFrame)
{
    CameraSettings c = frame1000x500();
    // Columns -100 to 0 only touch the frame's left edge and hold none of its pixels, although the
    // rows 10 to 60 are inside. Blow-up is then dropped entirely, with no scale and no shift.
    c.regionSize[0] = 100;
    c.regionSize[1] = 50;
    c.regionOffset[0] = -100;
    c.regionOffset[1] = 10;
    c.blowUp = true;
    SensorScene t(c);
    EXPECT_EQ(t.sensor.blowUpScale, 1.0f);
    EXPECT_FLOAT_EQ(t.sensor.sensorSize.x, 0.036f);
    EXPECT_FLOAT_EQ(t.sensor.shift.x, 0.0f);
    EXPECT_FLOAT_EQ(t.sensor.shift.y, 0.0f);
}

TEST(SensorFilm, FitsShiftAndClamps)
{
    struct Case {
        const char* fit;
        double res[2];
        float filmX, filmY; // metres, sensor 36 x 24 mm
    };
    // A square image on a 36 x 24 mm sensor separates the fits: horizontal keeps the width,
    // vertical the height, fill takes the smaller film and overscan the larger. The 3:1 case gives
    // 36 / 3 = 12 mm of height.
    const Case cases[] = {
        {"horizontal", {400, 400}, 0.036f, 0.036f},
        {"vertical", {400, 400}, 0.024f, 0.024f},
        {"fill", {400, 400}, 0.024f, 0.024f},
        {"overscan", {400, 400}, 0.036f, 0.036f},
        {"horizontal", {300, 100}, 0.036f, 0.012f},
    };
    for (const Case& k : cases) {
        CameraSettings c;
        c.filmFit = k.fit;
        c.resolution[0] = k.res[0];
        c.resolution[1] = k.res[1];
        c.shift[0] = 50;
        c.shift[1] = -10;
        SensorScene t(c);
        EXPECT_NEAR(t.sensor.filmSize.x, k.filmX, 1e-7) << k.fit;
        EXPECT_NEAR(t.sensor.filmSize.y, k.filmY, 1e-7) << k.fit;
        // Shift is a percentage of the fitted film, not of the sensor: 50 on a 24 mm wide film is
        // 12 mm.
        EXPECT_FLOAT_EQ(t.sensor.shift.x, 0.5f * k.filmX);
        EXPECT_FLOAT_EQ(t.sensor.shift.y, -0.1f * k.filmY);
    }
    CameraSettings c;
    c.pixelAspect = 50;
    c.sensorExtra = "  .sharpness = 250;\n";
    SensorScene t(c);
    EXPECT_EQ(t.sensor.pixelAspect, 10.0f);
    EXPECT_EQ(t.sensor.sharpness, 100.0f);
}

TEST(SensorExposure, IsoOfModeBoth)
{
    CameraSettings c;
    c.exposureMode = "both";
    c.fStop = 8;
    c.shutter = 250;
    c.ev = 14;
    c.iso = 400;
    SensorScene both(c);
    // ISO = N² * shutter * 100 / 2^EV, with the shutter as a reciprocal time: 64 * 250 * 100 /
    // 16384 = 97.65625. The 800 is 8 * 100. The scene's ISO of 400 must have no effect in this
    // mode, while "manual" below passes it through.
    EXPECT_NEAR(both.sensor.iso, 8.0 * 250 * 800 / 16384, 1e-4);
    EXPECT_NEAR(both.sensor.iso, 97.66, 0.005);
    c.exposureMode = "manual";
    SensorScene manual(c);
    EXPECT_EQ(manual.sensor.iso, 400.0f);
}

TEST(SensorTonemapping, TheSensorNodeChoosesTheOperator)
{
    CameraSettings plain;
    SensorScene identity(plain);
    ASSERT_NE(identity.sensor.activeTonemapping(), nullptr);
    EXPECT_EQ(identity.sensor.activeTonemapping(), &identity.sensor.tonemappingSet().reinhard);
    // With burn 1 the Reinhard factor (L * burn + 1) / (L + 1) is 1 for every L, so this operator
    // can stand in when no node is connected.
    EXPECT_EQ(identity.sensor.tonemappingSet().reinhard.burn, 1.0f);

    CameraSettings s;
    // The prelude defines the node under the name tm, and the sensor's extra line connects it by
    // that name. Burn is a percentage in the scene and a fraction in the operator.
    s.prelude = "reinhard tm:\n  .burn = 40;\n";
    s.sensorExtra = "  .tonemapping = tm;\n";
    SensorScene t(s);
    EXPECT_EQ(t.sensor.activeTonemapping(), &t.sensor.tonemappingSet().reinhard);
    EXPECT_FLOAT_EQ(t.sensor.tonemappingSet().reinhard.burn, 0.4f);
}

// Argument order differs between the functions: ISO takes shutter, f-stop, EV; shutter takes
// f-stop, ISO, EV; f-stop takes shutter, ISO, EV. All are plain numbers, so a swapped pair still
// compiles.
TEST(ExposureFunctions, PinnedValues)
{
    EXPECT_NEAR(ox::tovra::isoFromExposure(250, 8, 14), 97.65625, 1e-9);
    EXPECT_NEAR(ox::tovra::shutterFromExposure(5.6, 100, 14), 16384 / 31.36, 1e-9);
    EXPECT_NEAR(ox::tovra::shutterFromExposure(5.6, 100, 14), 522.4, 0.05);
    EXPECT_NEAR(ox::tovra::fStopFromExposure(250, 100, 14), std::sqrt(16384.0 / 250), 1e-12);
    EXPECT_NEAR(ox::tovra::fStopFromExposure(250, 100, 14), 8.095, 0.0005);
    EXPECT_NEAR(ox::tovra::exposurePower(14), 16384, 1e-9);
}

TEST(ExposureFunctions, InvertOneAnother)
{
    const double shutters[] = {1, 30, 250, 4000};
    const double stops[] = {1.4, 2.8, 8, 22};
    const double isos[] = {50, 100, 800, 6400};
    const double evs[] = {-2, 5, 14, 20};
    for (double shutter : shutters)
        for (double n : stops)
            for (double ev : evs) {
                const double iso = ox::tovra::isoFromExposure(shutter, n, ev);
                EXPECT_NEAR(ox::tovra::fStopFromExposure(shutter, iso, ev), n, 1e-9 * n);
                EXPECT_NEAR(ox::tovra::shutterFromExposure(n, iso, ev), shutter, 1e-9 * shutter);
            }
    for (double iso : isos)
        for (double n : stops)
            for (double ev : evs) {
                const double shutter = ox::tovra::shutterFromExposure(n, iso, ev);
                EXPECT_NEAR(ox::tovra::isoFromExposure(shutter, n, ev), iso, 1e-9 * iso);
                EXPECT_NEAR(ox::tovra::fStopFromExposure(shutter, iso, ev), n, 1e-9 * n);
            }
}

// Zero, negative and non-finite apertures, shutters, ISOs and EVs give
// finite positive results instead of infinities and NaNs.
TEST(ExposureFunctions, RefuseZeroAndNonFiniteInputs)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One argument at a time is replaced by a bad value while the others stay ordinary, so a
    // failure points to a single input.
    const double bad[] = {0, -3, inf, -inf, nan};
    const auto sound = [](double v) { return std::isfinite(v) && v > 0; };
    for (double b : bad) {
        EXPECT_TRUE(sound(ox::tovra::fStopFromExposure(b, 100, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::fStopFromExposure(250, b, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::fStopFromExposure(250, 100, b))) << b;
        EXPECT_TRUE(sound(ox::tovra::isoFromExposure(b, 8, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::isoFromExposure(250, b, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::isoFromExposure(250, 8, b))) << b;
        EXPECT_TRUE(sound(ox::tovra::shutterFromExposure(b, 100, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::shutterFromExposure(8, b, 14))) << b;
        EXPECT_TRUE(sound(ox::tovra::shutterFromExposure(8, 100, b))) << b;
        // The reciprocal catches both ends: a result of 0 would give infinity, and an infinite one
        // would give 0.
        EXPECT_TRUE(sound(1 / ox::tovra::exposureShutter(b))) << b;
    }
    // Zero is raised to the floor, not passed on.
    EXPECT_EQ(ox::tovra::shutterFromExposure(0, 100, 14), ox::tovra::shutterFromExposure(ox::tovra::kMinFStop, 100, 14));
    EXPECT_EQ(ox::tovra::exposureFStop(0), ox::tovra::kMinFStop);
}

TEST(ExposureFunctions, CameraWithZeroShutterStaysFinite)
{
    CameraSettings c;
    c.exposureMode = "both";
    c.shutter = 0;
    c.fStop = 0;
    SensorScene t(c);
    EXPECT_TRUE(std::isfinite(t.sensor.iso));
    // Without the floors the ISO formula would give exactly 0 here, which is finite, so this check
    // is the one that proves they apply to values read from a camera.
    EXPECT_GT(t.sensor.iso, 0.0f);
}

// The camera's resolution is declared 32 to 100000: whatever the scene holds,
// the sensor renders inside that range (NaN at its minimum), and says so.
TEST(SensorResolution, ValuesOutsideTheDeclaredRangeAreClampedWithAWarning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 31 with 32 and 100000 with 100001 bracket the two limits. Converting NaN or 1e12 straight to
    // unsigned is undefined in C++, so clamping has to come before the conversion. 640.4 loses its
    // fraction without counting as clamped.
    struct Case {
        double value;
        unsigned expected;
        bool warned;
    } cases[] = {{1e12, 100000, true}, {-5, 32, true},       {nan, 32, true},      {inf, 100000, true},
                 {-inf, 32, true},     {0, 32, true},        {31, 32, true},       {100001, 100000, true},
                 {32, 32, false},      {100000, 100000, false}, {640.4, 640, false}};
    CameraScene scene(CameraSettings{});
    for (const Case& c : cases) {
        // Written directly to the camera's input, which lets NaN and infinities in without going
        // through scene text. The height stays valid, so only one axis is clamped.
        scene.camera[String("resolution")].set(ox::math::VecT<2, double>(c.value, 480));
        // A fresh capture and a fresh sensor each round keep the counts and the sensor's state
        // free of earlier values.
        log_capture::LogCapture log;
        Sensor sensor;
        sensor.update(scene.camera, false);
        EXPECT_EQ(sensor.resolution.x, c.expected) << c.value;
        EXPECT_EQ(sensor.resolution.y, 480u) << c.value;
        EXPECT_EQ(sensor.regionSize.x, c.expected) << c.value;
        // The SDK's own query must agree with the sensor. It runs before the warnings are counted,
        // so it must not add a second one.
        EXPECT_EQ(ox::tovra_sdk::Scene::resolution(scene.camera, false)[0], c.expected) << c.value;
        const int warnings = log.count("Node 'cam', input 'resolution': ");
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.value;
        if (c.warned) {
            EXPECT_EQ(log.count("clamped to " + std::to_string(c.expected) + " x 480."), 1) << c.value;
        }
    }
}

// The same for a value read from a scene file.
TEST(SensorResolution, AHugeResolutionFromAFileIsClamped)
{
    CameraSettings s;
    s.resolution[0] = 1e12;
    s.resolution[1] = 2e5;
    // The capture has to exist before the SensorScene, whose constructor already runs the update
    // that warns.
    log_capture::LogCapture log;
    SensorScene t(s);
    EXPECT_EQ(t.sensor.resolution.x, 100000u);
    EXPECT_EQ(t.sensor.resolution.y, 100000u);
    // One message covers both axes and quotes the values as given, before clamping.
    EXPECT_EQ(log.count("Node 'cam', input 'resolution': 1e+12 x 200000 is outside the declared range 32 to "
                        "100000; clamped to 100000 x 100000."),
              1);
}

} // namespace
