// The host-side values of the colour, pattern, placement and flat-colour
// node types in the stand-in host: inputs are set on a node, its output is
// read, and the host runs the node's compute for it.

#include <gtest/gtest.h>

#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>

#include <tovra_sdk/color_config.h>

#include <array>
#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include "support/compound_plugs.h"
#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

using test_support::Vec;
using test_support::expectNear;
using test_support::plugNamed;
using test_support::readPair;
using test_support::readTriple;
using test_support::setPair;
using test_support::setTriple;

// Fills element 0 of the node's light array with one diffuse, non-ambient light and points the
// surface normal along the same direction. With a unit direction the cosine between the two is 1,
// so the expected colours are simply surface colour times intensity. A failed ASSERT returns from
// this helper only; the calling test carries on.
void setLight(const std::string& node, const SurfaceShaderOutputs& block, const Vec& direction, const Vec& intensity)
{
    const MPlug element =
        MPlug(tovra_host::findNode(node), block.lightDataArray).elementByLogicalIndex(0);
    for (unsigned int i = 0; i < 3; ++i) {
        ASSERT_EQ(element.child(block.lightDirection).child(i).setValue(direction[i]), MS::kSuccess);
        ASSERT_EQ(element.child(block.lightIntensity).child(i).setValue(intensity[i]), MS::kSuccess);
    }
    // Both flags are set outright, so the result doesn't lean on the defaults of the light
    // attributes.
    ASSERT_EQ(element.child(block.lightAmbient).setValue(false), MS::kSuccess);
    ASSERT_EQ(element.child(block.lightDiffuse).setValue(true), MS::kSuccess);
    // The normal is a plug of the node itself, not of the light element, so it is reached from the
    // node and not through the element.
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(MPlug(tovra_host::findNode(node), block.normalCamera).child(i).setValue(direction[i]), MS::kSuccess);
}

// Each test starts from an empty scene with the node types below freshly registered, and drives
// nodes by attribute name through the host. A test that needs another node type has to add it to
// the list in SetUp, or creating it fails.
class HostCompute : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(test_support::hostHasAttributes());
        tovra_host::resetHost();
        tovra_host::newScene();
        // Registered as the plug-in entry registers them (a host reset forgets them).
        static const MObject pluginObject = tovra_host::pluginObject("tovra_host_compute_tests", ".");
        // The plug-in object is static and made once per process, but this function set is built
        // anew for every test because the registrations have to be repeated after each reset.
        MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
        for (const char* type : {"tovraColor", "tovraRandomColor", "tovraBlendMaterial", "tovraChecker", "tovraGrid",
                 "tovraRgbXform", "tovraTexform", "tovraDecimalTime"}) {
            // Name, id, creator, initializer and classification all come from the plug-in's own
            // table, so the tests exercise the registration data that the table holds rather than
            // a copy.
            const NodeTypeInfo& info = nodeTypeInfoOrEmpty(nodeTypeTable(), MString(type));
            ASSERT_TRUE(plugin.registerNode(info.mayaTypeName, info.typeId, info.creator, info.initializer,
                static_cast<MPxNode::Type>(info.nodeType), &info.classification))
                << type;
        }
    }
    void TearDown() override
    {
        // Cleared here as well as in the test that injects, so that a test stopping before its own
        // clear hands no failure on to the next one.
        tovra_host::clearInjectedFailures();
        tovra_host::resetHost();
    }

    // Names the node so that later calls can address its plugs as "name.attribute". The ASSERT
    // ends this helper only, so after a failed creation the test goes on and its later accesses
    // fail too.
    static void make(const char* type, const char* name) { ASSERT_FALSE(tovra_host::createNode(type, name).isNull()); }
};

TEST_F(HostCompute, AColourGivesItsColourAndEachChannel)
{
    make("tovraColor", "swatch");
    setTriple("swatch.color", {0.1f, 0.2f, 0.3f});
    expectNear(readTriple("swatch.outColor"), {0.1f, 0.2f, 0.3f});
    // The new colour makes the output stale, and the next read asks for the blue child alone. Blue
    // goes from 0.3 to 0.4, so an answer left from the first compute would show.
    setTriple("swatch.color", {0.7f, 0.0f, 0.4f});
    // A channel alone is answered with its colour.
    EXPECT_FLOAT_EQ(plugNamed("swatch.outColor").child(2).asFloat(), 0.4f);
    expectNear(readTriple("swatch.outColor"), {0.7f, 0.0f, 0.4f});
}

