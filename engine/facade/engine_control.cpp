// impl::Engine: render control (start, stop, abort, pause, resume, re-render,
// mode switches) and the state queries.
//
// Observers are called with no engine lock held: start and loadScene run
// their implicit stop before taking controlMutex and send their own events
// after releasing it. Events that the solvers raise while the engine object
// stops them still arrive on the caller's thread.

#include <exception>
#include <string>

#include <ox/log.h>
#include <ox/string_vector.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/facade/engine_threads.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra_sdk::impl {

u64 Engine::sceneHashForStart()
{
    // The hash names the scene in render-state files; interactive renders
    // never resume from one.
    if (interactiveMode())
        return 0;
    return liveScene().hash(StringVector());
}

bool Engine::start()
{
    HostCallScope host;
    if (onEngineThread()) {
        // The stop that precedes a start must wait for the solvers, and this
        // thread may be one of them.
        logWarning("Cannot start a render from an engine thread.");
        return false;
    }
    stop(true, false);
    notify([](EngineObserver* o) { o->onStarting(); });

    bool ok = false;
    bool unresolved = false;
    String startFailure;
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        const u64 sceneHash = sceneHashForStart();
        bool resolved = true;
        // The copies are made before the render scene's lock is taken: the
        // live scene's own locks are never waited for under it, since the
        // live scene's observer calls take it.
        const tovra_sdk::Scene live = liveScene();
        const bool shared = static_cast<bool>(live.findDef("__cli__shared__scene__"));
        const tovra_sdk::Scene copy = shared ? live : live.clone();
        // Interactive edits are replayed from a snapshot taken with the
        // render scene's own copy (a shared scene reports none).
        const tovra_sdk::Scene snapshot =
            interactiveMode() && !shared ? snapshotOf(live) : tovra_sdk::Scene(static_cast<interfaces::IScene*>(nullptr));
        {
            std::lock_guard<std::mutex> lock2(renderSceneMutex);
            if (tovra::EngineScene* rs = renderScene()) {
                if (shared)
                    rs->setScene(live);
                else
                    rs->adoptCopy(copy);
                resolved = rs->sdkScene.resolveInputPaths(true);
            }
        }
        resetStaging(snapshot);
        if (!resolved && !interactiveMode()) {
            unresolved = true;
        } else {
            // A thread or memory the machine cannot give while the render is
            // set up ends this render with its error, not the process.
            try {
                ok = createAndStartSolvers(sceneHash);
            } catch (const std::exception& e) {
                startFailure = String::format("Cannot render: %s.", std::string(e.what()).c_str());
                logError("%s", startFailure.buf());
                ok = false;
            }
        }
        if (ok) {
            paused.store(0);
            started.store(1);
        } else {
            started.store(0);
        }
    }
    if (unresolved)
        notify([](EngineObserver* o) {
            o->onError(String(), String("Cannot render: failed to resolve one or more input paths."));
        });
    if (!startFailure.isEmpty())
        notify([&startFailure](EngineObserver* o) { o->onError(String(), startFailure); });
    if (!ok)
        notify([](EngineObserver* o) { o->onStopped(String()); });
    return ok;
}

bool Engine::createAndStartSolvers(u64 sceneHash)
{
    clearChanges();
    tovra::EngineScene* rs = renderScene();
    if (rs != nullptr) {
        std::lock_guard<std::mutex> lock(renderSceneMutex);
        for (tovra_sdk::Node& n : rs->sdkScene.nodes(String()))
            n.setDirty(true);
    }
    clearPendingImages();
    if (!tovra->createSolvers()) {
        logError("Failed to create solvers.");
        return false;
    }
    if (tovra->solverCount() == 0) {
        logError("Zero solvers were created.");
        return false;
    }
    const bool orvane = tovra->hasSolverOf(tovra::SolverClass::orvane);
    const bool tiki = tovra->hasSolverOf(tovra::SolverClass::tiki);
    if (orvane && tiki) {
        logError("Quorin & Orvane may not be mixed in multiple beauty passes.");
        return false;
    }
    if (rs == nullptr || !rs->prepare(sceneHash, orvane))
        return false;
    clearDirtyFlags();
    tovra::UpdateFlags flags;
    flags.geometry = 1;
    if (!tovra->updateAndStart(flags, sceneHash)) {
        logError("Failed to start renderer.");
        return false;
    }
    return true;
}

void Engine::notifyStoppedWhole()
{
    // In interactive mode the solvers send no stopped event of their own:
    // the render's last images go out before this one.
    if (!tovra->interactiveMode())
        return;
    if (!threads::delivering)
        deliverImages();
    notify([](EngineObserver* o) { o->onStopped(String()); });
}

