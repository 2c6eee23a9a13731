// The 3 × 3 colour-stencil operations, the axis rotation and the extinction
// test.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/image/colour_stencil.h"

namespace {

using ox::math::Vec3f;
using ox::tovra::ColourStencil;

void fill(ColourStencil& stencil, const Vec3f& colour)
{
    for (auto& c : stencil)
        c = colour;
}

TEST(ColourStencil, PrincipalAxisOfGreyIsTheDiagonal)
{
    ColourStencil stencil;
    fill(stencil, Vec3f(0.3f, 0.3f, 0.3f));
    const float r = 1.0f / std::sqrt(3.0f);
    for (const Vec3f start : {Vec3f(1, 0, 0), Vec3f(0.2f, 0.5f, 0.9f)}) {
        Vec3f axis = start;
        ox::tovra::principalAxis(axis, stencil, 0);
        EXPECT_EQ(axis.x, start.x);
        ox::tovra::principalAxis(axis, stencil, 1);
        EXPECT_NEAR(axis.x, r, 1e-6f);
        EXPECT_NEAR(axis.y, r, 1e-6f);
        EXPECT_NEAR(axis.z, r, 1e-6f);
    }
    // Colours spread along red: the iteration turns towards red.
    for (int k = 0; k < 9; ++k)
        stencil[k] = Vec3f(0.1f * float(k), 0.05f, 0.05f);
    Vec3f axis(0.3f, 0.6f, 0.7f);
    ox::tovra::principalAxis(axis, stencil, 20);
    EXPECT_GT(axis.x, 0.95f);
    EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-5f);
}

TEST(ColourStencil, ExtremesAlongAxis)
{
    const Vec3f axis(1.0f, 0.0f, 0.0f);
    ColourStencil stencil;
    fill(stencil, Vec3f(0.5f, 0.5f, 0.5f));
    ox::u32 lo = 99, hi = 99;
    // All equal to the centre: the first neighbour is both extremes.
    EXPECT_FALSE(ox::tovra::stencilExtremesAlongAxis(lo, hi, stencil, axis, 0.01f, 0.0f));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
    // Tolerance 0: no neighbour takes part.
    EXPECT_FALSE(ox::tovra::stencilExtremesAlongAxis(lo, hi, stencil, axis, 0.0f, 0.0f));
    EXPECT_EQ(lo, 4u);
    EXPECT_EQ(hi, 4u);

    // A darker and a brighter neighbour on the axis; one far off the axis is
    // ignored.
    stencil[2] = Vec3f(0.2f, 0.5f, 0.5f);
    stencil[7] = Vec3f(0.9f, 0.5f, 0.5f);
    stencil[5] = Vec3f(2.0f, 0.0f, 1.5f);
    EXPECT_TRUE(ox::tovra::stencilExtremesAlongAxis(lo, hi, stencil, axis, 0.01f, 0.5f));
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 7u);
    // A threshold at or above the spread (0.7) fails.
    EXPECT_FALSE(ox::tovra::stencilExtremesAlongAxis(lo, hi, stencil, axis, 0.01f, 0.75f));
    // All neighbours brighter: the smallest projection is positive.
    for (int k = 0; k < 9; ++k)
        if (k != 4)
            stencil[k] = Vec3f(0.6f + 0.01f * float(k), 0.5f, 0.5f);
    EXPECT_FALSE(ox::tovra::stencilExtremesAlongAxis(lo, hi, stencil, axis, 0.01f, 0.0f));
}

TEST(ColourStencil, Gradient)
{
    ColourStencil stencil;
    fill(stencil, Vec3f(0.4f, 0.1f, 2.0f));
    EXPECT_EQ(ox::tovra::stencilGradient(stencil), 0.0f);
    // The top row raised by 1: v = |R0 - R1| = 4 per component, h = 0.
    for (int k = 0; k < 3; ++k)
        stencil[k] = Vec3f(stencil[k].x + 1.0f, stencil[k].y + 1.0f, stencil[k].z + 1.0f);
    EXPECT_FLOAT_EQ(ox::tovra::stencilGradient(stencil), 3.0f);
    // A vertical edge in red alone: the left column raised by 2 gives h = 8.
    fill(stencil, Vec3f(0.0f, 0.0f, 0.0f));
    for (int k : {0, 3, 6})
        stencil[k].x = 2.0f;
    EXPECT_FLOAT_EQ(ox::tovra::stencilGradient(stencil), 64.0f * 0.0625f);
}

TEST(ColourStencil, RotateAroundAxis)
{
    const float halfPi = 1.57079632679f;
    Vec3f v(1.0f, 0.0f, 0.0f);
    ox::tovra::rotateAroundAxis(v, Vec3f(0.0f, 0.0f, 2.0f), halfPi);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
    // A third of a turn about the diagonal cycles the axes.
    Vec3f w(0.0f, 0.0f, 1.0f);
    ox::tovra::rotateAroundAxis(w, Vec3f(1.0f, 1.0f, 1.0f), halfPi * 4.0f / 3.0f);
    EXPECT_NEAR(w.x, 1.0f, 1e-6f);
    EXPECT_NEAR(w.y, 0.0f, 1e-6f);
    EXPECT_NEAR(w.z, 0.0f, 1e-6f);
    // Lengths are kept; the axis itself stays.
    Vec3f u(0.3f, -1.2f, 0.8f);
    const float length = std::sqrt(0.09f + 1.44f + 0.64f);
    ox::tovra::rotateAroundAxis(u, Vec3f(0.2f, 0.4f, -0.1f), 0.77f);
    EXPECT_NEAR(std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), length, 1e-5f);
    Vec3f a(0.2f, 0.4f, -0.1f);
    ox::tovra::rotateAroundAxis(a, Vec3f(0.2f, 0.4f, -0.1f), 2.0f);
    EXPECT_NEAR(a.x, 0.2f, 1e-6f);
    EXPECT_NEAR(a.z, -0.1f, 1e-6f);
}

TEST(ColourStencil, LowExtinction)
{
    const double n[] = {380, 1.5, 500, 1.5, 600, 1.5, 725, 1.5};
    const double lowK[] = {380, 0.005, 500, 0.005, 600, 0.005, 725, 0.005};
    const double highK[] = {380, 2.0, 500, 2.0, 600, 2.0, 725, 2.0};
    EXPECT_TRUE(ox::tovra::hasLowExtinction(n, 4, lowK, 4));
    EXPECT_FALSE(ox::tovra::hasLowExtinction(n, 4, highK, 4));
    // Too few samples to build the index.
    EXPECT_FALSE(ox::tovra::hasLowExtinction(n, 1, lowK, 1));
}

TEST(ColourStencil, Cam16CompressionOfZero)
{
    ox::math::Rgbf out;
    ox::tovra::cam16ResponseCompression(out, ox::math::Rgbf(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(out.r, 0.1f);
    ox::math::Rgbf plus, minus;
    ox::tovra::cam16ResponseCompression(plus, ox::math::Rgbf(20.0f, 20.0f, 20.0f));
    ox::tovra::cam16ResponseCompression(minus, ox::math::Rgbf(-20.0f, -20.0f, -20.0f));
    EXPECT_NEAR(plus.g - 0.1f, 0.1f - minus.g, 1e-4f);
}

} // namespace
