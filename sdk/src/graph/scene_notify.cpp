// Change notification on the scene side: the change marker, the undo records
// and the observer broadcasts that node and input changes raise, and the
// undo and events switches.

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "graph/undo.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

// Turns node and input changes into a change marker, undo records and observer calls. Most
// notifiers follow one order: mark the scene changed, stop if it is quiet, record undo where the
// change has a record, then broadcast. Marking comes before the quiet test, so changes made while
// events are off still invalidate the cached hash and dirty state. The switches at the end control
// the undo flag and the counter that the quiet test reads.
void Scene::markChanged()
{
    impl::Node::forgetDirtyAnswers();
    cachedHash.exchange(noHash);
    dirty.exchange(1);
    // With this at 0, isDirtyKnown() answers false, so the value just put in dirty does not count
    // as a settled answer.
    dirtyKnown.exchange(0);
}

bool Scene::isQuiet() const
{
    // Events switched off and a scene being read, parsed or defining types all silence the
    // notifiers in the same way, undo records included.
    return eventsOff.load() > 0 || reading || parsing || definingTypes;
}

bool Scene::isDirtyKnown() const
{
    return dirtyKnown.load() != 0;
}

void Scene::notifyNodeAdded(impl::Node* node)
{
    countLinkChange();
    markChanged();
    if (isQuiet())
        return;
    // The record is made before observers run, so changes they make in response come after this
    // one in the history.
    if (undoEnabled())
        undoStack.recordNodeAdded(node);
    broadcast([node](SceneObserver* o) { o->onNodeAdded(tovra_sdk::Node(node)); });
}

void Scene::notifyNodeConverted(impl::Node* from, impl::Node* to)
{
    markChanged();
    if (isQuiet())
        return;
    // from may be null; observers are still told, with an empty handle for the old node.
    if (from)
        from->notifyConverted(to);
    broadcast([from, to](SceneObserver* o) { o->onNodeConverted(tovra_sdk::Node(from), tovra_sdk::Node(to)); });
}

// Skips the quiet test, so observers hear of a removal even while events are off. The change
// marker and the undo record are not handled here.
void Scene::notifyNodeRemoved(impl::Node* node)
{
    countLinkChange();
    broadcast([node](SceneObserver* o) { o->onNodeRemoved(tovra_sdk::Node(node)); });
}

void Scene::notifyInputAdded(impl::Input* input)
{
    markChanged();
    if (isQuiet())
        return;
    broadcast([input](SceneObserver* o) { o->onInputAdded(tovra_sdk::Input(input)); });
}

void Scene::notifyInputRemoved(impl::Input* input)
{
    markChanged();
    if (isQuiet())
        return;
    broadcast([input](SceneObserver* o) { o->onInputRemoved(tovra_sdk::Input(input)); });
}

void Scene::notifyInputChanged(impl::Input* input, const impl::Value& previous)
{
    markChanged();
    if (isQuiet())
        return;
    if (undoEnabled())
        undoStack.recordAttrChange(input, previous);
    broadcast([input](SceneObserver* o) { o->onInputChanged(tovra_sdk::Input(input)); });
}

void Scene::notifyInputConnected(impl::Input* input, impl::Output* current, impl::Output* previous)
{
    markChanged();
    if (isQuiet())
        return;
    if (undoEnabled())
        undoStack.recordConnect(input, current, previous);
    broadcast([input](SceneObserver* o) { o->onInputConnected(tovra_sdk::Input(input)); });
}

void Scene::notifyInputSet(impl::Input* input)
{
    if (!input)
        return;
    // The undo record of a fresh value restores "nothing" of the input's kind.
    impl::Value previous(input->type());
    // Arrays and buffers also carry an element type. Without it the empty previous value would not
    // say what kind of array or buffer to restore.
    if (input->type() == AttrType::Array)
        previous.payload.children.elemType = input->arrayType();
    else if (input->type() == AttrType::Buffer)
        previous.payload.buffer.elemType = input->bufferType();
    notifyInputChanged(input, previous);
}

void Scene::notifyInputTreeSet(impl::Input* input)
{
    if (!input)
        return;
    // Only the leaves are announced. An array of three colours raises three notices and none for
    // itself, and an empty array raises none.
    if (!input->isArray(AttrType::Null) && !input->isObject()) {
        notifyInputSet(input);
        return;
    }
    for (u64 i = 0; i < input->inputCount(); ++i)
        notifyInputTreeSet(input->input(i));
}

// ---- switches -------------------------------------------------------------

void Scene::enableUndo()
{
    undoStack.enabled.exchange(1);
}

void Scene::disableUndo()
{
    undoStack.enabled.exchange(0);
}

void Scene::clearUndo()
{
    std::lock_guard<std::recursive_mutex> lock(nodesMutex);
    undoStack.clear();
    // Without a history nothing can bring removed nodes back.
    removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
        // Every node is detached before the first is released, so whatever a release sets off
        // finds no removed node still tied to the scene.
        for (impl::Node* n : list)
            n->m_scene = nullptr;
    });
    removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
        for (impl::Node* n : list)
            n->decRef();
    });
    removedNodes.clear();
}

bool Scene::canUndo()
{
    // Looks at the stored groups only. disableUndo() does not drop them, so this can be true while
    // recording is off.
    return !undoStack.undoGroups.empty();
}

bool Scene::canRedo()
{
    return !undoStack.redoGroups.empty();
}

bool Scene::inUndoGroup()
{
    std::lock_guard<std::recursive_mutex> lock(undoMutex);
    return undoStack.depth.load() > 0;
}

void Scene::enableEvents()
{
    // Events are counted, while undo is a plain flag: two calls of disableEvents() need two of
    // enableEvents() before observers hear anything again.
    eventsOff.fetch_sub(1);
}

void Scene::disableEvents()
{
    eventsOff.fetch_add(1);
}

bool Scene::eventsEnabled()
{
    // Reads the counter alone, so it can be true while isQuiet() is also true, for example during
    // reading.
    return eventsOff.load() == 0;
}

bool Scene::inEventGroup()
{
    return eventGroupDepth.load() > 0;
}

} // namespace ox::tovra_sdk::impl
