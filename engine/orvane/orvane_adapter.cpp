/*
 * Runs one Solver on a background thread or on the caller's, and forwards image requests to it
 * under the solver's stateMutex. Both ways of starting first join an earlier background render, so
 * successive starts don't overlap on the shared solver.
 */
#include "engine/orvane/orvane_adapter.h"

#include <new>

#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra::orvane::cpu {

OrvaneCpuDummy::OrvaneCpuDummy(bool mode, tovra_sdk::Node settings, tovra_sdk::Node pass)
    : PassSolverBase(pass), solver(std::make_unique<Solver>(mode, std::move(settings), pass))
{
    // Borrowed pointer: the context belongs to this adapter, which must outlive the render.
    solver->context = &renderContext();
}

OrvaneCpuDummy::~OrvaneCpuDummy()
{
    // Destroying a joinable std::thread terminates the process, and the thread still uses solver.
    if (renderThread.joinable())
        renderThread.join();
}

void OrvaneCpuDummy::run()
{
    notifyStarted();
    logDevInfo("ORVANE CPU START");
    // Assigning to a joinable std::thread would terminate too; a repeated start therefore blocks
    // here until the previous render ends.
    if (renderThread.joinable())
        renderThread.join();
    renderThread = std::thread([this] { solver->run(); });
}

void OrvaneCpuDummy::runHere()
{
    notifyStarted();
    logDevInfo("ORVANE CPU START");
    if (renderThread.joinable())
        renderThread.join();
    // The render flushes denormals on its thread; the passes after it start
    // from this thread as they did before it.
    const bool flushing = (readMxcsr() & mxcsrFlushToZero) != 0;
    solver->run();
    setFlushDenormals(flushing);
}

void OrvaneCpuDummy::updateImage(bool final, bool denoise)
{
    std::lock_guard<std::recursive_mutex> lock(solver->stateMutex);
    solver->updateImage(final, denoise);
}

bool OrvaneCpuDummy::writeImageFile(const String& path, u64 bitDepth, const String& colorSpace, const ImageRgb* image)
{
    std::lock_guard<std::recursive_mutex> lock(solver->stateMutex);
    return solver->writeImageFile(path, bitDepth, colorSpace, image);
}

// The caller owns the result. Null means memory ran out; other exceptions propagate.
PassSolverBase* makeOrvaneSolver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass)
{
    try {
        return new OrvaneCpuDummy(interactive, std::move(settings), std::move(pass));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace ox::tovra::orvane::cpu
