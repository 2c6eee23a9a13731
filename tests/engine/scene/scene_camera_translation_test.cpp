// Camera translation: the camera step finds the active camera, checks it,
// picks the thin- or thick-lens object and sets it up from the camera path;
// a transform-only change only moves the current camera.

#include <cmath>
#include <limits>
#include <string>

#include <tovra_sdk/tovra_sdk.h>

#include "camera_test_support.h"
#include "scene_test_support.h"

#include "engine/scene/engine_scene.h"

namespace scene_test {
namespace {

namespace sdk = ox::tovra_sdk;
using camera_test::CameraScene;
using camera_test::CameraSettings;
using ox::String;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::tovra::EngineScene;
using ox::tovra::UpdateFlags;

// A default UpdateFlags asks for no step, so setting this one flag requests the full camera step
// and nothing else. That route checks the camera, picks the lens object and sets it up again.
UpdateFlags cameraFlags()
{
    UpdateFlags f;
    f.camera = 1;
    return f;
}

// The shortcut route applies only while cameraXform is the sole flag set. It skips the camera
// checks and the lens choice, so it works on whatever camera object an earlier full step left in
// place.
UpdateFlags xformOnlyFlags()
{
    UpdateFlags f;
    f.cameraXform = 1;
    return f;
}

// A render scene mirroring the camera scene of s.
struct Rendered {
    // The body runs after both members exist, so source.scene is complete when it is handed over.
    explicit Rendered(const CameraSettings& settings) : source(settings) { s.setScene(source.scene); }

    // update() takes its flags by reference and may write to them. The by-value parameter gives it
    // a private copy, so callers can pass a temporary. The false keeps it from replacing the flags
    // with the full set.
    bool update(UpdateFlags flags) { return s.update(flags, false); }
    // Looks the node up in the render scene's own SDK scene, not in source. setScene may have
    // cloned the scene, and then an edit made through source would not reach the update.
    sdk::Node node(const char* name) const { return s.sdkScene.findNode(String(name)); }

