// Every extension attribute on the host's own classes, row by row: long and
// nice name, kind, default, range and soft range, the enum tables of the enum
// attributes and the node types accepted by the message attributes; and which
// attribute each class of the poly-creator and light tables gets.

#include <gtest/gtest.h>

#include <maya/MFn.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "src/extensions.h"
#include "support/host_support.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

// Holds the host's extension attributes against a table written out by hand. expectedClasses()
// lists the host classes with their rows, and the tests walk that one table in different ways. The
// fixture first has extendMayaNodes() add the attributes; expectRow() then compares one attribute
// with one row, while the other tests compare the order of the names, the set of names per class
// and the presence of the lookup entries. Kind decides which fields of a Row count and where
// expectRow() stops. An attribute that is renamed, moved or given another range needs the same
// change in the table.
enum class Kind { Real, UInt, Bool, Enum, Message, MessageArray };

// An aggregate: members left out of a braced list take the defaults given here, which is why a
// message row can stop after its kind. The numbers are doubles for UInt and Bool too, so one
// comparison serves the three numeric kinds.
struct Row {
    const char* longName;
    const char* niceName;
    Kind kind;
    double value = 0; // default of a number or bool
    double min = 0, max = 0, softMin = 0, softMax = 0;
    // Stays null in rows of the other kinds, so it may be read for Kind::Enum alone: expectRow()
    // compares it with a std::string, which needs a real string.
    const char* defaultId = nullptr; // enum
};

// The five numbers are told apart by position alone, in the order of Row's members: 14, 1, 30, 5,
// 15 for tovraEV means default 14, range 1 to 30 and soft range 5 to 15.
Row real(const char* l, const char* n, double v, double mn, double mx, double smn, double smx)
{
    return {l, n, Kind::Real, v, mn, mx, smn, smx};
}
Row uint(const char* l, const char* n, double v, double mn, double mx, double smn, double smx)
{
    return {l, n, Kind::UInt, v, mn, mx, smn, smx};
}
Row boolean(const char* l, const char* n, bool v) { return {l, n, Kind::Bool, v ? 1.0 : 0.0}; }
// The five zeros fill value, min, max, softMin and softMax, so that the id lands in defaultId; a
// number added to Row before defaultId needs another zero here.
Row enumeration(const char* l, const char* n, const char* id) { return {l, n, Kind::Enum, 0, 0, 0, 0, 0, id}; }
Row message(const char* l, const char* n) { return {l, n, Kind::Message}; }

