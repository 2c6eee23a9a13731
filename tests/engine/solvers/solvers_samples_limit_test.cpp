// The beauty pass's samples limit and its time limit end a render on each
// tile solver as they end orvane's, whatever the pass's level (its default,
// 100, sets no limit of its own), and the progress the solver reports counts
// the samples per pixel it reached.

#include <string>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;

struct LimitCase {
    const char* solver;
    double samplesPerPixel;
};

class SamplesLimitOnTileSolvers : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SamplesLimitOnTileSolvers, EndsTheRenderAndIsReportedAsReached)
{
    const LimitCase& c = GetParam();
    UserFolder user;
    ScratchDir dir(std::string("samples_limit_") + c.solver);
    RenderSetup setup;
    setup.samplesPerPixel = c.samplesPerPixel;
    setup.threads = 2;
    setup.outputDir = dir.path();
    const std::string text = withSolver(sphereInDome(0.5, setup, sphereCamera(32)), c.solver);
    RenderOutput info;
    const LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.started) << joined(info.errors);
    EXPECT_TRUE(info.finished) << "the render did not end by itself";
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
    EXPECT_FALSE(image.empty());
    EXPECT_GE(info.samplesPerPixel, c.samplesPerPixel);
    EXPECT_LT(info.samplesPerPixel, 2.0 * c.samplesPerPixel);
}

INSTANTIATE_TEST_SUITE_P(Solvers, SamplesLimitOnTileSolvers,
                         ::testing::Values(LimitCase{"quorin", 3}, LimitCase{"tessimar", 8}),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.solver); });

// A time limit far below what the samples limit needs ends the render by
// itself, short of the samples limit, with samples counted. Nothing here
// reads the clock: only that the render ended and where its count stopped.
class TimeLimitOnEverySolver : public ::testing::TestWithParam<const char*> {};

TEST_P(TimeLimitOnEverySolver, EndsTheRenderShortOfItsSamplesLimit)
{
    const std::string solver = GetParam();
    UserFolder user;
    ScratchDir dir("time_limit_" + solver);
    RenderSetup setup;
    setup.samplesPerPixel = 900000; // out of reach
    setup.threads = 2;
    setup.outputDir = dir.path();
    std::string text = withSolver(sphereInDome(0.5, setup, sphereCamera(32)), solver);
    // 0.01 minutes, and orvane's pixels held from stopping at their noise;
    // later assignments override the pass's own.
    text += "beauty.timeLimit = 0.01;\nbeauty.targetNoise = 1u;\n";
    RenderOutput info;
    const LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.started) << joined(info.errors);
    EXPECT_TRUE(info.finished) << "the render did not end by itself";
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
    EXPECT_FALSE(image.empty());
    EXPECT_GE(info.samplesPerPixel, 1.0);
    EXPECT_LT(info.samplesPerPixel, setup.samplesPerPixel);
}

INSTANTIATE_TEST_SUITE_P(Solvers, TimeLimitOnEverySolver, ::testing::Values("orvane", "quorin", "tessimar"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
