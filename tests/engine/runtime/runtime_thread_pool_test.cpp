// The worker pool: semaphore, range and region shares, splitting and stealing,
// one-shot and looping workers, persistent jobs driven by dispatch.

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/semaphore.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra {
namespace {

TEST(ThreadPoolSemaphore, WaitForTimesOutOrTakesACount)
{
    Semaphore s;
    EXPECT_FALSE(s.waitFor(0));
    EXPECT_FALSE(s.waitFor(2));
    s.post();
    s.post();
    EXPECT_TRUE(s.waitFor(0));
    EXPECT_TRUE(s.waitFor(5));
    EXPECT_EQ(s.count(), 0);

    // A post from another thread releases a blocked wait.
    std::thread poster([&] { s.post(); });
    s.wait();
    poster.join();
    EXPECT_EQ(s.count(), 0);
}

struct RangeCase {
    u32 count;
    u32 threads;
    std::vector<std::pair<u32, u32>> parts; // {0,0} = nothing
};

TEST(ThreadPoolAssign, RangeShares)
{
    const RangeCase cases[] = {
        {5, 8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 0}, {0, 0}, {0, 0}}},
        {10, 4, {{0, 3}, {3, 6}, {6, 8}, {8, 10}}},
        {8, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},
        {0, 3, {{0, 0}, {0, 0}, {0, 0}}},
        {7, 1, {{0, 7}}},
    };
    for (const RangeCase& c : cases) {
        for (u32 e = 0; e < c.threads; ++e) {
            ThreadVector w;
            w.index = e;
            const bool expectShare = c.parts[e] != std::pair<u32, u32>{0, 0};
            EXPECT_EQ(w.assignRange(c.count, c.threads), expectShare) << c.count << " among " << c.threads;
            if (expectShare) {
                EXPECT_EQ(w.first, c.parts[e].first) << c.count << " among " << c.threads << " worker " << e;
                EXPECT_EQ(w.last, c.parts[e].second) << c.count << " among " << c.threads << " worker " << e;
            }
        }
    }
}

TEST(ThreadPoolAssign, RowBandsAreOffsetByTheOrigin)
{
    const math::Vec2u origin(2, 5);
    const math::Vec2u size(3, 10);
    const u32 bands[4][2] = {{5, 8}, {8, 11}, {11, 13}, {13, 15}};
    for (u32 e = 0; e < 4; ++e) {
        ThreadRegion w;
        w.index = e;
        ASSERT_TRUE(w.assignRegion(origin, size, 4, true));
        EXPECT_TRUE(w.byRows);
        EXPECT_EQ(w.first, 0u);
        EXPECT_EQ(w.last, 0u);
        EXPECT_EQ(w.origin.x, 2u);
        EXPECT_EQ(w.origin.y, bands[e][0]);
        EXPECT_EQ(w.cursor.x, 2u);
        EXPECT_EQ(w.cursor.y, bands[e][0]);
        EXPECT_EQ(w.end.x, 5u);
        EXPECT_EQ(w.end.y, bands[e][1]);
    }
    ThreadRegion w;
    w.index = 3;
    EXPECT_FALSE(w.assignRegion(origin, math::Vec2u(3, 3), 4, true)) << "3 rows among 4";
}

TEST(ThreadPoolAssign, PixelSharesSetTheCursor)
{
    // 3x1 among 4: worker 3 gets nothing.
    for (u32 e = 0; e < 4; ++e) {
        ThreadRegion w;
        w.index = e;
        EXPECT_EQ(w.assignRegion(math::Vec2u(10, 20), math::Vec2u(3, 1), 4, false), e < 3);
        if (e < 3) {
            EXPECT_EQ(w.cursor.x, 10 + e);
            EXPECT_EQ(w.cursor.y, 20u);
        }
    }
    // 5x4 among 3: 20 pixels as 7, 7, 6; worker 1 starts at pixel 7 = (2, 1).
    ThreadRegion w;
    w.index = 1;
    ASSERT_TRUE(w.assignRegion(math::Vec2u(1, 1), math::Vec2u(5, 4), 3, false));
    EXPECT_EQ(w.first, 7u);
    EXPECT_EQ(w.last, 14u);
    EXPECT_EQ(w.cursor.x, 3u);
    EXPECT_EQ(w.cursor.y, 2u);
    EXPECT_EQ(w.end.x, 6u);
    EXPECT_EQ(w.end.y, 5u);
    // Zero width or height: nobody gets anything.
    EXPECT_FALSE(w.assignRegion(math::Vec2u(0, 0), math::Vec2u(0, 9), 3, false));
    EXPECT_FALSE(w.assignRegion(math::Vec2u(0, 0), math::Vec2u(9, 0), 3, true));
}

