#pragma once
// Observers of a scene and of a single node.
//
// Applications derive from these and override only what they need; every
// default body does nothing. Callbacks run on the thread that made the change,
// with the scene's (or node's) observer mutex held: a callback may subscribe or
// unsubscribe on the same thread, and one unsubscribed during a broadcast is not
// called again in it. The scene never owns or deletes its observers.
//
// The virtual operations are in a fixed slot order shared with code built
// separately: never reorder them, only append.

#include <ox/export.h>
#include <ox/string.h>

namespace ox::tovra_sdk {

class Node;
class Input;

class OX_API SceneObserver {
public:
    SceneObserver() = default;
    // Nothing to copy: a copy only gets the interface.
    SceneObserver(const SceneObserver&) {}
    SceneObserver& operator=(const SceneObserver&) { return *this; }

    // A node was created, cloned or brought back by undo/redo.
    virtual void onNodeAdded(Node node);
    // A node left the scene (it may still be restored by undo).
    virtual void onNodeRemoved(Node node);
    // node was renamed; name is the name given with the rename.
    virtual void onNodeRenamed(Node node, String name);
    // from was replaced by to.
    virtual void onNodeConverted(Node from, Node to);
    virtual void onInputAdded(Input input);
    virtual void onInputRemoved(Input input);
    // The input's value changed.
    virtual void onInputChanged(Input input);
    // The input was connected, reconnected or disconnected.
    virtual void onInputConnected(Input input);
    // Outermost event group opened / closed: batches of changes arrive between them.
    virtual void onBeginEventGroup();
    virtual void onEndEventGroup();
    // Outermost undo group opened / closed.
    virtual void onBeginUndoGroup();
    virtual void onEndUndoGroup();
    virtual ~SceneObserver();
};

class OX_API NodeObserver {
public:
    NodeObserver() = default;
    NodeObserver(const NodeObserver&) {}
    NodeObserver& operator=(const NodeObserver&) { return *this; }

    // The observed node left its scene.
    virtual void onRemoved();
    // The observed node was renamed; name is the name given with the rename.
    virtual void onRenamed(String name);
    // The observed node was replaced by the node to.
    virtual void onConverted(Node to);
    virtual void onInputChanged(Input input);
    virtual void onInputConnected(Input input);
    virtual ~NodeObserver();
};

} // namespace ox::tovra_sdk
