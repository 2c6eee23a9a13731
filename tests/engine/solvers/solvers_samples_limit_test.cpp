// The beauty pass's samples limit ends a render on each older solver as it
// ends orvane's, whatever the pass's level (its default, 100, sets no limit
// of its own), and the progress the solver reports counts the samples per
// pixel it reached.

#include <string>

#include <gtest/gtest.h>

#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;

struct LimitCase {
    const char* solver;
    double samplesPerPixel;
};

class SamplesLimitOnOlderSolvers : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SamplesLimitOnOlderSolvers, EndsTheRenderAndIsReportedAsReached)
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

INSTANTIATE_TEST_SUITE_P(Solvers, SamplesLimitOnOlderSolvers,
                         ::testing::Values(LimitCase{"quorin", 3}, LimitCase{"tessimar", 8}),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.solver); });

} // namespace
