// The orvane solver as a pass solver, driven directly on a prepared render
// scene: every pixel receives exactly the samples its limit allows (no pixel
// is sampled twice over, also after an aborted render), finished renders
// answer image requests and writes, non-finite samples are left out, and the
// workers split their pixel ranges as stealing expects; a write asked for
// while the render runs is made between its passes; the first preview
// image does not depend on the number of workers. A plain beauty render
// keeps a bounded number of bytes per pixel, a render whose buffers cannot
// be allocated stops at once with an error, and a render ending by itself
// reports the whole render's stop after the pass's.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "open_solver_support.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/pixel_block_limit.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "example_box_support.h"
#include "example_scene_support.h"
#include "log_capture_support.h"
#include "orvane_render_support.h"
#include "sanitized_build.h"

namespace {

namespace sdk = ox::tovra_sdk;
namespace fs = std::filesystem;
using namespace ox::tovra;
using ox::tovra::orvane::cpu::SampleBlock;
using ox::tovra::orvane::cpu::SampleSlot;
using Solver = open_solver_test::Open<ox::tovra::orvane::cpu::Solver>;
using Worker = ox::tovra::orvane::cpu::Thread;
namespace oc = ox::tovra::orvane::cpu;
using ox::String;
using ox::u32;
using ox::u64;


constexpr u32 kSide = kSanitizedBuild ? 32 : 40;

// Counts the images and stopped events of a pass.
class Events : public TovraObserver {
public:
    void onImage(String, sdk::Image image) override
    {
        if (!image.isValid())
            return;
        if (images++ == 0 && image.rgbf() != nullptr) {
            const auto* p = image.rgbf();
            first.assign(&p->r, &p->r + 3 * image.width() * image.height());
        }
    }
    void onStopped(String) override { ++stopped; }
    void onError(String, String text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.emplace_back(text.buf());
    }
    std::vector<std::string> takeErrors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(errors);
    }
    std::atomic<int> images{0};
    std::atomic<int> stopped{0};
    // The developed floats of the first image posted.
    std::vector<float> first;
    std::mutex mutex;
    std::vector<std::string> errors;
};

// Pixel blocks above the given bytes are refused while the object lives, as
// a system without that memory would refuse them.
struct PixelBlockLimit {
    explicit PixelBlockLimit(u64 bytes) { ox::tovra::detail::setPixelBlockLimit(bytes); }
    ~PixelBlockLimit() { ox::tovra::detail::setPixelBlockLimit(0); }
    PixelBlockLimit(const PixelBlockLimit&) = delete;
    PixelBlockLimit& operator=(const PixelBlockLimit&) = delete;
};

// The example box, small, rendered by a solver of its own.
struct SmallBox {
    explicit SmallBox(double samples, u32 threads = 4, u32 side = kSide)
    {
        const orvane_box_test::PreparedBox box =
            orvane_box_test::prepareExampleBox(scene, beauty, render, side, samples);
        read = box.read;
        prepared = box.prepared;
        if (!read)
            return;
        orvane = std::make_unique<Solver>(false, render.settingsNode, beauty);
        orvane->ownContext().threadCount = threads;
        orvane->subscribe(&events);
    }
    ~SmallBox()
    {
        if (orvane)
            orvane->unsubscribe(&events);
    }

