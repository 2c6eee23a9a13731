// A stop or a time limit ends the orvane pass in progress: a cut gives back
// the samples a pixel had reserved but not started, a stopped render ends in
// the middle of a pass with every pixel counting the samples it holds, and a
// time-limited render of the example box ends on the engine's own clock
// within half a second of its limit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "open_solver_support.h"
#include "example_box_support.h"
#include "example_scene_support.h"
#include "sanitized_build.h"

namespace {

namespace sdk = ox::tovra_sdk;
namespace oc = ox::tovra::orvane::cpu;
using OpenSolver = open_solver_test::Open<oc::Solver>;
using namespace ox::tovra;
using Clock = std::chrono::steady_clock;
using ox::String;
using ox::u32;
using ox::u64;

const std::string kCornellPath = example_scene_test::examplePath("cornell.kfa");

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Stops the render in the middle of a pass of the energy-convergence phase or
// later, whose passes take eight samples a pixel, whatever the machine's
// speed. The first progress record of that phase (sent by the control thread
// between passes, where the phase may be read) starts a thread that holds the
// render's one worker between two batches of camera samples, as a worker
// stealing work would, at a moment when the pass in progress has pixels left
// to hand out: that pass cannot end while it is held. The thread asks for the
// stop there and lets the worker go on once the control thread has cut the
// pass.
class StopDuringAPass : public TovraObserver {
public:
    explicit StopDuringAPass(OpenSolver& solver) : solver_(solver) {}
    ~StopDuringAPass() { join(); }

    void onProgress(String, sdk::Progress) override
    {
        OpenSolver& solver = solver_;
        if (armed_ || solver.production.phase < 2)
            return;
        armed_ = true;
        // Uniform production walks every pixel each pass.
        const u32 pixels = u32(solver.sensorNoise.vPixelsAlive.size());
        stopper_ = std::thread([this, &solver, pixels] { stopInAPass(solver, pixels); });
    }
    void onStopped(String) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stops_;
    }

    // Ends the stopper's wait should the render end without it.
    void giveUp() { giveUp_.store(true); }
    void join()
    {
        if (stopper_.joinable())
            stopper_.join();
    }
    // Pixels of the held pass not yet handed out when the stop was asked for
    // (0: no stop was asked for).
    u32 pixelsLeft() const { return pixelsLeft_.load(); }
    int stops()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_;
    }

private:
    // Any value no worker index takes.
    static constexpr ox::i32 kHolder = 1000;

    void stopInAPass(OpenSolver& solver, u32 pixels)
    {
        ox::tovra::Thread& worker = *solver.threads.workerPtrs[0];
        for (;;) {
            if (giveUp_.load())
                return;
            ox::i32 expected = ox::tovra::Thread::ownerFree;
            if (!worker.owner.compare_exchange_strong(expected, kHolder)) {
                std::this_thread::yield();
                continue;
            }
            // Held from the exchange to the second look unless the start of
            // a pass cleared the hold (only this thread writes kHolder): when
            // held, no batch was being taken while the cursor was read.
            const u32 cursor = solver.pixelCursor.load();
            const bool held = worker.owner.load() == kHolder;
            if (held && cursor > 0 && cursor < pixels) {
                pixelsLeft_.store(pixels - cursor);
                break;
            }
            release(worker);
            std::this_thread::yield();
        }
        solver_.notifyStopping();
        while (!solver.passCut.load() && !giveUp_.load())
            std::this_thread::yield();
        release(worker);
    }
    static void release(ox::tovra::Thread& worker)
    {
        ox::i32 expected = kHolder;
        worker.owner.compare_exchange_strong(expected, ox::tovra::Thread::ownerFree);
    }

    OpenSolver& solver_;
    bool armed_ = false; // control thread only
    std::thread stopper_;
    std::atomic<bool> giveUp_{false};
    std::atomic<u32> pixelsLeft_{0};
    std::mutex mutex_;
    int stops_ = 0;
};

// The example box at side x side on `threads` workers, in uniform production
// (it never ends by itself before its samples limit), rendered by a solver
// of its own.
struct Box {
    Box(u32 side, u32 threads, double samples) : side(side)
    {
        const orvane_box_test::PreparedBox box =
            orvane_box_test::prepareExampleBox(scene, beauty, render, side, samples, threads);
        read = box.read;
        prepared = box.prepared;
        if (!read)
            return;
        orvane = std::make_unique<OpenSolver>(false, render.settingsNode, beauty);
        orvane->adaptiveSampling = false;
    }

