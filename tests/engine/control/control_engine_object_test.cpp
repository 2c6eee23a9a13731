// The engine object: modes, observers relayed to solvers and the world,
// look-ups, image requests, disposal, process priority, and the axis-angle
// rotation kept with it.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/control/process_priority.h"
#include "engine/geometry/rotate_axis_angle.h"
#include "engine/runtime/thread_services.h"
#include "tests/engine/control_test_support.h"
#include "tests/engine/scene_test_support.h"

namespace control_test {
namespace {

using scene_test::LogCapture;
using Vec3f = ox::math::Vec3f;

// ---- rotation -----------------------------------------------------------------

TEST(ControlRotateAxisAngle, MatchesTheRotationMatrixOfTheAxisAndAngle)
{
    struct Case {
        Vec3f v, axis;
        float angle;
    };
    // Rodrigues' formula holds only for an axis of unit length, so the diagonal axis has each
    // component 1/sqrt(3): three squares of 1/3 sum to 1. The tilted axis (0.6, 0, 0.8) is unit
    // length as well, since 0.36 + 0.64 = 1.
    const double invSqrt3 = 1.0 / std::sqrt(3.0);
    // Between them the rows cover axes along a coordinate direction and oblique ones, a negative
    // angle, a half turn and a zero angle, which must give the vector back.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, 1.5707963f},
        {{0, 1, 0}, {1, 0, 0}, 0.3f},
        {{0.2f, -0.7f, 1.3f}, {float(invSqrt3), float(invSqrt3), float(invSqrt3)}, 2.1f},
        {{-3, 4, 0.5f}, {0, 1, 0}, -0.75f},
        {{1, 2, 3}, {0.6f, 0, 0.8f}, 3.14159265f},
        {{5, 0, 0}, {0, 0, 1}, 0.0f},
    };
    for (const Case& c : cases) {
        // Rodrigues' rotation matrix in double precision.
        const double x = c.axis.x, y = c.axis.y, z = c.axis.z, a = c.angle;
        const double co = std::cos(a), si = std::sin(a), t = 1.0 - co;
        const double m[3][3] = {{t * x * x + co, t * x * y - si * z, t * x * z + si * y},
                                {t * x * y + si * z, t * y * y + co, t * y * z - si * x},
                                {t * x * z - si * y, t * y * z + si * x, t * z * z + co}};
        const Vec3f out = ox::math::rotateAxisAngle(c.v, c.axis, c.angle);
        const double in[3] = {c.v.x, c.v.y, c.v.z};
        const float got[3] = {out.x, out.y, out.z};
        for (int r = 0; r < 3; ++r) {
            // The matrix multiplies a column vector, so a positive angle turns counter-clockwise
            // about the axis. The tolerance grows with the size of the result, as float rounding
            // does: 2e-6 near zero, 1.2e-5 for a component of 5.
            const double want = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
            EXPECT_NEAR(got[r], want, 2e-6 * (1.0 + std::abs(want))) << "row " << r << " angle " << c.angle;
        }
    }
    // A quarter turn about z takes x to y.
    const Vec3f q = ox::math::rotateAxisAngle(Vec3f(1, 0, 0), Vec3f(0, 0, 1), 1.5707963f);
    // The float nearest to a quarter turn is not exact, and its cosine is about -4e-8, so x is
    // compared within a tolerance. z is compared exactly: the vector has no z part and the axis
    // has no x or y part that could bring one in.
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 1.0f, 1e-7f);
    EXPECT_EQ(q.z, 0.0f);
}

// ---- process priority -----------------------------------------------------------

