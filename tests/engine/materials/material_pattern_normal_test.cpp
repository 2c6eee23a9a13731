// A material's normal input driven by a node with no UV source behind it (a
// solid pattern such as flakes or scratches reads the shading point's
// position, not its UVs) still rebuilds the shading frame, on the material
// and through a blend; the UV source only names the tangent frame's channel,
// which stays 0.

#include "material_test_support.h"

#include "engine/materials/material.h"

namespace material_test {
namespace {

using ox::tovra::EvaluateContext;
using ox::tovra::Material;
using ox::tovra::ShadingRecord;

// A normal source with no "uvCoord" input at all, and one whose "uvCoord"
// is left unconnected: neither reaches a UV source.
struct NormalSource {
    bool withUvInput;
};

class MaterialPatternNormal : public ::testing::TestWithParam<NormalSource> {};

TEST_P(MaterialPatternNormal, RebuildsTheFrameWithoutAUvSource)
{
    NodeScope n("lambert");
    NodeScope vec("scalarToVector");
    if (GetParam().withUvInput)
        vec.node.createInput(String("uvCoord"), sdk::AttrType::Vec2);
    ASSERT_TRUE(vec.out("outVec3").connect(n.in("normal")));
    Material m(n.node);
    m.parseNode(n.node);
    EXPECT_FALSE(m.uvNode);
    EXPECT_EQ(m.uvChannel, 0);
    ASSERT_TRUE(m.normalInput);

    // A normal tilted towards +x.
    vec.in("x").set(0.6);
    vec.in("y").set(0.0);
    vec.in("z").set(0.8);
    ASSERT_TRUE(vec.prep());
    const Lanes8 eta = Lanes8::splat(1.0f);
    ShadingRecord r;
    EvaluateContext ctx;
    prepareRecord(r, &ctx, nullptr, 1.0f);
    const Vec3f wo = unit(0.2f, 0.1f, 1.0f);
    ASSERT_TRUE(m.beginShading(r, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    EXPECT_NEAR(r.frame.normal.x, 0.6f, 1e-6f);
    EXPECT_NEAR(r.frame.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.frame.normal.z, 0.8f, 1e-6f);
    EXPECT_NEAR(ox::math::dot(r.frame.normal, r.frame.tangent), 0.0f, 1e-6f);
    EXPECT_TRUE(ctx.isForNormal());
    // woLocal follows the new frame.
    EXPECT_NEAR(r.woLocal.z, ox::math::dot(r.frame.normal, wo), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Sources, MaterialPatternNormal,
                         ::testing::Values(NormalSource{false}, NormalSource{true}),
                         [](const ::testing::TestParamInfo<NormalSource>& info) {
                             return info.param.withUvInput ? std::string("unconnectedUvCoord")
                                                           : std::string("noUvCoord");
                         });

} // namespace
} // namespace material_test
