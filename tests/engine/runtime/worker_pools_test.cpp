// Pools of the tile solvers: band split, steal handshake, idle ring and
// completion, and the task queue.

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/worker_pools.h"

namespace ox::tovra {
namespace {

using Px = std::tuple<i32, u32, u32>; // pass, x, y

// Every (pass, pixel) a worker still has to render, in its own order.
std::vector<Px> pendingPixels(const BandWorker& w)
{
    std::vector<Px> out;
    // BandWorker has atomic members and cannot be copied whole, so just the band fields are
    // carried over. Advancing the copy leaves the worker itself untouched.
    BandWorker copy;
    copy.firstPass = w.firstPass;
    copy.passes = w.passes;
    copy.current = w.current;
    copy.origin = w.origin;
    copy.end = w.end;
    copy.size = w.size;
    while (copy.passes > 0) {
        out.emplace_back(copy.firstPass, copy.current.x, copy.current.y);
        copy.advance();
    }
    return out;
}

void setBand(BandWorker& w, math::Vec2u origin, math::Vec2u size, u32 passes, math::Vec2u current)
{
    // The band starts at pass 10, so an offset added to firstPass shows up in the results. The
    // position is set after assignBand to place the worker partway through its band.
    w.assignBand(origin, size, 10, passes);
    w.current = current;
}

u64 remainingOf(math::Vec2u origin, math::Vec2u size, u32 passes, math::Vec2u current)
{
    BandWorker w;
    setBand(w, origin, size, passes, current);
    return w.remaining();
}

TEST(SolversTilePools, BandSplitSharesEveryPixelOnce)
{
    struct Case {
        const char* name;
        math::Vec2u origin, size;
        u32 passes;
        math::Vec2u current;
        bool ok;
    };
    // Positions are absolute. In the first case, origin (2, 3) and current (4, 3) mean two of the
    // pass's 24 pixels are done, which leaves 5 * 24 - 2 = 118 to share out.
    const Case cases[] = {
        {"five passes", {2, 3}, {6, 4}, 5, {4, 3}, true},
        {"rows (narrow and tall)", {0, 0}, {4, 12}, 1, {1, 2}, true},
        {"columns before the middle", {8, 1}, {10, 3}, 1, {9, 1}, true},
        {"left half after the middle", {8, 1}, {10, 3}, 1, {15, 1}, true},
        {"three wide never splits", {0, 0}, {3, 20}, 1, {0, 0}, false},
        {"last row past the middle", {0, 0}, {10, 3}, 1, {6, 2}, false},
        {"nothing left", {0, 0}, {10, 3}, 0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        BandWorker victim;
        setBand(victim, c.origin, c.size, c.passes, c.current);
        // Taken before the split, because splitBand changes the victim as well as filling the
        // thief.
        const std::vector<Px> before = pendingPixels(victim);
        BandWorker thief;
        ASSERT_EQ(splitBand(victim, thief), c.ok) << c.name;
        if (!c.ok)
            continue;
        std::vector<Px> after = pendingPixels(victim);
        const std::vector<Px> stolen = pendingPixels(thief);
        EXPECT_FALSE(stolen.empty()) << c.name;
        EXPECT_FALSE(after.empty()) << c.name;
        // Joining and sorting both lists compares them whatever the order of rendering. A pixel
        // given to both workers would appear twice and a lost one would be missing, so either
        // breaks the equality.
        after.insert(after.end(), stolen.begin(), stolen.end());
        std::vector<Px> expected = before;
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected) << c.name;
    }

    // Five passes: 3 kept, 2 given, the thief's first pass advanced by 3.
    BandWorker v;
    // The victim keeps passes 10 to 12, including the one it is in the middle of. The thief gets
    // passes 13 and 14 whole and so starts at the band's origin.
    setBand(v, {0, 0}, {8, 8}, 5, {3, 3});
    BandWorker t;
    ASSERT_TRUE(splitBand(v, t));
    EXPECT_EQ(v.passes, 3u);
    EXPECT_EQ(t.passes, 2u);
    EXPECT_EQ(t.firstPass, 13);
    EXPECT_EQ(t.current.x, 0u);
    EXPECT_EQ(t.current.y, 0u);
}

TEST(SolversTilePools, RemainingPixels)
{
    // Last band, only the second half of its last row left: not worth sharing.
    EXPECT_EQ(remainingOf({0, 0}, {10, 4}, 1, {5, 3}), 0u);
    // A band three wide reports nothing to share although 27 pixels are pending, which agrees with
    // the split table, where that width is refused.
    EXPECT_EQ(remainingOf({0, 0}, {3, 9}, 1, {0, 0}), 0u);
    EXPECT_EQ(remainingOf({0, 0}, {10, 4}, 0, {0, 0}), 0u);
    // Half a row in an earlier band counts the rows of the later bands.
    EXPECT_EQ(remainingOf({0, 0}, {10, 4}, 3, {5, 3}), 10u * (4 * 2 + 1) + 5);
    EXPECT_EQ(remainingOf({0, 0}, {10, 4}, 1, {2, 3}), 10u * 1 + 8);
}

class TestPool : public BandPool<BandWorker> {
public:
    // Stopping must happen in this destructor. Workers call runJob and read job, and both belong
    // to the derived part that is gone by the time the base destructor runs.
    ~TestPool() override { stop(); }
    void runJob(BandWorker& w) override { job(w); }
    void poll() override { polls.fetch_add(1); }

