#pragma once
// The process-wide table of solver makers, one per solver class. The engine
// object creates every solver through it, so a solver class that is not part
// of this build simply has no maker (and a test can install its own).

#include <functional>

#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

class PassSolver;

enum class SolverClass : u8 { orvane, tiki, ptg2 };

// Makes a solver for a pass: (interactive, settings node, pass node). The
// caller owns the result; null when it could not be made.
using SolverFactory = std::function<PassSolver*(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass)>;

// Installs (or, with an empty function, removes) the maker of a class.
// Thread-safe.
void setSolverFactory(SolverClass solverClass, SolverFactory factory);
// A copy of the class's maker; empty when the class is not available.
SolverFactory solverFactory(SolverClass solverClass);

// Makes a solver through the table. An empty maker logs the error
// "Solver '%s' is not available." with `solverText` and gives null.
PassSolver* makeSolver(SolverClass solverClass, const String& solverText, bool interactive,
                       const tovra_sdk::Node& settings, const tovra_sdk::Node& pass);

} // namespace ox::tovra
