// impl::PendingLinks: components over the scene's links and the links a
// reader is about to make (Tarjan's algorithm, on an explicit stack so a long
// chain cannot exhaust the call stack), and the walk within one component.

#include "graph/pending_links.h"

#include <algorithm>

#include "graph/node.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

void PendingLinks::add(Node* dependent, Node* dependency)
{
    if (dependent && dependency) {
        m_links.emplace_back(dependent, dependency);
        m_built = false;
    }
}

u32 PendingLinks::idOf(const Node* node) const
{
    const auto found = m_ids.find(node);
    return found == m_ids.end() ? kNone : found->second;
}

void PendingLinks::build()
{
    m_seenChanges = m_scene ? m_scene->linkChanges.load(std::memory_order_relaxed) : 0;
    m_built = true;
    m_ids.clear();
    std::vector<Node*> nodes;
    auto number = [this, &nodes](Node* node) {
        const auto [it, added] = m_ids.emplace(node, static_cast<u32>(nodes.size()));
        if (added)
            nodes.push_back(node);
        return it->second;
    };

    // The added links by the number of their dependent end; the ends are
    // numbered first, so every dependent's number is below their count.
    std::vector<std::pair<u32, Node*>> added;
    added.reserve(m_links.size());
    for (const auto& [dependent, dependency] : m_links) {
        added.emplace_back(number(dependent), dependency);
        number(dependency);
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Successors of every node, in number order (compressed rows): its links
    // in the scene and the added ones. Nodes met on the way get the next numbers.
    std::vector<u64> first{0};
    std::vector<u32> successors;
    std::vector<Node*> deps;
    std::vector<Input*> scratch;
    u64 nextAdded = 0;
    for (u64 v = 0; v < nodes.size(); ++v) {
        Node::directDependencies(nodes[v], deps, scratch);
        for (Node* dep : deps)
            if (dep)
                successors.push_back(number(dep));
        for (; nextAdded < added.size() && added[nextAdded].first == v; ++nextAdded)
            successors.push_back(number(added[nextAdded].second));
        first.push_back(successors.size());
    }

    // Tarjan: a component is complete when the walk leaves its root.
    const u64 count = nodes.size();
    m_component.assign(count, kNone);
    std::vector<u32> order(count, kNone), low(count, 0);
    std::vector<u8> onStack(count, 0);
    std::vector<u32> open;
    struct Frame {
        u32 node;
        u64 next;
    };
    std::vector<Frame> walk;
    u32 visited = 0, components = 0;
    for (u32 root = 0; root < count; ++root) {
        if (order[root] != kNone)
            continue;
        auto enter = [&](u32 v) {
            order[v] = low[v] = visited++;
            open.push_back(v);
            onStack[v] = 1;
            walk.push_back({v, first[v]});
        };
        enter(root);
        while (!walk.empty()) {
            Frame& top = walk.back();
            const u32 v = top.node;
            if (top.next < first[v + 1]) {
                const u32 w = successors[top.next++];
                if (order[w] == kNone)
                    enter(w); // top is not used past this point
                else if (onStack[w])
                    low[v] = std::min(low[v], order[w]);
                continue;
            }
            walk.pop_back();
            if (!walk.empty())
                low[walk.back().node] = std::min(low[walk.back().node], low[v]);
            if (low[v] == order[v]) {
                u32 w;
                do {
                    w = open.back();
                    open.pop_back();
                    onStack[w] = 0;
                    m_component[w] = components;
                } while (w != v);
                ++components;
            }
        }
    }
    m_visited.assign(count, 0);
    m_walk = 0;
}

bool PendingLinks::reachesWithin(Node* start, const Node* target, u32 component, bool* unknown)
{
    if (++m_walk == 0) {
        std::fill(m_visited.begin(), m_visited.end(), 0);
        m_walk = 1;
    }
    std::vector<Node*> stack{start};
    std::vector<Node*> deps;
    std::vector<Input*> scratch;
    m_visited[idOf(start)] = m_walk;
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        Node::directDependencies(node, deps, scratch);
        for (Node* dep : deps) {
            if (!dep)
                continue;
            if (dep == target)
                return true;
            const u32 id = idOf(dep);
            if (id == kNone) {
                *unknown = true;
                return false;
            }
            if (m_component[id] == component && m_visited[id] != m_walk) {
                m_visited[id] = m_walk;
                stack.push_back(dep);
            }
        }
    }
    return false;
}

bool PendingLinks::closesCycle(Node* dependent, Node* dependency)
{
    if (!dependent || !dependency || dependent == dependency)
        return false;
    if (!m_built || (m_scene && m_scene->linkChanges.load(std::memory_order_relaxed) != m_seenChanges))
        build();
    const u32 from = idOf(dependent);
    const u32 to = idOf(dependency);
    if (from == kNone || to == kNone)
        return dependency->dependsOn(dependent);
    if (m_component[from] != m_component[to])
        return false;
    bool unknown = false;
    const bool found = reachesWithin(dependency, dependent, m_component[from], &unknown);
    return unknown ? dependency->dependsOn(dependent) : found;
}

} // namespace ox::tovra_sdk::impl
