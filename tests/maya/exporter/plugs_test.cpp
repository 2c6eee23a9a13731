// Plug readers and the attribute translation in the stand-in host: which
// numeric kinds the vector readers take and which components they leave, the
// fallbacks of the readers by name, the 0..255 colour rule, and how arrays,
// compounds, single values and xform groups reach SDK inputs.

#include <gtest/gtest.h>

#include <maya/MFnAttribute.h>

#include <cmath>

#include "exporter_support.h"
#include "src/plug_readers.h"

namespace ox::tovra_maya {
namespace {

using exporter_test::LogCapture;
using exporter_test::plugOf;
using ox::tovra_sdk::AttrType;

struct Probe {
    static MStatus initialize()
    {
        using namespace exporter_test;
        addNumericCompound("d2", MFnNumericData::kDouble, 2);
        addNumericCompound("d3", MFnNumericData::kDouble, 3);
        addNumericCompound("f2", MFnNumericData::kFloat, 2);
        addNumericCompound("f3", MFnNumericData::kFloat, 3);
        addNumericCompound("i2", MFnNumericData::kInt, 2);
        addColor("tint");
        // The defaults of these three (0.25, 3 and 1) are what the tests of the readers by name
        // expect back without setting the plugs first, so changing one here breaks those
        // expectations.
        addNumeric("real", MFnNumericData::kDouble, 0.25);
        addNumeric("count", MFnNumericData::kInt, 3);
        addNumeric("flag", MFnNumericData::kBoolean, 1);
        addString("text");
        addMessage("ref");
        {
            MFnNumericAttribute fn;
            MObject values = fn.create("values", "values", MFnNumericData::kDouble, 0.0);
            // Made an array before it is added to the node, so that elements can later be created
            // at scattered logical indices.
            fn.setArray(true);
            MPxNode::addAttribute(values);
        }
        {
            MFnNumericAttribute num;
            // The two children differ in the one thing the compound test looks at: this name has
            // an underscore and "plain" has none. Their order under addChild also matters, because
            // the test reaches them as child 0 and child 1.
            MObject weight = num.create("layer_weight", "layer_weight", MFnNumericData::kDouble, 0.0);
            MObject plain = num.create("plain", "plain", MFnNumericData::kDouble, 0.0);
            MFnCompoundAttribute fn;
            MObject layer = fn.create("layer", "layer");
            fn.addChild(weight);
            fn.addChild(plain);
            MPxNode::addAttribute(layer);
        }
        // The three members share the prefix "xf", the name of the input the xform test exports
        // into. "rsRotation" below is deliberately alone: its group has no other member, which
        // gives the test of an incomplete group its case.
        addNumericCompound("xfPosition", MFnNumericData::kDouble, 3);
        addNumericCompound("xfRotation", MFnNumericData::kDouble, 3);
        addNumericCompound("xfScale", MFnNumericData::kDouble, 3);
        addNumericCompound("rsRotation", MFnNumericData::kDouble, 3);
        return MS::kSuccess;
    }
};

// Writes the values to the plug's children in order, starting at child 0. The list must not be
// longer than the compound has children; a shorter one leaves the remaining children as they were.
void setVec(const MPlug& plug, std::initializer_list<double> values)
{
    unsigned int i = 0;
    for (double v : values)
        plug.child(i++).setValue(v);
}

class PlugAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is emptied before the probe type is created, so no attribute value or node
        // carries over from the previous test.
        tovra_host::resetHost();
        tovra_host::newScene();
        host = exporter_test::createNodeOfType("tovraExporterPlugProbe", MTypeId(0x7ff101u),
                                               exporter_test::ProbeNode::creator, Probe::initialize, "probe");
        ASSERT_FALSE(host.isNull());
        // The SDK node only serves as a carrier: tests hang inputs of whatever type they need on
        // it through input(). It belongs to the exporter's own scene.
        node = exporter.scene.createNode(ox::String("string"), ox::String("target"));
        ASSERT_FALSE(node.isNull());
    }

