/*
 * Keeps quadtrees that learn where light comes from, draws directions from them, and learns how
 * often the BSDF should be used instead. DtreeWrapper::reset shapes the building tree after the
 * sampling tree and zeroes it, record adds to its leaf quadrants, and build sums the inner
 * quadrants and copies the tree over the sampling tree. Between reset and build the inner sums and
 * the total are not kept up to date, so sample and pdf belong on a tree that has been built.
 * Alongside the trees, optimizeStep feeds gradients to AdamOptimizer under a spin lock.
 */
#include "engine/guiding/ptg2_dtree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "engine/solvers/light_selection.h"

namespace ox::tovra::ptg2 {

// ---- Dtree ------------------------------------------------------------------------

Dtree::Dtree() : nodes_(1) {}

void Dtree::reset(const Dtree& previous, i32 depthLimit, float fraction)
{
    assert(&previous != this);
    struct Entry {
        u32 node;          // in this tree
        u32 sourceNode;    // in the source tree
        const Dtree* source;
        i32 depth;
    };

    // The shares below are measured against this total and the inner sums, so `previous` must have
    // been through build().
    const float total = previous.total();
    total_ = 0.0f;
    statisticalWeight_ = 0.0f;
    maxDepth_ = 0;
    nodes_.assign(1, DtreeNode{});

    std::vector<Entry> stack;
    stack.push_back({0, 0, &previous, 1});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        maxDepth_ = std::max(maxDepth_, entry.depth);
        for (int i = 0; i < 4; ++i) {
            // Looked up again for every quadrant: when the source is this
            // tree, the appends below may move its nodes.
            const DtreeNode& source = entry.source->nodes_[entry.sourceNode];
            // Without mass the share is the quadrant's area. With a fraction of 0.01, levels 1 to
            // 3 split (0.25, 0.0625, 0.0156) and level 4 does not (0.0039), which gives a uniform
            // tree of 1 + 4 + 16 + 64 = 85 nodes.
            const float share = total > 0.0f ? source.sums[i].load() / total
                                             : static_cast<float>(std::pow(0.25, entry.depth));
            if (!(entry.depth < depthLimit && share > fraction))
                continue;
            // The index the node appended below will get; the entry pushed with it is only read
            // after that append.
            const u32 count = nodeCount();
            if (!source.isLeaf(i))
                stack.push_back({count, source.children[i], &previous, entry.depth + 1});
            else
                // Past the previous topology the new node is its own source:
                // its even split of the sum decides the next levels.
                stack.push_back({count, count, this, entry.depth + 1});
            // Read before the append: `source` may refer into this tree's array, which
            // emplace_back can move.
            const float quarter = source.sums[i].load() / 4.0f;
            nodes_[entry.node].children[i] = static_cast<u16>(count);
            nodes_.emplace_back();
            for (AtomicFloat& s : nodes_.back().sums)
                s = quarter;
            // Stopping at this size keeps the last index at 65,535, the largest a u16 child can
            // hold. Quadrants not yet visited stay leaves.
            if (nodes_.size() >= kDtreeMaxNodes) {
                stack.clear();
                break;
            }
        }
    }

    // The topology stays; this iteration's recording refills the sums.
    for (DtreeNode& n : nodes_)
        for (AtomicFloat& s : n.sums)
            s = 0.0f;
}

void Dtree::build()
{
    // Children always follow their parent in the array (reset appends them),
    // so a backward pass sums every child before its parent.
    for (u32 i = nodeCount(); i-- > 0;) {
        DtreeNode& n = nodes_[i];
        for (int q = 0; q < 4; ++q)
            if (!n.isLeaf(q))
                n.sums[q] = nodes_[n.children[q]].sum();
    }
    total_ = nodes_[0].sum();
}

math::Vec2d Dtree::sample(RandomManager& sampler, double* pathPdf) const
{
    // The point is origin + scale × (the 2D draw in the chosen leaf quadrant).
    math::Vec2d origin(0.0, 0.0);
    double scale = 1.0;
    double density = 1.0;
    const DtreeNode* n = &nodes_[0];
    for (;;) {
        // One snapshot in double serves both the choice and its density, so the two agree.
        const double e[4] = {n->sums[0].load(), n->sums[1].load(), n->sums[2].load(), n->sums[3].load()};
        const double s = e[0] + e[1] + e[2] + e[3];
        if (!(s > 0.0)) {
            // Only the root can be without mass: a descent never enters a
            // quadrant of sum 0.
            if (pathPdf)
                *pathPdf = 0.0;
            return sampler.sampleDouble2();
        }
        // One draw picks both column and row: after the column is chosen, u is stretched back over
        // 0 to 1. With sums 1, 2, 1, 4 and u = 0.75, left is 0.25, so column 1 is taken and u
        // becomes 0.667; pBottom is 1/3, so quadrant 3 follows with share 0.75 × 2/3 = 4/8.
        double u = sampler.sampleDouble();
        const double leftMass = e[0] + e[2];
        const double rightMass = e[1] + e[3];
        const double left = leftMass / s;
        // A column or row without mass is never chosen, even by a draw of
        // exactly 1 (the PCG32 double can give it).
        int column;
        if (rightMass > 0.0 && (u >= left || !(leftMass > 0.0))) {
            column = 1;
            u = (u - left) / (1.0 - left);
            density *= 1.0 - left;
        } else {
            column = 0;
            u = u / left;
            density *= left;
        }
        const double bottomMass = e[column];
        const double topMass = e[column + 2];
        const double pBottom = bottomMass / (bottomMass + topMass);
        int quadrant;
        if (topMass > 0.0 && (u >= pBottom || !(bottomMass > 0.0))) {
            quadrant = column + 2;
            density *= 1.0 - pBottom;
        } else {
            quadrant = column;
            density *= pBottom;
        }
        // Each level halves the side: its quadrant's density is 4 × its share.
        density *= 4.0;
        scale *= 0.5;
        origin.x += scale * column;
        origin.y += quadrant >= 2 ? scale : 0.0;
        if (n->isLeaf(quadrant)) {
            const math::Vec2d sub = sampler.sampleDouble2();
            // pdf() at the returned point can differ from this: a point rounded onto the
            // quadrant's far edge is counted by descendQuadrant to the neighbour.
            if (pathPdf)
                *pathPdf = density;
            return {origin.x + scale * sub.x, origin.y + scale * sub.y};
        }
        n = &nodes_[n->children[quadrant]];
    }
}

