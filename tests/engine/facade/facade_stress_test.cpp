// Many start/stop cycles with the test solver: no cycle may lose its final
// image. Each cycle's last posted image must be the last image the observers
// see before that cycle's stopped event.
//
// TOVRA_STRESS_CYCLES sets the number of cycles (100 by default; the full
// run uses 1000).

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "facade_test_support.h"
#include "solver_test_support.h"

namespace {

using namespace facade_test;
using solver_test::TestSolver;
using solver_test::TestSolverOptions;
using solver_test::TestSolvers;

int stressCycles()
{
    const char* text = std::getenv("TOVRA_STRESS_CYCLES");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 100;
}

TEST(FacadeStress, StartStopCyclesKeepTheFinalImage)
{
    TestSolvers solvers;
    Recorder rec;
    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    engine.subscribe(&rec);
    ASSERT_TRUE(engine.loadScene(solver_test::makeTestScene()));

    const int cycles = stressCycles();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Cycles alternate between renders that end by themselves after a
        // few images and renders stopped (or aborted) mid-way.
        TestSolverOptions o;
        o.images = 1 + cycle % 5;
        o.intervalMs = 0;
        const int kind = cycle % 3; // 0: ends by itself, 1: stop, 2: abort
        if (kind != 0) {
            o.images = 100000;
            o.intervalMs = cycle % 2;
        }
        solvers.set(o);
        rec.clear();
        ASSERT_TRUE(engine.start()) << "cycle " << cycle;
        // Stops land right after the start (often before the solver runs),
        // aborts once the solver has started.
        if (kind == 2) {
            ASSERT_TRUE(rec.waitFor("started beauty")) << "cycle " << cycle;
        }
        if (kind == 1)
            engine.stop(true, false);
        else if (kind == 2)
            engine.abort(true);
        ASSERT_TRUE(rec.waitFor("stopped beauty")) << "cycle " << cycle;

        const auto& list = e->engineObject()->solvers();
        ASSERT_EQ(list.size(), 1u);
        const auto* solver = dynamic_cast<const TestSolver*>(list[0]);
        ASSERT_NE(solver, nullptr);
        const std::vector<std::string> events = rec.events();
        std::string lastImage;
        bool stoppedSeen = false;
        for (const std::string& ev : events) {
            if (ev == "stopped beauty") {
                stoppedSeen = true;
                break;
            }
            if (ev.rfind("image beauty", 0) == 0)
                lastImage = ev;
        }
        ASSERT_TRUE(stoppedSeen);
        if (solver->lastImage() == 0) {
            EXPECT_EQ(lastImage, "") << "cycle " << cycle;
        } else {
            EXPECT_EQ(lastImage, "image beauty #" + std::to_string(solver->lastImage()) + " 8x4")
                << "cycle " << cycle;
        }
        if (kind == 0) {
            EXPECT_EQ(solver->lastImage(), o.images) << "cycle " << cycle;
        }
        if (HasFailure())
            return;
    }
}

} // namespace
