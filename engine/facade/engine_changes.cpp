// impl::Engine: the live scene's changes and the scene-update thread's batch.
//
// For now the batch only restarts a resumed render; queueing and replaying
// the live scene's edits during interactive rendering grow here, behind the
// SceneObserver operations below.

#include <chrono>
#include <thread>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/facade/engine_threads.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"

namespace ox::tovra_sdk::impl {

// ---- SceneObserver ----------------------------------------------------------

void Engine::onNodeAdded(tovra_sdk::Node)
{
}

void Engine::onNodeRemoved(tovra_sdk::Node)
{
}

void Engine::onNodeRenamed(tovra_sdk::Node, String)
{
}

void Engine::onNodeConverted(tovra_sdk::Node, tovra_sdk::Node)
{
}

void Engine::onInputAdded(tovra_sdk::Input)
{
}

void Engine::onInputRemoved(tovra_sdk::Input)
{
}

void Engine::onInputChanged(tovra_sdk::Input)
{
}

void Engine::onInputConnected(tovra_sdk::Input)
{
}

void Engine::onBeginEventGroup()
{
    eventGroupDepth.fetch_add(1);
}

void Engine::onEndEventGroup()
{
    eventGroupDepth.fetch_sub(1);
    wakeSceneUpdate();
}

void Engine::onBeginUndoGroup()
{
    undoGroupDepth.fetch_add(1);
}

void Engine::onEndUndoGroup()
{
    undoGroupDepth.fetch_sub(1);
}

// ---- the queue ----------------------------------------------------------------

void Engine::pushChange(const ChangeRecord& record)
{
    changes.push_back(record);
}

void Engine::clearChanges()
{
    std::vector<ChangeRecord> dropped;
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        dropped.swap(changes);
    }
    // The records' handles are released outside the lock.
}

u64 Engine::queuedChanges() const
{
    std::lock_guard<std::mutex> lock(changeMutex);
    return changes.size();
}

void Engine::clearPendingImages()
{
    if (quit.load() != 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(imageMutex);
    pendingImageCount.store(0);
    passImages.clear();
    passImageSizes.clear();
}

void Engine::clearDirtyFlags()
{
    tovra::EngineScene* rs = renderScene();
    if (rs == nullptr)
        return;
    // Geometry nodes keep their state: their translation reads it later.
    for (tovra_sdk::Node& n : rs->sdkScene.nodes(String(), false))
        if (!n.isTypeOf(String("geometry")))
            n.setDirty(false);
}

// ---- the batch ----------------------------------------------------------------

void Engine::applyChanges()
{
    if (eventGroupDepth.load() != 0 || quit.load() != 0)
        return;
    std::vector<ChangeRecord> batch;
    bool force = false;
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        if (changes.empty() && resumePending.load() == 0)
            return;
        batch.swap(changes);
        force = resumePending.exchange(0) != 0;
    }
    applyingChanges.exchange(1);
    // The image-update runner gives up its refresh when it sees the batch.
    while (imageUpdateRunning.load() != 0 && quit.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    {
        std::lock_guard<std::recursive_mutex> control(controlMutex);
        // A stop or a pause that came in meanwhile wins over the restart.
        if (force && quit.load() == 0 && started.load() != 0 && paused.load() == 0) {
            tovra->stop(true, true);
            // Restart as a start would: fresh solvers on the prepared scene.
            tovra::UpdateFlags flags;
            flags.geometry = 1;
            if (tovra->createSolvers() && tovra->solverCount() != 0)
                tovra->updateAndStart(flags, sceneHashForStart());
        }
        applyingChanges.exchange(0);
        queuedChangeCount.exchange(0);
    }
}

} // namespace ox::tovra_sdk::impl
