#pragma once
// A solver for the SDK engine's tests: it renders nothing, but on its own
// thread posts the started event, progress records and synthetic images (a
// pattern carrying the image number in every pixel) at a chosen rate, honours
// stop and abort, and ends with the stopped event. Installed as the "orvane"
// solver class through the factory table while a TestSolvers object lives.
//
// Image k (1-based) of a pass has, at pixel i, the 8-bit pixel
// (k & 255, (k >> 8) & 255, i & 255, 255) and the float pixel (k, i, 0.5):
// a receiver can tell which image it got and that every pixel was copied.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>

#include "engine/control/solver_factory.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/solvers/tile_solver.h"
#include "scene_camera_support.h"

namespace solver_test {

using ox::String;
using ox::u32;
using ox::u64;
namespace sdk = ox::tovra_sdk;
namespace tv = ox::tovra;

// What the next solvers made through the factory do.
struct TestSolverOptions {
    u32 width = 8;
    u32 height = 4;
    // Images to post before the render ends by itself; 0: post none and
    // render until stopped.
    u32 images = 3;
    // Pause before each image (0: none).
    u32 intervalMs = 1;
    // After the last image: end at once (false) or wait for a stop (true).
    bool waitForStop = false;
    // Renders on through a stop request: only an abort ends it.
    bool ignoresStop = false;
    // Set when the solver ends on an abort (none: not told).
    std::atomic<bool>* aborted = nullptr;
    // Size of the images after the first `resizeAfter` ones (0: never).
    u32 resizeAfter = 0;
    u32 resizedWidth = 16;
    u32 resizedHeight = 2;
};

// One synthetic image's pixels.
struct TestImage {
    TestImage(u32 w, u32 h, u32 number) : rgba(u64(w) * h), rgbf(u64(w) * h), width(w), height(h)
    {
        for (u64 i = 0; i < rgba.size(); ++i) {
            rgba[i] = ox::math::RgbaT<unsigned char>(static_cast<unsigned char>(number & 255),
                                                     static_cast<unsigned char>((number >> 8) & 255),
                                                     static_cast<unsigned char>(i & 255), 255);
            rgbf[i] = ox::math::RgbT<float>(float(number), float(i), 0.5f);
        }
    }
    sdk::Image image() { return sdk::Image(width, height, rgba.data(), rgbf.data()); }

    std::vector<ox::math::RgbaT<unsigned char>> rgba;
    std::vector<ox::math::RgbT<float>> rgbf;
    u32 width;
    u32 height;
};

// The image number a received image carries, or -1 when its pixels do not
// follow the pattern.
inline long imageNumber(const sdk::Image& image)
{
    if (!image.isValid())
        return -1;
    const u64 n = image.width() * image.height();
    const auto* rgba = image.rgba8();
    const auto* rgbf = image.rgbf();
    const long number = long(rgbf[0].r);
    for (u64 i = 0; i < n; ++i) {
        if (rgba[i].r != (number & 255) || rgba[i].g != ((number >> 8) & 255) || rgba[i].b != (i & 255) ||
            rgbf[i].r != float(number) || rgbf[i].g != float(i))
            return -1;
    }
    return number;
}

class TestSolver : public tv::TileSolver {
public:
    TestSolver(sdk::Node pass, TestSolverOptions options, std::atomic<u64>* postedImages)
        : TileSolver(pass), options_(options), posted_(postedImages)
    {
    }
    ~TestSolver() override
    {
        if (renderThread.joinable())
            renderThread.join();
    }

    bool supportsKfi() const override { return false; }
    bool applyOption(const tv::SolverOption&) override { return false; }
    void createThreads(u32) override {}
    void renderTile(tv::BandWorker&) override {}
    void updateImage(bool, bool) override {}
    bool writeImageFile(const String&, u64, const String&, const tv::ImageRgb*) override { return true; }

    void run() override
    {
        if (renderThread.joinable())
            renderThread.join();
        renderThread = std::thread([this] { render(); });
    }

    // The number of the last image this solver posted (0: none).
    u32 lastImage() const { return last_.load(); }

private:
    bool ending() const
    {
        return (renderContext().stopping.load() && !options_.ignoresStop) || renderContext().aborting.load();
    }

    void render()
    {
        notifyStarted();
        const String name = passName();
        for (u32 k = 1; k <= options_.images && !ending(); ++k) {
            if (options_.intervalMs != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.intervalMs));
            if (ending())
                break;
            const bool resized = options_.resizeAfter != 0 && k > options_.resizeAfter;
            TestImage image(resized ? options_.resizedWidth : options_.width,
                            resized ? options_.resizedHeight : options_.height, k);
            const sdk::Progress progress(String("Test"), double(k) / options_.images);
            notify([&](tv::TovraObserver* o) { o->onProgress(name, progress); });
            notify([&](tv::TovraObserver* o) { o->onImage(name, image.image()); });
            last_.store(k);
            if (posted_ != nullptr)
                posted_->fetch_add(1);
        }
        if (options_.waitForStop || options_.images == 0)
            while (!ending())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (options_.aborted != nullptr && ownContext().aborting.load())
            options_.aborted->store(true);
        notifyStopped();
    }

    TestSolverOptions options_;
    std::atomic<u64>* posted_;
    std::atomic<u32> last_{0};
};

// Installs the test solver as the "orvane" solver class while it lives.
class TestSolvers {
public:
    TestSolvers() : saved_(tv::solverFactory(tv::SolverClass::orvane))
    {
        tv::setSolverFactory(tv::SolverClass::orvane,
                             [this](bool, sdk::Node, sdk::Node pass) -> tv::PassSolver* {
                                 std::lock_guard<std::mutex> lock(mutex_);
                                 ++made;
                                 return new TestSolver(pass, options, &postedImages);
                             });
    }
    ~TestSolvers() { tv::setSolverFactory(tv::SolverClass::orvane, saved_); }
    TestSolvers(const TestSolvers&) = delete;
    TestSolvers& operator=(const TestSolvers&) = delete;

    void set(const TestSolverOptions& o)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        options = o;
    }

    std::atomic<u64> postedImages{0};
    u64 made = 0;

private:
    TestSolverOptions options;
    std::mutex mutex_;
    tv::SolverFactory saved_;
};

// A scene whose beauty pass is rendered by the "orvane" solver class.
inline sdk::Scene makeTestScene(const char* passName = "beauty")
{
    sdk::Scene scene;
    scene.loadDefs(String());
    sdk::Node settings = scene.settings(true);
    sdk::Node pass = scene.createNode(String("beautyPass"), String(passName));
    pass[String("solver")] = String("orvane");
    settings[String("beautyPass")] = pass;
    scene_camera::addCamera(scene);
    return scene;
}

} // namespace solver_test
