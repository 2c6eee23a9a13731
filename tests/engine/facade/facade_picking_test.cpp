// The SDK engine's picking and navigation queries on a rendered scene: two
// spheres placed where a pinhole camera's projection puts them on known
// pixels. Picks name their live transform, shape and material nodes and the
// distance to their near side; navigation rays are the camera's own primary
// rays; the nearest point on a pivot axis and the boxes of instances follow
// from those. Before a render, and over empty background, every query
// misses.

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ox/ds/typed_vectors.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/camera/camera.h"
#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/scene/engine_scene.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::u64;
using Vec3 = ox::math::VecT<3, float>;

// Bit for bit (the vectors' own == allows a small difference).
void expectSame(const Vec3& a, const Vec3& b, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a[k], b[k]) << what << ", axis " << k;
}

struct Ball {
    const char* name; // shape "<name>", transform "<name>Xf", material "<name>Paint"
    double pixel[2];  // where its centre appears (raster position)
    double depth;     // camera-local depth of its centre
    double radius;
    double centre[3] = {0, 0, 0};
};

class FacadePicking : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.resolution = 64;
        // Looks along +z from (0.5, -0.25, -2); raster (32, 32) is the axis.
        camera.position[0] = 0.5;
        camera.position[1] = -0.25;
        camera.position[2] = -2.0;
        std::string text = header();
        std::vector<std::string> roots;
        for (Ball& b : balls) {
            camera.unproject(b.pixel[0], b.pixel[1], b.depth, b.centre);
            const std::string n = b.name;
            text += lambertText(n + "Paint", 0.6, 0.3, 0.2);
            text += "sphere " + n + ":\n  .radius = " + num(b.radius) + ";\n";
            text += translated(n + "Xf", n, n + "Paint", b.centre[0], b.centre[1], b.centre[2]);
            roots.push_back(n + "Xf");
        }
        text += cameraText(camera);
        roots.push_back("camXf");
        RenderSetup setup;
        setup.samplesPerPixel = 1;
        setup.threads = 2;
        setup.outputDir = dir.path();
        text += closingText(setup, roots, "");
        ASSERT_TRUE(scene.loadDefs(ox::String()));
        ASSERT_TRUE(scene.parse(ox::String(text.c_str())));
    }

    // Renders the scene to its end; the solvers stay for the queries.
    void render()
    {
        engine.subscribe(&listener);
        ASSERT_TRUE(engine.loadScene(scene));
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(listener.waitStopped(std::chrono::seconds(300)));
        ASSERT_TRUE(listener.errors().empty()) << listener.errors()[0];
    }

    void TearDown() override
    {
        engine.stop(true, false);
        engine.unsubscribe(&listener);
    }

    // The render scene's camera object, the one the render traced with.
    const ox::tovra::Camera* renderCamera()
    {
        auto* impl = static_cast<sdk::impl::Engine*>(engine.impl());
        return impl->renderScene() != nullptr ? impl->renderScene()->camera : nullptr;
    }

    static double distanceTo(const double from[3], const double to[3])
    {
        const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }

    static int px(double v) { return static_cast<int>(std::floor(v)); }

    Pinhole camera;
    // Raster positions at pixel centres, so the query of that pixel aims at
    // the centre of the ball.
    Ball balls[2] = {{"left", {16.5, 20.5}, 5.0, 0.6}, {"right", {45.5, 41.5}, 8.0, 0.9}};
    ScratchDir dir{"picking"};
    sdk::Scene scene;
    // Before the engine: the engine's threads are joined before the listener
    // they call goes.
    RenderListener listener{"beauty"};
    sdk::Engine engine;
};

TEST_F(FacadePicking, BeforeAnyRenderEveryQueryMisses)
{
    ASSERT_TRUE(engine.loadScene(scene));
    Vec3 origin(7, 8, 9), direction(1, 2, 3);
    EXPECT_FALSE(engine.generateRay(origin, direction, 16, 20));
    expectSame(origin, Vec3(7, 8, 9), "the outputs stay as they were");
    expectSame(direction, Vec3(1, 2, 3), "the outputs stay as they were");
    EXPECT_EQ(engine.pickCameraDistance(16, 20), -1.0f);
    EXPECT_FALSE(engine.pickInstance(16, 20));
    EXPECT_FALSE(engine.pickMaterial(16, 20));
    EXPECT_EQ(engine.projectNearestRayPointToPivotAxis(Vec3(0, 0, 5), Vec3(1, 0, 0), 16, 20), 0.0f);
    Vec3 lo, hi;
    engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector{1, 2});
    expectSame(lo, Vec3(FLT_MAX, FLT_MAX, FLT_MAX), "min");
    expectSame(hi, Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX), "max");
}