    MPlug plug(const char* name) const { return plugOf(host, name); }
    // The name matters to exportXform, which finds the host attributes by it; for single values
    // the tests pass the plug explicitly.
    ox::tovra_sdk::Input input(const char* name, AttrType type)
    {
        return node.createInput(ox::String(name), type);
    }

    // Declared before the node so that it is destroyed after it: the node handle refers into this
    // exporter's scene.
    Exporter exporter;
    MObject host;
    ox::tovra_sdk::Node node;
};

TEST_F(PlugAccess, VectorReadersKeepTheComponentsTheDataLacks)
{
    setVec(plug("d2"), {5, 6});
    setVec(plug("d3"), {1, 2, 3});
    setVec(plug("f2"), {0.5, 0.25});
    setVec(plug("f3"), {7, 8, 9});

    // Starts with z at 3, a component "d2" cannot supply. The read overwrites x and y with 5 and 6
    // and must leave that 3 in place.
    ox::math::VecT<3, double> v3{1, 2, 3};
    ASSERT_EQ(getPlugVec3(plug("d2"), v3), MS::kSuccess);
    EXPECT_EQ(v3.x, 5.0);
    EXPECT_EQ(v3.y, 6.0);
    EXPECT_EQ(v3.z, 3.0);

    // The opposite mismatch: three components read into two. The surplus third value is dropped
    // and the read still succeeds.
    ox::math::VecT<2, double> v2{0, 0};
    ASSERT_EQ(getPlugVec2(plug("d3"), v2), MS::kSuccess);
    EXPECT_EQ(v2.x, 1.0);
    EXPECT_EQ(v2.y, 2.0);

    ox::math::VecT<4, double> v4{0, 0, 0, 4};
    ASSERT_EQ(getPlugVec4(plug("f3"), v4), MS::kSuccess);
    EXPECT_EQ(v4.x, 7.0);
    EXPECT_EQ(v4.z, 9.0);
    EXPECT_EQ(v4.w, 4.0);

    ox::math::VecT<3, double> f{0, 0, 11};
    ASSERT_EQ(getPlugVec3(plug("f2"), f), MS::kSuccess);
    EXPECT_EQ(f.x, 0.5);
    EXPECT_EQ(f.y, 0.25);
    EXPECT_EQ(f.z, 11.0);
}

TEST_F(PlugAccess, KindsOutsideTheListAndNonNumericPlugsFailAndLeaveTheValue)
{
    // The integers are set to 4 and 5 so that even a partial write into the {1, 2, 3} below would
    // show.
    setVec(plug("i2"), {4, 5});
    // Capturing starts before the reads, since the last check is that none of these failures logs
    // anything; the caller learns of them from the status alone.
    LogCapture log;
    // "i2" is a numeric compound but of integers, "real" is numeric but a single value, and the
    // other two are not numeric at all. All four must be refused.
    for (const char* name : {"i2", "real", "text", "ref"}) {
        ox::math::VecT<3, double> v{1, 2, 3};
        EXPECT_EQ(getPlugVec3(plug(name), v), MS::kFailure) << name;
        EXPECT_EQ(v.x, 1.0) << name;
        EXPECT_EQ(v.y, 2.0) << name;
        EXPECT_EQ(v.z, 3.0) << name;
    }
    // The colour reader takes any numeric data of three values; text and
    // messages have none.
    for (const char* name : {"real", "text", "ref"}) {
        MColor c(0.1f, 0.2f, 0.3f, 0.4f);
        EXPECT_EQ(getPlugColor(plug(name), c), MS::kFailure) << name;
        EXPECT_EQ(c, MColor(0.1f, 0.2f, 0.3f, 0.4f)) << name;
    }
    ox::String text("kept");
    EXPECT_EQ(getPlugString(plug("real"), text), MS::kFailure);
    EXPECT_EQ(std::string(text.buf()), "kept");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlugAccess, TheColourReaderLeavesAlphaAlone)
{
    // These values are exact in both double and float, which is why the colours can be compared
    // with plain equality.
    setVec(plug("tint"), {0.5, 0.25, 1});
    MColor c(0, 0, 0, 0.75f);
    ASSERT_EQ(getPlugColor(plug("tint"), c), MS::kSuccess);
    EXPECT_EQ(c, MColor(0.5f, 0.25f, 1.0f, 0.75f));
}

