// Attribute definitions of a registered node type and the plugs of its nodes:
// defaults, ranges, flags, children, arrays and values.
#include "host_fixture.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <cmath>

namespace {

// Registers a small node type in a host session and checks both what the type keeps of its
// attribute definitions and what the plugs of its nodes answer. The initializer defines the
// attributes; the fixture registers the type and makes one node, found by name as sample1. From
// there the tests look at the same attributes through the type, through plugs on the node and
// through the host's helpers that take names. The expected numbers repeat the ones given to the
// initializer, so both have to change together.
class Sample : public MPxNode {
public:
    static void* creator() { return new Sample; }
    static MStatus initialize()
    {
        MFnNumericAttribute numeric;
        // Each create() leaves the function set on the attribute it just made, and the setters
        // that follow act on that one. The range and keyable flag therefore go to gain, setDefault
        // to tint and setStorable to count; moving a setter past the next create() would change
        // another attribute.
        MObject gain = numeric.create("gain", "ga", MFnNumericData::kFloat, 0.25);
        numeric.setMin(0.0);
        numeric.setMax(2.0);
        numeric.setSoftMax(1.0);
        numeric.setKeyable(true);
        // A colour is a compound of three float children named with R, G and B at the end, which
        // is why the tests can ask for tintR.
        MObject color = numeric.createColor("tint", "ti");
        numeric.setDefault(0.1f, 0.2f, 0.3f);
        MObject count = numeric.create("count", "cn", MFnNumericData::kInt, 3);
        numeric.setStorable(false);

        MFnEnumAttribute enums;
        MObject mode = enums.create("mode", "mo", 1);
        enums.addField("off", 0);
        enums.addField("on", 1);
        // The value skips from 1 to 5, so a maximum of 5 can be told from the field's position, 2.
        enums.addField("auto", 5);

        MFnTypedAttribute typed;
        MObject label = typed.create("label", "lb", MFnData::kString, MFnStringData().create("hello"));
        typed.setNiceNameOverride("Label Text");

        MFnNumericAttribute element;
        MObject weight = element.create("weight", "w", MFnNumericData::kDouble, 1.5);
        MObject offset = element.create("offset", "of", MFnNumericData::kDouble, 0.0);
        MFnCompoundAttribute compound;
        MObject layers = compound.create("layers", "ly");
        // The order of adding fixes the child numbers: weight is child 0 and offset child 1, and
        // the tests use those numbers. The children reach the type through layers and are not
        // added on their own below.
        compound.addChild(weight);
        compound.addChild(offset);
        compound.setArray(true);
        compound.setIndexMatters(false);

        MFnMessageAttribute message;
        MObject link = message.create("link", "lk");

        for (const MObject& a : {gain, color, count, mode, label, layers, link})
            if (MStatus s = addAttribute(a); !s)
                return s;
        // Both attributes have to be on the type before one can affect the other, so this comes
        // after the loop. Its status is the initializer's result, and a failure here would fail
        // the registration as well.
        return attributeAffects(gain, color);
    }
};

// An initializer meant to fail: the long name is the same twice while the short names differ, so
// the second status, which is returned, can only be about the long name.
MStatus clashing()
{
    MFnNumericAttribute a;
    MObject first = a.create("same", "sm", MFnNumericData::kFloat);
    MObject second = a.create("same", "sm2", MFnNumericData::kFloat);
    MPxNode::addAttribute(first);
    return MPxNode::addAttribute(second);
}

class AttributesTest : public HostTest {
protected:
    // The base goes first because plugin is used straight after it. A failed ASSERT here keeps the
    // test body from running, so no test works on a null node.
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(MFnPlugin(plugin).registerNode("sample", MTypeId(0x7f000, 1), Sample::creator, Sample::initialize));
        node = tovra_host::createNode("sample");
        ASSERT_FALSE(node.isNull());
    }

    MObject node;
};

// The plug is the part after "sample1." and may be a long or short name, a child or an array
// element.
struct DefaultCase {
    const char* plug;
    double value;
};

class AttributeDefaults : public AttributesTest, public testing::WithParamInterface<DefaultCase> {};

TEST_P(AttributeDefaults, NewNodesAnswerTheDefinedDefault)
{
    MStatus status;
    const double value = tovra_host::getNumber(std::string("sample1.") + GetParam().plug, &status);
    ASSERT_TRUE(status) << GetParam().plug;
    // The tolerance is needed because float defaults widen inexactly: 0.1f read as a double is
    // about 0.1000000015.
    EXPECT_NEAR(value, GetParam().value, 1e-6) << GetParam().plug;
}

