// impl::Engine: construction, destruction, the service threads, the observer
// list, the filter and scene loading.

#include "engine/facade/engine_impl.h"

#include <algorithm>
#include <chrono>

#include <ox/log.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_threads.h"
#include "engine/geometry/world.h"
#include "engine/scene/engine_scene.h"

namespace ox::tovra_sdk::impl {

namespace threads {
// Being thread_local, these need no lock: each thread sees only its own values. The counters start
// at 0 and the flags at false on every new thread, so a host thread counts as neither a service
// thread nor a delivering one.
thread_local int hostCallDepth = 0;
thread_local int engineCallbackDepth = 0;
thread_local bool serviceThread = false;
// Read by onStopped: a stopped event raised from inside a delivery must not start another one,
// because the thread already holds the non-recursive deliveryMutex.
thread_local bool delivering = false;
} // namespace threads

namespace {

// Intervals between polls. A waiting scene-update thread or image-update
// runner is woken at once by resume, queued changes and image requests; the
// interval only bounds how late a missed signal is noticed, so it need not
// be short enough to steal the render workers' time.
constexpr u64 sceneUpdateIntervalMicros = 1000;
constexpr u64 imageDeliveryIntervalMicros = 10000;
constexpr u64 imageUpdateIntervalMicros = 1000;

} // namespace

// Both subscriptions come before the threads start, so the polls find the engine object and the
// scene already wired up.
Engine::Engine() : tovra(new tovra::Tovra())
{
    scene.subscribe(static_cast<SceneObserver*>(this));
    tovra->subscribe(static_cast<tovra::TovraObserver*>(this));
    // A failed thread creation throws; the threads already running must not
    // outlive the half-made object.
    try {
        startPollingThread(sceneUpdateThread, sceneUpdateIntervalMicros, &Engine::pollSceneUpdate);
        startPollingThread(imageDeliveryThread, imageDeliveryIntervalMicros, &Engine::deliverImages);
        startPollingThread(imageUpdateRunner, imageUpdateIntervalMicros, &Engine::runImageUpdates);
    } catch (...) {
        // The destructor does not run when a constructor throws, so everything is undone by hand
        // here. Slots that were never filled are null, and a slot whose thread failed to start is
        // not joinable; stopPollingThread accepts both.
        quit.store(1);
        stopPollingThread(imageDeliveryThread.get());
        stopPollingThread(sceneUpdateThread.get());
        stopPollingThread(imageUpdateRunner.get());
        tovra->unsubscribe(static_cast<tovra::TovraObserver*>(this));
        scene.unsubscribeAll();
        delete tovra;
        throw;
    }
}

Engine::~Engine()
{
    // Raised before the threads are stopped, so a poll that is just beginning returns at once and
    // a running image refresh or delivery leaves its loop early.
    quit.store(1);
    stopPollingThread(imageDeliveryThread.get());
    stopPollingThread(sceneUpdateThread.get());
    stopPollingThread(imageUpdateRunner.get());

    // From here on the shared state is taken apart, which is why the service threads were stopped
    // first.
    clearChanges();
    resetStaging();
    {
        std::lock_guard<std::mutex> lock(filterMutex);
        filter.clear();
    }
    {
        std::lock_guard<std::mutex> lock(sceneHandleMutex);
        scene.unsubscribeAll();
        scene = tovra_sdk::Scene();
    }
    // Done before the stop below, so the events that stop causes no longer arrive at an engine
    // that is being destroyed.
    tovra->unsubscribe(static_cast<tovra::TovraObserver*>(this));
    if (tovra::EngineScene* rs = renderScene())
        rs->sdkScene.unsubscribeAll();
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        tovra->stop(true, true);
    }
    // The solvers go before the render scene is emptied, and the engine object itself goes last.
    tovra->deleteSolvers();
    if (tovra::EngineScene* rs = renderScene())
        rs->setScene(tovra_sdk::Scene());

