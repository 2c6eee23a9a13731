// The path-guiding spatial tree: lookups and their clamping, refinement by
// statistical weight, the memory limit, the per-leaf update between
// iterations with its statistics, and recording from several threads.

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/guiding/ptg2_stree.h"
#include "engine/sampling/random_manager.h"
#include "log_capture_support.h"
#include "sanitized_build.h"

using ox::u32;
using ox::u64;
using ox::math::Vec3f;
using ox::tovra::StandardRandomManager;
using ox::tovra::ptg2::DtreeRecord;
using ox::tovra::ptg2::DtreeWrapper;
using ox::tovra::ptg2::Stree;
using ox::tovra::ptg2::StreeLookup;

namespace {

Stree cube()
{
    return Stree({-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f});
}

DtreeRecord unitRecord(Vec3f direction)
{
    DtreeRecord r;
    r.direction = direction;
    r.radiance = 1.0f;
    r.statisticalWeight = 1.0f;
    return r;
}

TEST(Ptg2Stree, NewTreeIsOneLeafOverTheBounds)
{
    Stree tree = cube();
    ASSERT_EQ(tree.nodeCount(), 1u);
    EXPECT_TRUE(tree.node(0).isLeaf);
    const StreeLookup l = tree.lookup({0.5f, 0.5f, 0.5f});
    EXPECT_EQ(l.wrapper, &tree.node(0).dTree);
    EXPECT_EQ(l.extent.x, 4.0f);
    EXPECT_EQ(l.extent.y, 4.0f);
    EXPECT_EQ(l.extent.z, 4.0f);
    // One quadtree node in each tree, and the wrapper.
    EXPECT_EQ(tree.approximateBytes(), 2u * 24u + 80u);
}

TEST(Ptg2Stree, SubdivideHalvesAlongTheNextAxisAndCopiesTheWrapper)
{
    Stree tree = cube();
    DtreeWrapper& root = *tree.lookup({0, 0, 0}).wrapper;
    root.reset();
    root.record(unitRecord({0, 0, 1}), false);
    root.build();
    root.building.addStatisticalWeight(9.0f);
    DtreeRecord step = unitRecord({0, 0, 1});
    step.product = 1.0f;
    step.bsdfPdf = 2.0f;
    step.treePdf = 0.5f;
    step.mixturePdf = 1.25f;
    root.optimizeStep(step);
    root.optimizeStep(step);
    const float theta = root.optimizer.theta.load();
    ASSERT_NE(theta, 0.0f);

    tree.subdivide(0);
    ASSERT_EQ(tree.nodeCount(), 3u);
    EXPECT_FALSE(tree.node(0).isLeaf);
    EXPECT_EQ(tree.node(0).children[0], 1u);
    EXPECT_EQ(tree.node(0).children[1], 2u);
    // The split node keeps an empty wrapper.
    EXPECT_EQ(tree.node(0).dTree.sampling.nodeCount(), 1u);
    EXPECT_EQ(tree.node(0).dTree.building.statisticalWeight(), 0.0f);
    EXPECT_EQ(tree.node(0).dTree.optimizer.iteration, 0);
    for (u32 c = 1; c <= 2; ++c) {
        const auto& n = tree.node(c);
        EXPECT_TRUE(n.isLeaf);
        EXPECT_EQ(n.axis, 1);
        EXPECT_EQ(n.dTree.building.statisticalWeight(), 5.0f); // (1 + 9) / 2
        EXPECT_EQ(n.dTree.sampling.statisticalWeight(), 1.0f);
        EXPECT_EQ(n.dTree.sampling.nodeCount(), 85u);
        EXPECT_EQ(n.dTree.sampling.total(), 1.0f);
        EXPECT_EQ(n.dTree.optimizer.iteration, 1);
        EXPECT_EQ(n.dTree.optimizer.theta.load(), theta);
    }

    // x splits first: the halves meet at x = 0.
    const StreeLookup low = tree.lookup({-0.1f, 1.5f, 1.5f});
    const StreeLookup high = tree.lookup({0.1f, -1.5f, -1.5f});
    EXPECT_EQ(low.wrapper, &tree.node(1).dTree);
    EXPECT_EQ(high.wrapper, &tree.node(2).dTree);
    EXPECT_EQ(low.extent.x, 2.0f);
    EXPECT_EQ(low.extent.y, 4.0f);
    EXPECT_EQ(low.extent.z, 4.0f);
}

TEST(Ptg2Stree, LookupClampsIntoTheBounds)
{
    Stree tree = cube();
    tree.subdivide(0); // x
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vec3f p;
        u32 leaf;
    };
    const Case cases[] = {
        {{-100.0f, 0.0f, 0.0f}, 1}, {{100.0f, 0.0f, 0.0f}, 2}, {{nan, 0.0f, 0.0f}, 1},
        {{-inf, 0.0f, 0.0f}, 1},    {{inf, 0.0f, 0.0f}, 2},    {{2.0f, 0.0f, 0.0f}, 2},
        {{-2.0f, 0.0f, 0.0f}, 1},   {{0.5f, nan, nan}, 2},
    };
    for (const Case& c : cases) {
        const StreeLookup l = tree.lookup(c.p);
        ASSERT_NE(l.wrapper, nullptr);
        EXPECT_EQ(l.wrapper, &tree.node(c.leaf).dTree) << c.p.x;
        EXPECT_EQ(l.extent.x, 2.0f);
    }
}

