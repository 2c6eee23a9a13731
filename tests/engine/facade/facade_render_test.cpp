// The SDK engine's render control with the test solver: event order, stop,
// abort, pause and resume, re-render, destruction mid-render, and stops
// requested from inside observer callbacks.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "facade_test_support.h"
#include "solver_test_support.h"

namespace {

using namespace facade_test;
using solver_test::TestSolverOptions;
using solver_test::TestSolvers;
using solver_test::makeTestScene;

sdk::impl::Engine* implOf(sdk::Engine& e)
{
    return static_cast<sdk::impl::Engine*>(e.impl());
}

// Waits (bounded) until the engine object's runner is idle.
bool waitStopped(sdk::Engine& e)
{
    for (int i = 0; i < 20000 && !e.stopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return e.stopped();
}

// The events from the last "starting" on.
std::vector<std::string> sinceStarting(const Recorder& r)
{
    const std::vector<std::string> all = r.events();
    for (size_t i = all.size(); i-- > 0;)
        if (all[i] == "starting")
            return std::vector<std::string>(all.begin() + long(i), all.end());
    return {};
}

TEST(FacadeRender, FinalRenderSendsStartingStartedProgressImageStopped)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 3;
    o.intervalMs = 2;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    ASSERT_TRUE(engine.subscribe(&rec));
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(engine.running());
    // The pass's stopped event, then the whole render's.
    ASSERT_TRUE(rec.waitFor("stopped ", 2));
    ASSERT_TRUE(waitStopped(engine));
    EXPECT_EQ(rec.only("stopped"), (std::vector<std::string>{"stopped beauty", "stopped "}));

    // The render's own events (the engine object also reports its
    // preparation, as progress of the whole render).
    std::vector<std::string> events;
    for (const std::string& ev : sinceStarting(rec))
        if (ev == "starting" || ev.find(" beauty") != std::string::npos)
            events.push_back(ev);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0], "starting");
    EXPECT_EQ(events[1], "started beauty");
    EXPECT_EQ(events.back(), "stopped beauty");
    EXPECT_EQ(rec.count("progress beauty"), 3);
    // Images may be coalesced, but the render's last one arrives, before the
    // stopped event, with every pixel copied.
    const std::vector<std::string> images = rec.only("image");
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back(), "image beauty #3 8x4");
    EXPECT_EQ(events[events.size() - 2], "image beauty #3 8x4");
    // The render ended by itself: no stop was asked for.
    EXPECT_EQ(rec.count("stopping"), 0);
    EXPECT_TRUE(engine.running());
    EXPECT_FALSE(engine.rendering());
}

struct StopCase {
    bool abort;
    bool interactive;
};

class FacadeStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(FacadeStop, EndsTheRenderAndReportsIt)
{
    const StopCase c = GetParam();
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 0; // render until stopped
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    if (c.interactive)
        engine.enableInteractiveMode();
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("started beauty"));
    EXPECT_TRUE(engine.rendering());
    rec.clear(); // loading and starting report their implicit stops too

    ASSERT_TRUE(c.abort ? engine.abort(true) : engine.stop(true, false));
    EXPECT_FALSE(engine.running());
    EXPECT_TRUE(engine.stopped());
    EXPECT_EQ(rec.count("stopping beauty"), 1);
    if (c.interactive) {
        // The solvers stay quiet in interactive mode; the engine reports the
        // whole render.
        EXPECT_EQ(rec.count("stopped beauty"), 0);
        EXPECT_EQ(rec.only("stopped"), std::vector<std::string>{"stopped "});
    } else {
        // The pass reports its own end, then the engine object the whole
        // render's, once.
        ASSERT_TRUE(rec.waitFor("stopped ", 2));
        EXPECT_EQ(rec.only("stopped"), (std::vector<std::string>{"stopped beauty", "stopped "}));
    }
}

INSTANTIATE_TEST_SUITE_P(FacadeStopCases, FacadeStop,
                         ::testing::Values(StopCase{false, false}, StopCase{true, false}, StopCase{false, true},
                                           StopCase{true, true}));

