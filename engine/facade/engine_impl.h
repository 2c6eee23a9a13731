#pragma once
// impl::Engine: what an SDK Engine handle refers to. It owns the engine object
// (Tovra), watches the live scene as a SceneObserver, hears the engine object
// and its solvers as a TovraObserver and hands everything on to the host's
// EngineObservers. Three service threads keep slow work off the host's
// thread: the scene-update thread (queued scene changes and the restart after
// resume), the image-delivery thread (the latest image of every pass, every
// 10 ms) and the image-update runner (fresh images after display-side
// changes).
//
// During an interactive render the engine keeps a snapshot of the live scene
// (stagingScene): every change is copied into it at once, on the thread that
// edits, and a batch replays the queued changes from the snapshot into the
// render scene's own copy. The batch thus never reads the live scene while
// the host writes it.
//
// Locks: controlMutex (recursive) before renderSceneMutex before
// stagingMutex; observersMutex, imageMutex, changeMutex and filterMutex are
// taken briefly and alone, and the editing thread takes stagingMutex,
// renderSceneMutex and changeMutex one at a time. deliveryMutex serialises
// the hand-over of images (the delivery thread and the flush before a
// stopped event) and is the only lock held while an observer runs; it is
// taken with no other engine lock held, except by a batch, which holds
// controlMutex while it drops the images of the render it stopped (an
// observer on the delivery thread never waits for controlMutex: the engine's
// own threads only try it). Observers are otherwise called with no engine
// lock held. The live scene's observer calls hold the live scene's own locks
// and take renderSceneMutex or stagingMutex: nothing that holds either of
// those reads the live scene (its copies are made before they are taken).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <ox/ds/hashmap.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/handles.h>
#include <tovra_sdk/observers.h>

#include "engine/facade/change_queue.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/update_flags.h"

namespace ox::tovra {
class Tovra;
class EngineScene;
class ObserverSystem;
} // namespace ox::tovra

namespace ox::tovra_sdk::impl {

using ipr::ChangeKind;
using ipr::ChangeQueue;
using ipr::ChangeRecord;
using ipr::ParentKind;

class Engine;

// What the last batch of changes did, for diagnostics and tests.
struct BatchReport {
    u64 number = 0;            // batches applied since the engine was made
    u64 records = 0;           // records taken from the queue
    u64 replayed = 0;          // records that changed the render scene's copy
    tovra::UpdateFlags flags;  // the flags the records raised
    bool forced = false;       // a resume's batch: a full update
    bool restarted = false;    // the render was stopped and started again
    bool started = false;      // the restart succeeded
    bool partitioned = false;  // the restart built the space partition again
    // Where the batch's time went, in milliseconds: stopping the render,
    // replaying the changes, updating the render scene and starting again.
    double stopMs = 0;
    double replayMs = 0;
    double restartMs = 0;
};

// A service thread of the engine: runs its poll until stopped.
struct PollingThread {
    std::thread thread;
    std::atomic<i32> stopCount{0};
    // Between polls the thread sleeps on `wake` for its interval; `wake`
    // is signalled to run the next poll at once (and on stop).
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
};

class Engine : public RefCounted, public SceneObserver, public tovra::TovraObserver {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    virtual void enableInteractiveMode();
    virtual void disableInteractiveMode();
    virtual bool interactiveMode() const;
    virtual void enableDisplayTransform();
    virtual void disableDisplayTransform();
    virtual void enableImageUpdates();
    virtual void disableImageUpdates();
    virtual tovra::Tovra* engineObject() const { return tovra; }
    virtual tovra::EngineScene* renderScene() const;
    // The render scene's world object, through which it reports (null
    // without a render scene).
    virtual tovra::ObserverSystem* world() const;

    // ---- observers -----------------------------------------------------
    bool subscribe(EngineObserver* observer);
    bool unsubscribe(EngineObserver* observer);
    bool unsubscribeAll();
    bool subscribeTo(tovra_sdk::Scene other);
    bool unsubscribeFrom(tovra_sdk::Scene other);
    // A copy of the list, in subscription order.
    std::vector<EngineObserver*> observerList() const;

