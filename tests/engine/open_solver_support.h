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

    // A solver's workers call its virtual operations: its render thread and
    // its pool stop while this object is still whole, before the solver's own
    // destructor turns it back into an S under the running workers.
    ~Open() override
    {
        if (this->renderThread.joinable())
            this->renderThread.join();
        if constexpr (requires(S& solver) { solver.pool.stop(); })
            this->pool.stop();
    }

    using S::aborting;
    using S::camera;
    using S::denoisedOutputPath;
    using S::failed;
    using S::finished;
    using S::imageUpdatePending;
    using S::interactive;
    using S::level;
    using S::options;
    using S::outputPath;
    using S::pendingWritePath;
    using S::renderScene;
    using S::renderThread;
    using S::renderTimer;
    using S::requestMutex;
    using S::scene;
    using S::setInteractive;
    using S::stopping;
    using S::threadCount;
    using S::writePending;

    // The samples limit the render reads from its context.
    void setSamplesLimit(ox::u32 limit) { this->ownContext().samplesLimit = limit; }
    void setImageUpdates(bool on) { this->ownContext().imageUpdates = on; }
};

} // namespace open_solver_test
