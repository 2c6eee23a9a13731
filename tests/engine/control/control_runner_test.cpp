// The render runner: solver order, stop and abort relays, failed solvers,
// stops from render threads, a solver rendering on the run thread, and the
// world preparation before a start.

#include <gtest/gtest.h>

#include "tests/engine/control_test_support.h"
#include "tests/engine/scene_test_support.h"

namespace control_test {
namespace {

using scene_test::LogCapture;

constexpr const char* kRenderThreadWarning = "Cannot wait for the render to stop from a render thread.";

// Waits (without a time assertion) until the run has ended on its own.
void waitForRunEnd(tv::Tovra& t)
{
    for (int i = 0; i < 20000 && t.state() != tv::Tovra::Stopped; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(t.state(), tv::Tovra::Stopped);
}

// Waits (without a time assertion) until the recorder has heard `event`. A
// solver is finished, and the run may end, before it posts its stopped notice.
void waitForEvent(const Recorder& recorder, const std::string& event)
{
    for (int i = 0; i < 20000 && !recorder.has(event); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct ControlRunnerThreePasses : ::testing::Test {
    ControlRunnerThreePasses()
    {
        t.renderScene()->setScene(makeScene({"beautyPass", "a"}, {{"beautyPass", "b"}, {"beautyPass", "c"}}));
        t.subscribe(&recorder);
    }
    ~ControlRunnerThreePasses() override { t.unsubscribe(&recorder); }
    FakeSolvers fakes;
    Recorder recorder;
    tv::Tovra t;
};

TEST_F(ControlRunnerThreePasses, SolversRunOneAfterAnotherBeautyFirst)
{
    fakes.script.mode = Script::afterDelay;
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 5));
    waitForRunEnd(t);
    EXPECT_EQ(fakes.journal.lines(),
              (std::vector<std::string>{"start a", "ended a", "start b", "ended b", "start c", "ended c"}));
    EXPECT_FALSE(t.failed());
    EXPECT_EQ(t.runner().sceneHash(), 5u);
}

TEST_F(ControlRunnerThreePasses, RunnerPutsAMissingBeautySolverFirstAndKeepsListOrder)
{
    fakes.script.mode = Script::afterDelay;
    ASSERT_TRUE(t.createSolvers());
    tv::PassSolver* a = t.solvers()[0];
    tv::PassSolver* b = t.solvers()[1];
    tv::PassSolver* c = t.solvers()[2];
    struct Case {
        tv::PassSolver* beauty;
        std::vector<tv::PassSolver*> list;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {a, {c, b}, {"start a", "start c", "start b"}},
        {b, {c, b}, {"start c", "start b"}},
        {nullptr, {b}, {"start b"}},
    };
    for (const Case& k : cases) {
        fakes.journal.clear();
        ASSERT_TRUE(t.runner().start(k.beauty, k.list, t.renderScene(), 0));
        waitForRunEnd(t);
        std::vector<std::string> starts;
        for (const std::string& line : fakes.journal.lines())
            if (line.rfind("start ", 0) == 0)
                starts.push_back(line);
        EXPECT_EQ(starts, k.starts);
    }
    // Nothing to run.
    EXPECT_FALSE(t.runner().start(nullptr, {}, t.renderScene(), 0));
    EXPECT_EQ(t.state(), tv::Tovra::Stopped);
}

TEST_F(ControlRunnerThreePasses, AbortWithoutWaitThenStopWithWait)
{
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    t.stop(false, true);
    for (const char* pass : {"a", "b", "c"}) {
        EXPECT_TRUE(recorder.has(std::string("aborting ") + pass)) << pass;
        EXPECT_TRUE(recorder.has(std::string("stopping ") + pass)) << pass;
    }
    t.stop(true, false);
    EXPECT_EQ(t.state(), tv::Tovra::Stopped);
    // The walk ends with the stop: the later passes are not started. (When
    // the first solver starts between the two stops, the second stop's own
    // notice may reach it before the runner relays the abort.)
    const std::vector<std::string> lines = fakes.journal.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "start a");
    EXPECT_TRUE(lines[1] == "aborted a" || lines[1] == "stopped a") << lines[1];
    waitForEvent(recorder, "stopped a");
    EXPECT_TRUE(recorder.has("stopped a"));
}

TEST_F(ControlRunnerThreePasses, WaitingStopWithoutARunReturnsAtOnce)
{
    t.stop(true, false);
    t.stop(true, true);
    EXPECT_EQ(t.state(), tv::Tovra::Stopped);
    EXPECT_TRUE(fakes.journal.lines().empty());
}

TEST_F(ControlRunnerThreePasses, FailedFirstSolverEndsTheRun)
{
    fakes.script.mode = Script::failAtStart;
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    waitForRunEnd(t);
    EXPECT_TRUE(t.failed());
    EXPECT_EQ(fakes.journal.lines(), (std::vector<std::string>{"start a"}));

    // The next start clears the failure.
    fakes.script.mode = Script::afterDelay;
    t.deleteSolvers();
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    waitForRunEnd(t);
    EXPECT_FALSE(t.failed());
}

// A solver that renders on the caller's thread until it is told to end, and
// remembers on which thread it rendered and how it was ended.
class RendersHere : public tv::TileSolver {
public:
    explicit RendersHere(const tv::TovraRunner& runner) : TileSolver(sdk::Node()), runner_(runner) {}