TEST(ThreadPoolSplit, MidpointIsTakenUpwards)
{
    struct Case {
        u32 first, last, chunk;
        bool ok;
    };
    const Case cases[] = {
        {4, 5, 8, false}, {4, 5, 2, false}, {4, 5, 0, false}, // one item never splits
        {10, 17, 8, false}, {10, 17, 2, true}, {10, 17, 0, true}, {0, 8, 8, true}, {0, 2, 0, true},
    };
    for (const Case& c : cases) {
        ThreadRegion victim, thief;
        victim.first = c.first;
        victim.last = c.last;
        victim.claimed = c.first + 1; // the pixel in hand
        EXPECT_EQ(victim.split(thief, c.chunk), c.ok) << c.first << ".." << c.last << " chunk " << c.chunk;
        if (!c.ok) {
            EXPECT_EQ(victim.last, c.last);
            continue;
        }
        const u32 mid = (c.first + c.last + 1) / 2;
        EXPECT_EQ(victim.first, c.first);
        EXPECT_EQ(victim.last, mid);
        EXPECT_EQ(thief.first, mid);
        EXPECT_EQ(thief.last, c.last);
    }
    // 7 remaining at chunk 2: the thief takes the upper 3, [first+4, last).
    ThreadRegion v, t;
    v.first = 10;
    v.last = 17;
    v.claimed = 11;
    ASSERT_TRUE(v.split(t, 2));
    EXPECT_EQ(t.first, 14u);

    // Pixel mode: the thief's cursor follows its first pixel; rows never split.
    ThreadRegion rv, rt;
    ASSERT_TRUE(rv.assignRegion(math::Vec2u(2, 3), math::Vec2u(4, 4), 1, false));
    ASSERT_TRUE(rv.split(rt, 8));
    EXPECT_EQ(rt.first, 8u);
    EXPECT_EQ(rt.cursor.x, 2u);
    EXPECT_EQ(rt.cursor.y, 5u);
    EXPECT_EQ(rv.cursor.x, 2u);
    EXPECT_EQ(rv.cursor.y, 3u);
    ASSERT_TRUE(rv.assignRegion(math::Vec2u(0, 0), math::Vec2u(4, 40), 1, true));
    EXPECT_FALSE(rv.split(rt, 0));
}

// A worker steps through a claimed run of pixels without its owner word: a
// thief's half starts past the run, and a range whose rest is all claimed
// does not split.
TEST(ThreadPoolSplit, ThiefTakesNothingOfTheClaimedRun)
{
    struct Case {
        u32 first, claimed, last;
        bool ok;
        u32 mid;
    };
    const Case cases[] = {
        {10, 20, 40, true, 30}, {10, 39, 40, true, 39}, {10, 40, 40, false, 0},
        {10, 38, 40, true, 39}, {0, 1, 2, true, 1},     {5, 6, 5, false, 0},
    };
    for (const Case& c : cases) {
        ThreadRegion victim, thief;
        victim.first = c.first;
        victim.claimed = c.claimed;
        victim.last = c.last;
        ASSERT_EQ(victim.split(thief, 2), c.ok) << c.first << " " << c.claimed << " " << c.last;
        if (!c.ok)
            continue;
        EXPECT_EQ(thief.first, c.mid);
        EXPECT_EQ(thief.claimed, c.mid + 1);
        EXPECT_EQ(victim.last, c.mid);
        EXPECT_EQ(victim.first, c.first);
        EXPECT_GE(victim.last, victim.claimed);
    }

    // A lone worker claims runs and still visits every pixel once, in order.
    ThreadPool<ThreadRegion> pool;
    ASSERT_TRUE(pool.start(1, false));
    std::vector<u32> order;
    pool.runRegion(math::Vec2u(1, 2), math::Vec2u(37, 11), false, [&](ThreadRegion& w) {
        do
            order.push_back((w.cursor.y - 2) * 37 + (w.cursor.x - 1));
        while (w.advance());
    });
    ASSERT_EQ(order.size(), 37u * 11u);
    for (u32 i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], i);
}

