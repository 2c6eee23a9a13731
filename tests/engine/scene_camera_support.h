#pragma once
// A default camera for scenes built through the SDK in tests: a thin lens and
// a sensor below one transform under the world, made the settings' camera.
// Rendering and the render scene's preparation need an active camera.

#include <gtest/gtest.h>

#include <ox/string.h>

#include <tovra_sdk/handles.h>

namespace scene_camera {

inline ox::tovra_sdk::Node addCamera(ox::tovra_sdk::Scene& scene, unsigned width = 64, unsigned height = 48)
{
    namespace sdk = ox::tovra_sdk;
    using ox::String;
    sdk::Node sensor = scene.createNode(String("sensor"), String("testSensor"));
    sdk::Node lens = scene.createNode(String("thinLens"), String("testLens"));
    sdk::Node camera = scene.createNode(String("camera"), String("testCamera"));
    sdk::Node xform = scene.createNode(String("xform"), String("testCameraXform"));
    EXPECT_TRUE(sensor && lens && camera && xform);
    camera[String("lens")] = lens;
    camera[String("sensor")] = sensor;
    camera[String("resolution")] = ox::math::VecT<2, double>(double(width), double(height));
    sdk::Input child = xform[String("children")].appendElement();
    child = camera;
    sdk::Node world = scene.world(true);
    EXPECT_TRUE(world);
    sdk::Input top = world[String("children")].appendElement();
    top = xform;
    scene.settings(true)[String("camera")] = camera;
    EXPECT_TRUE(scene.cameraPath()) << "the test camera is not reachable from the world";
    return camera;
}

} // namespace scene_camera
