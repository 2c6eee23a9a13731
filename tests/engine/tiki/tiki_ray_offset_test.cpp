#include <gtest/gtest.h>

#include <cmath>

#include "engine/tiki/tiki_ray_offset.h"

namespace ox::tovra {
namespace {

TEST(TikiRayOffset, NearTheOriginStepsAlongTheNormal)
{
    const math::Vec3d p = offsetRayOrigin({1.0, -2.0, 0.0}, {0.0f, 1.0f, -1.0f});
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, double(float(-2.0 + 1.52587890625e-05)));
    EXPECT_EQ(p.z, double(float(-1.52587890625e-05)));
}

TEST(TikiRayOffset, FarFromTheOriginMovesUnitsInTheLastPlace)
{
    // n = 0.5 moves 128 units in the last place, toward +n on either sign.
    const float ulp100 = std::nextafter(100.0f, 200.0f) - 100.0f;
    const math::Vec3d p = offsetRayOrigin({100.0, -100.0, 100.0}, {0.5f, 0.5f, -0.9f});
    EXPECT_FLOAT_EQ(float(p.x), 100.0f + 128.0f * ulp100);
    EXPECT_FLOAT_EQ(float(p.y), -100.0f + 128.0f * ulp100);
    EXPECT_FLOAT_EQ(float(p.z), 100.0f - 230.0f * ulp100); // trunc(256 x -0.9) = -230
    // The threshold is |p| > 32, not 1/32.
    EXPECT_EQ(offsetRayOrigin({32.0, 0.0, 0.0}, {1.0f, 0.0f, 0.0f}).x, double(float(32.0 + 1.52587890625e-05)));
}

} // namespace
} // namespace ox::tovra