TEST_F(FacadePicking, APixelNamesTheObjectPlacedThere)
{
    render();
    for (const Ball& b : balls) {
        SCOPED_TRACE(b.name);
        const int x = px(b.pixel[0]), y = px(b.pixel[1]);
        const std::string n = b.name;
        const sdk::Node xform = scene.findNode(ox::String((n + "Xf").c_str()));
        const sdk::Node paint = scene.findNode(ox::String((n + "Paint").c_str()));
        ASSERT_TRUE(xform && paint);

        // The ray through the centre meets the ball's near side.
        const double expected = distanceTo(camera.position, b.centre) - b.radius;
        EXPECT_NEAR(engine.pickCameraDistance(x, y), expected, 1e-4 * expected);
        EXPECT_EQ(engine.pickInstance(x, y), xform) << "the live scene's own node";
        EXPECT_EQ(engine.pickMaterial(x, y), paint);

        sdk::Node instance, material;
        ox::String name("unchanged");
        const u64 id = engine.pickInstanceAndMaterial(instance, material, name, x, y);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(instance, xform);
        EXPECT_EQ(material, paint);
        EXPECT_EQ(std::string(name.buf()), n) << "the shape node's name";

        // The id names this ball's box.
        Vec3 lo, hi;
        engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector{id});
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], b.centre[k] - b.radius, 1e-3) << "axis " << k;
            EXPECT_NEAR(hi[k], b.centre[k] + b.radius, 1e-3) << "axis " << k;
        }
    }

    // The two balls are different objects.
    sdk::Node i0, m0, i1, m1;
    ox::String name;
    EXPECT_NE(engine.pickInstanceAndMaterial(i0, m0, name, 16, 20),
              engine.pickInstanceAndMaterial(i1, m1, name, 45, 41));
}

TEST_F(FacadePicking, EmptyBackgroundAndPixelsOutsideTheImageMiss)
{
    render();
    const int pixels[][2] = {{2, 60}, {60, 2}, {-1, 20}, {16, -5}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        EXPECT_EQ(engine.pickCameraDistance(p[0], p[1]), -1.0f);
        EXPECT_FALSE(engine.pickInstance(p[0], p[1]));
        EXPECT_FALSE(engine.pickMaterial(p[0], p[1]));
        // Outputs that held something are cleared; the name stays.
        sdk::Node instance = scene.findNode(ox::String("leftXf"));
        sdk::Node material = scene.findNode(ox::String("leftPaint"));
        ox::String name("kept");
        EXPECT_EQ(engine.pickInstanceAndMaterial(instance, material, name, p[0], p[1]), 0u);
        EXPECT_FALSE(instance);
        EXPECT_FALSE(material);
        EXPECT_EQ(name, ox::String("kept"));
    }
}

TEST_F(FacadePicking, NavigationRaysAreTheCamerasPrimaryRays)
{
    render();
    const ox::tovra::Camera* lens = renderCamera();
    ASSERT_NE(lens, nullptr);
    const int pixels[][2] = {{0, 0}, {16, 20}, {32, 32}, {63, 17}, {5, 63}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        Vec3 origin, direction;
        ASSERT_TRUE(engine.generateRay(origin, direction, p[0], p[1]));

        Vec3 o, d;
        float weights[8];
        const float lanes[8] = {550, 550, 550, 550, 550, 550, 550, 550};
        ASSERT_GE(lens->primaryRay(o, d, weights, lanes, ox::math::Vec2f(float(p[0]) + 0.5f, float(p[1]) + 0.5f),
                                   ox::math::Vec2f(0.5f, 0.5f), 0),
                  1e-6f);
        expectSame(origin, o, "origin");
        expectSame(direction, d, "direction");

        // And the pinhole's geometry: from the camera through the pixel centre.
        double target[3];
        camera.unproject(p[0] + 0.5, p[1] + 0.5, 1.0, target);
        const double length = distanceTo(camera.position, target);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(origin[k], camera.position[k], 1e-6);
            EXPECT_NEAR(direction[k], (target[k] - camera.position[k]) / length, 1e-5);
        }
    }
}