    // A second stop of each thread does not join again.
    stopPollingThread(imageDeliveryThread.get());
    stopPollingThread(sceneUpdateThread.get());
    stopPollingThread(imageUpdateRunner.get());
    sceneUpdateThread.reset();
    imageDeliveryThread.reset();
    imageUpdateRunner.reset();

    delete tovra;
    tovra = nullptr;
}

tovra::EngineScene* Engine::renderScene() const
{
    return tovra ? tovra->renderScene() : nullptr;
}

// The result points into the render scene and is valid only as long as that scene is.
tovra::ObserverSystem* Engine::world() const
{
    tovra::EngineScene* rs = renderScene();
    return rs != nullptr ? &rs->world : nullptr;
}

// ---- service threads ------------------------------------------------------

void Engine::startPollingThread(std::unique_ptr<PollingThread>& slot, u64 intervalMicros, void (Engine::*poll)())
{
    // The slot is filled before the thread starts, because the thread works through the raw
    // pointer into it.
    slot = std::make_unique<PollingThread>();
    PollingThread* t = slot.get();
    // Raising the priority above normal needs privileges this system does
    // not grant a plug-in: the threads run at normal priority.
    t->thread = std::thread([this, t, intervalMicros, poll] {
        // Set once and never cleared, since the thread does nothing but poll until it ends.
        threads::serviceThread = true;
        while (t->stopCount.load() < 1) {
            (this->*poll)();
            std::unique_lock<std::mutex> lock(t->mutex);
            // A wake that arrived during the poll has already sent its signal with nobody waiting;
            // the flag keeps it, so the wait is skipped and the next poll follows at once. Without
            // it an early image delivery could be up to 10 ms late. A spurious wake-up only makes
            // a poll run sooner.
            if (!t->woken && t->stopCount.load() < 1)
                t->wake.wait_for(lock, std::chrono::microseconds(intervalMicros));
            t->woken = false;
        }
    });
}

void Engine::stopPollingThread(PollingThread* t)
{
    if (t == nullptr)
        return;
    // fetch_add returns the previous count: the first caller gets 0 and carries on, while later
    // ones get 1 or more and return without joining again.
    if (t->stopCount.fetch_add(1) > 0)
        return;
    // The count is already raised, so the woken loop sees it and ends instead of sleeping out its
    // interval.
    wakePollingThread(t);
    if (!t->thread.joinable())
        return;
    // The last handle may be released by an observer on this very thread.
    if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();
    else
        t->thread.join();
}

void Engine::wakePollingThread(PollingThread* t)
{
    if (t == nullptr)
        return;
    {
        // Setting the flag under the mutex keeps it from slipping in between the loop's test of
        // the flag and its wait. The signal goes out after unlocking, so the woken thread does not
        // block on the mutex.
        std::lock_guard<std::mutex> lock(t->mutex);
        t->woken = true;
    }
    t->wake.notify_one();
}

void Engine::wakeSceneUpdate()
{
    wakePollingThread(sceneUpdateThread.get());
}

void Engine::wakeImageUpdate()
{
    wakePollingThread(imageUpdateRunner.get());
}

void Engine::pollSceneUpdate()
{
    if (quit.load() != 0 || started.load() == 0 || paused.load() != 0 || !interactiveMode())
        return;
    // An open event group puts the batch off to a later poll, so a group of edits is not applied
    // half done.
    if (liveScene().inEventGroup())
        return;
    applyChanges();
}