// 9000 → 4500 → 2250 → 1125 with the threshold 2000: three levels in one
// refinement, x, y, then z.
TEST(Ptg2Stree, RefineSplitsByStatisticalWeightUntilAtTheThreshold)
{
    Stree tree = cube();
    tree.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(9000.0f);
    tree.refine(2000, -1);
    ASSERT_EQ(tree.nodeCount(), 15u);
    // Child 1 is visited first.
    EXPECT_EQ(tree.node(2).children[0], 3u);
    EXPECT_EQ(tree.node(2).children[1], 4u);
    EXPECT_EQ(tree.node(1).children[0], 9u);
    std::set<const DtreeWrapper*> leaves;
    int leafCount = 0;
    for (u64 i = 0; i < tree.nodeCount(); ++i)
        if (tree.node(i).isLeaf) {
            ++leafCount;
            EXPECT_EQ(tree.node(i).dTree.building.statisticalWeight(), 1125.0f);
            EXPECT_EQ(tree.node(i).axis, 0); // x, y, z, then x again
        }
    EXPECT_EQ(leafCount, 8);
    for (int octant = 0; octant < 8; ++octant) {
        const Vec3f p((octant & 1) ? 1.0f : -1.0f, (octant & 2) ? 1.0f : -1.0f, (octant & 4) ? 1.0f : -1.0f);
        const StreeLookup l = tree.lookup(p);
        EXPECT_TRUE(leaves.insert(l.wrapper).second) << octant;
        EXPECT_EQ(l.extent.x, 2.0f);
        EXPECT_EQ(l.extent.y, 2.0f);
        EXPECT_EQ(l.extent.z, 2.0f);
    }

    // A weight at the threshold does not split.
    Stree edge = cube();
    edge.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(2000.0f);
    edge.refine(2000, -1);
    EXPECT_EQ(edge.nodeCount(), 1u);
}

TEST(Ptg2Stree, MemoryLimitStopsRefinement)
{
    struct Case {
        int limit;
        bool logsSize;
        bool reached;
        u64 nodes;
    };
    const Case cases[] = {
        {-1, false, false, 3},
        {0, true, true, 1}, // 0 MB is already reached
        {1000, true, false, 3},
    };
    for (const Case& c : cases) {
        Stree tree = cube();
        tree.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(3000.0f);
        log_capture::LogCapture log;
        tree.refine(2000, c.limit);
        EXPECT_EQ(tree.nodeCount(), c.nodes) << c.limit;
        EXPECT_EQ(log.count("approx Tree MB: 0"), c.logsSize ? 1 : 0) << c.limit;
        EXPECT_EQ(log.count("Max Tree MB reached"), c.reached ? 1 : 0) << c.limit;
    }
}

TEST(Ptg2Stree, ForEachVisitsEveryLeafOnce)
{
    Stree tree = cube();
    tree.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(64000.0f);
    tree.refine(1000, -1); // 64 leaves
    std::vector<std::atomic<int>> visits(tree.nodeCount());
    tree.forEachDtreeWrapper([&](DtreeWrapper* w) {
        for (u64 i = 0; i < tree.nodeCount(); ++i)
            if (&tree.node(i).dTree == w)
                visits[i].fetch_add(1);
    });
    int leaves = 0;
    for (u64 i = 0; i < tree.nodeCount(); ++i) {
        EXPECT_EQ(visits[i].load(), tree.node(i).isLeaf ? 1 : 0) << i;
        leaves += tree.node(i).isLeaf ? 1 : 0;
    }
    EXPECT_EQ(leaves, 64);
    int constVisits = 0;
    const Stree& constTree = tree;
    constTree.forEachDtreeWrapper([&](const DtreeWrapper*) { ++constVisits; });
    EXPECT_EQ(constVisits, 64);
}

