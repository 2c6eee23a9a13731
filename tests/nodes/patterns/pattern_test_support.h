/*
 * Evaluates single node outputs at a hand-made shading point. A test passes readAt an output name
 * and a setup callable; readAt builds a ShadingPoint for that output, lets the callable fill it
 * in, and then asks the output for a real, vector or colour according to the result type. The at
 * and atUv functions build such callables for a position or a UV pair. Evaluation may swap the
 * point's UV set, so readAt also checks that the original pointer is back afterwards.
 */
#pragma once
// A shading point for the pattern node tests: position, tangent frame,
// instance transform, bounding box and one UV pair in every channel, and
// typed reads of a node's output at it.

#include "nodes_test_support.h"

#include <cmath>

namespace nodes_test {

using Vec2f = ox::math::VecT<2, float>;
using Vec2d = ox::math::VecT<2, double>;
using Vec3d = ox::math::VecT<3, double>;
using Pos3d = ox::math::PosT<3, double>;
using Rgbad = ox::math::RgbaT<double>;
using Mat3d = ox::math::MatT<3, double>;
using Mat4d = ox::math::MatT<4, double>;
using Aabbd = ox::math::AabbT<double>;

class ShadingPoint : public sdk::EvalCtx {
public:
    explicit ShadingPoint(const sdk::Output& output) : EvalCtx(output.impl())
    {
        for (Vec2f& c : channels)
            c = Vec2f(0.f, 0.f);
    }
    ox::u64 numUVs() const override { return 16; }
    const Vec2f* uvs() const override { return current; }
    void setUVs(const Vec2f* uvs) override { current = uvs; }
    Pos3d localPosition() const override { return position; }
    Mat3d tangentFrame() const override { return frame; }
    Mat4d pathTransform() const override { return transform; }
    Aabbd bbox() const override { return box; }

    void setUv(float u, float v)
    {
        for (Vec2f& c : channels)
            c = Vec2f(u, v);
    }

    Vec2f channels[16];
    // Points into this same object, so a copied ShadingPoint would still refer to the source's
    // channels. readAt therefore builds it in place and passes it by reference.
    const Vec2f* current = channels;
    Pos3d position;
    Mat3d frame = Mat3d::identity();
    Mat4d transform = Mat4d::identity();
    Aabbd box;
};

// The value of output name of node at a point set up by setup.
template <class T, class Setup>
T readAt(NodeScope& node, const char* name, Setup&& setup, bool* ok = nullptr)
{
    sdk::Output out = node.out(name);
    ShadingPoint ctx(out);
    setup(ctx);
    T v{};
    bool good = false;
    // An output without an implementation leaves good false and v zero, so it is reported like a
    // failed read. Callers that expect failure pass ok; otherwise the test fails here.
    if (out.impl()) {
        if constexpr (std::is_same_v<T, double>)
            good = out.impl()->asReal(&v, &ctx);
        else if constexpr (std::is_same_v<T, Vec3d>)
            good = out.impl()->asVec3(&v, &ctx);
        else
            good = out.impl()->asRgba(&v, &ctx);
    }
    if (ok)
        *ok = good;
    else
        EXPECT_TRUE(good) << name;
    EXPECT_EQ(ctx.current, ctx.channels) << "the UV set was not restored";
    return v;
}

inline auto at(double x, double y, double z)
{
    return [=](ShadingPoint& p) { p.position = Pos3d(x, y, z); };
}

inline auto atUv(float u, float v)
{
    return [=](ShadingPoint& p) { p.setUv(u, v); };
}

inline bool finite(const Vec3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool finite(const Rgbad& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// A fixed stream of pseudo-random doubles in [0, 1).
class TestRandom {
public:
    explicit TestRandom(ox::u64 seed) : m_state(seed * 2862933555777941757ull + 3037000493ull) {}
    double next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, which a double holds exactly. The largest result is 1 -
        // 2^-53, so 1 is never returned.
        return static_cast<double>(m_state >> 11) * 0x1p-53;
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    ox::u64 m_state;
};

} // namespace nodes_test
