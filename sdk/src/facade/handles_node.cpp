// The node and instance-path handles: each method forwards to one operation of
// the object's interface, and an empty handle answers with the empty result.

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "attributes/layout.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/path.h"
#include "graph/scene.h"

namespace ox::tovra_sdk {

namespace {

impl::Node* implNode(const Node& node)
{
    return static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl()));
}

// The interface's const overloads are reached through a const pointer.
const interfaces::INode* constNode(const interfaces::INode* node)
{
    return node;
}

} // namespace

// Forwarding bodies: the empty test, then one call.
#define OX_NODE_FWD(fallback, call) return m_impl ? (call) : (fallback)
#define OX_NODE_BOOL(call) return m_impl && (call)

// ---- Node: inputs -----------------------------------------------------------

i64 Node::instanceCount()
{
    return impl::Node::instanceCount();
}

Input Node::createInput(const String& name, AttrType type)
{
    OX_NODE_FWD(Input(), Input(m_impl->createInput(name, type)));
}

Input Node::createArray(const String& name, AttrType elementType)
{
    OX_NODE_FWD(Input(), Input(m_impl->createArray(name, elementType)));
}

bool Node::hasInput(const String& name, AttrType type) const
{
    OX_NODE_BOOL(m_impl->hasInput(name, type));
}

bool Node::hasInput(u64 index, AttrType type) const
{
    OX_NODE_BOOL(m_impl->hasInput(index, type));
}

u64 Node::inputCount() const
{
    OX_NODE_FWD(0, m_impl->inputCount());
}

Input Node::input(const String& name) const
{
    OX_NODE_FWD(Input(), Input(constNode(m_impl)->input(name)));
}

Input Node::input(const String& name)
{
    OX_NODE_FWD(Input(), Input(m_impl->input(name)));
}

Input Node::input(u64 index) const
{
    OX_NODE_FWD(Input(), Input(constNode(m_impl)->input(index)));
}

Input Node::input(u64 index)
{
    OX_NODE_FWD(Input(), Input(m_impl->input(index)));
}

bool Node::removeInput(const String& name)
{
    OX_NODE_BOOL(m_impl->removeInput(name));
}

bool Node::removeInput(u64 index)
{
    OX_NODE_BOOL(m_impl->removeInput(index));
}

bool Node::removeLastInput()
{
    OX_NODE_BOOL(m_impl->removeLastInput());
}

bool Node::clearInputs()
{
    OX_NODE_BOOL(m_impl->clearInputs());
}

InputVector Node::inputs() const
{
    // The count is asked on every pass: it stays right if an input goes away.
    InputVector result;
    for (u64 i = 0; m_impl && i < m_impl->inputCount(); ++i)
        result.push_back(Input(constNode(m_impl)->input(i)));
    return result;
}

OutputVector Node::outputs() const
{
    OutputVector result;
    for (u64 i = 0; m_impl && i < m_impl->outputCount(); ++i)
        result.push_back(Output(constNode(m_impl)->output(i)));
    return result;
}

// ---- Node: observers, identity and state --------------------------------------

bool Node::subscribe(NodeObserver* observer)
{
    OX_NODE_BOOL(m_impl->subscribe(observer));
}

bool Node::unsubscribe(NodeObserver* observer)
{
    OX_NODE_BOOL(m_impl->unsubscribe(observer));
}

bool Node::unsubscribeAll()
{
    OX_NODE_BOOL(m_impl->unsubscribeAll());
}

Input Node::meta() const
{
    OX_NODE_FWD(Input(), Input(m_impl->meta()));
}

Scene Node::scene() const
{
    return Scene(m_impl ? static_cast<interfaces::IScene*>(m_impl->scene()) : nullptr);
}

u64 Node::hash(const StringVector& skip) const
{
    OX_NODE_FWD(0, m_impl->hash(skip));
}

bool Node::dirty(bool deep) const
{
    OX_NODE_BOOL(m_impl->dirty(deep));
}

void Node::setDirty(bool dirty)
{
    if (m_impl)
        m_impl->setDirty(dirty);
}

String Node::type() const
{
    OX_NODE_FWD(String(), m_impl->type());
}

StringVector Node::bases() const
{
    OX_NODE_FWD(StringVector(), m_impl->bases());
}

Node Node::convertTo(const String& type)
{
    OX_NODE_FWD(Node(), Node(m_impl->convertTo(type)));
}

bool Node::isAbstract() const
{
    OX_NODE_BOOL(m_impl->isAbstract());
}

bool Node::isInternal() const
{
    OX_NODE_BOOL(m_impl->isInternal());
}

