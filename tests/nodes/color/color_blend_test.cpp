// The colour blend: every mode's channel formula, the mode names, and the
// node compositing its colors array top (element 0) over base (the last
// element), with outVector unclamped and the texture outputs clamped, and the
// caller's floating-point state left as it was.

#include "color/color_ops_test_support.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "color/color_blend.h"

namespace nodes_test {
namespace {

namespace n = ox::nodes;

// Each mode name goes through blendModeFromName and its code through blendChannel, so a wrong code
// and a wrong formula both fail here.
TEST(ColorBlend, ChannelFormulas)
{
    // In each row b is the channel underneath, l the layer's channel and f the expected result:
    // "normal" returns l and "ignore" returns b. The rows cover both branches of the split modes
    // and the zero divisors. For example, vividLight of 0.75 and 0.25 burns with 2 * 0.25 = 0.5,
    // giving 1 - 0.25 / 0.5 = 0.5, while 0.25 and 0.75 dodges with 2 * 0.75 - 1 = 0.5, giving 0.25
    // / 0.5 = 0.5.
    struct Case {
        const char* mode;
        double b, l, f;
    } cases[] = {
        {"add", 0.3, 0.4, 0.7},          {"add", 0.8, 0.5, 1},           {"linearDodge", 0.8, 0.5, 1},
        {"average", 0.2, 0.6, 0.4},      {"colorBurn", 0.5, 0, 0},       {"colorBurn", 0.75, 0.5, 0.5},
        {"colorBurn", 0.2, 0.5, 0},      {"colorDodge", 0.2, 1, 1},      {"colorDodge", 0.2, 0.5, 0.4},
        {"colorDodge", 0.8, 0.5, 1},     {"darken", 0.3, 0.6, 0.3},      {"difference", 0.3, 0.8, 0.5},
        {"exclusion", 0.5, 0.5, 0.5},    {"exclusion", 0.2, 1, 0.8},     {"glow", 1, 0.3, 1},
        {"glow", 0.5, 0.5, 0.5},         {"glow", 0.9, 0.5, 1},          {"hardLight", 0.5, 0.25, 0.25},
        {"hardLight", 0.5, 0.75, 0.75},  {"hardMix", 0.6, 0.5, 1},       {"hardMix", 0.2, 0.3, 0},
        {"lighten", 0.3, 0.6, 0.6},      {"linearBurn", 0.7, 0.6, 0.3},  {"linearBurn", 0.2, 0.3, 0},
        {"subtract", 0.7, 0.6, 0.3},     {"linearLight", 0.5, 0.75, 1},  {"linearLight", 0.5, 0.6, 0.7},
        {"linearLight", 0.2, 0.25, 0},   {"multiply", 0.5, 0.4, 0.2},    {"negation", 0.3, 0.4, 0.7},
        {"negation", 0.8, 0.6, 0.6},     {"normal", 0.3, 0.9, 0.9},      {"overlay", 0.25, 0.5, 0.25},
        {"overlay", 0.75, 0.5, 0.75},    {"phoenix", 0.5, 0.2, 0.7},     {"pinLight", 0.5, 0.2, 0.4},
        {"pinLight", 0.3, 0.75, 0.5},    {"reflect", 0.5, 1, 1},         {"reflect", 0.5, 0.5, 0.5},
        {"screen", 0.5, 0.5, 0.75},      {"softLight", 0.25, 0.25, 0.15625},
        {"softLight", 0.25, 0.75, 0.375}, {"vividLight", 0.5, 0, 0},     {"vividLight", 0.75, 0.25, 0.5},
        {"vividLight", 0.3, 1, 1},       {"vividLight", 0.25, 0.75, 0.5}, {"ignore", 0.3, 0.9, 0.3},
        {"plus", 0.3, 0.9, 0.3},
    };
    // The name "plus" matches no mode and must hand back b unchanged, as "ignore" does. The
    // tolerance absorbs the rounding of decimals such as 0.3 that binary cannot hold exactly.
    for (const Case& c : cases) {
        const ox::i32 mode = n::blendModeFromName(String(c.mode));
        EXPECT_NEAR(n::blendChannel(mode, c.b, c.l), c.f, 1e-12) << c.mode << " " << c.b << " " << c.l;
    }
    // The named helpers are the modes' formulas.
    EXPECT_EQ(n::blendSoftLight(0.25, 0.75), n::blendChannel(23, 0.25, 0.75));
    // The codes 23 and 25 are written out, so renumbering the modes breaks these two lines as well
    // as the name table below.
    EXPECT_EQ(n::blendVividLight(0.75, 0.25), n::blendChannel(25, 0.75, 0.25));
}

// Names match whatever their case but are not trimmed: " normal" with its leading space counts as
// unknown. Unknown names get 26, a code apart from 10 for "ignore", because the node treats the
// two differently: an unknown mode still adds its layer's alpha.
TEST(ColorBlend, ModeNames)
{
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"add", 0},          {"ADD", 0},         {"colorBurn", 2},   {"colorburn", 2},
                 {"hardMix", 9},      {"ignore", 10},     {"IGNORE", 10},     {"MULTIPLY", 15},
                 {"normal", 17},      {"subtract", 24},   {"vividLight", 25}, {"plus", 26},
                 {"", 26},            {" normal", 26}};
    for (const Case& c : cases)
        EXPECT_EQ(n::blendModeFromName(String(c.name)), c.code) << c.name;
}