    // ---- scene -----------------------------------------------------------
    bool loadScene(tovra_sdk::Scene newScene);
    bool loadScene(const String& path);
    tovra_sdk::Scene liveScene() const;
    void setFilter(const tovra_sdk::NodeVector& nodes);
    tovra_sdk::NodeVector filterNodes() const;

    // ---- render control ---------------------------------------------------
    bool start();
    bool stop(bool wait, bool abort);
    bool pause(bool wait, bool abort);
    bool resume();
    bool reRender(const String& passName);
    bool running() const { return started.load() != 0; }
    bool isPaused() const { return paused.load() != 0; }
    u8 runnerState() const;
    bool runnerFailed() const;

    // ---- images ------------------------------------------------------------
    bool writeImage(const String& passName, const String& path, u64 bitDepth, const String& colorSpace);
    // Hands the latest image of every pass to the observers, when any arrived
    // since the last delivery. Serialised with every other delivery.
    void deliverImages();

    // ---- TovraObserver -------------------------------------------------------
    void onStarted(String passName) override;
    void onStatus(String passName, String text) override;
    void onError(String passName, String text) override;
    void onProgress(String passName, tovra_sdk::Progress progress) override;
    void onImage(String passName, tovra_sdk::Image image) override;
    void onReserved(String passName) override;
    void onStopping(String passName) override;
    void onAborting(String passName) override;
    void onStopped(String passName) override;
    void doEvents() override;

    // ---- SceneObserver (changes of the live scene) ----------------------------
    void onNodeAdded(tovra_sdk::Node node) override;
    void onNodeRemoved(tovra_sdk::Node node) override;
    void onNodeRenamed(tovra_sdk::Node node, String name) override;
    void onNodeConverted(tovra_sdk::Node from, tovra_sdk::Node to) override;
    void onInputAdded(tovra_sdk::Input input) override;
    void onInputRemoved(tovra_sdk::Input input) override;
    void onInputChanged(tovra_sdk::Input input) override;
    void onInputConnected(tovra_sdk::Input input) override;
    void onBeginEventGroup() override;
    void onEndEventGroup() override;
    void onBeginUndoGroup() override;
    void onEndUndoGroup() override;

    // ---- change queue --------------------------------------------------------
    void pushChange(const ChangeRecord& record); // caller holds changeMutex
    void clearChanges();
    void clearPendingImages();
    void clearDirtyFlags();
    // The scene-update thread's batch: the queued changes, or the restart
    // after resume.
    void applyChanges();
    u64 queuedChanges() const;
    BatchReport lastBatch() const;

    // ---- settings-side change handling -------------------------------------------
    // Whether a change of `node` (of the live scene) can matter to the render.
    bool affectsRender(const tovra_sdk::Node& node) const;
    // The scene's beauty pass; empty for an empty scene or one without nodes.
    static tovra_sdk::Node beautyPassOf(tovra_sdk::Scene scene);
    static String beautyPassName(tovra_sdk::Scene scene);

    // ---- the snapshot of the live scene ----------------------------------------------
    // A snapshot of the live scene: an exact copy, quiet (no undo, no
    // events).
    static tovra_sdk::Scene snapshotOf(tovra_sdk::Scene live);
    // Makes `snapshot` the snapshot (none by default: the snapshot is
    // dropped).
    void resetStaging(tovra_sdk::Scene snapshot = tovra_sdk::Scene(static_cast<interfaces::IScene*>(nullptr)));

