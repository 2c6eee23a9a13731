// The render's run: the engine object makes the render scene ready (world
// update and space partition) and starts the runner, whose thread walks the
// passes' solvers one after another (tovra_runner.h); stopping both.

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <ox/log.h>

#include "engine/control/tovra.h"
#include "engine/control/tovra_runner.h"
#include "engine/geometry/world.h"
#include "engine/runtime/observer_system.h"
#include "engine/runtime/thread_services.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra {

namespace {

// Solvers that bring their own acceleration structure: the space partition
// is not built for them.
bool rendersWithoutPartition(const tovra_sdk::Scene& scene)
{
    for (const tovra_sdk::Node& pass : scene.allPasses()) {
        if (!pass.isTypeOf(String("beautyPass")))
            continue;
        const String solver = pass.input(String("solver")).asString(true);
        if (solver == "calvorn-production" || solver == "calvorn-ipr" || solver == "calvorn-rt")
            return true;
    }
    return false;
}

void postPartitionProgress(const SceneIntersector& world, float progress)
{
    world.notify([progress](TovraObserver* o) {
        o->onProgress(String(), tovra_sdk::Progress(String("Space Partition"), double(progress)));
    });
}

} // namespace

u8 Tovra::state() const { return runner_.state(); }

bool Tovra::failed() const { return runner_.failed(); }

bool Tovra::updateAndStart(UpdateFlags flags, u64 sceneHash)
{
    EngineScene& scene = *scene_;
    bool worldChanged = false;
    if (!scene.prepareWorld(flags, worldChanged)) {
        if (worldChanged)
            partitionPending_.exchange(1);
        logError("The scene cannot be prepared.");
        return false;
    }

    bool wanted = flags.geometry != 0 || flags.groundPlane != 0 || partitionPending_.load() != 0 || worldChanged;
    if (wanted && rendersWithoutPartition(scene.sdkScene))
        wanted = false;
    // Without a ray tracing device the world holds nothing to build.
    if (wanted && scene.device == nullptr)
        wanted = false;

    if (wanted) {
        logDevInfo("Create space partition.");
        partitionBuilds_.fetch_add(1);
        SceneIntersector& world = scene.world;
        world.startCommit(scene);
        float lastReported = -1.0f;
        while (world.isCommitting()) {
            // The host processes its events between rounds; the observers are
            // called outside the lock (one may subscribe or stop from there).
            for (TovraObserver* observer : observers())
                observer->doEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (world.isCancelRequested()) {
                postPartitionProgress(world, 0.0f);
                return false;
            }
            const float p = world.progress();
            const float next = lastReported + 0.005f;
            if (double(p) >= double(next)) {
                postPartitionProgress(world, p);
                lastReported = p;
            }
        }
        // A build cancelled before the first round ended without a look.
        if (world.isCancelRequested()) {
            postPartitionProgress(world, 0.0f);
            return false;
        }
    }

    SceneIntersector& world = scene.world;
    GroundSurface* ground = scene.groundSurface();
    Instance* groundInstance = scene.groundInstance();
    const bool both = ground != nullptr && groundInstance != nullptr;
    world.ground = both ? ground : nullptr;
    world.groundInstance = both ? groundInstance : nullptr;
    world.clipPlanes = &scene.clipPlanes;

    partitionPending_.exchange(0);
    setProcessPriority();

    return runner_.start(beautySolver(), extraPassSolvers(), scene_.get(), sceneHash);
}

void Tovra::stop(bool wait, bool abort)
{
    for (PassSolver* solver : solvers_) {
        if (abort)
            solver->requestStop(true);
        solver->requestStop(false);
    }
    runner_.requestStop(abort);
    runner_.handOverJoin();
    if (!wait || runner_.state() == Stopped)
        return;
    if (isEngineThread()) {
        // The run may be waiting for this very thread (a solver's own thread
        // inside an observer callback, or the run thread).
        logWarning("Cannot wait for the render to stop from a render thread.");
        return;
    }
    runner_.waitUntilStopped();
}

bool Tovra::stopAndWait()
{
    stop(true, false);
    return runner_.state() == Stopped;
}

// ---- the runner ---------------------------------------------------------------------

namespace {

thread_local bool tlsEngineThread = false;
thread_local const TovraRunner* tlsRunner = nullptr;

// The longest the run thread sleeps between looks at its solver's flag.
constexpr auto kUnsignalledFinish = std::chrono::milliseconds(100);

} // namespace

bool isEngineThread() { return tlsEngineThread || ObserverSystem::notifying(); }
void markEngineThread() { tlsEngineThread = true; }

bool TovraRunner::onRunThread() const { return tlsRunner == this; }

TovraRunner::~TovraRunner()
{
    requestStop(false);
    std::lock_guard lock(mutex_);
    if (stopperThread_.joinable())
        stopperThread_.join();
    if (runThread_.joinable())
        runThread_.join();
}

