// The caustic example, examples/caustic.kfa, and its copies for the other
// solvers (caustic_tiki.kfa, caustic_guided.kfa): the three files are one
// scene that differs only in the beauty pass; each reads without a warning
// and prepares into the closed room with the glass ball and its one lamp;
// each solver renders it small into a finite picture, and those that light
// the room light the floor beside the ball; those that form the caustic
// gather the lamp's light through the ball into a spot inside its shadow.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/engine_scene.h"
#include "example_scene_support.h"
#include "log_capture_support.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using namespace orvane_render_test;
using namespace example_scene_test;
using ox::String;

struct Variant {
    const char* file;
    const char* solver;
    // Whether it forms the caustic at the test's budget: orvane does; the
    // Tiki's bidirectional mode forms it too, but needs far more time, and
    // path guiding is not checked for it.
    bool caustic;
};

const Variant kVariants[] = {
    {"caustic.kfa", "orvane", true},
    {"caustic_tiki.kfa", "quorin", false},
    {"caustic_guided.kfa", "tessimar", false},
};

// The room, in metres.
constexpr float kHalfWidth = 0.8f;
constexpr float kHeight = 1.2f;
constexpr float kBallRadius = 0.15f;

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file without its beauty pass: from the comment above the pass to the
// settings that follow it.
std::string withoutPass(const std::string& text)
{
    const size_t from = text.find("# The pass's solver");
    const size_t to = text.find("settings settings1:");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return text;
    return text.substr(0, from) + text.substr(to);
}

TEST(ExampleCaustic, VariantsAreOneSceneWithTheirOwnSolver)
{
    const std::string base = withoutPass(fileText(examplePath("caustic.kfa")));
    ASSERT_NE(base.find("beautyPass"), std::string::npos) << "the pass comment was not found";
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.file);
        const std::string text = fileText(examplePath(v.file));
        EXPECT_EQ(withoutPass(text), base);

        sdk::Scene scene;
        ASSERT_TRUE(scene.loadDefs(String()));
        ASSERT_TRUE(scene.read(String(examplePath(v.file).c_str())));
        const sdk::Node pass = scene.beautyPass();
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass[String("solver")].asString(true), String(v.solver));
    }
}

TEST(ExampleCaustic, EachReadsCleanlyIntoTheClosedRoom)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.file);
        log_capture::LogCapture log;
        PreparedExample e(examplePath(v.file));
        ASSERT_TRUE(e.read);
        ASSERT_TRUE(e.prepared);
        ASSERT_TRUE(e.built);
        for (const std::string& text : log.texts({ox::LogType::Warning, ox::LogType::Error}))
            ADD_FAILURE() << text;

        // Six walls, the ball and the lamp.
        ox::u64 placed = 0;
        for (ox::u64 i = 0; i < e.s.instances.size(); ++i)
            placed += e.s.instances[i] != nullptr ? 1 : 0;
        EXPECT_EQ(placed, 8u);
        const WorldData& wd = e.s.worldData;
        ASSERT_EQ(wd.sampledLights.size(), 1u);
        EXPECT_EQ(wd.sampledLights[0].instance, e.instance("lampXf"));

        const Instance* ball = e.instance("ballXf");
        ASSERT_NE(ball, nullptr);
        ASSERT_NE(ball->material, nullptr);
        EXPECT_EQ(ball->material->node.name(), String("glass"));
        // Resting on the floor, just clear of it.
        const ox::math::AabbT<float> b = ball->worldBounds();
        EXPECT_NEAR(b.min.y, 0.0005f, 1e-5f);
        EXPECT_NEAR(b.max.y - b.min.y, 2.0f * kBallRadius, 1e-5f);

        // The room closes the world: nothing lies outside it, the lamp hangs
        // inside, below the ceiling.
        EXPECT_FLOAT_EQ(wd.geometryBounds.min.x, -kHalfWidth);
        EXPECT_FLOAT_EQ(wd.geometryBounds.max.x, kHalfWidth);
        EXPECT_FLOAT_EQ(wd.geometryBounds.min.z, -kHalfWidth);
        EXPECT_FLOAT_EQ(wd.geometryBounds.max.z, kHalfWidth);
        EXPECT_FLOAT_EQ(wd.geometryBounds.min.y, 0.0f);
        EXPECT_FLOAT_EQ(wd.geometryBounds.max.y, kHeight);
        const ox::math::AabbT<float> lamp = e.instance("lampXf")->worldBounds();
        EXPECT_LT(lamp.max.y, kHeight);
        EXPECT_GT(lamp.min.y, 1.0f);
    }
}

