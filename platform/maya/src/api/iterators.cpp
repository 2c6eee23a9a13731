// The node walks: the DAG, every node, and the dependency graph from a node or plug.
#include "scene/scene.h"

#include <maya/MDagPath.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>

#include <algorithm>
#include <deque>

using namespace tovra_host::detail;

// The mode and the filter are set before reset() because reset() chooses which container to fill
// by the one and skips nodes by the other. If no node passes the filter, the iterator starts out
// done and the status is still kSuccess.
MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* status)
    : m_walk(std::make_unique<DagWalk>())
{
    m_walk->breadthFirst = type == kBreadthFirst;
    m_walk->filter = filter;
    const MStatus s = reset();
    if (status)
        *status = s;
}

MItDag::~MItDag() = default;

namespace {

// Null here is the walk's only end marker. Breadth-first keeps a queue of whole paths whose front
// is current; depth-first edits one path in place. The pointer refers into the walk, so fetch it
// again after a step.
const std::vector<MObject>* currentPath(const DagWalk& walk)
{
    if (walk.breadthFirst)
        return walk.waiting.empty() ? nullptr : &walk.waiting.front();
    return walk.path.empty() ? nullptr : &walk.path;
}

// One step of the walk: into the current node's children unless pruned,
// else on to the next sibling up the path.
void step(DagWalk& walk, bool pruned)
{
    if (walk.breadthFirst) {
        // Moved out before the pop, because pop_front destroys the element and the children's
        // paths are still to be built from it.
        std::vector<MObject> current = std::move(walk.waiting.front());
        walk.waiting.pop_front();
        if (pruned)
            return;
        // Each child carries its own full path, so a node under two parents is queued once for
        // each. With A at the front and children C and D, A leaves and the paths A-C and A-D join
        // the back.
        for (const MObject& c : nodeData(current.back())->children) {
            std::vector<MObject> p = current;
            p.push_back(c);
            walk.waiting.push_back(std::move(p));
        }
        return;
    }
    if (!pruned) {
        const std::vector<MObject>& children = nodeData(walk.path.back())->children;
        if (!children.empty()) {
            // levels and path stay the same length: for each depth, levels holds the sibling list
            // and the index in it of the node that path has there.
            walk.levels.emplace_back(children, 0);
            walk.path.push_back(children.front());
            return;
        }
    }
    // With roots A and B and A's children C and D: from C the index moves to D; from D the list is
    // used up, so one level is popped and the root list moves on to B; after B both stacks are
    // empty, which ends the walk.
    while (!walk.levels.empty()) {
        // Bound by reference so that ++at advances the stored index. Neither name may be used
        // after the pop_back below.
        auto& [list, at] = walk.levels.back();
        if (at + 1 < list.size()) {
            walk.path.back() = list[++at];
            return;
        }
        walk.levels.pop_back();
        walk.path.pop_back();
    }
}

// On past the paths whose node the filter leaves out.
void skipFiltered(DagWalk& walk)
{
    // A node left out by the filter is still stepped into, so matches beneath it are found; only
    // prune() cuts off a subtree. kInvalid stands for no filter.
    for (const std::vector<MObject>* p = currentPath(walk); p && walk.filter != MFn::kInvalid
         && !p->back().hasFn(walk.filter);
         p = currentPath(walk))
        step(walk, false);
}

} // namespace

MStatus MItDag::reset()
{
    DagWalk& walk = *m_walk;
    walk.path.clear();
    walk.levels.clear();
    walk.waiting.clear();
    walk.pruned = false;
    Scene& s = scene();
    // Held to the end of the function, since skipFiltered also reads node data.
    Lock lock(s.mutex);
    std::vector<MObject> roots;
    for (const MObject& n : s.nodes)
        if (nodeData(n)->type->dag && nodeData(n)->parents.empty())
            roots.push_back(n);
    if (walk.breadthFirst) {
        for (const MObject& r : roots)
            walk.waiting.push_back({r});
    } else if (!roots.empty()) {
        // The first root is copied into path before roots is moved into levels; the other way
        // round, front() would read an emptied vector.
        walk.path.push_back(roots.front());
        walk.levels.emplace_back(std::move(roots), 0);
    }
    skipFiltered(walk);
    return MS::kSuccess;
}

bool MItDag::isDone(MStatus* status) const
{
    return answer(status, MS::kSuccess, currentPath(*m_walk) == nullptr);
}

MStatus MItDag::next()
{
    DagWalk& walk = *m_walk;
    if (!currentPath(walk))
        return MS::kFailure;
    Lock lock(scene().mutex);
    // The prune request counts for one step only, so it is cleared before moving on. The filter
    // skipping that follows always descends.
    const bool pruned = walk.pruned;
    walk.pruned = false;
    step(walk, pruned);
    skipFiltered(walk);
    return MS::kSuccess;
}

MObject MItDag::currentItem(MStatus* status)
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, p->back());
}

MObject MItDag::item(MStatus* status) { return currentItem(status); }

MStatus MItDag::getPath(MDagPath& path) const
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return MS::kFailure;
    // Replaces the caller's path with the nodes from the root down to the current one. At the end
    // of the walk the caller's path is left untouched.
    Access::nodes(path) = *p;
    return MS::kSuccess;
}

MString MItDag::fullPathName(MStatus* status) const
{
    MDagPath path;
    const MStatus s = getPath(path);
    return answer(status, s, s ? path.fullPathName() : MString());
}

// Counts the nodes on the current path, so a root has depth 1 and its child depth 2.
unsigned int MItDag::depth(MStatus* status) const
{
    const std::vector<MObject>* p = currentPath(*m_walk);
    if (!p)
        return answer(status, MS::kFailure, 0u);
    return answer(status, MS::kSuccess, static_cast<unsigned int>(p->size()));
}