TEST_F(PlugAccess, ReadersByNameFallBackSilentlyForAMissingAttribute)
{
    const MFnDependencyNode fn(host);
    tovra_host::clearCapturedLog();
    EXPECT_EQ(plugValue<int>(fn, "missing", 7), 7);
    EXPECT_EQ(plugValue<double>(fn, "missing", 1.5), 1.5);
    EXPECT_EQ(plugValue<bool>(fn, "missing", true), true);
    EXPECT_EQ(std::string(plugValue<ox::String>(fn, "missing", ox::String("x")).buf()), "x");
    EXPECT_EQ(plugValue<MColor>(fn, "missing", MColor(0.2f, 0.3f, 0.4f, 0.5f)), MColor(0.2f, 0.3f, 0.4f, 0.5f));
    EXPECT_TRUE(tovra_host::capturedLog().empty());

    // The fallbacks here differ from the probe's defaults, so a reader that wrongly fell back
    // would return 7 rather than 3 or 0.25.
    EXPECT_EQ(plugValue<int>(fn, "count", 7), 3);
    EXPECT_EQ(plugValue<double>(fn, "real", 7.0), 0.25);
    EXPECT_EQ(plugValue<float>(fn, "real", 7.0f), 0.25f);
    EXPECT_TRUE(plugValue<bool>(fn, "flag", false));
}

TEST_F(PlugAccess, AScalarReadThatFailsReportsTheUtilUnitAndFallsBack)
{
    const MFnDependencyNode fn(host);
    tovra_host::clearCapturedLog();
    // Here the attribute exists but holds text, so the read itself fails. The fallback is returned
    // as for a missing attribute, but this time a log line must name the utility unit.
    EXPECT_EQ(plugValue<int>(fn, "text", 7), 7);
    bool reported = false;
    for (const tovra_host::LogLine& line : tovra_host::capturedLog())
        reported = reported || line.text.find("maya/src/util") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(PlugAccess, AColourReadByNameHasAlphaOneAndTheRgbaFormIsNormalised)
{
    setVec(plug("tint"), {1, 0, 0});
    const MFnDependencyNode fn(host);
    // Alpha comes back as 1, not as the fallback's 0.5: once the attribute is found, no part of
    // the fallback is mixed in.
    EXPECT_EQ(plugValue<MColor>(fn, "tint", MColor(0.2f, 0.3f, 0.4f, 0.5f)), MColor(1, 0, 0, 1));
    // Read by name, the colour is (255, 51, 0) with alpha 1. A channel is above one, so all four
    // are divided by 255: green becomes 51 / 255 = 0.2 and alpha 1 / 255.
    setVec(plug("tint"), {255, 51, 0});
    const ox::math::RgbaT<double> c = plugValue<ox::math::RgbaT<double>>(fn, "tint", {0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(c.r, 1.0);
    EXPECT_NEAR(c.g, 0.2, 1e-7);
    EXPECT_NEAR(c.a, 1.0 / 255.0, 1e-9);
    // The fallback goes through the same rule as a value read from the host: its red of 2 is above
    // one and comes back as 2 / 255.
    const ox::math::RgbaT<double> fallback = plugValue<ox::math::RgbaT<double>>(fn, "none", {2, 0, 0, 1});
    EXPECT_NEAR(fallback.r, 2.0 / 255.0, 1e-9);

    setVec(plug("d2"), {0.5, 0.75});
    const ox::math::VecT<2, double> uv = plugValue<ox::math::VecT<2, double>>(fn, "d2", {9, 9});
    EXPECT_EQ(uv.x, 0.5);
    EXPECT_EQ(uv.y, 0.75);
}

TEST(ToRgba, ScalesAllFourChannelsWhenAnyIsAboveOne)
{
    struct Case {
        MColor in;
        ox::math::RgbaT<double> out;
    };
    const double k = 1.0 / 255.0;
    // The limit is exclusive: all ones stay as they are. A single channel above it, alpha
    // included, scales the other three as well, so 0.5 beside a 2 becomes 0.5 / 255.
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}},
        {{0.5f, 0.25f, 0, 0}, {0.5, 0.25, 0, 0}},
        {{255, 128, 0, 1}, {1, 128 * k, 0, k}},
        {{2, 0.5f, 0.5f, 1}, {2 * k, 0.5 * k, 0.5 * k, k}},
        {{0.5f, 0.5f, 0.5f, 2}, {0.5 * k, 0.5 * k, 0.5 * k, 2 * k}},
    };
    for (const Case& c : cases) {
        const ox::math::RgbaT<double> r = toRgba(c.in);
        EXPECT_NEAR(r.r, c.out.r, 1e-9);
        EXPECT_NEAR(r.g, c.out.g, 1e-9);
        EXPECT_NEAR(r.b, c.out.b, 1e-9);
        EXPECT_NEAR(r.a, c.out.a, 1e-9);
    }
}