// A blend node whose colors array holds exactly the given layers, top first.
struct Layer {
    const char* mode;
    Rgba color;
    // Weight of the blended colour against what lies below. It does not scale the alpha the layer
    // adds.
    double opacity;
};

// Every call rewrites all three members of every layer, so one node can serve many cases without
// values left from the case before. The exception is an empty list, which removes the element that
// later ones are copied from, so a node emptied this way cannot be filled again.
void setLayers(NodeScope& node, std::initializer_list<Layer> layers)
{
    resizeArray(node, "colors", layers.size());
    ox::u64 i = 0;
    for (const Layer& l : layers) {
        sdk::Input e = elementAt(node, "colors", i++);
        e.input(String("blendMode")).set(l.mode);
        e.input(String("color")).set(l.color);
        e.input(String("opacity")).set(l.opacity);
    }
}

TEST(ColorBlend, Examples)
{
    {
        // The empty case has a node of its own because the shared one below must keep its template
        // element. With nothing to composite the colour is opaque black, yet outVector is zero.
        NodeScope empty("colorBlend");
        setLayers(empty, {});
        ASSERT_TRUE(empty.prep());
        expectRgba(rgbaAt(empty, "outColor"), Rgba(0, 0, 0, 1), 0, "no layers");
        EXPECT_EQ(realAt(empty, "outAlpha"), 1);
        expectVec3(vec3At(empty, "outVector"), Vec3(0, 0, 0), 0, "no layers");
    }
    NodeScope node("colorBlend");

    // Ignored layers drop out entirely, alpha included, so the result equals that of an empty
    // array.
    setLayers(node, {{"ignore", Rgba(1, 0, 0, 1), 1}, {"IGNORE", Rgba(0, 1, 0, 1), 1}});
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor"), Rgba(0, 0, 0, 1), 0, "all ignored");

    // The last element is the base, and its mode and opacity have no effect: neither "multiply"
    // nor 0.1 changes the colour or its alpha of 0.4.
    setLayers(node, {{"multiply", Rgba(0.3, 0.6, 0.9, 0.4), 0.1}});
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.3, 0.6, 0.9, 0.4), 1e-15, "single layer");

    // Red runs 0.2 * 0.5 = 0.1 for the blend, then halfway from 0.2 to 0.1 for opacity 0.5, which
    // gives 0.15.
    setLayers(node, {{"multiply", Rgba(0.5, 0.5, 0.5, 1), 0.5}, {"normal", Rgba(0.2, 0.4, 0.6, 1), 1}});
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.15, 0.3, 0.45, 1), 1e-12, "multiply");
    EXPECT_EQ(realAt(node, "outAlpha"), 1); // the sum 2, clamped
    EXPECT_EQ(realAt(node, "outAlphaInv"), 0);

    setLayers(node, {{"add", Rgba(0.8, 0.2, 0.2, 1), 1}, {"normal", Rgba(0.5, 0.1, 0.1, 1), 1}});
    ASSERT_TRUE(node.prep());
    // Red is 0.5 + 0.8 = 1.3, and it is the add mode that caps it at 1, since outVector itself has
    // no clamp.
    expectVec3(vec3At(node, "outVector"), Vec3(1, 0.3, 0.3), 1e-12, "add");
    expectVec3(vec3At(node, "outVectorInv"), Vec3(0, 0.7, 0.7), 1e-12, "add inverse");

    setLayers(node, {{"phoenix", Rgba(0.5, 0.1, 0.1, 1), 1}, {"normal", Rgba(0.2, 0.9, 0.9, 1), 1}});
    ASSERT_TRUE(node.prep());
    // Phoenix is the smaller minus the larger plus 1: red 0.2 - 0.5 + 1 = 0.7, green 0.1 - 0.9 + 1
    // = 0.2.
    expectVec3(vec3At(node, "outVector"), Vec3(0.7, 0.2, 0.2), 1e-12, "phoenix");

    // Opacity 0 leaves the colour and adds the alpha; alpha 0 adds neither.
    setLayers(node, {{"normal", Rgba(1, 1, 1, 0.5), 0}, {"normal", Rgba(0.2, 0.4, 0.6, 0.25), 1}});
    ASSERT_TRUE(node.prep());
    // The alpha is 0.25 + 0.5 = 0.75 even though the layer's opacity is 0.
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.2, 0.4, 0.6, 0.75), 1e-12, "opacity 0");
    setLayers(node, {{"normal", Rgba(1, 1, 1, 0), 1}, {"normal", Rgba(0.2, 0.4, 0.6, 0.25), 1}});
    ASSERT_TRUE(node.prep());
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.2, 0.4, 0.6, 0.25), 1e-12, "alpha 0");

    // Capitals select the mode; a name that is no mode only adds its alpha.
    setLayers(node, {{"MULTIPLY", Rgba(0.5, 0.5, 0.5, 1), 1}, {"normal", Rgba(0.2, 0.4, 0.6, 1), 1}});
    ASSERT_TRUE(node.prep());
    expectVec3(vec3At(node, "outVector"), Vec3(0.1, 0.2, 0.3), 1e-12, "MULTIPLY");
    {
        // The capture spans both the setting of the mode and the prep, so an error logged for the
        // unknown name at either step would fail the test.
        LogCapture log;
        setLayers(node, {{"plus", Rgba(1, 1, 1, 0.5), 1}, {"normal", Rgba(0.2, 0.4, 0.6, 0.25), 1}});
        ASSERT_TRUE(node.prep());
        EXPECT_TRUE(log.errors().empty());
    }
    expectRgba(rgbaAt(node, "outColor"), Rgba(0.2, 0.4, 0.6, 0.75), 1e-12, "plus");

    // Three layers apply bottom up: screen over multiply over the base.
    setLayers(node, {{"screen", Rgba(0.5, 0.5, 0.5, 1), 1},
                     {"multiply", Rgba(0.5, 0.5, 0.5, 1), 1},
                     {"normal", Rgba(0.8, 0.4, 0.2, 1), 1}});
    ASSERT_TRUE(node.prep());
    // Red goes 0.8 * 0.5 = 0.4, then screen gives 0.4 + 0.5 - 0.2 = 0.7. Applied top down it would
    // be 0.9 * 0.5 = 0.45, so this case pins the order.
    expectVec3(vec3At(node, "outVector"), Vec3(0.7, 0.6, 0.55), 1e-12, "three layers");
}