TEST_F(FacadePicking, NearestPointOnAPivotAxis)
{
    render();
    const int x = 16, y = 20;
    Vec3 o, d;
    ASSERT_TRUE(engine.generateRay(o, d, x, y));
    const Vec3 onRay = o + d * 6.0f;

    struct Case {
        const char* what;
        Vec3 pivot;
        Vec3 axis;
        float expected;
        float tolerance;
    };
    const Vec3 a(2, 0, 0); // an axis of length 2 across the view
    const Case cases[] = {
        {"pivot on the ray", onRay, a, 0.0f, 1e-5f},
        {"ray crosses the axis ahead of the pivot", onRay - a * 1.5f, a, 1.5f, 1e-4f},
        {"ray crosses the axis behind the pivot", onRay + a * 0.75f, a, -0.75f, 1e-4f},
        {"axis along the view ray", Vec3(1, 2, 3), d, 0.0f, 0.0f},
        {"nearest ray point behind the camera", o - d * 5.0f, Vec3(0, 1, 0), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(engine.projectNearestRayPointToPivotAxis(c.pivot, c.axis, x, y), c.expected, c.tolerance)
            << c.what;
}

TEST_F(FacadePicking, BoxesOfInstancesAndOfTheWholeScene)
{
    render();
    sdk::Node instance, material;
    ox::String name;
    const u64 left = engine.pickInstanceAndMaterial(instance, material, name, 16, 20);
    const u64 right = engine.pickInstanceAndMaterial(instance, material, name, 45, 41);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    const u64 unknown = left ^ right ^ 0x5A5A5A5Au;

    Vec3 bothLo, bothHi, leftLo, leftHi, lo, hi;
    engine.instancesBoundingBoxes(bothLo, bothHi, ox::ds::UInt64Vector{left, right});
    engine.instancesBoundingBoxes(leftLo, leftHi, ox::ds::UInt64Vector{left});
    for (int k = 0; k < 3; ++k) {
        const double l = std::min(balls[0].centre[k] - balls[0].radius, balls[1].centre[k] - balls[1].radius);
        const double h = std::max(balls[0].centre[k] + balls[0].radius, balls[1].centre[k] + balls[1].radius);
        EXPECT_NEAR(bothLo[k], l, 1e-3) << "axis " << k;
        EXPECT_NEAR(bothHi[k], h, 1e-3) << "axis " << k;
    }

    // Unknown ids are skipped; only unknown ones leave the box inside out.
    engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector{unknown, left, unknown});
    expectSame(lo, leftLo, "min");
    expectSame(hi, leftHi, "max");
    engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector{unknown});
    expectSame(lo, Vec3(FLT_MAX, FLT_MAX, FLT_MAX), "min");
    expectSame(hi, Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX), "max");

    // No ids: the render scene's own box, which holds both balls.
    engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector());
    const ox::tovra::EngineScene* rs = static_cast<sdk::impl::Engine*>(engine.impl())->renderScene();
    ASSERT_NE(rs, nullptr);
    expectSame(lo, rs->worldData.bounds.min, "min");
    expectSame(hi, rs->worldData.bounds.max, "max");
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(lo[k], bothLo[k]);
        EXPECT_GE(hi[k], bothHi[k]);
    }
}

// Counts the images the engine hands out.
class ImageWaiter : public sdk::EngineObserver {
public:
    void onImage(ox::String, sdk::Image) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++images_;
        changed_.notify_all();
    }
    // False after 60 s (a hang guard, not a speed requirement).
    bool waitForImage()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return images_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int images_ = 0;
};

