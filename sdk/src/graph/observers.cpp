// Default observer bodies: they do nothing. Kept out of line so the public
// header needs only forward declarations of the handle classes.

#include <tovra_sdk/observers.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk {

void SceneObserver::onNodeAdded(Node) {}
void SceneObserver::onNodeRemoved(Node) {}
void SceneObserver::onNodeRenamed(Node, String) {}
void SceneObserver::onNodeConverted(Node, Node) {}
void SceneObserver::onInputAdded(Input) {}
void SceneObserver::onInputRemoved(Input) {}
void SceneObserver::onInputChanged(Input) {}
void SceneObserver::onInputConnected(Input) {}
void SceneObserver::onBeginEventGroup() {}
void SceneObserver::onEndEventGroup() {}
void SceneObserver::onBeginUndoGroup() {}
void SceneObserver::onEndUndoGroup() {}
SceneObserver::~SceneObserver() = default;

void NodeObserver::onRemoved() {}
void NodeObserver::onRenamed(String) {}
void NodeObserver::onConverted(Node) {}
void NodeObserver::onInputChanged(Input) {}
void NodeObserver::onInputConnected(Input) {}
NodeObserver::~NodeObserver() = default;

} // namespace ox::tovra_sdk