TEST_F(PlugAccess, SingleValuesReachInputsOfEveryReadableType)
{
    plug("real").setValue(2.5);
    plug("count").setValue(-4);
    plug("flag").setValue(false);
    plug("text").setValue(MString("hello"));
    setVec(plug("d3"), {1, 2, 3});
    setVec(plug("d2"), {5, 6});
    setVec(plug("tint"), {0.25, 0.5, 0.75});

    ox::tovra_sdk::Input real = input("real", AttrType::Real);
    ox::tovra_sdk::Input count = input("count", AttrType::Int);
    ox::tovra_sdk::Input flag = input("flag", AttrType::Bool);
    ox::tovra_sdk::Input text = input("text", AttrType::String);
    ox::tovra_sdk::Input vec = input("vec", AttrType::Vec3);
    ox::tovra_sdk::Input pos = input("pos", AttrType::Pos3);
    ox::tovra_sdk::Input quat = input("quat", AttrType::Quat);
    ox::tovra_sdk::Input uv = input("uv", AttrType::Vec2);
    ox::tovra_sdk::Input rgba = input("rgba", AttrType::Rgba);
    // These inputs get values that the export must either replace or keep. The flag starts true so
    // that the false from the host is visible; the 9s, the quaternion's w and the alpha show what
    // survives when the host has fewer components.
    flag.setBool(true);
    vec.setVec3({9, 9, 9});
    quat.setQuat({0, 0, 0, 1});
    rgba.setRgba({0, 0, 0, 0.5});

    EXPECT_EQ(exporter.exportAttribute(plug("real"), real), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("count"), count), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("flag"), flag), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("text"), text), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("d2"), vec), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("d3"), pos), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("d3"), quat), MS::kSuccess);
    // Three host components into a two-component input: only x and y are taken.
    EXPECT_EQ(exporter.exportAttribute(plug("d3"), uv), MS::kSuccess);
    EXPECT_EQ(exporter.exportAttribute(plug("tint"), rgba), MS::kSuccess);

    EXPECT_EQ(real.asReal(), 2.5);
    EXPECT_EQ(count.asInt(), -4);
    EXPECT_FALSE(flag.asBool());
    EXPECT_EQ(std::string(text.asString().buf()), "hello");
    EXPECT_EQ(vec.asVec3().x, 5.0);
    EXPECT_EQ(vec.asVec3().y, 6.0);
    EXPECT_EQ(vec.asVec3().z, 9.0); // the host value has two components only
    EXPECT_EQ(pos.asPos3().z, 3.0);
    EXPECT_EQ(quat.asQuat().x, 1.0);
    EXPECT_EQ(quat.asQuat().z, 3.0);
    EXPECT_EQ(quat.asQuat().w, 1.0);
    EXPECT_EQ(uv.asVec2().x, 1.0);
    EXPECT_EQ(uv.asVec2().y, 2.0);
    EXPECT_EQ(rgba.asRgba().g, 0.5);
    EXPECT_EQ(rgba.asRgba().a, 0.5); // alpha is the input's own
}