double Dtree::pdf(math::Vec2d p) const
{
    double result = 1.0;
    const DtreeNode* n = &nodes_[0];
    for (;;) {
        // descendQuadrant also rewrites p into the quadrant's own coordinates, so it must run
        // exactly once per level.
        const int i = descendQuadrant(p);
        const double si = n->sums[i].load();
        if (!(si > 0.0))
            return 0.0;
        const double s = double(n->sums[0].load()) + double(n->sums[1].load()) + double(n->sums[2].load()) +
                         double(n->sums[3].load());
        // si > 0 makes s positive here. Four equal sums give a factor of 4 × 1/4 = 1, the uniform
        // density; a quadrant with half the mass gives 2.
        result *= 4.0 * si / s;
        if (n->isLeaf(i))
            return result;
        n = &nodes_[n->children[i]];
    }
}

i32 Dtree::depthAt(math::Vec2d p) const
{
    i32 depth = 1;
    const DtreeNode* n = &nodes_[0];
    for (;;) {
        const int i = descendQuadrant(p);
        if (n->isLeaf(i))
            return depth;
        ++depth;
        n = &nodes_[n->children[i]];
    }
}

void Dtree::recordPoint(math::Vec2d p, float value)
{
    DtreeNode* n = &nodes_[0];
    for (;;) {
        const int i = descendQuadrant(p);
        if (n->isLeaf(i)) {
            // Only the leaf is touched; the quadrants above it get their share in build().
            n->sums[i].add(value);
            return;
        }
        n = &nodes_[n->children[i]];
    }
}

void Dtree::recordBox(math::Vec2d origin, double size, float value)
{
    recordBoxAt(0, {0.0, 0.0}, 1.0, origin, size, value);
}

void Dtree::recordBoxAt(u32 index, math::Vec2d nodeOrigin, double nodeSize, math::Vec2d origin, double size,
                        float value)
{
    const double h = nodeSize * 0.5;
    for (int i = 0; i < 4; ++i) {
        // Unlike descendQuadrant, this walk keeps the coordinates of the whole square, since the
        // box can reach into several quadrants.
        const math::Vec2d child(nodeOrigin.x + ((i & 1) ? h : 0.0), nodeOrigin.y + ((i & 2) ? h : 0.0));
        const double overlapX = std::max(0.0, std::min(origin.x + size, child.x + h) - std::max(origin.x, child.x));
        const double overlapY = std::max(0.0, std::min(origin.y + size, child.y + h) - std::max(origin.y, child.y));
        const double overlap = overlapX * overlapY;
        if (!(overlap > 0.0))
            continue;
        DtreeNode& n = nodes_[index];
        if (!n.isLeaf(i))
            recordBoxAt(n.children[i], child, h, origin, size, value);
        else
            n.sums[i].add(static_cast<float>(overlap * value));
    }
}

// ---- AdamOptimizer --------------------------------------------------------------

void AdamOptimizer::append(float gradient, float weight)
{
    if (!std::isfinite(gradient) || !std::isfinite(weight))
        return;
    batchGradient += gradient * weight;
    batchWeight += weight;
    // The comparison is strict: with a batch size of 1 and samples of weight 1, every second
    // sample makes a step, on the mean of two gradients.
    if (!(batchWeight > static_cast<float>(hyper.batchSize)))
        return;

    const float g = batchGradient / batchWeight;
    // Counted before the bias correction: at t = 0 the divisor 1 - beta1^t would be 0. At t = 1
    // the corrections cancel the moments' small start, so θ moves by about the learning rate,
    // 0.01, whatever the gradient's size.
    ++iteration;
    firstMoment = hyper.beta1 * firstMoment + (1.0f - hyper.beta1) * g;
    secondMoment = hyper.beta2 * secondMoment + (1.0f - hyper.beta2) * g * g;
    const float t = static_cast<float>(iteration);
    const float step = hyper.learningRate * std::sqrt(1.0f - std::pow(hyper.beta2, t)) /
                       (1.0f - std::pow(hyper.beta1, t));
    float next = theta.load() - step * firstMoment / (std::sqrt(secondMoment) + hyper.epsilon);
    // The NaN test comes first because clamp would pass a NaN on. The lower bound keeps the BSDF
    // fraction above 0 (about 2e-9 at -20), which matters because radiance() divides by it.
    next = std::isnan(next) ? -20.0f : std::clamp(next, -20.0f, 20.0f);
    theta = next;
    batchGradient = 0.0f;
    batchWeight = 0.0f;
}

