// Checker and grid: the hard and soft checkerboards, grid lines mirrored at
// 0, and both evaluated as nodes through the texture outputs, with their
// colour inputs following a projection and their coordinate a texform.

#include "nodes_test_support.h"

#include <cmath>

#include "patterns/patterns.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;
using Vec2f = ox::math::VecT<2, float>;
using Vec2 = ox::math::VecT<2, double>;
using Pos3 = ox::math::PosT<3, double>;
using Rgba = ox::math::RgbaT<double>;

const Rgba kColor1(0.2, 0.2, 0.2, 0);
const Rgba kColor2(0.8, 0.8, 0.8, 1);

// A shading point with one UV pair in every channel and a local position.
class PointCtx : public sdk::EvalCtx {
public:
    PointCtx(sdk::Output output, Vec2f uv) : EvalCtx(output.impl())
    {
        for (Vec2f& c : channels)
            c = uv;
    }
    ox::u64 numUVs() const override { return 16; }
    const Vec2f* uvs() const override { return current; }
    void setUVs(const Vec2f* uvs) override { current = uvs; }
    Pos3 localPosition() const override { return position; }

    Vec2f channels[16];
    const Vec2f* current = channels;
    Pos3 position;
};

Rgba colorAt(NodeScope& node, Vec2f uv, const Pos3& position = Pos3())
{
    sdk::Output out = node.out("outColor");
    PointCtx ctx(out, uv);
    ctx.position = position;
    Rgba c(-1, -1, -1, -1);
    EXPECT_TRUE(out.impl()->asRgba(&c, &ctx));
    EXPECT_EQ(ctx.current, ctx.channels);
    return c;
}

void expectRgba(const Rgba& got, const Rgba& want, const char* what)
{
    EXPECT_NEAR(got.r, want.r, 1e-12) << what;
    EXPECT_NEAR(got.g, want.g, 1e-12) << what;
    EXPECT_NEAR(got.b, want.b, 1e-12) << what;
    EXPECT_NEAR(got.a, want.a, 1e-12) << what;
}

TEST(Checker, HardBoard)
{
    struct Case {
        Vec2 uv;
        bool invert;
        bool first;
    } cases[] = {
        {{0.25, 0.25}, false, true},  {{0.75, 0.25}, false, false}, {{0.75, 0.75}, false, true},
        {{0.25, 0.75}, false, false}, {{-0.25, 0.25}, false, false}, {{3.25, -1.75}, false, true},
        {{0.25, 0.25}, true, false},  {{0.75, 0.25}, true, true},   {{0.75, 0.75}, true, false},
    };
    for (const Case& c : cases) {
        const Rgba got = n::checkerColor(c.uv, 0, c.invert, kColor1, kColor2);
        EXPECT_TRUE(got == (c.first ? kColor1 : kColor2)) << c.uv.x << ", " << c.uv.y << " invert " << c.invert;
    }
}

TEST(Checker, SoftBoard)
{
    struct Case {
        double blur;
        Vec2 uv;
        double f; // the share of colour2
    } cases[] = {
        {0.5, {0.25, 0.25}, 0},   // x = 0
        {0.5, {0, 0}, 0.5},       // su = sv = 0.5, x = 0.5
        {0.5, {0.75, 0.25}, 1},   // x = 1
        {1, {0.25, 0.25}, 0.5},   // lo = hi = 0.5 everywhere
        {1, {0.1, 0.7}, 0.5},
        {-1, {0.9, 0.3}, 0.5},    // the cube is taken in magnitude
    };
    for (const Case& c : cases) {
        const Rgba got = n::checkerColor(c.uv, c.blur, false, kColor1, kColor2);
        const Rgba want((1 - c.f) * kColor1.r + c.f * kColor2.r, (1 - c.f) * kColor1.g + c.f * kColor2.g,
                        (1 - c.f) * kColor1.b + c.f * kColor2.b, (1 - c.f) * kColor1.a + c.f * kColor2.a);
        expectRgba(got, want, "soft");
        // invert swaps the two colours.
        const Rgba inv = n::checkerColor(c.uv, c.blur, true, kColor1, kColor2);
        expectRgba(inv, Rgba(kColor1.r + kColor2.r - want.r, kColor1.g + kColor2.g - want.g,
                             kColor1.b + kColor2.b - want.b, kColor1.a + kColor2.a - want.a),
                   "soft inverted");
    }
}