// Flat grey whatever the light: the renderer alone picks the colours.
TEST_F(HostCompute, ARandomColourIsFlatGrey)
{
    make("tovraRandomColor", "random");
    // The dim light and the red viewport shader are there to be ignored: a grey of 0.5 lit at 0.25
    // would come out as 0.125, and a shaded red would have no green or blue.
    setLight("random", tovraRandomColor::surfaceOutputs(), {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f, 0.25f});
    setTriple("random.vpshader", {1.0f, 0.0f, 0.0f});
    expectNear(readTriple("random.outColor"), {0.5f, 0.5f, 0.5f});
}

// Grey, or the connected viewport shader, lit as a surface shader is; the
// unconnected viewport shader's own value is not used.
TEST_F(HostCompute, ABlendMaterialShadesItsConnectedViewportShaderElseGrey)
{
    make("tovraBlendMaterial", "blend");
    make("tovraColor", "swatch");
    const SurfaceShaderOutputs& block = tovraBlendMaterial::surfaceOutputs();
    setLight("blend", block, {0.0f, 0.0f, 1.0f}, {1.0f, 0.5f, 1.0f});
    // Set while nothing is connected. Were this value used, the first result would be 0.9, 0.45,
    // 0.9; grey under the light gives 0.5 x 1, 0.5 x 0.5, 0.5 x 1.
    setTriple("blend.vpshader", {0.9f, 0.9f, 0.9f});
    expectNear(readTriple("blend.outColor"), {0.5f, 0.25f, 0.5f});

    setTriple("swatch.color", {0.2f, 0.4f, 0.6f});
    ASSERT_EQ(tovra_host::connect("swatch.outColor", "blend.vpshader"), MS::kSuccess);
    // Colour times intensity for each channel: 0.2 x 1, 0.4 x 0.5, 0.6 x 1. Green and red agree
    // only because the light is half as strong in green.
    expectNear(readTriple("blend.outColor"), {0.2f, 0.2f, 0.6f});
    // A change upstream reaches it.
    setTriple("swatch.color", {1.0f, 1.0f, 0.0f});
    expectNear(readTriple("blend.outColor"), {1.0f, 0.5f, 0.0f});
}

// The rows follow one rule: take the fraction of u and of v; if both lie in the same half of the
// unit square the result is color2, otherwise color1, and invert swaps the two. For (1.25, 2.25)
// the fractions are 0.25 and 0.25, both in the lower half, hence color2.
TEST_F(HostCompute, CheckerSquaresAtKnownCoordinates)
{
    make("tovraChecker", "checker");
    const Vec one{0.1f, 0.2f, 0.3f};
    const Vec two{0.9f, 0.8f, 0.7f};
    setTriple("checker.color1", one);
    setTriple("checker.color2", two);
    const struct {
        float u, v;
        bool invert;
        Vec expected;
    } cases[] = {
        {0.25f, 0.25f, false, two},
        {0.75f, 0.25f, false, one},
        {0.75f, 0.75f, false, two},
        {0.25f, 0.75f, false, one},
        {0.25f, 0.25f, true, one},
        {0.75f, 0.25f, true, two},
        {-0.25f, 0.25f, false, one}, // the fraction of -0.25 is 0.75
        {1.25f, 2.25f, false, two},
        {0.5f, 0.25f, false, one}, // the upper half begins at 0.5
    };
    // One node serves all rows, so each pass sets every input that varies; otherwise an inverted
    // row would carry over into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << (c.invert ? " inverted" : ""));
        setPair("checker.uvCoord", c.u, c.v);
        ASSERT_EQ(tovra_host::setAttribute("checker.invert", c.invert ? 1.0 : 0.0), MS::kSuccess);
        expectNear(readTriple("checker.outColor"), c.expected);
    }
}