    bool supportsKfi() const override { return false; }
    bool applyOption(const tv::SolverOption&) override { return false; }
    void createThreads(ox::u32) override {}
    void renderTile(tv::BandWorker&) override {}
    bool rendersOnCallingThread() const override { return true; }
    void run() override
    {
        startedAside = true;
        notifyStopped();
    }
    void runHere() override
    {
        onRunThread = runner_.onRunThread();
        rendering = true;
        while (!ownContext().stopping.load() && !ownContext().aborting.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endedByAbort = ownContext().aborting.load();
        notifyStopped();
    }

    std::atomic<bool> rendering{false};
    std::atomic<bool> onRunThread{false};
    std::atomic<bool> startedAside{false};
    std::atomic<bool> endedByAbort{false};

private:
    const tv::TovraRunner& runner_;
};

// The solver renders on the run thread itself, so only the request's own
// thread can hand it the stop or the abort: the run ends all the same.
TEST_F(ControlRunnerThreePasses, SolverRenderingOnTheRunThreadHearsStopAndAbortFromTheRequester)
{
    for (const bool abort : {false, true}) {
        tv::TovraRunner& runner = t.runner();
        RendersHere solver(runner);
        ASSERT_TRUE(runner.start(&solver, {}, t.renderScene(), 0));
        for (int i = 0; i < 20000 && !solver.rendering.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(solver.rendering.load());
        runner.requestStop(abort);
        runner.waitUntilStopped();
        runner.handOverJoin();
        EXPECT_TRUE(solver.onRunThread.load()) << abort;
        EXPECT_FALSE(solver.startedAside.load()) << abort;
        EXPECT_EQ(solver.endedByAbort.load(), abort);
        EXPECT_TRUE(solver.isFinished()) << abort;
        // Joined before the solver goes.
        runner.start(nullptr, {}, t.renderScene(), 0);
    }
}

// A waiting stop from a thread the run depends on returns with a warning
// instead of waiting for itself; the run still ends.
TEST_F(ControlRunnerThreePasses, WaitingStopFromARenderThreadWarnsAndReturns)
{
    struct Case {
        const char* name;
        bool fromRunThread; // onStarted comes from the run thread, progress from the solver's own
    };
    for (const Case& c : {Case{"run thread", true}, Case{"solver thread", false}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::atomic<int> returned{0};
        auto stopHere = [&] {
            t.stop(true, false);
            ++returned;
        };
        recorder.onStartedHook = c.fromRunThread ? std::function<void()>(stopHere) : nullptr;
        recorder.onProgressHook = c.fromRunThread ? nullptr : std::function<void()>(stopHere);
        fakes.script.postStarted = c.fromRunThread;
        fakes.script.postProgress = !c.fromRunThread;
        t.deleteSolvers();
        ASSERT_TRUE(t.createSolvers());
        ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
        t.stop(true, false); // from the test's own thread: really waits
        EXPECT_EQ(t.state(), tv::Tovra::Stopped);
        EXPECT_EQ(returned.load(), 1);
        EXPECT_TRUE(log.has(kRenderThreadWarning));
        recorder.onStartedHook = nullptr;
        recorder.onProgressHook = nullptr;
    }
}

TEST_F(ControlRunnerThreePasses, StopFromTheStoppedEventOfTheRunDoesNotDeadlock)
{
    fakes.script.mode = Script::afterDelay;
    // The first solver's stopped event comes on its own thread while the
    // walk goes on to the second: that one renders long enough for the abort
    // to reach it, however busy the machine.
    fakes.script.delayMs = 200;
    ASSERT_TRUE(t.createSolvers());
    std::atomic<int> calls{0};
    recorder.onStoppedHook = [&] {
        t.stop(false, true);
        ++calls;
    };
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    waitForRunEnd(t);
    // The solvers' threads may still be inside their stopped event: deleting
    // the solvers joins them before the hook goes.
    t.deleteSolvers();
    recorder.onStoppedHook = nullptr;
    // The first solver is finished just before its stopped event is posted,
    // so the second may have started by the time the abort comes; the walk
    // ends after that one at the latest.
    EXPECT_GE(calls.load(), 1);
    for (const std::string& line : fakes.journal.lines())
        EXPECT_NE(line, "start c");
}

// ---- world preparation --------------------------------------------------------------

struct ControlRunnerWorld : ::testing::Test {
    ControlRunnerWorld()
    {
        t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
        EXPECT_TRUE(t.renderScene()->prepare(0, true));
        t.subscribe(&recorder);
        fakes.script.mode = Script::afterDelay;
        EXPECT_TRUE(t.createSolvers());
    }
    ~ControlRunnerWorld() override
    {
        t.stop(true, false);
        t.unsubscribe(&recorder);
    }
    // A world that has to be built again.
    void unbuild() { t.renderScene()->world.clear(*t.renderScene()); }
    bool built() const { return t.renderScene()->world.committed(); }

    FakeSolvers fakes;
    Recorder recorder;
    tv::Tovra t;
};

TEST_F(ControlRunnerWorld, SpacePartitionOnlyWhenTheFlagsOrAPendingChangeAskForIt)
{
    unbuild();
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    EXPECT_FALSE(built());
    EXPECT_EQ(recorder.count("progress  Space Partition"), 0);
    t.stop(true, false);

    for (ox::u8 tv::UpdateFlags::*flag : {&tv::UpdateFlags::geometry, &tv::UpdateFlags::groundPlane}) {
        unbuild();
        tv::UpdateFlags flags;
        flags.*flag = 1;
        ASSERT_TRUE(t.updateAndStart(flags, 0));
        EXPECT_TRUE(built());
        t.stop(true, false);
    }
    EXPECT_EQ(t.renderScene()->world.ground, nullptr) << "set only with both ground references";
    EXPECT_EQ(t.renderScene()->world.clipPlanes, &t.renderScene()->clipPlanes);
}

TEST_F(ControlRunnerWorld, FailedPreparationRemembersTheWorldChange)
{
    t.renderScene()->stepProbe = [](const char* step) { return std::string(step) != "geometry"; };
    tv::UpdateFlags geometry;
    geometry.geometry = 1;
    {
        LogCapture log;
        EXPECT_FALSE(t.updateAndStart(geometry, 0));
        EXPECT_TRUE(log.has("The scene cannot be prepared."));
    }
    EXPECT_TRUE(t.partitionPending());
    EXPECT_TRUE(fakes.journal.lines().empty());

    t.renderScene()->stepProbe = nullptr;
    unbuild();
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    EXPECT_TRUE(built()) << "rebuilt without being asked by the flags";
    EXPECT_FALSE(t.partitionPending());
}

TEST_F(ControlRunnerWorld, SolversWithTheirOwnPartitionSkipTheBuild)
{
    setInput(t, "beauty", "solver", "calvorn-rt");
    unbuild();
    tv::UpdateFlags geometry;
    geometry.geometry = 1;
    ASSERT_TRUE(t.updateAndStart(geometry, 0));
    EXPECT_FALSE(built());
}

} // namespace
} // namespace control_test
