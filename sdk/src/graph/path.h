#pragma once
// impl::Path: one instance path (a chain of transform nodes from a start node
// down to a leaf), and impl::PathIterator: the depth-first walk that collects
// the instance paths below a start node.
//
// A path reads the motion steps of its transform nodes once, when they are
// appended; later edits reach it only when it is built again (dirty tells).
// An iterator computes all its paths when it is made and never changes them.
// Neither locks anything: callers must not edit the hierarchy during a walk.

#include <atomic>
#include <memory>
#include <vector>

#include <ox/data_type.h>
#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/interfaces/ipath.h>

namespace ox::tovra_sdk::impl {

class Input;
class Node;
class NodeIterator;

using Mat4d = ox::math::MatT<4, double>;

// One motion step of a transform node.
struct PathStep {
    double time = 0;
    Mat4d xform = Mat4d::identity();
};

using PathSteps = ds::Vector<PathStep>;

// The transform at time from steps: one step is used whatever the time; with
// more, the pair of steps around time is interpolated. A time before or after
// every step takes the nearest step (the one with the smallest or greatest
// time). False when there is no step (or the time is not a number).
bool stepTransform(const PathSteps& steps, double time, Mat4d* out);

// Blends two affine transforms: translation and scale linearly, rotation along
// the arc between the two rotations.
Mat4d interpolateTransform(const Mat4d& a, const Mat4d& b, double t);

// The matrix of instance in an instancer's buffer of 4 x 4 float matrices
// (64 bytes each); the identity unless the whole matrix lies inside the buffer.
Mat4d instanceMatrix(const ox::BufRef& buffer, u64 instance);

// One link of a chain of nodes from a start node down: the node (one
// reference held), its motion steps when it is a transform node, and the link
// above it (one reference held). The paths of one walk share the links of the
// transform nodes above their leaves, so a path costs a few words whatever its
// depth: a scene may place millions of instances through deep hierarchies.
class PathLink {
public:
    // A link below up (null for a chain's first node); steps only for a
    // transform node. One reference for the caller.
    static PathLink* make(Node* node, std::shared_ptr<const PathSteps> steps, PathLink* up);
    PathLink(const PathLink&) = delete;
    PathLink& operator=(const PathLink&) = delete;

    void incRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the link, and each link above that no other holds, without
    // recursion (chains may be tens of thousands deep).
    void decRef() const;

    Node* node() const { return m_node; }
    const PathSteps* steps() const { return m_steps.get(); }
    const PathLink* up() const { return m_up; }
    // Nodes from the chain's first one to this one, both included.
    u64 depth() const { return m_depth; }

private:
    PathLink() = default;
    ~PathLink();

    mutable std::atomic<u32> m_refCount{1};
    u32 m_depth = 1;
    Node* m_node = nullptr;
    std::shared_ptr<const PathSteps> m_steps;
    const PathLink* m_up = nullptr;
};

class Path : public interfaces::IPath {
public:
    // The chain ending at tail, then leaf when it is not null (the leaf of a
    // path that ends at a transform node is the tail's own node). Takes a
    // reference on tail and on leaf; one reference for the caller.
    Path(const PathLink* tail, Node* leaf);
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // IRefCounted
    void incRef() override;
    void decRef() override;

    // IPath
    String path() const override;
    u64 hash() const override;
    bool dirty() const override;
    NodeIterator* nodes() const override;
    u64 count() const override;
    bool contains(Node* node) const override;
    Node* root() const override;
    Node* leaf() const override;
    Node* parent(u64 level) const override;
    Mat4d transform(double time, u64 instance) const override;
    bool visible() const override;
    Node* material() const override;
    Node* subdivision() const override;

    // The nodes from the root to the leaf.
    ds::Vector<Node*> nodeList() const;

protected:
    ~Path() override;

private:
    // The links from the root to the tail.
    std::vector<const PathLink*> links() const;
    // The assignment walk shared by material and subdivision.
    Node* assigned(const char* inputName, const char* type) const;

    std::atomic<i32> m_refCount{1};
    const PathLink* m_tail = nullptr;
    Node* m_leaf = nullptr; // below the tail; null when the tail's node is the leaf
    mutable std::atomic<u64> m_cachedHash{0};
};

class PathIterator : public interfaces::IPathIterator {
public:
    // The paths from start to target (all, or only the first found).
    PathIterator(Node* start, Node* target, bool visibleOnly, bool firstOnly);
    // The paths from start whose leaf is of one of types (any for an empty list).
    PathIterator(Node* start, StringVector types, bool visibleOnly, bool firstOnly);
    PathIterator(const PathIterator&) = delete;
    PathIterator& operator=(const PathIterator&) = delete;

    // IRefCounted: the count starts at 1.
    void incRef() override;
    void decRef() override;

    // IPathIterator
    u64 count() const override;
    bool contains(Node* node) const override;
    bool contains(Path* path) const override;
    Path* first() override;
    Path* next() override;

    const ds::Vector<Path*>& items() const { return m_paths; }

protected:
    ~PathIterator() override;

private:
    // The depth-first walk below start: every child for which matches is
    // true gives a path; transform children are entered after that.
    template <class Matches>
    void walk(Node* start, bool visibleOnly, bool firstOnly, Matches matches);
    template <class Matches>
    void walkChain(Node* start, bool firstOnly, bool visibleOnly, Matches matches);
    // The "children" array of a transform node, or null when it cannot hold
    // nodes.
    static Input* childArray(Node* node);
    // Drops the paths that are not visible, keeping the order of the others.
    void keepVisible();

    std::atomic<i32> m_refCount{1};
    StringVector m_types;
    ds::Vector<Path*> m_paths;
    i64 m_cursor = -1;
};

} // namespace ox::tovra_sdk::impl