    // Wakes the scene-update thread (resume, queued changes) and the
    // image-update runner (display-side changes).
    void wakeSceneUpdate();
    void wakeImageUpdate();

protected:
    ~Engine() override;

private:
    bool createAndStartSolvers(u64 sceneHash);
    u64 sceneHashForStart();
    void runImageUpdates();
    void startPollingThread(std::unique_ptr<PollingThread>& slot, u64 intervalMicros, void (Engine::*poll)());
    static void stopPollingThread(PollingThread* t);
    static void wakePollingThread(PollingThread* t);
    void pollSceneUpdate();
    // The queueing conditions: solvers, started, interactive.
    bool queueing() const;
    // Copies a change of the live scene into the snapshot and fills the
    // record that would replay it; false when there is no snapshot (or no
    // counterpart to record).
    bool stageNodeChange(ChangeKind kind, const tovra_sdk::Node& node, ChangeRecord& record);
    bool stageInputChange(ChangeKind kind, const tovra_sdk::Input& input, ChangeRecord& record);
    // Queues a record when the queueing conditions hold and wakes the
    // scene-update thread.
    void queueChange(const ChangeRecord& record, bool countChange);
    // The stop and pause requested from an observer on one of the engine's
    // threads, where waiting (or blocking on controlMutex) could deadlock.
    bool stopFromEngineThread(bool wait, bool abort, const char* what);
    // onStopped with the empty pass name (interactive mode only), after the
    // pending images.
    void notifyStoppedWhole();
    // Calls f on a copy of the observer list, with no engine lock held;
    // nothing once destruction has begun.
    template <class F>
    void notify(F&& f);

public:
    // ---- state (read by tests and by the change handling) ----------------------
    tovra_sdk::Scene scene;
    tovra::Tovra* tovra = nullptr;

    std::vector<EngineObserver*> observers;
    std::vector<tovra_sdk::Node> filter;

    // Latest stored image of each pass, and the size its buffers were made for.
    ds::HashMap<String, std::shared_ptr<tovra::PassImageBuffers>> passImages;
    ds::HashMap<String, u64> passImageSizes;
    // Copies handed to the observers, per pass, reused while the size stays.
    ds::HashMap<String, std::shared_ptr<tovra::PassImageBuffers>> deliveryImages;

    ChangeQueue changes;
    // The snapshot of the live scene (empty when none), guarded by
    // stagingMutex.
    tovra_sdk::Scene stagingScene{static_cast<interfaces::IScene*>(nullptr)};
    BatchReport batchReport; // guarded by changeMutex
    // The flags of a batch whose render could not start, added to the next
    // batch's (the scene-update thread's own, under controlMutex).
    tovra::UpdateFlags carriedFlags;

    std::unique_ptr<PollingThread> sceneUpdateThread;
    std::unique_ptr<PollingThread> imageDeliveryThread;
    std::unique_ptr<PollingThread> imageUpdateRunner;

    std::atomic<u8> applyingChanges{0};
    std::atomic<u8> imageUpdateRunning{0};
    std::atomic<u8> quit{0};
    std::atomic<u8> started{0};
    std::atomic<u8> paused{0};
    std::atomic<u8> resumePending{0};
    std::atomic<i64> eventGroupDepth{0};
    std::atomic<i64> undoGroupDepth{0};
    std::atomic<i64> pendingImageCount{0};
    std::atomic<i64> imageUpdateRequests{0};
    std::atomic<i64> queuedChangeCount{0};
    // Raised by each batch once the render it stopped can deliver no more
    // images: every image handed over later shows the scene after the batch.
    std::atomic<u64> imageGeneration{0};
    std::atomic<u64> deliveredGeneration{0}; // the generation of the last image stored
    // Refreshes of the beauty pass's image the image-update runner started.
    std::atomic<u64> imageRefreshes{0};

    mutable std::mutex observersMutex;
    mutable std::recursive_mutex imageMutex;
    mutable std::mutex changeMutex;
    mutable std::mutex renderSceneMutex;
    mutable std::recursive_mutex controlMutex;
    mutable std::mutex filterMutex;
    mutable std::mutex stagingMutex;
    std::mutex deliveryMutex;

    // Guards the `scene` handle itself (loadScene replaces it while the
    // service threads read it).
    mutable std::mutex sceneHandleMutex;
};

} // namespace ox::tovra_sdk::impl