    bool renderToEnd()
    {
        const int stoppedBefore = events.stopped.load();
        if (!orvane->start(open_solver_test::engineInput(*orvane, &render, 0)))
            return false;
        if (!orvane->waitFinished(std::chrono::seconds(120)))
            return false;
        // The stopped event follows the finished flag on the render thread.
        for (int i = 0; i < 5000 && events.stopped.load() == stoppedBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return events.stopped.load() > stoppedBefore;
    }

    const ImageBuffer<u32>& counts() { return orvane->kfi.sampleCounts; }
    double bytesPerPixel() { return double(orvane->pixelBufferBytes()) / double(kSide * kSide); }

    sdk::Scene scene;
    sdk::Node beauty;
    EngineScene render;
    std::unique_ptr<Solver> orvane;
    Events events;
    bool read = false;
    bool prepared = false;
};

// Every pixel of the image holds exactly n samples.
::testing::AssertionResult everyPixelHas(const ImageBuffer<u32>& counts, u32 n)
{
    if (counts.width != kSide || counts.height != kSide)
        return ::testing::AssertionFailure() << "count image " << counts.width << " x " << counts.height;
    for (u32 i = 0; i < kSide * kSide; ++i)
        if (counts.pixels[i] != n)
            return ::testing::AssertionFailure() << "pixel " << i << " has " << counts.pixels[i] << " samples";
    return ::testing::AssertionSuccess();
}

TEST(OrvaneSolver, EveryPixelReceivesExactlyItsSamplesOnManyWorkers)
{
    for (const u32 threads : {1u, 4u, 7u}) {
        SmallBox box(11, threads);
        ASSERT_TRUE(box.read && box.prepared);
        ASSERT_TRUE(box.renderToEnd());
        EXPECT_FALSE(box.orvane->ownContext().failed);
        EXPECT_TRUE(everyPixelHas(box.counts(), 11)) << threads << " workers";
        EXPECT_EQ(box.events.stopped.load(), 1);
        EXPECT_GT(box.events.images.load(), 0);
        // The image is the box, not black.
        const ImageRgb& sensor = box.orvane->kfi.display;
        double sum = 0;
        for (u32 i = 0; i < sensor.width * sensor.height; ++i)
            sum += sensor.pixels[i].r + sensor.pixels[i].g + sensor.pixels[i].b;
        EXPECT_GT(sum, 0.01 * kSide * kSide);
    }
}

TEST(OrvaneSolver, AnAbortedRenderLeavesNoHalfUsedRangesBehind)
{
    // A limit that only a render whose abort did nothing reaches: production
    // shows an image at most every quarter of a second, and the box takes
    // seconds to reach the limit on all the cores of a fast machine.
    constexpr u32 kLimit = 20000;
    SmallBox box(kLimit, 4);
    ASSERT_TRUE(box.read && box.prepared);
    // Uniform production: the render would otherwise end by itself once quiet.
    box.orvane->adaptiveSampling = false;

    // The orvane solver renders on the thread that starts it, so the abort
    // comes from another, once production is under way: the preview shows
    // five images, production's follow.
    std::atomic<bool> aborted{false};
    std::atomic<bool> ended{false};
    std::thread aborter([&] {
        while (!ended.load() && box.events.images.load() < 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ended.load()) {
            aborted.store(true);
            box.orvane->notifyAborting();
        }
    });
    const bool started = box.orvane->start(open_solver_test::engineInput(*box.orvane, &box.render, 0));
    ended.store(true);
    aborter.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(box.orvane->waitFinished(std::chrono::seconds(60)));
    ASSERT_TRUE(aborted.load()) << "the render ended before production's images came";

    // The abort ended the render: no pixel came near its limit.
    const ImageBuffer<u32>& afterAbort = box.counts();
    ASSERT_EQ(u64(afterAbort.width) * afterAbort.height, u64(kSide) * kSide);
    EXPECT_LT(*std::max_element(afterAbort.pixels, afterAbort.pixels + kSide * kSide), kLimit);

    // A second render of the same solver starts from clean ranges.
    box.beauty[String("samplesLimit")].set(9 / 1000.0 + 1e-9);
    ASSERT_TRUE(box.renderToEnd());
    EXPECT_TRUE(everyPixelHas(box.counts(), 9));
}

TEST(OrvaneSolver, FinishedRenderAnswersImageRequestsAndWrites)
{
    SmallBox box(4, 2);
    ASSERT_TRUE(box.read && box.prepared);
    ASSERT_TRUE(box.renderToEnd());
    const int before = box.events.images.load();
    box.orvane->requestImageUpdate();
    EXPECT_EQ(box.events.images.load(), before + 1);

    const fs::path dir = fs::temp_directory_path() / ("orvane_solver_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "box.exr").string();
    EXPECT_TRUE(box.orvane->writeImage(String(path.c_str()), 32, String("linear")));
    EXPECT_TRUE(fs::exists(path));
    // No render-state file is ever made for an orvane pass.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".kfi");
    fs::remove_all(dir);
}

// Asks for a write of the beauty pass from the render's first production
// progress record, which the render sends between its passes, and looks at
// the next record whether the image is there: a pass ran in between, and a
// request it found is written at its end.
class WriteWhileRendering : public sdk::EngineObserver {
public:
    WriteWhileRendering(sdk::Engine& engine, std::string path) : engine_(engine), path_(std::move(path)) {}

    void onProgress(String pass, sdk::Progress progress) override
    {
        // The records of the loop; its closing ones (2 and 1) come after it.
        if (!progress.counts().counted || progress.progress() >= 1.0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!asked_) {
            asked_ = true;
            accepted_ = engine_.writeImage(pass, String(path_.c_str()), 32, String("linear"));
        } else if (!looked_) {
            looked_ = true;
            writtenByThen_ = fs::exists(path_);
            changed_.notify_all();
        }
    }
    void onStopped(String) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // False when the render neither looked nor stopped within the time (a
    // hang guard, not a speed requirement).
    bool waitLooked(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return looked_ || stopped_; });
    }
    bool accepted()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted_;
    }
    bool looked()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return looked_;
    }
    bool writtenByThen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writtenByThen_;
    }