// The rows fit this rule for each axis: a cell is 1 / count wide, a line is thickness / count wide
// and centred on the cell edge, so the coordinate is shifted by half a line, reduced modulo the
// cell and compared with the line width. A hit on either axis gives the line colour. With count 10
// and thickness 0.1, 0.05 becomes 0.055, which is beyond 0.01 and so background. At -0.05 the
// shifted value is -0.045, and fmod keeps the sign, so it falls below the width.
TEST_F(HostCompute, GridLinesAtKnownCoordinates)
{
    make("tovraGrid", "grid");
    const Vec line{1.0f, 0.5f, 0.0f};
    const Vec background{0.0f, 0.25f, 1.0f};
    setTriple("grid.color", line);
    setTriple("grid.background", background);
    const struct {
        // Thickness is a share of the cell, not of the whole uv range: 0.1 is 0.01 wide with ten
        // cells and 0.025 with four.
        float countU, countV, thickness;
        float u, v;
        bool invert;
        Vec expected;
    } cases[] = {
        {10, 10, 0.1f, 0.0f, 0.5f, false, line},        // fmod(0.005, 0.1) < 0.01
        {10, 10, 0.1f, 0.05f, 0.05f, false, background},
        {10, 10, 0.1f, 0.05f, 0.05f, true, line},
        {10, 10, 0.1f, 0.0f, 0.5f, true, background},
        {10, 10, 0.1f, 0.05f, 0.304f, false, line},     // on a line of v only
        {10, 10, 0.1f, -0.05f, 0.05f, false, line},     // negative coordinates fall on lines
        {4, 4, 0.1f, 0.26f, 0.5f, false, line},         // 0.2725 mod 0.25 is within 0.025
        {4, 4, 0.1f, 0.3f, 0.3f, false, background},
        {1, 2, 0.5f, 0.1f, 0.3f, false, line},          // half a cell wide: u 0.1 lies in the line about 0
        {1, 2, 0.5f, 0.3f, 0.3f, false, background},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.countU << " cells, (" << c.u << ", " << c.v << ")"
                                        << (c.invert ? " inverted" : ""));
        setPair("grid.count", c.countU, c.countV);
        setPair("grid.thickness", c.thickness, c.thickness);
        setPair("grid.uvCoord", c.u, c.v);
        ASSERT_EQ(tovra_host::setAttribute("grid.invert", c.invert ? 1.0 : 0.0), MS::kSuccess);
        expectNear(readTriple("grid.outColor"), c.expected);
    }
}

// The colour is edited in sRGB: each expectation is the edit of the sRGB
// value brought back to linear.
TEST_F(HostCompute, RgbXformEditsTheColourInSrgb)
{
    using tovra_sdk::ColorConfig;
    make("tovraRgbXform", "xf");
    // Works in double, so that the expected values add little rounding of their own before they
    // are narrowed to float.
    auto toSrgb = [](const Vec& c) {
        const math::RgbaT<double> s = ColorConfig::linearToColorSpace({c[0], c[1], c[2], 1.0}, "sRGB");
        return std::array<double, 3>{s.r, s.g, s.b};
    };
    auto toLinear = [](const std::array<double, 3>& s) {
        const math::RgbaT<double> l = ColorConfig::colorSpaceToLinear({s[0], s[1], s[2], 1.0}, "sRGB");
        return Vec{float(l.r), float(l.g), float(l.b)};
    };
    // Three distinct channels, about 0.35, 0.67 and 0.85 in sRGB. They lie on both sides of the
    // 0.5 limits used below, and adding 0.1 still stays under the maximum of 1.
    const Vec map{0.1f, 0.4f, 0.7f};
    const std::array<double, 3> srgb = toSrgb(map);
    const struct {
        const char* what;
        bool invert;
        // Zero leaves the first four unchanged, and 0 to 1 is the neutral range. Hue counts 2 as a
        // full turn, so 2/3 is a third of one. Limits apply in sRGB, minimum first and maximum
        // last, which is why 0.6 and 0.2 end at 0.2.
        float hue, saturation, brightness, contrast, min, max;
        Vec expected;
    } cases[] = {
        {"no edit", false, 0, 0, 0, 0, 0, 1, map},
        {"a hue below the threshold", false, 1e-6f, 0, 0, 0, 0, 1, map},
        {"inverted", true, 0, 0, 0, 0, 0, 1, toLinear({1 - srgb[0], 1 - srgb[1], 1 - srgb[2]})},
        // A third of a turn about grey moves each channel to the next.
        {"a third of a turn", false, 2.0f / 3.0f, 0, 0, 0, 0, 1, {map[2], map[0], map[1]}},
        {"brighter", false, 0, 0, 0.1f, 0, 0, 1, toLinear({srgb[0] + 0.1, srgb[1] + 0.1, srgb[2] + 0.1})},
        {"held below", false, 0, 0, 0, 0, 0, 0.5f, toLinear({srgb[0], 0.5, 0.5})},
        {"held above", false, 0, 0, 0, 0, 0.5f, 1, toLinear({0.5, srgb[1], srgb[2]})},
        {"min above max ends at max", false, 0, 0, 0, 0, 0.6f, 0.2f, toLinear({0.2, 0.2, 0.2})},
    };
    setTriple("xf.map", map);
    // Every edit is set on each pass, so a row never inherits the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(tovra_host::setAttribute("xf.invert", c.invert ? 1.0 : 0.0), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.hue", c.hue), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.saturation", c.saturation), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.brightness", c.brightness), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.contrast", c.contrast), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.min", c.min), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("xf.max", c.max), MS::kSuccess);
        expectNear(readTriple("xf.outColor"), c.expected, 1e-4f);
        expectNear(readTriple("xf.outVector"), c.expected, 1e-4f);
        EXPECT_FLOAT_EQ(plugNamed("xf.outAlpha").asFloat(), 1.0f);
    }

    // No saturation leaves grey: the three channels equal.
    ASSERT_EQ(tovra_host::setAttribute("xf.saturation", -1.0), MS::kSuccess);
    // The last row left the limits at 0.6 and 0.2, which would hold every channel at 0.2 and make
    // them equal whatever the saturation did. Restoring the full range makes the comparison depend
    // on saturation.
    ASSERT_EQ(tovra_host::setAttribute("xf.min", 0.0), MS::kSuccess);
    ASSERT_EQ(tovra_host::setAttribute("xf.max", 1.0), MS::kSuccess);
    const Vec grey = readTriple("xf.outColor");
    EXPECT_NEAR(grey[0], grey[1], 1e-5f);
    EXPECT_NEAR(grey[1], grey[2], 1e-5f);
}

