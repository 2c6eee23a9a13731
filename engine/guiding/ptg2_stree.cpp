/*
 * Divides a box in space by halving it along x, y and z in turn, and keeps a pair of directional
 * trees, building and sampling, in each leaf. All nodes sit in one vector and name their children
 * by index, with the root at 0. A lookup walks from the root to the leaf holding a point,
 * refinement splits leaves whose building weight is above a threshold, and the two free functions
 * reset or build every leaf's distributions. Splitting can move the nodes, so it must not overlap
 * with lookups or with use of the pointers they return.
 */
#include "engine/guiding/ptg2_stree.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include <ox/log.h>

#include "engine/runtime/parallel.h"

namespace ox::tovra::ptg2 {

Stree::Stree(math::Vec3f boundsMin, math::Vec3f boundsMax) : nodes_(1), min_(boundsMin), max_(boundsMax) {}

// The point is scaled to 0..1 per axis and rescaled to the chosen half at each split: x = 0.7 goes
// to the second child and becomes 0.4, so the next split along x takes the first. The returned
// extent is the leaf's size, halved once per split on each axis. The tree pointer refers into
// nodes_ and may dangle after a later split.
StreeLookup Stree::lookup(math::Vec3f p)
{
    math::Vec3f extent;
    math::Vec3f q;
    for (int a = 0; a < 3; ++a) {
        extent[a] = max_[a] - min_[a];
        const float t = (p[a] - min_[a]) / (max_[a] - min_[a]);
        // Strictly inside, so that the halving below never reaches an edge;
        // not-a-number fails the first test and lands at the minimum.
        q[a] = !(t >= 1e-6f) ? 1e-6f : std::min(t, 0.999999f);
    }
    u64 index = 0;
    while (!nodes_[index].isLeaf) {
        const StreeNode& n = nodes_[index];
        const int a = n.axis;
        extent[a] *= 0.5f;
        if (q[a] < 0.5f) {
            q[a] = 2.0f * q[a];
            index = n.children[0];
        } else {
            q[a] = 2.0f * (q[a] - 0.5f);
            index = n.children[1];
        }
    }
    return {&nodes_[index].dTree, extent};
}

u64 Stree::approximateBytes() const
{
    u64 bytes = 0;
    for (const StreeNode& n : nodes_)
        bytes += (n.dTree.building.nodeCapacity() + n.dTree.sampling.nodeCapacity()) * 24 + 80;
    return bytes;
}

// A negative limit turns the memory test off, and a limit of 0 stops all splitting. The test runs
// once, before the walk, on whole megabytes rounded down.
void Stree::refine(u64 threshold, i32 memoryLimitMB)
{
    if (memoryLimitMB >= 0) {
        const u64 megabytes = approximateBytes() / 1000000;
        logInfo("approx Tree MB: %d", static_cast<int>(megabytes));
        if (megabytes >= static_cast<u64>(memoryLimitMB)) {
            logInfo("Max Tree MB reached");
            return;
        }
    }

    // Children made here are visited in the same walk: a leaf keeps
    // splitting until its halves' weights are at most the threshold.
    std::vector<u32> stack{0};
    while (!stack.empty()) {
        const u32 index = stack.back();
        stack.pop_back();
        // With a threshold of 4000, a leaf of weight 20000 splits through 10000 and 5000 down to
        // eight leaves of 2500. A weight equal to the threshold doesn't split.
        if (nodes_[index].isLeaf && nodes_.size() < kMaxSplitNodeCount &&
            static_cast<double>(nodes_[index].dTree.building.statisticalWeight()) > static_cast<double>(threshold))
            subdivide(index);
        if (!nodes_[index].isLeaf) {
            stack.push_back(nodes_[index].children[0]);
            stack.push_back(nodes_[index].children[1]);
        }
    }
}

void Stree::subdivide(u32 index)
{
    // Checked before the append: appended nodes that never became children
    // would be leaves no lookup reaches.
    if (nodes_.size() + 2 > kMaxSplitNodeCount + 1)
        return;
    const u64 first = nodes_.size();
    // The resize may relocate every node, so references are taken only after it and the parent is
    // reached by index.
    nodes_.resize(first + 2);
    for (u32 c = 0; c < 2; ++c) {
        const u32 childIndex = static_cast<u32>(first + c);
        nodes_[index].children[c] = childIndex;
        StreeNode& child = nodes_[childIndex];
        child.axis = (nodes_[index].axis + 1) % 3;
        // Both halves start with the parent's full distributions; only the building weight is
        // shared out between them. The copy has to come before the parent's wrapper is cleared
        // below.
        child.dTree = nodes_[index].dTree;
        child.dTree.building.setStatisticalWeight(child.dTree.building.statisticalWeight() * 0.5f);
    }
    nodes_[index].isLeaf = false;
    nodes_[index].dTree = DtreeWrapper{};
}

// Calls f from parallel jobs, one leaf each, so f must not write shared state without
// synchronisation.
void Stree::forEachDtreeWrapper(const std::function<void(DtreeWrapper*)>& f)
{
    parallelFor(nodes_.size(), [&](u64 i) {
        if (nodes_[i].isLeaf)
            f(&nodes_[i].dTree);
    });
}

// Runs serially in node order, so f may accumulate into plain variables.
void Stree::forEachDtreeWrapper(const std::function<void(const DtreeWrapper*)>& f) const
{
    for (const StreeNode& n : nodes_)
        if (n.isLeaf)
            f(&n.dTree);
}

void resetDistributions(Stree& tree, i32 depthLimit, float fraction)
{
    tree.forEachDtreeWrapper([&](DtreeWrapper* w) { w->reset(depthLimit, fraction); });
}

DistributionStatistics buildDistributions(Stree& tree)
{
    const std::clock_t start = std::clock();
    logInfo("Building tree...");

    tree.forEachDtreeWrapper([](DtreeWrapper* w) { w->build(); });

    constexpr float kInvFourPi = 1.0f / (4.0f * 3.14159265358979323846f);
    i64 depthMin = std::numeric_limits<i32>::max();
    i64 depthMax = 0;
    i64 depthSum = 0;
    float radianceMin = std::numeric_limits<float>::max();
    float radianceMax = 0.0f;
    float radianceSum = 0.0f;
    float weightMin = std::numeric_limits<float>::max();
    float weightMax = 0.0f;
    float weightSum = 0.0f;
    u64 leaves = 0;
    // The const reference selects the serial overload, which the unsynchronised sums and extremes
    // below depend on.
    const Stree& constTree = tree;
    constTree.forEachDtreeWrapper([&](const DtreeWrapper* w) {
        const Dtree& s = w->sampling;
        const i64 depth = s.maxDepth();
        const float weight = s.statisticalWeight();
        // Averages over the sphere and per unit of weight: a total of 1256.6 with weight 100 gives
        // about 1. Leaves of zero or not-a-number weight count as 0.
        const float meanRadiance = weight != 0.0f && !std::isnan(weight) ? s.total() * kInvFourPi / weight : 0.0f;
        depthMin = std::min(depthMin, depth);
        depthMax = std::max(depthMax, depth);
        depthSum += depth;
        radianceMin = std::min(radianceMin, meanRadiance);
        radianceMax = std::max(radianceMax, meanRadiance);
        radianceSum += meanRadiance;
        weightMin = std::min(weightMin, weight);
        weightMax = std::max(weightMax, weight);
        weightSum += weight;
        ++leaves;
    });

    DistributionStatistics stats;
    stats.leaves = leaves;
    const double n = leaves > 0 ? static_cast<double>(leaves) : 1.0;
    stats.depth = {static_cast<double>(depthMin), depthSum / n, static_cast<double>(depthMax)};
    stats.meanRadiance = {radianceMin, radianceSum / n, radianceMax};
    stats.statisticalWeight = {weightMin, weightSum / n, weightMax};
    logInfo("Distribution statistics:\n  Depth         = [%d, %f, %d]\n  Mean radiance = [%f, %f, %f]\n"
            "  Stat. weight  = [%f, %f, %f]\n",
            static_cast<int>(depthMin), stats.depth.average, static_cast<int>(depthMax), stats.meanRadiance.minimum,
            stats.meanRadiance.average, stats.meanRadiance.maximum, stats.statisticalWeight.minimum,
            stats.statisticalWeight.average, stats.statisticalWeight.maximum);
    const double milliseconds = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    logInfo("Done in %f s", milliseconds * 0.001);
    return stats;
}

} // namespace ox::tovra::ptg2
