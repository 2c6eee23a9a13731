#pragma once
// The path-guiding solver's spatial tree: axis-aligned halvings (x, y, z in
// turn) of a cube around the scene, each leaf holding the DtreeWrapper that
// learns the incident radiance of its region.
//
// The tree only grows: between iterations a leaf that received more
// statistical weight than the threshold splits into two halves that both
// start from a copy of its wrapper, and the split node keeps an empty one.
// During an iteration its structure is read-only; the path tracer looks
// leaves up from any thread and records into their building trees.

#include <functional>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/guiding/ptg2_dtree.h"

namespace ox::tovra::ptg2 {

struct StreeNode {
    bool isLeaf = true;
    DtreeWrapper dTree;
    i32 axis = 0;              // 0 = x, 1 = y, 2 = z
    u32 children[2] = {0, 0};  // the lower, then the upper half along the axis
};

// A leaf found by Stree::lookup and its size per axis in world units.
struct StreeLookup {
    DtreeWrapper* wrapper = nullptr;
    math::Vec3f extent;
};

class Stree {
public:
    // Nodes are split only while the tree holds fewer (u32 child indices).
    static constexpr u64 kMaxSplitNodeCount = 4294967294ull;

    // One leaf with a new wrapper over the box [boundsMin, boundsMax].
    Stree(math::Vec3f boundsMin, math::Vec3f boundsMax);

    // The leaf whose region holds p, with its extent. Never fails: p is
    // clamped into the bounds, and a coordinate that is not a number counts
    // as the bounds' minimum.
    StreeLookup lookup(math::Vec3f p);

    // Splits every leaf whose building tree's statistical weight exceeds
    // `threshold`, and the halves again while theirs does (each half gets
    // half the weight). With `memoryLimitMB` >= 0 the approximate size is
    // logged first, and nothing splits once it has reached the limit.
    void refine(u64 threshold, i32 memoryLimitMB);
    // Splits leaf `index` along the axis after its own: both children copy
    // its wrapper with half the building weight; the node keeps an empty
    // wrapper.
    void subdivide(u32 index);

    // Calls f once for the wrapper of every leaf, in parallel (each call on
    // its own leaf).
    void forEachDtreeWrapper(const std::function<void(DtreeWrapper*)>& f);
    // The same, read-only and in node order on the calling thread.
    void forEachDtreeWrapper(const std::function<void(const DtreeWrapper*)>& f) const;

    // Bytes of the tree as the memory limit counts them: 24 per reserved
    // quadtree node and 80 per wrapper.
    u64 approximateBytes() const;

    u64 nodeCount() const { return nodes_.size(); }
    const StreeNode& node(u64 i) const { return nodes_[i]; }
    math::Vec3f boundsMin() const { return min_; }
    math::Vec3f boundsMax() const { return max_; }

private:
    std::vector<StreeNode> nodes_;
    math::Vec3f min_;
    math::Vec3f max_;
};

// Range (minimum, average, maximum) of one leaf statistic.
struct DistributionRange {
    double minimum = 0.0;
    double average = 0.0;
    double maximum = 0.0;
};

// What buildDistributions logs, over the leaves' sampling trees.
struct DistributionStatistics {
    u64 leaves = 0;
    DistributionRange depth;
    DistributionRange meanRadiance; // total / (4π) / statistical weight
    DistributionRange statisticalWeight;
};

// The solver's step after every iteration: every leaf's building tree is
// summed up and copied into its sampling tree (in parallel); then the
// statistics of the sampling trees are gathered, logged and returned.
DistributionStatistics buildDistributions(Stree& tree);

// The step before every iteration: every leaf's building tree takes its
// topology from its sampling tree (in parallel).
void resetDistributions(Stree& tree, i32 depthLimit = kDtreeDepthLimit, float fraction = kDtreeSubdivisionFraction);

} // namespace ox::tovra::ptg2