private:
    sdk::Engine& engine_;
    const std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool accepted_ = false;
    bool looked_ = false;
    bool writtenByThen_ = false;
    bool stopped_ = false;
};

TEST(OrvaneSolver, AWriteAskedForWhileRenderingIsMadeBetweenItsPasses)
{
    namespace rt = orvane_render_test;
    rt::ScratchDir dir("write_while_rendering");
    const std::string path = dir.file("running.exr");
    sdk::Scene scene;
    // No end the render reaches by itself soon: the strictest noise target
    // and a samples limit far away; the test stops it.
    ASSERT_NO_FATAL_FAILURE(example_scene_test::setUpQuickRender(scene, example_scene_test::examplePath("cornell.kfa"),
                                                                 99999, 64, 64));
    ASSERT_TRUE(scene.beautyPass()[String("targetNoise")].set(ox::u64(1)));
    ASSERT_TRUE(scene.settings(true)[String("threads")].set(ox::i64(2)));

    sdk::Engine engine;
    WriteWhileRendering listener(engine, path);
    engine.subscribe(&listener);
    // A batch host: no image is posted in between, so the write is the
    // loop's own to make.
    engine.disableImageUpdates();
    ASSERT_TRUE(engine.loadScene(scene));
    ASSERT_TRUE(engine.start());
    const bool waited = listener.waitLooked(std::chrono::seconds(300));
    engine.stop(true, false);
    engine.unsubscribe(&listener);
    ASSERT_TRUE(waited);

    EXPECT_TRUE(listener.accepted());
    ASSERT_TRUE(listener.looked()) << "the render ended before its next pass";
    EXPECT_TRUE(listener.writtenByThen());
    const rt::LinearImage image = rt::readImage(path);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
}

// A host that takes no images while the render runs (a batch render) is
// posted the final image alone; one that does sees the preview's five too.
TEST(OrvaneSolver, WithoutImageUpdatesOnlyTheFinalImageIsPosted)
{
    for (const bool updates : {true, false}) {
        SmallBox box(20, 1);
        ASSERT_TRUE(box.read && box.prepared);
        box.orvane->setImageUpdates(updates);
        ASSERT_TRUE(box.renderToEnd());
        EXPECT_TRUE(everyPixelHas(box.counts(), 20));
        if (updates)
            EXPECT_GE(box.events.images.load(), 6);
        else
            EXPECT_EQ(box.events.images.load(), 1);
        // The final image is developed all the same.
        const ImageRgb& sensor = box.orvane->kfi.display;
        double sum = 0;
        for (u32 i = 0; i < sensor.width * sensor.height; ++i)
            sum += sensor.pixels[i].r + sensor.pixels[i].g + sensor.pixels[i].b;
        EXPECT_GT(sum, 0.01 * kSide * kSide) << updates;
    }
}

// A preview pixel's sample depends on the pixel alone, so the first image
// is the same whichever workers claim which pixels: 64 x 64 pixels give
// three workers ranges of one pixel and of many before the cursor's end.
TEST(OrvaneSolver, TheFirstPreviewImageDoesNotDependOnTheWorkers)
{
    std::vector<float> images[2];
    const u32 workers[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        SmallBox box(1, workers[k], 64);
        ASSERT_TRUE(box.read && box.prepared);
        box.orvane->setImageUpdates(true);
        ASSERT_TRUE(box.renderToEnd());
        images[k] = box.events.first;
        ASSERT_EQ(images[k].size(), 3u * 64 * 64) << workers[k] << " workers";
    }
    double sum = 0;
    for (float v : images[0])
        sum += v;
    EXPECT_GT(sum, 0.01 * 64 * 64);
    EXPECT_TRUE(images[0] == images[1]);
}

