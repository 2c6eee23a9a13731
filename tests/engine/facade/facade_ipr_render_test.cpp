// Interactive rendering of the Cornell box through the public SDK: the
// engine renders interactively, the test edits the scene through its
// handles, and every edit shows in the next image the engine hands over,
// raising exactly the update flags of its kind and rebuilding only what
// those flags ask for. Removing what the render uses (a material, a mesh, a
// texture, the environment, the light, the camera) leaves the render going.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/engine_impl.h"
#include "engine/scene/engine_scene.h"
#include "ipr_test_support.h"

namespace {

using namespace ipr_test;
using ox::u64;
using Rgba = ox::math::RgbaT<double>;

// An image as handed over, with the engine's image generation it arrived in.
struct Frame {
    int width = 0;
    int height = 0;
    u64 generation = 0;
    std::vector<float> rgb;

    // Mean of channel c (0..2, 3 for the channel mean) over the pixels with
    // fx0 <= x / width < fx1 and fy0 <= y / height < fy1.
    double mean(int c, double fx0, double fy0, double fx1, double fy1) const
    {
        const int x0 = int(fx0 * width), x1 = std::max(x0 + 1, int(fx1 * width));
        const int y0 = int(fy0 * height), y1 = std::max(y0 + 1, int(fy1 * height));
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) {
                const float* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                sum += c == 3 ? (double(p[0]) + p[1] + p[2]) / 3.0 : double(p[c]);
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    }
    double grey(double fx0, double fy0, double fx1, double fy1) const { return mean(3, fx0, fy0, fx1, fy1); }
    // The outer ring a quarter of the image wide.
    double border() const
    {
        return (grey(0, 0, 1, 0.125) + grey(0, 0.875, 1, 1) + grey(0, 0.125, 0.125, 0.875) +
                grey(0.875, 0.125, 1, 0.875)) /
               4.0;
    }
};

class FrameWatcher : public sdk::EngineObserver {
public:
    explicit FrameWatcher(sdk::impl::Engine* e) : engine_(e) {}
    void onImage(String, sdk::Image image) override
    {
        Frame f;
        f.width = int(image.width());
        f.height = int(image.height());
        f.generation = engine_->imageGeneration.load();
        const float* p = reinterpret_cast<const float*>(image.rgbf());
        f.rgb.assign(p, p + size_t(f.width) * size_t(f.height) * 3);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(std::move(f));
        }
        changed_.notify_all();
    }
    void onError(String pass, String text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(std::string(pass.buf()) + ": " + text.buf());
    }
    // The first image of a generation after `generation` (of any, for
    // none); false after 60 s (a hang guard).
    bool next(u64 generation, Frame& out) { return first([&](const Frame& f) { return f.generation > generation; }, out); }
    bool any(Frame& out) { return first([](const Frame&) { return true; }, out); }
    bool first(const std::function<bool(const Frame&)>& wanted, Frame& out)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool got = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const Frame& f : frames_)
                if (wanted(f))
                    return true;
            return false;
        });
        if (!got)
            return false;
        for (const Frame& f : frames_)
            if (wanted(f)) {
                out = f;
                return true;
            }
        return false;
    }
    // The latest image so far; false when none came yet.
    bool latest(Frame& out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frames_.empty())
            return false;
        out = frames_.back();
        return true;
    }
    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }

private:
    sdk::impl::Engine* engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
    std::vector<std::string> errors_;
};