bool Node::isTypeOf(const StringVector& types) const
{
    OX_NODE_BOOL(m_impl->isTypeOf(types));
}

bool Node::isTypeOf(const String& type) const
{
    OX_NODE_BOOL(m_impl->isTypeOf(type));
}

String Node::typeDesc() const
{
    OX_NODE_FWD(String(), m_impl->typeDesc());
}

String Node::name() const
{
    OX_NODE_FWD(String(), m_impl->name());
}

String Node::label(const String& language) const
{
    OX_NODE_FWD(String(), m_impl->label(language));
}

String Node::help(const String& language) const
{
    OX_NODE_FWD(String(), m_impl->help(language));
}

Layout Node::layout() const
{
    OX_NODE_FWD(Layout(), Layout(m_impl->layout()));
}

String Node::displayName() const
{
    OX_NODE_FWD(String(), m_impl->displayName());
}

bool Node::setDisplayName(const String& text)
{
    OX_NODE_BOOL(m_impl->setDisplayName(text));
}

Input Node::findInput(const String& path) const
{
    OX_NODE_FWD(Input(), Input(m_impl->findInput(path)));
}

Output Node::findOutput(const String& path) const
{
    OX_NODE_FWD(Output(), Output(m_impl->findOutput(path)));
}

Input Node::parseInputPath(const String& path)
{
    OX_NODE_FWD(Input(), Input(m_impl->parseInputPath(path)));
}

// ---- Node: outputs ------------------------------------------------------------

bool Node::hasOutput(const String& name, AttrType type) const
{
    OX_NODE_BOOL(m_impl->hasOutput(name, type));
}

bool Node::hasOutput(u64 index, AttrType type) const
{
    OX_NODE_BOOL(m_impl->hasOutput(index, type));
}

u64 Node::outputCount() const
{
    OX_NODE_FWD(0, m_impl->outputCount());
}

Output Node::output(const String& name) const
{
    OX_NODE_FWD(Output(), Output(constNode(m_impl)->output(name)));
}

Output Node::output(u64 index) const
{
    OX_NODE_FWD(Output(), Output(constNode(m_impl)->output(index)));
}

Output Node::createOutput(const String& name, AttrType type)
{
    OX_NODE_FWD(Output(), Output(m_impl->createOutput(name, type)));
}

bool Node::removeOutput(u64 index)
{
    OX_NODE_BOOL(m_impl->removeOutput(index));
}

bool Node::removeOutput(const String& name)
{
    OX_NODE_BOOL(m_impl->removeOutput(name));
}

bool Node::removeLastOutput()
{
    OX_NODE_BOOL(m_impl->removeLastOutput());
}

bool Node::clearOutputs()
{
    OX_NODE_BOOL(m_impl->clearOutputs());
}

// ---- Node: path nodes -----------------------------------------------------------

bool Node::isPath() const
{
    OX_NODE_BOOL(m_impl->isPath());
}

String Node::asPath() const
{
    OX_NODE_FWD(String(), m_impl->asPath());
}

bool Node::setPath(const String& path)
{
    OX_NODE_BOOL(m_impl->setPath(path));
}

bool Node::setPath(const String& dir, const String& file, const String& ext)
{
    OX_NODE_BOOL(m_impl->setPath(dir, file, ext));
}

// ---- Node: transform hierarchy and instance paths ---------------------------------

NodeVector Node::children(i64 depth) const
{
    OX_NODE_FWD(NodeVector(), NodeVector::adopt(m_impl->children(depth)));
}

i64 Node::indexIn(const Node& parent) const
{
    OX_NODE_FWD(-1, m_impl->indexIn(implNode(parent)));
}

bool Node::parentTo(const Node& parent)
{
    OX_NODE_BOOL(m_impl->parentTo(implNode(parent)));
}

bool Node::unparentFrom(const Node& parent)
{
    OX_NODE_BOOL(m_impl->unparentFrom(implNode(parent)));
}

PathVector Node::paths(const StringVector& types, bool visibleOnly) const
{
    OX_NODE_FWD(PathVector(), PathVector::adopt(m_impl->paths(types, visibleOnly)));
}

PathVector Node::paths(const String& type, bool visibleOnly) const
{
    OX_NODE_FWD(PathVector(), PathVector::adopt(m_impl->paths(type, visibleOnly)));
}

PathVector Node::pathsTo(const String& name, bool visibleOnly) const
{
    OX_NODE_FWD(PathVector(), PathVector::adopt(m_impl->pathsTo(name, visibleOnly)));
}

