// Lookups and listings of a scene's nodes, and the well-known nodes of the
// render state (global -> states[currentState] -> state -> world / settings).

#include <unordered_set>

#include <ox/log.h>

#include "input.h"
#include "input_path.h"
#include "node.h"
#include "node_iterator.h"
#include "scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Steps from a public handle to the implementation node. The result is borrowed: callers here
// often let the temporary handle die at once and rely on the scene's own reference to keep the
// node alive.
impl::Node* nodeOf(const tovra_sdk::Node& node)
{
    return static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl()));
}

// A null input is accepted, so callers can pass on the result of an input lookup untested. A
// failed asNode and an input that holds no node both come out as null.
impl::Node* nodeValue(impl::Input* input)
{
    interfaces::INode* value = nullptr;
    if (!input || !input->asNode(&value, false, nullptr))
        return nullptr;
    return static_cast<impl::Node*>(value);
}

// The node held by a node-valued input of node, or null when there is no such input.
impl::Node* linkedNode(impl::Node* node, const char* inputName)
{
    // The input is tested for first, so findNamedInput is called only with a name the node has.
    if (!node || !node->hasInput(String(inputName), AttrType::Null))
        return nullptr;
    return nodeValue(node->findNamedInput(String(inputName), false));
}

tovra_sdk::NodeVector listOf(const ds::Vector<impl::Node*>& nodes)
{
    // The two false flags are sorted and withDependencies, as in findNodes: the list goes out as
    // it was collected.
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromList(nodes, false, false));
}

} // namespace

// The base of the lookups by name in this file. It returns null for an empty or unknown name and
// logs nothing, so callers decide whether a miss is an error.
impl::Node* Scene::lookupNode(const String& name)
{
    if (name.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    // The key is a copy because a rename batch may replace it. If renames maps "box" to "box1", a
    // lookup of "box" searches for "box1". Only one step is followed: the new name is not looked
    // up in renames again.
    String key = name;
    // Inside a rename batch, names of nodes copied earlier lead to their copies.
    if (renaming) {
        if (const String* renamed = renames.find(name))
            key = *renamed;
    }
    impl::Node** found = nodesByName.find(key);
    // find gives a pointer to the slot in the index, so the node pointer is read out of it while
    // the lock is still held.
    return found ? *found : nullptr;
}

tovra_sdk::Node Scene::findNode(const String& name)
{
    return tovra_sdk::Node(lookupNode(name));
}

tovra_sdk::NodeVector Scene::findNodes(const StringVector& names, bool sorted, bool withDependencies)
{
    ds::Vector<impl::Node*> found;
    // Unknown names are skipped, so the result can be shorter than names, and positions in the two
    // need not match.
    for (const String& name : names)
        if (impl::Node* node = lookupNode(name))
            found.push_back(node);
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromList(found, sorted, withDependencies));
}

tovra_sdk::Input Scene::parseInputPath(const String& path)
{
    const ParsedInputPath parts = splitInputPath(path);
    if (parts.empty())
        return {};
    // Only the first part of the path is resolved here, as the node's name. The node then gets the
    // whole path, including its own name, not the remainder.
    impl::Node* node = lookupNode(parts[0].name);
    if (!node)
        return {};
    return tovra_sdk::Input(node->parseInputPath(path));
}

StringVector Scene::nodeNames(const StringVector& types)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    StringVector names;
    for (impl::Node* node : nodeList)
        if (types.empty() || node->isTypeOf(types))
            names.push_back(node->m_name);
    return names;
}

StringVector Scene::nodeNames(const String& type)
{
    // An empty type becomes an empty list, which means no filter. A list holding one empty string
    // would instead ask for nodes of a type with no name.
    return nodeNames(type.isEmpty() ? StringVector() : StringVector{type});
}

tovra_sdk::NodeVector Scene::nodes(const StringVector& types, bool sorted)
{
    // Held while the iterator is built, so the name index cannot change under it.
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromNameIndex(nodesByName, types, sorted));
}

tovra_sdk::NodeVector Scene::nodes(const String& type, bool sorted)
{
    return nodes(type.isEmpty() ? StringVector() : StringVector{type}, sorted);
}

// Instance paths are answered by the world node once they exist; until then
// every path query is empty.
tovra_sdk::PathVector Scene::paths(const StringVector&, bool)
{
    return {};
}

tovra_sdk::PathVector Scene::paths(const String&, bool)
{
    return {};
}

tovra_sdk::PathVector Scene::pathsTo(const String&, bool)
{
    return {};
}

tovra_sdk::PathVector Scene::pathsTo(tovra_sdk::Node, bool)
{
    return {};
}

tovra_sdk::Path Scene::firstPathTo(const String&, bool)
{
    return {};
}

tovra_sdk::Path Scene::firstPathTo(tovra_sdk::Node, bool)
{
    return {};
}

// ---- well-known nodes -----------------------------------------------------

