// The Tiki solver's construction, options, pool teardown and Escape abort.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/runtime/escape_key.h"
#include "engine/tiki/tiki_solver.h"

using ox::i32;
using ox::String;
using ox::u32;
using ox::tovra::SolverOption;
using ox::tovra::Tiki;
using ox::tovra::TikiThread;

namespace {

SolverOption option(const char* name, const char* value)
{
    SolverOption o;
    o.name = String(name);
    o.value = String(value);
    return o;
}

// Releases the key whatever a test did to it.
struct EscapeKeyGuard {
    ~EscapeKeyGuard() { ox::sys::setEscapeKeyPressed(false); }
};

TEST(Tiki, DefaultsOfANewSolver)
{
    Tiki t{ox::tovra_sdk::Node()};
    EXPECT_EQ(t.kind(), ox::tovra::SolverOld::Kind::Tiki);
    EXPECT_TRUE(t.isTiki());
    EXPECT_TRUE(t.supportsKfi());
    EXPECT_EQ(t.tikiMode, 4) << "bpt";
    EXPECT_EQ(t.maxPathDepth, 16);
    EXPECT_FALSE(t.useImportonsDL || t.useImportonsBSDF || t.usePureRandoms || t.disableMis || t.uniqueUnion);
    EXPECT_EQ(t.pool.timeoutMs, 1000u);
    EXPECT_FALSE(t.pool.isRunning());
    EXPECT_EQ(t.pool.workerCount(), 0u);
    EXPECT_EQ(t.rng.state, 0xea1b84321029ee21ull);
    EXPECT_EQ(t.rng.inc, 0xb47c73972972b7b7ull);
    EXPECT_TRUE(t.modeName.isEmpty());
    EXPECT_TRUE(t.work.entries.empty());
    EXPECT_TRUE(t.guiding.workers.empty());
}

TEST(Tiki, OptionsTable)
{
    struct Case {
        const char* name;
        const char* value;
        bool handled;
        i32 mode;
        i32 depth;
    };
    const Case cases[] = {
        {"tikiMode", "ppt", true, 0, 16},   {"tikiMode", "ptdl", true, 1, 16}, {"tikiMode", "pt", true, 2, 16},
        {"tikiMode", "ptmis", true, 2, 16}, {"tikiMode", "lt", true, 3, 16},   {"tikiMode", "bpt", true, 4, 16},
        {"tikiMode", "xyz", false, 4, 16},  {"tikiMode", "BPT", false, 4, 16}, {"maxPathDepth", "9", true, 4, 9},
        {"maxPathDepth", "2", true, 4, 3},  {"maxPathDepth", "3", true, 4, 3}, {"maxPathDepth", "-5", true, 4, 3},
        {"maxPathDepth", "x", true, 4, 3},  {"unknownOption", "1", false, 4, 16},
    };
    for (const Case& c : cases) {
        Tiki t{ox::tovra_sdk::Node()};
        EXPECT_EQ(t.applyOption(option(c.name, c.value)), c.handled) << c.name << " " << c.value;
        EXPECT_EQ(t.tikiMode, c.mode) << c.name << " " << c.value;
        EXPECT_EQ(t.maxPathDepth, c.depth) << c.name << " " << c.value;
    }

    Tiki t{ox::tovra_sdk::Node()};
    for (const char* flag : {"useImportonsDL", "useImportonsBSDF", "usePureRandoms", "disableMis", "uniqueUnion"})
        EXPECT_TRUE(t.applyOption(option(flag, "true"))) << flag;
    EXPECT_TRUE(t.useImportonsDL && t.useImportonsBSDF && t.usePureRandoms && t.disableMis && t.uniqueUnion);
    EXPECT_TRUE(t.applyOption(option("disableMis", "TRUE")));
    EXPECT_FALSE(t.disableMis) << "only the exact text true";
    EXPECT_TRUE(t.applyOption(option("depthImportanceContribution", "5")));
    EXPECT_TRUE(t.applyOption(option("depthRadianceContribution", "-2")));
    EXPECT_EQ(t.depthImportanceContribution, 5);
    EXPECT_EQ(t.depthRadianceContribution, -2);
    // Through the base: the Tiki sees its options first.
    t.setOption(option("tikiMode", "lt"));
    EXPECT_EQ(t.tikiMode, 3);
}

TEST(Tiki, DestroyingAnUnstartedSolverReturnsAtOnce)
{
    auto t = std::make_unique<Tiki>(ox::tovra_sdk::Node());
    EXPECT_FALSE(t->pool.isRunning());
    t.reset(); // no worker to wait for: returns without a wait
    SUCCEED();
}

// A Tiki whose tiles wait until the solver aborts, so the pool's waiting
// thread keeps polling.
class WaitingTiki : public Tiki {
public:
    WaitingTiki() : Tiki(ox::tovra_sdk::Node()) {}
    ~WaitingTiki() override { pool.stop(); }
    void renderTile(ox::tovra::ThreadImageOld&) override
    {
        ++tiles;
        while (!aborting.load())
            std::this_thread::yield();
    }
    std::atomic<int> tiles{0};
};

TEST(Tiki, EscapeKeyAbortsThroughThePoolsWait)
{
    EscapeKeyGuard guard;
    // Each reading of the Escape timer a fifth of a second later: the key
    // counts as held long enough after a few polls, whatever the machine does.
    // Declared before the solver: its destructor's wait still reads the clock.
    double seconds = 0.0;
    WaitingTiki t;
    t.createThreads(2);
    t.pool.timeoutMs = 5; // only how often the wait looks; the test waits as long as it takes
    t.pool.escapeClock = [&seconds] { return seconds += 0.2; };
    ox::sys::setEscapeKeyPressed(true);
    EXPECT_TRUE(t.pool.dispatch(true));
    EXPECT_TRUE(t.aborting.load());
    EXPECT_GE(t.pool.escapeAborts(), 1u);
    EXPECT_EQ(t.tiles.load(), 2);
}

TEST(Tiki, EscapeKeyNotPressedIsSilent)
{
    EscapeKeyGuard guard;
    EXPECT_FALSE(ox::sys::escapeKeyPressed()) << "no keyboard: the key reads as not pressed";
    Tiki t{ox::tovra_sdk::Node()};
    t.pool.poll();
    EXPECT_FALSE(t.aborting.load());
    EXPECT_EQ(t.pool.escapeAborts(), 0u);
    ox::sys::setEscapeKeyPressed(true);
    t.pool.poll();
    EXPECT_FALSE(t.aborting.load()) << "one poll of a held key is not enough";
    ox::sys::setEscapeKeyPressed(false);
    EXPECT_FALSE(ox::sys::escapeKeyPressed());
}

// The key must be held for more than 10 polls and more than 1.5 s on the
// Escape timer; the timer starts with the first poll that sees it held.
TEST(Tiki, EscapeKeyMustBeHeldForLongerThanASecondAndAHalf)
{
    EscapeKeyGuard guard;
    struct Case {
        const char* what;
        double step; // seconds between two polls
        int polls;   // while held
        u32 aborts;
    };
    const Case cases[] = {
        {"11 polls within 1.5 s", 0.1, 11, 0},
        {"past 1.5 s but only 10 polls", 0.5, 10, 0},
        {"past 1.5 s only at the 12th poll", 0.14, 12, 1},
        {"past 1.5 s with 11 polls", 0.2, 11, 1},
        {"held on: the count starts again", 0.2, 22, 2},
    };
    for (const Case& k : cases) {
        double seconds = 0.0; // outlives the solver, whose clock reads it
        Tiki t{ox::tovra_sdk::Node()};
        t.pool.escapeClock = [&seconds] { return seconds; };
        ox::sys::setEscapeKeyPressed(true);
        for (int i = 0; i < k.polls; ++i) {
            seconds = k.step * i;
            t.pool.poll();
        }
        EXPECT_EQ(t.pool.escapeAborts(), k.aborts) << k.what;
        EXPECT_EQ(t.aborting.load(), k.aborts > 0) << k.what;
    }
    // Letting go starts the count again.
    double seconds = 0.0; // outlives the solver, whose clock reads it
    Tiki t{ox::tovra_sdk::Node()};
    t.pool.escapeClock = [&seconds] { return seconds; };
    auto pollAt = [&](bool held) {
        ox::sys::setEscapeKeyPressed(held);
        t.pool.poll();
        seconds += 0.3;
    };
    for (int i = 0; i < 10; ++i)
        pollAt(true);
    pollAt(false);
    for (int i = 0; i < 10; ++i)
        pollAt(true);
    EXPECT_EQ(t.pool.escapeAborts(), 0u);
    pollAt(true);
    EXPECT_EQ(t.pool.escapeAborts(), 1u);
}

// Start, dispatch and stop the pool many times, and delete solvers with a
// started pool: every round must end (no hang) and leave nothing running.
TEST(Tiki, ManyStartStopCycles)
{
    Tiki t{ox::tovra_sdk::Node()};
    for (int i = 0; i < 1000; ++i) {
        t.createThreads(1 + u32(i % 4));
        ASSERT_TRUE(t.pool.isRunning());
        if (i % 2 == 0) {
            ASSERT_TRUE(t.pool.dispatch(true));
        }
        t.pool.stop();
        ASSERT_FALSE(t.pool.isRunning());
        ASSERT_EQ(t.pool.workerCount(), 0u);
    }
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_unique<Tiki>(ox::tovra_sdk::Node());
        s->createThreads(3);
        if (i % 2 == 0) {
            s->pool.dispatch(false);
        }
        s.reset(); // the pool stops and joins its workers
    }
}

TEST(Tiki, RunEndsThePassWithoutAnImage)
{
    Tiki t{ox::tovra_sdk::Node()};
    t.createThreads(2);
    t.run();
    EXPECT_TRUE(t.waitFinished(std::chrono::minutes(5)));
    EXPECT_TRUE(t.finished.load());
}

} // namespace
