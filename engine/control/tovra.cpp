/*
 * Keeps the solvers, observers and mode flags between renders and passes changes on to the solvers
 * that exist. The look-ups all end in solverByName, a walk over the array that compares pass
 * names, so a pass without a solver yields null or is left out. Solvers are disposed of through
 * deleteSolver, which keeps the class records in step with the living solvers. Mode switches only
 * set flags; the solvers themselves are replaced by the next createSolvers.
 */
#include "engine/control/tovra.h"

#include <algorithm>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/control/process_priority.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/thread_services.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/pass_solver.h"

namespace ox::tovra {

// ---- life cycle -------------------------------------------------------------------

Tovra::Tovra() : scene_(std::make_unique<EngineScene>()) { capTaskSchedulerToAddressSpace(); }

Tovra::~Tovra()
{
    // The runner borrows the solvers: it must have stopped before they go.
    stop(true, false);
    // deleteSolver changes classes_ but not solvers_, so the loop stays valid; the array holds
    // dangling pointers until it is cleared.
    for (PassSolver* solver : solvers_)
        deleteSolver(solver);
    solvers_.clear();
    scene_.reset();
}

EngineScene* Tovra::renderScene() const { return scene_.get(); }

u64 Tovra::solverCount() const { return solvers_.size(); }

bool Tovra::hasSolverOf(SolverClass solverClass) const
{
    // Goes by the class recorded at creation, not by the pass's present solver text. A solver that
    // createSolver made but nobody put into the array does not count.
    for (const PassSolver* solver : solvers_)
        for (const auto& [made, madeAs] : classes_)
            if (made == solver && madeAs == solverClass)
                return true;
    return false;
}

void Tovra::deleteSolver(PassSolver* solver)
{
    // The record must go with the solver: a later one could be allocated at the same address, and
    // hasSolverOf would then find the old class for it.
    classes_.erase(std::remove_if(classes_.begin(), classes_.end(), [&](const auto& c) { return c.first == solver; }),
                   classes_.end());
    delete solver;
}

// ---- modes ------------------------------------------------------------------------

void Tovra::enableInteractiveMode()
{
    std::lock_guard lock(flagsMutex_);
    if (interactive_.load() != 0)
        return;
    interactive_.exchange(1);
    // Stays set until createSolvers clears it, so switching on and off again in between still
    // replaces the solvers.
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

ImageDelivery Tovra::imageDelivery() const
{
    ImageDelivery delivery;
    delivery.displayTransform = displayTransform_.load() != 0;
    delivery.imageUpdates = imageUpdates_.load() != 0;
    return delivery;
}

void Tovra::enableDisplayTransform()
{
    // Stored before the loop, because imageDelivery() reads the flag back for each solver.
    displayTransform_.exchange(1);
    for (PassSolver* solver : solvers_)
        solver->setImageDelivery(imageDelivery());
}

void Tovra::disableDisplayTransform()
{
    displayTransform_.exchange(0);
    for (PassSolver* solver : solvers_)
        solver->setImageDelivery(imageDelivery());
}

void Tovra::setImageUpdates(bool on)
{
    imageUpdates_.exchange(on ? 1 : 0);
    for (PassSolver* solver : solvers_)
        solver->setImageDelivery(imageDelivery());
}

// ---- observers --------------------------------------------------------------------

void Tovra::subscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(observerMutex_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        // Capacity grows by doubling from 2: 0 becomes 2, then 4, then 8.
        if (observers_.size() == observers_.capacity())
            observers_.reserve(std::max<size_t>(2, observers_.capacity() * 2));
        observers_.push_back(observer);
    }
    for (PassSolver* solver : solvers_)
        solver->subscribe(observer);
    scene_->world.subscribe(observer);
}

void Tovra::unsubscribe(TovraObserver* observer)
{
    if (observer == nullptr)
        return;
    std::lock_guard lock(observerMutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    for (PassSolver* solver : solvers_)
        solver->unsubscribe(observer);
    scene_->world.unsubscribe(observer);
}

std::vector<TovraObserver*> Tovra::observers() const
{
    // Returns a copy so that callers can notify without the lock; an observer that subscribes or
    // unsubscribes meanwhile does not disturb their loop.
    std::lock_guard lock(observerMutex_);
    return observers_;
}

// ---- look-ups ---------------------------------------------------------------------

tovra_sdk::Node Tovra::settingsNode() const
{
    // The error is only logged: createSolver carries on with the empty node and hands it to the
    // maker.
    tovra_sdk::Node settings = scene_->sdkScene.settings(true);
    if (!settings)
        logError("There is no settings node.");
    return settings;
}

PassSolver* Tovra::solverByName(const String& passName) const
{
    if (passName.isEmpty())
        return nullptr;
    for (PassSolver* solver : solvers_)
        if (solver->passNode().name() == passName)
            return solver;
    return nullptr;
}

PassSolver* Tovra::solverForPass(const tovra_sdk::Node& pass) const
{
    if (solvers_.empty())
        return nullptr;
    // Matches by name, so of two passes with the same name both lead to the first one's solver.
    return solverByName(pass.name());
}

PassSolver* Tovra::beautySolver() const
{
    if (solvers_.empty())
        return nullptr;
    return solverForPass(scene_->sdkScene.beautyPass());
}

std::vector<PassSolver*> Tovra::extraPassSolvers() const
{
    std::vector<PassSolver*> list;
    if (solvers_.empty())
        return list;
    for (const tovra_sdk::Node& pass : scene_->sdkScene.extraPasses())
        if (PassSolver* solver = solverByName(pass.name()))
            list.push_back(solver);
    return list;
}

// ---- disposal ---------------------------------------------------------------------

void Tovra::discardSolver(PassSolver* solver, bool settle)
{
    // Without settle the solver is deleted silently, as for passes that have left the scene. The
    // caller must take the pointer out of its own list.
    if (settle) {
        if (!solver->isFinished())
            logDevWarning("Deleting solver '%s' before it has ended.", solver->passNode().name().buf());
        solver->settleRenderState();
    }
    deleteSolver(solver);
}

void Tovra::joinSolverThreads()
{
    for (PassSolver* solver : solvers_)
        solver->joinRenderThread();
}

void Tovra::deleteSolvers()
{
    // All threads are joined before the first deletion, not one by one, as a thread still running
    // could reach a solver already deleted.
    joinSolverThreads();
    for (PassSolver* solver : solvers_)
        discardSolver(solver, true);
    // Swapping with an empty vector also releases the storage, which clear() would keep.
    std::vector<PassSolver*>().swap(solvers_);
}

// ---- images -----------------------------------------------------------------------

std::thread Tovra::requestImageUpdate(const String& passName)
{
    // Reset before the thread exists, so a caller polling the flag cannot mistake the 1 of an
    // earlier request for this one.
    imageUpdateDone.exchange(0);
    return std::thread([this, passName] {
        markEngineThread();
        // Asks every solver whose pass has the name, not just the first. An empty or unknown name
        // asks none, yet the flag is still set and a waiting caller gets on.
        if (!passName.isEmpty())
            for (PassSolver* solver : solvers_)
                if (solver->passNode().name() == passName)
                    solver->requestImageUpdate();
        imageUpdateDone.exchange(1);
    });
}

bool Tovra::writeImage(const String& passName, const String& path, u64 bitDepth, const String& colorSpace)
{
    PassSolver* solver = solverByName(passName);
    if (solver == nullptr) {
        logError("Cannot write image for non-existent pass '%s'.", passName.buf());
        return false;
    }
    return solver->writeImage(path, bitDepth, colorSpace);
}

// ---- process priority -------------------------------------------------------------

String Tovra::processPrioritySetting() const
{
    String text("low");
    // Asks the scene directly instead of settingsNode(), so missing settings mean "low" without an
    // error in the log.
    if (tovra_sdk::Node settings = scene_->sdkScene.settings(true)) {
        const tovra_sdk::Node& s = settings;
        text = s.input(String("priority")).asString(true).toLower(true);
    }
    // Reads the atomic directly: setProcessPriority calls this with flagsMutex_ held, and
    // interactiveMode() would lock that non-recursive mutex a second time.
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