    CameraScene source;
    EngineScene s;
};

TEST(SceneCameraTranslation, ThinLensCameraTakesResolutionRegionAndTransform)
{
    CameraSettings settings;
    settings.resolution[0] = 800;
    settings.resolution[1] = 600;
    settings.regionSize[0] = 320;
    settings.regionSize[1] = 240;
    settings.regionOffset[0] = 16;
    settings.regionOffset[1] = 32;
    camera_test::setTransform(settings, 0, 0, 1, 2, 3);
    Rendered r(settings);
    ASSERT_TRUE(r.update(cameraFlags()));

    EngineScene& s = r.s;
    // Both lens objects are members of the scene and camera only points at one of them, so
    // comparing addresses tells which was chosen.
    EXPECT_EQ(s.camera, &s.thinLens);
    EXPECT_EQ(s.cameraNode, r.node("cam"));
    EXPECT_EQ(s.cameraPath.leaf(), r.node("cam"));
    const ox::tovra::Sensor& sensor = s.camera->sensor();
    EXPECT_EQ(sensor.resolution.x, 800u);
    EXPECT_EQ(sensor.resolution.y, 600u);
    EXPECT_EQ(sensor.regionSize.x, 320u);
    EXPECT_EQ(sensor.regionSize.y, 240u);
    EXPECT_EQ(sensor.regionOrigin.x, 16u);
    EXPECT_EQ(sensor.regionOrigin.y, 32u);
    EXPECT_FLOAT_EQ(s.camera->position().x, 1.0f);
    EXPECT_FLOAT_EQ(s.camera->position().y, 2.0f);
    EXPECT_FLOAT_EQ(s.camera->position().z, 3.0f);
    // The thin lens focusing 5 m away with the entered 50 mm between lens and film.
    EXPECT_NEAR(s.camera->focalLength(), 5.0 * 0.05 / 5.05, 1e-7);
    EXPECT_EQ(s.camera->cameraPath().leaf(), r.node("cam"));
}

TEST(SceneCameraTranslation, PinholePutsKnownPointsOnKnownPixels)
{
    // In the formula below f stays the entered 0.05 m even with a focus distance of 10; a
    // thin-lens correction would shift the points by far more than the 2e-3 tolerance. The points'
    // world coordinates go in directly, which holds only for a camera at the origin looking along
    // +z.
    CameraSettings settings;
    settings.pinhole = true;
    settings.focalLen = 50;
    settings.focusDist = 10;
    Rendered r(settings);
    ASSERT_TRUE(r.update(cameraFlags()));

    // raster x = 320 + f x / z * 640 / 0.036, raster y = 240 + f y / z * 480 / 0.027
    // (image up is -y: a point below the axis has the larger y).
    struct Known {
        Vec3d point;
        Vec2f raster;
    };
    // Both axes scale by 640 / 0.036 = 480 / 0.027, about 17777.8 pixels per metre. For the last
    // point, x / z = -0.1 gives -0.005 m on the film, or -88.89 pixels, hence 320 - 88.89 =
    // 231.11. Its y mirrors that: 240 + 88.89 = 328.89.
    const Known known[] = {
        {{0, 0, 7}, {320, 240}},
        {{1, 0.5, 10}, {408.888889f, 284.444444f}},
        {{-2, 2, 20}, {231.111111f, 328.888889f}},
    };
    for (const Known& k : known) {
        double distance = 0;
        Vec2f raster;
        // Distance and raster are both outputs. Only the raster is compared, and only once the
        // call has reported success.
        ASSERT_TRUE(r.s.camera->worldToRasterOnSensor(distance, raster, k.point));
        EXPECT_NEAR(raster.x, k.raster.x, 2e-3);
        EXPECT_NEAR(raster.y, k.raster.y, 2e-3);
    }
}

TEST(SceneCameraTranslation, LensTypeChoosesTheCameraObject)
{
    CameraSettings settings;
    settings.lensType = "thickLens";
    Rendered r(settings);
    EngineScene& s = r.s;
    ASSERT_TRUE(r.update(cameraFlags()));
    EXPECT_EQ(s.camera, &s.thickLens);

    // A transform-only change neither checks the camera nor switches its object.
    sdk::Node thin = s.sdkScene.createNode(String("thinLens"), String("thin"));
    // From here the camera holds a thin lens and a resolution of 8 x 8, below the 32 x 32 minimum.
    // The full step would refuse it, so a successful transform-only update shows that neither
    // input was looked at.
    r.node("cam").input(String("lens")).set(thin);
    r.node("cam").input(String("resolution")).set(ox::math::VecT<2, double>{8, 8});
    EXPECT_TRUE(r.update(xformOnlyFlags()));
    EXPECT_EQ(s.camera, &s.thickLens);

    // A camera change switches back to the thin lens.
    r.node("cam").input(String("resolution")).set(ox::math::VecT<2, double>{640, 480});
    // The valid resolution has to be back before this call, or the size check would fail the step
    // before the lens change could show.
    EXPECT_TRUE(r.update(cameraFlags()));
    EXPECT_EQ(s.camera, &s.thinLens);
}

TEST(SceneCameraTranslation, TransformOnlyUpdateMovesTheCamera)
{
    CameraSettings settings;
    Rendered r(settings);
    ASSERT_TRUE(r.update(cameraFlags()));
    ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
    // Row 3 holds the translation, as the matrix works on row vectors.
    m[3][0] = 4;
    m[3][1] = -5;
    m[3][2] = 6;
    // The edit goes to camXform and leaves the camera node alone, so the new position has to be
    // read through the camera's path again.
    r.node("camXform").input(String("steps")).input(ox::u64(0)).input(String("xform")).set(m);
    ASSERT_TRUE(r.update(xformOnlyFlags()));
    EXPECT_FLOAT_EQ(r.s.camera->position().x, 4.0f);
    EXPECT_FLOAT_EQ(r.s.camera->position().y, -5.0f);
    EXPECT_FLOAT_EQ(r.s.camera->position().z, 6.0f);
}

TEST(SceneCameraTranslation, ResolutionAndSensorLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double resolution[2];
        double size[2];
        const char* error; // null: the step succeeds
    };
    const Case cases[] = {
        {{31.5, 32}, {36, 24}, nullptr}, // halves round away from zero
        {{31.4, 100}, {36, 24}, "Cannot render camera 'cam' as has resolution 31 x 100 (minimum: 32 x 32)."},
        {{-40.5, 64}, {36, 24}, "Cannot render camera 'cam' as has resolution -41 x 64 (minimum: 32 x 32)."},
        {{nan, 64}, {36, 24}, "Cannot render camera 'cam' as has resolution 0 x 64 (minimum: 32 x 32)."},
        {{640, 480}, {0.001, 0.001}, nullptr},
        {{640, 480},
         {0.0005, 1},
         "Cannot render sensor 'sensor1' as it has size 0.000500 x 1.000000 (minimum: 0.001 x 0.001)."},
        {{640, 480}, {1, nan}, "Cannot render sensor 'sensor1' as it has size 1.000000 x nan (minimum: 0.001 x 0.001)."},
    };
    CameraSettings settings;
    Rendered r(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution[0]);
        ASSERT_TRUE(r.node("cam").input(String("resolution")).set(
            ox::math::VecT<2, double>{c.resolution[0], c.resolution[1]}));
        // If the sensor refused the value, the update would run with the previous case's size and
        // prove nothing, so such a case is recorded as a failure and skipped.
        const bool sizeSet = r.node("sensor1").input(String("size")).set(ox::math::VecT<2, double>{c.size[0], c.size[1]});
        if (!sizeSet) {
            ADD_FAILURE() << "the sensor refuses the size";
            continue;
        }
        // A new capture per case, made before the update, so that a message from an earlier case
        // cannot satisfy the check.
        LogCapture log;
        const bool ok = r.update(cameraFlags());
        if (!c.error) {
            EXPECT_TRUE(ok);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.has(c.error)) << (log.messages.empty() ? std::string() : log.messages.front());
        EXPECT_TRUE(log.has("Scene-update failure(s): camera"));
    }
}