TEST_F(PlugAccess, ANegativeHostValueReadIntoAnUnsignedInputStopsAtZero)
{
    ox::tovra_sdk::Input samples = input("samples", AttrType::UInt);
    // A positive value goes first, so the zero expected afterwards must have been written by the
    // second export and cannot be the input's initial value.
    plug("count").setValue(12);
    exporter.exportAttribute(plug("count"), samples);
    EXPECT_EQ(samples.asUInt(), 12u);
    plug("count").setValue(-1);
    exporter.exportAttribute(plug("count"), samples);
    EXPECT_EQ(samples.asUInt(), 0u);
}

TEST_F(PlugAccess, AFailedReadLeavesTheInputAndStillSucceeds)
{
    ox::tovra_sdk::Input vec = input("vec", AttrType::Vec3);
    vec.setVec3({1, 2, 3});
    setVec(plug("i2"), {4, 5});
    // Success does not mean that a value was transferred: the vector reader refuses integer data,
    // yet the export returns kSuccess and the input keeps its old value.
    EXPECT_EQ(exporter.exportAttribute(plug("i2"), vec), MS::kSuccess);
    EXPECT_EQ(vec.asVec3().x, 1.0);
    ox::tovra_sdk::Input real = input("real", AttrType::Real);
    real.setReal(8.0);
    EXPECT_EQ(exporter.exportAttribute(plug("text"), real), MS::kSuccess);
    EXPECT_EQ(real.asReal(), 8.0);
}

TEST_F(PlugAccess, ColoursAboveOneAreTakenAsZeroTo255)
{
    setVec(plug("tint"), {255, 0, 0});
    ox::tovra_sdk::Input rgba = input("rgba", AttrType::Rgba);
    // Alpha is the input's own 1, since the colour reader does not supply one. It is still scaled
    // with the red of 255 and ends as 1 / 255.
    rgba.setRgba({0, 0, 0, 1});
    exporter.exportAttribute(plug("tint"), rgba);
    EXPECT_DOUBLE_EQ(rgba.asRgba().r, 1.0);
    EXPECT_NEAR(rgba.asRgba().a, 1.0 / 255.0, 1e-12);
}

TEST_F(PlugAccess, ArrayElementsArePackedByPhysicalPosition)
{
    const MPlug values = plug("values");
    // Logical indices 2 and 5 are the only elements, so the host counts two. They must arrive as
    // SDK elements 0 and 1, without gaps for the unused indices.
    values.elementByLogicalIndex(2).setValue(20.0);
    values.elementByLogicalIndex(5).setValue(50.0);
    ASSERT_EQ(values.numElements(), 2u);

    ox::tovra_sdk::Input array = node.createArray(ox::String("values"), AttrType::Real);
    ASSERT_EQ(exporter.exportAttribute(values, array), MS::kSuccess);
    ASSERT_EQ(array.inputCount(), 2u);
    EXPECT_EQ(array.input(u64(0)).asReal(), 20.0);
    EXPECT_EQ(array.input(u64(1)).asReal(), 50.0);

    // SDK elements beyond the host's count are left as they are.
    array.appendElement().setReal(99.0);
    // The second export runs over an array that is already longer than the host's: the first two
    // elements are rewritten and the third must neither be removed nor changed.
    ASSERT_EQ(exporter.exportAttribute(values, array), MS::kSuccess);
    ASSERT_EQ(array.inputCount(), 3u);
    EXPECT_EQ(array.input(u64(2)).asReal(), 99.0);
}

