#pragma once
// A solver of type S with the shared state of its base open to the test that
// drives it: a solver's own tests set up and read its render context and its
// render state directly, as its render does, and start it as the engine's
// runner does, with the input the engine makes (engineInput).

#include <ox/types.h>

#include "engine/solvers/pass_solver_base.h"

namespace open_solver_test {

// The input the engine's runner starts `solver` with for a render of `scene`
// (see renderInputOf).
inline ox::tovra::RenderInput engineInput(const ox::tovra::PassSolver& solver, ox::tovra::EngineScene* scene,
                                          ox::u64 sceneHash)
{
    return ox::tovra::renderInputOf(scene, sceneHash, solver.passNode());
}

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

    using S::applyOption;
    using S::createThreads;
    using S::denoisedOutputPath;
    using S::finished;
    using S::interactive;
    using S::outputPath;
    using S::ownContext;
    using S::prepare;
    using S::renderThread;
    using S::run;
    using S::runHere;
    using S::setInteractive;
    using S::updateImage;

    // The samples limit the render reads from its context.
    void setSamplesLimit(ox::u32 limit) { this->ownContext().samplesLimit = limit; }
    void setImageUpdates(bool on) { this->ownContext().imageUpdates = on; }
};

} // namespace open_solver_test