// ---- DtreeWrapper ---------------------------------------------------------------

DtreeWrapper::DtreeWrapper(const DtreeWrapper& o) : building(o.building), sampling(o.sampling), optimizer(o.optimizer)
{
}

DtreeWrapper& DtreeWrapper::operator=(const DtreeWrapper& o)
{
    if (this != &o) {
        building = o.building;
        sampling = o.sampling;
        optimizer = o.optimizer;
        lock_.store(0, std::memory_order_relaxed);
    }
    return *this;
}

// The source's trees give up their nodes, the root included, so a moved-from wrapper must be
// assigned again before its trees are walked.
DtreeWrapper::DtreeWrapper(DtreeWrapper&& o) noexcept
    : building(std::move(o.building)), sampling(std::move(o.sampling)), optimizer(o.optimizer)
{
}

DtreeWrapper& DtreeWrapper::operator=(DtreeWrapper&& o) noexcept
{
    if (this != &o) {
        building = std::move(o.building);
        sampling = std::move(o.sampling);
        optimizer = o.optimizer;
        lock_.store(0, std::memory_order_relaxed);
    }
    return *this;
}

namespace {

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

} // namespace

float DtreeWrapper::bsdfSamplingFraction() const
{
    // A concurrent step may change θ between two calls, so a caller that needs one consistent
    // mixture must read the fraction once and reuse it, as radiance() does per vertex.
    return sigmoid(optimizer.theta.load());
}

void DtreeWrapper::record(const DtreeRecord& r, bool boxFilter)
{
    if (!r.isDelta) {
        const float w = r.statisticalWeight;
        const float radiance = r.radiance;
        if (std::isfinite(w) && w > 0.0f) {
            // Samples that brought back no light count here too, since the weight is the divisor
            // of the tree's mean radiance.
            building.addStatisticalWeight(w);
            if (std::isfinite(radiance) && radiance > 0.0f) {
                const math::Vec2f q = directionToSquare(r.direction.x, r.direction.y, r.direction.z);
                const math::Vec2d p(q.x, q.y);
                if (boxFilter) {
                    // The side of the leaf quadrant holding p: 0.5 at depth 1, 0.25 at depth 2.
                    const double size = std::pow(0.5, building.depthAt(p));
                    const double half = size * 0.5;
                    // Dividing by the box's area makes the overlaps add up to w × radiance. For p
                    // = (0.5, 0.25) in a tree of one node the box spans x from 0.25 to 0.75, and
                    // quadrants 0 and 1 get half each.
                    building.recordBox({p.x - half, p.y - half}, size,
                                       static_cast<float>(w * radiance / (size * size)));
                } else {
                    building.recordPoint(p, w * radiance);
                }
            }
        }
    }
    // A product that is not a number is let through here; the optimizer
    // drops its gradient.
    if (!(r.product <= 0.0f))
        optimizeStep(r);
}

void DtreeWrapper::optimizeStep(const DtreeRecord& r)
{
    while (lock_.exchange(1, std::memory_order_acquire) != 0)
        ;
    const float f = sigmoid(optimizer.theta.load());
    // The mixture at the current fraction; r.mixturePdf is the density at the time of the draw,
    // and θ may have moved since.
    const float mixed = (1.0f - f) * r.treePdf + f * r.bsdfPdf;
    // The slope in θ of -log(mixed), weighted by product / mixturePdf, plus a pull of θ towards 0.
    // With f = 0.5, bsdfPdf 0.3, treePdf 0.1, product 1 and both mixtures 0.2 it is 0.2 / 0.04 ×
    // -0.25 = -1.25; descending it raises θ, so the BSDF is picked more often.
    const float gradient = (r.bsdfPdf - r.treePdf) * r.product / (mixed * r.mixturePdf) * (f - 1.0f) * f +
                           0.01f * optimizer.theta.load();
    optimizer.append(gradient, r.statisticalWeight);
    // Release pairs with the acquire above, so the next thread sees the whole updated batch and
    // moments.
    lock_.store(0, std::memory_order_release);
}

void DtreeWrapper::reset(i32 depthLimit, float fraction)
{
    building.reset(sampling, depthLimit, fraction);
}

void DtreeWrapper::build()
{
    building.build();
    // A full copy, statistical weight included: treeHasMass() needs it on the sampling tree. The
    // building tree keeps its sums until the next reset.
    sampling = building;
}

} // namespace ox::tovra::ptg2
