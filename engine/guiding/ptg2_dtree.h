#pragma once
// The path-guiding solver's directional distributions: quadtrees over the
// unit square of (cos θ, φ) (directionToSquare), each node holding the
// radiance summed into its four quadrants.
//
// A leaf of the spatial tree holds a DtreeWrapper with two of them: the
// sampling tree, which the path tracer only reads during an iteration, and
// the building tree, which receives that iteration's radiance and becomes
// the next sampling tree. The wrapper also learns, by Adam steps on the
// samples it records, how often the BSDF rather than the tree should pick a
// direction.
//
// Concurrency: during an iteration many threads record into the same
// building tree; the sums and weights are f32 updated by compare-and-exchange
// and no tree changes its structure, so recording needs no lock. The
// optimizer step is serialised per wrapper by a spin lock. Reset, build and
// copies run between iterations, one thread per wrapper.

#include <atomic>
#include <vector>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/sampling/random_manager.h"

namespace ox::tovra::ptg2 {

// An f32 that several threads add to, and that copies like a value (between
// iterations, when nobody writes). Relaxed order: the sums only need their
// additions not to be lost; the end of an iteration orders them.
class AtomicFloat {
public:
    AtomicFloat() = default;
    AtomicFloat(float v) : value_(v) {}
    AtomicFloat(const AtomicFloat& o) noexcept : value_(o.load()) {}
    AtomicFloat& operator=(const AtomicFloat& o) noexcept
    {
        store(o.load());
        return *this;
    }
    AtomicFloat& operator=(float v)
    {
        store(v);
        return *this;
    }

    float load() const { return value_.load(std::memory_order_relaxed); }
    void store(float v) { value_.store(v, std::memory_order_relaxed); }
    operator float() const { return load(); }
    // Read, add, compare-exchange until no other thread came between.
    void add(float v)
    {
        float old = value_.load(std::memory_order_relaxed);
        while (!value_.compare_exchange_weak(old, old + v, std::memory_order_relaxed))
            ;
    }

private:
    std::atomic<float> value_{0.0f};
};

// One quadtree node. Quadrant i of a point (u, v): (v >= 0.5 ? 2 : 0) +
// (u >= 0.5 ? 1 : 0). A child index of 0 marks a quadrant without child (the
// root, node 0, is nobody's child).
struct DtreeNode {
    AtomicFloat sums[4];
    u16 children[4] = {0, 0, 0, 0};

    float sum() const { return sums[0].load() + sums[1].load() + sums[2].load() + sums[3].load(); }
    bool isLeaf(int quadrant) const { return children[quadrant] == 0; }
};
static_assert(sizeof(DtreeNode) == 24, "the memory estimate counts 24 bytes per node");

// The quadrant of p in a node, with p mapped into that quadrant's own unit
// square.
inline int descendQuadrant(math::Vec2d& p)
{
    int i = 0;
    if (p.x >= 0.5) {
        i |= 1;
        p.x = 2.0 * (p.x - 0.5);
    } else {
        p.x = 2.0 * p.x;
    }
    if (p.y >= 0.5) {
        i |= 2;
        p.y = 2.0 * (p.y - 0.5);
    } else {
        p.y = 2.0 * p.y;
    }
    return i;
}

// Defaults of the solver's reset between iterations.
inline constexpr i32 kDtreeDepthLimit = 21;
inline constexpr float kDtreeSubdivisionFraction = 0.01f;
// Child indices are u16: a tree never holds more nodes.
inline constexpr u32 kDtreeMaxNodes = 65536;

class Dtree {
public:
    // One node, all sums 0, no children; total, weight and depth 0.
    Dtree();

    // Makes this (building) tree's topology from `previous` (the same
    // wrapper's sampling tree): every quadrant that held more than `fraction`
    // of the previous total is split, down to `depthLimit` levels (the root
    // is level 1); a quadrant split past the previous topology splits its sum
    // evenly so that the following levels keep deciding. At most 65,536 nodes;
    // on reaching them the subdivision stops where it is. Every sum is 0
    // afterwards, as are total, weight and maximum depth (then the depth of
    // the new topology). `previous` must be another tree.
    void reset(const Dtree& previous, i32 depthLimit, float fraction);
    // Sums every quadrant that has a child from that child's four sums, and
    // the total from the root's.
    void build();

    // A point of the square drawn with the density pdf(): one 1D draw of the
    // sampler per level, then its 2D draw placed in the chosen leaf quadrant.
    // A tree without mass returns the 2D draw as it is. `pathPdf`, when
    // given, receives the density of the branch choices actually made (0 on
    // a tree without mass).
    math::Vec2d sample(RandomManager& sampler, double* pathPdf = nullptr) const;
    // Density of p over the unit square (integrates to 1 over it; divide by
    // 4π for the density over the sphere); 0 in a quadrant without mass.
    double pdf(math::Vec2d p) const;
    // The number of levels down to the quadrant without child holding p, 1
    // when that is a quadrant of the root.
    i32 depthAt(math::Vec2d p) const;

