// The attribute factories. The enum factories' records in the registry need no
// host state; kinds, defaults, ranges, flags and children are read back from
// the stand-in host's attributes (skipped while it does not create them).

#include <gtest/gtest.h>

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>
#include <maya/MPxNode.h>

#include <string>
#include <vector>

#include "src/node.h"
#include "src/node_attributes.h"
#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

// Takes the pointer that find() returns. A null one, for an attribute with no record, becomes an
// empty list, so a missing record shows as a failed comparison instead of a crash.
std::vector<std::string> texts(const ox::StringVector* list)
{
    std::vector<std::string> out;
    if (list)
        for (const ox::String& s : *list)
            out.emplace_back(s.buf());
    return out;
}

// Reads the record in the registry's table, which is a different object from the one
// nodeTypeInfo() returns. The lookup result is dereferenced directly, so the type must be
// registered. The reference stays bound to the table's record, so a caller sees entries added
// later.
const NodeTypeInfo& registryRecordOf(const char* typeName)
{
    return findNodeTypeInfo(nodeTypeTable(), MString(typeName))->value;
}

// ---- enum records (no host state needed) ----------------------------------------------

TEST(EnumFactories, IdsAndLabelsGoToTheRegistrysRecordNotTheBuilders)
{
    const NodeTypeInfo* info = &tovraSun::nodeTypeInfo();
    // The default "b" is one of the ids, not a label or an index. The null object and null pointer
    // mean no compound parent and no extended class.
    addEnumAttribute(info, "probeMode", "Mode", MObject(), true, false, nullptr, "b", {"a", "b", "c"},
        {"Alpha", "Beta", "Gamma"});
    const NodeTypeInfo& record = registryRecordOf("tovraSun");
    EXPECT_EQ(texts(record.enumIds.find(ox::String("probeMode"))), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(texts(record.enumLabels.find(ox::String("probeMode"))),
        (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // The record passed in serves to find the registry's one and must itself stay without an
    // entry.
    EXPECT_EQ(info->enumIds.find(ox::String("probeMode")), nullptr);
    EXPECT_EQ(info->enumLabels.find(ox::String("probeMode")), nullptr);

    // A second run for the same attribute appends again.
    addEnumAttribute(info, "probeMode", "Mode", MObject(), true, false, nullptr, "b", {"a", "b", "c"},
        {"Alpha", "Beta", "Gamma"});
    // Three ids from each run make six: the record is neither replaced nor stripped of duplicates.
    // A test that expects an exact list therefore needs an attribute name that nothing else in the
    // process has added to that type.
    EXPECT_EQ(texts(record.enumIds.find(ox::String("probeMode"))).size(), 6u);
}

TEST(EnumFactories, NumericEnumsRecordTheirValuesAsText)
{
    const NodeTypeInfo* info = &tovraAces::nodeTypeInfo();
    // The negative values here and in the real enum check that the sign survives the conversion to
    // text.
    addIntEnumAttribute(info, "probeDepth", "Depth", MObject(), true, false, nullptr, 8, {8, 16, -32},
        {"8 bit", "16 bit", "minus"});
    addRealEnumAttribute(info, "probeScale", "Scale", MObject(), true, false, nullptr, 0.5, {0.5, 2.0, -1.25},
        {"half", "double", "negative"});
    const NodeTypeInfo& record = registryRecordOf("tovraAces");
    EXPECT_EQ(texts(record.enumIds.find(ox::String("probeDepth"))), (std::vector<std::string>{"8", "16", "-32"}));
    EXPECT_EQ(texts(record.enumLabels.find(ox::String("probeDepth"))),
        (std::vector<std::string>{"8 bit", "16 bit", "minus"}));
    // The expected texts come from ox::String's own conversion of a double, so the test does not
    // fix how many digits a real id has.
    EXPECT_EQ(texts(record.enumIds.find(ox::String("probeScale"))),
        (std::vector<std::string>{ox::String(0.5).buf(), ox::String(2.0).buf(), ox::String(-1.25).buf()}));
    EXPECT_EQ(texts(record.enumLabels.find(ox::String("probeScale"))),
        (std::vector<std::string>{"half", "double", "negative"}));
}

TEST(EnumFactories, ATypeOutsideTheRegistryRecordsNothing)
{
    NodeTypeInfo scratch; // names no type, as the extension attributes' record
    addEnumAttribute(&scratch, "probeLoose", "Loose", MObject(), true, false, nullptr, "x", {"x"}, {"X"});
    // Setting labels directly follows the same rule as the factory: without a registry record to
    // write to, the call has no effect on the record it was given.
    setEnumLabels(&scratch, "probeLoose", {"X"});
    EXPECT_TRUE(scratch.enumIds.empty());
    EXPECT_TRUE(scratch.enumLabels.empty());
    // The entries must not have landed in the shared empty record either, where every user of it
    // would see them.
    EXPECT_EQ(emptyNodeTypeInfo().enumIds.size(), 0u);
    // And a null record is not a crash.
    addEnumAttribute(nullptr, "probeNull", "Null", MObject(), true, false, nullptr, "x", {"x"}, {"X"});
}

// ---- against the host's attributes -------------------------------------------------------

struct Probe {
    // The handles are static because probeInitialize is a plain function handed over at
    // registration, and the tests read them long after it has returned.
    static inline MObject uvCoord, uvFilterSize, upperUv, hiddenByNiceName, intOut, realOut, realIn, boolOut,
        stringOut, arrayIn, intEnumA, intEnumB, realEnumA, realEnumB, looseEnum, vec2Uv, vec2Caps, vec2Plain,
        vec3Uvw, vec3UvOnly, vec4, color, compound, compoundChild, xformScale, rotScale, message, colorSpace;
};

// In these calls the two flags after the parent are input and array, then come the extended class
// and the default. Ranges follow as minimum, maximum, soft minimum, soft maximum: realIn has
// default 5, hard range -1 to 10 and soft range 0 to 8.
MStatus probeInitialize()
{
    // The record is tovraSun's, although the attributes end up on tovraFactoryProbe. The enums
    // below thus add to tovraSun's registry record, under names other than probeMode, so they do
    // not disturb the record tests above.
    const NodeTypeInfo* info = &tovraSun::nodeTypeInfo();
    const MObject none;
    Probe::uvCoord = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0.25, 0.75);
    Probe::uvFilterSize = addRealAttribute(info, "uvFilterSize", "Uv Filter Size", none, true, false, nullptr, 1, 0, 2, 0, 2);
    // Starts with "UV" in capitals, so it must miss the special short names and keep its long name
    // as the short one.
    Probe::upperUv = addRealAttribute(info, "UVCoordX", "Upper", none, true, false, nullptr, 1, 0, 2, 0, 2);
    // The long name is unrelated to uvFilterSize, which leaves the nice name as the sole reason
    // for this attribute to be hidden.
    Probe::hiddenByNiceName = addBoolAttribute(info, "other", "Uv Filter Size", none, true, false, nullptr, true);
    // A non-zero default and a real range are passed on purpose: the output tests check which of
    // them are dropped.
    Probe::intOut = addIntAttribute(info, "intOut", "Int Out", none, false, false, nullptr, 5, 0, 10, 0, 10);
    Probe::realOut = addRealAttribute(info, "realOut", "Real Out", none, false, false, nullptr, 5, 0, 10, 0, 10);
    Probe::realIn = addRealAttribute(info, "realIn", "Real In", none, true, false, nullptr, 5, -1, 10, 0, 8);
    Probe::boolOut = addBoolAttribute(info, "boolOut", "Bool Out", none, false, false, nullptr, true);
    Probe::stringOut = addStringAttribute(info, "stringOut", "String Out", none, false, false, nullptr, "text");
    Probe::arrayIn = addRealAttribute(info, "arrayIn", "Array In", none, true, true, nullptr, 0, 0, 1, 0, 1);
    Probe::intEnumA = addIntEnumAttribute(info, "intEnumA", "A", none, true, false, nullptr, 8, {8, 16, 32}, {"a", "b", "c"});
    Probe::intEnumB = addIntEnumAttribute(info, "intEnumB", "B", none, true, false, nullptr, 0, {-1, 0}, {"a", "b"});
    Probe::realEnumA = addRealEnumAttribute(info, "realEnumA", "A", none, true, false, nullptr, 0.5, {0.5, 2.0}, {"a", "b"});
    Probe::realEnumB = addRealEnumAttribute(info, "realEnumB", "B", none, true, false, nullptr, -1, {-2.0, -1.0}, {"a", "b"});
    // A record that names no type keeps the ids out of the registry, yet the attribute itself must
    // still be created.
    NodeTypeInfo scratch;
    Probe::looseEnum = addEnumAttribute(&scratch, "looseEnum", "Loose", none, true, false, nullptr, "two", {"one", "two"},
        {"One", "Two"});
    Probe::vec2Uv = addVec2Attribute(info, "myUvs", "V2", none, true, false, nullptr, 1, 2);
    Probe::vec2Caps = addVec2Attribute(info, "bigUVs", "V2", none, true, false, nullptr, 1, 2);
    Probe::vec2Plain = addVec2Attribute(info, "offset", "V2", none, true, false, nullptr, 1, 2);
    Probe::vec3Uvw = addVec3Attribute(info, "theUVWs", "V3", none, true, false, nullptr, 1, 2, 3);
    Probe::vec3UvOnly = addVec3Attribute(info, "uvPos", "V3", none, true, false, nullptr, 1, 2, 3);
    Probe::vec4 = addVec4Attribute(info, "quad", "V4", none, true, false, nullptr, 1, 2, 3, 4);
    Probe::color = addColorAttribute(info, "tint", "Tint", none, true, false, nullptr, 0.2, 0.4, 0.6);
    Probe::message = addMessageAttribute(info, "link", "Link", none, true, false, nullptr);
    Probe::colorSpace = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "renderPass_colorSpace_enumValues", "Maya Display Transform");
    {
        MFnCompoundAttribute fn;
        Probe::compound = fn.create("group", shortAttributeName("group"));
        MNodeClass transform{MString("transform")};
        // A compound parent wins over an extended class: the child is attached to the compound.
        Probe::compoundChild =
            addRealAttribute(info, "group_field", "Field", fn.object(), true, false, &transform, 1, 0, 1, 0, 1);
        // The array flag makes the group a multi attribute. The child is already attached at this
        // point, so adding the compound to the node brings the child along.
        setAttributeFlags(fn, "Group", true, true, false);
        // With neither a parent nor an extended class, the compound goes to the node type being
        // initialized.
        addAttribute(info, fn.object(), MObject(), nullptr);
    }
    // Both group functions create several attributes but return the scale, so the others have to
    // be looked up by name.
    Probe::xformScale = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    Probe::rotScale = addRotationScaleAttributes(info, "turn", "Turn", none, true, false, nullptr);
    return MS::kSuccess;
}

// Smallest concrete node for the probe type. Its mayaTypeName must match the name passed to
// defineOnce, and Maya owns the instance that creator() returns.
class ProbeNode : public Node {
public:
    static void* creator() { return new ProbeNode; }
    MString engineTypeName() const override { return "probe"; }
    MString mayaTypeName() const override { return "tovraFactoryProbe"; }
};

class Factories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no test reads the still null
        // handles in Probe.
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in host does not create attributes yet";
        // SetUp runs before each test, but a type can be registered just once per session. The
        // first registration fills Probe for all tests of the fixture.
        test_support::defineOnce("tovraFactoryProbe", MTypeId(0x7ff001u), ProbeNode::creator, probeInitialize);
    }
};