TEST(ControlProcessPriority, SettingTextsMapToAtMostAboveNormal)
{
    // Both spellings with a capital are accepted as they stand. Text that is not recognised, the
    // empty string included, falls back to belowNormal, so a mistyped setting cannot raise the
    // priority.
    const std::pair<const char*, tv::ProcessPriority> cases[] = {
        {"low", tv::ProcessPriority::belowNormal},     {"normal", tv::ProcessPriority::normal},
        {"Normal", tv::ProcessPriority::normal},       {"High", tv::ProcessPriority::aboveNormal},
        {"realtime", tv::ProcessPriority::belowNormal}, {"", tv::ProcessPriority::belowNormal},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(tv::processPriorityFor(String(text)), want) << text;
}

// A higher nice value means a lower priority, and an unprivileged process normally cannot take its
// nice value back down. So normal and aboveNormal leave the current value alone (7 stays 7), and
// belowNormal leaves a process already at 10 where it is.
TEST(ControlProcessPriority, NiceValuesOnlyEverGoDown)
{
    struct Case {
        tv::ProcessPriority priority;
        int current, want;
    };
    const Case cases[] = {
        {tv::ProcessPriority::belowNormal, 0, tv::belowNormalNice},
        {tv::ProcessPriority::belowNormal, 3, tv::belowNormalNice},
        {tv::ProcessPriority::belowNormal, 10, 10},
        {tv::ProcessPriority::normal, 0, 0},
        {tv::ProcessPriority::normal, 10, 10},
        {tv::ProcessPriority::aboveNormal, 0, 0},
        {tv::ProcessPriority::aboveNormal, 7, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::niceValueFor(c.priority, c.current), c.want) << c.current;
}

TEST(ControlProcessPriority, SettingIsReadLowerCasedAndLowWhenInteractive)
{
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    EXPECT_EQ(str(t.processPrioritySetting()), "low");
    sdk::Node settings = t.renderScene()->sdkScene.settings(false);
    // Written through the node handle after the scene was set; the next read has to see it, which
    // shows that the setting is looked up in the scene at each call.
    settings[String("priority")] = String("High");
    EXPECT_EQ(str(t.processPrioritySetting()), "high");
    // Interactive mode overrides the stored text: the node still holds "High", yet the setting now
    // reads "low".
    t.enableInteractiveMode();
    EXPECT_EQ(str(t.processPrioritySetting()), "low");

    // High-priority handling is off by default: nothing changes.
    const int before = tv::threadNiceValue();
    // The mode is still interactive here, so the setting reads "low", which maps to belowNormal.
    // An unchanged nice value therefore shows that the handling is off, not that the setting asked
    // for nothing.
    t.setProcessPriority();
    EXPECT_EQ(tv::threadNiceValue(), before);
}

// ---- modes ----------------------------------------------------------------------

TEST(ControlEngineObject, InteractiveChangesAreFlaggedUntilTheNextCreateSolvers)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    EXPECT_FALSE(t.interactiveModeChanged());

    t.enableInteractiveMode();
    // The repeated call must neither clear the flag nor undo the mode.
    t.enableInteractiveMode();
    EXPECT_TRUE(t.interactiveMode());
    EXPECT_TRUE(t.interactiveModeChanged());
    EXPECT_EQ(t.renderScene()->interactive, 1);
    ASSERT_TRUE(t.createSolvers());
    EXPECT_FALSE(t.interactiveModeChanged());
    // Kept to compare identity: the later createSolvers must hand back this same object, not an
    // equal new one.
    tv::PassSolver* first = t.solvers()[0];

    t.enableInteractiveMode(); // no change
    EXPECT_FALSE(t.interactiveModeChanged());
    ASSERT_TRUE(t.createSolvers());
    EXPECT_EQ(t.solvers()[0], first) << "kept while the mode stays";

    // Off and on again: still a change, so the solver is replaced.
    t.disableInteractiveMode();
    EXPECT_EQ(t.renderScene()->interactive, 0);
    t.enableInteractiveMode();
    EXPECT_TRUE(t.interactiveModeChanged());
    // The replacement is checked by counting solvers made, because a new solver could be allocated
    // at the address of the deleted one and a pointer comparison would then prove nothing.
    const int made = fakes.made.load();
    ASSERT_TRUE(t.createSolvers());
    EXPECT_EQ(fakes.made.load(), made + 1);
    EXPECT_TRUE(fake(t.solvers()[0])->madeInteractive);
}

TEST(ControlEngineObject, DisplayTransformReachesExistingAndNewSolvers)
{
    // Declared before the engine, and so destroyed after it: the engine's solvers are still in use
    // while its destructor runs.
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}, {{"beautyPass", "second"}}));
    ASSERT_TRUE(t.createSolvers());
    t.enableDisplayTransform();
    for (tv::PassSolver* s : t.solvers())
        EXPECT_TRUE(fake(s)->displayTransformNow());
    ASSERT_TRUE(t.reRenderPass(String("second"), 0)); // a new solver takes the flag
    EXPECT_TRUE(fake(t.solvers()[1])->displayTransformNow());
    t.disableDisplayTransform();
    for (tv::PassSolver* s : t.solvers())
        EXPECT_FALSE(fake(s)->displayTransformNow());
    t.stop(true, false);
}