// Nothing moves yet: the current item stays, and the next call to next() goes past its children.
// reset() drops the request.
MStatus MItDag::prune()
{
    if (!currentPath(*m_walk))
        return MS::kFailure;
    m_walk->pruned = true;
    return MS::kSuccess;
}

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status)
{
    const MStatus s = reset(filter);
    if (status)
        *status = s;
}

// Takes a snapshot of the matching nodes under the lock. Later steps only index into it, so a node
// added to the scene afterwards shows up after another reset.
MStatus MItDependencyNodes::reset(MFn::Type filter)
{
    m_nodes.clear();
    m_index = 0;
    Scene& s = scene();
    Lock lock(s.mutex);
    for (const MObject& n : s.nodes)
        if (filter == MFn::kInvalid || n.hasFn(filter))
            m_nodes.push_back(n);
    return MS::kSuccess;
}

bool MItDependencyNodes::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_index >= m_nodes.size()); }

MStatus MItDependencyNodes::next()
{
    if (m_index >= m_nodes.size())
        return MS::kFailure;
    ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* status) const
{
    if (m_index >= m_nodes.size())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_nodes[m_index]);
}

MObject MItDependencyNodes::item(MStatus* status) const { return thisNode(status); }

namespace {

// The nodes reached from the root over connections, each once, in walk order.
std::vector<MObject> walkGraph(const MObject& root, const MPlug* rootPlug, MFn::Type filter,
    MItDependencyGraph::Direction direction, MItDependencyGraph::Traversal traversal)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    const bool down = direction == MItDependencyGraph::kDownstream;
    auto neighbours = [&](const MObject& node, bool fromRootPlug) {
        std::vector<MObject> out;
        for (const Connection& c : connectionsTouching(node)) {
            const MPlug& near = down ? c.source : c.destination;
            const MPlug& far = down ? c.destination : c.source;
            // Keeps the connections that leave this node in the chosen direction: downstream it
            // must be the source, upstream the destination.
            if (near.node() != node)
                continue;
            // A root plug narrows the first hop only. Nodes found later follow their connections
            // from any plug.
            if (fromRootPlug && rootPlug && !(near == *rootPlug))
                continue;
            out.push_back(far.node());
        }
        return out;
    };
    std::vector<MObject> order;
    // Nodes are marked when found, not when taken from pending, so a node reached by two routes is
    // listed once and a cycle ends. The root is marked at the start, so a loop back to it does not
    // expand it again.
    std::set<const Record*> visited{Access::record(root)};
    std::deque<std::pair<MObject, bool>> pending{{root, true}};
    std::vector<MObject> seen{root};
    while (!pending.empty()) {
        // Copied by value, because the pop that follows destroys the entry in pending.
        auto [node, first] = traversal == MItDependencyGraph::kBreadthFirst ? pending.front() : pending.back();
        if (traversal == MItDependencyGraph::kBreadthFirst)
            pending.pop_front();
        else
            pending.pop_back();
        std::vector<MObject> next = neighbours(node, first);
        if (traversal == MItDependencyGraph::kDepthFirst)
            std::reverse(next.begin(), next.end());
        for (const MObject& n : next) {
            if (!visited.insert(Access::record(n)).second)
                continue;
            seen.push_back(n);
            pending.emplace_back(n, false);
        }
    }
    // The filter applies after the walk, so a rejected node still leads to those behind it: for R
    // to X to Y with only Y matching, the result is Y. The root itself is listed if it matches.
    for (const MObject& n : seen)
        if (filter == MFn::kInvalid || n.hasFn(filter))
            order.push_back(n);
    return order;
}

} // namespace

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootNode), m_filter(filter), m_direction(direction), m_traversal(traversal), m_level(level)
{
    if (status)
        *status = nodeData(rootNode) ? MS::kSuccess : MS::kInvalidParameter;
    // The whole walk happens here, and stepping then runs over m_items. An invalid root leaves the
    // list empty, so isDone() is true at once.
    if (nodeData(rootNode))
        m_items = walkGraph(rootNode, nullptr, filter, direction, traversal);
}

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
    Level level, MStatus* status)
    : m_root(rootPlug.node()), m_rootPlug(rootPlug), m_filter(filter), m_direction(direction),
      m_traversal(traversal), m_level(level)
{
    if (status)
        *status = rootPlug.isNull() ? MS::kInvalidParameter : MS::kSuccess;
    if (!rootPlug.isNull())
        m_items = walkGraph(m_root, &m_rootPlug, filter, direction, traversal);
}

// Rewinds over the list the constructor gathered; the graph is not walked again.
MStatus MItDependencyGraph::reset()
{
    m_index = 0;
    return MS::kSuccess;
}

bool MItDependencyGraph::isDone(MStatus* status) const { return answer(status, MS::kSuccess, m_index >= m_items.size()); }

MStatus MItDependencyGraph::next()
{
    if (m_index >= m_items.size())
        return MS::kFailure;
    ++m_index;
    return MS::kSuccess;
}

MObject MItDependencyGraph::currentItem(MStatus* status)
{
    if (m_index >= m_items.size())
        return answer(status, MS::kFailure, MObject());
    return answer(status, MS::kSuccess, m_items[m_index]);
}

MObject MItDependencyGraph::thisNode(MStatus* status) { return currentItem(status); }

// An iterator built from a node has a null root plug and so gets kFailure here.
MPlug MItDependencyGraph::thisPlug(MStatus* status)
{
    // The walk is kept at node level; a plug-level walk answers its root plug.
    return answer(status, m_rootPlug.isNull() ? MS::kFailure : MS::kSuccess, m_rootPlug);
}

MObject MItDependencyGraph::rootNode(MStatus* status) { return answer(status, MS::kSuccess, m_root); }
