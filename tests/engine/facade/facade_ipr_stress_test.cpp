// Random edits against a running interactive render of the Cornell box on
// 16 workers: values, connections, objects added and removed, some alone,
// some in event groups, with pauses of random length between them so that
// edits land before, during and after the batches. Nothing may crash, the
// render scene's copy must end up holding every edited value, and the image
// after the last edit must match a fresh render of the final scene, region
// by region, within the noise.
//
// TOVRA_IPR_STRESS_EDITS sets the number of edits (2000 by default; the
// sanitizer builds, which run the same tests, make 200) and
// TOVRA_IPR_STRESS_SEED the seed of the edits' random choices.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/engine_impl.h"
#include "engine/facade/scene_mirror.h"
#include "engine/scene/engine_scene.h"
#include "ipr_test_support.h"
#include "sanitized_build.h"

namespace {

using namespace ipr_test;
using ox::u64;
using Rgba = ox::math::RgbaT<double>;

int stressEdits()
{
    const char* text = std::getenv("TOVRA_IPR_STRESS_EDITS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    if (n > 0)
        return n;
    return kSanitizedBuild ? 200 : 2000;
}

constexpr int kSize = 32;
constexpr double kSamples = 64;

// The latest image handed over, and the errors.
class LastImage : public sdk::EngineObserver {
public:
    void onImage(String, sdk::Image image) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width_ = int(image.width());
        height_ = int(image.height());
        const float* p = reinterpret_cast<const float*>(image.rgbf());
        rgb_.assign(p, p + size_t(width_) * size_t(height_) * 3);
        ++count_;
    }
    void onError(String pass, String text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(std::string(pass.buf()) + ": " + text.buf());
    }
    std::vector<float> image(int& w, int& h)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        w = width_;
        h = height_;
        return rgb_;
    }
    u64 count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }

private:
    std::mutex mutex_;
    std::vector<float> rgb_;
    int width_ = 0;
    int height_ = 0;
    u64 count_ = 0;
    std::vector<std::string> errors_;
};