// ---- observers --------------------------------------------------------------------

bool listed(const std::vector<tv::TovraObserver*>& list, tv::TovraObserver* o)
{
    // Exactly one entry is required, so an observer registered twice fails the positive checks
    // just as a missing one does.
    return std::count(list.begin(), list.end(), o) == 1;
}

TEST(ControlEngineObject, SubscribingRelaysToEverySolverAndTheWorld)
{
    FakeSolvers fakes;
    Recorder r; // outlives the solvers, whose threads may still be posting to it
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}, {{"beautyPass", "second"}}));
    ASSERT_TRUE(t.createSolvers());
    // A null observer is ignored and a second subscription of the same one adds nothing, which is
    // why three calls leave one entry.
    t.subscribe(nullptr);
    t.subscribe(&r);
    t.subscribe(&r);
    EXPECT_EQ(t.observers().size(), 1u);
    for (tv::PassSolver* s : t.solvers())
        EXPECT_TRUE(listed(fake(s)->observers(), &r));
    EXPECT_TRUE(listed(t.renderScene()->world.observers(), &r));

    // Solvers made later get the observer too.
    ASSERT_TRUE(t.reRenderPass(String("second"), 0));
    EXPECT_TRUE(listed(fake(t.solvers()[1])->observers(), &r));
    // The run is ended before unsubscribing, so the lists are checked with no render in progress.
    t.stop(true, false);

    t.unsubscribe(&r);
    t.unsubscribe(nullptr);
    EXPECT_TRUE(t.observers().empty());
    for (tv::PassSolver* s : t.solvers())
        EXPECT_FALSE(listed(fake(s)->observers(), &r));
    EXPECT_FALSE(listed(t.renderScene()->world.observers(), &r));
}

// ---- look-ups -----------------------------------------------------------------------

TEST(ControlEngineObject, LookUpsFindSolversByPass)
{
    FakeSolvers fakes;
    tv::Tovra t;
    // Four passes but three solvers: solver indices skip the depth pass, so "third" is solver 2
    // although it is the fourth pass of the scene.
    t.renderScene()->setScene(
        makeScene({"beautyPass", "beauty"}, {{"beautyPass", "second"}, {"zPass", "depth"}, {"beautyPass", "third"}}));
    EXPECT_EQ(t.beautySolver(), nullptr);
    EXPECT_TRUE(t.extraPassSolvers().empty()) << "no solvers yet, though the scene has extra passes";

    ASSERT_TRUE(t.createSolvers());
    ASSERT_EQ(t.solverCount(), 3u) << "the depth pass gets no solver";
    EXPECT_EQ(t.solverByName(String()), nullptr);
    EXPECT_EQ(t.solverByName(String("nope")), nullptr);
    EXPECT_EQ(t.solverByName(String("third")), t.solvers()[2]);
    EXPECT_EQ(t.solverForPass(renderPass(t, "second")), t.solvers()[1]);
    EXPECT_EQ(t.beautySolver(), t.solvers()[0]);
    // The beauty solver is left out and the others keep the scene's order.
    EXPECT_EQ(passNames(t.extraPassSolvers()), (std::vector<std::string>{"second", "third"}));
    EXPECT_TRUE(t.settingsNode());

    t.deleteSolvers();
    EXPECT_EQ(t.solverCount(), 0u);
    EXPECT_EQ(t.beautySolver(), nullptr);
}