    std::function<void(BandWorker&)> job;
    std::atomic<int> polls{0};
};

// Worker 0 gets the whole image for several passes, the others nothing: every
// pixel of every pass must still be rendered exactly once, most of them by
// thieves.
TEST(SolversTilePools, StealHandshakeRendersEveryPixelOnce)
{
    const u32 w = 23, h = 9, passes = 3;
    for (u32 threads : {1u, 4u}) {
        // One counter for each pixel of each pass, 23 * 9 * 3 = 621 in all.
        std::vector<std::atomic<int>> hits(w * h * passes);
        std::vector<std::atomic<int>> byWorker(threads);
        TestPool pool;
        pool.job = [&](BandWorker& worker) {
            // The loop below renders before it asks for the next pixel. A worker with an empty
            // band has firstPass -1, which would index far outside hits.
            if (worker.passes == 0)
                return;
            do {
                hits[(u32(worker.firstPass) * h + worker.current.y) * w + worker.current.x].fetch_add(1);
                byWorker[worker.index].fetch_add(1);
                // Busy work makes each pixel slow enough for the other workers to wake and steal.
                // Volatile keeps the loop from being removed.
                volatile u32 sink = 0;
                for (u32 i = 0; i < 2000; ++i)
                    sink = sink + i;
            } while (pool.step(worker));
        };
        EXPECT_TRUE(pool.start(threads, [&](BandWorker& worker) {
            if (worker.index == 0) {
                worker.assignBand({0, 0}, {w, h}, 0, passes);
            } else {
                worker.assignBand({0, 0}, {0, 0}, -1, 0);
            }
        }));
        ASSERT_TRUE(pool.dispatch(true));
        for (size_t i = 0; i < hits.size(); ++i)
            ASSERT_EQ(hits[i].load(), 1) << "pixel " << i << " with " << threads << " workers";
        // With four workers the share of each depends on scheduling, so only the hits are checked.
        // A lone worker must have done all 621.
        if (threads == 1) {
            EXPECT_EQ(byWorker[0].load(), int(w * h * passes)) << "a lone worker never steals";
        }
    }
}

TEST(SolversTilePools, DispatchWakesOnlyIdleWorkersAndWaitPolls)
{
    TestPool pool;
    std::atomic<int> runs{0};
    // While the gate is shut the workers stay inside their job, so none of them is idle for the
    // second dispatch.
    std::atomic<bool> gate{false};
    pool.job = [&](BandWorker&) {
        runs.fetch_add(1);
        while (!gate.load())
            std::this_thread::yield();
    };
    // A short timeout lets wait() come round and poll many times while the gate is still shut.
    pool.timeoutMs = 1;
    ASSERT_TRUE(pool.start(3));
    ASSERT_TRUE(pool.dispatch(false));
    // All three must be inside the job first, or the next dispatch could meet a worker that has
    // not started.
    while (runs.load() < 3)
        std::this_thread::yield();
    ASSERT_TRUE(pool.dispatch(false)); // nobody is idle: wakes none
    // Open the gate only after the waiting thread has polled a few times.
    std::thread opener([&] {
        // The main thread is blocked in wait() by then, so another thread has to open the gate. If
        // wait() did not poll, the test would hang here.
        while (pool.polls.load() < 3)
            std::this_thread::yield();
        gate.store(true);
    });
    EXPECT_TRUE(pool.wait());
    opener.join();
    // Still 3: the second dispatch neither ran anything nor left a run waiting for later.
    EXPECT_EQ(runs.load(), 3);
    EXPECT_GE(pool.polls.load(), 3);

    // A second round wakes all three again.
    ASSERT_TRUE(pool.dispatch(true));
    EXPECT_EQ(runs.load(), 6);
}

TEST(SolversTilePools, FailedWorkersAndStop)
{
    TestPool pool;
    std::atomic<int> runs{0};
    std::atomic<bool> failOnce{true};
    pool.job = [&](BandWorker& w) {
        runs.fetch_add(1);
        // The exchange lets worker 1 fail in the first round only, so the later rounds show that
        // the pool recovers.
        if (w.index == 1 && failOnce.exchange(false))
            w.workerFailed.store(true);
    };
    ASSERT_TRUE(pool.start(3));
    EXPECT_FALSE(pool.dispatch(true)) << "worker 1 gave up";
    EXPECT_EQ(runs.load(), 3);

    // A worker past the error limit runs nothing but still reports idle.
    pool.worker(1).workerFailed.store(false);
    // Worker 2 sits out both following rounds, so runs goes 3, 5, 7. The dispatches still return
    // true: being past the error limit does not count as a failed worker.
    pool.worker(2).fpErrors.store(7);
    EXPECT_TRUE(pool.dispatch(true));
    EXPECT_EQ(runs.load(), 5);
    EXPECT_TRUE(pool.dispatch(true));
    EXPECT_EQ(runs.load(), 7);

    pool.stop();
    EXPECT_FALSE(pool.isRunning());
    EXPECT_EQ(pool.workerCount(), 0u);
    pool.stop(); // twice is harmless
    // It can start again with another size.
    ASSERT_TRUE(pool.start(2));
    EXPECT_TRUE(pool.dispatch(true));
    // Both workers of the new pool ran: 7 + 2 = 9.
    EXPECT_EQ(runs.load(), 9);

    TestPool never; // destroyed without a start
    never.stop();
}

TEST(SolversTilePools, FloatingPointChecks)
{
    BandWorker w;
    w.index = 2;
    w.clearFpExceptions();
    EXPECT_TRUE(w.checkFpExceptions());
    EXPECT_EQ(w.fpErrorText(), "");
    volatile float zero = 0.0f, big = 1e38f, tiny = 1e-38f;
    for (int i = 0; i < 7; ++i) {
        // Clearing each time means one check sees one new division error. The sixth pass (i = 5)
        // is still accepted and the seventh is not.
        w.clearFpExceptions();
        volatile float q = 1.0f / zero;
        (void)q;
        EXPECT_EQ(w.checkFpExceptions(), i < 6) << i;
    }
    EXPECT_EQ(w.fpErrors.load(), 7u);
    w.clearFpExceptions();
    // 1e76 is too large for a float and 1e-76 too small, so one check sees an overflow and an
    // underflow together.
    volatile float o = big * big, u = tiny * tiny;
    (void)o;
    (void)u;
    w.checkFpExceptions();
    EXPECT_EQ(w.fpErrors.load(), 8u) << "underflow is recorded, not counted";
    // The division flag is still listed although the raised flags were cleared since, so this text
    // covers everything recorded over the worker's life.
    EXPECT_EQ(w.fpErrorText(), "thread 2 reports floating point error(s): [FE_DIVBYZERO][FE_OVERFLOW][FE_UNDERFLOW]");
}

TEST(SolversTilePools, TaskQueueResults)
{
    TaskPool tasks;
    // Refusing at the call spares the caller a future that would never become ready.
    EXPECT_THROW(tasks.enqueue([] { return 1; }), std::runtime_error) << "not started";
    ASSERT_TRUE(tasks.start(3));
    EXPECT_EQ(tasks.threadCount(), 3u);
    std::vector<std::future<int>> results;
    std::atomic<int> sideEffects{0};
    for (int i = 0; i < 40; ++i)
        results.push_back(tasks.enqueue([](int a, int b) { return a * b; }, i, i + 1));
    // A task that returns nothing still yields a future<int>, which gives 0, so it fits in the
    // same vector.
    results.push_back(tasks.enqueue([&] { sideEffects.fetch_add(1); }));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(results[i].get(), i * (i + 1));
    EXPECT_EQ(results[40].get(), 0);
    EXPECT_EQ(sideEffects.load(), 1);

    // The exception is stored in the future and rethrown by get(), so the worker thread survives
    // to run the next task.
    std::future<int> thrown = tasks.enqueue([]() -> int { throw std::logic_error("task failed"); });
    EXPECT_THROW(thrown.get(), std::logic_error);
    std::future<int> where = tasks.enqueue([&] { return tasks.indexOf(std::this_thread::get_id()); });
    const int index = where.get();
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 3);
    // The test's own thread is not one of the pool's, which indexOf reports as -1.
    EXPECT_EQ(tasks.indexOf(std::this_thread::get_id()), -1);

    // Queued tasks still run when the pool stops.
    for (int i = 0; i < 10; ++i)
        results.push_back(tasks.enqueue([&] { sideEffects.fetch_add(1); }));
    // stop() returns only after the queue is drained: 1 earlier side effect plus 10 makes 11.
    tasks.stop();
    EXPECT_EQ(sideEffects.load(), 11);
    // A try block is used instead of EXPECT_THROW because the message is checked as well as the
    // type.
    try {
        tasks.enqueue([] { return 0; });
        FAIL() << "enqueue after stop must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "enqueue on stopped ThreadPoolOld");
    }
}

} // namespace
} // namespace ox::tovra