std::vector<std::string> childNiceNames(const MObject& attr)
{
    std::vector<std::string> out;
    MFnNumericAttribute fn(attr);
    // There is no child count to ask for, so the loop runs until the first null child, which
    // serves vectors of two, three and four components alike.
    for (unsigned int i = 0;; ++i) {
        const MObject child = fn.child(i);
        if (child.isNull())
            break;
        out.emplace_back(MFnAttribute(child).niceNameOverride().asChar());
    }
    return out;
}

TEST_F(Factories, ShortNamesAndHiddenNiceNames)
{
    EXPECT_STREQ(MFnAttribute(Probe::uvCoord).shortName().asChar(), "uv");
    EXPECT_STREQ(MFnAttribute(Probe::uvFilterSize).shortName().asChar(), "fs");
    EXPECT_STREQ(MFnAttribute(Probe::upperUv).shortName().asChar(), "UVCoordX");
    EXPECT_STREQ(MFnAttribute(Probe::color).shortName().asChar(), "tint");
    EXPECT_TRUE(MFnAttribute(Probe::uvFilterSize).isHidden());
    // Hidden although its long name is "other", while uvCoord and realIn stay visible.
    EXPECT_TRUE(MFnAttribute(Probe::hiddenByNiceName).isHidden());
    EXPECT_FALSE(MFnAttribute(Probe::uvCoord).isHidden());
    EXPECT_FALSE(MFnAttribute(Probe::realIn).isHidden());
}

