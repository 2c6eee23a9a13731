// EvaluateContext as a record of the shading point: what each way of making
// it sets, re-targeting after a hit, the displacement and element forms
// built from an instance path, and the typed evaluations with their clamps
// and defaults.

#include <ox/string.h>

#include "material_test_support.h"

#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/shading_frame.h"

namespace material_test {
namespace {

using ox::tovra::EvaluateContext;
using Mat4 = ox::math::MatT<4, double>;
using Mat3 = ox::math::MatT<3, double>;

bool isIdentity(const Mat4& m)
{
    return m == Mat4::identity();
}

TEST(EvaluateContextRecord, APlainContextGivesNeutralAnswers)
{
    NodeScope number("number");
    ASSERT_TRUE(number.prep());
    const ox::tovra_sdk::Output out = number.out("outValue");
    const EvaluateContext contexts[] = {EvaluateContext(), EvaluateContext(out.impl()), EvaluateContext(out)};
    for (const EvaluateContext& ctx : contexts) {
        EXPECT_FALSE(ctx.hasXform());
        EXPECT_EQ(ctx.xform(), nullptr);
        EXPECT_EQ(ctx.numUVs(), 0u);
        EXPECT_EQ(ctx.uvs(), nullptr);
        EXPECT_EQ(ctx.hash(), 0u);
        EXPECT_FALSE(ctx.isForScalar());
        EXPECT_FALSE(ctx.isForNormal());
        EvaluateContext copy = ctx;
        EXPECT_TRUE(isIdentity(copy.pathTransform()));
        EXPECT_TRUE(copy.tangentFrame() == Mat3::identity());
        const ox::math::AabbT<double> box = copy.bbox();
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(box.data()[k], 0.0);
        const ox::math::PosT<3, double> p = copy.localPosition();
        EXPECT_TRUE(p.x == 0.0 && p.y == 0.0 && p.z == 0.0);
    }
    // The output forms name the output and its node's record.
    EXPECT_FALSE(contexts[0].hasOutput());
    EXPECT_EQ(contexts[1].output(), out.impl());
    EXPECT_EQ(contexts[2].output(), out.impl());
    EXPECT_TRUE(contexts[2].hasData());
    EXPECT_EQ(contexts[2].data(), number.node.impl()->data());
}

TEST(EvaluateContextRecord, RealsAreClampedOnlyByTheUnitEvaluation)
{
    NodeScope mat("lambert");
    const struct {
        double value;
        float unit;
    } cases[] = {{1.7, 1.0f}, {-0.2, 0.0f}, {0.25, 0.25f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(mat.in("opacity").set(c.value));
        EvaluateContext ctx(nullptr, mat.in("opacity"), nullptr, true);
        EXPECT_TRUE(ctx.isForScalar());
        EXPECT_EQ(ctx.evalUnitFloat(), c.unit) << c.value;
        EXPECT_FLOAT_EQ(ctx.evalFloat(), float(c.value));
        EXPECT_DOUBLE_EQ(ctx.evalReal(), c.value);
    }

    ASSERT_TRUE(mat.in("reflectance").set(ox::math::RgbaT<double>(0.2, 0.4, 0.6, 0.5)));
    EvaluateContext colour(nullptr, mat.in("reflectance"), nullptr, false);
    const Vec3f rgb = colour.evalRgb();
    EXPECT_FLOAT_EQ(rgb.x, 0.2f);
    EXPECT_FLOAT_EQ(rgb.y, 0.4f);
    EXPECT_FLOAT_EQ(rgb.z, 0.6f);

    // Without an input every evaluation gives its default.
    EvaluateContext none;
    EXPECT_EQ(none.evalReal(), 0.0);
    EXPECT_TRUE(none.evalRgb() == Vec3f(0, 0, 0));
    EXPECT_TRUE(none.evalVec3() == Vec3f(0, 0, 0));
}

TEST(EvaluateContextRecord, BindingFollowsTheConnectionAndAnEmptyHandleKeepsTheInput)
{
    NodeScope mat("lambert");
    NodeScope number("number");
    ASSERT_TRUE(number.prep());
    ASSERT_TRUE(number.out("outValue").connect(mat.in("opacity")));
    EvaluateContext ctx;
    ctx.setInput(mat.in("opacity"));
    EXPECT_EQ(ctx.output(), number.out("outValue").impl());
    EXPECT_EQ(ctx.data(), number.node.impl()->data());
    const auto* bound = ctx.input;
    ASSERT_NE(bound, nullptr);

    ctx.setInput(ox::tovra_sdk::Input());
    EXPECT_FALSE(ctx.hasOutput());
    EXPECT_FALSE(ctx.hasData());
    EXPECT_EQ(ctx.input, bound);

    // An unconnected input binds without an output.
    ctx.setInput(mat.in("reflectance"));
    EXPECT_FALSE(ctx.hasOutput());
    EXPECT_NE(ctx.input, bound);
}

TEST(EvaluateContextRecord, ShadingPointCopiesTheHitAndLeavesTheBinding)
{
    NodeScope xf("xform");
    NodeScope mat("lambert");
    ox::tovra::Instance inst;
    inst.node = xf.node;
    inst.pathHash = 77;
    inst.xform(0, 3) = 1.0;
    inst.xform(1, 3) = 2.0;
    inst.xform(2, 3) = 3.0;
    Vec2f uvs[16] = {};
    uvs[2] = Vec2f(0.5f, 0.25f);
    const float position[3] = {0.5f, -1.0f, 2.0f};
    const float box[6] = {-1, -2, -3, 4, 5, 6};
    const ox::tovra::ShadingFrame frame = ox::tovra::ShadingFrame::fromNormal(unit(1, 1, 0));

    EvaluateContext ctx(nullptr, mat.in("opacity"), nullptr, true);
    ctx.setEvaluationMode(1, 0);
    const auto* bound = ctx.input;
    ctx.setShadingPoint(&inst, uvs, position, frame, box);

    const Mat4 t = ctx.pathTransform();
    EXPECT_EQ(t(3, 0), 1.0);
    EXPECT_EQ(t(3, 1), 2.0);
    EXPECT_EQ(t(3, 2), 3.0);
    EXPECT_EQ(t(0, 3), 0.0);
    EXPECT_EQ(ctx.xform(), xf.node.impl());
    EXPECT_EQ(ctx.hash(), 77u);
    EXPECT_EQ(ctx.numUVs(), 16u);
    EXPECT_EQ(ctx.uvs(), uvs);
    EXPECT_EQ(ctx.localPosition().y, -1.0);
    const Mat3 m = ctx.tangentFrame();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m(0, k), double(frame.tangent.data()[k]));
        EXPECT_EQ(m(1, k), double(frame.bitangent.data()[k]));
        EXPECT_EQ(m(2, k), double(frame.normal.data()[k]));
    }
    const ox::math::AabbT<double> b = ctx.bbox();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(b.data()[k], double(box[k]));
    // The binding and the flags are the caller's.
    EXPECT_EQ(ctx.input, bound);
    EXPECT_TRUE(ctx.isForScalar());
    EXPECT_FALSE(ctx.isForNormal());

