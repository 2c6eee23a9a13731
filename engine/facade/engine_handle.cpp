// The public Engine handle: every member forwards to impl::Engine.

#include <tovra_sdk/engine.h>

#include "engine/facade/engine_impl.h"

namespace ox::tovra_sdk {

// ---- EngineObserver: every default does nothing ----------------------------

void EngineObserver::onSceneLoaded(Scene) {}
void EngineObserver::onSceneUnloaded(Scene) {}
void EngineObserver::onStarting() {}
void EngineObserver::onStarted(String) {}
void EngineObserver::onStatus(String, String) {}
void EngineObserver::onError(String, String) {}
void EngineObserver::onProgress(String, Progress) {}
void EngineObserver::onImage(String, Image) {}
void EngineObserver::onStopping(String) {}
void EngineObserver::onStopped(String) {}
// The image-update runner calls this about every 100 ms while an image refresh runs, so an
// override can execute on an engine thread rather than on the host's own.
void EngineObserver::doEvents() {}
EngineObserver::~EngineObserver() = default;

// ---- Engine ------------------------------------------------------------------

Engine::Engine() : RefersTo<RefCounted>(new impl::Engine()) {}
Engine::Engine(const Engine& other) : RefersTo<RefCounted>(other) {}
Engine::Engine(Engine&& other) : RefersTo<RefCounted>(std::move(other)) {}
Engine::~Engine() = default;

// The downcast is unchecked. It relies on the default constructor above, which puts an
// impl::Engine behind the handle; the const_cast lets const queries such as running() call members
// that are not const.
impl::Engine* Engine::engine() const
{
    return static_cast<impl::Engine*>(const_cast<RefCounted*>(impl()));
}

// The engine stores the bare pointer and never deletes it, so the host must keep the observer
// alive while it is subscribed. A null or already subscribed observer gives false.
bool Engine::subscribe(EngineObserver* observer) { return engine()->subscribe(observer); }
bool Engine::unsubscribe(EngineObserver* observer) { return engine()->unsubscribe(observer); }
bool Engine::unsubscribeAll() { return engine()->unsubscribeAll(); }
bool Engine::subscribeTo(Scene scene) { return engine()->subscribeTo(scene); }
bool Engine::unsubscribeFrom(Scene scene) { return engine()->unsubscribeFrom(scene); }

// Also returns true, without stopping the render or sending any event, when this scene is already
// the live one.
bool Engine::loadScene(Scene scene) { return engine()->loadScene(scene); }
bool Engine::loadScene(String path) { return engine()->loadScene(path); }
Scene Engine::scene() const { return engine()->liveScene(); }
void Engine::setFilter(NodeVector nodes) { engine()->setFilter(nodes); }

bool Engine::start() { return engine()->start(); }
bool Engine::stop(bool wait, bool abort) { return engine()->stop(wait, abort); }
// Same path as stop() with its abort argument fixed to true: abort(false) equals stop(false,
// true).
bool Engine::abort(bool wait) { return engine()->stop(wait, true); }
bool Engine::pause(bool wait, bool abort) { return engine()->pause(wait, abort); }
bool Engine::resume() { return engine()->resume(); }
bool Engine::reRender(String passName) { return engine()->reRender(passName); }

void Engine::enableInteractiveMode() { engine()->enableInteractiveMode(); }
void Engine::disableInteractiveMode() { engine()->disableInteractiveMode(); }
bool Engine::interactiveMode() const { return engine()->interactiveMode(); }
void Engine::enableDisplayTransform() { engine()->enableDisplayTransform(); }
void Engine::disableDisplayTransform() { engine()->disableDisplayTransform(); }
void Engine::enableImageUpdates() { engine()->enableImageUpdates(); }
void Engine::disableImageUpdates() { engine()->disableImageUpdates(); }

bool Engine::running() const { return engine()->running(); }
bool Engine::paused() const { return engine()->isPaused(); }
// Each of these four queries takes its own reading of the runner state, so two calls in a row may
// see different states. Codes 0 to 3 map to rendering, stopping, aborting and stopped; failure is
// asked for separately and is not one of the codes.
bool Engine::rendering() const { return engine()->runnerState() == 0; }
bool Engine::stopping() const { return engine()->runnerState() == 1; }
bool Engine::aborting() const { return engine()->runnerState() == 2; }
bool Engine::stopped() const { return engine()->runnerState() == 3; }
bool Engine::failed() const { return engine()->runnerFailed(); }

bool Engine::writeImage(String passName, String path, u64 bitDepth, String colorSpace)
{
    return engine()->writeImage(passName, path, bitDepth, colorSpace);
}

} // namespace ox::tovra_sdk