// In the tiled rows with repeat 1, v comes out one higher (0.4 becomes 1.4), which puts the base
// tile in row 1; with repeat 2, 0.4 becomes 0.8 in row 0. Mirroring and staggering act on even
// rows, so there v turns into 1 - 0.8 = 0.2 and u moves by half a tile, 0.6 to 1.1. Wrapping keeps
// the fraction, and decal mode adds no row.
TEST_F(HostCompute, TexformPlacesTheCoordinate)
{
    make("tovraTexform", "tf");
    struct Case {
        const char* what;
        const char* mode;
        float u, v;
        float repeat, rotate;
        // The rows below are filled by position, so these five flags must keep this order; two
        // swapped flags would still compile.
        bool wrapU, wrapV, flipU, mirrorV, stagger;
        float expectedU, expectedV;
    };
    const Case cases[] = {
        {"tiled, untouched", "standard", 0.3f, 0.4f, 1, 0, false, false, false, false, false, 0.3f, 1.4f},
        {"tiled, wrapped", "standard", 0.3f, 0.4f, 1, 0, true, true, false, false, false, 0.3f, 0.4f},
        {"any other mode tiles", "usd", 0.3f, 0.4f, 1, 0, false, false, false, false, false, 0.3f, 1.4f},
        {"decal, untouched", "decal", 0.3f, 0.4f, 1, 0, false, false, false, false, false, 0.3f, 0.4f},
        {"a rotation below the threshold", "standard", 0.3f, 0.4f, 1, 1e-6f, false, false, false, false, false,
            0.3f, 1.4f},
        {"flipped in u", "standard", 0.3f, 0.4f, 1, 0, false, false, true, false, false, 0.7f, 1.4f},
        {"repeated twice", "standard", 0.3f, 0.4f, 2, 0, false, false, false, false, false, 0.6f, 0.8f},
        // The even row of the doubled tile is mirrored and staggered.
        {"mirrored in v", "standard", 0.3f, 0.4f, 2, 0, false, false, false, true, false, 0.6f, 0.2f},
        {"staggered", "standard", 0.3f, 0.4f, 2, 0, false, false, false, false, true, 1.1f, 0.8f},
        // The base tile's row is odd: no stagger there.
        {"the base row is not staggered", "standard", 0.3f, 0.4f, 1, 0, false, false, false, false, true, 0.3f,
            1.4f},
        {"a quarter turn about the centre", "standard", 0.75f, 0.5f, 1, 90, false, false, false, false, false,
            0.5f, 1.75f},
    };
    setPair("tf.offset", 0.0f, 0.0f);
    // Holds for every row and matters to the rotated one: (0.75, 0.5) lies 0.25 to the right of
    // this centre, a turn of 90 degrees puts it 0.25 above, at (0.5, 0.75), and the tile row makes
    // that 1.75.
    setPair("tf.center", 0.5f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(tovra_host::setAttribute("tf.mode", c.mode), MS::kSuccess);
        setPair("tf.uvCoord", c.u, c.v);
        setPair("tf.repeat", c.repeat, c.repeat);
        ASSERT_EQ(tovra_host::setAttribute("tf.rotate", c.rotate), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("tf.wrapU", c.wrapU ? 1.0 : 0.0), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("tf.wrapV", c.wrapV ? 1.0 : 0.0), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("tf.flipU", c.flipU ? 1.0 : 0.0), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("tf.mirrorV", c.mirrorV ? 1.0 : 0.0), MS::kSuccess);
        ASSERT_EQ(tovra_host::setAttribute("tf.stagger", c.stagger ? 1.0 : 0.0), MS::kSuccess);
        const std::array<float, 2> uv = readPair("tf.outUV");
        EXPECT_NEAR(uv[0], c.expectedU, 1e-5f);
        EXPECT_NEAR(uv[1], c.expectedV, 1e-5f);
    }
}