PathVector Node::pathsTo(const Node& target, bool visibleOnly) const
{
    OX_NODE_FWD(PathVector(), PathVector::adopt(m_impl->pathsTo(implNode(target), visibleOnly)));
}

Path Node::firstPathTo(const String& name, bool visibleOnly) const
{
    OX_NODE_FWD(Path(), Path::adopt(m_impl->firstPathTo(name, visibleOnly)));
}

Path Node::firstPathTo(const Node& target, bool visibleOnly) const
{
    OX_NODE_FWD(Path(), Path::adopt(m_impl->firstPathTo(implNode(target), visibleOnly)));
}

// ---- Node: node library procedures -------------------------------------------------

String Node::nodeDefPath() const
{
    OX_NODE_FWD(String(), m_impl->nodeDefPath());
}

bool Node::hasNodeInit() const
{
    OX_NODE_BOOL(m_impl->hasNodeInit());
}

bool Node::hasNodePrep() const
{
    OX_NODE_BOOL(m_impl->hasNodePrep());
}

bool Node::hasNodeEval() const
{
    OX_NODE_BOOL(m_impl->hasNodeEval());
}

bool Node::hasNodeModify() const
{
    OX_NODE_BOOL(m_impl->hasNodeModify());
}

bool Node::hasNodeFree() const
{
    OX_NODE_BOOL(m_impl->hasNodeFree());
}

bool Node::nodePrep() const
{
    OX_NODE_BOOL(m_impl->nodePrep());
}

bool Node::nodeModify(const Node& target)
{
    OX_NODE_BOOL(m_impl->nodeModify(implNode(target)));
}

const void* Node::data() const
{
    OX_NODE_FWD(nullptr, static_cast<const void*>(m_impl->data()));
}

// ---- Node: text forms and copies -----------------------------------------------------

String Node::svgIcon(bool noDefault) const
{
    OX_NODE_FWD(String(), m_impl->svgIcon(noDefault));
}

String Node::htmlHelp(bool flag, const String& text) const
{
    OX_NODE_FWD(String(), m_impl->htmlHelp(flag, text));
}

NodeVector Node::dependencies(bool includeDownstream, bool sorted) const
{
    OX_NODE_FWD(NodeVector(), NodeVector::adopt(m_impl->dependencies(includeDownstream, sorted)));
}

String Node::serialize(bool withDependencies, bool option) const
{
    OX_NODE_FWD(String(), m_impl->serialize(withDependencies, option));
}

Node Node::clone(bool flag)
{
    OX_NODE_FWD(Node(), Node(m_impl->clone(flag)));
}

String Node::checkMesh() const
{
    OX_NODE_FWD(String(), m_impl->checkMesh());
}

// ---- Path -------------------------------------------------------------------------

Path Path::adopt(interfaces::IPath* path)
{
    Path result(path);
    if (path)
        path->decRef();
    return result;
}

String Path::path() const
{
    OX_NODE_FWD(String(), m_impl->path());
}

u64 Path::hash() const
{
    OX_NODE_FWD(0, m_impl->hash());
}

bool Path::dirty() const
{
    OX_NODE_BOOL(m_impl->dirty());
}

NodeVector Path::nodes() const
{
    OX_NODE_FWD(NodeVector(), NodeVector::adopt(m_impl->nodes()));
}

u64 Path::count() const
{
    OX_NODE_FWD(0, m_impl->count());
}

bool Path::contains(const Node& node) const
{
    OX_NODE_BOOL(m_impl->contains(implNode(node)));
}

Node Path::root() const
{
    OX_NODE_FWD(Node(), Node(m_impl->root()));
}

Node Path::leaf() const
{
    OX_NODE_FWD(Node(), Node(m_impl->leaf()));
}

Node Path::parent(u64 level) const
{
    OX_NODE_FWD(Node(), Node(m_impl->parent(level)));
}

math::MatT<4, double> Path::transform(double time, u64 instance) const
{
    using Mat4d = math::MatT<4, double>;
    OX_NODE_FWD(Mat4d::identity(), m_impl->transform(time, instance));
}

bool Path::visible() const
{
    // Nothing hides an empty path.
    OX_NODE_FWD(true, m_impl->visible());
}

Node Path::material() const
{
    OX_NODE_FWD(Node(), Node(m_impl->material()));
}

Node Path::subdivision() const
{
    OX_NODE_FWD(Node(), Node(m_impl->subdivision()));
}

#undef OX_NODE_FWD
#undef OX_NODE_BOOL

} // namespace ox::tovra_sdk
