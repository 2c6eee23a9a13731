// The public handles: thin forwards to the implementation interfaces. An empty
// handle answers with the empty result.

#include <tovra_sdk/handles.h>

#include "input.h"
#include "node.h"
#include "node_iterator.h"
#include "output.h"
#include "scene.h"

namespace ox::tovra_sdk {

namespace {

interfaces::INode* nodePtr(const Node& node)
{
    return const_cast<interfaces::INode*>(node.impl());
}

} // namespace

// ---- Output -----------------------------------------------------------------

i64 Output::instanceCount()
{
    return impl::Output::instanceCount();
}

String Output::name() const
{
    return m_impl ? m_impl->name() : String();
}

AttrType Output::type() const
{
    return m_impl ? m_impl->type() : AttrType::Null;
}

Node Output::node() const
{
    return m_impl ? Node(m_impl->node()) : Node();
}

// ---- Input ------------------------------------------------------------------

i64 Input::instanceCount()
{
    return impl::Input::instanceCount();
}

String Input::name() const
{
    return m_impl ? m_impl->name() : String();
}

AttrType Input::type() const
{
    return m_impl ? m_impl->type() : AttrType::Null;
}

String Input::path() const
{
    return m_impl ? m_impl->path() : String();
}

Node Input::node() const
{
    return m_impl ? Node(m_impl->node()) : Node();
}

bool Input::set(bool value)
{
    return m_impl && m_impl->set(value);
}

bool Input::set(i64 value)
{
    return m_impl && m_impl->set(value);
}

bool Input::set(double value)
{
    return m_impl && m_impl->set(value);
}

bool Input::set(const String& value)
{
    return m_impl && m_impl->set(value);
}

bool Input::set(const Node& value)
{
    return m_impl && m_impl->set(nodePtr(value));
}

bool Input::set(const math::VecT<3, double>& value)
{
    return m_impl && m_impl->set(value);
}

Input& Input::operator=(bool value)
{
    set(value);
    return *this;
}

Input& Input::operator=(i64 value)
{
    set(value);
    return *this;
}

Input& Input::operator=(int value)
{
    set(static_cast<i64>(value));
    return *this;
}

Input& Input::operator=(double value)
{
    set(value);
    return *this;
}

Input& Input::operator=(const String& value)
{
    set(value);
    return *this;
}

Input& Input::operator=(const char* value)
{
    set(String(value));
    return *this;
}

Input& Input::operator=(const Node& value)
{
    set(value);
    return *this;
}

bool Input::connect(const Output& output)
{
    return m_impl && m_impl->connect(const_cast<interfaces::IOutput*>(output.impl()));
}

bool Input::disconnect()
{
    return m_impl && m_impl->disconnect();
}

bool Input::connected() const
{
    return m_impl && m_impl->connected();
}

Output Input::output() const
{
    return m_impl ? Output(m_impl->output()) : Output();
}

bool Input::asBool(bool eval) const
{
    bool v = false;
    if (m_impl)
        m_impl->asBool(&v, eval, nullptr);
    return v;
}

i64 Input::asInt(bool eval) const
{
    i64 v = 0;
    if (m_impl)
        m_impl->asInt(&v, eval, nullptr);
    return v;
}

double Input::asReal(bool eval) const
{
    double v = 0.0;
    if (m_impl)
        m_impl->asReal(&v, eval, nullptr);
    return v;
}

String Input::asString(bool eval) const
{
    String v;
    if (m_impl)
        m_impl->asString(&v, eval, nullptr);
    return v;
}

Node Input::asNode(bool eval) const
{
    interfaces::INode* v = nullptr;
    if (m_impl)
        m_impl->asNode(&v, eval, nullptr);
    return Node(v);
}

u64 Input::hash(const StringVector& skip) const
{
    return m_impl ? m_impl->hash(skip) : 0;
}

// ---- NodeVector -------------------------------------------------------------

NodeVector NodeVector::adopt(interfaces::INodeIterator* iterator)
{
    NodeVector result(iterator);
    if (iterator)
        iterator->decRef();
    return result;
}

u64 NodeVector::size() const
{
    return m_impl ? m_impl->count() : 0;
}

bool NodeVector::contains(const Node& node) const
{
    return m_impl && m_impl->contains(static_cast<impl::Node*>(nodePtr(node)));
}

Node NodeVector::first()
{
    return m_impl ? Node(m_impl->first()) : Node();
}

Node NodeVector::next()
{
    return m_impl ? Node(m_impl->next()) : Node();
}

StringVector NodeVector::names() const
{
    StringVector names;
    if (!m_impl)
        return names;
    for (impl::Node* n = m_impl->first(); n; n = m_impl->next())
        names.push_back(n->name());
    return names;
}

// ---- Node -------------------------------------------------------------------

i64 Node::instanceCount()
{
    return impl::Node::instanceCount();
}

String Node::name() const
{
    return m_impl ? m_impl->name() : String();
}

String Node::type() const
{
    return m_impl ? m_impl->type() : String();
}

StringVector Node::bases() const
{
    return m_impl ? m_impl->bases() : StringVector();
}

bool Node::isTypeOf(const String& type) const
{
    return m_impl && m_impl->isTypeOf(type);
}

bool Node::isTypeOf(const StringVector& types) const
{
    return m_impl && m_impl->isTypeOf(types);
}

bool Node::isAbstract() const
{
    return m_impl && m_impl->isAbstract();
}

bool Node::isInternal() const
{
    return m_impl && m_impl->isInternal();
}

String Node::displayName() const
{
    return m_impl ? m_impl->displayName() : String();
}

bool Node::setDisplayName(const String& text)
{
    return m_impl && m_impl->setDisplayName(text);
}

Scene Node::scene() const
{
    return Scene(m_impl ? static_cast<interfaces::IScene*>(m_impl->scene()) : nullptr);
}

bool Node::hasInput(const String& name, AttrType type) const
{
    return m_impl && m_impl->hasInput(name, type);
}

u64 Node::inputCount() const
{
    return m_impl ? m_impl->inputCount() : 0;
}

Input Node::input(const String& name) const
{
    // The finding lookup: a missing name is reported, never created.
    const interfaces::INode* node = m_impl;
    return node ? Input(node->input(name)) : Input();
}

Input Node::input(u64 index) const
{
    const interfaces::INode* node = m_impl;
    return node ? Input(node->input(index)) : Input();
}

Input Node::createInput(const String& name, AttrType type)
{
    return m_impl ? Input(m_impl->createInput(name, type)) : Input();
}

bool Node::removeInput(const String& name)
{
    return m_impl && m_impl->removeInput(name);
}

u64 Node::outputCount() const
{
    return m_impl ? m_impl->outputCount() : 0;
}

Output Node::output(const String& name) const
{
    const interfaces::INode* node = m_impl;
    return node ? Output(node->output(name)) : Output();
}

Output Node::createOutput(const String& name, AttrType type)
{
    return m_impl ? Output(m_impl->createOutput(name, type)) : Output();
}

u64 Node::hash(const StringVector& skip) const
{
    return m_impl ? m_impl->hash(skip) : 0;
}

bool Node::dirty(bool deep) const
{
    return m_impl && m_impl->dirty(deep);
}

void Node::setDirty(bool dirty)
{
    if (m_impl)
        m_impl->setDirty(dirty);
}

NodeVector Node::dependencies(bool includeDownstream, bool sorted) const
{
    return m_impl ? NodeVector::adopt(m_impl->dependencies(includeDownstream, sorted)) : NodeVector();
}

bool Node::subscribe(NodeObserver* observer)
{
    return m_impl && m_impl->subscribe(observer);
}

bool Node::unsubscribe(NodeObserver* observer)
{
    return m_impl && m_impl->unsubscribe(observer);
}

// ---- Scene ------------------------------------------------------------------

Scene::Scene() : RefersTo(impl::scene_new()) {}

Scene::Scene(interfaces::IScene* scene) : RefersTo(scene) {}

i64 Scene::instanceCount()
{
    return impl::liveSceneCount();
}

Scene::UndoScope::UndoScope(Scene scene, const String& redoText, const String& undoText)
    : m_scene(scene.impl()), m_redoText(redoText), m_undoText(undoText)
{
    if (m_scene)
        m_scene->pushUndoGroup();
}

Scene::UndoScope::~UndoScope()
{
    if (m_scene)
        m_scene->popUndoGroup(m_redoText, m_undoText);
}

Scene::EventScope::EventScope(Scene scene) : m_scene(scene.impl())
{
    if (m_scene)
        m_scene->pushEventGroup();
}

Scene::EventScope::~EventScope()
{
    if (m_scene)
        m_scene->popEventGroup();
}

Scene::DisableEvents::DisableEvents(Scene scene) : m_scene(scene.impl())
{
    if (m_scene)
        m_scene->disableEvents();
}

Scene::DisableEvents::~DisableEvents()
{
    if (m_scene)
        m_scene->enableEvents();
}

u64 Scene::hash(const StringVector& skip) const
{
    return m_impl ? m_impl->hash(skip) : 0;
}

u64 Scene::fileVersion() const
{
    return m_impl ? m_impl->fileVersion() : 0;
}

String Scene::fileTime() const
{
    return m_impl ? m_impl->fileTime() : String();
}

StringVector Scene::fileComments() const
{
    return m_impl ? m_impl->fileComments() : StringVector();
}

bool Scene::subscribe(SceneObserver* observer)
{
    return m_impl && m_impl->subscribe(observer);
}

bool Scene::unsubscribe(SceneObserver* observer)
{
    return m_impl && m_impl->unsubscribe(observer);
}

bool Scene::unsubscribeAll()
{
    return m_impl && m_impl->unsubscribeAll();
}

NodeVector Scene::defs(const String& category) const
{
    return m_impl ? m_impl->defs(category) : NodeVector();
}

u64 Scene::defCount() const
{
    return m_impl ? m_impl->defCount() : 0;
}

StringVector Scene::defCategories() const
{
    return m_impl ? m_impl->defCategories() : StringVector();
}

u64 Scene::clearDefs()
{
    return m_impl ? m_impl->clearDefs() : 0;
}

Node Scene::defineNode(const String& type)
{
    return m_impl ? m_impl->defineNode(type) : Node();
}

Node Scene::findDef(u64 index) const
{
    return m_impl ? m_impl->findDef(index) : Node();
}

Node Scene::findDef(const String& type) const
{
    return m_impl ? m_impl->findDef(type) : Node();
}

u64 Scene::nodeCount() const
{
    return m_impl ? m_impl->nodeCount() : 0;
}

Node Scene::createNode(const String& type, const String& name, const String& displayName)
{
    return m_impl ? m_impl->createNode(type, name, displayName) : Node();
}

bool Scene::canRemoveNode(const Node& node)
{
    return m_impl && m_impl->canRemoveNode(node);
}

bool Scene::removeNode(const String& name)
{
    return m_impl && m_impl->removeNode(name);
}

bool Scene::removeNode(const Node& node)
{
    return m_impl && m_impl->removeNode(node);
}

Node Scene::restoreNode(const String& name)
{
    return m_impl ? m_impl->restoreNode(name) : Node();
}

u64 Scene::clearNodes(bool unreferencedOnly)
{
    return m_impl ? m_impl->clearNodes(unreferencedOnly) : 0;
}

Node Scene::findNode(const String& name) const
{
    return m_impl ? m_impl->findNode(name) : Node();
}

NodeVector Scene::findNodes(const StringVector& names, bool sorted, bool withDependencies) const
{
    return m_impl ? m_impl->findNodes(names, sorted, withDependencies) : NodeVector();
}

Input Scene::parseInputPath(const String& path) const
{
    return m_impl ? m_impl->parseInputPath(path) : Input();
}

StringVector Scene::nodeTypes() const
{
    return m_impl ? m_impl->nodeTypes() : StringVector();
}

StringVector Scene::nodeNames(const StringVector& types) const
{
    return m_impl ? m_impl->nodeNames(types) : StringVector();
}

StringVector Scene::nodeNames(const String& type) const
{
    return m_impl ? m_impl->nodeNames(type) : StringVector();
}

NodeVector Scene::nodes(const StringVector& types, bool sorted) const
{
    return m_impl ? m_impl->nodes(types, sorted) : NodeVector();
}

NodeVector Scene::nodes(const String& type, bool sorted) const
{
    return m_impl ? m_impl->nodes(type, sorted) : NodeVector();
}

PathVector Scene::paths(const String& type, bool visibleOnly) const
{
    return m_impl ? m_impl->paths(type, visibleOnly) : PathVector();
}

PathVector Scene::pathsTo(const String& name, bool visibleOnly) const
{
    return m_impl ? m_impl->pathsTo(name, visibleOnly) : PathVector();
}

Path Scene::firstPathTo(const String& name, bool visibleOnly) const
{
    return m_impl ? m_impl->firstPathTo(name, visibleOnly) : Path();
}

Node Scene::global(bool create)
{
    return m_impl ? m_impl->global(create) : Node();
}

Node Scene::state(bool create)
{
    return m_impl ? m_impl->state(create) : Node();
}

Node Scene::world(bool create)
{
    return m_impl ? m_impl->world(create) : Node();
}

Node Scene::settings(bool create)
{
    return m_impl ? m_impl->settings(create) : Node();
}

void Scene::enableUndo()
{
    if (m_impl)
        m_impl->enableUndo();
}

void Scene::disableUndo()
{
    if (m_impl)
        m_impl->disableUndo();
}

bool Scene::undoEnabled() const
{
    return m_impl && m_impl->undoEnabled();
}

void Scene::clearUndo()
{
    if (m_impl)
        m_impl->clearUndo();
}

bool Scene::canUndo() const
{
    return m_impl && m_impl->canUndo();
}

bool Scene::canRedo() const
{
    return m_impl && m_impl->canRedo();
}

bool Scene::undo(u64 n)
{
    return m_impl && m_impl->undo(n);
}

bool Scene::redo(u64 n)
{
    return m_impl && m_impl->redo(n);
}

StringVector Scene::undoList() const
{
    return m_impl ? m_impl->undoList() : StringVector();
}

StringVector Scene::redoList() const
{
    return m_impl ? m_impl->redoList() : StringVector();
}

void Scene::pushUndoGroup()
{
    if (m_impl)
        m_impl->pushUndoGroup();
}

void Scene::popUndoGroup(const String& redoText, const String& undoText)
{
    if (m_impl)
        m_impl->popUndoGroup(redoText, undoText);
}

bool Scene::inUndoGroup() const
{
    return m_impl && m_impl->inUndoGroup();
}

void Scene::enableEvents()
{
    if (m_impl)
        m_impl->enableEvents();
}

void Scene::disableEvents()
{
    if (m_impl)
        m_impl->disableEvents();
}

bool Scene::eventsEnabled() const
{
    return m_impl && m_impl->eventsEnabled();
}

void Scene::pushEventGroup()
{
    if (m_impl)
        m_impl->pushEventGroup();
}

void Scene::popEventGroup()
{
    if (m_impl)
        m_impl->popEventGroup();
}

bool Scene::inEventGroup() const
{
    return m_impl && m_impl->inEventGroup();
}

bool Scene::isDirty()
{
    return m_impl && m_impl->isDirty();
}

} // namespace ox::tovra_sdk