// Refreshes the beauty pass's image until no request is left. Scene changes take precedence: a
// queued change or a running batch ends the work.
void Engine::runImageUpdates()
{
    auto mustLeave = [this] {
        return quit.load() != 0 || queuedChangeCount.load() != 0 || applyingChanges.load() != 0;
    };
    if (quit.load() != 0 || imageUpdateRequests.load() < 1 || eventGroupDepth.load() != 0 ||
        queuedChangeCount.load() > 0 || applyingChanges.load() != 0)
        return;
    // Cleared before the refresh starts: three requests made so far share one refresh, while a
    // request made during it counts afresh and leads to another round.
    imageUpdateRequests.store(0);
    imageUpdateRunning.store(1);
    while (quit.load() == 0) {
        imageRefreshes.fetch_add(1);
        // The render scene's copy names the same pass; the live scene may be
        // under edit on the host's thread.
        String beauty;
        {
            // Held only while the name is read, not during the refresh, which may take long.
            std::lock_guard<std::mutex> lock(renderSceneMutex);
            if (tovra::EngineScene* rs = renderScene())
                beauty = beautyPassName(rs->sdkScene);
        }
        std::thread refresh = tovra->requestImageUpdate(beauty);
        if (refresh.joinable()) {
            // The host gets to process its events about every 100 ms while
            // the refresh runs (the waits are 1 ms).
            u64 waits = 0;
            while (tovra->imageUpdateDone.load() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // The break ends only the waiting; the join below still lets the refresh finish,
                // since destroying a joinable std::thread would terminate the program.
                if (mustLeave()) {
                    imageUpdateRequests.store(0);
                    break;
                }
                if (++waits % 100 == 0)
                    doEvents();
            }
            refresh.join();
        }
        // With no new request, or with scene changes waiting, the runner goes back to sleep;
        // otherwise it loops and reads the pass name again.
        if (imageUpdateRequests.load() < 1 || mustLeave()) {
            imageUpdateRunning.store(0);
            return;
        }
        imageUpdateRequests.store(0);
        imageUpdateRunning.store(1);
    }
    imageUpdateRunning.store(0);
}

// ---- observers ------------------------------------------------------------

bool Engine::subscribe(EngineObserver* observer)
{
    if (observer == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(observersMutex);
    // Refusing duplicates means each observer hears an event once and a single unsubscribe is
    // enough.
    if (std::find(observers.begin(), observers.end(), observer) != observers.end())
        return false;
    observers.push_back(observer);
    return true;
}

bool Engine::unsubscribe(EngineObserver* observer)
{
    std::lock_guard<std::mutex> lock(observersMutex);
    const auto end = std::remove(observers.begin(), observers.end(), observer);
    const bool removed = end != observers.end();
    observers.erase(end, observers.end());
    return removed;
}

bool Engine::unsubscribeAll()
{
    std::lock_guard<std::mutex> lock(observersMutex);
    const bool any = !observers.empty();
    // The swap also gives back the list's memory, which clear() would keep.
    std::vector<EngineObserver*>().swap(observers);
    return any;
}

// Callers walk the copy without the lock, so an observer may subscribe or unsubscribe from within
// a callback without deadlocking on observersMutex. A round already under way still uses the list
// as it was when copied.
std::vector<EngineObserver*> Engine::observerList() const
{
    std::lock_guard<std::mutex> lock(observersMutex);
    return observers;
}

// Edits of the other scene then arrive through the same SceneObserver methods as those of the live
// scene, which itself stays unchanged.
bool Engine::subscribeTo(tovra_sdk::Scene other)
{
    return other.subscribe(static_cast<SceneObserver*>(this));
}

bool Engine::unsubscribeFrom(tovra_sdk::Scene other)
{
    return other.unsubscribe(static_cast<SceneObserver*>(this));
}

void Engine::setFilter(const tovra_sdk::NodeVector& nodes)
{
    std::lock_guard<std::mutex> lock(filterMutex);
    filter.clear();
    for (const tovra_sdk::Node& n : nodes)
        filter.push_back(n);
}

tovra_sdk::NodeVector Engine::filterNodes() const
{
    std::lock_guard<std::mutex> lock(filterMutex);
    tovra_sdk::NodeVector out;
    for (const tovra_sdk::Node& n : filter)
        out.push_back(n);
    return out;
}

// ---- scene ----------------------------------------------------------------

tovra_sdk::Scene Engine::liveScene() const
{
    std::lock_guard<std::mutex> lock(sceneHandleMutex);
    return scene;
}

bool Engine::loadScene(tovra_sdk::Scene newScene)
{
    HostCallScope host;
    // Loading stops the render and waits for it, which could deadlock on one of the engine's own
    // threads.
    if (onEngineThread()) {
        logWarning("Cannot load a scene from an engine thread.");
        return false;
    }
    tovra_sdk::Scene old(static_cast<interfaces::IScene*>(nullptr));
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        if (newScene == liveScene())
            return true;
    }
    // The stop sends its own events: no engine lock may be held meanwhile.
    stop(true, false);
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        tovra->deleteSolvers();
        clearPendingImages();
        {
            std::lock_guard<std::mutex> lock2(sceneHandleMutex);
            // The old handle is kept for the unloaded event. Unsubscribing must precede the
            // assignment, after which the handle names the new scene; the lock spans the whole
            // swap, so liveScene() returns either the old or the new scene.
            old = scene;
            scene.unsubscribe(static_cast<SceneObserver*>(this));
            scene = newScene;
            scene.subscribe(static_cast<SceneObserver*>(this));
        }
        // Copied before the render scene's lock is taken (see start).
        const bool shared = static_cast<bool>(newScene.findDef("__cli__shared__scene__"));
        // A scene with the marker node is rendered directly; any other is cloned, so later edits
        // by the host do not touch the scene being rendered.
        const tovra_sdk::Scene copy = shared ? newScene : newScene.clone();
        {
            std::lock_guard<std::mutex> lock2(renderSceneMutex);
            if (tovra::EngineScene* rs = renderScene()) {
                if (shared)
                    rs->setScene(newScene);
                else
                    rs->adoptCopy(copy);
            }
        }
        // Queued changes, snapshot and dirty flags all refer to the previous scene and must not be
        // replayed into the new one.
        clearChanges();
        resetStaging();
        clearDirtyFlags();
    }
    // Sent after controlMutex is released, unloaded before loaded, so observers may call back into
    // the engine.
    notify([&](EngineObserver* o) { o->onSceneUnloaded(old); });
    notify([&](EngineObserver* o) { o->onSceneLoaded(newScene); });
    return true;
}

