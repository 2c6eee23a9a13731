// The choice between the lane kernels' AVX2 and portable forms. The suite runs
// the lane tests a second time with TOVRA_LANES=portable; this test makes sure
// that run really exercises the portable form.

#include <gtest/gtest.h>

#include <ox/os.h>

#include "engine/runtime/lane_dispatch.h"

namespace ox::tovra {
namespace {

TEST(LaneForm, FollowsTheProcessorUnlessThePortableFormIsAskedFor)
{
    const bool portable = os::getEnv(kLaneFormSwitch) == "portable";
    __builtin_cpu_init();
    const bool processor = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(avx2Lanes(), processor && !portable);
    // Decided once: the answer does not move within a process.
    EXPECT_EQ(avx2Lanes(), avx2Lanes());
}

} // namespace
} // namespace ox::tovra
