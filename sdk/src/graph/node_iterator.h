#pragma once
// impl::NodeIterator: the reference-counted snapshot of nodes that scene and
// node queries return.
//
// The snapshot holds one reference on every node it lists, so a node stays
// alive while an iterator lists it, even when it leaves the scene. The order is
// decided when the iterator is made: as given, by name, or in dependency order
// (every node after the nodes its inputs refer to or are connected to).

#include <atomic>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk::impl {

class Node;
class Scene;

class NodeIterator : public interfaces::INodeIterator {
public:
    // The three ways to make an iterator; each returns it with one reference
    // for the caller.

    // The nodes of list. Sorted: in dependency order, and with
    // includeDependencies also the nodes they depend on; otherwise only the
    // list's own nodes. Unsorted: the list as given.
    static NodeIterator* fromList(const ds::Vector<Node*>& list, bool sortByDependencies,
                                  bool includeDependencies);
    // The definitions of category ("" for all of them). All definitions come
    // in list order, or dependency order when sorted; a category's come by
    // name, or in dependency order when sorted. A name that is no category
    // gives none.
    static NodeIterator* fromDefinitions(const ds::Vector<Node*>& definitions,
                                         const String& category, bool sortByDependencies);
    // The nodes of a scene's name index whose type is one of types (all for an
    // empty list), in the index's storage order, or in dependency order when
    // sorted.
    static NodeIterator* fromNameIndex(const ds::HashMap<String, Node*>& nameIndex,
                                       const StringVector& types, bool sortByDependencies);

    NodeIterator(const NodeIterator&) = delete;
    NodeIterator& operator=(const NodeIterator&) = delete;

    // IRefCounted: the count starts at 1.
    void incRef() override;
    void decRef() override;

    // INodeIterator
    u64 count() const override;
    bool contains(Node* node) const override;
    Node* first() override;
    Node* next() override;

    // The snapshot, in iteration order.
    const ds::Vector<Node*>& items() const { return m_items; }

    // The category of a definition node: the first of the nine fixed
    // categories whose type list the node matches, else "misc.".
    static String categoryOf(Node* definition);

    // nodes in dependency order, with every node reached through references
    // and connections, keeping only those whose type is one of types (all for
    // an empty list). On a cycle: an error is logged and the given nodes come
    // back in their order, restricted to types.
    static ds::Vector<Node*> dependencySort(const ds::Vector<Node*>& nodes,
                                            const StringVector& types);

protected:
    ~NodeIterator() override;

private:
    // Takes a reference on every node of items.
    explicit NodeIterator(ds::Vector<Node*> items);

    std::atomic<i32> m_refCount{1};
    ds::Vector<Node*> m_items;
    i64 m_position = -1;
};

} // namespace ox::tovra_sdk::impl