    const ImageBuffer<u32>& counts() { return orvane->kfi.sampleCounts; }

    u32 side;
    sdk::Scene scene;
    sdk::Node beauty;
    EngineScene render;
    std::unique_ptr<OpenSolver> orvane;
    bool read = false;
    bool prepared = false;
};

TEST(OrvanePassCut, ACutGivesBackTheSamplesAPixelReservedButDidNotStart)
{
    Box box(40, 1, 2);
    ASSERT_TRUE(box.read && box.prepared);
    ASSERT_TRUE(box.orvane->start(open_solver_test::engineInput(*box.orvane, &box.render, 0)));
    ASSERT_TRUE(box.orvane->waitFinished(std::chrono::seconds(120)));
    OpenSolver& solver = *box.orvane;
    oc::Thread& worker = *solver.threads.workerPtrs[0];

    // An adaptive pass whose pixel visits take more samples than one batch.
    solver.production.phase = 4;
    solver.production.burstScale = 1;
    solver.production.burstGrowth = 256;
    solver.setSamplesLimit(0xFFFFFFFFu);
    solver.pixelCursor.store(0);
    worker.warp.samplesLeft = 0;
    worker.warp.rangeBegin = worker.warp.rangeEnd = 0;
    // A finished render has given its noise estimate back: it starts over
    // with every pixel live, as a render's production does.
    EXPECT_TRUE(solver.sensorNoise.vPixelsAlive.empty());
    solver.sensorNoise.reset(ox::math::Vec2u(box.side, box.side), ox::math::Vec2u(0, 0), ox::math::Vec2u(box.side, box.side), 1,
                             true, false, true);
    ASSERT_FALSE(solver.sensorNoise.vPixelsAlive.empty());
    const u32 pixel = solver.sensorNoise.vPixelsAlive[0];
    ASSERT_LT(solver.sensorNoise.levelAt(pixel), 4); // visits of at least 64 samples
    const u32 before = box.counts().pixels[pixel];

    ASSERT_EQ(solver.fillPrimaryBatch(worker), oc::kBatchSize);
    const u32 left = worker.warp.samplesLeft;
    ASSERT_GT(left, 0u);
    EXPECT_EQ(box.counts().pixels[pixel], before + oc::kBatchSize + left);

    solver.passCut.store(true);
    EXPECT_EQ(solver.fillPrimaryBatch(worker), 0u);
    EXPECT_EQ(box.counts().pixels[pixel], before + oc::kBatchSize);
    EXPECT_EQ(worker.warp.samplesLeft, 0u);
    EXPECT_EQ(worker.warp.rangeBegin, worker.warp.rangeEnd);
    // Nothing more is handed out while the cut holds.
    EXPECT_EQ(solver.fillPrimaryBatch(worker), 0u);
    solver.passCut.store(false);
}