struct ClassRows {
    const char* className;
    std::vector<Row> rows;
};

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// of the rows is itself an expectation. A long name may recur in several classes with other
// numbers: tovraRadius has default 4 and range 0.1 to 30 on camera, but default 0 and maximum 1e11
// on polyCube, 1e6 on spotLight. Within one class it must occur once, or the order test would
// count it twice.
const std::vector<ClassRows>& expectedClasses()
{
    static const std::vector<ClassRows> classes = {
        {"camera",
            {enumeration("tovraExposureMode", "Mode", "both"), real("tovraEV", "EV", 14, 1, 30, 5, 15),
                real("tovraFStop", "fStop", 5.6, 0.0001, 1e11, 1, 32),
                real("tovraShutter", "Shutter", 522.45, 0.0001, 64000, 20, 200),
                real("tovraIso", "ISO", 100, 0.00001, 1e8, 100, 1600),
                real("tovraSharpness", "Sharpness", 50, 0.00001, 100, 0.00001, 100),
                message("tovraTonemapping", "Tonemapping"), enumeration("tovraBloom", "Apply Bloom", "never"),
                real("tovraBloomUniform", "Uniform", 0.5, 0, 1, 0, 1),
                real("tovraBloomVertical", "Vertical", 0, 0, 1, 0, 1), enumeration("tovraLensType", "Type", "thin"),
                real("tovraRadius", "Radius", 4, 0.1, 30, 0.1, 30),
                real("tovraThickness", "Thickness", 0.1, 0.0001, 20, 0.0001, 20),
                boolean("tovraDispersion", "Dispersion", true), real("tovraAbbe", "Abbe", 30, 1, 100, 1, 100),
                real("tovraNaturalVignetting", "Natural", 0, 0, 100, 0, 100),
                real("tovraOpticalVignetting", "Optical", 0, 0, 400, 0, 100),
                boolean("tovraUseFocusDist", "Use Focus Dist.", false),
                real("tovraFocusDist", "Focus Dist.", 10, 0, 1e9, 1, 100),
                enumeration("tovraAperture", "Aperture", "circular"), uint("tovraBlades", "Blades", 6, 3, 16, 3, 16),
                real("tovraRotation", "Rotation", 60, 0, 360, 0, 360),
                enumeration("tovraDiffraction", "Diffraction", "never"),
                {"tovraLensFilters", "Filters", Kind::MessageArray}, message("tovraCamera", "Camera"),
                message("tovraLens", "Lens"), message("tovraSensor", "Sensor")}},
        {"transform",
            {boolean("tovraVisibleToCamera", "Visible to Camera", true),
                boolean("tovraVisibleInReflection", "Visible in Reflection", true),
                boolean("tovraVisibleInRefraction", "Visible in Refraction", true),
                boolean("tovraVisibleToIndirect", "Visible to Indirect", true),
                boolean("tovraCastShadows", "Cast Shadows", true)}},
        {"mesh",
            {boolean("tovraExportTangents", "Export Tangents", false), message("tovraDisplacement", "Displacement"),
                message("tovraGrass", "Grass"), enumeration("tovraTerminator", "Terminator", "smooth"),
                enumeration("tovraNormals", "Normals", "smooth"),
                real("tovraSmoothAngle", "Smooth Angle", 40, 0, 180, 0, 180),
                enumeration("tovraSubdivScheme", "Scheme", "catmark"),
                uint("tovraSubdivMaxMemory", "Max. Memory", 128, 0, 4096, 0, 256),
                boolean("tovraSubdivTesselate", "Tesselate", false)}},
        {"polyPlane",
            {boolean("tovraRenderPerfect", "Render Perfect", false),
                boolean("tovraClipPlane", "Render as Clip Plane", false),
                boolean("tovraClipPlaneOpaque", "Opaque", false)}},
        {"polySphere", {boolean("tovraRenderPerfect", "Render Perfect", false)}},
        {"polyDisc", {boolean("tovraRenderPerfect", "Render Perfect", false)}},
        {"polyCylinder", {boolean("tovraRenderPerfect", "Render Perfect", false)}},
        {"polyCube",
            {boolean("tovraRenderPerfect", "Render Perfect", false),
                enumeration("tovraRounding", "Rounding", "relative"),
                real("tovraRadius", "Radius", 0, 0, 1e11, 0, 1)}},
        {"pointLight", {real("tovraMultiplier", "Multiplier", 1, 0, 1e11, 0, 10)}},
        {"spotLight",
            {real("tovraMultiplier", "Multiplier", 1, 0, 1e11, 0, 10),
                real("tovraRadius", "Radius", 0, 0, 1e6, 0, 100), enumeration("tovraOutput", "Output", "absolute"),
                message("tovraEmitter", "Emitter Override"), message("tovraIesLight", "IES Light")}},
        {"areaLight",
            {real("tovraMultiplier", "Multiplier", 1, 0, 1e11, 0, 10),
                enumeration("tovraShape", "Shape", "rectangle"), uint("tovraSides", "Sides", 4, 0, 1000, 2, 12),
                enumeration("tovraOutput", "Output", "absolute"), message("tovraEmitter", "Emitter Override")}},
        {"directionalLight",
            {real("tovraMultiplier", "Multiplier", 1, 0, 1e11, 0, 10), real("tovraSize", "Size", 1, 0, 1e6, 0, 10),
                enumeration("tovraOutput", "Output", "absolute")}},
    };
    return classes;
}

// Copies into std::string so that the standard algorithms can compare by text. An empty list gives
// an empty vector, which expectRow() rejects for both its uses: directly for message types, and
// for enums because the default id is then not found.
std::vector<std::string> texts(const ox::ds::Vector<ox::String>& list)
{
    std::vector<std::string> out;
    for (const ox::String& s : list)
        out.emplace_back(s.buf());
    return out;
}

// Equal within float precision (the host keeps reals as floats).
void expectReal(double actual, double expected, const char* what)
{
    // The relative part covers rounding to float: 522.45 may be off by about 0.00052, while floats
    // near it lie about 0.00006 apart. The fixed 1e-9 keeps a little room when 0 is expected,
    // where the relative part vanishes, and is still far below the smallest bound in the table,
    // 0.00001.
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-6 + 1e-9) << what;
}

