// The Tiki workers' bands: the split of the rows at creation, the reset of
// every iteration, the scanline walk with its hand-over, the band split's
// refusals, the floating-point stop, and the post-process row hand-over.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/post/denoise_pipeline.h"
#include "engine/tiki/tiki_bands.h"
#include "engine/tiki/tiki_solver.h"

namespace ox::tovra {
namespace {

// A Tiki whose tiles run a test body on the worker's band.
class BandTiki : public Tiki {
public:
    // The resolution goes straight into the solver's own camera record, because createThreads
    // reads the image size from there when it cuts the bands.
    explicit BandTiki(math::Vec2u resolution) : Tiki(tovra_sdk::Node())
    {
        ownContext().cameraRecord.sensor.resolution = resolution;
    }
    // The workers call renderTile, which reads body. Members of this class are destroyed before
    // the base, so the pool has to stop here, while body and the override still exist.
    ~BandTiki() override { pool.stop(); }
    using Tiki::createThreads;
    void renderTile(BandWorker& tile) override
    {
        // Calling an empty std::function throws, and tests that only look at the bands leave body
        // unset.
        if (body)
            body(static_cast<TikiThread&>(tile));
    }
    // Runs on the worker threads without a lock, so it is set before createThreads and must itself
    // use atomics for anything the workers share.
    std::function<void(TikiThread&)> body;
};

TEST(TikiBands, RowsSplitTallestFirst)
{
    struct Case {
        u32 height, workers;
        std::vector<u32> rows;
    };
    // The remainder goes to the first workers, one row each: 10 rows over 4 workers are 2 each
    // with 2 left over, hence 3, 3, 2, 2.
    const Case cases[] = {
        {10, 4, {3, 3, 2, 2}}, {8, 4, {2, 2, 2, 2}}, {2, 4, {1, 1, 0, 0}},
        {0, 3, {0, 0, 0}},     {7, 1, {7}},          {11, 3, {4, 4, 3}},
    };
    for (const Case& k : cases) {
        // Running sum of the expected rows. It proves that each band starts where the one before
        // it ended, with no gap or overlap.
        u32 start = 0;
        for (u32 i = 0; i < k.workers; ++i) {
            EXPECT_EQ(tikiBandRows(k.height, k.workers, i), k.rows[i]) << k.height << "/" << k.workers << " #" << i;
            EXPECT_EQ(tikiBandStart(k.height, k.workers, i), start) << k.height << "/" << k.workers << " #" << i;
            start += k.rows[i];
        }
        EXPECT_EQ(start, k.height);
        // An index equal to the worker count gives the image height, so the end of band i can be
        // read as the start of band i + 1, even for the last one.
        EXPECT_EQ(tikiBandStart(k.height, k.workers, k.workers), k.height);
    }
    // No workers at all, and an index past the last worker, both give zero rows; the first would
    // otherwise divide by zero.
    EXPECT_EQ(tikiBandRows(10, 0, 0), 0u);
    EXPECT_EQ(tikiBandRows(10, 4, 4), 0u);
}

TEST(TikiBands, CreateThreadsGivesEachWorkerItsFixedBand)
{
    BandTiki t(math::Vec2u(17, 10));
    t.createThreads(4);
    ASSERT_EQ(t.pool.workerCount(), 4u);
    EXPECT_EQ(t.pool.timeoutMs, 100u);
    const u32 rows[] = {3, 3, 2, 2};
    u32 y = 0;
    for (u32 i = 0; i < 4; ++i) {
        // Bands span the full width and stack downwards, so here they begin at rows 0, 3, 6 and 8.
        TikiThread& w = t.pool.worker(i);
        EXPECT_EQ(w.assignedOrigin, math::Vec2u(0, y)) << i;
        EXPECT_EQ(w.assignedSize, math::Vec2u(17, rows[i])) << i;
        EXPECT_EQ(w.passes, 0u) << "nothing to render before the first reset";
        y += rows[i];
    }
}

TEST(TikiBands, ResetStartsTheBandOverFromItsFixedPlace)
{
    TikiThread w;
    w.assignBand(math::Vec2u(0, 6), math::Vec2u(9, 3), 0, 0);
    // What an earlier iteration and a hand-over left behind.
    w.origin = math::Vec2u(4, 7);
    w.end = math::Vec2u(9, 8);
    w.current = math::Vec2u(5, 7);
    w.size = math::Vec2u(5, 1);
    w.samples = 44;
    // The reset must rebuild everything from the assigned origin and size, not from the live
    // fields: the end becomes (0 + 9, 6 + 3) = (9, 9), which is exclusive.
    tikiResetBand(w, 12);
    EXPECT_EQ(w.iteration, 12u);
    EXPECT_EQ(w.passes, 1u);
    EXPECT_EQ(w.origin, math::Vec2u(0, 6));
    EXPECT_EQ(w.current, math::Vec2u(0, 6));
    EXPECT_EQ(w.end, math::Vec2u(9, 9));
    EXPECT_EQ(w.size, math::Vec2u(9, 3));
    EXPECT_EQ(w.samples, 0u);

    TikiThread empty;
    empty.assignBand(math::Vec2u(0, 4), math::Vec2u(9, 0), 0, 0);
    tikiResetBand(empty, 1);
    EXPECT_EQ(empty.passes, 0u) << "a band without rows renders nothing";
}

TEST(TikiBands, ScanlineWalkVisitsTheBandRowByRow)
{
    TikiThreadPool pool;
    TikiThread w;
    w.assignBand(math::Vec2u(2, 5), math::Vec2u(3, 2), 0, 0);
    tikiResetBand(w, 1);
    std::vector<math::Vec2u> seen;
    // The cursor already stands on a valid pixel after the reset, so it is used before the first
    // advance; advancing first would lose the origin.
    do
        seen.push_back(w.current);
    while (tikiNextPixel(pool, w));
    const std::vector<math::Vec2u> want = {{2, 5}, {3, 5}, {4, 5}, {2, 6}, {3, 6}, {4, 6}};
    EXPECT_EQ(seen, want);
    // The finished walk uses up the pass that the reset granted, so the band counts as done until
    // the next reset.
    EXPECT_EQ(w.passes, 0u);
    EXPECT_EQ(w.current, math::Vec2u(2, 5)) << "the cursor goes back to the origin";
}

// ---- the band split --------------------------------------------------------------

struct Band {
    math::Vec2u origin, end, current;
};

Band bandOf(const BandWorker& w) { return {w.origin, w.end, w.current}; }

TEST(TikiBands, SplitWorkHalvesAndRefusals)
{
    struct Case {
        const char* what;
        math::Vec2u size;
        math::Vec2u current;
        bool ok;
        Band victim; // after the split
        Band thief;
    };
    // With 8 columns the cut is at column 4. A cursor at (2, 0) keeps columns 0 to 3 and gives 4
    // to 7 from its own row, which it hasn't reached there yet. A cursor at (6, 1) has already
    // walked the left half of row 1, so the thief starts at row 2, although its origin stays at
    // (0, 0).
    const Case cases[] = {
        {"left half: the right half from the current row", {8, 3}, {2, 0}, true,
         {{0, 0}, {4, 3}, {2, 0}}, {{4, 0}, {8, 3}, {4, 0}}},
        {"right half: the left half from the next row", {8, 3}, {6, 1}, true,
         {{4, 0}, {8, 3}, {6, 1}}, {{0, 0}, {4, 3}, {0, 2}}},
        {"right half of the last row: no row follows", {8, 3}, {6, 2}, false, {}, {}},
        {"more rows than width: by rows", {4, 9}, {1, 2}, true,
         {{0, 0}, {4, 5}, {1, 2}}, {{0, 5}, {4, 9}, {0, 5}}},
        {"narrower than 4", {3, 9}, {0, 0}, false, {}, {}},
    };
    for (const Case& k : cases) {
        TikiThread v, t;
        v.assignBand(math::Vec2u(0, 0), k.size, 0, 1);
        v.current = k.current;
        // The thief starts with an empty band, so whatever it holds afterwards came from the
        // split.
        t.assignBand(math::Vec2u(0, 0), math::Vec2u(0, 0), -1, 0);
        const bool ok = v.splitWork(t);
        ASSERT_EQ(ok, k.ok) << k.what;
        if (!ok) {
            // A refusal must leave the victim's cursor alone, or its walk would skip or repeat
            // pixels.
            EXPECT_EQ(v.current, k.current) << k.what;
            continue;
        }
        const Band a = bandOf(v), b = bandOf(t);
        EXPECT_EQ(a.origin, k.victim.origin) << k.what;
        EXPECT_EQ(a.end, k.victim.end) << k.what;
        EXPECT_EQ(a.current, k.victim.current) << k.what;
        EXPECT_EQ(b.origin, k.thief.origin) << k.what;
        EXPECT_EQ(b.end, k.thief.end) << k.what;
        EXPECT_EQ(b.current, k.thief.current) << k.what;
        // Without a pass the thief would hold a band but render nothing of it.
        EXPECT_EQ(t.passes, 1u) << k.what;
    }
}

TEST(TikiBands, ThreePixelWideBandHasNothingToShare)
{
    TikiThread w;
    w.assignBand(math::Vec2u(0, 0), math::Vec2u(3, 50), 0, 1);
    // The band has 150 pixels yet reports none remaining: a width below 4 can't be split, so it
    // must not look worth asking.
    EXPECT_EQ(w.remaining(), 0u);
    EXPECT_EQ(w.remainingHint(), 0u);
    w.assignBand(math::Vec2u(0, 0), math::Vec2u(4, 50), 0, 1);
    EXPECT_GT(w.remaining(), 0u);
}

// ---- threaded walks ------------------------------------------------------------------

// Renders every pixel of the band through the scanline walk, counting it.
void renderCounting(TikiThread& w, TikiThreadPool& pool, std::vector<std::atomic<int>>& hits, u32 width,
                    std::vector<std::atomic<int>>& byWorker)
{
    // The loop below renders before it tests, so a band without rows has to leave here or it would
    // count a pixel that isn't its own.
    if (w.passes == 0)
        return;
    do {
        // Row-major index over the whole image, not the band. The cursor is read afresh each time
        // because a hand-over can change the band between two pixels.
        hits[w.current.y * width + w.current.x].fetch_add(1);
        byWorker[w.index].fetch_add(1);
        ++w.samples;
        // The volatile sum can't be optimised away. It makes each pixel slow enough for idle
        // workers to ask while others are still busy.
        volatile u32 sink = 0;
        for (u32 i = 0; i < 500; ++i)
            sink = sink + i;
    } while (tikiNextPixel(pool, w));
}

TEST(TikiBands, IterationsCoverEveryPixelOnceWithHandOvers)
{
    struct Case {
        math::Vec2u resolution;
        u32 workers;
    };
    // The 64 x 3 image has fewer rows than workers, so three of the six start with nothing; the
    // 5-wide image is only just wide enough to split.
    const Case cases[] = {{{37, 23}, 4}, {{64, 3}, 6}, {{5, 40}, 3}};
    for (const Case& k : cases) {
        BandTiki t(k.resolution);
        std::vector<std::atomic<int>> hits(k.resolution.x * k.resolution.y);
        std::vector<std::atomic<int>> byWorker(k.workers);
        t.body = [&](TikiThread& w) { renderCounting(w, t.pool, hits, k.resolution.x, byWorker); };
        t.createThreads(k.workers);
        for (u32 iteration = 1; iteration <= 3; ++iteration) {
            // Bands are reset only between releases, when no worker is walking them.
            for (u32 i = 0; i < k.workers; ++i)
                tikiResetBand(t.pool.worker(i), iteration);
            ASSERT_TRUE(t.pool.releaseAll());
            // Hand-overs move pixels between workers in an unpredictable way, so only the total is
            // fixed, not each worker's share.
            u64 samples = 0;
            for (u32 i = 0; i < k.workers; ++i)
                samples += t.pool.worker(i).samples;
            EXPECT_EQ(samples, u64(k.resolution.x) * k.resolution.y);
            // The hits are never cleared, so after iteration n each pixel must hold exactly n; a
            // lost or doubled pixel shows up at once.
            for (size_t p = 0; p < hits.size(); ++p)
                ASSERT_EQ(hits[p].load(), int(iteration)) << "pixel " << p << " of " << k.resolution.x << "x"
                                                          << k.resolution.y;
        }
    }
}

TEST(TikiBands, NarrowBandIsNeverAVictim)
{
    // One worker owns a 3-pixel-wide image; the other has no rows and finds
    // nothing to take.
    BandTiki t(math::Vec2u(3, 40));
    std::vector<std::atomic<int>> hits(3 * 40);
    std::vector<std::atomic<int>> byWorker(2);
    t.body = [&](TikiThread& w) { renderCounting(w, t.pool, hits, 3, byWorker); };
    t.createThreads(2);
    // All rows to worker 0.
    t.pool.worker(0).assignBand(math::Vec2u(0, 0), math::Vec2u(3, 40), 0, 0);
    // This replaces the 20 rows that createThreads gave each worker. It has to come before the
    // reset, which copies the assigned band into the live one.
    t.pool.worker(1).assignBand(math::Vec2u(0, 40), math::Vec2u(3, 0), 0, 0);
    tikiResetBand(t.pool.worker(0), 1);
    tikiResetBand(t.pool.worker(1), 1);
    ASSERT_TRUE(t.pool.releaseAll());
    EXPECT_EQ(byWorker[0].load(), 120);
    EXPECT_EQ(byWorker[1].load(), 0);
    for (auto& h : hits)
        EXPECT_EQ(h.load(), 1);
}

TEST(TikiBands, MoreWorkersThanRowsLeavesTheLastOnesIdle)
{
    BandTiki t(math::Vec2u(2, 3)); // too narrow to share: each band stays with its worker
    std::vector<std::atomic<int>> hits(6);
    std::vector<std::atomic<int>> byWorker(5);
    t.body = [&](TikiThread& w) { renderCounting(w, t.pool, hits, 2, byWorker); };
    t.createThreads(5);
    for (u32 i = 0; i < 5; ++i)
        tikiResetBand(t.pool.worker(i), 1);
    ASSERT_TRUE(t.pool.releaseAll());
    // Three rows over five workers are 1, 1, 1, 0, 0, and each row is two pixels wide.
    const int want[] = {2, 2, 2, 0, 0};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(byWorker[i].load(), want[i]) << i;
    for (auto& h : hits)
        EXPECT_EQ(h.load(), 1);
}

TEST(TikiBands, SeventhFloatingPointErrorStopsTheWorkerAndFailsTheWait)
{
    BandTiki t(math::Vec2u(4, 4));
    std::atomic<int> runs{0};
    t.body = [&](TikiThread& w) {
        ++runs;
        // Floating-point flags are sticky, so they are cleared first and each run raises its own
        // error.
        w.clearFpExceptions();
        // Volatile keeps the division at run time; a folded constant would raise no flag.
        volatile float zero = 0.0f;
        volatile float q = 1.0f / zero;
        (void)q;
        tikiCheckBandErrors(w);
    };
    t.createThreads(1);
    // Six errors are tolerated and the wait still succeeds; the seventh makes it fail.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(t.pool.releaseAll()) << i;
    EXPECT_FALSE(t.pool.releaseAll()) << "the seventh error";
    EXPECT_EQ(t.pool.worker(0).fpErrors.load(), 7u);
    EXPECT_TRUE(t.pool.worker(0).workerFailed.load());
    EXPECT_EQ(runs.load(), 7);
    // Stopped: it renders nothing more, still returns to the ring, and the
    // wait keeps reporting the failure.
    EXPECT_FALSE(t.pool.releaseAll());
    EXPECT_EQ(runs.load(), 7);
}

// ---- the post-process workers' row hand-over ------------------------------------------

TEST(TikiBands, RowRangeHandOver)
{
    using DenoisePipeline::Queue;
    struct Case {
        const char* what;
        u32 current;
        i32 request;
        bool given;
        u32 ownEnd;
        u32 theirStart;
    };
    // Worker 0 has rows 0..12 over columns 3..11.
    const Case cases[] = {
        {"half of the rows left", 2, 1, true, 7, 7},
        {"odd count rounds the middle down", 3, 1, true, 7, 7},
        {"two rows left", 10, 1, true, 11, 11},
        {"one row left", 11, 1, false, 12, 0},
        {"nobody asked", 2, -1, false, 12, 0},
        {"asked by itself", 2, 0, false, 12, 0},
        {"asked by nobody that exists", 2, 9, false, 12, 0},
    };
    for (const Case& k : cases) {
        Queue q;
        // 24 rows over two workers give 12 each, and columns 3 + 8 = 11 make the exclusive right
        // edge.
        q.splitRows(2, math::Vec2u(3, 0), math::Vec2u(8, 24));
        auto& a = q.items[0];
        auto& b = q.items[1];
        a.current = math::Vec2u(3, k.current);
        // The request holds the index of the asking worker, with -1 for none.
        a.request.store(k.request);
        // The middle is (current + end) / 2 rounded down: (3 + 12) / 2 = 7. From row 11 it is 11
        // again, the row being worked on, so nothing is given.
        EXPECT_EQ(a.handOver(), k.given) << k.what;
        // The request is cleared on a refusal too, so a stale one can't be answered later.
        EXPECT_EQ(a.request.load(), -1) << k.what;
        EXPECT_EQ(a.end.y, k.ownEnd) << k.what;
        if (k.given) {
            EXPECT_EQ(b.start, math::Vec2u(3, k.theirStart)) << k.what;
            EXPECT_EQ(b.current, math::Vec2u(3, k.theirStart)) << k.what;
            // The receiver's own range ended at row 24; it now ends at 12, where the giver's did.
            EXPECT_EQ(b.end, math::Vec2u(11, 12)) << k.what;
        }
    }
}

} // namespace
} // namespace ox::tovra
