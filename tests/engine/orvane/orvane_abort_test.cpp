// An abort (the engine's stop before it applies an edit) parks the orvane
// workers between two batches of a stage: the paths in flight are dropped,
// not traced to their end, and a render started again afterwards gives the
// image a fresh render gives.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "open_solver_support.h"
#include "example_box_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
namespace oc = ox::tovra::orvane::cpu;
using OpenSolver = open_solver_test::Open<oc::Solver>;
using namespace ox::tovra;
using ox::String;
using ox::u32;
using ox::u64;

// The example box at side x side on one worker in uniform production up to
// `samples` a pixel, on a solver of its own.
struct Box {
    Box(u32 side, double samples) : side(side)
    {
        const orvane_box_test::PreparedBox box =
            orvane_box_test::prepareExampleBox(scene, beauty, render, side, samples, 1);
        read = box.read;
        prepared = box.prepared;
        if (!read)
            return;
        orvane = std::make_unique<OpenSolver>(false, render.settingsNode, beauty);
        orvane->adaptiveSampling = false;
    }

    bool renderToTheEnd()
    {
        return orvane->start(open_solver_test::engineInput(*orvane, &render, 0)) &&
               orvane->waitFinished(std::chrono::seconds(300));
    }

    u32 side;
    sdk::Scene scene;
    sdk::Node beauty;
    EngineScene render;
    std::unique_ptr<OpenSolver> orvane;
    bool read = false;
    bool prepared = false;
};

u32 pathsInFlight(const oc::SampleBlock& b)
{
    u32 n = 0;
    for (u32 q = oc::traceQueue; q < oc::kQueueCount; ++q)
        n += b.count(q);
    return n;
}

TEST(OrvaneAbort, OnlyTheFirstShownPreviewPassIsRenderedOnThroughAnAbort)
{
    Box box(32, 1);
    ASSERT_TRUE(box.read && box.prepared);
    ASSERT_TRUE(box.renderToTheEnd());
    OpenSolver& solver = *box.orvane;
    const u32 shown = solver.production.firstDisplayedPass;
    struct Case {
        bool aborting;
        u32 phase;
        u32 pass;
        bool parks;
    };
    const Case cases[] = {
        {false, 4, shown + 3, false}, {false, 0, shown + 1, false}, {true, 0, shown, false},
        {true, 0, shown + 1, true},   {true, 1, shown, true},       {true, 4, shown + 7, true},
    };
    for (const Case& c : cases) {
        box.orvane->ownContext().aborting = c.aborting;
        solver.production.phase = c.phase;
        solver.production.passCounter = c.pass;
        EXPECT_EQ(solver.abortParksWorkers(), c.parks)
            << "aborting " << c.aborting << ", phase " << c.phase << ", pass " << c.pass;
    }
    box.orvane->ownContext().aborting = false;
}

TEST(OrvaneAbort, TheStageSweepStopsAtAnAbortWithThePathsInFlightLeftUntraced)
{
    Box box(32, 1);
    ASSERT_TRUE(box.read && box.prepared);
    ASSERT_TRUE(box.renderToTheEnd());
    // The render is over and its worker parked: its block is driven here.
    OpenSolver& solver = *box.orvane;
    oc::Thread& worker = *solver.threads.workerPtrs[0];
    oc::SampleBlock& b = *worker.block;
    solver.production.phase = 4;
    solver.setSamplesLimit(0xFFFFFFFFu);
    // The finished render gave its noise estimate back: it starts over with
    // every pixel live, as a render's production does.
    solver.sensorNoise.reset(ox::math::Vec2u(32, 32), ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), 1, true, false,
                             true);

    for (const bool draining : {false, true}) {
        solver.pixelCursor.store(0);
        worker.warp.samplesLeft = 0;
        worker.warp.rangeBegin = worker.warp.rangeEnd = 0;
        worker.owner.store(ox::tovra::Thread::ownerFree); // as a dispatch leaves it
        b.clearQueues();
        solver.initSlots(worker);
        ASSERT_FALSE(solver.runPrimary(worker));
        const u32 started = pathsInFlight(b);
        ASSERT_EQ(started, oc::kBatchSize) << "every camera ray of the box is valid";

        // Aborted: not one batch is taken, whatever the sweep's mode.
        box.orvane->ownContext().aborting = true;
        const u64 rays = worker.counters[oc::statRays];
        u32 before[oc::kQueueCount];
        for (u32 q = 0; q < oc::kQueueCount; ++q)
            before[q] = b.count(q);
        EXPECT_FALSE(solver.sweepStages(worker, draining));
        EXPECT_EQ(worker.counters[oc::statRays], rays);
        for (u32 q = 0; q < oc::kQueueCount; ++q)
            EXPECT_EQ(b.count(q), before[q]) << "queue " << q;

        // The same paths without the abort: traced on, to their end when
        // draining, until no stage has a full batch otherwise.
        box.orvane->ownContext().aborting = false;
        EXPECT_TRUE(solver.sweepStages(worker, draining));
        EXPECT_GE(worker.counters[oc::statRays], rays + started);
        if (draining) {
            EXPECT_GT(worker.counters[oc::statRays], rays + started);
            EXPECT_EQ(pathsInFlight(b), 0u);
        }
        for (u32 q = oc::traceQueue; q < oc::kQueueCount; ++q)
            EXPECT_LT(b.count(q), oc::kBatchSize) << "queue " << q;
    }
}