// The per-pixel buffers of a plain beauty render (no denoiser, no alpha, no
// auxiliary pass, no light group), counted from their sizes: eight class
// images and the luminance at four cells a pixel (144 bytes), the colour sums
// (12), the record (32: the sample counts, the developed image and its display
// copies made by the 8-bit final image) and the preview order (about 61);
// the noise estimate (about 7) is given back as the render ends. The
// denoiser's guides (192 more) and the whole grid of developed cells it
// works on (48) exist only when a denoise may be asked for.
TEST(OrvaneSolver, APlainBeautyRenderKeepsItsBytesPerPixelBounded)
{
    constexpr double kPlainBound = 252;
    SmallBox plain(4, 2);
    ASSERT_TRUE(plain.read && plain.prepared);
    ASSERT_TRUE(plain.renderToEnd());
    const double bytes = plain.bytesPerPixel();
    RecordProperty("plainBytesPerPixel", std::to_string(bytes));
    EXPECT_LE(bytes, kPlainBound);
    EXPECT_TRUE(plain.orvane->kfi.albedoSums.empty());
    EXPECT_TRUE(plain.orvane->kfi.resolved1.empty());
    EXPECT_TRUE(plain.orvane->scratch.empty());
    EXPECT_TRUE(plain.orvane->kfi.cellsRgb.empty());
    EXPECT_EQ(plain.orvane->sensorNoise.vPixelsAlive.capacity(), 0u);

    SmallBox denoised(4, 2);
    ASSERT_TRUE(denoised.read && denoised.prepared);
    denoised.beauty[String("denoiseImage")].set(String("atEnd"));
    ASSERT_TRUE(denoised.renderToEnd());
    RecordProperty("denoisedBytesPerPixel", std::to_string(denoised.bytesPerPixel()));
    EXPECT_GE(denoised.bytesPerPixel(), bytes + 240);
    EXPECT_FALSE(denoised.orvane->kfi.resolved2.empty());
    EXPECT_EQ(denoised.orvane->kfi.cellsRgb.width, 2 * kSide);

    // Switching the denoiser off again frees the guides for the next render.
    denoised.beauty[String("denoiseImage")].set(String("never"));
    ASSERT_TRUE(denoised.renderToEnd());
    EXPECT_LE(denoised.bytesPerPixel(), kPlainBound);
    EXPECT_TRUE(denoised.orvane->kfi.cellsRgb.empty());
}

// A batch render of a float image writes its file from the linear image: the
// output-space and 8-bit copies of the display are made only once someone
// takes an image, and the noise estimate keeps no per-pixel records. A host
// asking afterwards is still posted the developed image.
TEST(OrvaneSolver, AFloatBatchRenderMakesTheDisplayCopiesOnlyWhenAnImageIsTaken)
{
    for (const bool updates : {false, true}) {
        SmallBox box(4, 1);
        ASSERT_TRUE(box.read && box.prepared);
        ASSERT_TRUE(box.beauty[String("outputDepth")].set(u64(32)));
        box.orvane->setImageUpdates(updates);
        ASSERT_TRUE(box.renderToEnd());
        const auto& record = box.orvane->kfi;
        EXPECT_EQ(record.solverRgb.empty(), !updates) << updates;
        EXPECT_EQ(record.displayRgba8.empty(), !updates) << updates;
        EXPECT_TRUE(box.orvane->sensorNoise.pixelRecords.empty()) << updates;
        // A render of a fixed sample count takes no convergence step.
        EXPECT_TRUE(box.orvane->sensorNoise.readings.empty()) << updates;
        const int images = box.events.images.load();
        const u64 bytes = box.orvane->pixelBufferBytes();
        box.orvane->requestImageUpdate();
        EXPECT_EQ(box.events.images.load(), images + 1) << updates;
        // The copies are 16 bytes a pixel, made by the request when missing.
        EXPECT_EQ(box.orvane->pixelBufferBytes(), bytes + (updates ? 0u : 16u * kSide * kSide)) << updates;
        EXPECT_EQ(record.displayRgba8.width, kSide);
        EXPECT_EQ(record.solverRgb.height, kSide);
    }
}

