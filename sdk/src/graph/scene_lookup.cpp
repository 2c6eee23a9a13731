// Lookups and listings of a scene's nodes.

#include <ox/log.h>

#include "attributes/input.h"
#include "attributes/input_path.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/path.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

// Answers questions about a scene's nodes by name, by type and by instance path. Name queries meet
// in lookupNode(), which reads the name index under nodesMutex and, during a rename batch, first
// translates the name. Listings read the node list or the name index under the same mutex, and
// path queries are passed on to the world node. Results leave as handles or string lists. The
// mutex is recursive, so a method that already holds it may call these.
impl::Node* Scene::lookupNode(const String& name)
{
    if (name.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    String key = name;
    // Inside a rename batch, names of nodes copied earlier lead to their copies.
    if (renaming) {
        if (const String* renamed = renames.find(name))
            key = *renamed;
    }
    impl::Node** found = nodesByName.find(key);
    return found ? *found : nullptr;
}

tovra_sdk::Node Scene::findNode(const String& name)
{
    return tovra_sdk::Node(lookupNode(name));
}

tovra_sdk::NodeVector Scene::findNodes(const StringVector& names, bool sorted, bool withDependencies)
{
    // Names that match no node are skipped, so the result can be shorter than names and positions
    // need not line up. The lock is taken for each lookup, not across the whole loop.
    ds::Vector<impl::Node*> found;
    for (const String& name : names)
        if (impl::Node* node = lookupNode(name))
            found.push_back(node);
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromList(found, sorted, withDependencies));
}

// The first part of the path picks the node; the node then receives the whole path, its own name
// included. An empty path or an unknown node gives an empty handle.
tovra_sdk::Input Scene::parseInputPath(const String& path)
{
    const ParsedInputPath parts = splitInputPath(path);
    if (parts.empty())
        return {};
    impl::Node* node = lookupNode(parts[0].name);
    if (!node)
        return {};
    return tovra_sdk::Input(node->parseInputPath(path));
}

StringVector Scene::nodeNames(const StringVector& types)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    StringVector names;
    // The list runs in the order nodes were added, since createNode() appends to it. An empty
    // types list lets every node through.
    for (impl::Node* node : nodeList)
        if (types.empty() || node->isTypeOf(types))
            names.push_back(node->m_name);
    return names;
}

StringVector Scene::nodeNames(const String& type)
{
    // An empty type must become an empty list, which means no filter. A list holding one empty
    // string would instead ask for a type with that name.
    return nodeNames(type.isEmpty() ? StringVector() : StringVector{type});
}

tovra_sdk::NodeVector Scene::nodes(const StringVector& types, bool sorted)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    // The iterator is built from the name index, not from nodeList, so the lock has to cover its
    // construction.
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromNameIndex(nodesByName, types, sorted));
}

tovra_sdk::NodeVector Scene::nodes(const String& type, bool sorted)
{
    return nodes(type.isEmpty() ? StringVector() : StringVector{type}, sorted);
}

// Instance paths are answered by the world node; without one every path
// query is empty. The walks read the hierarchy under the node mutex.
tovra_sdk::PathVector Scene::paths(const StringVector& types, bool visibleOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* root = nodeOf(world(false));
    return root ? tovra_sdk::PathVector::adopt(root->paths(types, visibleOnly)) : tovra_sdk::PathVector();
}

tovra_sdk::PathVector Scene::paths(const String& type, bool visibleOnly)
{
    return paths(type.isEmpty() ? StringVector() : StringVector{type}, visibleOnly);
}

tovra_sdk::PathVector Scene::pathsTo(const String& name, bool visibleOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* root = nodeOf(world(false));
    return root ? tovra_sdk::PathVector::adopt(root->pathsTo(name, visibleOnly)) : tovra_sdk::PathVector();
}

tovra_sdk::PathVector Scene::pathsTo(tovra_sdk::Node node, bool visibleOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* root = nodeOf(world(false));
    return root ? tovra_sdk::PathVector::adopt(root->pathsTo(nodeOf(node), visibleOnly)) : tovra_sdk::PathVector();
}

tovra_sdk::Path Scene::firstPathTo(const String& name, bool visibleOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* root = nodeOf(world(false));
    return root ? tovra_sdk::Path::adopt(root->firstPathTo(name, visibleOnly)) : tovra_sdk::Path();
}

tovra_sdk::Path Scene::firstPathTo(tovra_sdk::Node node, bool visibleOnly)
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    impl::Node* root = nodeOf(world(false));
    return root ? tovra_sdk::Path::adopt(root->firstPathTo(nodeOf(node), visibleOnly)) : tovra_sdk::Path();
}

} // namespace ox::tovra_sdk::impl