// A plug a node does not compute is the host's: the node says so and writes
// nothing, so the plug keeps its value.
TEST_F(HostCompute, PlugsANodeDoesNotComputeAreUnknownToIt)
{
    const struct {
        const char* type;
        const char* plug;
    } cases[] = {
        {"tovraColor", "outAlpha"},
        {"tovraColor", "color"},
        {"tovraRandomColor", "outAlpha"},
        {"tovraBlendMaterial", "opacity"},
        {"tovraChecker", "outColorInv"},
        {"tovraGrid", "outAlpha"},
        {"tovraRgbXform", "outMax"},
        {"tovraTexform", "outU"},
        {"tovraDecimalTime", "time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.plug);
        const MObject object = tovra_host::createNode(c.type);
        ASSERT_FALSE(object.isNull());
        MFnDependencyNode fn(object);
        // The test needs the node object itself to call compute directly, since the returned
        // status is what it checks and a plain plug read gives only a value.
        auto* node = dynamic_cast<Node*>(fn.userNode());
        ASSERT_NE(node, nullptr);
        const MPlug plug = fn.findPlug(MString(c.plug), true);
        ASSERT_FALSE(plug.isNull());
        MDataBlock unused; // a plug that is not answered touches no data
        EXPECT_EQ(node->compute(plug, unused), MS::kUnknownParameter);
    }
    make("tovraChecker", "checker");
    // The same case through the host: the read succeeds and gives the value the plug already held,
    // here 0.
    EXPECT_FLOAT_EQ(plugNamed("checker.outAlpha").asFloat(), 0.0f);
}

// A failing data-block access is returned before anything is written: the
// output keeps what it held.
TEST_F(HostCompute, AFailingInputLeavesTheOutputAsItWas)
{
    make("tovraColor", "swatch");
    // This first, successful read gives the output a known value to keep, distinct from the one
    // set next.
    setTriple("swatch.color", {0.1f, 0.2f, 0.3f});
    expectNear(readTriple("swatch.outColor"), {0.1f, 0.2f, 0.3f});
    setTriple("swatch.color", {0.6f, 0.6f, 0.6f});
    // Every compute of the read fails (the host asks again while the plug is dirty).
    tovra_host::injectFailure("MDataBlock::inputValue", MStatus::kFailure, 1000, 0, "color");
    // Capturing starts before the read that fails, because the error is reported during that
    // compute; fetching the text afterwards also ends the capture.
    testing::internal::CaptureStderr();
    expectNear(readTriple("swatch.outColor"), {0.1f, 0.2f, 0.3f});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("maya/tovra_nodes/compute"), std::string::npos) << said;
    // Once the input reads again, the value is computed anew.
    tovra_host::clearInjectedFailures();
    // The colour isn't set again before this read, so the failed computes must have left the plug
    // dirty. Had it been marked clean, the old 0.1, 0.2, 0.3 would come back.
    expectNear(readTriple("swatch.outColor"), {0.6f, 0.6f, 0.6f});
}

// The minute is read first, so it can't rely on an earlier read of the hour. Of 6.25 hours the
// whole part is 6, and 0.25 x 60 gives 15 minutes with no seconds left. 6.25 is exact in binary,
// so no rounding can tip the minute to 14 or the second to 59.
TEST_F(HostCompute, DecimalTimeAnswersEachPartAlone)
{
    make("tovraDecimalTime", "clock");
    ASSERT_EQ(tovra_host::setAttribute("clock.time", 6.25), MS::kSuccess);
    EXPECT_EQ(plugNamed("clock.outMinute").asInt(), 15);
    EXPECT_EQ(plugNamed("clock.outHour").asInt(), 6);
    EXPECT_EQ(plugNamed("clock.outSecond").asInt(), 0);
}

} // namespace
} // namespace ox::tovra_maya::nodes