TEST(OrvaneSolver, ARenderWhoseBuffersCannotBeAllocatedStopsWithAnError)
{
    SmallBox box(4, 2);
    ASSERT_TRUE(box.read && box.prepared);
    {
        log_capture::LogCapture log;
        // Every per-pixel buffer of the 2w x 2h grid is larger than this.
        PixelBlockLimit limit(4 * kSide * kSide);
        // The failed render still ends with its stopped event.
        ASSERT_TRUE(box.renderToEnd());
        EXPECT_TRUE(box.orvane->ownContext().failed);
        EXPECT_EQ(box.events.stopped.load(), 1);
        EXPECT_EQ(box.events.images.load(), 0);
        const std::vector<std::string> errors = box.events.takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Insufficient memory: could not allocate the render buffers of " +
                                 std::to_string(kSide) + " x " + std::to_string(kSide) + " pixels"),
                  std::string::npos)
            << errors[0];
        EXPECT_EQ(log.count(errors[0]), 1);
        EXPECT_EQ(box.orvane->pixelBufferBytes(), 0u);
    }
    // With the memory back the same solver renders in full.
    ASSERT_TRUE(box.renderToEnd());
    EXPECT_FALSE(box.orvane->ownContext().failed);
    EXPECT_TRUE(everyPixelHas(box.counts(), 4));
    EXPECT_TRUE(box.events.takeErrors().empty());
}

// A render that needs more than the memory budget is refused before any
// buffer is taken: a huge resolution must not allocate until the system ends
// the process.
TEST(OrvaneSolver, ARenderOverTheMemoryBudgetIsRefusedBeforeItAllocates)
{
    struct Budget {
        explicit Budget(u64 bytes) { ox::tovra::detail::setRenderMemoryBudget(bytes); }
        ~Budget() { ox::tovra::detail::setRenderMemoryBudget(0); }
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;
    };
    EXPECT_GT(ox::tovra::detail::renderMemoryBudget(), u64(1) << 26) << "the machine's memory, by default";
    SmallBox box(4, 2);
    ASSERT_TRUE(box.read && box.prepared);
    {
        log_capture::LogCapture log;
        Budget budget(u64(kSide) * kSide * 100);
        // Were a block allocated, this would refuse it with the other message.
        PixelBlockLimit limit(1);
        // The failed render still ends with its stopped event.
        ASSERT_TRUE(box.renderToEnd());
        EXPECT_TRUE(box.orvane->ownContext().failed);
        EXPECT_EQ(box.events.stopped.load(), 1);
        EXPECT_EQ(box.events.images.load(), 0);
        const std::vector<std::string> errors = box.events.takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Insufficient memory: a render of " + std::to_string(kSide) + " x " +
                                 std::to_string(kSide) + " pixels needs about"),
                  std::string::npos)
            << errors[0];
        // Figures well under a GiB are given in a unit that shows them.
        EXPECT_TRUE(std::regex_search(errors[0], std::regex("needs about [1-9][0-9]*\\.[0-9] KiB of buffers, more "
                                                            "than the [1-9][0-9]*\\.[0-9] KiB available;")))
            << errors[0];
        EXPECT_EQ(box.orvane->pixelBufferBytes(), 0u);
    }
    ASSERT_TRUE(box.renderToEnd());
    EXPECT_FALSE(box.orvane->ownContext().failed);
    EXPECT_TRUE(everyPixelHas(box.counts(), 4));
}