bool Engine::loadScene(const String& path)
{
    HostCallScope host;
    if (onEngineThread()) {
        logWarning("Cannot load a scene from an engine thread.");
        return false;
    }
    stop(true, false);
    tovra_sdk::Scene old(static_cast<interfaces::IScene*>(nullptr));
    tovra_sdk::Scene fresh;
    bool ok = true;
    {
        std::lock_guard<std::recursive_mutex> lock(controlMutex);
        tovra->deleteSolvers();
        clearPendingImages();
        old = liveScene();
        // The marker is looked up in the old scene and carried over to the fresh one before the
        // file is read, so a shared setup stays shared.
        const bool shared = !old.findDef("__cli__shared__scene__").isNull();
        {
            std::lock_guard<std::mutex> lock2(sceneHandleMutex);
            scene.unsubscribe(static_cast<SceneObserver*>(this));
            scene = fresh;
            scene.subscribe(static_cast<SceneObserver*>(this));
        }
        if (shared)
            fresh.defineNode("__cli__shared__scene__");
        // The file is read only if the definitions loaded. The fresh scene is already the live one
        // at this point, whatever the result.
        ok = fresh.loadDefs(String()) && fresh.read(path, false);
        if (ok) {
            clearChanges();
            resetStaging();
            clearDirtyFlags();
        }
    }
    // Sent on failure too, because the old scene has been replaced either way; the loaded event
    // follows only after a successful read.
    notify([&](EngineObserver* o) { o->onSceneUnloaded(old); });
    if (!ok)
        return false;
    notify([&](EngineObserver* o) { o->onSceneLoaded(fresh); });
    return true;
}

} // namespace ox::tovra_sdk::impl
