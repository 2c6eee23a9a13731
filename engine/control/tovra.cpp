#include "engine/control/tovra.h"

#include <algorithm>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/control/process_priority.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/thread_services.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver_base.h"

namespace ox::tovra {

// ---- life cycle -------------------------------------------------------------------

Tovra::Tovra() : scene_(std::make_unique<EngineScene>()) { capTaskSchedulerToAddressSpace(); }

Tovra::~Tovra()
{
    // The runner borrows the solvers: it must have stopped before they go.
    stop(true, false);
    for (PassSolverBase* solver : solvers_)
        delete solver;
    solvers_.clear();
    scene_.reset();
}

EngineScene* Tovra::renderScene() const { return scene_.get(); }

u64 Tovra::solverCount() const { return solvers_.size(); }

// ---- modes ------------------------------------------------------------------------

void Tovra::enableInteractiveMode()
{
    std::lock_guard lock(flagsMutex_);
    if (interactive_.load() != 0)
        return;
    interactive_.exchange(1);
    interactiveChanged_.exchange(1);
    scene_->interactive = 1;
}

void Tovra::disableInteractiveMode()
{
    std::lock_guard lock(flagsMutex_);
    if (interactive_.load() == 0)
        return;
    interactive_.exchange(0);
    interactiveChanged_.exchange(1);
    scene_->interactive = 0;
}

bool Tovra::interactiveMode() const
{
    std::lock_guard lock(flagsMutex_);
    return interactive_.load() != 0;
}

bool Tovra::interactiveModeChanged() const
{
    std::lock_guard lock(flagsMutex_);
    return interactiveChanged_.load() != 0;
}

void Tovra::enableDisplayTransform()
{
    displayTransform_.exchange(1);
    for (PassSolverBase* solver : solvers_)
        solver->displayTransform = true;
}

void Tovra::disableDisplayTransform()
{
    displayTransform_.exchange(0);
    for (PassSolverBase* solver : solvers_)
        solver->displayTransform = false;
}

void Tovra::setImageUpdates(bool on)
{
    imageUpdates_.exchange(on ? 1 : 0);
    for (PassSolverBase* solver : solvers_)
        solver->imageUpdates = on;
}

// ---- observers --------------------------------------------------------------------

void Tovra::subscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(observerMutex_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        if (observers_.size() == observers_.capacity())
            observers_.reserve(std::max<size_t>(2, observers_.capacity() * 2));
        observers_.push_back(observer);
    }
    for (PassSolverBase* solver : solvers_)
        solver->subscribe(observer);
    scene_->world.subscribe(observer);
}

void Tovra::unsubscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(observerMutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    for (PassSolverBase* solver : solvers_)
        solver->unsubscribe(observer);
    scene_->world.unsubscribe(observer);
}

std::vector<TovraObserver*> Tovra::observers() const
{
    std::lock_guard lock(observerMutex_);
    return observers_;
}

// ---- look-ups ---------------------------------------------------------------------

tovra_sdk::Node Tovra::settingsNode() const
{
    tovra_sdk::Node settings = scene_->sdkScene.settings(true);
    if (!settings)
        logError("There is no settings node.");
    return settings;
}

PassSolverBase* Tovra::solverByName(const String& passName) const
{
    if (passName.isEmpty())
        return nullptr;
    for (PassSolverBase* solver : solvers_)
        if (solver->passNode().name() == passName)
            return solver;
    return nullptr;
}

PassSolverBase* Tovra::solverForPass(const tovra_sdk::Node& pass) const
{
    if (solvers_.empty())
        return nullptr;
    return solverByName(pass.name());
}

PassSolverBase* Tovra::beautySolver() const
{
    if (solvers_.empty())
        return nullptr;
    return solverForPass(scene_->sdkScene.beautyPass());
}

std::vector<PassSolverBase*> Tovra::extraPassSolvers() const
{
    std::vector<PassSolverBase*> list;
    if (solvers_.empty())
        return list;
    for (const tovra_sdk::Node& pass : scene_->sdkScene.extraPasses())
        if (PassSolverBase* solver = solverByName(pass.name()))
            list.push_back(solver);
    return list;
}

// ---- disposal ---------------------------------------------------------------------

void Tovra::discardSolver(PassSolverBase* solver, bool settle)
{
    if (settle) {
        if (!solver->finished.load())
            logDevWarning("Deleting solver '%s' before it has ended.", solver->passNode().name().buf());
        solver->settleKfiFiles();
    }
    delete solver;
}

void Tovra::joinSolverThreads()
{
    for (PassSolverBase* solver : solvers_)
        solver->joinRenderThread();
}

void Tovra::deleteSolvers()
{
    joinSolverThreads();
    for (PassSolverBase* solver : solvers_)
        discardSolver(solver, true);
    std::vector<PassSolverBase*>().swap(solvers_);
}

// ---- images -----------------------------------------------------------------------

std::thread Tovra::requestImageUpdate(const String& passName)
{
    imageUpdateDone.exchange(0);
    return std::thread([this, passName] {
        markEngineThread();
        if (!passName.isEmpty())
            for (PassSolverBase* solver : solvers_)
                if (solver->passNode().name() == passName)
                    solver->requestImageUpdate();
        imageUpdateDone.exchange(1);
    });
}

bool Tovra::writeImage(const String& passName, const String& path, u64 bitDepth, const String& colorSpace)
{
    PassSolverBase* solver = solverByName(passName);
    if (solver == nullptr) {
        logError("Cannot write image for non-existent pass '%s'.", passName.buf());
        return false;
    }
    PassSolver* const pass = solver;
    if (pass->isFinished())
        return pass->writeImageFile(path, bitDepth, colorSpace, nullptr);
    return pass->writeImage(path, bitDepth, colorSpace);
}

// ---- process priority -------------------------------------------------------------

String Tovra::processPrioritySetting() const
{
    String text("low");
    if (tovra_sdk::Node settings = scene_->sdkScene.settings(true)) {
        const tovra_sdk::Node& s = settings;
        text = s.input(String("priority")).asString(true).toLower(true);
    }
    if (interactive_.load() != 0)
        text = String("low");
    return text;
}

void Tovra::setProcessPriority()
{
    std::lock_guard lock(flagsMutex_);
    if (!os::useHighPriority())
        return;
    const String text = processPrioritySetting();
    logDevInfo("Setting process priority to '%s'.", text.buf());
    applyProcessPriority(processPriorityFor(text));
}

} // namespace ox::tovra
