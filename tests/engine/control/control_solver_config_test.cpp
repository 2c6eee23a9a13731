// Which passes get which solver, the options each beauty pass hands its
// solver, and replacing the solver of one pass.

#include <gtest/gtest.h>

#include "tests/engine/control_test_support.h"
#include "tests/engine/scene_test_support.h"

namespace control_test {
namespace {

using scene_test::LogCapture;
using Options = std::vector<std::pair<std::string, std::string>>;

// The entries are in the order the engine object hands them over. FakeSolver appends each option
// as text in call order, and the tests compare whole lists or fixed positions (0, 2, 9 and 10), so
// moving or inserting an entry here also shifts those indexes.
const Options kDefaultBeautyOptions = {
    {"endingMode", "targetNoiseOrLevel"},
    {"renderLevel", "100"},
    {"renderSeconds", "0"},
    {"writeImgFromLevel", "1"},
    {"writeKfiFromLevel", "0"},
    {"caustics", "complexityBased"},
    {"causticsComplexity", "50"},
    {"bouncesDiffuse", "-1"},
    {"bouncesSpecular", "-1"},
    {"tikiMode", "bpt"},
    {"maxPathDepth", "128"},
    {"treeModeMaxDepth", "2"},
    {"disableMis", "false"},
    {"uniqueUnion", "false"},
    {"depthImportanceContribution", "2"},
    {"depthRadianceContribution", "1"},
    {"includeRenderInfo", "false"},
    {"keepOutputFiles", "false"},
};

// Builds an expected list from a copy, so the shared table stays as it is. A change keeps the
// option's position, and a name that is not in the list is ignored without an error. Appended
// entries go to the end even if their name is already present, which is how a repeated option is
// expressed.
Options withChanges(Options options, const Options& changes, const Options& appended = {})
{
    for (const auto& [name, value] : changes)
        for (auto& option : options)
            if (option.first == name) {
                option.second = value;
                // Only the first entry of that name is changed.
                break;
            }
    options.insert(options.end(), appended.begin(), appended.end());
    return options;
}

TEST(ControlSolverConfig, DefaultBeautyPassOptionsInTableOrder)
{
    // Declared before the engine object so that it is destroyed after it: the fake solvers keep a
    // pointer to its journal, and the installed makers refer to it as well.
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    ASSERT_TRUE(t.createSolvers());
    FakeSolver* s = fake(t.solvers()[0]);
    // The cast in fake() gives null for any other solver type, so the test has to end here before
    // the pointer is used.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->madeAs, "orvane");
    EXPECT_FALSE(s->madeInteractive);
    EXPECT_FALSE(s->interactiveNow());
    EXPECT_EQ(s->optionList(), kDefaultBeautyOptions);
}

TEST(ControlSolverConfig, TimeLimitChoosesTheEndingModeAboveOneHundredthOfASecond)
{
    struct Case {
        double minutes;
        const char* mode;
        const char* seconds;
    };
    // The input is in minutes and the option in seconds: 0.0001 * 60 = 0.006 stays below the 0.01
    // limit and keeps the default mode, while 0.001 * 60 = 0.06 is above it. The seconds are
    // handed over in both modes.
    const Case cases[] = {
        {0.0, "targetNoiseOrLevel", "0"},
        {0.0001, "targetNoiseOrLevel", "0.006"},
        {0.001, "timeLimit", "0.06"},
        {2.5, "timeLimit", "150"},
    };
    FakeSolvers fakes;
    for (const Case& c : cases) {
        // A new engine object for each case gives a new fake solver, whose recorded list starts
        // empty.
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
        setInput(t, "beauty", "timeLimit", c.minutes);
        ASSERT_TRUE(t.createSolvers());
        const Options options = fake(t.solvers()[0])->optionList();
        EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"endingMode", c.mode})) << c.minutes;
        EXPECT_EQ(options[2], (std::pair<std::string, std::string>{"renderSeconds", c.seconds})) << c.minutes;
    }
}

TEST(ControlSolverConfig, PassInputsReachTheirOptions)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    // The node is a handle into the render scene, so the writes below are what createSolvers
    // reads. The inputs are set before it because the options are handed over during that call.
    sdk::Node pass = renderPass(t, "beauty");
    pass[String("targetLevel")] = ox::u64(12);
    pass[String("saveImage")] = ox::i64(-1);
    pass[String("saveKfi")] = ox::i64(3);
    pass[String("caustics")] = String("none");
    pass[String("causticsComplexity")] = ox::u64(7);
    pass[String("bouncesDiffuse")] = ox::i64(4);
    pass[String("bouncesSpecular")] = ox::i64(250);
    ASSERT_TRUE(t.createSolvers());
    // Several inputs arrive under another option name, such as targetLevel as renderLevel and
    // saveImage as writeImgFromLevel. Numbers arrive as decimal text, including the negative one.
    EXPECT_EQ(fake(t.solvers()[0])->optionList(),
              withChanges(kDefaultBeautyOptions, {{"renderLevel", "12"},
                                                  {"writeImgFromLevel", "-1"},
                                                  {"writeKfiFromLevel", "3"},
                                                  {"caustics", "none"},
                                                  {"causticsComplexity", "7"},
                                                  {"bouncesDiffuse", "4"},
                                                  {"bouncesSpecular", "250"}}));
}

