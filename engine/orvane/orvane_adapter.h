#pragma once
// OrvaneCpuDummy: runs the orvane path tracer as one of the engine object's
// per-pass solvers. The engine creates, starts, stops and queries every pass
// solver through its pass-solver interface; this adapter owns one
// orvane::cpu::Solver, runs it on the runner's thread (or, started on its
// own, on the base's render thread) and answers image requests from the
// solver's own render state. The orvane render state lives in
// memory only: no render-state file is written, loaded or resumed.

#include <memory>
#include <mutex>

#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/solvers/pass_solver_base.h"

namespace ox::tovra::orvane::cpu {

class Solver;

class OrvaneCpuDummy : public PassSolverBase {
public:
    OrvaneCpuDummy(bool mode, tovra_sdk::Node settings, tovra_sdk::Node pass);
    // Joins the render thread before the solver it runs goes.
    ~OrvaneCpuDummy() override;

    Kind kind() const override { return Kind::Orvane; }
    void updateImage(bool final, bool denoise) override;
    bool writeImageFile(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image) override;
    bool applyOption(const SolverOption&) override { return false; }
    void prepare() override {}
    void createThreads(u32) override {}
    void run() override;
    // The render on the calling thread (the runner's), which it leaves with
    // the floating-point state it found.
    void runHere() override;
    bool rendersHere() const override { return true; }

    Solver& orvane() { return *solver; }

private:
    std::unique_ptr<Solver> solver;
};

// The engine's maker for the "orvane" solver class.
PassSolverBase* makeOrvaneSolver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass);

} // namespace ox::tovra::orvane::cpu
