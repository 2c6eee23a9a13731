// The shipped example scene, examples/cornell.kfa: it reads, prepares into a
// render scene, and holds the measured box: its camera, its seven surfaces
// with their red, green and white Lambert materials, one ceiling light of the
// measured size, and world bounds of the measured box. Also the small scene
// of the format page, examples/first_scene.kfa.

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/log.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/materials/lambert.h"
#include "engine/scene/engine_scene.h"
#include "example_scene_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using ox::String;
using namespace example_scene_test;

const std::string kCornellPath = examplePath("cornell.kfa");

// The box, in metres: width along x, height along y, depth along z.
constexpr float kWidth = 0.556f;
constexpr float kHeight = 0.5488f;
constexpr float kDepth = 0.5592f;

struct Cornell : PreparedExample {
    Cornell() : PreparedExample(kCornellPath) {}
};

TEST(ExampleScene, CornellBoxReadsAndPrepares)
{
    Cornell c;
    ASSERT_TRUE(c.read) << kCornellPath;
    ASSERT_TRUE(c.prepared);
    ASSERT_TRUE(c.built);

    // The camera: 512 x 512, 0.8 m in front of the open side, looking in.
    ASSERT_NE(c.s.camera, nullptr);
    EXPECT_EQ(c.s.cameraNode.name(), String("cam"));
    EXPECT_EQ(c.s.camera->sensor().resolution.x, 512u);
    EXPECT_EQ(c.s.camera->sensor().resolution.y, 512u);
    EXPECT_NEAR(c.s.camera->position().x, 0.278f, 1e-6f);
    EXPECT_NEAR(c.s.camera->position().y, 0.273f, 1e-6f);
    EXPECT_NEAR(c.s.camera->position().z, -0.8f, 1e-6f);
    EXPECT_NEAR(c.s.camera->forward().z, 1.0f, 1e-6f);

    // The back wall fills the middle of the picture, upright, with the red
    // wall's edge on the left and the green wall's on the right; the whole
    // open side lies inside the frame.
    struct Corner {
        double x, y, z;
        bool left, top;
    };
    const Corner back[] = {
        {kWidth, 0, kDepth, true, false},
        {kWidth, kHeight, kDepth, true, true},
        {0, 0, kDepth, false, false},
        {0, kHeight, kDepth, false, true},
    };
    for (const Corner& k : back) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.z);
        double distance = 0;
        ox::math::Vec2f raster;
        ASSERT_TRUE(c.s.camera->worldToRasterOnSensor(distance, raster, ox::math::Vec3d{k.x, k.y, k.z}));
        EXPECT_EQ(raster.x < 256.0f, k.left);
        EXPECT_EQ(raster.y < 256.0f, k.top);
    }
    for (double x : {0.0, double(kWidth)})
        for (double y : {0.0, double(kHeight)}) {
            double distance = 0;
            ox::math::Vec2f raster;
            EXPECT_TRUE(c.s.camera->worldToRasterOnSensor(distance, raster, ox::math::Vec3d{x, y, 0.0}))
                << x << " " << y;
        }
}

TEST(ExampleScene, CornellBoxSurfacesAndMaterials)
{
    Cornell c;
    ASSERT_TRUE(c.built);

    // Seven surfaces and the light; nothing else is placed.
    ox::u64 placed = 0;
    for (ox::u64 i = 0; i < c.s.instances.size(); ++i)
        placed += c.s.instances[i] != nullptr ? 1 : 0;
    EXPECT_EQ(placed, 8u);

    struct Expected {
        const char* xform;
        const char* material;
        float r, g, b;
    };
    const Expected surfaces[] = {
        {"floorXf", "white", 0.725f, 0.71f, 0.68f},      {"ceilingXf", "white", 0.725f, 0.71f, 0.68f},
        {"backWallXf", "white", 0.725f, 0.71f, 0.68f},   {"shortBlockXf", "white", 0.725f, 0.71f, 0.68f},
        {"tallBlockXf", "white", 0.725f, 0.71f, 0.68f},  {"redWallXf", "red", 0.63f, 0.065f, 0.05f},
        {"greenWallXf", "green", 0.14f, 0.45f, 0.091f},
    };
    for (const Expected& e : surfaces) {
        SCOPED_TRACE(e.xform);
        const Instance* inst = c.instance(e.xform);
        ASSERT_NE(inst, nullptr);
        ASSERT_NE(inst->material, nullptr);
        EXPECT_EQ(inst->material->node.name(), String(e.material));
        const auto* lambert = dynamic_cast<const MaterialLambert*>(inst->material);
        ASSERT_NE(lambert, nullptr);
        EXPECT_FLOAT_EQ(lambert->reflectanceRgb.x, e.r);
        EXPECT_FLOAT_EQ(lambert->reflectanceRgb.y, e.g);
        EXPECT_FLOAT_EQ(lambert->reflectanceRgb.z, e.b);
    }
}

