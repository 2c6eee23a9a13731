// Node removal and restoration, and the redirection of references from one node
// to another.
//
// A removed node is not destroyed: it waits in the removed-node store, whole
// but with its inputs cleared, so that undo can bring back the very same object
// (handles held elsewhere stay valid). Every cut made on the way out goes
// through the inputs' ordinary operations, so undo restores the connections and
// node values from the same undo group.

#include <vector>

#include <ox/log.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace {

// The undo actions prefix the names they pass with a marker; the name itself
// follows it.
String stripUndoMarkers(const String& name)
{
    return name.removeFirst(undoAddMarker())
        .removeFirst(redoAddMarker())
        .removeFirst(undoRemoveMarker())
        .removeFirst(redoRemoveMarker());
}

// Disconnects every input fed by an output of node.
void cutOutputConnections(impl::Node* node)
{
    for (u64 i = 0; i < node->outputCount(); ++i) {
        impl::Output* out = node->output(i);
        if (!out)
            continue;
        while (out->inputCount() > 0) {
            const u64 before = out->inputCount();
            interfaces::IInput* in = out->input(0);
            if (in)
                in->disconnect();
            if (out->inputCount() >= before && in)
                out->disconnect(in);
            // Never spin on an input that refuses to let go.
            if (out->inputCount() >= before)
                break;
        }
    }
}

// The removal proper of a live, removable node (steps after the checks).
void removeLive(Scene& scene, impl::Node* node)
{
    // The node list's reference moves to the store halfway through; this one
    // keeps the node whole until the end whatever observers do.
    const tovra_sdk::Node keep(node);
    const String name = node->m_name;

    scene.pushEventGroup();
    scene.pushUndoGroup();

    cutOutputConnections(node);
    for (u64 i = 0; i < node->inputCount(); ++i)
        cutInputTree(node->input(i));
    const ds::Vector<impl::Node*> others = scene.nodeList;
    for (impl::Node* other : others) {
        if (other == node)
            continue;
        for (u64 i = 0; i < other->inputCount(); ++i)
            clearNodeReferences(other->input(i), node);
    }

    scene.removedNodesSlot(name).push_back(node);
    // Only this node's own entry goes: another node may hold the name in the
    // index (a file can repeat a name), and it must stay findable.
    if (impl::Node** indexed = scene.nodesByName.find(name); indexed && *indexed == node)
        scene.nodesByName.remove(name);
    scene.nodeList.erase(node);

    scene.markChanged();
    if (!scene.isQuiet()) {
        if (scene.undoEnabled())
            scene.undoStack.recordNodeRemoved(node);
        scene.notifyNodeRemoved(node);
    }
    // Empty texts: the group keeps those of the recorded removal.
    scene.popChangeGroups(String(), String());
    node->notifyRemoved();
}

// Whether node may go, logging the refusal.
bool removable(Scene& scene, impl::Node* node)
{
    if (scene.canRemoveNode(tovra_sdk::Node(node)))
        return true;
    ox::logWarning("Cannot remove node %s.", node->m_name.buf());
    return false;
}

void redirectInput(impl::Input* input, impl::Node* from, impl::Node* to)
{
    if (!input)
        return;
    if (input->isNode() && nodeValue(input) == from) {
        input->setNode(to);
    } else if (input->isArray(AttrType::Null) || input->isObject()) {
        for (u64 i = 0; i < input->inputCount(); ++i)
            redirectInput(input->input(i), from, to);
    }
    impl::Output* fed = input->connectedOutput();
    if (fed && fed->ownerNode() == from) {
        const String outputName = fed->nameRef();
        if (to && to->hasOutput(outputName))
            input->connect(to->output(outputName));
        else
            input->disconnect();
    }
}

} // namespace

bool Scene::removeNode(const String& name)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* node = lookupNode(stripUndoMarkers(name));
    if (!node || !nodeList.contains(node))
        return false;
    if (!removable(*this, node))
        return false;
    removeLive(*this, node);
    return true;
}

bool Scene::removeNode(tovra_sdk::Node handle)
{
    impl::Node* node = nodeOf(handle);
    if (!node)
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    // The node itself, not whatever node of this scene shares its name: a node
    // of another scene, or one already removed whose name was taken again,
    // must not cost an unrelated node its place.
    if (node->m_scene != this || !nodeList.contains(node))
        return false;
    if (!removable(*this, node))
        return false;
    removeLive(*this, node);
    return true;
}

tovra_sdk::Node Scene::restoreNode(const String& marked)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    const String name = stripUndoMarkers(marked);
    ds::Vector<impl::Node*>* stored = removedNodes.find(name);
    if (!stored || stored->empty() || !stored->back())
        return {};
    // The store's reference moves back to the node list.
    impl::Node* node = stored->back();
    stored->pop_back();
    node->setDirty(true);
    nodesByName.set(name, node);
    nodeList.push_back(node);
    notifyNodeAdded(node);
    return tovra_sdk::Node(node);
}

namespace {

// Removes the selected nodes, each after the selected nodes it refers to, as
// one undo step; returns the names removed.
StringVector removeSelection(Scene& scene, const ds::Vector<impl::Node*>& selected)
{
    StringVector removed;
    if (selected.empty())
        return removed;
    const tovra_sdk::NodeVector ordered =
        tovra_sdk::NodeVector::adopt(NodeIterator::fromList(selected, true, false));

    scene.pushEventGroup();
    scene.pushUndoGroup();
    for (const tovra_sdk::Node& h : ordered) {
        impl::Node* node = static_cast<impl::Node*>(const_cast<interfaces::INode*>(h.impl()));
        if (!selected.contains(node))
            continue;
        const String name = node->m_name;
        if (scene.removeNode(tovra_sdk::Node(node)))
            removed.push_back(name);
    }
    const u64 count = removed.size();
    const char* plural = count == 1 ? "" : "s";
    scene.popChangeGroups(String::format("Remove %llu node%s", static_cast<unsigned long long>(count), plural),
                          String::format("Restore %llu node%s", static_cast<unsigned long long>(count), plural));
    return removed;
}

} // namespace

StringVector Scene::removeNodes(const StringVector& names)
{
    ds::Vector<impl::Node*> selected;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesMutex);
        for (impl::Node* node : nodeList)
            if (names.contains(node->m_name, false))
                selected.push_back(node);
    }
    return removeSelection(*this, selected);
}

StringVector Scene::removeNodes(const String& type)
{
    ds::Vector<impl::Node*> selected;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesMutex);
        for (impl::Node* node : nodeList)
            if (node->isTypeOf(type))
                selected.push_back(node);
    }
    return removeSelection(*this, selected);
}

void Scene::visitRemovedNodes(const std::function<void(impl::Node*)>& f)
{
    std::vector<ds::Vector<impl::Node*>> copies;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesMutex);
        removedNodes.forEach([&copies](const String&, ds::Vector<impl::Node*>& list) { copies.push_back(list); });
    }
    for (const ds::Vector<impl::Node*>& list : copies)
        for (impl::Node* node : list)
            f(node);
}

void redirectReferences(const ds::Vector<impl::Node*>& nodes, impl::Node* from, impl::Node* to)
{
    if (!from)
        return;
    for (impl::Node* node : nodes) {
        if (!node || node == from)
            continue;
        for (u64 i = 0; i < node->inputCount(); ++i)
            redirectInput(node->input(i), from, to);
    }
}

} // namespace ox::tovra_sdk::impl