// The same through the engine as a host sees it: the error event, then the
// stopped event, and no image to write.
TEST(OrvaneSolver, TheEngineReportsABufferFailureAndStops)
{
    namespace rt = orvane_render_test;
    rt::ScratchDir dir("buffers");
    rt::RenderSetup setup;
    setup.samplesPerPixel = 4;
    setup.threads = 2;
    setup.outputDir = dir.path();
    constexpr int kResolution = 48;
    const std::string text =
        rt::sphereInDomeText(setup, rt::lambertText("grey", 0.5, 0.5, 0.5), "grey", kResolution);
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()) && scene.parse(String(text.c_str())));
    rt::RenderOutput out;
    {
        PixelBlockLimit limit(4 * kResolution * kResolution);
        out = rt::renderAndWrite(scene, {{dir.file("never.exr"), 32}}, std::chrono::seconds(120));
    }
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.finished);
    EXPECT_FALSE(out.written);
    EXPECT_FALSE(fs::exists(dir.file("never.exr")));
    int reported = 0;
    for (const std::string& e : out.errors)
        reported += e.find("Insufficient memory: could not allocate the render buffers of 48 x 48 pixels") !=
                    std::string::npos;
    EXPECT_EQ(reported, 1);
}

// The pass names of the stopped events an engine sends, in order.
class StoppedNames : public sdk::EngineObserver {
public:
    void onStopped(String pass) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.emplace_back(pass.buf());
        changed_.notify_all();
    }
    // False after the hang guard's time without the whole render's event.
    bool waitWhole()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(300), [this] {
            return std::find(names_.begin(), names_.end(), std::string()) != names_.end();
        });
    }
    std::vector<std::string> names()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
};

// A final render that reaches its samples limit ends with the pass's stopped
// event and then, once, the whole render's, which a host may wait for alone.
TEST(OrvaneSolver, ARenderEndingByItselfReportsTheWholeRenderStoppedOnce)
{
    namespace rt = orvane_render_test;
    rt::ScratchDir dir("whole_stop");
    rt::RenderSetup setup;
    setup.samplesPerPixel = 2;
    setup.threads = 2;
    setup.outputDir = dir.path();
    const std::string text = rt::sphereInDomeText(setup, rt::lambertText("grey", 0.5, 0.5, 0.5), "grey", 32);
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()) && scene.parse(String(text.c_str())));
    StoppedNames stopped;
    sdk::Engine engine;
    engine.subscribe(&stopped);
    ASSERT_TRUE(engine.loadScene(scene));
    ASSERT_TRUE(engine.start());
    const bool whole = stopped.waitWhole();
    if (!whole)
        engine.abort(true);
    engine.stop(true, false);
    engine.unsubscribe(&stopped);
    ASSERT_TRUE(whole);
    EXPECT_EQ(stopped.names(), (std::vector<std::string>{"beauty", ""}));
}

// Integer settings outside their declared range are clamped into it, with a
// warning naming the node and the input.
TEST(OrvaneSolver, IntegerSettingsStayInTheirDeclaredRange)
{
    SmallBox box(4, 1);
    ASSERT_TRUE(box.read);
    struct Case {
        const char* input;
        ox::i64 value;
        ox::i64 used;
    } cases[] = {{"bouncesDiffuse", 1000, 250}, {"bouncesDiffuse", -7, -1}, {"bouncesDiffuse", 3, 3},
                 {"targetNoise", 50, 10},       {"targetNoise", 0, 1},      {"targetNoise", 4, 4}};
    for (const Case& c : cases) {
        if (std::string(c.input) == "targetNoise")
            box.beauty[String(c.input)].set(u64(c.value));
        else
            box.beauty[String(c.input)].set(c.value);
        log_capture::LogCapture log;
        Solver solver(false, box.render.settingsNode, box.beauty);
        solver.readSettings();
        const bool outside = c.value != c.used;
        EXPECT_EQ(log.count(std::string("Node 'beauty', input '") + c.input + "': " + std::to_string(c.value) +
                            " is outside the declared range"),
                  outside ? 1 : 0)
            << c.input << " " << c.value;
        if (std::string(c.input) == "targetNoise") {
            EXPECT_EQ(solver.targetNoise(), u32(c.used)) << c.value;
        } else {
            EXPECT_EQ(solver.diffuseBounces, ox::tovra::bounceLimit(c.used)) << c.value;
        }
    }
}

