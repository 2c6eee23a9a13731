// impl::Engine: the live scene's changes during an interactive render, the
// snapshot they are copied into, the queue, and the scene-update thread's
// batch that replays them into the render scene and restarts the render.

#include <chrono>
#include <thread>

#include <ox/log.h>

#include "engine/control/tovra.h"
#include "engine/facade/change_classifier.h"
#include "engine/facade/engine_impl.h"
#include "engine/facade/engine_threads.h"
#include "engine/facade/scene_mirror.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"

namespace ox::tovra_sdk::impl {

using namespace ipr;

namespace {

tovra::UpdateFlags unite(const tovra::UpdateFlags& a, const tovra::UpdateFlags& b)
{
    tovra::UpdateFlags f;
    f.camera = a.camera | b.camera;
    f.cameraXform = a.cameraXform | b.cameraXform;
    f.materials = a.materials | b.materials;
    f.environment = a.environment | b.environment;
    f.groundPlane = a.groundPlane | b.groundPlane;
    f.assignments = a.assignments | b.assignments;
    f.geometry = a.geometry | b.geometry;
    f.lights = a.lights | b.lights;
    f.sun = a.sun | b.sun;
    return f;
}

double millisecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The input of a node that holds `input`, however deep inside arrays and
// objects it sits.
tovra_sdk::Input topLevelOf(const tovra_sdk::Input& input)
{
    tovra_sdk::Input top = input;
    for (tovra_sdk::Input up = top.parent(); up; up = up.parent())
        top = up;
    return top;
}

// The snapshot's input at the live input's place; the node is made in the
// snapshot when it has none yet.
tovra_sdk::Input stagedAt(tovra_sdk::Scene staging, const tovra_sdk::Node& liveNode, const String& path)
{
    tovra_sdk::Node n = stageNode(staging, liveNode);
    return n ? n.parseInputPath(path) : tovra_sdk::Input();
}

} // namespace

// ---- the snapshot of the live scene ------------------------------------------------

tovra_sdk::Scene Engine::snapshotOf(tovra_sdk::Scene live)
{
    tovra_sdk::Scene copy = live.clone();
    copy.disableUndo();
    copy.disableEvents();
    return copy;
}

void Engine::resetStaging(tovra_sdk::Scene snapshot)
{
    tovra_sdk::Scene old(static_cast<interfaces::IScene*>(nullptr));
    {
        std::lock_guard<std::mutex> lock(stagingMutex);
        old = stagingScene;
        stagingScene = snapshot;
    }
    // The old snapshot goes outside the lock.
}

bool Engine::queueing() const
{
    return tovra->solverCount() != 0 && started.load() != 0 && interactiveMode();
}

bool Engine::stageNodeChange(ChangeKind kind, const tovra_sdk::Node& node, ChangeRecord& record)
{
    std::lock_guard<std::mutex> lock(stagingMutex);
    tovra_sdk::Scene st = stagingScene;
    if (!st || !node)
        return false;
    record.kind = kind;
    if (kind == ChangeKind::NodeAdded) {
        tovra_sdk::Node staged = stageNode(st, node);
        if (!staged)
            return false;
        // A node found under the name (or one restored) becomes what the
        // live node is now.
        syncNodeInputs(node, staged);
        record.node = staged;
        return true;
    }
    // NodeRemoved: the counterpart leaves the snapshot too (it stays whole
    // for the record).
    tovra_sdk::Node staged = st.findNode(node.name());
    if (!staged || staged.type() != node.type())
        return false;
    st.removeNode(staged);
    record.node = staged;
    return true;
}

bool Engine::stageInputChange(ChangeKind kind, const tovra_sdk::Input& input, ChangeRecord& record)
{
    std::lock_guard<std::mutex> lock(stagingMutex);
    tovra_sdk::Scene st = stagingScene;
    const tovra_sdk::Node node = input.node();
    if (!st || !input || !node)
        return false;
    record = inputRecord(kind, input);

    // The snapshot follows each change exactly, in the order it was made.
    tovra_sdk::Input staged;
    switch (kind) {
    case ChangeKind::InputAdded:
        if (record.parent != ParentKind::node) {
            tovra_sdk::Input p = stagedAt(st, node, record.parentPath);
            if (!p)
                return false;
            if (record.parent == ParentKind::array) {
                const u64 index = input.index();
                while (p.inputCount() <= index)
                    if (!p.appendElement())
                        return false;
                staged = p.input(index);
            } else {
                if (!p.hasInput(record.name, input.type()))
                    p.createInput(record.name, input.type());
                const tovra_sdk::Input& found = p;
                staged = found.input(record.name);
            }
        } else {
            tovra_sdk::Node n = stageNode(st, node);
            if (!n)
                return false;
            staged = n.parseInputPath(record.path);
            if (!staged)
                staged = n.createInput(record.name, input.type());
        }
        syncInputTo(input, staged);
        break;
    case ChangeKind::InputRemoved: {
        // The live input has left its container already; the snapshot's
        // still stands at its old place.
        if (record.parent != ParentKind::node) {
            tovra_sdk::Input p = stagedAt(st, node, record.parentPath);
            if (!p || !p.hasInput(record.name))
                return false;
            const tovra_sdk::Input& found = p;
            staged = found.input(record.name);
            p.removeInput(record.name);
        } else {
            tovra_sdk::Node n = stageNode(st, node);
            if (!n)
                return false;
            const tovra_sdk::Node& found = n;
            if (!found.hasInput(record.name))
                return false;
            staged = found.input(record.name);
            n.removeInput(record.name);
        }
        break;
    }
    case ChangeKind::InputChanged:
    case ChangeKind::InputConnected:
    default:
        staged = stagedAt(st, node, record.path);
        if (!staged) {
            // The snapshot lacks the place (a member new to its object):
            // the whole input of the node is copied instead.
            const tovra_sdk::Input top = topLevelOf(input);
            tovra_sdk::Node n = stageNode(st, node);
            if (!n || !top)
                return false;
            tovra_sdk::Input t = n.parseInputPath(top.path());
            if (!t)
                t = n.createInput(top.name(), top.type());
            syncInputTo(top, t);
            staged = n.parseInputPath(record.path);
            if (!staged)
                return false;
        } else if (kind == ChangeKind::InputConnected) {
            copyConnection(input, staged, true);
        } else {
            syncInputTo(input, staged);
        }
        break;
    }
    record.node = staged ? staged.node() : tovra_sdk::Node();
    record.input = staged;
    // An input removed from the snapshot has no node any more: the record
    // names the node it belonged to.
    if (!record.node)
        record.node = st.findNode(node.name());
    return static_cast<bool>(record.node);
}

void Engine::queueChange(const ChangeRecord& record, bool countChange)
{
    if (!queueing())
        return;
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        if (countChange)
            queuedChangeCount.fetch_add(1);
        pushChange(record);
    }
    // Inside an event group the batch waits for its end anyway.
    if (eventGroupDepth.load() == 0)
        wakeSceneUpdate();
}

