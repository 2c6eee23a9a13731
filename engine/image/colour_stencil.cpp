/*
 * Finds the main colour direction of a 3 x 3 neighbourhood, the neighbours lying furthest along
 * such a direction, and the strength of the edge there; it also rotates vectors and tests an
 * optical index. The axis that the power iteration leaves normalised has the unit length the
 * search for extremes relies on. Nothing is kept between calls.
 */
#include "engine/image/colour_stencil.h"

#include <cmath>

#include "engine/spectral/complex_ior.h"

namespace ox::tovra {

namespace {

float dot3(const math::Vec3f& a, const math::Vec3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

void principalAxis(math::Vec3f& axis, const ColourStencil& stencil, u32 iterations)
{
    // Each step multiplies the axis by the sum of the colours' outer products without building
    // that matrix. For an all-black stencil just the bias remains, and the axis becomes about
    // (0.577, 0.577, 0.577).
    for (u32 n = 0; n < iterations; ++n) {
        math::Vec3f sum(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 9; ++k) {
            const float p = dot3(axis, stencil[k]);
            sum.x += p * stencil[k].x;
            sum.y += p * stencil[k].y;
            sum.z += p * stencil[k].z;
        }
        // The small bias keeps a stencil of black from collapsing the axis.
        sum.x += 1e-4f;
        sum.y += 1e-4f;
        sum.z += 1e-4f;
        const float inverseLength = 1.0f / std::sqrt(dot3(sum, sum));
        axis = math::Vec3f(sum.x * inverseLength, sum.y * inverseLength, sum.z * inverseLength);
    }
}

bool stencilExtremesAlongAxis(u32& minIndex, u32& maxIndex, const ColourStencil& stencil,
                              const math::Vec3f& axis, float tolerance, float threshold)
{
    minIndex = 4;
    maxIndex = 4;
    // Chosen so that the final test fails when no neighbour qualifies: lowest stays 1, which is
    // not <= 0.
    float lowest = 1.0f;
    float highest = -1.0f;
    const math::Vec3f& centre = stencil[4];
    for (u32 k = 0; k < 9; ++k) {
        if (k == 4)
            continue;
        const math::Vec3f d(stencil[k].x - centre.x, stencil[k].y - centre.y, stencil[k].z - centre.z);
        const float t = dot3(d, axis);
        const math::Vec3f residual(d.x - t * axis.x, d.y - t * axis.y, d.z - t * axis.z);
        // The residual is the part of d off the axis; the negated test also drops one that is not
        // a number.
        if (!(dot3(residual, residual) < 3.0f * tolerance))
            continue;
        if (t < lowest) {
            lowest = t;
            minIndex = k;
        }
        if (t > highest) {
            highest = t;
            maxIndex = k;
        }
    }
    return lowest <= 0.0f && highest >= 0.0f && std::fabs(lowest - highest) > threshold;
}

float stencilGradient(const ColourStencil& stencil)
{
    float total = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const auto c = [&](int k) { return stencil[k][i]; };
        // Comparing the outer rows with the middle one, not with each other, lets a thin line
        // count: a middle row of 1 between rows of 0 gives r0 = r2 = 0, r1 = 4 and v = 8.
        const float r0 = c(0) + 2.0f * c(1) + c(2);
        const float r1 = c(3) + 2.0f * c(4) + c(5);
        const float r2 = c(6) + 2.0f * c(7) + c(8);
        const float c0 = c(0) + 2.0f * c(3) + c(6);
        const float c1 = c(1) + 2.0f * c(4) + c(7);
        const float c2 = c(2) + 2.0f * c(5) + c(8);
        const float v = std::fabs(r1 - r2) + std::fabs(r0 - r1);
        const float h = std::fabs(c1 - c2) + std::fabs(c0 - c1);
        total += v * v + h * h;
    }
    return total * 0.0625f;
}

void rotateAroundAxis(math::Vec3f& v, const math::Vec3f& axis, float angle)
{
    // The unit quaternion (axis sin(a/2) / |axis|, cos(a/2)) as a matrix.
    const float s = std::sin(angle * 0.5f) / std::sqrt(dot3(axis, axis));
    const float c = std::cos(angle * 0.5f);
    const float qx = axis.x * s, qy = axis.y * s, qz = axis.z * s;
    const float m00 = 1.0f - 2.0f * (qy * qy + qz * qz), m01 = 2.0f * (qx * qy - c * qz),
                m02 = 2.0f * (qx * qz + c * qy);
    const float m10 = 2.0f * (qx * qy + c * qz), m11 = 1.0f - 2.0f * (qx * qx + qz * qz),
                m12 = 2.0f * (qy * qz - c * qx);
    const float m20 = 2.0f * (qx * qz - c * qy), m21 = 2.0f * (qy * qz + c * qx),
                m22 = 1.0f - 2.0f * (qx * qx + qy * qy);
    // All components are computed from the old v before it is replaced. For axis (0, 0, 2) and a
    // quarter turn, m00 is 0 and m10 is 1, so (1, 0, 0) becomes (0, 1, 0).
    v = math::Vec3f(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                    m20 * v.x + m21 * v.y + m22 * v.z);
}

bool hasLowExtinction(const double* nPairs, u64 nPairCount, const double* kPairs, u64 kPairCount)
{
    return complexIorIsDielectric(nPairs, nPairCount, kPairs, kPairCount);
}

} // namespace ox::tovra
