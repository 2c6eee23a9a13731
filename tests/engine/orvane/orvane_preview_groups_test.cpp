// Live-light groups in the progressive preview: the first preview image of
// a floor under a lamp in a group shows the lamp's light times the group's
// multiplier, the same image as without groups at multiplier 1 and a black
// one at multiplier 0.

#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "open_solver_support.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "orvane_render_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using ox::String;
using OrvaneSolver = open_solver_test::Open<ox::tovra::orvane::cpu::Solver>;
using namespace orvane_render_test;

// Keeps a copy of the first image the solver publishes (the first preview
// pass) and counts the stopped events.
class FirstImage : public TovraObserver {
public:
    void onImage(String, sdk::Image image) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!pixels.empty() || !image.isValid() || image.rgbf() == nullptr)
            return;
        const ox::u64 n = image.width() * image.height();
        for (ox::u64 i = 0; i < n; ++i) {
            const auto& p = image.rgbf()[i];
            pixels.push_back(p.r);
            pixels.push_back(p.g);
            pixels.push_back(p.b);
        }
    }
    void onStopped(String) override { stopped.store(true); }

    std::mutex mutex;
    std::vector<float> pixels;
    std::atomic<bool> stopped{false};
};

// A white floor lit by a point lamp, seen from above; with a group, the
// lamp is its only element.
std::string lampScene(bool grouped, double multiplier)
{
    Pinhole c;
    c.resolution = 32;
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 2.0;
    RenderSetup s;
    s.samplesPerPixel = 1;
    s.threads = 2;
    s.outputDir = "";
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", 0.2, -0.1, 1.0);
    t += cameraText(c);
    t += closingText(s, {"floorXf", "lampXf", "camXf"}, "");
    if (grouped) {
        t += "liveLights ll:\n  .groups[0].multiplier = " + num(multiplier) +
             ";\n  .groups[0].elements[0] = lampXf;\n";
        t += "settings settings1:\n  .liveLights = ll;\n";
    }
    return t;
}

// The first preview image of the scene; empty when the render failed.
std::vector<float> firstPreview(const std::string& text)
{
    sdk::Scene scene;
    EXPECT_TRUE(scene.loadDefs(String()));
    if (!scene.parse(String(text.c_str())))
        return {};
    sdk::Node beauty = scene.beautyPass();
    EngineScene render;
    render.setScene(scene);
    bool ok = render.prepare(1, true);
    UpdateFlags flags;
    flags.geometry = 1;
    bool worldChanged = false;
    ok = ok && render.prepareWorld(flags, worldChanged);
    if (!ok)
        return {};
    render.world.startCommit(render);
    render.world.waitForCommit();
    FirstImage events;
    auto orvane = std::make_unique<OrvaneSolver>(false, render.settingsNode, beauty);
    orvane->ownContext().threadCount = 2;
    orvane->subscribe(&events);
    const bool started = orvane->start(open_solver_test::engineInput(*orvane, &render, 0));
    EXPECT_TRUE(started);
    if (started) {
        EXPECT_TRUE(orvane->waitFinished(std::chrono::seconds(120)));
    }
    for (int i = 0; i < 5000 && !events.stopped.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    orvane->unsubscribe(&events);
    std::lock_guard<std::mutex> lock(events.mutex);
    return events.pixels;
}

double total(const std::vector<float>& v)
{
    double s = 0;
    for (float x : v)
        s += x;
    return s;
}

TEST(OrvanePreviewGroups, FirstPreviewFollowsTheGroupMultiplier)
{
    const std::vector<float> plain = firstPreview(lampScene(false, 1));
    ASSERT_FALSE(plain.empty());
    ASSERT_GT(total(plain), 0.0);
    const std::vector<float> one = firstPreview(lampScene(true, 1));
    ASSERT_EQ(one.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(one[i], plain[i], 1e-6 * std::fabs(plain[i]) + 1e-9) << "value " << i;
    const std::vector<float> none = firstPreview(lampScene(true, 0));
    ASSERT_EQ(none.size(), plain.size());
    EXPECT_EQ(total(none), 0.0) << "a group at multiplier 0 still lights the preview";
    const std::vector<float> half = firstPreview(lampScene(true, 0.5));
    ASSERT_EQ(half.size(), plain.size());
    EXPECT_GT(total(half), 0.0);
    EXPECT_LT(total(half), total(plain));
}

} // namespace