TEST(ColorBlend, TextureOutputsClampWhileTheVectorDoesNot)
{
    NodeScope node("colorBlend");
    // A lone base layer passes through no mode formula, so its out-of-range channels reach the
    // outputs as given.
    setLayers(node, {{"normal", Rgba(2, 0.5, -0.5, 1.5), 1}});
    ASSERT_TRUE(node.prep());
    expectVec3(vec3At(node, "outVector"), Vec3(2, 0.5, -0.5), 0, "vector");
    expectRgba(rgbaAt(node, "outColor"), Rgba(1, 0.5, 0, 1), 0, "colour");
    expectRgba(rgbaAt(node, "outColorInv"), Rgba(0, 0.5, 1, 0), 0, "inverse");
    // The average is taken after clamping: (1 + 0.5 + 0) / 3 = 0.5, where the raw channels would
    // give about 0.67.
    EXPECT_NEAR(realAt(node, "outAverage"), 0.5, 1e-15);
    EXPECT_EQ(realAt(node, "outMax"), 1);
    EXPECT_EQ(realAt(node, "outMin"), 0);
    EXPECT_EQ(realAt(node, "outR"), 1);
    EXPECT_EQ(realAt(node, "outBInv"), 1);
    EXPECT_EQ(realAt(node, "outA"), 1);
}