// Checks what the kinds share first, then branches and returns as soon as the rest of the row has
// no meaning for its kind. An ASSERT in here leaves this function only, so the calling loop goes
// on to its next row.
void expectRow(const MObject& attribute, const Row& row)
{
    MFnAttribute fn(attribute);
    EXPECT_EQ(std::string(fn.name().asChar()), row.longName);
    EXPECT_EQ(std::string(fn.niceNameOverride().asChar()), row.niceName);
    EXPECT_EQ(fn.isArray(), row.kind == Kind::MessageArray);
    EXPECT_TRUE(fn.isConnectable());
    if (row.kind == Kind::Message || row.kind == Kind::MessageArray) {
        EXPECT_TRUE(attribute.hasFn(MFn::kMessageAttribute));
        // The accepted types are looked up by long name without the class, so tovraEmitter has one
        // list for both spotLight and areaLight.
        const std::vector<std::string> accepted = texts(concreteTypesOf(ox::String(row.longName)));
        EXPECT_FALSE(accepted.empty()) << "a message attribute names the types it accepts";
        for (const std::string& type : accepted)
            EXPECT_NE(nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(type.c_str())), nullptr)
                << "accepted type " << type << " is a node type of the plug-in";
        // A message attribute carries a connection and no value, so the checks of keyability,
        // default and range below do not apply to it.
        return;
    }
    // Inputs of a value: keyable, storable and writable.
    EXPECT_TRUE(fn.isKeyable());
    EXPECT_TRUE(fn.isStorable());
    EXPECT_TRUE(fn.isWritable());
    if (row.kind == Kind::Enum) {
        ASSERT_TRUE(attribute.hasFn(MFn::kTypedAttribute));
        MFnTypedAttribute typed(attribute);
        EXPECT_EQ(typed.attrType(), MFnData::kString) << "an enum holds its id as text";
        // The default of a typed attribute comes back as a data object, which MFnStringData has to
        // open before the text can be compared.
        MObject data;
        ASSERT_EQ(typed.getDefault(data), MS::kSuccess);
        EXPECT_EQ(std::string(MFnStringData(data).string().asChar()), row.defaultId);
        const std::vector<std::string> ids = texts(extensionEnumValues(ox::String(row.longName)));
        // Guards the row against the enum table: a default that is missing from the ids would be a
        // value the attribute does not offer.
        EXPECT_NE(std::find(ids.begin(), ids.end(), row.defaultId), ids.end()) << "the default is one of the ids";
        return;
    }
    ASSERT_TRUE(attribute.hasFn(MFn::kNumericAttribute));
    MFnNumericAttribute numeric(attribute);
    // A UInt row is expected as the host's signed kInt, so it is the minimum that rules out
    // negative numbers: 3 for tovraBlades, 0 for tovraSides and tovraSubdivMaxMemory.
    const MFnNumericData::Type expectedType = row.kind == Kind::Real ? MFnNumericData::kFloat
        : row.kind == Kind::UInt                                   ? MFnNumericData::kInt
                                                                   : MFnNumericData::kBoolean;
    EXPECT_EQ(numeric.unitType(), expectedType);
    // Starts at -1, which no row expects, so a getter that reports success without writing a value
    // fails the comparison instead of passing as 0.
    double value = -1;
    ASSERT_EQ(numeric.getDefault(value), MS::kSuccess);
    expectReal(value, row.value, "default");
    // boolean() leaves the four bounds at 0, which are no expectation, so they must not be
    // compared.
    if (row.kind == Kind::Bool)
        return;
    double min = -1, max = -1, softMin = -1, softMax = -1;
    ASSERT_EQ(numeric.getMin(min), MS::kSuccess);
    ASSERT_EQ(numeric.getMax(max), MS::kSuccess);
    ASSERT_EQ(numeric.getSoftMin(softMin), MS::kSuccess);
    ASSERT_EQ(numeric.getSoftMax(softMax), MS::kSuccess);
    expectReal(min, row.min, "min");
    expectReal(max, row.max, "max");
    expectReal(softMin, row.softMin, "soft min");
    expectReal(softMax, row.softMax, "soft max");
}

