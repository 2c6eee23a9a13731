// Shading frames: the pinned bases of the four builders, their handedness,
// and orthonormality over many random normals and tangents.

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "engine/geometry/shading_frame.h"

namespace {

using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::math::Vec4f;
using ox::tovra::ShadingFrame;

// Divides by the length without a check, so the components must not all be zero: 0/0 would give a
// NaN vector.
Vec3f unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Vec3f(x / l, y / l, z / l);
}

// With the default tolerance of 0 the components must compare equal. That still accepts -0 for +0,
// and a NaN component fails at any tolerance.
void expectVec(const Vec3f& a, const Vec3f& b, float tol = 0.0f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Orthonormal; `sign` is the handedness: tangent × bitangent = sign·normal.
// A tangent nearly along the normal loses digits in t × n (down to the
// 1e-6 floor), hence the looser tolerance for those frames.
void expectOrthonormal(const ShadingFrame& f, float sign, float tol = 2e-6f)
{
    using ox::math::dot;
    EXPECT_NEAR(dot(f.normal, f.tangent), 0.0f, tol);
    EXPECT_NEAR(dot(f.normal, f.bitangent), 0.0f, tol);
    EXPECT_NEAR(dot(f.tangent, f.bitangent), 0.0f, tol);
    EXPECT_NEAR(dot(f.tangent, f.tangent), 1.0f, 2 * tol);
    EXPECT_NEAR(dot(f.bitangent, f.bitangent), 1.0f, 2 * tol);
    // The dot products above are the same for a frame and its mirror image. Only this triple
    // product, +1 or -1, tells them apart.
    EXPECT_NEAR(dot(ox::math::cross(f.tangent, f.bitangent), f.normal), sign, 2 * tol);
}

TEST(GeometryShadingFrame, BasisFromNormalPinnedCases)
{
    // Each row is right-handed. For n = (0, 1, 0), (0, 0, -1) × (-1, 0, 0) = (0, 1, 0), which is n
    // again.
    const struct {
        Vec3f n, tangent, bitangent;
    } cases[] = {
        {Vec3f(0, 0, 1), Vec3f(1, 0, 0), Vec3f(0, 1, 0)},
        {Vec3f(0, 1, 0), Vec3f(0, 0, -1), Vec3f(-1, 0, 0)},
        {Vec3f(1, 0, 0), Vec3f(0, 0, -1), Vec3f(0, 1, 0)},
    };
    for (const auto& c : cases) {
        ShadingFrame f;
        f.buildFromNormal(c.n);
        expectVec(f.normal, c.n);
        expectVec(f.tangent, c.tangent);
        expectVec(f.bitangent, c.bitangent);
        const ShadingFrame g = ShadingFrame::fromNormal(c.n);
        expectVec(g.tangent, c.tangent);
        expectVec(g.bitangent, c.bitangent);
    }
}

TEST(GeometryShadingFrame, FromNormalTangentPinnedCase)
{
    const ShadingFrame f = ShadingFrame::fromNormalTangent(Vec3f(0, 0, 1), Vec3f(1, 0, 0));
    // t × n = (1, 0, 0) × (0, 0, 1) = (0, -1, 0). Crossing n with that gives (1, 0, 0), so a
    // tangent already perpendicular to the normal comes back unchanged.
    expectVec(f.bitangent, Vec3f(0, -1, 0));
    expectVec(f.tangent, Vec3f(1, 0, 0));
    // The tangent's component along the normal is removed.
    const Vec3f n = unit(0, 0.2f, 1);
    const ShadingFrame g = ShadingFrame::fromNormalTangent(n, unit(1, 0.5f, 0.5f));
    // n × (t × n) equals t - n(n·t), the part of t perpendicular to n. Normalizing the inner
    // product is enough, because crossing it with the perpendicular unit n keeps its length.
    const Vec3f expected = ox::math::cross(n, ox::math::normalize(ox::math::cross(unit(1, 0.5f, 0.5f), n)));
    expectVec(g.tangent, expected, 1e-6f);
}

TEST(GeometryShadingFrame, DegenerateTangentsFallBackToTheNormalBasis)
{
    const Vec3f n = unit(0.3f, -0.4f, 0.8f);
    const ShadingFrame base = ShadingFrame::fromNormal(n);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Tangents that give no direction around n: parallel, zero, antiparallel and not unit, and
    // NaN. Ordered comparisons with NaN are false, so a check of the form "length below the floor"
    // would let the last one through.
    for (const Vec3f& t : {n, Vec3f(0, 0, 0), n * -3.0f, Vec3f(nan, 0, 0)}) {
        const ShadingFrame f = ShadingFrame::fromNormalTangent(n, t);
        expectVec(f.tangent, base.tangent);
        expectVec(f.bitangent, base.bitangent);
        // The sign of -1 must have no effect here: the fallback is compared with the unturned
        // basis, at zero tolerance.
        const ShadingFrame g = ShadingFrame::fromNormalTangentSign(n, Vec4f(t.x, t.y, t.z, -1.0f));
        expectVec(g.tangent, base.tangent);
        expectVec(g.bitangent, base.bitangent);
    }
}

TEST(GeometryShadingFrame, SignTurnsTheFrameAboutTheNormal)
{
    const Vec3f n = unit(-0.2f, 0.7f, 0.4f);
    const Vec3f t = unit(1, 2, 3);
    const ShadingFrame plain = ShadingFrame::fromNormalTangent(n, t);
    const ShadingFrame plus = ShadingFrame::fromNormalTangentSign(n, Vec4f(t.x, t.y, t.z, 1.0f));
    const ShadingFrame minus = ShadingFrame::fromNormalTangentSign(n, Vec4f(t.x, t.y, t.z, -1.0f));
    expectVec(plus.tangent, plain.tangent);
    expectVec(plus.bitangent, plain.bitangent);
    // Negating both vectors is a half turn about the normal. The two minus signs cancel in tangent
    // × bitangent, so the handedness stays the same.
    expectVec(minus.tangent, plain.tangent * -1.0f, 1e-7f);
    expectVec(minus.bitangent, plain.bitangent * -1.0f, 1e-7f);
}

TEST(GeometryShadingFrame, RandomFramesAreOrthonormal)
{
    // The fixed seed makes runs repeatable with one standard library. The algorithm of
    // normal_distribution is not standardized, so another library may draw other samples.
    std::mt19937 rng(7);
    std::normal_distribution<float> g;
    for (int i = 0; i < 20000; ++i) {
        const Vec3f n = ox::math::normalize(Vec3f(g(rng), g(rng), g(rng)));
        const Vec3f t(g(rng), g(rng), g(rng));
        expectOrthonormal(ShadingFrame::fromNormal(n), 1.0f);
        // Frames from a given tangent are left-handed: bitangent = tangent × normal.
        expectOrthonormal(ShadingFrame::fromNormalTangent(n, t), -1.0f, 2e-5f);
        expectOrthonormal(ShadingFrame::fromNormalTangentSign(n, Vec4f(t.x, t.y, t.z, -1.0f)), -1.0f, 2e-5f);
        // Expectations do not stop the test, so without this exit one broken builder could report
        // failures for thousands of samples.
        if (HasFailure())
            return;
    }
}

TEST(GeometryShadingFrame, ToWorld)
{
    const ShadingFrame f = ShadingFrame::fromNormal(unit(1, 1, 1));
    Vec3d w;
    f.toWorld(w, 1.0, 0.0, 1.0, 0.0);
    EXPECT_NEAR(w.x, f.normal.x, 1e-7);
    EXPECT_NEAR(w.z, f.normal.z, 1e-7);
    w = f.toWorld(0.0, 1.0, 1.0, 0.0);
    EXPECT_NEAR(w.x, f.tangent.x, 1e-7);
    EXPECT_NEAR(w.y, f.tangent.y, 1e-7);
    const double theta = 0.7, phi = 2.1;
    w = f.toWorld(std::cos(theta), std::sin(theta), std::cos(phi), std::sin(phi));
    // This bound is far tighter than float rounding near 1, about 6e-8, so the direction must have
    // unit length in double precision.
    EXPECT_NEAR(w.x * w.x + w.y * w.y + w.z * w.z, 1.0, 1e-12);
    const Vec3f local = f.toLocal(Vec3f(float(w.x), float(w.y), float(w.z)));
    // With these angles the local direction is about (-0.325, 0.556, 0.765). The three values
    // differ in size and x is negative, so swapped or flipped axes would show.
    EXPECT_NEAR(local.x, std::sin(theta) * std::cos(phi), 1e-6);
    EXPECT_NEAR(local.y, std::sin(theta) * std::sin(phi), 1e-6);
    EXPECT_NEAR(local.z, std::cos(theta), 1e-6);
}

} // namespace