TEST_F(Factories, VectorChildrenAreNamedByTheLongName)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(childNiceNames(Probe::uvCoord), (V{"U", "V"}));
    EXPECT_EQ(childNiceNames(Probe::vec2Uv), (V{"U", "V"}));
    EXPECT_EQ(childNiceNames(Probe::vec2Caps), (V{"U", "V"}));
    // "offset" contains no form of "uv" and falls back to X and Y, whereas "myUvs" and "bigUVs"
    // match inside or at the end of the name, in either spelling.
    EXPECT_EQ(childNiceNames(Probe::vec2Plain), (V{"X", "Y"}));
    EXPECT_EQ(childNiceNames(Probe::vec3Uvw), (V{"U", "V", "W"}));
    // Three components need the full "UVW" in the name: "uvPos" has just "uv" and gets X, Y, Z.
    EXPECT_EQ(childNiceNames(Probe::vec3UvOnly), (V{"X", "Y", "Z"}));
    EXPECT_EQ(childNiceNames(Probe::vec4), (V{"X", "Y", "Z", "W"}));
    for (const MObject* v : {&Probe::uvCoord, &Probe::vec3Uvw, &Probe::vec4}) {
        MFnNumericAttribute fn(*v);
        MFnAttribute child(fn.child(0));
        // The components of a plain vector cannot be connected one by one, and they stay out of
        // sight. Colour components differ, as a later test shows.
        EXPECT_FALSE(child.isConnectable());
        EXPECT_TRUE(child.isHidden());
    }
    // Maya's numeric types have no four-float variant, so the four-component vector is made of
    // doubles while the smaller ones use floats.
    EXPECT_EQ(MFnNumericAttribute(Probe::vec4).unitType(), MFnNumericData::k4Double);
    EXPECT_EQ(MFnNumericAttribute(Probe::vec3Uvw).unitType(), MFnNumericData::k3Float);
    EXPECT_EQ(MFnNumericAttribute(Probe::uvCoord).unitType(), MFnNumericData::k2Float);
}