// One solver iteration end to end: refine, reset, record, build; the
// statistics are those of the sampling trees.
TEST(Ptg2Stree, IterationUpdateBuildsEveryLeafAndLogsStatistics)
{
    Stree tree = cube();
    tree.subdivide(0); // two leaves: x < 0 and x >= 0
    ox::tovra::ptg2::resetDistributions(tree);
    for (u64 i = 1; i <= 2; ++i)
        ASSERT_EQ(tree.node(i).dTree.building.nodeCount(), 85u);

    DtreeWrapper& low = *tree.lookup({-1, 0, 0}).wrapper;
    for (int i = 0; i < 4; ++i)
        low.record(unitRecord({0, 1, 0}), true);
    DtreeWrapper& high = *tree.lookup({1, 0, 0}).wrapper;
    DtreeRecord r = unitRecord({0, 0, 1});
    r.statisticalWeight = 2.0f;
    r.radiance = 3.0f;
    high.record(r, false);

    log_capture::LogCapture log;
    const auto stats = ox::tovra::ptg2::buildDistributions(tree);
    EXPECT_EQ(stats.leaves, 2u);
    EXPECT_EQ(stats.depth.minimum, 4.0);
    EXPECT_EQ(stats.depth.maximum, 4.0);
    EXPECT_EQ(stats.statisticalWeight.minimum, 2.0);
    EXPECT_EQ(stats.statisticalWeight.maximum, 4.0);
    EXPECT_DOUBLE_EQ(stats.statisticalWeight.average, 3.0);
    const double invFourPi = 1.0 / (4.0 * 3.14159265358979323846);
    EXPECT_NEAR(stats.meanRadiance.minimum, 1.0 * invFourPi, 1e-6); // 4 / 4
    EXPECT_NEAR(stats.meanRadiance.maximum, 3.0 * invFourPi, 1e-6); // 6 / 2
    EXPECT_EQ(log.count("Building tree..."), 1);
    EXPECT_EQ(log.count("Distribution statistics:\n  Depth         = [4, 4.000000, 4]\n"), 1);
    EXPECT_EQ(log.count("  Stat. weight  = [2.000000, 3.000000, 4.000000]\n"), 1);
    EXPECT_EQ(log.count("Done in "), 1);
    // The sampling trees are the built building trees.
    EXPECT_FLOAT_EQ(low.sampling.total(), 4.0f);
    EXPECT_EQ(high.sampling.total(), 6.0f);
    EXPECT_EQ(high.sampling.statisticalWeight(), 2.0f);
    EXPECT_EQ(high.sampling.nodeCount(), high.building.nodeCount());

    // The next iteration starts from what was learned: the high leaf's mass
    // sits in one quadrant, which splits further; the refinement sees the
    // building weights.
    tree.refine(3, -1);
    EXPECT_EQ(tree.nodeCount(), 5u); // the low leaf (weight 4) split
    ox::tovra::ptg2::resetDistributions(tree);
    // (Splitting moved the nodes: look the leaf up again.)
    const DtreeWrapper& next = *tree.lookup({1, 0, 0}).wrapper;
    EXPECT_GT(next.building.maxDepth(), 4);
    EXPECT_EQ(next.building.statisticalWeight(), 0.0f);
    EXPECT_EQ(next.sampling.total(), 6.0f);
}

// Recording shares the building trees between threads; sums and weights must
// lose no addition and every optimizer step must complete.
TEST(Ptg2Stree, ConcurrentRecordingLosesNothing)
{
    Stree tree = cube();
    tree.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(4000.0f);
    tree.refine(1000, -1); // 4 leaves
    ox::tovra::ptg2::resetDistributions(tree);
    Stree single = cube();
    ox::tovra::ptg2::resetDistributions(single);

    constexpr int kThreads = 8;
    // The optimizer's spin lock, instrumented and with cores taken by other
    // work, makes every record cost far more: the instrumented trees record
    // fewer, still colliding on the same sums.
    constexpr int kRecords = kSanitizedBuild ? 600 : 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            StandardRandomManager rng(1000 + t, 2 * t + 1);
            for (int i = 0; i < kRecords; ++i) {
                const Vec3f p(4.0f * rng.randomFloat() - 2.0f, 4.0f * rng.randomFloat() - 2.0f,
                              4.0f * rng.randomFloat() - 2.0f);
                // A few directions only, so threads collide on the same sums.
                const Vec3f d = (i & 1) ? Vec3f(0, 0.6f, 0.8f) : Vec3f(0.6f, 0.8f, 0);
                DtreeRecord r = unitRecord(d);
                r.product = 1.0f;
                r.bsdfPdf = 2.0f;
                r.treePdf = 0.5f;
                r.mixturePdf = 1.25f;
                tree.lookup(p).wrapper->record(r, (i & 2) != 0);
                single.lookup(p).wrapper->record(r, false);
                // The path tracer reads the fraction without the lock.
                (void)single.lookup(p).wrapper->bsdfSamplingFraction();
            }
        });
    for (std::thread& t : threads)
        t.join();

    ox::tovra::ptg2::buildDistributions(tree);
    ox::tovra::ptg2::buildDistributions(single);
    float total = 0.0f;
    float weight = 0.0f;
    const Stree& constTree = tree;
    constTree.forEachDtreeWrapper([&](const DtreeWrapper* w) {
        total += w->sampling.total();
        weight += w->sampling.statisticalWeight();
    });
    EXPECT_NEAR(total, float(kThreads * kRecords), 0.5f); // box-filter quarters add in any order
    EXPECT_EQ(weight, float(kThreads * kRecords));

    const DtreeWrapper& w = *single.lookup({0, 0, 0}).wrapper;
    EXPECT_EQ(w.sampling.total(), float(kThreads * kRecords));
    EXPECT_EQ(w.optimizer.iteration, kThreads * kRecords / 2);
    EXPECT_EQ(w.optimizer.batchWeight, 0.0f);
}

} // namespace