// A connected layer colour is evaluated at the shading point.
TEST(ColorBlend, ConnectedLayerFollowsTheShadingPoint)
{
    // The top layer is "normal" at opacity 1 and hides the base, so the output is the texture's
    // own colour. One prep serves both points, which shows that the connection is read per
    // evaluation and not stored at prep.
    NodeScope node("colorBlend");
    NodeScope plain("texture");
    setLayers(node, {{"normal", Rgba(0, 0, 0, 1), 1}, {"normal", Rgba(0.5, 0.5, 0.5, 1), 1}});
    ASSERT_TRUE(node.in("colors").input(ox::u64(0)).input(String("color")).connect(plain.out("outColor")));
    ASSERT_TRUE(node.prep());
    // The plain texture's colour is (u, v, 0, 1).
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.25f, 0.75f)), Rgba(0.25, 0.75, 0, 1), 1e-7, "at (0.25, 0.75)");
    expectRgba(rgbaAt(node, "outColor", Vec2f(0.5f, 0.125f)), Rgba(0.5, 0.125, 0, 1), 1e-7, "at (0.5, 0.125)");
}

// Divisions by zero, overflows and NaN comparisons inside the modes leave the
// caller's exception flags as they were, and NaN colours clamp to finite
// texture outputs.
TEST(ColorBlend, HostileValuesLeaveNoFloatingPointTrace)
{
    NodeScope node("colorBlend");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* mode : {"colorDodge", "glow", "reflect", "colorBurn", "vividLight", "softLight", "hardMix"}) {
        // The channels pair NaN with 1e308, 0.5 with -1, and a subnormal with NaN, so each mode
        // meets values that can overflow, divide badly or fail comparisons.
        setLayers(node, {{mode, Rgba(nan, 0.5, 1e-320, 1), 1}, {"normal", Rgba(1e308, -1, nan, 1), 1}});
        ASSERT_TRUE(node.prep());
        // Clearing comes after prep so that only the two evaluations are measured. Both reads must
        // stay between this line and the flag test, with no other arithmetic among them.
        std::feclearexcept(FE_ALL_EXCEPT);
        const Rgba c = rgbaAt(node, "outColor");
        const double a = realAt(node, "outAverage");
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << mode;
        EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a)) << mode;
        EXPECT_TRUE(std::isfinite(a)) << mode;
    }
}

} // namespace
} // namespace nodes_test
