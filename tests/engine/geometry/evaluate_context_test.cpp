// EvaluateContext as materials use it: constant and connected inputs, the
// evaluation-mode bytes, the hit's UV channels and instance reaching the node
// library, and the UV-source walk behind texture nodes.

#include <cmath>
#include <limits>

#include "material_test_support.h"

#include "engine/geometry/render_instance.h"

namespace material_test {
namespace {

using ox::i64;
using ox::tovra::EvaluateContext;
using ox::tovra::findUvSource;

// A default-constructed context can be evaluated before setInput: each reader answers zero instead
// of needing an input first.
TEST(EvaluateContext, WithoutInputEverythingIsZero)
{
    EvaluateContext ctx;
    EXPECT_FALSE(ctx.hasInput());
    EXPECT_EQ(ctx.evalFloat(), 0.0f);
    EXPECT_EQ(ctx.evalUnitFloat(), 0.0f);
    const Vec3f v = ctx.evalVec3();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    // Seeded with 7 so that the zeros below must have been written by evalRgb; an early return
    // that left the array alone would fail.
    float rgb[3] = {7, 7, 7};
    ctx.evalRgb(rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(rgb[2], 0.0f);
}

TEST(EvaluateContext, ConstantInputsReadTheirStoredValue)
{
    NodeScope mat("lambert");
    ASSERT_TRUE(mat.node);
    EvaluateContext ctx;

    mat.in("opacity").set(40.0);
    ctx.setInput(mat.in("opacity"));
    EXPECT_FLOAT_EQ(ctx.evalFloat(), 40.0f);
    // evalFloat hands back the stored 40 unchanged, while evalUnitFloat limits the same value to
    // 0..1, so 40 becomes 1.
    EXPECT_EQ(ctx.evalUnitFloat(), 1.0f);

    // setInput is not repeated here: the context reads the constant when it evaluates, so -2 is
    // seen through the input set earlier and clamps to 0.
    mat.in("opacity").set(-2.0);
    EXPECT_EQ(ctx.evalUnitFloat(), 0.0f) << "clamped below";

    // The stored colour has four components but evalRgb fills three floats, so the alpha of 1 is
    // dropped.
    mat.in("reflectance").set(ox::math::RgbaT<double>(0.25, 0.5, 0.75, 1.0));
    ctx.setInput(mat.in("reflectance"));
    float rgb[3];
    ctx.evalRgb(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.25f);
    EXPECT_FLOAT_EQ(rgb[1], 0.5f);
    EXPECT_FLOAT_EQ(rgb[2], 0.75f);
}

TEST(EvaluateContext, ConnectedInputsEvaluateThroughTheNodeLibrary)
{
    NodeScope mat("lambert");
    NodeScope number("number");
    NodeScope colour("color");
    NodeScope vec("scalarToVector");
    number.in("value").set(30.0); // outValue 30 (range 0..100)
    colour.in("color").set(ox::math::RgbaT<double>(0.1, 0.2, 0.3, 1.0));
    vec.in("x").set(0.5);
    vec.in("y").set(-1.5);
    vec.in("z").set(2.0);
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(colour.prep());
    ASSERT_TRUE(vec.prep());
    ASSERT_TRUE(number.out("outValue").connect(mat.in("opacity")));
    ASSERT_TRUE(colour.out("outColor").connect(mat.in("reflectance")));
    ASSERT_TRUE(vec.out("outVec3").connect(mat.in("normal")));

    EvaluateContext ctx;
    ctx.setInput(mat.in("opacity"));
    // The two mode arguments are independent flags: the first drives isForScalar, the second
    // isForNormal.
    ctx.setEvaluationMode(1, 0);
    EXPECT_TRUE(ctx.isForScalar());
    EXPECT_FALSE(ctx.isForNormal());
    EXPECT_FLOAT_EQ(ctx.evalFloat(), 30.0f);
    // The clamp applies to connected values as well: 30 from the number node becomes 1.
    EXPECT_EQ(ctx.evalUnitFloat(), 1.0f);

    ctx.setInput(mat.in("reflectance"));
    ctx.setEvaluationMode(0, 0);
    float rgb[3];
    ctx.evalRgb(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.1f);
    EXPECT_FLOAT_EQ(rgb[1], 0.2f);
    EXPECT_FLOAT_EQ(rgb[2], 0.3f);

    ctx.setInput(mat.in("normal"));
    ctx.setEvaluationMode(0, 1);
    EXPECT_TRUE(ctx.isForNormal());
    const Vec3f n = ctx.evalVec3();
    EXPECT_FLOAT_EQ(n.x, 0.5f);
    EXPECT_FLOAT_EQ(n.y, -1.5f);
    // The components lie outside 0..1 on purpose: -1.5 and 2 must arrive unclamped through
    // evalVec3.
    EXPECT_FLOAT_EQ(n.z, 2.0f);
}

TEST(EvaluateContext, TheHitsUvChannelsReachTheNodes)
{
    NodeScope mat("lambert");
    NodeScope uvs("defaultUVs");
    ASSERT_TRUE(uvs.prep());
    ASSERT_TRUE(uvs.out("uv3").connect(mat.in("normal")));

    Vec2f channels[ox::tovra::kUvChannelCount];
    // Channel c holds (0.25c, -c), so the channels all differ and reading a wrong one shows: uv3
    // must give (0.75, -3).
    for (int c = 0; c < ox::tovra::kUvChannelCount; ++c)
        channels[c] = Vec2f(0.25f * float(c), -float(c));
    EvaluateContext ctx(nullptr, channels, false);
    EXPECT_EQ(ctx.numUVs(), 16u);
    ctx.setInput(mat.in("normal"));
    const Vec3f v = ctx.evalVec3();
    EXPECT_FLOAT_EQ(v.x, 0.75f);
    EXPECT_FLOAT_EQ(v.y, -3.0f);

    // A context built without channels serves zeros.
    EvaluateContext none(nullptr, nullptr, true);
    // The third constructor argument alone sets the scalar mode, without a call to
    // setEvaluationMode.
    EXPECT_TRUE(none.isForScalar());
    none.setInput(mat.in("normal"));
    EXPECT_EQ(none.evalVec3().y, 0.0f);
}

TEST(EvaluateContext, AnswersForTheInstanceAndTheFrame)
{
    NodeScope xf("xform");
    ox::tovra::Instance inst;
    inst.node = xf.node;
    inst.pathHash = 0x1234;
    inst.xform(0, 3) = 5.0; // a translation (column-vector form)
    EvaluateContext ctx(&inst, nullptr, false);
    EXPECT_TRUE(ctx.hasXform());
    // xform() yields the implementation pointer of the instance's node, not its matrix; the matrix
    // comes from pathTransform().
    EXPECT_EQ(ctx.xform(), xf.node.impl());
    EXPECT_EQ(ctx.hash(), 0x1234u);
    // The translation stored at (0, 3) is read back at (3, 0): pathTransform() returns the
    // transpose, in row-vector form.
    EXPECT_EQ(ctx.pathTransform()(3, 0), 5.0);

    EvaluateContext bare;
    EXPECT_FALSE(bare.hasXform());
    EXPECT_EQ(bare.hash(), 0u);

    const ox::tovra::ShadingFrame frame = ox::tovra::ShadingFrame::fromNormal(unit(0, 1, 1));
    ctx.setShadingFrame(frame);
    const ox::math::MatT<3, double> m = ctx.tangentFrame();
    // The rows of the frame matrix are tangent, bitangent and normal, in that order; the column
    // picks x, y or z.
    EXPECT_FLOAT_EQ(float(m(0, 1)), frame.tangent.y);
    EXPECT_FLOAT_EQ(float(m(1, 2)), frame.bitangent.z);
    EXPECT_FLOAT_EQ(float(m(2, 1)), frame.normal.y);
}

TEST(FindUvSource, FollowsUvCoordToItsSource)
{
    NodeScope tex("color");
    NodeScope uvs("defaultUVs");
    // Starts at 99 to show that a failed search still overwrites the caller's channel, with -1.
    i64 channel = 99;
    // Nothing connected: no source.
    EXPECT_FALSE(findUvSource(tex.node, channel));
    EXPECT_EQ(channel, -1);

    ASSERT_TRUE(uvs.out("uv5").connect(tex.in("uvCoord")));
    const sdk::Node found = findUvSource(tex.node, channel);
    // The result is the texture whose uvCoord is fed by the UV node, not the UV node itself; the
    // channel 5 comes from the connected output uv5.
    EXPECT_EQ(found, tex.node);
    EXPECT_EQ(channel, 5);

    // A chain: tex2's uvCoord comes from tex3, whose uvCoord comes from a
    // named UV: the last texture of the walk is tex3, channel -2.
    NodeScope tex2("color");
    NodeScope tex3("color");
    NodeScope named("namedUV");
    // tex3 gets an extra Vec2 output so that it can feed tex2's uvCoord and form the middle link
    // of the chain.
    sdk::Output passOn = tex3.node.createOutput(String("outUv"), sdk::AttrType::Vec2);
    ASSERT_TRUE(passOn.connect(tex2.in("uvCoord")));
    ASSERT_TRUE(named.node.outputCount() > 0);
    ASSERT_TRUE(named.node.output(0).connect(tex3.in("uvCoord")));
    EXPECT_EQ(findUvSource(tex2.node, channel), tex3.node);
    // -2 keeps a named UV apart from both -1, no source, and a numbered channel such as 5.
    EXPECT_EQ(channel, -2);
}

} // namespace
} // namespace material_test
