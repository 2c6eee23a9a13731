// The scene's observer list, event groups and the operations that reach its
// undo history.

#include "graph/scene.h"

#include "graph/undo.h"

namespace ox::tovra_sdk::impl {

// --- observers --------------------------------------------------------------

bool Scene::subscribe(SceneObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(observersMutex);
    // Refusing null and duplicates keeps each observer in the list at most once, so a broadcast
    // does not call it twice.
    if (!observer || observers.contains(observer))
        return false;
    observers.push_back(observer);
    return true;
}

// False means the observer was not in the list.
bool Scene::unsubscribe(SceneObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(observersMutex);
    return observers.erase(observer) > 0;
}

bool Scene::unsubscribeAll()
{
    std::lock_guard<std::recursive_mutex> lock(observersMutex);
    const bool had = !observers.empty();
    observers.reserve(0);
    return had;
}

// --- event groups -----------------------------------------------------------

void Scene::pushEventGroup()
{
    // Only the caller that takes the depth from 0 announces the begin.
    if (eventGroupDepth.fetch_add(1) == 0)
        broadcast([](SceneObserver* o) { o->onBeginEventGroup(); });
}

void Scene::popEventGroup()
{
    // An unmatched pop leaves the depth at 0: a negative depth would make the
    // next push announce nothing and every later batch look unbracketed.
    i64 depth = eventGroupDepth.load();
    // A failed exchange reloads depth, so the zero check runs again on the fresh value. If two
    // threads pop at depth 2, one takes it to 1 and the other retries with 1 and takes it to 0.
    do {
        if (depth <= 0)
            return;
    } while (!eventGroupDepth.compare_exchange_weak(depth, depth - 1));
    // depth still holds the value before the decrement, so 1 marks the pop that closed the
    // outermost group.
    if (depth == 1)
        broadcast([](SceneObserver* o) { o->onEndEventGroup(); });
}

// --- undo -------------------------------------------------------------------

bool Scene::undoEnabled() { return undoStack.enabled.load() == 1; }

i64 Scene::undoLimit() { return undoStack.limit; }

void Scene::setUndoLimit(i64 limit) { undoStack.setLimit(limit); }

bool Scene::undo(u64 n) { return undoStack.undo(n); }

bool Scene::redo(u64 n) { return undoStack.redo(n); }

namespace {

String listedText(const String& text) { return text.isEmpty() ? String("(no description)") : text; }

} // namespace

StringVector Scene::undoList()
{
    StringVector list;
    const ds::Vector<UndoGroup*>& groups = undoStack.undoGroups;
    // The test comes before the decrement because i is unsigned: three groups give 2, 1, 0, and an
    // empty list ends at once.
    for (u64 i = groups.size(); i-- > 0;)
        list.push_back(listedText(groups[i]->undoText));
    return list;
}

StringVector Scene::redoList()
{
    StringVector list;
    const ds::Vector<UndoGroup*>& groups = undoStack.redoGroups;
    for (u64 i = groups.size(); i-- > 0;)
        list.push_back(listedText(groups[i]->redoText));
    return list;
}

void Scene::pushUndoGroup()
{
    std::lock_guard<std::recursive_mutex> lock(undoMutex);
    // Only a push that brings the depth to 1 announces the begin; nested groups stay silent. The
    // lock is still held during the broadcast, and being recursive it lets an observer on this
    // thread push or pop again.
    if (undoStack.pushGroup() == 1)
        broadcast([](SceneObserver* o) { o->onBeginUndoGroup(); });
}

void Scene::popUndoGroup(const String& doText, const String& undoText)
{
    std::lock_guard<std::recursive_mutex> lock(undoMutex);
    if (undoStack.popGroup(doText, undoText) == 0)
        broadcast([](SceneObserver* o) { o->onEndUndoGroup(); });
}

// Closes the groups in the reverse of the order removeLive and removeSelection open them, so the
// undo group's end is announced while the event group is still open.
void Scene::popChangeGroups(const String& doText, const String& undoText)
{
    popUndoGroup(doText, undoText);
    popEventGroup();
}

} // namespace ox::tovra_sdk::impl