TEST(ExampleScene, CornellBoxLightAndBounds)
{
    Cornell c;
    ASSERT_TRUE(c.built);
    const WorldData& wd = c.s.worldData;

    // One sampled light: the 0.13 x 0.105 ceiling rectangle.
    ASSERT_EQ(wd.sampledLights.size(), 1u);
    EXPECT_NEAR(wd.sampledLights[0].totalArea, 0.13f * 0.105f, 1e-7f);
    EXPECT_EQ(wd.sampledLights[0].instance, c.instance("ceilingLightXf"));
    const ox::math::AabbT<float> light = c.instance("ceilingLightXf")->worldBounds();
    EXPECT_NEAR(light.max.x - light.min.x, 0.13f, 1e-6f);
    EXPECT_NEAR(light.max.z - light.min.z, 0.105f, 1e-6f);
    EXPECT_LT(light.max.y, kHeight);
    // It emits on its local +z side, which must face the floor.
    const ox::math::MatT<4, double>& m = c.instance("ceilingLightXf")->xform;
    EXPECT_NEAR(m(0, 2), 0.0, 1e-6);
    EXPECT_NEAR(m(1, 2), -1.0, 1e-6);
    EXPECT_NEAR(m(2, 2), 0.0, 1e-6);

    // The world is the measured box; the light stays inside it.
    for (const ox::math::AabbT<float>& box : {wd.bounds, wd.geometryBounds}) {
        EXPECT_FLOAT_EQ(box.min.x, 0.0f);
        EXPECT_FLOAT_EQ(box.min.y, 0.0f);
        EXPECT_FLOAT_EQ(box.min.z, 0.0f);
        EXPECT_FLOAT_EQ(box.max.x, kWidth);
        EXPECT_FLOAT_EQ(box.max.y, kHeight);
        EXPECT_FLOAT_EQ(box.max.z, kDepth);
    }
}

} // namespace

// The scene of the format page (docs/scene-format.md) reads without a single
// warning or error and prepares: the page teaches only what the reader takes.
TEST(ExampleScene, FormatPageSceneReadsCleanlyAndPrepares)
{
    struct Problems {
        std::mutex mutex;
        std::vector<std::string> texts;
        static void receive(void* context, ox::LogType type, const char* text)
        {
            if (type != ox::LogType::Warning && type != ox::LogType::Error)
                return;
            auto* self = static_cast<Problems*>(context);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->texts.emplace_back(text);
        }
    } problems;
    ox::flushStartupMessages();
    ox::subscribeLog(&problems, &Problems::receive);
    const std::string path = examplePath("first_scene.kfa");
    {
        PreparedExample e(path);
        EXPECT_TRUE(e.read) << path;
        EXPECT_TRUE(e.prepared);
        EXPECT_TRUE(e.built);
        ASSERT_NE(e.s.camera, nullptr);
        EXPECT_EQ(e.s.camera->sensor().resolution.x, 320u);
        EXPECT_EQ(e.s.camera->sensor().resolution.y, 240u);
        EXPECT_NE(e.instance("ballXf"), nullptr);
        EXPECT_NE(e.instance("floorXf"), nullptr);
    }
    ox::unsubscribeLog(&problems);
    for (const std::string& text : problems.texts)
        ADD_FAILURE() << text;
}
