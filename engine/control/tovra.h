#pragma once
// Tovra: the engine object under the SDK engine. It owns the render scene and
// one solver per render pass, relays its observers to the solvers and the
// world object, and runs the solvers through its render runner.
//
// Calling order: construct; subscribe; per render createSolvers, then
// updateAndStart; stop whenever a render must end; requestImageUpdate,
// writeImage and reRenderPass while solvers exist; deleteSolvers when the
// scene changes; at the end unsubscribe, stop(true, true), deleteSolvers.
//
// Locks: observerMutex (recursive) before flagsMutex, never the other way
// round. No lock of this object is held while an observer is called. The
// solver array itself is unlocked: it changes only while the runner is
// stopped.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/control/solver_factory.h"
#include "engine/control/tovra_runner.h"
#include "engine/scene/update_flags.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra {

class EngineScene;
class TovraObserver;

class Tovra {
public:
    // Runner states.
    enum : u8 { Running = 0, Stopping = 1, Aborting = 2, Stopped = 3 };

    // The render scene is made here and lives as long as this object.
    Tovra();
    // Stops and waits, then deletes the solvers (no messages, no render-state
    // file handling) and the render scene.
    virtual ~Tovra();
    Tovra(const Tovra&) = delete;
    Tovra& operator=(const Tovra&) = delete;

    EngineScene* renderScene() const;
    u64 solverCount() const;
    // The solvers in array order (borrowed).
    const std::vector<PassSolver*>& solvers() const { return solvers_; }
    // Whether one of the solvers was made as a solver of that class.
    bool hasSolverOf(SolverClass solverClass) const;

    // ---- modes ----
    // A real change of mode flags interactiveChanged, so the next
    // createSolvers replaces every solver.
    void enableInteractiveMode();
    void disableInteractiveMode();
    bool interactiveMode() const;
    bool interactiveModeChanged() const;
    // Tells every existing solver of the change; new solvers are made with
    // it.
    void enableDisplayTransform();
    void disableDisplayTransform();
    bool displayTransformEnabled() const { return displayTransform_.load() != 0; }
    // Whether renders hand out images while they run (on by default); told
    // to every existing solver, new ones are made with it.
    void setImageUpdates(bool on);
    bool imageUpdatesEnabled() const { return imageUpdates_.load() != 0; }

    // ---- observers ----
    // Null is ignored. Kept once in the list, but (re)subscribed to every
    // solver and to the world object on each call.
    void subscribe(TovraObserver* observer);
    // Removes it from the list, every solver and the world object.
    void unsubscribe(TovraObserver* observer);
    std::vector<TovraObserver*> observers() const;

    // ---- look-ups (borrowed pointers) ----
    // The render scene's settings node; empty with the error "There is no
    // settings node." when it has none.
    tovra_sdk::Node settingsNode() const;
    // Null for an empty name; else the first solver whose pass has that name.
    PassSolver* solverByName(const String& passName) const;
    PassSolver* solverForPass(const tovra_sdk::Node& pass) const;
    // The solver of the scene's beauty pass; null when there are no solvers.
    PassSolver* beautySolver() const;
    // The solvers of the scene's extra passes, in their order.
    std::vector<PassSolver*> extraPassSolvers() const;

    // ---- solver configuration ----
    // One solver per render pass (one orvane solver for the first beauty pass
    // in interactive mode); true when at least one exists afterwards.
    bool createSolvers();
    // With `existing` null: a new configured solver for the pass (null when
    // none is to be made), owned by the caller. Otherwise re-configures
    // `existing` and returns it.
    PassSolver* createSolver(const tovra_sdk::Node& pass, PassSolver* existing);
    // Replaces the solver of one pass and starts it alone.
    bool reRenderPass(const String& passName, u64 sceneHash);
    // Settles each solver's render-state files and deletes it.
    void deleteSolvers();

    // ---- running ----
    // Brings the render scene up to date and starts the runner.
    bool updateAndStart(UpdateFlags flags, u64 sceneHash);
    // Requests a stop (or an abort); with wait, returns when the runner
    // stopped. On an engine thread (see tovra_runner.h) it never waits: it
    // warns "Cannot wait for the render to stop from a render thread.".
    void stop(bool wait, bool abort);

    // The runner's state (Running .. Stopped) and whether a solver of the
    // last run failed.
    u8 state() const;
    bool failed() const;
    TovraRunner& runner() { return runner_; }
    // A failed world preparation left a world change for the next start.
    bool partitionPending() const { return partitionPending_.load() != 0; }
    // Space partitions built by updateAndStart since this object was made.
    u64 partitionBuilds() const { return partitionBuilds_.load(); }

    // Starts a thread that asks the pass's solvers for a fresh image and then
    // sets imageUpdateDone; the caller joins it.
    std::thread requestImageUpdate(const String& passName);
    std::atomic<u8> imageUpdateDone{1};

    // The pass's solver decides: a finished one writes at once and gives the
    // writer's result, a running one keeps the request for its render loop
    // (true). False with an error for a pass without solver.
    bool writeImage(const String& passName, const String& path, u64 bitDepth, const String& colorSpace);

    // Lowers the process priority as the settings ask (only when high
    // priority handling is on; never raises it).
    void setProcessPriority();
    // The priority text setProcessPriority works from: the settings'
    // "priority" in lower case ("low" without settings), "low" in
    // interactive mode.
    String processPrioritySetting() const;

private:
    // stop(true, false) for callers that change the solver array; false when
    // the runner could not be waited for (engine thread).
    bool stopAndWait();
    void discardSolver(PassSolver* solver, bool settle);
    // Deletes the solver and forgets its class.
    void deleteSolver(PassSolver* solver);
    // The host's image wishes as they stand.
    ImageDelivery imageDelivery() const;
    // Waits for every solver's own render thread, its last events included:
    // a finished solver may still be telling observers, which may call into
    // the other solvers, when the run is already over. Before any solver goes.
    void joinSolverThreads();

    TovraRunner runner_;
    std::vector<PassSolver*> solvers_;
    // The class each solver was made as.
    std::vector<std::pair<const PassSolver*, SolverClass>> classes_;
    std::unique_ptr<EngineScene> scene_;
    std::atomic<u8> interactive_{0};
    std::atomic<u8> interactiveChanged_{0};
    mutable std::mutex flagsMutex_;
    std::atomic<u8> displayTransform_{0};
    std::atomic<u8> imageUpdates_{1};
    std::atomic<u8> partitionPending_{0};
    std::atomic<u64> partitionBuilds_{0};
    std::vector<TovraObserver*> observers_;
    mutable std::recursive_mutex observerMutex_;
};

} // namespace ox::tovra
