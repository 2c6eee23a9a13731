/*
 * Keeps one maker function per solver class and creates solvers by copying the maker out under the
 * table's mutex and calling the copy. Replacing a maker therefore affects later solvers only, and
 * a call already under way finishes with the maker it copied.
 */
#include "engine/control/solver_factory.h"

#include <array>
#include <mutex>

#include <ox/log.h>
#include <ox/string.h>

#include "engine/guiding/ptg2_solver.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/tiki/tiki_solver.h"

namespace ox::tovra {

namespace {

struct FactoryTable {
    // The solvers built into this library are available from the start.
    FactoryTable()
    {
        makers[static_cast<u8>(SolverClass::orvane)] = orvane::cpu::makeOrvaneSolver;
        makers[static_cast<u8>(SolverClass::tiki)] = makeTikiSolver;
        makers[static_cast<u8>(SolverClass::ptg2)] = ptg2::makePtg2Solver;
    }

    std::mutex mutex;
    // Indexed by the SolverClass value without a range check, so a new class needs a larger array
    // too.
    std::array<SolverFactory, 3> makers;
};

FactoryTable& table()
{
    // Built on first use, which the language makes thread-safe, so a maker can be installed even
    // during static initialization.
    static FactoryTable t;
    return t;
}

} // namespace

void setSolverFactory(SolverClass solverClass, SolverFactory factory)
{
    FactoryTable& t = table();
    std::lock_guard lock(t.mutex);
    t.makers[static_cast<u8>(solverClass)] = std::move(factory);
}

SolverFactory solverFactory(SolverClass solverClass)
{
    FactoryTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.makers[static_cast<u8>(solverClass)];
}

PassSolver* makeSolver(SolverClass solverClass, const String& solverText, bool interactive,
                       const tovra_sdk::Node& settings, const tovra_sdk::Node& pass)
{
    // Called outside the table's lock: a maker may be slow or install others.
    const SolverFactory maker = solverFactory(solverClass);
    if (!maker) {
        logError("Solver '%s' is not available.", solverText.buf());
        return nullptr;
    }
    return maker(interactive, settings, pass);
}

} // namespace ox::tovra