TEST_F(FacadePicking, PicksAnswerWhileAnInteractiveRenderRuns)
{
    // Enough samples that the render is still going when the picks come.
    ASSERT_TRUE(scene.beautyPass()[ox::String("samplesLimit")].set(1000.0));
    ImageWaiter images;
    engine.subscribe(&images);
    engine.enableInteractiveMode();
    ASSERT_TRUE(engine.loadScene(scene));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(images.waitForImage());
    ASSERT_TRUE(engine.rendering()) << "an interactive render runs until it is stopped";

    const Ball& b = balls[0];
    const double expected = distanceTo(camera.position, b.centre) - b.radius;
    EXPECT_NEAR(engine.pickCameraDistance(px(b.pixel[0]), px(b.pixel[1])), expected, 1e-4 * expected);
    EXPECT_EQ(engine.pickMaterial(px(b.pixel[0]), px(b.pixel[1])), scene.findNode(ox::String("leftPaint")));
    EXPECT_EQ(engine.pickCameraDistance(2, 60), -1.0f);
    Vec3 o, d;
    EXPECT_TRUE(engine.generateRay(o, d, 32, 32));

    engine.stop(true, false);
    engine.unsubscribe(&images);
}

// Picks from a thread of their own while renders start one after another:
// the start sets the solver's camera on the render's own thread while a pick
// may already find the solver. Each answer is a miss or the right one; the
// thread sanitizer's tree checks that the camera is read in order.
TEST_F(FacadePicking, PicksWhileRendersStartAnswerAsForTheRenderOrNotAtAll)
{
    ASSERT_TRUE(engine.loadScene(scene));
    const Ball& b = balls[0];
    const int x = px(b.pixel[0]), y = px(b.pixel[1]);
    const double expected = distanceTo(camera.position, b.centre) - b.radius;
    const sdk::Node paint = scene.findNode(ox::String("leftPaint"));
    ASSERT_TRUE(paint);

    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::atomic<int> wrong{0};
    std::thread picker([&] {
        while (!done.load()) {
            const float d = engine.pickCameraDistance(x, y);
            if (d != -1.0f) {
                answers.fetch_add(1);
                if (!(std::fabs(d - expected) <= 1e-4 * expected))
                    wrong.fetch_add(1);
            }
            const sdk::Node material = engine.pickMaterial(x, y);
            if (material && material != paint)
                wrong.fetch_add(1);
            Vec3 o, dir;
            if (engine.generateRay(o, dir, x, y) && !(std::fabs(o[2] - camera.position[2]) <= 1e-5))
                wrong.fetch_add(1);
        }
    });
    // Each start replaces the previous render (start stops it first).
    const int starts = kSanitizedBuild ? 6 : 20;
    bool started = true;
    for (int i = 0; i < starts && started; ++i)
        started = engine.start();
    // The stop waits for the render's thread, which has set up its solver.
    engine.stop(true, false);
    done.store(true);
    picker.join();
    ASSERT_TRUE(started);
    std::printf("%d picks answered during %d starts\n", answers.load(), starts);
    EXPECT_EQ(wrong.load(), 0);
    // And once it has stopped, the render answers.
    EXPECT_NEAR(engine.pickCameraDistance(x, y), expected, 1e-4 * expected);
    EXPECT_EQ(engine.pickMaterial(x, y), paint);
}

TEST_F(FacadePicking, TranslateMovesNothing)
{
    render();
    sdk::Node instance, material;
    ox::String name;
    const u64 left = engine.pickInstanceAndMaterial(instance, material, name, 16, 20);
    ASSERT_NE(left, 0u);
    const float distance = engine.pickCameraDistance(16, 20);
    Vec3 lo, hi;
    engine.instancesBoundingBoxes(lo, hi, ox::ds::UInt64Vector{left});
    const ox::math::MatT<4, double> before = instance[ox::String("steps")][0][ox::String("xform")].asMat4();

    engine.translate(Vec3(1, 0, 0), 3.0f, ox::ds::UInt64Vector{left});

    EXPECT_EQ(engine.pickCameraDistance(16, 20), distance);
    Vec3 lo2, hi2;
    engine.instancesBoundingBoxes(lo2, hi2, ox::ds::UInt64Vector{left});
    expectSame(lo2, lo, "min");
    expectSame(hi2, hi, "max");
    EXPECT_EQ(instance[ox::String("steps")][0][ox::String("xform")].asMat4(), before);
}

} // namespace