TEST(ThreadPoolSteal, LoneWorkerFindsNothingAndStaysOut)
{
    ThreadPool<ThreadRegion> pool;
    ASSERT_TRUE(pool.start(1, false));
    bool stole = true;
    i32 ownerAfter = 0;
    pool.runRange(3, [&](ThreadRegion& w) {
        while (w.advance()) {
        }
        stole = w.stealWork();
        ownerAfter = w.owner.load();
    });
    EXPECT_FALSE(stole);
    EXPECT_EQ(ownerAfter, Thread::ownerStealing);
    // The next dispatch frees it again.
    i32 ownerAtStart = 0;
    pool.runRange(1, [&](ThreadRegion& w) { ownerAtStart = w.owner.load(); });
    EXPECT_EQ(ownerAtStart, Thread::ownerFree);
}

// Uneven cost: the first band of rows is far more expensive, so its worker is
// robbed; every pixel must still be processed exactly once.
TEST(ThreadPoolSteal, RegionJobProcessesEveryPixelOnce)
{
    const math::Vec2u origin(3, 4);
    const math::Vec2u size(29, 17);
    ThreadPool<ThreadRegion> pool;
    ASSERT_TRUE(pool.start(4, false));
    for (int round = 0; round < 6; ++round) {
        std::vector<std::atomic<int>> hits(size.x * size.y);
        std::atomic<int> steals{0};
        std::atomic<u64> sink{0};
        pool.runRegion(origin, size, false, [&](ThreadRegion& w) {
            do {
                do {
                    ASSERT_GE(w.cursor.x, origin.x);
                    ASSERT_LT(w.cursor.x, origin.x + size.x);
                    ASSERT_GE(w.cursor.y, origin.y);
                    ASSERT_LT(w.cursor.y, origin.y + size.y);
                    hits[(w.cursor.y - origin.y) * size.x + (w.cursor.x - origin.x)].fetch_add(1);
                    u64 acc = 0;
                    const u32 cost = w.cursor.y < origin.y + 5 ? 4000 : 10;
                    for (u32 i = 0; i < cost; ++i)
                        acc += i * 2654435761u;
                    sink.fetch_add(acc, std::memory_order_relaxed);
                } while (w.advance());
                steals.fetch_add(1);
            } while (w.stealWork());
        });
        for (size_t i = 0; i < hits.size(); ++i)
            ASSERT_EQ(hits[i].load(), 1) << "pixel " << i << " round " << round;
        EXPECT_GE(steals.load(), 4);
    }
}

TEST(ThreadPoolRun, RepeatedRunsOfEveryKind)
{
    ThreadPool<ThreadRegion> pool;
    ASSERT_TRUE(pool.start(3, false));
    for (u32 round = 0; round < 60; ++round) {
        std::atomic<u32> calls{0};
        pool.run([&](ThreadRegion&) { calls.fetch_add(1); });
        EXPECT_EQ(calls.load(), 3u);

        // Rows mode: each worker walks its band.
        const math::Vec2u size(5 + round % 4, 1 + round % 7);
        std::vector<std::atomic<int>> rows(size.x * size.y);
        pool.runRegion(math::Vec2u(1, 2), size, true, [&](ThreadRegion& w) {
            do
                rows[(w.cursor.y - 2) * size.x + (w.cursor.x - 1)].fetch_add(1);
            while (w.advance());
        });
        for (auto& r : rows)
            ASSERT_EQ(r.load(), 1);

        // Range mode with stealing.
        const u32 count = round * 7 % 50;
        std::vector<std::atomic<int>> items(count);
        pool.runRange(count, [&](ThreadRegion& w) {
            do {
                do
                    items[w.first].fetch_add(1);
                while (w.advance());
            } while (w.stealWork());
        });
        for (auto& i : items)
            ASSERT_EQ(i.load(), 1);
    }
}