TEST_F(PlugAccess, CompoundChildrenFeedTheMembersNamedAfterTheirLastUnderscore)
{
    const MPlug layer = plug("layer");
    layer.child(0).setValue(0.75);
    layer.child(1).setValue(0.5);
    ox::tovra_sdk::Input object = input("layer", AttrType::Object);
    // Fed by "layer_weight": the part after the last underscore, "weight", picks the member of the
    // object.
    ox::tovra_sdk::Input weight = object.createInput(ox::String("weight"), AttrType::Real);
    ox::tovra_sdk::Input plain = object.createInput(ox::String("plain"), AttrType::Real);
    plain.setReal(4.0);
    ASSERT_EQ(exporter.exportAttribute(layer, object), MS::kSuccess);
    EXPECT_EQ(weight.asReal(), 0.75);
    EXPECT_EQ(plain.asReal(), 4.0); // no '_' in its name: skipped
}

TEST_F(PlugAccess, AnXformGroupBecomesScaleTimesRotationWithThePositionBelow)
{
    setVec(plug("xfPosition"), {1, 2, 3});
    setVec(plug("xfRotation"), {90, 0, 0});
    setVec(plug("xfScale"), {2, 2, 2});
    ox::tovra_sdk::Input xf = input("xf", AttrType::Mat4);
    ASSERT_EQ(exporter.exportXform(host, xf), MS::kSuccess);
    const ox::math::MatT<4, double> m = xf.asMat4();
    // Vectors are rows here. A quarter turn about x takes y to z and z to -y, scale doubles both,
    // and the position sits unscaled in the last row. The tolerance is needed because the cosine
    // of 90 degrees does not come out as exactly zero.
    const double expected[4][4] = {{2, 0, 0, 0}, {0, 0, 2, 0}, {0, -2, 0, 0}, {1, 2, 3, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-12) << i << "," << j;
}

TEST_F(PlugAccess, AnXformGroupWithAMissingMemberLeavesTheInput)
{
    setVec(plug("rsRotation"), {0, 0, 45});
    ox::tovra_sdk::Input rs = input("rs", AttrType::Mat3);
    ox::math::MatT<3, double> before = ox::math::MatT<3, double>::identity();
    // A 5 on the diagonal is neither identity nor part of any rotation, so it shows that the
    // matrix was left alone and not rebuilt from the 45 degrees that are present.
    before.m[0][0] = 5.0;
    rs.setMat3(before);
    ASSERT_EQ(exporter.exportXform(host, rs), MS::kSuccess);
    EXPECT_EQ(rs.asMat3().m[0][0], 5.0);

    // "d" has neither member: the Mat4 is left too.
    ox::tovra_sdk::Input d = input("d", AttrType::Mat4);
    d.setMat4(ox::math::MatT<4, double>::identity());
    ASSERT_EQ(exporter.exportXform(host, d), MS::kSuccess);
    EXPECT_EQ(d.asMat4().m[3][3], 1.0);
}

TEST(HostNames, ToNodeNameDropsLeadingBarsAndReplacesColons)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // All leading bars go, but a bar between names stays, as in "group|chair". Each colon becomes
    // an underscore, so nested namespaces give "ns_x_y", and an empty name stays empty.
    const Case cases[] = {{"chair", "chair"}, {"|group|chair", "group|chair"}, {"||a:b", "a_b"}, {"ns:x:y", "ns_x_y"},
                          {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(toNodeName(ox::String(c.in)).buf()), c.out) << c.in;
}

} // namespace
} // namespace ox::tovra_maya