// The layers rows name elements nobody has set, so they show that such an element still answers
// its children's defaults.
INSTANTIATE_TEST_SUITE_P(Table, AttributeDefaults,
    testing::Values(DefaultCase{"gain", 0.25}, DefaultCase{"ga", 0.25}, DefaultCase{"tintR", 0.1},
        DefaultCase{"tintG", 0.2}, DefaultCase{"tintB", 0.3}, DefaultCase{"count", 3}, DefaultCase{"mode", 1},
        DefaultCase{"layers[4].weight", 1.5}, DefaultCase{"ly[0].of", 0.0}));

TEST_F(AttributesTest, FlagsRangesAndFieldsAreKeptOnTheType)
{
    MNodeClass type("sample");
    MFnNumericAttribute gain(type.attribute("gain"));
    EXPECT_TRUE(gain.isKeyable());
    EXPECT_TRUE(gain.isStorable());
    double bound = 0.0;
    ASSERT_TRUE(gain.getMax(bound));
    EXPECT_EQ(bound, 2.0);
    ASSERT_TRUE(gain.getSoftMax(bound));
    EXPECT_EQ(bound, 1.0);
    EXPECT_FALSE(gain.hasSoftMin());

    EXPECT_FALSE(MFnAttribute(type.attribute("count")).isStorable());
    EXPECT_TRUE(MFnAttribute(type.attribute("tint")).isUsedAsColor());
    EXPECT_EQ(MFnAttribute(type.attribute("label")).niceNameOverride(), MString("Label Text"));

    MFnEnumAttribute mode(type.attribute("mode"));
    EXPECT_EQ(mode.fieldName(5), MString("auto"));
    EXPECT_EQ(mode.fieldIndex("on"), 1);
    // Starting at -1, which is neither expected value, shows up a getMin or getMax that writes
    // nothing.
    short lowest = -1, highest = -1;
    mode.getMin(lowest);
    mode.getMax(highest);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 5);
    // The value 7 is still free, so the refusal is about the name.
    EXPECT_FALSE(mode.addField("on", 7)) << "a field name is used once";

    MFnCompoundAttribute layers(type.attribute("layers"));
    EXPECT_TRUE(layers.isArray());
    EXPECT_FALSE(layers.isIndexMatters());
    ASSERT_EQ(layers.numChildren(), 2u);
    EXPECT_EQ(MFnAttribute(layers.child(1)).name(), MString("offset"));
    EXPECT_EQ(MFnAttribute(layers.child(1)).parent(), type.attribute("layers"));
    // message, then the seven added ones and their children (3 + 2).
    EXPECT_EQ(type.attributeCount(), 1u + 7u + 3u + 2u);
}

TEST_F(AttributesTest, AttributesOutsideAnInitializerOrTwiceAreRefused)
{
    MFnNumericAttribute fn;
    MObject loose = fn.create("loose", "lo", MFnNumericData::kFloat);
    EXPECT_FALSE(MPxNode::addAttribute(loose)) << "no type is being initialized";
    EXPECT_FALSE(MFnPlugin(plugin).registerNode("clash", MTypeId(0x7f000, 2), Sample::creator, clashing))
        << "an initializer failure fails the registration";
    // An empty type name means the lookup found no type: the failed registration left nothing
    // behind under that name.
    EXPECT_EQ(MNodeClass("clash").typeName().length(), 0u);
    // The id is a new one, so only the name clashes.
    EXPECT_FALSE(MFnPlugin(plugin).registerNode("sample", MTypeId(0x7f000, 3), Sample::creator, Sample::initialize))
        << "a type name is registered once";
}