    // A missing UV array still serves 16 channels, all zero.
    ctx.setShadingPoint(nullptr, nullptr, position, frame, box);
    ASSERT_NE(ctx.uvs(), nullptr);
    EXPECT_EQ(ctx.uvs()[15].x, 0.0f);
    EXPECT_FALSE(ctx.hasXform());
    EXPECT_TRUE(isIdentity(ctx.pathTransform()));
}

// A hit keeps the instance and its floats and answers from them only when
// asked: what a node stores replaces them until the next hit, the hit's data
// stay the caller's to change, and copies answer alike.
TEST(EvaluateContextRecord, HitValuesAnswerUntilANodeOrTheNextHitReplacesThem)
{
    ox::tovra::Instance first;
    first.xform(0, 3) = 1.0;
    first.xform(2, 1) = 0.5;
    ox::tovra::Instance second;
    second.xform(1, 3) = 7.0;
    float position[3] = {0.5f, -1.0f, 2.0f};
    float box[6] = {-1, -2, -3, 4, 5, 6};
    const ox::tovra::ShadingFrame frame = ox::tovra::ShadingFrame::fromNormal(unit(1, 1, 0));

    EvaluateContext ctx(nullptr, nullptr, false);
    ctx.setShadingPoint(&first, nullptr, position, frame, box);
    // The caller's arrays are copied: changing them after the hit changes nothing.
    position[1] = 9.0f;
    box[5] = 60.0f;
    EXPECT_TRUE(ctx.pathTransform() == ox::math::transpose(first.xform));
    EXPECT_EQ(ctx.localPosition().y, -1.0);
    EXPECT_EQ(ctx.bbox().max.z, 6.0);
    const EvaluateContext copy = ctx;
    EXPECT_TRUE(copy.pathTransform() == ctx.pathTransform());
    EXPECT_TRUE(copy.tangentFrame() == ctx.tangentFrame());

    // A node's own frame and position win over the hit's...
    Mat3 nodeFrame = Mat3::identity();
    nodeFrame(0, 1) = 0.25;
    ctx.setTangentFrame(nodeFrame);
    ctx.setLocalPosition(ox::math::PosT<3, double>(1.0, 2.0, 3.0));
    EXPECT_TRUE(ctx.tangentFrame() == nodeFrame);
    EXPECT_EQ(ctx.localPosition().y, 2.0);
    // ...until a shading frame or the next hit moves the context again.
    ctx.setShadingFrame(frame);
    EXPECT_EQ(ctx.tangentFrame()(2, 0), double(frame.normal.x));
    ctx.setShadingPoint(&second, nullptr, position, frame, box);
    EXPECT_TRUE(ctx.pathTransform() == ox::math::transpose(second.xform));
    EXPECT_EQ(ctx.localPosition().y, 9.0);
    EXPECT_EQ(ctx.bbox().max.z, 60.0);
    // A hit without position or box keeps the ones before.
    ctx.setShadingPoint(nullptr, nullptr, nullptr, frame, nullptr);
    EXPECT_TRUE(isIdentity(ctx.pathTransform()));
    EXPECT_EQ(ctx.localPosition().y, 9.0);
    EXPECT_EQ(ctx.bbox().max.z, 60.0);
}

TEST(EvaluateContextRecord, PathFormsDescribeTheInstancePath)
{
    NodeScope top("xform"), mid("xform"), leaf("mesh");
    ASSERT_TRUE(mid.node.parentTo(top.node));
    ASSERT_TRUE(leaf.node.parentTo(mid.node));
    const ox::tovra_sdk::Path path = top.node.firstPathTo(leaf.node);
    ASSERT_TRUE(path);
    Vec2f uvs[16] = {};
    const float box[6] = {0, 0, 0, 1, 1, 1};
    const float at[3] = {3, 4, 5};
    const ox::tovra::ShadingFrame frame;

    EvaluateContext displacement;
    displacement.initForDisplacement(path, leaf.in("displacement"), uvs, frame, box);
    EvaluateContext element;
    element.initForElement(path, leaf.in("displacement"), uvs, at, true);
    for (const EvaluateContext* ctx : {&displacement, &element}) {
        EXPECT_EQ(ctx->xform(), mid.node.impl()); // the leaf's parent
        EXPECT_EQ(ctx->hash(), path.hash());
        EXPECT_TRUE(ctx->pathTransform() == path.transform(0.0));
        EXPECT_EQ(ctx->numUVs(), 16u);
        EXPECT_EQ(ctx->uvs(), uvs);
        EXPECT_NE(ctx->input, nullptr);
    }
    EXPECT_TRUE(displacement.isForNormal());
    EXPECT_FALSE(displacement.isForScalar());
    EXPECT_EQ(displacement.bbox().max.z, 1.0);
    EXPECT_FALSE(element.isForNormal());
    EXPECT_TRUE(element.isForScalar());
    EXPECT_EQ(element.localPosition().z, 5.0);

    // The normal-map preparation form: a fixed hash, no instance.
    EvaluateContext prep(leaf.in("displacement"), uvs);
    EXPECT_EQ(prep.hash(), ox::String::hash("hash"));
    EXPECT_FALSE(prep.hasXform());
    EXPECT_EQ(prep.numUVs(), 16u);
    EXPECT_FALSE(prep.isForNormal());
    // The shading form never marks displacement either.
    EXPECT_FALSE(EvaluateContext(nullptr, leaf.in("displacement"), uvs, false).isForNormal());

    EXPECT_TRUE(leaf.node.unparentFrom(mid.node));
    EXPECT_TRUE(mid.node.unparentFrom(top.node));
}

} // namespace
} // namespace material_test
