// Colour conversions: pinned matrix results, round trips, the black and
// zero-y guards and the sectors of the HSV conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/spectral/colour.h"

namespace ox::tovra {
namespace {

TEST(SpectralColour, WhiteIsD65)
{
    Triple xyz;
    rgbToXyz(xyz, Triple(1, 1, 1));
    EXPECT_FLOAT_EQ(xyz.x, 0.95047f);
    EXPECT_FLOAT_EQ(xyz.y, 1.0000001f);
    EXPECT_FLOAT_EQ(xyz.z, 1.08883f);
}

TEST(SpectralColour, RgbXyzRoundTrip)
{
    const Triple colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0.5f, 0.9f}, {3.0f, 0.01f, 0.5f}, {0.7f, 0.7f, 0.7f}};
    for (const Triple& c : colours) {
        Triple xyz, back;
        xyzToRgb(back, rgbToXyz(xyz, c));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c[i], 1e-5f * std::max(1.0f, std::fabs(c[i])) + 1e-6f) << i;
    }
    // In place works too.
    Triple c(0.3f, 0.4f, 0.5f);
    xyzToRgb(c, rgbToXyz(c, c));
    EXPECT_NEAR(c.y, 0.4f, 1e-5f);
    // Out-of-gamut colours keep their negative components.
    Triple rgb;
    xyzToRgb(rgb, Triple(0.0f, 1.0f, 0.0f));
    EXPECT_LT(rgb.x, 0.0f);
}

TEST(SpectralColour, XyYRoundTripAndGuards)
{
    Triple xyY, xyz;
    xyzToXyY(xyY, Triple(0.95047f, 1.0f, 1.08883f));
    EXPECT_NEAR(xyY.x, 0.3127f, 1e-4f);
    EXPECT_NEAR(xyY.y, 0.3290f, 1e-4f);
    EXPECT_EQ(xyY.z, 1.0f);
    xyYToXyz(xyz, xyY);
    EXPECT_NEAR(xyz.x, 0.95047f, 1e-5f);
    EXPECT_NEAR(xyz.z, 1.08883f, 1e-5f);

    // Black has no chromaticity: (0, 0, 0), no division by zero.
    xyzToXyY(xyY, Triple(0, 0, 0));
    EXPECT_EQ(xyY.x, 0.0f);
    EXPECT_EQ(xyY.y, 0.0f);
    EXPECT_EQ(xyY.z, 0.0f);

    xyYToXyz(xyz, Triple(0.3f, 0.0f, 5.0f));
    EXPECT_EQ(xyz.x, 0.0f);
    EXPECT_EQ(xyz.y, 0.0f);
    EXPECT_EQ(xyz.z, 0.0f);
    xyYToXyz(xyz, Triple(0.3f, std::numeric_limits<float>::quiet_NaN(), 5.0f));
    EXPECT_EQ(xyz.x, 0.0f);
    EXPECT_EQ(xyz.y, 0.0f);
}

struct HsvCase {
    float h, s, v;
    float r, g, b;
};

TEST(SpectralColour, HsvSectors)
{
    const HsvCase cases[] = {
        {0, 1, 1, 1, 0, 0},       {30, 1, 1, 1, 0.5f, 0},   {60, 1, 1, 1, 1, 0},     {90, 1, 1, 0.5f, 1, 0},
        {120, 1, 1, 0, 1, 0},     {150, 1, 1, 0, 1, 0.5f},  {180, 1, 1, 0, 1, 1},    {210, 1, 1, 0, 0.5f, 1},
        {240, 1, 1, 0, 0, 1},     {270, 1, 1, 0.5f, 0, 1},  {330, 1, 1, 1, 0, 0.5f}, {0, 0, 0.4f, 0.4f, 0.4f, 0.4f},
        {120, 0.5f, 0.8f, 0.4f, 0.8f, 0.4f},
        // Not wrapped: 360 lands in the last sector with X close to 0 ...
        {360, 1, 1, 1, 0, 0},
        // ... and -30 too, with a negative X.
        {-30, 1, 1, 1, 0, -0.5f},
    };
    for (const HsvCase& c : cases) {
        Triple rgb;
        hsvToRgb(rgb, Triple(c.h, c.s, c.v));
        EXPECT_NEAR(rgb.x, c.r, 1e-5f) << c.h;
        EXPECT_NEAR(rgb.y, c.g, 1e-5f) << c.h;
        EXPECT_NEAR(rgb.z, c.b, 1e-5f) << c.h;
    }
    Triple rgb;
    hsvToRgb(rgb, Triple(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    EXPECT_EQ(rgb.x, 1.0f); // last sector: (C, 0, X)
    EXPECT_EQ(rgb.y, 0.0f);
}

} // namespace
} // namespace ox::tovra