// Each case starts from a fresh scene that has passed one full camera step, breaks one thing and
// expects the next step to fail with its own message. The changes are captureless lambdas, which
// convert to plain function pointers, so they reach the scene only through their argument.
TEST(SceneCameraTranslation, MissingPiecesFailTheStep)
{
    struct Case {
        const char* name;
        void (*change)(EngineScene&);
        const char* error;
    };
    const Case cases[] = {
        {"no camera",
         [](EngineScene& s) { s.sdkScene.settings(true).input(String("camera")).set(sdk::Node()); },
         "No active camera found in the scene."},
        {"no parent transform",
         [](EngineScene& s) {
             // The new camera is created without a parent and then made the active one.
             sdk::Node other = s.sdkScene.createNode(String("camera"), String("loose"));
             s.sdkScene.settings(true).input(String("camera")).set(other);
         },
         "No parent xform found for the current camera 'loose'."},
        {"no lens",
         [](EngineScene& s) { s.sdkScene.findNode(String("cam")).input(String("lens")).set(sdk::Node()); },
         "Cannot render with camera 'cam' as it has no lens."},
        {"no sensor",
         [](EngineScene& s) { s.sdkScene.findNode(String("cam")).input(String("sensor")).set(sdk::Node()); },
         "Cannot render with camera 'cam' as it has no sensor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraSettings settings;
        Rendered r(settings);
        ASSERT_TRUE(r.update(cameraFlags()));
        c.change(r.s);
        LogCapture log;
        EXPECT_FALSE(r.update(cameraFlags()));
        EXPECT_TRUE(log.has(c.error)) << (log.messages.empty() ? std::string() : log.messages.front());
        // A failed step must leave the pointer as it was, so code that reads camera afterwards
        // still finds a valid object.
        EXPECT_EQ(r.s.camera, &r.s.thinLens) << "the previous camera object stays in use";
    }
}

} // namespace
} // namespace scene_test