TEST_F(Factories, OutputsGetNoRangeAndIntOutputsStartAtZero)
{
    // Starting from -1 makes a getDefault that writes nothing fail the comparison.
    int intDefault = -1;
    MFnNumericAttribute(Probe::intOut).getDefault(intDefault);
    // The factory was given 5, but an integer output drops it. The real output below keeps its 5.
    EXPECT_EQ(intDefault, 0);
    double realDefault = -1;
    MFnNumericAttribute(Probe::realOut).getDefault(realDefault);
    EXPECT_DOUBLE_EQ(realDefault, 5.0);
    // Both outputs were passed the range 0 to 10, which must not reach the attribute.
    EXPECT_FALSE(MFnNumericAttribute(Probe::realOut).hasMin());
    EXPECT_FALSE(MFnNumericAttribute(Probe::intOut).hasMax());
    bool boolDefault = false;
    MFnNumericAttribute(Probe::boolOut).getDefault(boolDefault);
    EXPECT_TRUE(boolDefault);
    MObject text;
    MFnTypedAttribute(Probe::stringOut).getDefault(text);
    EXPECT_STREQ(MFnStringData(text).string().asChar(), "text");
    MFnAttribute out(Probe::realOut);
    EXPECT_TRUE(out.isReadable());
    // An output is computed, so it can be read and connected onwards but not set, saved or keyed.
    EXPECT_FALSE(out.isWritable());
    EXPECT_FALSE(out.isStorable());
    EXPECT_FALSE(out.isKeyable());
}