TEST(OrvanePassCut, AStopEndsThePassInProgressAndEveryPixelCountsWhatItHolds)
{
    // One worker and passes of 8 x 128 x 128 samples.
    Box box(128, 1, 100000);
    ASSERT_TRUE(box.read && box.prepared);
    StopDuringAPass stopper(*box.orvane);
    box.orvane->subscribe(&stopper);
    ASSERT_TRUE(box.orvane->start(open_solver_test::engineInput(*box.orvane, &box.render, 0)));
    const bool finished = box.orvane->waitFinished(std::chrono::seconds(300));
    if (!finished) {
        stopper.giveUp();
        box.orvane->notifyStopping();
        box.orvane->waitFinished(std::chrono::seconds(300));
    }
    stopper.join();
    for (int i = 0; i < 5000 && stopper.stops() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    box.orvane->unsubscribe(&stopper);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(box.orvane->ownContext().failed);
    EXPECT_EQ(stopper.stops(), 1);
    ASSERT_GT(stopper.pixelsLeft(), 0u) << "the stop came between passes";

    // Whole passes give every pixel the same count: the last one was cut.
    const ImageBuffer<u32>& counts = box.counts();
    ASSERT_EQ(counts.width, box.side);
    const auto [lo, hi] = std::minmax_element(counts.pixels, counts.pixels + u64(box.side) * box.side);
    EXPECT_LT(*lo, *hi);
    // No pixel the pass had not handed out when the stop came was started.
    const u64 behind = u64(std::count(counts.pixels, counts.pixels + u64(box.side) * box.side, *lo));
    EXPECT_GE(behind, u64(stopper.pixelsLeft()));
    std::printf("the stop came with %u pixels of the pass left; %llu hold the lower count\n", stopper.pixelsLeft(),
                static_cast<unsigned long long>(behind));
    // The counts are the camera samples production traced, none reserved
    // and left out.
    u64 sum = 0;
    for (u64 i = 0; i < u64(box.side) * box.side; ++i)
        sum += counts.pixels[i];
    const OpenSolver& solver = *box.orvane;
    EXPECT_EQ(sum, solver.renderCounts().samples - solver.productionSamplesStart);
    // The final image was developed from what was taken.
    const ImageRgb& display = solver.kfi.display;
    double energy = 0;
    for (u64 i = 0; i < u64(display.width) * display.height; ++i)
        energy += display.pixels[i].r + display.pixels[i].g + display.pixels[i].b;
    EXPECT_GT(energy, 0.01 * box.side * box.side);
}

// Collects the beauty pass's progress records and the time of the stop.
class TimedListener : public sdk::EngineObserver {
public:
    void onProgress(String, sdk::Progress progress) override
    {
        const sdk::RenderCounts counts = progress.counts();
        if (!counts.counted)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // A production record sent between passes: the render is past its
        // first pass over every pixel, which is always finished.
        if (progress.progress() < 1.0 && counts.samplesPerPixel > 0)
            pastFirstPass_ = true;
        seconds_ = counts.seconds;
    }
    void onStopped(String) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopped_)
                stoppedAt_ = Clock::now();
            stopped_ = true;
        }
        changed_.notify_all();
    }
    bool waitStopped(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return stopped_; });
    }
    // The render timer of the last record: the closing one holds the time the
    // render ended, before its final development.
    double seconds()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seconds_;
    }
    bool pastFirstPass()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pastFirstPass_;
    }
    Clock::time_point stoppedAt()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stoppedAt_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double seconds_ = -1;
    bool pastFirstPass_ = false;
    bool stopped_ = false;
    Clock::time_point stoppedAt_;
};

TEST(OrvanePassCut, ATimeLimitedRenderEndsWithinHalfASecondOfItsLimit)
{
    // Four workers on 256 x 256 pixels: passes of 8 samples a pixel take
    // about a third of a second, more on a loaded machine.
    const int side = kSanitizedBuild ? 96 : 256;
    const double limit = 2.0;
    sdk::Scene scene;
    ASSERT_NO_FATAL_FAILURE(example_scene_test::setUpQuickRender(scene, kCornellPath, 99999, side, side));
    ASSERT_TRUE(scene.beautyPass()[String("timeLimit")].set(limit / 60.0));
    // A render that meets its noise target ends before its limit: at the
    // default target this box does so near 90 samples a pixel, well within
    // the limit on a quiet machine. The strictest target needs hundreds.
    ASSERT_TRUE(scene.beautyPass()[String("targetNoise")].set(ox::i64(1)));
    ASSERT_TRUE(scene.settings(true)[String("threads")].set(ox::i64(4)));

    TimedListener listener;
    sdk::Engine engine;
    engine.subscribe(&listener);
    // Taken before the load: the limit counts the preparation, which begins
    // there and takes longer on a busy machine.
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(engine.loadScene(scene));
    ASSERT_TRUE(engine.start());
    const bool stopped = listener.waitStopped(std::chrono::seconds(300));
    if (!stopped)
        engine.abort(true);
    engine.stop(true, false);
    engine.unsubscribe(&listener);
    ASSERT_TRUE(stopped);

    // The engine's render clock starts after the preparation, which the limit
    // includes; the stopped event follows the final development.
    const double rendered = listener.seconds();
    const double wall = secondsBetween(started, listener.stoppedAt());
    std::printf("limit %.1f s: engine render time %.3f s, start to stopped event %.3f s\n", limit, rendered, wall);
    EXPECT_GT(rendered, 0.0);
    EXPECT_GE(wall, limit - 0.25);
    // The preview and the first pass over every pixel always run to their
    // end: on a machine so busy that they outlast the limit there is no pass
    // to cut. Otherwise the pass in progress at the limit is cut.
    if (listener.pastFirstPass())
        EXPECT_LE(rendered, limit + 0.5);
    else
        std::printf("the first pass outlasted the limit: the render could not end sooner\n");
}

} // namespace