class ExtensionAttributes : public ::testing::Test {
protected:
    // Runs before each test, so when tests share a process extendMayaNodes() must also succeed
    // with the attributes already there, and must not add them twice: the order test lists a name
    // as often as it occurs. A skip or a failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "the stand-in host does not create attributes yet";
        // The host keeps extension attributes for its whole run, as Maya does.
        ASSERT_EQ(extendMayaNodes(), MS::kSuccess);
    }
};

TEST_F(ExtensionAttributes, EveryRowHasItsNameKindDefaultAndRanges)
{
    for (const ClassRows& c : expectedClasses()) {
        const MNodeClass nodeClass{MString(c.className)};
        ASSERT_EQ(nodeClass.typeName(), c.className);
        for (const Row& row : c.rows) {
            SCOPED_TRACE(std::string(c.className) + "." + row.longName);
            // A missing attribute ends the whole test, later classes included, since expectRow()
            // would have nothing to examine.
            ASSERT_TRUE(nodeClass.hasAttribute(MString(row.longName)));
            expectRow(nodeClass.attribute(MString(row.longName)), row);
        }
    }
}

TEST_F(ExtensionAttributes, EachClassGetsItsRowsInTableOrder)
{
    for (const ClassRows& c : expectedClasses()) {
        const MNodeClass nodeClass{MString(c.className)};
        std::vector<std::string> order;
        // Walks the class's attributes by index and keeps the names found in its rows, so
        // attributes of the host's own may lie between them without upsetting the comparison.
        for (unsigned int i = 0; i < nodeClass.attributeCount(); ++i) {
            // The std::string copies the text before the temporary MString behind asChar() is gone
            // at the end of the statement.
            const std::string name = MFnAttribute(nodeClass.attribute(i)).name().asChar();
            for (const Row& row : c.rows)
                if (name == row.longName)
                    order.push_back(name);
        }
        std::vector<std::string> expected;
        for (const Row& row : c.rows)
            expected.emplace_back(row.longName);
        EXPECT_EQ(order, expected) << c.className;
    }
}

TEST_F(ExtensionAttributes, EachClassHasOnlyTheRowsMeantForIt)
{
    // Every long name any class gets, checked against each class's own rows.
    std::vector<std::string> all;
    // Collects the union of the names, each once. Asking every class for all of them is what finds
    // a stray: tovraClipPlane, meant for polyPlane, must be absent from polySphere.
    for (const ClassRows& c : expectedClasses())
        for (const Row& row : c.rows)
            if (std::find(all.begin(), all.end(), row.longName) == all.end())
                all.emplace_back(row.longName);
    for (const ClassRows& c : expectedClasses()) {
        const MNodeClass nodeClass{MString(c.className)};
        std::vector<std::string> present;
        for (const std::string& name : all)
            if (nodeClass.hasAttribute(MString(name.c_str())))
                present.push_back(name);
        std::vector<std::string> expected;
        for (const Row& row : c.rows)
            expected.emplace_back(row.longName);
        // The two lists are gathered in different orders. For polyCube, present starts with
        // tovraRadius, since camera put that name into the union first, while the rows start with
        // tovraRenderPerfect. Sorting leaves just the membership to compare.
        std::sort(present.begin(), present.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(present, expected) << c.className;
    }
}

// The tables' own contents are checked in extension_tables_test.cpp; here
// every enum and message row of the classes must find its table entry.
TEST_F(ExtensionAttributes, EveryEnumAndMessageRowHasItsTableEntry)
{
    // Asks the lookup tables alone and reads no host attribute; Real, UInt and Bool rows have no
    // entry to find and pass through.
    for (const ClassRows& c : expectedClasses())
        for (const Row& row : c.rows) {
            const ox::String name(row.longName);
            if (row.kind == Kind::Enum) {
                // Ids and labels are asked for separately, so an enum that has one but lacks the
                // other fails on its own line.
                EXPECT_TRUE(hasExtensionEnumValues(name)) << row.longName;
                EXPECT_TRUE(hasExtensionEnumLabels(name)) << row.longName;
            }
            if (row.kind == Kind::Message || row.kind == Kind::MessageArray) {
                EXPECT_TRUE(hasConcreteTypes(name)) << row.longName;
            }
        }
}

} // namespace
} // namespace ox::tovra_maya