// ---- images ---------------------------------------------------------------------------

TEST(ControlEngineObject, WriteImageByPassState)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    {
        LogCapture log;
        // The pass is looked up first, so an unknown name fails with a logged message, even before
        // there are solvers.
        EXPECT_FALSE(t.writeImage(String("nope"), String("/tmp/a.png"), 8, String("sRGB")));
        EXPECT_TRUE(log.has("Cannot write image for non-existent pass 'nope'."));
    }
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));

    // Running: stored for the solver's loop, which writes it as it ends.
    EXPECT_TRUE(t.writeImage(String("beauty"), String("/tmp/later.png"), 8, String("sRGB")));
    for (const std::string& line : fakes.journal.lines())
        EXPECT_NE(line, "write beauty /tmp/later.png") << "not before the solver ends";
    t.stop(true, false);
    // The order matters: the stored request is carried out after the solver has stopped, and only
    // once.
    EXPECT_EQ(fakes.journal.lines(),
              (std::vector<std::string>{"start beauty", "stopped beauty", "write beauty /tmp/later.png"}));

    // Finished: written at once, with the writer's own result.
    for (bool result : {true, false}) {
        fakes.script.writeResult = result;
        t.deleteSolvers();
        ASSERT_TRUE(t.createSolvers());
        // Set by hand, with no run started, so that writeImage takes the immediate path. Each
        // round makes a fresh solver, and clearing the journal leaves the write as its only entry.
        fake(t.solvers()[0])->finished = true;
        fakes.journal.clear();
        EXPECT_EQ(t.writeImage(String("beauty"), String("/tmp/now.png"), 16, String("linear")), result);
        EXPECT_EQ(fakes.journal.lines(), (std::vector<std::string>{"write beauty /tmp/now.png"}));
    }
}

TEST(ControlEngineObject, ImageUpdateThreadMarksItsRequestAndSignalsDone)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    ASSERT_TRUE(t.createSolvers());
    ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));

    // An empty name is accepted as well as a pass name.
    for (const char* name : {"", "beauty"}) {
        std::thread request = t.requestImageUpdate(String(name));
        // The caller owns the returned thread and must join it, since destroying a joinable
        // std::thread terminates the program. Joining also ensures that the done mark is set
        // before it is read. It is a flag, not a count: it reads 1 after the second request too.
        request.join();
        EXPECT_EQ(t.imageUpdateDone.load(), 1);
    }
    EXPECT_TRUE(fake(t.solvers()[0])->ownContext().requests.update)
        << "a running solver keeps the request for its loop";
    t.stop(true, false);
}

// ---- life cycle -------------------------------------------------------------------------

TEST(ControlEngineObject, DestructionStopsTheRunBeforeDeletingSolvers)
{
    FakeSolvers fakes;
    {
        // The inner scope destroys the engine in the middle of a run, with no call to stop. The
        // journal belongs to the fakes outside, so it can still be read afterwards.
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
        ASSERT_TRUE(t.createSolvers());
        ASSERT_TRUE(t.updateAndStart(tv::UpdateFlags(), 0));
    }
    EXPECT_EQ(fakes.journal.lines(), (std::vector<std::string>{"start beauty", "stopped beauty"}));
}

} // namespace
} // namespace control_test
