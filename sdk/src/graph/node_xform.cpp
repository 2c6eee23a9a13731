// The transform hierarchy of a node: its children (the nodes listed in the
// "children" arrays of transform nodes), its place in a parent, parenting and
// unparenting, and the instance-path queries that start at the node.

#include <ox/log.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/path.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

const String& childrenName()
{
    static const String name("children");
    return name;
}

bool isXform(const Node* node)
{
    static const String type("xform");
    return node && node->isTypeOf(type);
}

Node* storedNode(Input* input)
{
    interfaces::INode* value = nullptr;
    if (!input || input->valueType() != AttrType::Node || !input->asNode(&value, false, nullptr))
        return nullptr;
    return static_cast<Node*>(value);
}

// Appends the nodes listed below children (level levels under the start) to
// list, each once, descending into transform nodes while depth allows (a
// negative depth has no limit). ancestors holds the transform nodes on the
// way down, so that a hierarchy that loops back on itself ends the descent.
void collectChildren(Input* children, i64 level, i64 depth, ds::Vector<Node*>& list,
                     ds::Vector<Node*>& ancestors)
{
    if (depth >= 0 && depth < level)
        return;
    if (!children || children->nameRef().compareNoCase(childrenName()) != 0 ||
        !children->isArray(AttrType::Node))
        return;
    for (u64 i = 0; i < children->inputCount(); ++i) {
        Node* child = storedNode(static_cast<const Input*>(children)->input(i));
        if (!child)
            continue;
        if (ancestors.contains(child)) {
            logError("Transform cycle: '%s' node '%s' is listed below itself.", child->m_type.buf(),
                     child->m_name.buf());
            continue;
        }
        if (!list.contains(child))
            list.push_back(child);
        if (isXform(child)) {
            ancestors.push_back(child);
            collectChildren(child->input(childrenName()), level + 1, depth, list, ancestors);
            ancestors.pop_back();
        }
    }
}

} // namespace

NodeIterator* Node::children(i64 depth)
{
    ds::Vector<Node*> list;
    if (isXform(this)) {
        ds::Vector<Node*> ancestors;
        ancestors.push_back(this);
        collectChildren(findNamedInput(childrenName(), true), 0, depth, list, ancestors);
    }
    return NodeIterator::fromList(list, false, false);
}

i64 Node::indexIn(Node* parent) const
{
    if (!parent)
        return -5;
    Input* children = parent->findNamedInput(childrenName(), false);
    if (!children)
        return -4;
    if (children->valueType() != AttrType::Array)
        return -3;
    if (!children->isArray(AttrType::Node))
        return -2;
    for (u64 i = 0; i < children->inputCount(); ++i)
        if (storedNode(static_cast<const Input*>(children)->input(i)) == this)
            return static_cast<i64>(i);
    return -1;
}

bool Node::parentTo(Node* parent)
{
    if (indexIn(parent) != -1)
        return false;
    Input* element = parent->findNamedInput(childrenName(), false)->appendElement();
    return element && element->setNode(this);
}

bool Node::unparentFrom(Node* parent)
{
    const i64 index = indexIn(parent);
    if (index < 0)
        return false;
    Input* children = parent->findNamedInput(childrenName(), false);
    Input* element = static_cast<const Input*>(children)->input(static_cast<u64>(index));
    return element && element->setNode(nullptr);
}

PathIterator* Node::paths(StringVector types, bool visibleOnly)
{
    return new PathIterator(this, std::move(types), visibleOnly, false);
}

PathIterator* Node::paths(String type, bool visibleOnly)
{
    return paths(type.isEmpty() ? StringVector() : StringVector{type}, visibleOnly);
}

PathIterator* Node::pathsTo(String nodeName, bool visibleOnly)
{
    Node* target = m_scene ? m_scene->lookupNode(nodeName) : nullptr;
    return target ? pathsTo(target, visibleOnly) : nullptr;
}

PathIterator* Node::pathsTo(Node* target, bool visibleOnly)
{
    return target ? new PathIterator(this, target, visibleOnly, false) : nullptr;
}

Path* Node::firstPathTo(String nodeName, bool visibleOnly)
{
    Node* target = m_scene ? m_scene->lookupNode(nodeName) : nullptr;
    return target ? firstPathTo(target, visibleOnly) : nullptr;
}

Path* Node::firstPathTo(Node* target, bool visibleOnly)
{
    if (!target)
        return nullptr;
    PathIterator* walk = new PathIterator(this, target, visibleOnly, true);
    Path* found = walk->first();
    if (found)
        found->incRef();
    walk->decRef();
    return found;
}

} // namespace ox::tovra_sdk::impl