TEST_F(AttributesTest, ValuesAreSetClampedAndReadBack)
{
    MFnDependencyNode fn(node);
    MPlug gain = fn.findPlug("gain", true);
    EXPECT_TRUE(gain.setValue(1.5f));
    EXPECT_FLOAT_EQ(gain.asFloat(), 1.5f);
    // A value out of range is accepted and clamped, not refused: 9.0 is stored as 2.0. The 1.5
    // above passed unchanged, since the soft maximum of 1.0 does not limit what is set.
    EXPECT_TRUE(gain.setValue(9.0));
    EXPECT_FLOAT_EQ(gain.asFloat(), 2.0f) << "the hard maximum holds";

    MPlug label = fn.findPlug("label", true);
    EXPECT_EQ(label.asString(), MString("hello"));
    EXPECT_TRUE(label.setValue("world"));
    EXPECT_EQ(tovra_host::getText("sample1.lb"), "world");
    EXPECT_FALSE(label.setValue(3.0)) << "a text plug takes no number";
    EXPECT_FALSE(gain.setValue(MString("x"))) << "a number plug takes no text";

    MPlug tint = fn.findPlug("tint", true);
    ASSERT_TRUE(tint.isCompound());
    ASSERT_EQ(tint.numChildren(), 3u);
    EXPECT_TRUE(tint.child(1).setValue(0.75f));
    // Reading the compound packs its three children into one data object, so the green set through
    // child 1 appears between the untouched defaults.
    MObject data = tint.asMObject();
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(MFnNumericData(data).getData(r, g, b));
    EXPECT_FLOAT_EQ(r, 0.1f);
    EXPECT_FLOAT_EQ(g, 0.75f);
    EXPECT_FLOAT_EQ(b, 0.3f);
    MFnNumericData next;
    MObject white = next.create(MFnNumericData::k3Float);
    next.setData(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(tint.setValue(white));
    EXPECT_FLOAT_EQ(tint.child(0).asFloat(), 1.0f);
    EXPECT_EQ(tint.child(2).parent(), tint);
}

TEST_F(AttributesTest, ArrayElementsExistOnceSetAndKeepTheirLogicalIndices)
{
    MPlug layers = MFnDependencyNode(node).findPlug("layers", true);
    ASSERT_TRUE(layers.isArray());
    EXPECT_EQ(layers.numElements(), 0u);
    EXPECT_FALSE(layers.child(0).setValue(2.0)) << "a child of the whole array is not one value";
    // Index 7 is asked for and set before 2, so the checks below can tell the order of logical
    // indices from the order of setting: physical 0 is logical 2, and physical 1 is logical 7.
    MPlug seventh = layers.elementByLogicalIndex(7);
    MPlug second = layers.elementByLogicalIndex(2);
    EXPECT_TRUE(seventh.isElement());
    EXPECT_TRUE(seventh.child(0).setValue(7.0));
    EXPECT_TRUE(second.child(1).setValue(-2.0));
    EXPECT_EQ(layers.numElements(), 2u);
    EXPECT_EQ(layers.elementByPhysicalIndex(0).logicalIndex(), 2u);
    EXPECT_EQ(layers.elementByPhysicalIndex(1).logicalIndex(), 7u);
    EXPECT_EQ(seventh.child(0).asDouble(), 7.0);
    EXPECT_EQ(second.child(0).asDouble(), 1.5) << "untouched children keep the default";
    EXPECT_EQ(seventh.child(0).name(), MString("sample1.layers[7].weight"));
    // The first flag leaves out the node name and the last asks for long attribute names.
    EXPECT_EQ(seventh.child(0).partialName(false, false, false, false, false, true), MString("layers[7].weight"));
    EXPECT_EQ(seventh.array(), layers);
    EXPECT_EQ(tovra_host::findPlug("sample1.layers[7].weight"), seventh.child(0));
    EXPECT_TRUE(tovra_host::findPlug("sample1.gain[1]").isNull()) << "no index on a plain attribute";
}

TEST_F(AttributesTest, ExtensionAttributesJoinHostTypesOnceAndAreInTheLedger)
{
    MFnNumericAttribute fn;
    MObject extra = fn.create("tovraSamples", "tvs", MFnNumericData::kInt, 16);
    MNodeClass lights("pointLight");
    ASSERT_TRUE(lights.addExtensionAttribute(extra));
    MObject light = tovra_host::createNode("pointLight");
    EXPECT_EQ(tovra_host::getNumber("pointLightShape1.tovraSamples"), 16.0);
    MObject again = fn.create("tovraSamples", "tvs", MFnNumericData::kInt, 16);
    EXPECT_FALSE(lights.addExtensionAttribute(again)) << "a second attribute of the same name is refused";
    // The refused second attribute adds no entry, so the count is still 2 and the last entry is
    // the accepted one.
    ASSERT_EQ(tovra_host::ledger().size(), 2u);
    EXPECT_EQ(tovra_host::ledger().back().name, "pointLight.tovraSamples");
    EXPECT_TRUE(lights.removeExtensionAttribute(extra));
    EXPECT_FALSE(lights.hasAttribute("tovraSamples"));
    EXPECT_FALSE(MNodeClass("noSuchType").addExtensionAttribute(again));
}

} // namespace