    // Adds `value` to the leaf quadrant holding p.
    void recordPoint(math::Vec2d p, float value);
    // Adds value × (overlap area) to every leaf quadrant the square box
    // [origin, origin + size]² overlaps; what lies outside the unit square is
    // lost.
    void recordBox(math::Vec2d origin, double size, float value);

    float total() const { return total_.load(); }
    float statisticalWeight() const { return statisticalWeight_.load(); }
    void addStatisticalWeight(float w) { statisticalWeight_.add(w); }
    // Scales the weight (a spatial split halves it in each half).
    void setStatisticalWeight(float w) { statisticalWeight_.store(w); }
    i32 maxDepth() const { return maxDepth_; }

    u32 nodeCount() const { return static_cast<u32>(nodes_.size()); }
    // The reserved length of the node array, for the memory estimate.
    u64 nodeCapacity() const { return nodes_.capacity(); }
    const DtreeNode& node(u32 i) const { return nodes_[i]; }

private:
    void recordBoxAt(u32 index, math::Vec2d nodeOrigin, double nodeSize, math::Vec2d origin, double size,
                     float value);

    std::vector<DtreeNode> nodes_;
    AtomicFloat total_;
    AtomicFloat statisticalWeight_;
    i32 maxDepth_ = 0;
};

// One recorded sample: the direction it left in, the radiance that came back
// (not divided by any density), that radiance times the BSDF value (averaged
// over the wavelength lanes), and the densities of the choice.
struct DtreeRecord {
    math::Vec3f direction;
    float radiance = 0.0f;
    float product = 0.0f;
    float mixturePdf = 0.0f; // the density the direction was drawn with
    float bsdfPdf = 0.0f;
    float treePdf = 0.0f;
    float statisticalWeight = 0.0f;
    bool isDelta = false;
};

// Adam on the logit θ of the BSDF-selection probability.
struct AdamOptimizer {
    struct Hyperparameters {
        float learningRate = 0.01f;
        i32 batchSize = 1;
        float epsilon = 1e-8f;
        float beta1 = 0.9f;
        float beta2 = 0.999f;
    };

    // Adds a sample's gradient with its weight to the batch and steps when
    // the batch weight exceeds the batch size. Gradients or weights that are
    // not finite are dropped: one would leave the moments not-a-number for
    // good.
    void append(float gradient, float weight);

    i32 iteration = 0;
    float firstMoment = 0.0f;
    float secondMoment = 0.0f;
    AtomicFloat theta; // read by the path tracer without the lock
    float batchWeight = 0.0f;
    float batchGradient = 0.0f;
    Hyperparameters hyper;
};

class DtreeWrapper {
public:
    DtreeWrapper() = default;
    // Copies both trees and the optimizer; the copy's lock starts free.
    DtreeWrapper(const DtreeWrapper& o);
    DtreeWrapper& operator=(const DtreeWrapper& o);
    // Moves the trees' node arrays instead; the lock starts free too.
    DtreeWrapper(DtreeWrapper&& o) noexcept;
    DtreeWrapper& operator=(DtreeWrapper&& o) noexcept;

    // Deposits a sample into the building tree: its weight (when finite and
    // positive) into the statistical weight, then weight × radiance (when
    // that radiance is finite and positive) at its direction, spread over
    // the leaf quadrant's size around it with the box filter, else into the
    // one leaf quadrant. Delta samples deposit nothing. Every sample with a
    // product not at most 0 also makes an optimizer step.
    void record(const DtreeRecord& r, bool boxFilter);
    // One gradient step of the BSDF-selection logit, under the wrapper's lock.
    void optimizeStep(const DtreeRecord& r);

    // The probability of sampling the BSDF rather than the tree: sigmoid(θ),
    // 0.5 for a new wrapper. Safe to call while others record.
    float bsdfSamplingFraction() const;

    // Before an iteration: the building tree takes its topology from the
    // sampling tree (Dtree::reset).
    void reset(i32 depthLimit = kDtreeDepthLimit, float fraction = kDtreeSubdivisionFraction);
    // After an iteration: the building tree is summed up and becomes the
    // sampling tree as well.
    void build();

    Dtree building;
    Dtree sampling;
    AdamOptimizer optimizer;

private:
    std::atomic<i32> lock_{0};
};

} // namespace ox::tovra::ptg2