TEST(OrvaneSolver, NonFiniteSamplesAreLeftOutAndCounted)
{
    Solver solver(false, sdk::Node(), sdk::Node());
    ASSERT_TRUE(solver.pixelSums.create(2, 1));
    solver.pixelSums.zero();
    ASSERT_TRUE(solver.classImages[0].create(4, 2));
    solver.classImages[0].zero();
    Worker worker;
    const auto owned = std::make_unique<SampleSlot>();
    SampleSlot& slot = *owned;
    slot.pixelSum = solver.pixelSums.pixels;
    slot.classCell = solver.classImages[0].pixels;

    struct Case {
        ox::math::Vec3f radiance;
        bool finite;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const Case cases[] = {{{1, 2, 3}, true}, {{nan, 0, 0}, false}, {{0, inf, 0}, false}, {{0, 0, -inf}, false}};
    solver.production.phase = 3;
    u64 dropped = 0;
    float sumY = 0;
    for (const Case& c : cases) {
        slot.radiance = c.radiance;
        solver.finishSample(worker, slot);
        worker.pending.flush(); // the worker holds its adds back until it ends its part of a pass
        dropped += c.finite ? 0 : 1;
        sumY += c.finite ? c.radiance.y : 0;
        EXPECT_EQ(worker.counters[oc::statDropped], dropped);
        EXPECT_EQ(solver.pixelSums.pixels[0].g, sumY);
        EXPECT_EQ(solver.classImages[0].pixels[0], sumY);
    }
    // In the preview a bad sample shows black, never a poisoned value.
    solver.production.phase = 0;
    solver.previewOrder.build(2, 1, ox::math::Vec2i(0, 0), ox::math::Vec2i(2, 1));
    slot.radiance = ox::math::Vec3f(nan, 1, 1);
    solver.finishSample(worker, slot);
    EXPECT_EQ(solver.pixelSums.pixels[0].r, 0.0f);
    EXPECT_EQ(solver.pixelSums.pixels[0].g, 0.0f);
}

TEST(OrvaneSolver, WorkersSplitTheirRangesInTheUpperMiddle)
{
    struct Case {
        u32 begin, end, minChunk;
        bool splits;
        u32 victimEnd, thiefBegin;
    };
    const Case cases[] = {
        {10, 10, 1, false, 10, 0}, {10, 11, 1, false, 11, 0}, {10, 12, 1, true, 11, 11},
        {10, 13, 1, true, 12, 12}, {0, 100, 8, true, 50, 50}, {0, 7, 8, false, 7, 0},
        {4000000000u, 4294967295u, 2, true, 4147483648u, 4147483648u},
    };
    for (const Case& c : cases) {
        Worker victim, thief;
        victim.warp.rangeBegin = c.begin;
        victim.warp.rangeEnd = c.end;
        EXPECT_EQ(victim.split(thief, c.minChunk), c.splits) << c.begin << ".." << c.end;
        EXPECT_EQ(victim.warp.rangeBegin, c.begin);
        EXPECT_EQ(victim.warp.rangeEnd, c.victimEnd);
        if (c.splits) {
            EXPECT_EQ(thief.warp.rangeBegin, c.thiefBegin);
            EXPECT_EQ(thief.warp.rangeEnd, c.end);
        }
    }
}

TEST(OrvaneSolver, SlotBlocksAndQueuesFollowTheBatchRule)
{
    auto block = std::make_unique<SampleBlock>();
    block->clearQueues();
    const u32 full = oc::kBatchSize;
    for (u32 i = 0; i + 1 < full; ++i)
        block->append(oc::traceQueue, i);
    EXPECT_EQ(block->batch(oc::traceQueue, false), 0u);
    EXPECT_EQ(block->batch(oc::traceQueue, true), full - 1);
    block->append(oc::traceQueue, full - 1);
    block->append(oc::traceQueue, full);
    EXPECT_EQ(block->batch(oc::traceQueue, false), full);
    block->consume(oc::traceQueue, full + 1);
    // An emptied queue restarts at position 0.
    EXPECT_EQ(block->heads[oc::traceQueue], 0u);
    // Rings wrap: 600 appends and removals pass the end of the ring.
    for (u32 round = 0; round < 40; ++round) {
        for (u32 i = 0; i < 15; ++i)
            block->append(oc::shadeQueue, round * 15 + i);
        block->consume(oc::shadeQueue, 10);
    }
    EXPECT_EQ(block->count(oc::shadeQueue), 200u);
    EXPECT_EQ(block->entry(oc::shadeQueue, 0), 400u);
}

} // namespace