bool Engine::stopFromEngineThread(bool wait, bool abort, const char* what)
{
    if (wait)
        logWarning("%s with wait was called on one of the engine's threads: the render is asked to stop but "
                   "not waited for.",
                   what);
    // A host thread may hold controlMutex while it waits for this very
    // thread; the engine object's stop is safe without it.
    if (controlMutex.try_lock()) {
        tovra->stop(false, abort);
        controlMutex.unlock();
    } else {
        tovra->stop(false, abort);
    }
    if (started.load() == 0)
        resetStaging();
    notifyStoppedWhole();
    return true;
}

bool Engine::stop(bool wait, bool abort)
{
    HostCallScope host;
    started.store(0);
    if (onEngineThread())
        return stopFromEngineThread(wait, abort, abort ? "abort" : "stop");
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        tovra->stop(wait, abort);
        // The changes of a render that ended are never replayed.
        resetStaging();
    }
    notifyStoppedWhole();
    return true;
}

bool Engine::pause(bool wait, bool abort)
{
    HostCallScope host;
    paused.store(1);
    if (onEngineThread())
        return stopFromEngineThread(wait, abort, "pause");
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        tovra->stop(wait, abort);
    }
    notifyStoppedWhole();
    return true;
}

bool Engine::resume()
{
    HostCallScope host;
    // On an engine thread controlMutex may be held by a host thread waiting
    // for this one; the flags are atomics, so the lock only orders a resume
    // after a batch being applied.
    std::unique_lock<std::recursive_mutex> lock(controlMutex, std::defer_lock);
    if (!onEngineThread())
        lock.lock();
    u8 expected = 1;
    if (!paused.compare_exchange_strong(expected, 0))
        return false;
    resumePending.store(1);
    wakeSceneUpdate();
    return true;
}

bool Engine::reRender(const String& passName)
{
    HostCallScope host;
    if (onEngineThread()) {
        logWarning("Cannot re-render pass '%s' from an engine thread.", passName.buf());
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(controlMutex);
    if (started.load() == 0) {
        logError("Cannot re-render: engine is not enabled.");
        return false;
    }
    // Found before the render scene's lock is taken (see start).
    const tovra_sdk::Node live = liveScene().findNode(passName);
    {
        std::lock_guard<std::mutex> lock2(renderSceneMutex);
        if (live.isNull()) {
            logError("Cannot re-render: pass '%s' not found.", passName.buf());
            return false;
        }
        tovra::EngineScene* rs = renderScene();
        tovra_sdk::Node mirror = rs != nullptr ? rs->sdkScene.findNode(passName) : tovra_sdk::Node();
        if (mirror.isNull()) {
            logError("Cannot re-render: (internal) pass '%s' not found.", passName.buf());
            return false;
        }
        // Inputs correspond by index; only existing inputs are overwritten.
        // A shared scene is its own mirror: nothing to copy.
        if (mirror != live) {
            const u64 n = live.inputCount();
            const u64 m = mirror.inputCount();
            for (u64 i = 0; i < n && i < m; ++i) {
                tovra_sdk::Input target = mirror.input(i);
                target.set(live.input(i));
            }
        }
    }
    const u64 sceneHash = sceneHashForStart();
    if (!tovra->reRenderPass(passName, sceneHash)) {
        logError("Failed to re-render pass '%s'.", passName.buf());
        return false;
    }
    return true;
}

namespace {

// Switches a mode of the engine object; a running render is aborted for the
// switch and restarted afterwards.
template <class F>
void switchMode(Engine& e, F&& f)
{
    if (e.started.load() == 1 && e.paused.load() != 1) {
        e.pause(false, true);
        f();
        e.resume();
    } else {
        f();
    }
}

} // namespace

void Engine::enableInteractiveMode()
{
    switchMode(*this, [this] { tovra->enableInteractiveMode(); });
}

void Engine::disableInteractiveMode()
{
    switchMode(*this, [this] { tovra->disableInteractiveMode(); });
}

bool Engine::interactiveMode() const
{
    return tovra->interactiveMode();
}

void Engine::enableDisplayTransform()
{
    switchMode(*this, [this] { tovra->enableDisplayTransform(); });
}

void Engine::disableDisplayTransform()
{
    switchMode(*this, [this] { tovra->disableDisplayTransform(); });
}

// No restart: a running render reads the switch after each pass.
void Engine::enableImageUpdates()
{
    tovra->setImageUpdates(true);
}

void Engine::disableImageUpdates()
{
    tovra->setImageUpdates(false);
}

u8 Engine::runnerState() const
{
    return tovra->state();
}

bool Engine::runnerFailed() const
{
    return tovra->failed();
}

} // namespace ox::tovra_sdk::impl