// ---- SceneObserver ----------------------------------------------------------

void Engine::onNodeAdded(tovra_sdk::Node node)
{
    if (!queueing())
        return;
    ChangeRecord record;
    if (!stageNodeChange(ChangeKind::NodeAdded, node, record))
        return;
    // Other nodes reach the render when an input refers to them.
    if (node.isTypeOf(String("environment")))
        queueChange(record, false);
}

void Engine::onNodeRemoved(tovra_sdk::Node node)
{
    if (!queueing())
        return;
    ChangeRecord record;
    // Every removal is replayed: a node made later under the same name must
    // not find the old one's counterpart.
    if (stageNodeChange(ChangeKind::NodeRemoved, node, record))
        queueChange(record, false);
}

void Engine::onNodeRenamed(tovra_sdk::Node, String)
{
}

void Engine::onNodeConverted(tovra_sdk::Node, tovra_sdk::Node)
{
}

void Engine::onInputAdded(tovra_sdk::Input input)
{
    if (!queueing() || input.isMeta())
        return;
    ChangeRecord record;
    if (stageInputChange(ChangeKind::InputAdded, input, record))
        queueChange(record, false);
}

void Engine::onInputRemoved(tovra_sdk::Input input)
{
    if (!queueing() || input.isMeta())
        return;
    ChangeRecord record;
    if (stageInputChange(ChangeKind::InputRemoved, input, record))
        queueChange(record, false);
}

void Engine::onInputConnected(tovra_sdk::Input input)
{
    if (!queueing() || input.isMeta())
        return;
    ChangeRecord record;
    if (stageInputChange(ChangeKind::InputConnected, input, record))
        queueChange(record, false);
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
    changes.push(record);
}

void Engine::clearChanges()
{
    ChangeQueue dropped;
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        std::swap(dropped, changes);
    }
    // The records' handles are released outside the lock.
}

u64 Engine::queuedChanges() const
{
    std::lock_guard<std::mutex> lock(changeMutex);
    return changes.size();
}