TEST(Checker, NodeServesTheTextureOutputs)
{
    NodeScope node("checker");
    node.in("color1").set(kColor1);
    node.in("color2").set(kColor2);
    ASSERT_TRUE(node.prep());
    EXPECT_TRUE(colorAt(node, Vec2f(0.25f, 0.25f)) == kColor1);
    EXPECT_TRUE(colorAt(node, Vec2f(0.75f, 0.25f)) == kColor2);
    // Surface UVs wrap: tile 2 looks like tile 0.
    EXPECT_TRUE(colorAt(node, Vec2f(2.75f, 0.25f)) == kColor2);

    node.in("blur").set(1.0);
    node.in("invert").set(true);
    ASSERT_TRUE(node.prep());
    expectRgba(colorAt(node, Vec2f(0.1f, 0.6f)), Rgba(0.5, 0.5, 0.5, 0.5), "blur 1");
    sdk::Output average = node.out("outAverage");
    PointCtx avg(average, Vec2f(0.1f, 0.6f));
    double a = 0;
    ASSERT_TRUE(average.impl()->asReal(&a, &avg));
    EXPECT_NEAR(a, 0.5, 1e-12);
}

// With a projection, the coordinate is the projected one and the colour
// inputs are read at it too.
TEST(Checker, ProjectionReachesTheColourInputs)
{
    NodeScope node("checker");
    NodeScope inner("checker");
    inner.in("color1").set(Rgba(1, 0, 0, 1));
    inner.in("color2").set(Rgba(0, 0, 1, 1));
    ASSERT_TRUE(inner.prep());
    node.in("projection").set("planar");
    node.in("space").set("object");
    ASSERT_TRUE(node.in("color1").connect(inner.out("outColor")));
    ASSERT_TRUE(node.prep());
    // Position (-0.25, 0.25) projects to (0.25, 0.25): color1 of the outer
    // board, which is the inner board at the same point (its color1), while
    // the surface UV (0.75, 0.25) would give the inner board's color2.
    expectRgba(colorAt(node, Vec2f(0.75f, 0.25f), Pos3(-0.25, 0.25, 0)), Rgba(1, 0, 0, 1), "projected");
}

TEST(Grid, Lines)
{
    struct Case {
        Vec2 uv;
        Vec2 count;
        Vec2 thickness;
        bool line;
    } cases[] = {
        {{0.01, 0.4}, {4, 4}, {0.1, 0.1}, true},   // fmod(0.0225, 0.25) < 0.025
        {{0.02, 0.4}, {4, 4}, {0.1, 0.1}, false},
        {{-0.01, 0.4}, {4, 4}, {0.1, 0.1}, true},  // mirrored at 0
        {{0.24, 0.4}, {4, 4}, {0.1, 0.1}, true},   // just before the next border
        {{0.4, 0.51}, {4, 4}, {0.1, 0.1}, true},   // a line of v
        {{0.4, 0.4}, {4, 4}, {0, 0}, false},       // no thickness: no line
        {{0.01, 0.01}, {4, 4}, {0, 0}, false},
        {{0.4, 0.4}, {4, 4}, {1, 1}, true},        // full thickness: all line
        {{0.13, 0.13}, {4, 4}, {1, 1}, true},
        {{0.4, 0.4}, {0, 4}, {0.1, 0.1}, false},   // a zero count: no u lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(n::gridLine(c.uv, c.count, c.thickness), c.line) << c.uv.x << ", " << c.uv.y;
}

TEST(Grid, NodeColours)
{
    NodeScope node("grid");
    const Rgba line(0.8, 0.8, 0.8, 1), background(0.2, 0.2, 0.2, 0);
    node.in("background").set(background);
    ASSERT_TRUE(node.prep());
    EXPECT_TRUE(colorAt(node, Vec2f(0.01f, 0.4f)) == line);
    EXPECT_TRUE(colorAt(node, Vec2f(0.02f, 0.4f)) == background);
    node.in("invert").set(true);
    ASSERT_TRUE(node.prep());
    EXPECT_TRUE(colorAt(node, Vec2f(0.01f, 0.4f)) == background);
    EXPECT_TRUE(colorAt(node, Vec2f(0.02f, 0.4f)) == line);
}

} // namespace
} // namespace nodes_test