bool TovraRunner::start(PassSolver* beautySolver, const std::vector<PassSolver*>& list, EngineScene* scene,
                        u64 sceneHash)
{
    // A run still in progress aborts its current solver.
    abortRequested_.exchange(1);
    relayToRendering();
    wake_.notify_all();

    std::lock_guard lock(mutex_);
    // (The stopper is tested first: while it is joinable it may be writing
    // the run thread's handle.)
    if (isEngineThread() && (stopperThread_.joinable() || runThread_.joinable())) {
        // Joining here would wait for a run that waits for this very thread.
        logWarning("Cannot wait for the render to stop from a render thread.");
        return false;
    }
    if (stopperThread_.joinable())
        stopperThread_.join();
    if (runThread_.joinable())
        runThread_.join();

    scene_ = scene;
    sceneHash_ = sceneHash;
    stopRequested_.exchange(0);
    abortRequested_.exchange(0);
    failed_.exchange(0);
    state_.exchange(Stopped);

    std::vector<PassSolver*> copy(list);
    if (beautySolver != nullptr && std::find(copy.begin(), copy.end(), beautySolver) == copy.end())
        copy.insert(copy.begin(), beautySolver);
    if (copy.empty())
        return false;

    state_.exchange(Running);
    try {
        runThread_ = std::thread([this, solvers = std::move(copy)]() mutable {
            // What the system refuses the walk (memory, a thread) fails the
            // render; the process goes on.
            try {
                run(std::move(solvers));
            } catch (...) {
                failed_.exchange(1);
                setStateAndSignal(Stopped);
                tlsRunner = nullptr;
            }
        });
    } catch (...) {
        setStateAndSignal(Stopped);
        throw;
    }
    // The thread may already have finished its run: that it was started is
    // what counts, not the state it has reached by now.
    return true;
}

void TovraRunner::requestStop(bool abort)
{
    if (abort)
        abortRequested_.exchange(1);
    stopRequested_.exchange(1);
    relayToRendering();
    {
        // Under the lock, so the run thread cannot miss the wake-up between
        // its test and its wait.
        std::lock_guard lock(wakeMutex_);
    }
    wake_.notify_all();
}

void TovraRunner::handOverJoin()
{
    std::lock_guard lock(mutex_);
    if (isEngineThread()) {
        // An earlier stopper may be joining the run this thread belongs to:
        // never wait for it. It owns the join already.
        if (stopperThread_.joinable())
            return;
    } else if (stopperThread_.joinable()) {
        stopperThread_.join();
    }
    if (!runThread_.joinable())
        return;
    try {
        stopperThread_ = std::thread([this] {
            markEngineThread();
            runThread_.join();
        });
    } catch (const std::system_error&) {
        // No thread to hand the join to: a caller of its own joins here; an
        // engine thread leaves it to the next start or the destructor.
        if (!isEngineThread())
            runThread_.join();
    }
}

void TovraRunner::waitUntilStopped()
{
    std::unique_lock lock(wakeMutex_);
    wake_.wait(lock, [this] { return state_.load() == Stopped; });
}

void TovraRunner::setStateAndSignal(u8 state)
{
    {
        std::lock_guard lock(wakeMutex_);
        state_.exchange(state);
    }
    wake_.notify_all();
}

void TovraRunner::relayTo(PassSolver* solver)
{
    if (abortRequested_.load() != 0 && state_.load() != Aborting) {
        state_.exchange(Aborting);
        solver->requestStop(true);
    }
    if (stopRequested_.load() != 0 && state_.load() != Stopping && state_.load() != Aborting) {
        state_.exchange(Stopping);
        solver->requestStop(false);
    }
}

void TovraRunner::relayToRendering()
{
    std::lock_guard lock(renderingMutex_);
    if (rendering_ != nullptr)
        relayTo(rendering_);
}

void TovraRunner::run(std::vector<PassSolver*> solvers)
{
    markEngineThread();
    tlsRunner = this;
    state_.exchange(Running);

    bool first = true;
    PassSolver* last = nullptr;
    for (PassSolver* solver : solvers) {
        // A failed solver ends the walk, and so does a stop or an abort once
        // a solver has run: the solvers after it would otherwise render in
        // full, since starting a solver clears its stop flags and each
        // request is relayed once per run.
        if (failed_.load() != 0)
            break;
        if (!first && (stopRequested_.load() != 0 || abortRequested_.load() != 0))
            break;
        first = false;
        last = solver;
        solver->wakeOnFinish(&wakeMutex_, &wake_);
        RenderInput input = renderInputOf(scene_, sceneHash_, solver->passNode());
        const bool here = solver->rendersOnCallingThread();
        if (here) {
            // One thread fewer: the solver renders here, and the requests
            // reach it from the threads that make them once it is readied.
            input.onReadied = [this, solver] {
                std::lock_guard lock(renderingMutex_);
                rendering_ = solver;
                relayTo(solver);
            };
        }
        solver->start(input);
        if (here) {
            std::lock_guard lock(renderingMutex_);
            rendering_ = nullptr;
        }

        // Each request is relayed once per run; the solver ends its own render
        // when told, and the walk goes on when it has finished.
        auto relayPending = [&] {
            const u8 s = state_.load();
            return (abortRequested_.load() != 0 && s != Aborting) ||
                   (stopRequested_.load() != 0 && s != Stopping && s != Aborting);
        };
        while (!solver->isFinished()) {
            relayTo(solver);
            std::unique_lock lock(wakeMutex_);
            // The solver wakes this wait when it finishes; the bound only
            // covers a flag set without markFinished, which must not hang.
            wake_.wait_for(lock, kUnsignalledFinish, [&] { return solver->isFinished() || relayPending(); });
        }
        solver->wakeOnFinish(nullptr, nullptr);
        if (solver->hasFailed())
            failed_.exchange(1);
    }
    // Before the state says Stopped: a waiting stop may delete the solvers
    // as soon as it does.
    if (last != nullptr)
        last->notifyRunEnded();
    setStateAndSignal(Stopped);
    tlsRunner = nullptr;
}

} // namespace ox::tovra