// The Cornell box rendered interactively at 64 x 64 pixels on 16 workers.
struct CornellIpr {
    CornellIpr()
    {
        example_scene_test::setUpQuickRender(scene, example_scene_test::examplePath("cornell.kfa"), 16, 64, 64);
        e = static_cast<sdk::impl::Engine*>(engine.impl());
        watcher = std::make_unique<FrameWatcher>(e);
        engine.subscribe(watcher.get());
        engine.enableInteractiveMode();
        EXPECT_TRUE(engine.loadScene(scene));
        // The translation steps each batch runs.
        e->renderScene()->stepProbe = [this](const char* word) {
            std::lock_guard<std::mutex> lock(stepMutex);
            steps.push_back(word);
            return true;
        };
        EXPECT_TRUE(engine.start());
    }
    ~CornellIpr()
    {
        engine.stop(true, false);
        e->renderScene()->stepProbe = nullptr;
        engine.unsubscribe(watcher.get());
    }
    sdk::Node node(const char* name) { return scene.findNode(String(name)); }
    std::string stepText()
    {
        std::lock_guard<std::mutex> lock(stepMutex);
        std::string t;
        for (const std::string& s : steps)
            t += (t.empty() ? "" : " ") + s;
        return t;
    }
    void clearSteps()
    {
        std::lock_guard<std::mutex> lock(stepMutex);
        steps.clear();
    }
    // Waits for the batch after `number`.
    bool waitBatch(u64 number)
    {
        for (int i = 0; i < 60000 && e->lastBatch().number <= number; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return e->lastBatch().number > number;
    }

    sdk::Scene scene;
    sdk::Engine engine;
    sdk::impl::Engine* e = nullptr;
    std::unique_ptr<FrameWatcher> watcher;
    std::mutex stepMutex;
    std::vector<std::string> steps;
};

struct EditCase {
    const char* edit;
    std::function<void(CornellIpr&)> apply;
    const char* flags;
    const char* steps; // the translation steps of the batch
    bool partition;    // the space partition built again
    // Whether the image after the edit (second) shows it, against the one
    // before (first).
    std::function<bool(const Frame&, const Frame&)> shows;
};

sdk::Input colourOf(CornellIpr& c, const char* material)
{
    return c.node(material).input(String("reflectance"));
}

// The camera at depth z on the box's axis, turned half about its view axis
// (image up is world +y).
void placeCamera(CornellIpr& c, double z)
{
    auto m = translation(0.278, 0.273, z);
    m(0, 0) = -1;
    m(1, 1) = -1;
    stepXform(c.node("camXf")) = m;
}

// The green of the image's middle against its blue.
double middleGreen(const Frame& f)
{
    return f.mean(1, 0.4, 0.4, 0.6, 0.6) / (f.mean(2, 0.4, 0.4, 0.6, 0.6) + 1e-6);
}

TEST(FacadeIprRender, EveryEditShowsInTheNextImageWithItsFlags)
{
    const char* geometrySteps = "nodes camera debugCylinder geometry";
    const char* worldSteps = "nodes camera materials environment debugCylinder geometry";
    const std::vector<EditCase> cases = {
        {"move the camera back", [](CornellIpr& c) { placeCamera(c, -1.8); }, "cameraXform", "camera", false,
         // The box no longer fills the view: its surround is the dark
         // outside.
         [](const Frame& a, const Frame& b) { return b.border() < 0.3 * a.border(); }},
        {"move the camera back in", [](CornellIpr& c) { placeCamera(c, -0.8); }, "cameraXform", "camera", false,
         [](const Frame& a, const Frame& b) { return b.border() > 3 * a.border(); }},
        {"turn the red wall blue", [](CornellIpr& c) { colourOf(c, "red") = Rgba(0.05, 0.05, 0.8, 1); },
         "materials", "nodes materials", false,
         // The red wall is on the left of the image.
         [](const Frame& a, const Frame& b) {
             const double ra = a.mean(0, 0, 0.2, 0.1, 0.8), ba = a.mean(2, 0, 0.2, 0.1, 0.8);
             const double rb = b.mean(0, 0, 0.2, 0.1, 0.8), bb = b.mean(2, 0, 0.2, 0.1, 0.8);
             return ra > 2 * ba && bb > 2 * rb;
         }},
        {"move the camera back and turn the wall red again in one edit",
         [](CornellIpr& c) {
             placeCamera(c, -1.8);
             colourOf(c, "red") = Rgba(0.63, 0.065, 0.05, 1);
         },
         // The camera's fast path cannot take the colour along: the full
         // update places the camera too.
         "cameraXform materials", "nodes camera materials", false,
         // The view widens, and with the red wall back the image turns from
         // blue to red.
         [](const Frame& a, const Frame& b) {
             const double before = a.mean(0, 0, 0, 1, 1) / a.mean(2, 0, 0, 1, 1);
             const double after = b.mean(0, 0, 0, 1, 1) / b.mean(2, 0, 0, 1, 1);
             return b.border() < 0.3 * a.border() && after > 2 * before;
         }},
        {"move the camera back in again", [](CornellIpr& c) { placeCamera(c, -0.8); }, "cameraXform", "camera", false,
         [](const Frame& a, const Frame& b) { return b.border() > 3 * a.border(); }},
        {"move the light over the red wall",
         [](CornellIpr& c) {
             auto m = translation(0.47, 0.5478, 0.2795);
             m(1, 1) = 0;
             m(1, 2) = 1;
             m(2, 1) = -1;
             m(2, 2) = 0;
             stepXform(c.node("ceilingLightXf")) = m;
         },
         "geometry", geometrySteps, true,
         // The left half of the box is lit the more.
         [](const Frame& a, const Frame& b) {
             const double before = a.grey(0, 0, 0.5, 1) / a.grey(0.5, 0, 1, 1);
             const double after = b.grey(0, 0, 0.5, 1) / b.grey(0.5, 0, 1, 1);
             return after > 1.3 * before;
         }},
        {"make the light blue", [](CornellIpr& c) { c.node("ceilingLight")[String("color")] = Rgba(0.1, 0.1, 1, 1); },
         "materials geometry lights", "nodes camera materials debugCylinder geometry", true,
         [](const Frame& a, const Frame& b) {
             return a.mean(0, 0, 0, 1, 1) > a.mean(2, 0, 0, 1, 1) &&
                    b.mean(2, 0, 0, 1, 1) > 2 * b.mean(0, 0, 0, 1, 1);
         }},
        {"add a green ball in the middle",
         [](CornellIpr& c) {
             sdk::Node ball = c.scene.createNode(String("sphere"), String("ball"));
             ball[String("radius")] = 0.12;
             sdk::Node xf = c.scene.createNode(String("xform"), String("ballXf"));
             xf[String("material")] = c.node("green");
             xf[String("children")].appendElement() = ball;
             stepXform(xf) = translation(0.278, 0.25, 0.1);
             c.node("root")[String("children")].appendElement() = xf;
         },
         "camera materials environment materialAssignment geometry", worldSteps, true,
         [](const Frame& a, const Frame& b) { return middleGreen(b) > 2 * middleGreen(a); }},
        {"delete the ball", [](CornellIpr& c) { EXPECT_TRUE(c.scene.removeNode(c.node("ballXf"))); },
         "camera materials environment materialAssignment geometry", worldSteps, true,
         [](const Frame& a, const Frame& b) { return middleGreen(a) > 2 * middleGreen(b); }},
        {"delete the red wall", [](CornellIpr& c) { EXPECT_TRUE(c.scene.removeNode(c.node("redWallXf"))); },
         "camera materials environment materialAssignment geometry", worldSteps, true,
         [](const Frame& a, const Frame& b) { return b.grey(0, 0.2, 0.1, 0.8) < 0.3 * a.grey(0, 0.2, 0.1, 0.8); }},
        {"change the resolution",
         [](CornellIpr& c) { c.node("cam")[String("resolution")] = ox::math::VecT<2, double>(48, 32); }, "camera",
         "nodes camera", false, [](const Frame&, const Frame& b) { return b.width == 48 && b.height == 32; }},
    };

    CornellIpr c;
    Frame before;
    ASSERT_TRUE(c.watcher->any(before));
    for (const EditCase& k : cases) {
        // The image the edit is judged against: the latest one (a finished
        // render's last, or the running render's newest).
        ASSERT_TRUE(c.watcher->latest(before)) << k.edit;
        const u64 generation = c.e->imageGeneration.load();
        const u64 batch = c.e->lastBatch().number;
        c.clearSteps();
        {
            sdk::Scene::EventScope group(c.scene);
            k.apply(c);
        }
        ASSERT_TRUE(c.waitBatch(batch)) << k.edit;
        const sdk::impl::BatchReport r = c.e->lastBatch();
        EXPECT_EQ(flagText(r.flags), k.flags) << k.edit;
        EXPECT_TRUE(r.restarted && r.started) << k.edit;
        EXPECT_EQ(r.partitioned, k.partition) << k.edit;
        EXPECT_EQ(c.stepText(), k.steps) << k.edit;
        Frame after;
        ASSERT_TRUE(c.watcher->next(generation, after)) << k.edit;
        EXPECT_TRUE(k.shows(before, after)) << k.edit;
        // Let the render settle before the next edit is judged against it.
        for (int i = 0; i < 2000 && c.engine.rendering(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(c.watcher->errors().empty()) << c.watcher->errors().front();
}

TEST(FacadeIprRender, RemovingWhatTheRenderUsesLeavesItGoing)
{
    CornellIpr c;
    Frame f;
    ASSERT_TRUE(c.watcher->any(f));
    auto removeAndWait = [&](const std::function<void()>& edit, const char* what) {
        const u64 generation = c.e->imageGeneration.load();
        const u64 batch = c.e->lastBatch().number;
        {
            sdk::Scene::EventScope group(c.scene);
            edit();
        }
        ASSERT_TRUE(c.waitBatch(batch)) << what;
        EXPECT_TRUE(c.e->lastBatch().started) << what;
        ASSERT_TRUE(c.watcher->next(generation, f)) << what;
    };
    // The material of five objects, a mesh (its transform stays).
    for (const char* name : {"white", "tallBlock"})
        removeAndWait([&] { EXPECT_TRUE(c.scene.removeNode(c.node(name))) << name; }, name);
    // A texture a material reads, and an environment.
    removeAndWait(
        [&] {
            sdk::Node checker = c.scene.createNode(String("checker"), String("chk"));
            c.node("green")[String("reflectance")] |= checker.output(u64(0));
        },
        "connect a texture");
    removeAndWait([&] { EXPECT_TRUE(c.scene.removeNode(c.node("chk"))); }, "chk");
    removeAndWait(
        [&] {
            sdk::Node dome = c.scene.createNode(String("colorDome"), String("dome"));
            c.scene.settings()[String("environment")] = dome;
        },
        "add an environment");
    // The environment in use cannot go either; once unset it can.
    removeAndWait(
        [&] {
            c.scene.settings()[String("environment")] = sdk::Node();
            EXPECT_TRUE(c.scene.removeNode(c.node("dome")));
        },
        "dome");
    // The light itself (its transform stays).
    removeAndWait([&] { EXPECT_TRUE(c.scene.removeNode(c.node("ceilingLight"))); }, "ceilingLight");
    // Without its light the box is dark.
    EXPECT_LT(f.grey(0, 0, 1, 1), 0.05);

    // The camera in use cannot go; once another took its place it can.
    removeAndWait(
        [&] {
            sdk::Node cam = c.scene.createNode(String("camera"), String("cam2"));
            cam[String("lens")] = c.node("lens1");
            cam[String("sensor")] = c.node("sensor1");
            cam[String("resolution")] = ox::math::VecT<2, double>(40, 40);
            cam[String("pinhole")] = true;
            c.node("camXf")[String("children")].input(u64(0)) = cam;
            c.scene.settings()[String("camera")] = cam;
            EXPECT_TRUE(c.scene.removeNode(c.node("cam")));
        },
        "cam");
    EXPECT_EQ(f.width, 40);
    EXPECT_TRUE(c.watcher->errors().empty()) << c.watcher->errors().front();
}

} // namespace
