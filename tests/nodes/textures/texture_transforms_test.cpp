// texform and mayaTexform: repeat, offset, rotation in the three
// conventions, mirrored and staggered tiles, wrapping, the maya placement
// frame, and both evaluated as nodes feeding a texture's uvCoord.

#include "nodes_test_support.h"

#include <cmath>

#include "framework/texture_records.h"
#include "textures/texture_transforms.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using Vec2f = ox::math::VecT<2, float>;
using Vec2 = ox::math::VecT<2, double>;
using Rgba = ox::math::RgbaT<double>;

// Compares per component with a tolerance of 1e-12, so sums such as 0.3 * 2 + 0.1 may round
// differently from the literal. The label names the failing case.
void expectUv(const Vec2& got, const Vec2& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

struct TexformCase {
    const char* name;
    n::TexformSettings s;
    Vec2 uv;
    Vec2 want;
};

// A function pointer parameter accepts the cases' generic lambdas only because they capture
// nothing; a capturing lambda would not convert. Edits start from fresh defaults, so no case
// inherits another's settings.
n::TexformSettings texform(void (*edit)(n::TexformSettings&))
{
    n::TexformSettings s;
    edit(s);
    return s;
}

TEST(Texform, Transforms)
{
    // Rotation turns about (0.5, 0.5) and takes an offset (x, y) from there to (y, -x) at 90
    // degrees: (1, 0.5) is offset (0.5, 0), which turns to (0, -0.5) and lands on (0.5, 0).
    const TexformCase cases[] = {
        {"defaults wrap the tile", {}, {2.25, 3.5}, {0.25, 0.5}},
        {"mirror U on an odd tile", texform([](auto& s) { s.mirrorU = true; }), {1.25, 0.5}, {0.75, 0.5}},
        {"mirror U on a negative odd tile", texform([](auto& s) { s.mirrorU = true; }), {-0.25, 0.5}, {0.25, 0.5}},
        {"mirror V on an odd row", texform([](auto& s) { s.mirrorV = true; }), {0.3, 1.25}, {0.3, 0.75}},
        {"stagger an odd row", texform([](auto& s) { s.stagger = true; }), {0.2, 1.5}, {0.7, 0.5}},
        {"stagger an even row", texform([](auto& s) { s.stagger = true; }), {0.2, 2.5}, {0.2, 0.5}},
        {"stagger, mirror U, odd tile",
         texform([](auto& s) { s.stagger = s.mirrorU = true; }), {1.2, 1.5}, {0.3, 0.5}},
        {"stagger, mirror U, even tile past the border",
         texform([](auto& s) { s.stagger = s.mirrorU = true; }), {0.7, 1.5}, {0.8, 0.5}},
        {"stagger, mirror U, even tile", texform([](auto& s) { s.stagger = s.mirrorU = true; }), {0.2, 1.5},
         {0.7, 0.5}},
        {"rotate 90 keeps the centre", texform([](auto& s) { s.rotate = 90; }), {0.5, 0.5}, {0.5, 0.5}},
        {"rotate 90", texform([](auto& s) { s.rotate = 90; }), {1, 0.5}, {0.5, 0}},
        {"no wrap", texform([](auto& s) { s.wrapU = s.wrapV = false; }), {1.25, -0.5}, {1.25, -0.5}},
        {"repeat and offset",
         texform([](auto& s) {
             // Standard mode repeats first and then adds the offset unscaled: 0.3 * 2 + 0.1 = 0.7
             // and 0.1 * 3 + 0.2 = 0.5.
             s.repeat = Vec2(2, 3);
             s.offset = Vec2(0.1, 0.2);
         }),
         {0.3, 0.1}, {0.7, 0.5}},
        {"flips", texform([](auto& s) { s.flipU = s.flipV = true; }), {0.2, 0.3}, {0.8, 0.7}},
        {"decal",
         texform([](auto& s) {
             // Decal scales about the tile centre and subtracts the offset: (0.3 - 0.5) * 2 + 0.5
             // - 0.1 = 0.
             s.mode = n::TexformDecal;
             s.repeat = Vec2(2, 2);
             s.offset = Vec2(0.1, 0);
         }),
         {0.3, 0.5}, {0, 0.5}},
        {"decal with a zero repeat drops the offset",
         texform([](auto& s) {
             // A zero repeat collapses u onto the centre, 0.5. Were the offset still subtracted,
             // the result would be 0.4.
             s.mode = n::TexformDecal;
             s.repeat = Vec2(0, 1);
             s.offset = Vec2(0.1, 0);
         }),
         {0.3, 0.5}, {0.5, 0.5}},
        {"usd adds the U offset and subtracts the V offset",
         texform([](auto& s) {
             // Here the offset goes in before the repeat: (0.3 + 0.1) * 2 = 0.8 and (0.4 - 0.1) *
             // 2 = 0.6. Repeating first would give 0.7 for both.
             s.mode = n::TexformUsd;
             s.repeat = Vec2(2, 2);
             s.offset = Vec2(0.1, 0.1);
         }),
         {0.3, 0.4}, {0.8, 0.6}},
    };
    for (const TexformCase& c : cases)
        expectUv(n::texformTransform(c.s, c.uv), c.want, c.name);
}

TEST(Texform, ModeTexts)
{
    // Matching ignores case and surrounding blanks but needs the whole word, so "decals" is not
    // taken for decal and falls back to standard.
    struct Case {
        const char* text;
        ox::i32 mode;
    } cases[] = {{"standard", n::TexformStandard}, {" Decal ", n::TexformDecal}, {"USD", n::TexformUsd},
                 {"decals", n::TexformStandard},   {"", n::TexformStandard}};
    for (const Case& c : cases)
        EXPECT_EQ(n::texformModeOf(String(c.text)), c.mode) << c.text;
}

struct MayaCase {
    const char* name;
    n::MayaTexformSettings s;
    Vec2 uv;
    Vec2 want;
};

n::MayaTexformSettings maya(void (*edit)(n::MayaTexformSettings&))
{
    n::MayaTexformSettings s;
    edit(s);
    return s;
}

TEST(MayaTexform, Transforms)
{
    // The marker for a point outside the frame. Both halves lie beyond 0..1, and the long literal
    // is what 1 - 1.1 gives in double.
    const Vec2 outside(1.1, -0.10000000000000009);
    // With one wrap off, the last two cases mark u alone: u = 0 counts as outside because the
    // frame excludes its edge, so u becomes 1.1 while v stays 0.8.
    const MayaCase cases[] = {
        {"defaults", {}, {0.3, 0.8}, {0.3, 0.8}},
        {"outside the frame, mirrored",
         maya([](auto& s) {
             // Coverage 0.5 stretches u to 0.75 / 0.5 = 1.5, past the frame. With both wraps off,
             // a mirror flag on either axis turns that into the marker; with neither flag set, the
             // stretched (1.5, 0.5) comes through.
             s.coverage = Vec2(0.5, 1);
             s.wrapU = s.wrapV = false;
             s.mirrorU = true;
         }),
         {0.75, 0.5}, outside},
        {"outside the frame, mirror V",
         maya([](auto& s) {
             s.coverage = Vec2(0.5, 1);
             s.wrapU = s.wrapV = false;
             s.mirrorV = true;
         }),
         {0.75, 0.5}, outside},
        {"outside the frame, nothing marks it",
         maya([](auto& s) {
             s.coverage = Vec2(0.5, 1);
             s.wrapU = s.wrapV = false;
         }),
         {0.75, 0.5}, {1.5, 0.5}},
        {"half coverage inside", maya([](auto& s) { s.coverage = Vec2(0.5, 0.5); }), {0.25, 0.75}, {0.5, 0.5}},
        {"translated frame", maya([](auto& s) { s.translateFrame = Vec2(0.25, 0); }), {0.5, 0.8}, {0.25, 0.8}},
        {"repeat", maya([](auto& s) { s.repeat = Vec2(2, 2); }), {0.3, 0.8}, {0.6, 0.6}},
        {"rotate 90 about the tile centre", maya([](auto& s) { s.rotate = 90; }), {0.3, 0.8}, {0.8, 0.7}},
        {"flip U", maya([](auto& s) { s.flipU = true; }), {0.3, 0.8}, {0.7, 0.8}},
        {"wrap U only",
         maya([](auto& s) {
             s.wrapV = false;
             s.repeat = Vec2(2, 1);
         }),
         {0.75, 0.8}, {0.5, 0.8}},
        {"wrap U only, on the frame's edge", maya([](auto& s) { s.wrapV = false; }), {0, 0.8}, {1.1, 0.8}},
        {"wrap V only, U outside the open frame", maya([](auto& s) { s.wrapU = false; }), {0, 0.8}, {1.1, 0.8}},
    };
    for (const MayaCase& c : cases)
        expectUv(n::mayaTexformTransform(c.s, c.uv), c.want, c.name);
}

// A shading point with one UV pair in every channel.
class UvCtx : public sdk::EvalCtx {
public:
    UvCtx(sdk::Output output, Vec2f uv) : EvalCtx(output.impl())
    {
        for (Vec2f& c : channels)
            c = uv;
    }
    ox::u64 numUVs() const override { return 16; }
    const Vec2f* uvs() const override { return channels; }

    Vec2f channels[16];
};

// The start value -9 is far from the expected coordinates, so an evaluation that writes nothing
// also fails the caller's comparison.
Vec2 uvOf(NodeScope& node, Vec2f uv)
{
    sdk::Output out = node.out("outUV");
    UvCtx ctx(out, uv);
    Vec2 v(-9, -9);
    EXPECT_TRUE(out.impl()->asVec2(&v, &ctx));
    return v;
}

double realOf(NodeScope& node, const char* output, Vec2f uv)
{
    sdk::Output out = node.out(output);
    UvCtx ctx(out, uv);
    double v = -9;
    EXPECT_TRUE(out.impl()->asReal(&v, &ctx));
    return v;
}

// The texform's own uvCoord is the surface UV unreduced, so tiles reach the
// tile rules; its outU and outV are the two halves of outUV.
TEST(Texform, NodeOutputs)
{
    // The inputs 2.25 and 3.5 are exact in float, so widening them to double adds no error to the
    // comparisons.
    NodeScope node("texform");
    ASSERT_TRUE(node.prep());
    expectUv(uvOf(node, Vec2f(2.25f, 3.5f)), Vec2(0.25, 0.5), "wrapped");
    EXPECT_DOUBLE_EQ(realOf(node, "outU", Vec2f(2.25f, 3.5f)), 0.25);
    EXPECT_DOUBLE_EQ(realOf(node, "outV", Vec2f(2.25f, 3.5f)), 0.5);
    node.in("wrapU").set(false);
    node.in("wrapV").set(false);
    node.in("mode").set("standard ");
    ASSERT_TRUE(node.prep());
    expectUv(uvOf(node, Vec2f(2.25f, 3.5f)), Vec2(2.25, 3.5), "unwrapped");

    // The texture outputs show the coordinate itself, alpha the mean of u and v.
    sdk::Output color = node.out("outColor");
    UvCtx ctx(color, Vec2f(0.25f, 0.75f));
    Rgba c;
    ASSERT_TRUE(color.impl()->asRgba(&c, &ctx));
    EXPECT_TRUE(c == Rgba(0.25, 0.75, 0, 0.5));
}

TEST(MayaTexform, NodeOutputsAndAutoAspectHasNoEffect)
{
    NodeScope node("mayaTexform");
    node.in("coverage").set(Vec2(0.5, 1));
    node.in("wrapU").set(false);
    node.in("wrapV").set(false);
    ASSERT_TRUE(node.prep());
    expectUv(uvOf(node, Vec2f(0.75f, 0.5f)), Vec2(1.5, 0.5), "outside, unmarked");
    node.in("mirrorU").set(true);
    ASSERT_TRUE(node.prep());
    expectUv(uvOf(node, Vec2f(0.75f, 0.5f)), Vec2(1.1, -0.10000000000000009), "outside, marked");
    const Vec2 before = uvOf(node, Vec2f(0.3f, 0.8f));
    node.in("autoAspect").set(true);
    node.in("repeat").set(Vec2(2, 3));
    ASSERT_TRUE(node.prep());
    node.in("autoAspect").set(false);
    const Vec2 off = uvOf(node, Vec2f(0.3f, 0.8f));
    node.in("autoAspect").set(true);
    ASSERT_TRUE(node.prep());
    const Vec2 on = uvOf(node, Vec2f(0.3f, 0.8f));
    EXPECT_TRUE(on == off);
    // The repeat changed between these two readings, so they must differ; a node that kept its old
    // settings through prep would fail here.
    EXPECT_FALSE(on == before);
}

// A texform on a checker's uvCoord moves the board: the texture reads the
// texform's result, not the surface UV.
TEST(Texform, DrivesATexturesCoordinate)
{
    NodeScope checker("checker");
    NodeScope tf("texform");
    // Only u is doubled, which carries 0.3 across the middle of the tile. The checker's colours
    // are left at their defaults, so the expected grey is its default color2.
    tf.in("repeat").set(Vec2(2, 1));
    ASSERT_TRUE(checker.in("uvCoord").connect(tf.out("outUV")));
    ASSERT_TRUE(tf.prep());
    ASSERT_TRUE(checker.prep());
    sdk::Output color = checker.out("outColor");
    UvCtx ctx(color, Vec2f(0.3f, 0.1f));
    Rgba c;
    ASSERT_TRUE(color.impl()->asRgba(&c, &ctx));
    // (0.3, 0.1) alone is color1; through the repeat it is (0.6, 0.1): color2.
    EXPECT_TRUE(c == Rgba(0.8, 0.8, 0.8, 1));
}

// autoAspect takes repeat V from repeat U and the aspect of the first reader
// of outUV that has an "outAspect"; without one, repeat V = repeat U.
TEST(Texform, AutoAspect)
{
    NodeScope node("texform");
    node.in("autoAspect").set(true);
    // The 5 must be ignored: v = 0.25 * 2 = 0.5, where the node's own repeat V would give 1.25.
    // Wrapping is off so that the plain product shows.
    node.in("repeat").set(Vec2(2, 5));
    node.in("wrapU").set(false);
    node.in("wrapV").set(false);
    ASSERT_TRUE(node.prep());
    EXPECT_FALSE(static_cast<const n::TexformRecord*>(node.node.data())->aspectOutput);
    expectUv(uvOf(node, Vec2f(0.25f, 0.25f)), Vec2(0.5, 0.5), "no aspect source");

    NodeScope plain("checker");
    NodeScope image("fileTexture");
    // The checker is connected first and has no outAspect, so the search must pass over it to
    // reach the file texture.
    ASSERT_TRUE(plain.in("uvCoord").connect(node.out("outUV")));
    ASSERT_TRUE(image.in("uvCoord").connect(node.out("outUV")));
    // The aspect source is looked up during prep, so the new connections need another one before
    // the record is read.
    ASSERT_TRUE(node.prep());
    const auto* r = static_cast<const n::TexformRecord*>(node.node.data());
    ASSERT_TRUE(r->aspectOutput);
    EXPECT_EQ(r->aspectOutput.impl(), image.out("outAspect").impl());
    // The file texture has read no image, so its aspect is 0: repeat V
    // becomes 2 x 0 and every v lands on the offset.
    ASSERT_TRUE(image.prep());
    expectUv(uvOf(node, Vec2f(0.25f, 0.25f)), Vec2(0.5, 0), "aspect 0");
}

} // namespace
} // namespace nodes_test