TEST(ThreadPoolRun, RangeDispatchesOnlyWorkersWithAShare)
{
    ThreadPool<ThreadRegion> pool;
    ASSERT_TRUE(pool.start(8, false));
    std::atomic<u32> calls{0};
    pool.runRange(5, [&](ThreadRegion& w) {
        EXPECT_LT(w.index, 5u);
        calls.fetch_add(1);
    });
    EXPECT_EQ(pool.activeCount, 5u);
    EXPECT_EQ(calls.load(), 5u);
    // A plain run uses every worker again; an empty range dispatches nobody.
    pool.run([&](ThreadRegion&) { calls.fetch_add(1); });
    EXPECT_EQ(calls.load(), 13u);
    pool.runRange(0, [&](ThreadRegion&) { calls.fetch_add(1); });
    EXPECT_EQ(calls.load(), 13u);
    EXPECT_FALSE(pool.busy);
}

TEST(ThreadPoolRun, UnwaitedRunIsWaitedForByTheNextAndBusyDispatchDoesNothing)
{
    ThreadPool<Thread> pool;
    ASSERT_TRUE(pool.start(4, false));
    std::atomic<u32> first{0};
    std::atomic<u32> seenBySecond{0};
    pool.run([&](Thread&) { first.fetch_add(1); }, false);
    EXPECT_TRUE(pool.busy);
    pool.dispatch(false); // busy: ignored
    pool.run([&](Thread&) { seenBySecond.fetch_add(first.load()); }, true);
    EXPECT_EQ(first.load(), 4u);
    EXPECT_EQ(seenBySecond.load(), 16u);
}

TEST(ThreadPoolRun, StartWithZeroUsesEveryProcessor)
{
    ThreadPool<Thread> pool;
    ASSERT_TRUE(pool.start(0, false));
    EXPECT_EQ(pool.workerPtrs.size(), processorCount());
    EXPECT_EQ(pool.activeCount, processorCount());
    // A run on a pool without workers starts it the same way.
    ThreadPool<Thread> lazy;
    std::atomic<u32> calls{0};
    lazy.run([&](Thread&) { calls.fetch_add(1); });
    EXPECT_EQ(calls.load(), processorCount());
}

// A job that stays inside the worker: the controller drives each further
// dispatch itself and polls `done`.
TEST(ThreadPoolPersistent, FinishAndWaitServesDispatchesUntilQuit)
{
    std::atomic<u32> passes{0};
    std::atomic<u32> exits{0};
    {
        ThreadPool<Thread> pool;
        ASSERT_TRUE(pool.start(3, true));
        pool.run(
            [&](Thread& w) {
                do
                    passes.fetch_add(1);
                while (w.finishAndWait());
                exits.fetch_add(1);
            },
            false);
        const auto settle = [&] {
            while (pool.busy) {
                if (pool.done.waitFor(1))
                    pool.busy = false;
            }
        };
        settle();
        EXPECT_EQ(passes.load(), 3u);
        for (u32 i = 0; i < 10; ++i) {
            pool.dispatch(false);
            EXPECT_TRUE(pool.busy);
            settle();
            EXPECT_EQ(passes.load(), 3u * (i + 2));
        }
        EXPECT_EQ(exits.load(), 0u);
    }
    EXPECT_EQ(exits.load(), 3u);
}

TEST(ThreadPoolOneShot, EachRunGetsFreshWorkers)
{
    ThreadPool<Thread> pool;
    ASSERT_TRUE(pool.start(4, true));
    EXPECT_TRUE(pool.oneShotWorkers());
    for (int round = 0; round < 3; ++round) {
        std::atomic<u32> calls{0};
        pool.run([&](Thread&) { calls.fetch_add(1); });
        EXPECT_EQ(calls.load(), 4u);
    }
}

TEST(ThreadPoolLifecycle, DestroyingIdleOrUnstartedPools)
{
    { ThreadPool<ThreadRegion> never; }
    {
        ThreadPool<Thread> looping;
        EXPECT_TRUE(looping.start(3, false));
    }
    {
        ThreadPool<Thread> oneShot;
        EXPECT_TRUE(oneShot.start(3, true));
    }
    {
        // Restarting joins the old workers first, also after a partial range.
        ThreadPool<ThreadRegion> pool;
        ASSERT_TRUE(pool.start(4, false));
        pool.runRange(2, [](ThreadRegion&) {});
        ASSERT_TRUE(pool.start(2, false));
        std::atomic<u32> calls{0};
        pool.run([&](ThreadRegion&) { calls.fetch_add(1); });
        EXPECT_EQ(calls.load(), 2u);
    }
    SUCCEED();
}

} // namespace
} // namespace ox::tovra
