#pragma once
// impl::PendingLinks: the node references and connections a scene reader makes
// once the whole file is read, with their cycle checks answered together.
//
// Each link made through Input::setNode or Input::connect is refused when it
// would close a cycle, and the plain check walks everything upstream of the
// new link's source: done once per link while a file's links are made, a long
// chain costs the square of its length or more. Here the links are declared
// first; the strongly connected components of the scene's graph with all of
// them added are found in one walk, and a link whose ends lie in different
// components (every link of an acyclic file) cannot close a cycle, whatever
// else has been linked. Only a link within one component is checked by a
// walk, and that walk stays inside the component: any path back to the
// link's source lies in it.
//
// The answers stay exact when something else links nodes meanwhile (a node
// type's changed procedure, say): the scene counts links made and nodes added
// or removed outside a batch, and a changed count rebuilds the components.

#include <unordered_map>
#include <utility>
#include <vector>

#include <ox/types.h>

namespace ox::tovra_sdk::impl {

class Input;
class Node;
class Scene;

class PendingLinks {
public:
    explicit PendingLinks(Scene* scene) : m_scene(scene) {}

    PendingLinks(const PendingLinks&) = delete;
    PendingLinks& operator=(const PendingLinks&) = delete;

    // dependent will come to depend on dependency: one of its inputs will hold
    // dependency, or be connected to one of its outputs. Null ends are ignored.
    void add(Node* dependent, Node* dependency);

    // Whether making dependent depend on dependency now would close a cycle
    // through the scene's links as they are now, the answer of
    // dependency->dependsOn(dependent). Fast for a link added before; any
    // other is answered by that walk.
    bool closesCycle(Node* dependent, Node* dependency);

private:
    static constexpr u32 kNone = ~u32(0);

    // Numbers every node reachable upstream from an added link's ends and
    // finds the components of that graph, added links included.
    void build();
    u32 idOf(const Node* node) const;
    // Whether target is reached from start's dependencies through nodes of
    // component alone; false with *unknown set when a node met has no number.
    bool reachesWithin(Node* start, const Node* target, u32 component, bool* unknown);

    Scene* m_scene;
    std::vector<std::pair<Node*, Node*>> m_links;
    bool m_built = false;
    u64 m_seenChanges = 0;
    std::unordered_map<const Node*, u32> m_ids;
    std::vector<u32> m_component; // by node number
    // Walk marks by node number: equal to m_walk when visited in this walk.
    std::vector<u32> m_visited;
    u32 m_walk = 0;
};

} // namespace ox::tovra_sdk::impl