BatchReport Engine::lastBatch() const
{
    std::lock_guard<std::mutex> lock(changeMutex);
    return batchReport;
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
        // Without a resume to run, there is nothing to take, or the changes
        // made while paused wait for the resume's batch, as the poll leaves
        // them: a poll that passed its check just before the pause must not
        // take them into a batch of their own.
        if (resumePending.load() == 0 && (changes.empty() || paused.load() != 0))
            return;
        batch = changes.take();
        force = resumePending.exchange(0) != 0;
    }
    // From here on the observers queue for the next batch.
    applyingChanges.exchange(1);
    // The image-update runner gives up its refresh when it sees the batch.
    while (imageUpdateRunning.load() != 0 && quit.load() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(10));

    BatchReport report;
    report.records = batch.size();
    report.forced = force;
    {
        std::lock_guard<std::recursive_mutex> control(controlMutex);
        tovra::EngineScene* rs = renderScene();
        // A stop that came in meanwhile ends the render for good: its changes
        // go with it (the next start copies the scene afresh).
        const bool live = quit.load() == 0 && started.load() != 0 && rs != nullptr;
        // A pause stopped the solvers already; its resume brings the render
        // scene up to date in full, so the changes only need replaying.
        const bool paused_ = paused.load() != 0;

        // Read before the render scene's lock is taken: outside interactive
        // mode it hashes the live scene.
        const u64 sceneHash = live ? sceneHashForStart() : 0;

        // Changes that would leave the render scene as it is cost nothing:
        // the render is not even stopped for them.
        bool anything = force;
        if (live && !anything) {
            std::lock_guard<std::mutex> scene(renderSceneMutex);
            std::lock_guard<std::mutex> staged(stagingMutex);
            const ChangeClassifier probe(rs->sdkScene);
            for (const ChangeRecord& r : batch)
                if (!probe.isNoOp(r)) {
                    anything = true;
                    break;
                }
        }

        if (live && anything) {
            auto phase = std::chrono::steady_clock::now();
            if (!paused_) {
                tovra->stop(true, true);
                // Images the stopped render posted show the scene before the
                // changes: none of them may reach the host after the batch.
                std::lock_guard<std::mutex> delivery(deliveryMutex);
                clearPendingImages();
                imageGeneration.fetch_add(1);
            }
            report.stopMs = millisecondsSince(phase);
            phase = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> scene(renderSceneMutex);
            ChangeClassifier classifier(rs->sdkScene);
            {
                std::lock_guard<std::mutex> staged(stagingMutex);
                for (const ChangeRecord& r : batch)
                    classifyChange(r, classifier);
            }
            report.replayMs = millisecondsSince(phase);
            phase = std::chrono::steady_clock::now();
            report.replayed = classifier.replayed;
            report.flags = classifier.flags;
            // The restart waits for a resume when paused, and for nothing
            // when a stop came in meanwhile.
            if (!paused_ && started.load() != 0 && quit.load() == 0) {
                tovra::UpdateFlags flags = classifier.flags;
                // What a batch that could not start asked for is still to do.
                flags = unite(flags, carriedFlags);
                // The render scene's fast path moves the camera only when
                // nothing else changed; with other flags its full path must
                // place the camera too, or a move made in the same batch as
                // any other edit is lost.
                if (flags.cameraXform && !flags.isCameraXformOnly())
                    flags.camera = 1;
                bool ready = true;
                if (force) {
                    // As a start would: the solvers follow the settings (and
                    // the mode) again, and the whole render scene is updated.
                    ready = tovra->createSolvers() && tovra->solverCount() != 0;
                    const tovra::UpdateFlags raised = flags;
                    flags = tovra::UpdateFlags::full();
                    flags.cameraXform = raised.cameraXform;
                }
                report.restarted = true;
                const u64 builds = tovra->partitionBuilds();
                // The world preparation runs the render scene's update for
                // these flags before it builds the world.
                report.started = ready && tovra->updateAndStart(flags, sceneHash);
                report.partitioned = tovra->partitionBuilds() != builds;
                if (report.started)
                    clearDirtyFlags();
                carriedFlags = report.started ? tovra::UpdateFlags() : flags;
                report.restartMs = millisecondsSince(phase);
            }
        }
        applyingChanges.exchange(0);
        queuedChangeCount.exchange(0);
    }
    {
        std::lock_guard<std::mutex> lock(changeMutex);
        report.number = batchReport.number + 1;
        batchReport = report;
    }
    // The batch's handles are released with no lock held.
}

} // namespace ox::tovra_sdk::impl