TEST_F(Factories, InputRangesAndArrayFlags)
{
    MFnNumericAttribute in(Probe::realIn);
    // The variable is reused, and each expected value differs from the one before it (0, then -1,
    // 10, 0, 8), so a getter that leaves it untouched is noticed.
    double v = 0;
    in.getMin(v);
    EXPECT_DOUBLE_EQ(v, -1);
    in.getMax(v);
    EXPECT_DOUBLE_EQ(v, 10);
    in.getSoftMin(v);
    EXPECT_DOUBLE_EQ(v, 0);
    in.getSoftMax(v);
    EXPECT_DOUBLE_EQ(v, 8);
    // Disconnecting a single input puts it back to its default, while for an array the
    // disconnected element is removed.
    EXPECT_EQ(in.disconnectBehavior(), MFnAttribute::kReset);
    EXPECT_FALSE(in.isIndexMatters());
    MFnAttribute array(Probe::arrayIn);
    EXPECT_TRUE(array.isArray());
    EXPECT_TRUE(array.isIndexMatters());
    EXPECT_EQ(array.disconnectBehavior(), MFnAttribute::kDelete);
}

TEST_F(Factories, NumericEnumRanges)
{
    struct Case {
        const MObject* attr;
        double min, max, softMin, softMax;
    };
    // The range comes from the values, widened to include 0: {8, 16, 32} gives 0 to 32 and {-2.0,
    // -1.0} gives -2 to 0. The integer list {-1, 0} reaches up to 1 instead of 0. The soft range
    // is 0 to 1 in all four rows, whatever the values.
    const Case cases[] = {
        {&Probe::intEnumA, 0, 32, 0, 1},
        {&Probe::intEnumB, -1, 1, 0, 1},
        {&Probe::realEnumA, 0, 2, 0, 1},
        {&Probe::realEnumB, -2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        MFnNumericAttribute fn(*c.attr);
        // 99 is none of the expected bounds, so the first read cannot pass by accident.
        double v = 99;
        fn.getMin(v);
        EXPECT_DOUBLE_EQ(v, c.min) << fn.name().asChar();
        fn.getMax(v);
        EXPECT_DOUBLE_EQ(v, c.max) << fn.name().asChar();
        fn.getSoftMin(v);
        EXPECT_DOUBLE_EQ(v, c.softMin) << fn.name().asChar();
        fn.getSoftMax(v);
        EXPECT_DOUBLE_EQ(v, c.softMax) << fn.name().asChar();
    }
    EXPECT_EQ(MFnNumericAttribute(Probe::intEnumA).unitType(), MFnNumericData::kInt);
    EXPECT_EQ(MFnNumericAttribute(Probe::realEnumA).unitType(), MFnNumericData::kFloat);
}

TEST_F(Factories, AnEnumOutsideTheRegistryIsStillAStringWithItsDefaultId)
{
    MFnTypedAttribute fn(Probe::looseEnum);
    // The host attribute is a plain string that holds the id. "two" is the second id, which shows
    // that the default passed in is used and not the first entry.
    EXPECT_EQ(fn.attrType(), MFnData::kString);
    MObject text;
    fn.getDefault(text);
    EXPECT_STREQ(MFnStringData(text).string().asChar(), "two");
    MObject space;
    MFnTypedAttribute(Probe::colorSpace).getDefault(space);
    EXPECT_STREQ(MFnStringData(space).string().asChar(), "Maya Display Transform");
}

TEST_F(Factories, ColourChildrenTakeTheCommonFlags)
{
    MFnNumericAttribute fn(Probe::color);
    EXPECT_TRUE(fn.isUsedAsColor());
    EXPECT_EQ(childNiceNames(Probe::color), (std::vector<std::string>{"R", "G", "B"}));
    // Unlike the components of a plain vector, a colour channel can be keyed and connected by
    // itself. The used-as-colour flag belongs to the parent alone.
    MFnAttribute red(fn.child(0));
    EXPECT_TRUE(red.isKeyable());
    EXPECT_TRUE(red.isConnectable());
    EXPECT_FALSE(red.isUsedAsColor());
    double r = 0, g = 0, b = 0;
    fn.getDefault(r, g, b);
    // Compared as floats because 0.2 has no exact binary form and the colour is stored in single
    // precision.
    EXPECT_FLOAT_EQ(float(r), 0.2f);
    EXPECT_FLOAT_EQ(float(g), 0.4f);
    EXPECT_FLOAT_EQ(float(b), 0.6f);
}

TEST_F(Factories, ACompoundParentWinsOverAnExtendedClass)
{
    EXPECT_TRUE(MFnAttribute(Probe::compoundChild).parent() == Probe::compound);
    // The transform class was passed along with the compound parent, so this shows that the child
    // was not added in both places.
    EXPECT_FALSE(MNodeClass(MString("transform")).hasAttribute(MString("group_field")));
    MFnCompoundAttribute group(Probe::compound);
    EXPECT_EQ(group.numChildren(), 1u);
    EXPECT_TRUE(group.isArray());
}

TEST_F(Factories, TransformGroupsReturnTheirScale)
{
    // The attributes are looked up on the registered class, which also proves that they were added
    // to the node and not merely created.
    MNodeClass probe{MString("tovraFactoryProbe")};
    struct Case {
        const char* name;
        const char* nice;
        double value;
    };
    // Names are the prefix plus the part, as in "turn" and "Rotation", and nice names join the
    // same with a space. Position and rotation default to 0 and scale to 1, the identity
    // transform.
    const Case cases[] = {
        {"xformPosition", "Transform Position", 0},
        {"xformRotation", "Transform Rotation", 0},
        {"xformScale", "Transform Scale", 1},
        {"turnRotation", "Turn Rotation", 0},
        {"turnScale", "Turn Scale", 1},
    };
    for (const Case& c : cases) {
        const MObject attr = probe.attribute(MString(c.name));
        // A fatal check, since the function set below has nothing to read from a null attribute.
        ASSERT_FALSE(attr.isNull()) << c.name;
        MFnNumericAttribute fn(attr);
        EXPECT_STREQ(fn.niceNameOverride().asChar(), c.nice);
        double x = -1, y = -1, z = -1;
        fn.getDefault(x, y, z);
        EXPECT_DOUBLE_EQ(x, c.value) << c.name;
        EXPECT_DOUBLE_EQ(z, c.value) << c.name;
    }
    // The rotation and scale variant makes no position, and the prefix "xform" alone names no
    // attribute, so the parts are not children of a compound with that name.
    EXPECT_FALSE(probe.hasAttribute(MString("turnPosition")));
    EXPECT_FALSE(probe.hasAttribute(MString("xform")));
    EXPECT_STREQ(MFnAttribute(Probe::xformScale).name().asChar(), "xformScale");
    EXPECT_STREQ(MFnAttribute(Probe::rotScale).name().asChar(), "turnScale");
}

} // namespace
} // namespace ox::tovra_maya::nodes
