// defaultUVs and namedUV evaluated like the render engine evaluates them: in
// a context that carries sixteen UV channels and, for namedUV, the transform
// node of the shaded instance, whose channel the engine wrote into the record.

#include "nodes_test_support.h"

#include <cstdint>
#include <vector>

#include "textures/uv_nodes.h"

namespace nodes_test {
namespace {

using ox::u64;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::nodes::NamedUvRecord;
using INode = sdk::interfaces::INode;

// Channel c holds (c + 0.5, -c); the transform node is whatever the test sets.
class UvCtx : public sdk::EvalCtx {
public:
    // Channel 3, for instance, holds (3.5, -3). No two channels match and none is (0, 0), so a
    // wrong channel or a zero result shows up. The values are exact in float, so the tests can
    // compare with equality after widening to double.
    UvCtx()
    {
        for (u64 c = 0; c < 16; ++c)
            m_uvs[c] = Vec2f(float(c) + 0.5f, -float(c));
    }
    const Vec2f* uvs() const override { return withUvs ? m_uvs : nullptr; }
    // Follows the same switch as uvs(), so the pointer is null exactly when the count is 0.
    u64 numUVs() const override { return withUvs ? 16 : 0; }
    bool hasXform() const override { return xformNode != nullptr; }
    const INode* xform() const override { return xformNode; }

    // Cleared by tests that need a shading point without coordinates.
    bool withUvs = true;
    const INode* xformNode = nullptr;

private:
    Vec2f m_uvs[16];
};

// The expected value in double, by the same formula as the context's constructor.
Vec2d channel(u64 c) { return Vec2d(double(c) + 0.5, -double(c)); }

// The value and the result of one evaluation.
struct Eval {
    bool ok = false;
    // No channel has an x of -7, so a zero read back was written by the evaluation and is not left
    // over.
    Vec2d value{-7, -7};
};

Eval evaluate(sdk::Output output, sdk::EvalCtx* ctx)
{
    Eval e;
    // The result is kept beside the value because a failed evaluation can still write: namedUV
    // without UVs returns false and stores zero.
    e.ok = output.impl()->asVec2(&e.value, ctx);
    return e;
}

NamedUvRecord& namedRecord(NodeScope& node)
{
    // The node hands out its record as const; the cast lets a test fill in channels as the engine
    // would. Valid for namedUV nodes only, since the type is not checked.
    return *static_cast<NamedUvRecord*>(const_cast<void*>(node.node.data()));
}

TEST(DefaultUvs, EveryOutputServesItsChannel)
{
    NodeScope uvs("defaultUVs");
    ASSERT_TRUE(uvs.prep());
    UvCtx ctx;
    for (u64 c = 0; c < 16; ++c) {
        const std::string name = "uv" + std::to_string(c);
        SCOPED_TRACE(name);
        const Eval e = evaluate(uvs.out(name.c_str()), &ctx);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.value.x, channel(c).x);
        EXPECT_EQ(e.value.y, channel(c).y);
    }
}

TEST(DefaultUvs, ContextWithoutUvsGivesZero)
{
    NodeScope uvs("defaultUVs");
    ASSERT_TRUE(uvs.prep());
    UvCtx ctx;
    ctx.withUvs = false;
    const Eval e = evaluate(uvs.out("uv3"), &ctx);
    // Missing coordinates still count as success here, whereas namedUV reports failure in the same
    // situation.
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.value.x, 0);
    EXPECT_EQ(e.value.y, 0);

    // A host's plain context carries no coordinates either.
    const Eval plain = evaluate(uvs.out("uv3"), nullptr);
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(plain.value.x, 0);
    EXPECT_EQ(plain.value.y, 0);
}

TEST(DefaultUvs, NullOutIsRefused)
{
    NodeScope uvs("defaultUVs");
    UvCtx ctx;
    // The context is valid, so the refusal can come only from the null destination.
    EXPECT_FALSE(uvs.out("uv1").impl()->evaluateInto(nullptr, &ctx));
}

TEST(NamedUv, ChannelComesFromTheTransformNodesEntry)
{
    NodeScope named("namedUV");
    NodeScope placed("xform"), other("xform"), unknown("xform");
    ASSERT_TRUE(named.prep());
    NamedUvRecord& record = namedRecord(named);
    // The record is keyed by the address of the transform node, so all three xform nodes stay
    // alive until the last evaluation.
    record.assign(placed.node.impl(), 3);
    record.assign(other.node.impl(), 15);
    record.assign(other.node.impl(), 9); // reassigned by a later update

    struct Case {
        const INode* xform;
        u64 channel;
    };
    // The unknown transform has no entry and the last case has no transform; both must give
    // channel 0, which reads (0.5, -0).
    for (const Case& c : {Case{placed.node.impl(), 3}, Case{other.node.impl(), 9}, Case{unknown.node.impl(), 0},
                          Case{nullptr, 0}}) {
        SCOPED_TRACE(c.channel);
        UvCtx ctx;
        ctx.xformNode = c.xform;
        const Eval e = evaluate(named.out("uv"), &ctx);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.value.x, channel(c.channel).x);
        EXPECT_EQ(e.value.y, channel(c.channel).y);
    }
}

TEST(NamedUv, ChannelPastTheSixteenFallsBackToChannelZero)
{
    NodeScope named("namedUV");
    NodeScope placed("xform");
    // Channels run from 0 to 15, so 16 is the first index out of range.
    namedRecord(named).assign(placed.node.impl(), 16);
    UvCtx ctx;
    ctx.xformNode = placed.node.impl();
    const Eval e = evaluate(named.out("uv"), &ctx);
    EXPECT_TRUE(e.ok);
    // An x of 0.5 tells the fallback to channel 0 apart from a zeroed result.
    EXPECT_EQ(e.value.x, channel(0).x);
}

TEST(NamedUv, ContextWithoutUvsGivesZeroAndFails)
{
    NodeScope named("namedUV");
    NodeScope placed("xform");
    namedRecord(named).assign(placed.node.impl(), 2);
    UvCtx ctx;
    ctx.withUvs = false;
    ctx.xformNode = placed.node.impl();
    const Eval e = evaluate(named.out("uv"), &ctx);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.value.x, 0);
    EXPECT_EQ(e.value.y, 0);
}

TEST(NamedUv, MapComparesNodesByIdentity)
{
    // Many keys over the 256 buckets, several per bucket.
    NamedUvRecord record;
    std::vector<const INode*> keys;
    // Addresses made up from multiples of 16 serve as keys and are not dereferenced. Starting at 1
    // avoids a null key; 2000 keys over 256 buckets average nearly 8 per bucket.
    for (std::uintptr_t i = 1; i <= 2000; ++i)
        keys.push_back(reinterpret_cast<const INode*>(i * 16));
    for (u64 i = 0; i < keys.size(); ++i)
        record.assign(keys[i], i % 16);
    // A smaller size would mean two different addresses were taken for the same node.
    EXPECT_EQ(record.size(), keys.size());
    for (u64 i = 0; i < keys.size(); ++i) {
        const u64* found = record.find(keys[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, i % 16) << i;
    }
    // Address 8 lies between the multiples of 16, so it was not inserted and the lookup must
    // return null.
    EXPECT_EQ(record.find(reinterpret_cast<const INode*>(std::uintptr_t(8))), nullptr);
    record.clear();
    EXPECT_EQ(record.size(), 0u);
    EXPECT_EQ(record.find(keys[0]), nullptr);
}

} // namespace
} // namespace nodes_test