// Aborts the render in the middle of a production pass: the first progress
// record of production (sent between passes) starts a thread that holds the
// one worker between two batches of camera samples while the pass has pixels
// left, raises the abort there and lets the worker go.
class AbortDuringAPass : public TovraObserver {
public:
    explicit AbortDuringAPass(OpenSolver& solver) : solver_(solver) {}
    ~AbortDuringAPass() { join(); }

    void onProgress(String, sdk::Progress) override
    {
        OpenSolver& solver = solver_;
        if (armed_ || solver.production.phase < 2)
            return;
        armed_ = true;
        const u32 pixels = u32(solver.sensorNoise.vPixelsAlive.size());
        aborter_ = std::thread([this, &solver, pixels] { abortInAPass(solver, pixels); });
    }
    void giveUp() { giveUp_.store(true); }
    void join()
    {
        if (aborter_.joinable())
            aborter_.join();
    }
    // The pass's pixel cursor when the abort was raised (0: not raised).
    u32 cursorAtAbort() const { return cursor_.load(); }

private:
    static constexpr ox::i32 kHolder = 1000; // no worker index

    void abortInAPass(OpenSolver& solver, u32 pixels)
    {
        ox::tovra::Thread& worker = *solver.threads.workerPtrs[0];
        while (!giveUp_.load()) {
            ox::i32 expected = ox::tovra::Thread::ownerFree;
            if (!worker.owner.compare_exchange_strong(expected, kHolder)) {
                std::this_thread::yield();
                continue;
            }
            const u32 cursor = solver.pixelCursor.load();
            const bool held = worker.owner.load() == kHolder;
            if (held && cursor > 0 && cursor < pixels) {
                cursor_.store(cursor);
                solver_.notifyAborting();
                release(worker);
                return;
            }
            release(worker);
            std::this_thread::yield();
        }
    }
    static void release(ox::tovra::Thread& worker)
    {
        ox::i32 expected = kHolder;
        worker.owner.compare_exchange_strong(expected, ox::tovra::Thread::ownerFree);
    }

    OpenSolver& solver_;
    bool armed_ = false; // control thread only
    std::thread aborter_;
    std::atomic<bool> giveUp_{false};
    std::atomic<u32> cursor_{0};
};

TEST(OrvaneAbort, AnAbortEndsThePassAndTheRenderStartedAgainIsAFreshRender)
{
    constexpr u32 kSide = 48;
    constexpr double kSamples = 64;
    Box box(kSide, kSamples);
    ASSERT_TRUE(box.read && box.prepared);
    AbortDuringAPass aborter(*box.orvane);
    box.orvane->subscribe(&aborter);
    ASSERT_TRUE(box.orvane->start(open_solver_test::engineInput(*box.orvane, &box.render, 0)));
    const bool finished = box.orvane->waitFinished(std::chrono::seconds(300));
    aborter.giveUp(); // a render that ended first leaves the aborter looking
    if (!finished) {
        box.orvane->notifyAborting();
        box.orvane->waitFinished(std::chrono::seconds(300));
    }
    aborter.join();
    box.orvane->unsubscribe(&aborter);
    ASSERT_TRUE(finished);
    ASSERT_GT(aborter.cursorAtAbort(), 0u) << "the render ended before the abort";

    // The pass handed out no pixels beyond the range its held batch took.
    OpenSolver& solver = *box.orvane;
    EXPECT_LE(solver.pixelCursor.load(), aborter.cursorAtAbort() + 1024u);
    // Far fewer samples than the render would take.
    const u64 pixels = u64(kSide) * kSide;
    EXPECT_LT(solver.renderCounts().samples - solver.productionSamplesStart, u64(kSamples) * pixels);

    // Started again: nothing of the aborted render is left in the image.
    ASSERT_TRUE(box.renderToTheEnd());
    EXPECT_FALSE(box.orvane->ownContext().failed);
    Box fresh(kSide, kSamples);
    ASSERT_TRUE(fresh.read && fresh.prepared);
    ASSERT_TRUE(fresh.renderToTheEnd());
    const ImageRgb& again = solver.kfi.display;
    const ImageRgb& first = fresh.orvane->kfi.display;
    ASSERT_EQ(again.width, first.width);
    ASSERT_EQ(again.height, first.height);
    ASSERT_EQ(u64(again.width) * again.height, pixels);
    // One worker takes the same samples in the same order: the images agree
    // to the rounding of their development (as a second render without an
    // abort does); a sample of the aborted pass left in the sums would stand
    // out by orders of magnitude more.
    double worst = 0;
    for (u64 i = 0; i < pixels; ++i) {
        const ox::math::RgbT<float>& a = again.pixels[i];
        const ox::math::RgbT<float>& f = first.pixels[i];
        for (const auto& [x, y] : {std::pair(a.r, f.r), std::pair(a.g, f.g), std::pair(a.b, f.b)})
            worst = std::max(worst, std::fabs(double(x) - double(y)) / (1e-3 + std::fabs(double(y))));
    }
    EXPECT_LT(worst, 1e-5);
}

} // namespace
