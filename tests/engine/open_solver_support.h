#pragma once
// A solver of type S with the shared state of its base open to the test that
// drives it: a solver's own tests set up and read its render state directly,
// as its render does, without a start through the engine.

#include <ox/types.h>

#include "engine/solvers/pass_solver_base.h"

namespace open_solver_test {

template <class S>
class Open : public S {
public:
    using S::S;

    using ox::tovra::PassSolverBase::aborting;
    using ox::tovra::PassSolverBase::camera;
    using ox::tovra::PassSolverBase::denoisedOutputPath;
    using ox::tovra::PassSolverBase::failed;
    using ox::tovra::PassSolverBase::finished;
    using ox::tovra::PassSolverBase::imageUpdatePending;
    using ox::tovra::PassSolverBase::interactive;
    using ox::tovra::PassSolverBase::level;
    using ox::tovra::PassSolverBase::options;
    using ox::tovra::PassSolverBase::outputPath;
    using ox::tovra::PassSolverBase::pendingWritePath;
    using ox::tovra::PassSolverBase::renderScene;
    using ox::tovra::PassSolverBase::renderThread;
    using ox::tovra::PassSolverBase::renderTimer;
    using ox::tovra::PassSolverBase::requestMutex;
    using ox::tovra::PassSolverBase::scene;
    using ox::tovra::PassSolverBase::setInteractive;
    using ox::tovra::PassSolverBase::stopping;
    using ox::tovra::PassSolverBase::threadCount;
    using ox::tovra::PassSolverBase::writePending;

    // The samples limit the render reads from its context.
    void setSamplesLimit(ox::u32 limit) { this->ownContext().samplesLimit = limit; }
    void setImageUpdates(bool on) { this->ownContext().imageUpdates = on; }
};

} // namespace open_solver_test