TEST(FacadeRender, PauseAndResumeRestartThroughTheUpdateThread)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 0;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    engine.enableInteractiveMode();
    ASSERT_TRUE(engine.loadScene(makeTestScene()));

    EXPECT_FALSE(engine.resume()); // not paused
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("started beauty"));

    rec.clear();
    ASSERT_TRUE(engine.pause(true, false));
    EXPECT_TRUE(engine.paused());
    EXPECT_TRUE(engine.running()); // a paused render still counts as running
    EXPECT_TRUE(engine.stopped());
    EXPECT_EQ(rec.count("stopped "), 1);

    ASSERT_TRUE(engine.resume());
    EXPECT_FALSE(engine.paused());
    EXPECT_FALSE(engine.resume());
    ASSERT_TRUE(rec.waitFor("started beauty")); // the restart (events were cleared at the pause)
    EXPECT_TRUE(engine.running());
    EXPECT_EQ(implOf(engine)->resumePending.load(), 0);

    engine.stop(true, false);
    EXPECT_FALSE(engine.running());
}

TEST(FacadeRender, StartWhileRunningStopsFirst)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 0;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    engine.enableInteractiveMode();
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("started beauty"));
    rec.clear();
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("started beauty"));
    const std::vector<std::string> k = kinds(rec.events());
    // The implicit stop's report, then the new start.
    ASSERT_GE(k.size(), 3u);
    EXPECT_EQ(k[0], "stopping");
    EXPECT_EQ(rec.events()[1], "stopped ");
    EXPECT_EQ(k[2], "starting");
    engine.stop(true, false);
}

TEST(FacadeRender, StartWithoutRenderPassFails)
{
    TestSolvers solvers;
    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    sdk::Scene scene;
    scene.loadDefs(String());
    scene.settings(true);
    ASSERT_TRUE(engine.loadScene(scene));
    rec.clear();
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(rec.events(), (std::vector<std::string>{"starting", "stopped "}));
}

TEST(FacadeRender, ReRenderRestartsOnePass)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 0;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    engine.subscribe(&rec);
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    EXPECT_FALSE(engine.reRender(String("beauty"))); // not started
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("started beauty"));
    EXPECT_FALSE(engine.reRender(String("missing")));
    EXPECT_TRUE(engine.reRender(String("beauty")));
    ASSERT_TRUE(rec.waitFor("started beauty", 2));
    engine.stop(true, false);
}

TEST(FacadeRender, WriteImageOfUnknownPassFails)
{
    TestSolvers solvers;
    sdk::Engine engine;
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    EXPECT_FALSE(engine.writeImage(String("nothing"), String("/tmp/never.png"), 8, String()));
}

TEST(FacadeRender, DestructionMidRenderSendsNothingMore)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 0;
    solvers.set(o);

    Recorder rec;
    {
        sdk::Engine engine;
        engine.subscribe(&rec);
        ASSERT_TRUE(engine.loadScene(makeTestScene()));
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(rec.waitFor("started beauty"));
    }
    // The render was aborted during destruction, silently.
    EXPECT_EQ(rec.count("stopping"), 0);
    EXPECT_EQ(rec.count("stopped"), 0);
}

// A waiting stop from an observer on one of the engine's threads would wait
// for its own thread: it only asks for the stop and returns.
TEST(FacadeRender, StopFromInsideOnImageReturns)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 100000;
    o.intervalMs = 1;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};
    rec.imageHook = [&] {
        if (calls.fetch_add(1) == 0) {
            engine.stop(true, false);
            returned = true;
        }
    };
    engine.subscribe(&rec);
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("stopped beauty"));
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(engine.running());
    ASSERT_TRUE(waitStopped(engine));
}

// The same from a solver's thread while the host's thread holds the engine
// in another waiting stop.
TEST(FacadeRender, StopFromInsideOnProgressDuringHostStop)
{
    TestSolvers solvers;
    TestSolverOptions o;
    o.images = 100000;
    o.intervalMs = 1;
    solvers.set(o);

    Recorder rec;
    sdk::Engine engine;
    std::atomic<bool> armed{false};
    std::atomic<bool> hostStopping{false};
    std::atomic<int> fired{0};
    rec.progressHook = [&] {
        if (!armed.load() || fired.fetch_add(1) != 0)
            return;
        // Let the host thread get into its stop (it then waits for this
        // solver) before stopping from here.
        for (int i = 0; i < 2000 && !hostStopping.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.stop(true, false);
    };
    engine.subscribe(&rec);
    ASSERT_TRUE(engine.loadScene(makeTestScene()));
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(rec.waitFor("progress beauty"));
    armed = true;
    std::thread host([&] {
        // Wait for the hook to be running, then stop from the host side.
        for (int i = 0; i < 2000 && fired.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hostStopping = true;
        engine.stop(true, false);
    });
    host.join();
    EXPECT_EQ(fired.load() > 0, true);
    ASSERT_TRUE(rec.waitFor("stopped beauty"));
    EXPECT_FALSE(engine.running());
    EXPECT_TRUE(engine.stopped());
}

} // namespace