TEST(ControlSolverConfig, SolverTextChoosesTheSolverClass)
{
    struct Case {
        const char* solver;
        const char* madeAs;
        bool ptmis;
    };
    // Two solver texts lead to the tiki class; only the additional "ptmis" option tells them
    // apart.
    const Case cases[] = {
        {"orvane", "orvane", false},
        {"quorin", "tiki", false},
        {"tessimar", "ptg2", false},
        {"dulve", "tiki", true},
    };
    FakeSolvers fakes;
    for (const Case& c : cases) {
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
        setInput(t, "beauty", "solver", c.solver);
        ASSERT_TRUE(t.createSolvers()) << c.solver;
        FakeSolver* s = fake(t.solvers()[0]);
        EXPECT_STREQ(s->madeAs, c.madeAs);
        EXPECT_FALSE(s->madeInteractive);
        const Options want = kDefaultBeautyOptions;
        Options got = s->optionList();
        if (c.ptmis) {
            // "ptmis" follows "bpt" directly.
            ASSERT_GT(got.size(), 10u);
            EXPECT_EQ(got[9], (std::pair<std::string, std::string>{"tikiMode", "bpt"}));
            EXPECT_EQ(got[10], (std::pair<std::string, std::string>{"tikiMode", "ptmis"}));
            // With the additional entry removed, the other 18 must equal the default table, which
            // shows that nothing else differs for this solver.
            got.erase(got.begin() + 10);
        }
        EXPECT_EQ(got, want) << c.solver;
    }
}

TEST(ControlSolverConfig, MissingSolverClassMakesNoSolver)
{
    // Leaves the ptg2 maker empty, the class that "tessimar" asks for.
    FakeSolvers fakes(false);
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "beauty"}));
    setInput(t, "beauty", "solver", "tessimar");
    LogCapture log;
    EXPECT_FALSE(t.createSolvers());
    EXPECT_TRUE(log.has("Solver 'tessimar' is not available."));
    EXPECT_EQ(t.solverCount(), 0u);
}

TEST(ControlSolverConfig, DeveloperBeautyPassAddsItsEngineMode)
{
    FakeSolvers fakes;
    {
        // The default engine mode makes no solver outside interactive mode.
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPassDev2", "dev"}));
        EXPECT_FALSE(t.createSolvers());
        EXPECT_EQ(t.solverCount(), 0u);
    }
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPassDev2", "dev"}));
    sdk::Node pass = renderPass(t, "dev");
    pass[String("engineMode")] = String("ptdl");
    pass[String("disableMis")] = true;
    pass[String("importanceDepth")] = ox::u64(5);
    ASSERT_TRUE(t.createSolvers());
    FakeSolver* s = fake(t.solvers()[0]);
    EXPECT_STREQ(s->madeAs, "orvane");
    // The pass sends the full default list first and then its own five options, 23 in all. Five
    // names therefore occur twice: depthImportanceContribution comes as "2" and later as "5", and
    // disableMis as "false" and later as "true".
    EXPECT_EQ(s->optionList(), withChanges(kDefaultBeautyOptions, {},
                                           {{"tikiMode", "ptdl"},
                                            {"disableMis", "true"},
                                            {"uniqueUnion", "false"},
                                            {"depthImportanceContribution", "5"},
                                            {"depthRadianceContribution", "1"}}));
}

TEST(ControlSolverConfig, InteractiveModeMakesOneOrvaneSolverForTheFirstBeautyPass)
{
    FakeSolvers fakes;
    tv::Tovra t;
    // The settings have no beauty pass here, so the first one has to be found among the extra
    // passes, behind a pass of another type.
    t.renderScene()->setScene(
        makeScene({"", ""}, {{"zPass", "depth"}, {"beautyPass", "b1"}, {"beautyPass", "b2"}}));
    // Outside interactive mode this text would choose the tiki class; the check for "orvane" below
    // shows that interactive mode overrides it.
    setInput(t, "b1", "solver", "quorin");
    t.enableInteractiveMode();
    ASSERT_TRUE(t.createSolvers());
    ASSERT_EQ(t.solverCount(), 1u);
    FakeSolver* s = fake(t.solvers()[0]);
    EXPECT_EQ(str(s->passName()), "b1");
    EXPECT_STREQ(s->madeAs, "orvane");
    // The first check is on the argument the maker received, the second on the state the solver
    // itself holds.
    EXPECT_TRUE(s->madeInteractive);
    EXPECT_TRUE(s->interactiveNow());
}