// Where the lamp's light through the ball meets the floor: the line from
// the lamp's centre through the ball's centre. The ball's shadow is an
// ellipse around that point, 0.3 across; the caustic forms at its middle.
struct FloorSpots {
    double caustic[3];
    double ring[2][3];  // inside the shadow, left and right of the caustic
    double open[2][3];  // the lit floor well beside the shadow
};

FloorSpots floorSpots()
{
    const double lamp[3] = {0.0, 1.15, 0.7};
    const double ball[3] = {0.0, 0.1505, 0.0};
    const double t = ball[1] / (lamp[1] - ball[1]);
    const double z = ball[2] + (ball[2] - lamp[2]) * t;
    return FloorSpots{{0.0, 0.0, z}, {{-0.1, 0.0, z}, {0.1, 0.0, z}}, {{-0.28, 0.0, z}, {0.28, 0.0, z}}};
}

// The mean grey of the 5 x 5 pixels around the point's image, at the
// image's size; false when the point does not fall well inside the frame.
bool meanAround(const EngineScene& s, const LinearImage& image, const double (&p)[3], double& mean)
{
    double distance = 0;
    ox::math::Vec2f raster;
    if (!s.camera->worldToRasterOnSensor(distance, raster, ox::math::Vec3d{p[0], p[1], p[2]}))
        return false;
    const double scale = double(image.width) / double(s.camera->sensor().resolution.x);
    const int x = int(raster.x * scale), y = int(raster.y * scale);
    if (x < 2 || y < 2 || x + 3 > image.width || y + 3 > image.height)
        return false;
    mean = meanGrey(image, x - 2, y - 2, x + 3, y + 3);
    return true;
}

LinearImage renderVariant(const Variant& v, int size, double samples, unsigned level)
{
    LinearImage image;
    sdk::Scene scene;
    setUpQuickRender(scene, examplePath(v.file), samples, size, size);
    if (::testing::Test::HasFatalFailure())
        return image;
    // The level-based solvers stop at the level, orvane at the samples.
    EXPECT_TRUE(scene.beautyPass()[String("targetLevel")].set(ox::u64(level)));
    UserFolder user;
    ScratchDir dir("caustic");
    return renderSceneImage(scene, dir, "caustic");
}

TEST(ExampleCaustic, EverySolverRendersTheRoom)
{
    const int size = smallRenders() ? 32 : 64;
    const PreparedExample e(examplePath("caustic.kfa"));
    ASSERT_TRUE(e.built);
    const FloorSpots spots = floorSpots();
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.file);
        const LinearImage image = renderVariant(v, size, smallRenders() ? 8 : 16, smallRenders() ? 1 : 2);
        ASSERT_EQ(image.width, size);
        ASSERT_EQ(image.height, size);
        for (const float c : image.rgb)
            ASSERT_TRUE(std::isfinite(c) && c >= 0.0f) << c;

        // The open floor on both sides of the ball is lit.
        for (const auto& point : spots.open) {
            double open = 0;
            ASSERT_TRUE(meanAround(e.s, image, point, open));
            EXPECT_GT(open, 0.01);
        }
    }
}

// The caustic itself: the ball focuses the lamp's light into a spot in the
// middle of its shadow, far brighter than the shadow around it. Orvane forms
// it because the ball is not perfectly smooth (a smooth dielectric lets the
// paths that left the floor pass straight through, unbent) and its pass
// keeps the caustic sharp.
TEST(ExampleCaustic, TheCausticOutshinesTheShadowAroundIt)
{
    const int size = smallRenders() ? 48 : 96;
    const PreparedExample e(examplePath("caustic.kfa"));
    ASSERT_TRUE(e.built);
    const FloorSpots spots = floorSpots();
    for (const Variant& v : kVariants) {
        if (!v.caustic)
            continue;
        SCOPED_TRACE(v.file);
        const LinearImage image = renderVariant(v, size, smallRenders() ? 32 : 64, 4);
        ASSERT_EQ(image.width, size);
        double caustic = 0;
        ASSERT_TRUE(meanAround(e.s, image, spots.caustic, caustic));
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side);
            double ring = 0, open = 0;
            ASSERT_TRUE(meanAround(e.s, image, spots.ring[side], ring));
            ASSERT_TRUE(meanAround(e.s, image, spots.open[side], open));
            // The ball keeps the lamp's direct light off the ring and
            // gathers it into the caustic.
            EXPECT_LT(ring, 0.8 * open);
            EXPECT_GT(caustic, 2.0 * ring);
        }
    }
}

} // namespace
