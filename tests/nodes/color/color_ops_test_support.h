#pragma once
// Pieces shared by the colour-operation and projection tests: a shading point
// with sixteen UV channels, a local position, a shading normal and an
// instance transform, and typed reads of a node's outputs through it.

#include "nodes_test_support.h"

#include <string>
#include <vector>

#include <tovra_sdk/observers.h>

namespace nodes_test {

using Vec2f = ox::math::VecT<2, float>;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Pos3 = ox::math::PosT<3, double>;
using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;
using Rgba = ox::math::RgbaT<double>;

class ShadeCtx : public sdk::EvalCtx {
public:
    explicit ShadeCtx(sdk::Output output, Vec2f uv = Vec2f(0, 0)) : ShadeCtx(output.impl(), uv) {}
    // Without a handle: threads that share one output need no reference
    // counting on every point.
    explicit ShadeCtx(sdk::interfaces::IOutput* output, Vec2f uv = Vec2f(0, 0)) : EvalCtx(output)
    {
        for (Vec2f& c : channels)
            c = uv;
    }
    ox::u64 numUVs() const override { return 16; }
    const Vec2f* uvs() const override { return current; }
    void setUVs(const Vec2f* uvs) override { current = uvs; }
    Pos3 localPosition() const override { return position; }
    Mat3 tangentFrame() const override
    {
        Mat3 m = Mat3::identity();
        m[2][0] = normal.x;
        m[2][1] = normal.y;
        m[2][2] = normal.z;
        return m;
    }
    Mat4 pathTransform() const override { return transform; }

    Vec2f channels[16];
    const Vec2f* current = channels;
    Pos3 position;
    Vec3 normal{0, 0, 1};
    Mat4 transform = Mat4::identity();
};

// Reads of one output at a point; the context must come back with its own
// UV array.
inline Rgba rgbaOf(sdk::Output out, ShadeCtx& ctx)
{
    Rgba c(-7, -7, -7, -7);
    EXPECT_TRUE(out.impl()->asRgba(&c, &ctx)) << out.path().buf();
    EXPECT_EQ(ctx.current, ctx.channels);
    return c;
}

inline double realOf(sdk::Output out, ShadeCtx& ctx)
{
    double v = -7;
    EXPECT_TRUE(out.impl()->asReal(&v, &ctx)) << out.path().buf();
    EXPECT_EQ(ctx.current, ctx.channels);
    return v;
}

inline Vec3 vec3Of(sdk::Output out, ShadeCtx& ctx)
{
    Vec3 v(-7, -7, -7);
    EXPECT_TRUE(out.impl()->asVec3(&v, &ctx)) << out.path().buf();
    EXPECT_EQ(ctx.current, ctx.channels);
    return v;
}

inline Rgba rgbaAt(NodeScope& node, const char* output, Vec2f uv = Vec2f(0, 0))
{
    ShadeCtx ctx(node.out(output), uv);
    return rgbaOf(node.out(output), ctx);
}

inline double realAt(NodeScope& node, const char* output, Vec2f uv = Vec2f(0, 0))
{
    ShadeCtx ctx(node.out(output), uv);
    return realOf(node.out(output), ctx);
}

inline Vec3 vec3At(NodeScope& node, const char* output, Vec2f uv = Vec2f(0, 0))
{
    ShadeCtx ctx(node.out(output), uv);
    return vec3Of(node.out(output), ctx);
}

inline void expectRgba(const Rgba& got, const Rgba& want, double tol, const std::string& what)
{
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}

inline void expectVec3(const Vec3& got, const Vec3& want, double tol, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Element index of an object array, appended when missing. A fresh node's
// arrays may hold one element already.
inline sdk::Input elementAt(NodeScope& node, const char* array, ox::u64 index)
{
    sdk::Input in = node.in(array);
    while (in.inputCount() <= index)
        in.appendElement();
    return in.input(index);
}

// Gives an object array n elements. The first element is the template later
// appends copy their members from: it goes only when n is 0, after which the
// node can no longer grow typed elements.
inline void resizeArray(NodeScope& node, const char* array, ox::u64 n)
{
    sdk::Input in = node.in(array);
    while (in.inputCount() > n && in.inputCount() > 1)
        in.removeLastInput();
    if (n == 0 && in.inputCount() == 1)
        in.removeInput(ox::u64(0));
    while (in.inputCount() < n)
        in.appendElement();
}

// Counts every change a scene announces.
struct SceneEvents : sdk::SceneObserver {
    std::vector<std::string> what;
    void note(const char* kind, const String& name) { what.push_back(std::string(kind) + " " + name.buf()); }
    void onNodeAdded(sdk::Node n) override { note("added", n.name()); }
    void onNodeRemoved(sdk::Node n) override { note("removed", n.name()); }
    void onInputAdded(sdk::Input i) override { note("input added", i.path()); }
    void onInputRemoved(sdk::Input i) override { note("input removed", i.path()); }
    void onInputChanged(sdk::Input i) override { note("changed", i.path()); }
    void onInputConnected(sdk::Input i) override { note("connected", i.path()); }
};

} // namespace nodes_test