TEST(ControlSolverConfig, PassCountMessages)
{
    FakeSolvers fakes;
    {
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPass", "a"}, {{"beautyPass", "b"}}));
        LogCapture log;
        ASSERT_TRUE(t.createSolvers());
        EXPECT_TRUE(log.has("Rendering more than one beauty pass."));
        // The message is only a notice: both passes still get their solver.
        EXPECT_EQ(passNames(t.solvers()), (std::vector<std::string>{"a", "b"}));
    }
    {
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"", ""}, {{"zPass", "depth"}}));
        t.enableInteractiveMode();
        LogCapture log;
        EXPECT_FALSE(t.createSolvers());
        EXPECT_TRUE(log.has("IPR requires at least one beauty pass."));
    }
    {
        tv::Tovra t;
        t.renderScene()->setScene(makeScene({"beautyPass", "a"}));
        ASSERT_TRUE(t.createSolvers());
        tv::PassSolver* kept = t.solvers()[0];
        // A scene without passes leaves the solvers of the earlier render.
        t.renderScene()->setScene(makeScene({"", ""}));
        LogCapture log;
        EXPECT_FALSE(t.createSolvers());
        EXPECT_TRUE(log.has("There are no render passes."));
        ASSERT_EQ(t.solverCount(), 1u);
        EXPECT_EQ(t.solvers()[0], kept);
    }
}

TEST(ControlSolverConfig, CreateSolversKeepsReconfiguresOrReplaces)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "a"}, {{"beautyPass", "b"}}));
    ASSERT_TRUE(t.createSolvers());
    const std::vector<tv::PassSolver*> first = t.solvers();

    // No change: the same objects, in pass order, configured again.
    ASSERT_TRUE(t.createSolvers());
    EXPECT_EQ(t.solvers(), first);
    // Counts calls of the makers, so 2 means the second createSolvers made nothing new.
    EXPECT_EQ(fakes.made.load(), 2);
    // The fake never clears its list, so being configured twice leaves 2 * 18 = 36 entries.
    EXPECT_EQ(fake(first[0])->optionList().size(), 2 * kDefaultBeautyOptions.size());

    // New pass nodes (a new scene) replace every solver.
    t.renderScene()->setScene(makeScene({"beautyPass", "a"}, {{"beautyPass", "b"}}));
    ASSERT_TRUE(t.createSolvers());
    // Two more were made although the pass names are the same: solvers are matched by pass node,
    // not by name. The count is used because a new object could get the address of a deleted one.
    EXPECT_EQ(fakes.made.load(), 4);
    EXPECT_EQ(passNames(t.solvers()), (std::vector<std::string>{"a", "b"}));

    // Re-configuring with another pass is refused.
    LogCapture log;
    // The solver passed in comes back, still belonging to pass "a".
    EXPECT_EQ(t.createSolver(renderPass(t, "b"), t.solvers()[0]), t.solvers()[0]);
    EXPECT_TRUE(log.has("Attempt to re-initialize solver for pass 'a' with pass 'b'."));
}

TEST(ControlSolverConfig, ReRenderPassReplacesOneSolverInPlaceAndRunsItAlone)
{
    FakeSolvers fakes;
    tv::Tovra t;
    t.renderScene()->setScene(makeScene({"beautyPass", "a"}, {{"beautyPass", "b"}, {"beautyPass", "c"}}));
    ASSERT_TRUE(t.createSolvers());
    const std::vector<tv::PassSolver*> before = t.solvers();

    ASSERT_TRUE(t.reRenderPass(String("b"), 0));
    ASSERT_EQ(passNames(t.solvers()), (std::vector<std::string>{"a", "b", "c"}));
    // The neighbours must be the same objects as before; only the middle one was replaced.
    EXPECT_EQ(t.solvers()[0], before[0]);
    EXPECT_EQ(t.solvers()[2], before[2]);
    // The fake runs until it is told to stop, so this waiting stop is needed before the journal is
    // read. It is a stop and not an abort, hence "stopped b" below.
    t.stop(true, false);
    // No lines for "a" or "c" means that only the replaced solver was started.
    EXPECT_EQ(fakes.journal.lines(), (std::vector<std::string>{"start b", "stopped b"}));

    LogCapture log;
    EXPECT_FALSE(t.reRenderPass(String("nope"), 0));
    EXPECT_TRUE(log.has("Cannot find solver for pass 'nope'."));
    // A pass whose new solver cannot be made is left without one.
    setInput(t, "c", "solver", "tessimar");
    // Takes the maker away in the middle of the test; the destructor of FakeSolvers puts the
    // earlier one back.
    tv::setSolverFactory(tv::SolverClass::ptg2, {});
    EXPECT_FALSE(t.reRenderPass(String("c"), 0));
    EXPECT_TRUE(log.has("Cannot create solver for pass 'c'."));
    // The old solver of "c" is gone too, and the list closes up without an empty place.
    EXPECT_EQ(passNames(t.solvers()), (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace control_test
