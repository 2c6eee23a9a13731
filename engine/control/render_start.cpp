// Tovra: making the render scene ready (world update and space partition),
// starting the runner, and stopping it.

#include <chrono>
#include <thread>

#include <ox/log.h>

#include "engine/control/tovra.h"
#include "engine/geometry/world.h"
#include "engine/runtime/thread_services.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver_base.h"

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

    const std::vector<PassSolverBase*> extra = extraPassSolvers();
    const std::vector<PassSolver*> list(extra.begin(), extra.end());
    return runner_.start(beautySolver(), list, scene_.get(), sceneHash);
}

void Tovra::stop(bool wait, bool abort)
{
    for (PassSolver* solver : solvers_) {
        if (abort)
            solver->requestAbort();
        solver->requestStop();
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

} // namespace ox::tovra