bool waitFor(const std::function<bool()>& done, int seconds = 120)
{
    for (int i = 0; i < seconds * 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits until an interactive engine has applied every change and finished
// rendering, and hands over its last image.
std::vector<float> settledImage(sdk::Engine& engine, LastImage& images, int& w, int& h)
{
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    auto idle = [&] {
        return e->queuedChanges() == 0 && e->applyingChanges.load() == 0 && !engine.rendering() &&
               images.count() > 0;
    };
    EXPECT_TRUE(waitFor(idle));
    // Once more after a pause: a batch may have been taken just before.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(waitFor(idle));
    e->deliverImages();
    return images.image(w, h);
}

// The edits: what is changed and which live inputs end up edited.
class Editor {
public:
    Editor(sdk::Scene scene, unsigned seed) : scene_(scene), rng_(seed)
    {
        for (const char* m : {"white", "red", "green"})
            materials_.push_back(node(m));
        for (const char* x : {"shortBlockXf", "tallBlockXf"})
            movable_.push_back(node(x));
        checker_ = scene_.createNode(String("checker"), String("chk"));
        checker_[String("color1")] = Rgba(0.9, 0.9, 0.2, 1);
    }

    void edit()
    {
        const int kind = pick(12);
        switch (kind) {
        case 0:
        case 1: {
            // A material's colour.
            sdk::Node m = materials_[pick(int(materials_.size()))];
            m[String("reflectance")] = Rgba(unit(), unit(), unit(), 1);
            break;
        }
        case 2: {
            // An object moves a little.
            sdk::Node x = movable_[pick(int(movable_.size()))];
            stepXform(x) = translation(0.2 * unit() - 0.1, 0, 0.2 * unit() - 0.1);
            break;
        }
        case 3: {
            // The light's colour and strength.
            sdk::Node light = node("ceilingLight");
            light[String("color")] = Rgba(0.5 + 0.5 * unit(), 0.5 + 0.5 * unit(), 0.5 + 0.5 * unit(), 1);
            light[String("intensity")] = 150.0 + 100.0 * unit();
            break;
        }
        case 4: {
            // The camera moves around its place.
            auto m = translation(0.278 + 0.05 * (unit() - 0.5), 0.273 + 0.05 * (unit() - 0.5), -0.8 - 0.1 * unit());
            m(0, 0) = -1;
            m(1, 1) = -1;
            stepXform(node("camXf")) = m;
            break;
        }
        case 5: {
            // A texture connected to a colour, or cut off again.
            sdk::Node m = materials_[pick(int(materials_.size()))];
            sdk::Input colour = m[String("reflectance")];
            if (colour.connected())
                colour.disconnect();
            else
                colour |= checker_.output(u64(0));
            break;
        }
        case 6:
        case 7:
            add();
            break;
        case 8:
        case 9:
            remove();
            break;
        case 10: {
            // A value set to what it is: nothing to do.
            sdk::Node m = materials_[pick(int(materials_.size()))];
            sdk::Input colour = m[String("reflectance")];
            colour = colour.asRgba(false);
            break;
        }
        default: {
            // An added ball changes size or material.
            if (added_.empty())
                break;
            Added& a = added_[pick(int(added_.size()))];
            a.ball[String("radius")] = 0.03 + 0.05 * unit();
            a.xform[String("material")] = materials_[pick(int(materials_.size()))];
            break;
        }
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

    // Every input the edits touch, in live nodes that are still there.
    std::vector<sdk::Input> touched()
    {
        std::vector<sdk::Input> out;
        for (const sdk::Node& m : materials_)
            out.push_back(sdk::Node(m).input(String("reflectance")));
        for (const sdk::Node& x : movable_) {
            out.push_back(sdk::Node(x).input(String("steps")));
            out.push_back(sdk::Node(x).input(String("material")));
        }
        for (Added& a : added_) {
            out.push_back(a.ball.input(String("radius")));
            out.push_back(a.xform.input(String("material")));
        }
        out.push_back(node("root").input(String("children")));
        out.push_back(node("ceilingLight").input(String("color")));
        out.push_back(node("ceilingLight").input(String("intensity")));
        out.push_back(node("camXf").input(String("steps")));
        return out;
    }

private:
    struct Added {
        sdk::Node ball;
        sdk::Node xform;
    };

    sdk::Node node(const char* name) { return scene_.findNode(String(name)); }

    void add()
    {
        if (added_.size() >= 12)
            return;
        Added a;
        a.ball = scene_.createNode(String("sphere"), String("ball"));
        a.ball[String("radius")] = 0.03 + 0.05 * unit();
        a.xform = scene_.createNode(String("xform"), String("ballXf"));
        if (pick(3) == 0) {
            sdk::Node m = scene_.createNode(String("lambert"), String("paint"));
            m[String("reflectance")] = Rgba(unit(), unit(), unit(), 1);
            materials_.push_back(m);
        }
        a.xform[String("material")] = materials_[pick(int(materials_.size()))];
        a.xform[String("children")].appendElement() = a.ball;
        stepXform(a.xform) = translation(0.1 + 0.35 * unit(), 0.05 + 0.4 * unit(), 0.05 + 0.4 * unit());
        node("root")[String("children")].appendElement() = a.xform;
        added_.push_back(a);
        movable_.push_back(a.xform);
    }

    void remove()
    {
        if (added_.empty())
            return;
        const int i = pick(int(added_.size()));
        Added a = added_[size_t(i)];
        added_.erase(added_.begin() + i);
        movable_.erase(std::remove(movable_.begin(), movable_.end(), a.xform), movable_.end());
        // Sometimes the ball goes first, leaving an empty transform for a
        // moment; sometimes only the transform goes.
        if (pick(2) == 0)
            scene_.removeNode(a.ball);
        scene_.removeNode(a.xform);
        // A material of its own may go too (the three walls' never do).
        if (materials_.size() > 3 && pick(3) == 0) {
            sdk::Node m = materials_.back();
            materials_.pop_back();
            scene_.removeNode(m);
        }
    }

    sdk::Scene scene_;
    std::mt19937 rng_;
    std::vector<sdk::Node> materials_;
    std::vector<sdk::Node> movable_;
    std::vector<Added> added_;
    sdk::Node checker_;
};

// Per-region comparison of an image with a reference of the same size: each
// of the 4 x 4 regions' channel means must agree within the noise. The
// noise of a pixel is estimated from the reference alone, from the
// differences of neighbouring pixels in the region (their mean square is
// twice the pixel variance where the picture itself is smooth; edges only
// make the estimate, and the test, more lenient).
void expectSameRegions(const std::vector<float>& a, const std::vector<float>& ref, int w, int h)
{
    ASSERT_EQ(a.size(), ref.size());
    constexpr int kRegions = 4;
    auto at = [&](const std::vector<float>& img, int x, int y, int c) {
        return double(img[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
    };
    for (int ry = 0; ry < kRegions; ++ry)
        for (int rx = 0; rx < kRegions; ++rx)
            for (int c = 0; c < 3; ++c) {
                const int x0 = rx * w / kRegions, x1 = (rx + 1) * w / kRegions;
                const int y0 = ry * h / kRegions, y1 = (ry + 1) * h / kRegions;
                double sa = 0, sr = 0, d2 = 0;
                int n = 0, pairs = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        sa += at(a, x, y, c);
                        sr += at(ref, x, y, c);
                        ++n;
                        if (x + 1 < x1) {
                            const double d = at(ref, x + 1, y, c) - at(ref, x, y, c);
                            d2 += d * d;
                            ++pairs;
                        }
                    }
                const double ma = sa / n, mr = sr / n;
                const double sigma = std::sqrt(d2 / (2.0 * std::max(pairs, 1)));
                // Five standard errors of the difference of two means, and
                // a floor for regions black in both.
                const double tolerance = 5.0 * sigma * std::sqrt(2.0 / n) + 0.02 * std::max(ma, mr) + 1e-3;
                EXPECT_NEAR(ma, mr, tolerance) << "region " << rx << "," << ry << " channel " << c;
            }
}

TEST(FacadeIprStress, RandomEditsEndInTheImageOfTheFinalScene)
{
    sdk::Scene scene;
    example_scene_test::setUpQuickRender(scene, example_scene_test::examplePath("cornell.kfa"), kSamples, kSize,
                                         kSize);
    LastImage images;
    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    engine.subscribe(&images);
    engine.enableInteractiveMode();
    ASSERT_TRUE(engine.loadScene(scene));
    ASSERT_TRUE(engine.start());

    const char* seedText = std::getenv("TOVRA_IPR_STRESS_SEED");
    Editor editor(scene, seedText ? unsigned(std::atoi(seedText)) : 20241014u);
    const int edits = stressEdits();
    for (int done = 0; done < edits;) {
        // One edit alone, or a few in one event group.
        const int group = editor.pick(3) == 0 ? 1 + editor.pick(5) : 1;
        {
            std::unique_ptr<sdk::Scene::EventScope> scope;
            if (group > 1)
                scope = std::make_unique<sdk::Scene::EventScope>(scene);
            for (int i = 0; i < group && done < edits; ++i, ++done)
                editor.edit();
        }
        // Edits land before, during and after the batches they cause: now
        // and then the editing waits for the render to have restarted.
        const int pause = editor.pick(16);
        if (pause == 0)
            waitFor([&] { return e->queuedChanges() == 0 && e->applyingChanges.load() == 0; });
        else if (pause >= 10)
            std::this_thread::sleep_for(std::chrono::microseconds(400 * (pause - 9)));
        else if (pause >= 8)
            std::this_thread::yield();
    }
    EXPECT_GT(e->lastBatch().number, 1u);

    int w = 0, h = 0;
    const std::vector<float> interactive = settledImage(engine, images, w, h);
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);

    // The render scene's copy holds every edited value.
    {
        std::lock_guard<std::mutex> lock(e->renderSceneMutex);
        sdk::Scene copy = e->renderScene()->sdkScene;
        for (const sdk::Input& in : editor.touched()) {
            const sdk::Input t = ox::tovra_sdk::ipr::mirrorInput(copy, in, false);
            ASSERT_TRUE(t) << in.path().buf();
            EXPECT_TRUE(ox::tovra_sdk::ipr::sameAsCopy(in, t)) << in.path().buf();
            EXPECT_TRUE(ox::tovra_sdk::ipr::sameConnection(in, t)) << in.path().buf();
        }
    }
    EXPECT_TRUE(images.errors().empty()) << images.errors().front();
    engine.stop(true, false);

    // A fresh interactive render of the final scene.
    LastImage freshImages;
    sdk::Engine fresh;
    fresh.subscribe(&freshImages);
    fresh.enableInteractiveMode();
    ASSERT_TRUE(fresh.loadScene(scene.clone()));
    ASSERT_TRUE(fresh.start());
    int fw = 0, fh = 0;
    const std::vector<float> reference = settledImage(fresh, freshImages, fw, fh);
    ASSERT_EQ(fw, w);
    ASSERT_EQ(fh, h);
    expectSameRegions(interactive, reference, w, h);
    fresh.stop(true, false);
}

} // namespace