tovra_sdk::Node Scene::global(bool create)
{
    tovra_sdk::Node node = findNode("global");
    // Looks before it creates, so repeated calls with create set return the same node.
    if (!node && create)
        node = createNode("global", "global", String());
    return node;
}

// Finds the current state through the global node's states array, and falls back to a node named
// "state" when there is no such array of nodes. With create set, a missing global node and a
// missing state are both made on the way.
tovra_sdk::Node Scene::state(bool create)
{
    impl::Node* root = nodeOf(global(create));
    if (!root)
        return {};
    impl::Input* states = root->hasInput(String("states"), AttrType::Array)
                              ? root->findNamedInput(String("states"), false)
                              : nullptr;
    if (states && states->isArray(AttrType::Node)) {
        // Stays 0 when there is no currentState input. In the range test below, the comparison
        // must come before the subtraction: these are unsigned numbers, and index 1 with 3 states
        // would wrap to a huge difference.
        u64 index = 0;
        if (root->hasInput(String("currentState"), AttrType::Null))
            root->findNamedInput(String("currentState"), false)->asUInt(&index, false, nullptr);
        // The array always reaches the current index; a corrupt index must not
        // turn into an unbounded allocation.
        if (index >= states->inputCount() && index - states->inputCount() >= kMaxArrayGrowth) {
            ox::logError("State index %llu is out of range (%llu states).", static_cast<unsigned long long>(index),
                         static_cast<unsigned long long>(states->inputCount()));
            return {};
        }
        // With index 2 and one state, two elements are appended. This happens even when create is
        // false; only the state node itself depends on that flag.
        while (index >= states->inputCount())
            states->appendElement();
        impl::Input* element = states->input(index);
        tovra_sdk::Node st(nodeValue(element));
        if (!st && create) {
            st = createNode("state", String(), String());
            // Storing the new node in its slot lets the next call find it instead of making
            // another.
            if (st && element)
                element->setNode(nodeOf(st));
        }
        return st;
    }
    tovra_sdk::Node st = findNode("state");
    if (!st) {
        ox::logError("Invalid core node defs: there is no global[\"states\"] array.");
        if (create)
            st = createNode("state", String(), String());
    }
    return st;
}

namespace {

// The node in the state's input inputName, made from type (named name) when
// missing and create is set.
tovra_sdk::Node stateLink(Scene* scene, bool create, const char* inputName, const char* type, const char* name)
{
    // create is passed down, so asking for a missing world or settings node can also make the
    // state and global nodes.
    impl::Node* st = nodeOf(scene->state(create));
    if (!st)
        return {};
    tovra_sdk::Node linked(linkedNode(st, inputName));
    if (!linked && create) {
        linked = scene->createNode(type, String(name), String());
        // The new node is written to the state's input, where linkedNode finds it next time.
        if (linked)
            if (impl::Input* in = st->input(String(inputName)))
                in->setNode(nodeOf(linked));
    }
    return linked;
}

} // namespace

tovra_sdk::Node Scene::world(bool create)
{
    return stateLink(this, create, "world", "xform", "world");
}

tovra_sdk::Node Scene::settings(bool create)
{
    return stateLink(this, create, "settings", "settings", "");
}

tovra_sdk::NodeVector Scene::stateDependencies(const StringVector& types, bool sorted)
{
    ds::Vector<impl::Node*> kept;
    impl::Node* st = nodeOf(state(false));
    // Without a state the result is empty, even when global nodes were asked for.
    if (!st)
        return listOf(kept);
    tovra_sdk::NodeVector deps = tovra_sdk::NodeVector::adopt(st->dependencies(false, sorted));
    for (tovra_sdk::Node n = deps.first(); n; n = deps.next())
        if (types.empty() || n.isTypeOf(types))
            kept.push_back(nodeOf(n));
    if (types.empty() || types.contains("global")) {
        impl::Node* root = nodeOf(global(true));
        // Tested first because the dependencies may already include the node; the state below gets
        // the same test.
        if (root && !kept.contains(root))
            kept.push_back(root);
    }
    if (types.empty() || types.contains("state")) {
        if (!kept.contains(st))
            kept.push_back(st);
    }
    return listOf(kept);
}

tovra_sdk::NodeVector Scene::unreferencedNodes(const StringVector& types)
{
    // Asked for with no type filter, which also brings in the global and state nodes. Filtering
    // here by types would make referenced nodes of other types look unreferenced; types is applied
    // to the candidates below instead. With no state, nothing counts as referenced.
    tovra_sdk::NodeVector deps = stateDependencies(StringVector(), false);
    std::unordered_set<impl::Node*> referenced;
    if (const auto* list = static_cast<const NodeIterator*>(deps.impl()))
        referenced.insert(list->items().begin(), list->items().end());
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    ds::Vector<impl::Node*> kept;
    for (impl::Node* node : nodeList)
        if (!referenced.count(node) && (types.empty() || node->isTypeOf(types)))
            kept.push_back(node);
    return listOf(kept);
}

} // namespace ox::tovra_sdk::impl
