// The attribute definitions of the node types built so far, each checked as a
// table: names, kinds, defaults, ranges, flags and children row by row, the
// enumerations recorded in the registry (and not in the builder's record),
// and the surface-shader block of the material types.

#include <gtest/gtest.h>

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "definitions/type_cases.h"
#include "support/host_support.h"

namespace ox::tovra_maya::nodes {
namespace {

using expected::ExpectedAttribute;
using expected::ExpectedEnum;
using expected::Kind;

// Defines the case's type through its own creator and initialize functions. Tests that look at the
// registry or at attributes call this first for each case, so none relies on another test having
// run.
void define(const TypeCase& c)
{
    test_support::defineOnce(c.typeName, c.info().typeId, c.creator, c.initialize);
}

// Both overloads turn a list into std::string values so that EXPECT_EQ compares contents.
// Comparing const char* elements directly would compare addresses.
std::vector<std::string> texts(const ox::StringVector& list)
{
    std::vector<std::string> out;
    for (const ox::String& s : list)
        out.emplace_back(s.buf());
    return out;
}

std::vector<std::string> texts(const std::vector<const char*>& list)
{
    return {list.begin(), list.end()};
}

TEST(Definitions, EnumerationsAreRecordedInTheRegistryOnly)
{
    for (const TypeCase& c : typeCases()) {
        define(c);
        const NodeTypeEntry* entry = findNodeTypeInfo(nodeTypeTable(), MString(c.typeName));
        // Ends the whole test, not just this case, because the next line dereferences entry.
        ASSERT_NE(entry, nullptr) << c.typeName;
        const NodeTypeInfo& record = entry->value;
        for (const ExpectedEnum& e : *c.enums) {
            const ox::String key(e.longName);
            const ox::StringVector* ids = record.enumIds.find(key);
            const ox::StringVector* labels = record.enumLabels.find(key);
            ASSERT_NE(ids, nullptr) << c.typeName << "." << e.longName;
            ASSERT_NE(labels, nullptr) << c.typeName << "." << e.longName;
            EXPECT_EQ(texts(*ids), texts(e.ids)) << c.typeName << "." << e.longName;
            EXPECT_EQ(texts(*labels), texts(e.labels)) << c.typeName << "." << e.longName;
        }
        // Every enumeration of the type is one of the table's, and nothing else is recorded.
        EXPECT_EQ(record.enumIds.size(), c.enums->size()) << c.typeName;
        EXPECT_EQ(record.enumLabels.size(), c.enums->size()) << c.typeName;
        // The builder's record and the pristine table stay empty.
        EXPECT_TRUE(c.info().enumIds.empty()) << c.typeName;
        EXPECT_TRUE(c.info().enumLabels.empty()) << c.typeName;
        // Looks at the table from buildNodeTypeTable as well as the one from nodeTypeTable above:
        // what a type records while being defined must reach only the latter.
        const NodeTypeEntry* pristine = findNodeTypeInfo(buildNodeTypeTable(), MString(c.typeName));
        ASSERT_NE(pristine, nullptr);
        EXPECT_TRUE(pristine->value.enumIds.empty()) << c.typeName;
    }
}

TEST(Definitions, EveryEnumAttributeOfTheTableHasItsEnumeration)
{
    // A cross-check of the expectation tables themselves: enum rows and enumeration lists agree.
    for (const TypeCase& c : typeCases()) {
        // Names are collected in sorted lists and not in sets, so an enumeration listed twice
        // shows up as a difference. Rows b, a and lists a, b agree; rows a, b and lists a, a, b do
        // not.
        std::vector<std::string> enumRows;
        for (const ExpectedAttribute& row : *c.rows)
            if (row.kind == Kind::Enum || row.kind == Kind::IntEnum || row.kind == Kind::RealEnum)
                enumRows.emplace_back(row.longName);
        std::vector<std::string> enumLists;
        for (const ExpectedEnum& e : *c.enums) {
            enumLists.emplace_back(e.longName);
            EXPECT_EQ(e.ids.size(), e.labels.size()) << c.typeName << "." << e.longName;
        }
        std::sort(enumRows.begin(), enumRows.end());
        std::sort(enumLists.begin(), enumLists.end());
        EXPECT_EQ(enumRows, enumLists) << c.typeName;
    }
}

// ---- against the host's attributes --------------------------------------------------

MFnNumericData::Type numericType(Kind kind)
{
    // Gives the host's storage type for each kind. Unsigned values and integer enumerations are
    // held as kInt, a colour has the same three floats as a vec3 and is told apart by its
    // used-as-colour flag, and Vec4 alone is held in doubles. Kinds that are not numeric yield
    // kInvalid.
    switch (kind) {
    case Kind::Real:
    case Kind::RealEnum: return MFnNumericData::kFloat;
    case Kind::Int:
    case Kind::UInt:
    case Kind::IntEnum: return MFnNumericData::kInt;
    case Kind::Bool: return MFnNumericData::kBoolean;
    case Kind::Vec2: return MFnNumericData::k2Float;
    case Kind::Vec3:
    case Kind::Color: return MFnNumericData::k3Float;
    case Kind::Vec4: return MFnNumericData::k4Double;
    default: return MFnNumericData::kInvalid;
    }
}

// Inputs are expected to be keyable, storable and writable but not readable, and outputs the
// reverse, so the one input argument settles all four flags. Whole attributes, the parts of a
// transform and the channels of a colour are all checked here.
void checkFlags(const MObject& attr, const char* niceName, bool input, bool array, bool color, const std::string& where)
{
    MFnAttribute fn(attr);
    EXPECT_STREQ(fn.niceNameOverride().asChar(), niceName) << where;
    EXPECT_EQ(fn.isKeyable(), input) << where;
    EXPECT_EQ(fn.isStorable(), input) << where;
    EXPECT_EQ(fn.isWritable(), input) << where;
    EXPECT_EQ(fn.isReadable(), !input) << where;
    EXPECT_TRUE(fn.isConnectable()) << where;
    // The one hidden attribute is the filter size the host's own UV filter shows.
    EXPECT_EQ(fn.isHidden(), std::string(niceName) == "Uv Filter Size") << where;
    EXPECT_TRUE(fn.isAffectsAppearance()) << where;
    EXPECT_EQ(fn.isUsedAsColor(), color) << where;
    EXPECT_EQ(fn.isArray(), array) << where;
    if (array) {
        EXPECT_TRUE(fn.isIndexMatters()) << where;
    }
    // Disconnecting removes the element of an array attribute, while a single attribute goes back
    // to its default.
    EXPECT_EQ(fn.disconnectBehavior(), array ? MFnAttribute::kDelete : MFnAttribute::kReset) << where;
}

// Vector components are expected to be hidden and closed to connections, so only the vector as a
// whole can be linked. Colour channels go through checkFlags instead, which expects them to be
// connectable. The number of names sets how many children are looked at.
void checkVectorChildren(const MObject& attr, const std::vector<const char*>& names, const std::string& where)
{
    MFnNumericAttribute fn(attr);
    for (unsigned int i = 0; i < names.size(); ++i) {
        MFnAttribute child(fn.child(i));
        EXPECT_STREQ(child.niceNameOverride().asChar(), names[i]) << where << " child " << i;
        EXPECT_FALSE(child.isConnectable()) << where << " child " << i;
        EXPECT_TRUE(child.isHidden()) << where << " child " << i;
    }
}

// row.value must hold one number per component: two, three or four for vectors and colours, one
// otherwise. row.range is either empty or holds four numbers.
void checkNumber(const MObject& attr, const ExpectedAttribute& row, const std::string& where)
{
    MFnNumericAttribute fn(attr);
    EXPECT_EQ(fn.unitType(), numericType(row.kind)) << where;
    if (row.kind == Kind::Vec2) {
        // If getDefault wrote nothing, these starting values would be compared with the table and
        // give the failure away unless the table holds the same numbers.
        double x = -1, y = -1;
        fn.getDefault(x, y);
        // Held in single precision, as a vec3's components are.
        EXPECT_FLOAT_EQ(float(x), float(row.value[0])) << where;
        EXPECT_FLOAT_EQ(float(y), float(row.value[1])) << where;
    } else if (row.kind == Kind::Vec4) {
        double x = -1, y = -1, z = -1, w = -1;
        fn.getDefault(x, y, z, w);
        // Vec4 is stored in doubles, so its components are compared without being narrowed to
        // float first.
        EXPECT_DOUBLE_EQ(x, row.value[0]) << where;
        EXPECT_DOUBLE_EQ(y, row.value[1]) << where;
        EXPECT_DOUBLE_EQ(z, row.value[2]) << where;
        EXPECT_DOUBLE_EQ(w, row.value[3]) << where;
    } else if (row.kind == Kind::Vec3 || row.kind == Kind::Color) {
        double x = -1, y = -1, z = -1;
        fn.getDefault(x, y, z);
        EXPECT_FLOAT_EQ(float(x), float(row.value[0])) << where;
        EXPECT_FLOAT_EQ(float(y), float(row.value[1])) << where;
        EXPECT_FLOAT_EQ(float(z), float(row.value[2])) << where;
    } else {
        double value = -12345;
        fn.getDefault(value);
        // Int and uint outputs start at 0 whatever their definition passes.
        const double want = (!row.input && row.kind != Kind::Real && row.kind != Kind::Bool) ? 0.0 : row.value[0];
        EXPECT_FLOAT_EQ(float(value), float(want)) << where;
    }
    // Without a range the host attribute must have no limits at all. Outputs take this path even
    // if their row lists a range. The return is needed because the code below indexes row.range.
    if (row.range.empty() || !row.input) {
        EXPECT_FALSE(fn.hasMin()) << where;
        EXPECT_FALSE(fn.hasMax()) << where;
        EXPECT_FALSE(fn.hasSoftMin()) << where;
        EXPECT_FALSE(fn.hasSoftMax()) << where;
        return;
    }
    double min = 0, max = 0, softMin = 0, softMax = 0;
    EXPECT_TRUE(fn.hasMin() && fn.hasMax() && fn.hasSoftMin() && fn.hasSoftMax()) << where;
    fn.getMin(min);
    fn.getMax(max);
    fn.getSoftMin(softMin);
    fn.getSoftMax(softMax);
    // Compared as doubles, so a limit such as the 0.00001 that replaces an exclusive lower bound
    // of 0 must not come back rounded to single precision.
    EXPECT_DOUBLE_EQ(min, row.range[0]) << where;
    EXPECT_DOUBLE_EQ(max, row.range[1]) << where;
    EXPECT_DOUBLE_EQ(softMin, row.range[2]) << where;
    EXPECT_DOUBLE_EQ(softMax, row.range[3]) << where;
}

// String enumerations and colour spaces are checked here too, as the host holds both as plain
// strings. EXPECT_STREQ tells null from empty, so such a row needs a text, if only an empty one.
void checkText(const MObject& attr, const ExpectedAttribute& row, const std::string& where)
{
    MFnTypedAttribute fn(attr);
    EXPECT_EQ(fn.attrType(), MFnData::kString) << where;
    MObject data;
    EXPECT_EQ(fn.getDefault(data), MS::kSuccess) << where;
    EXPECT_STREQ(MFnStringData(data).string().asChar(), row.text) << where;
}

// Whether a long name holds the letters, in any letter case (the rule that
// names a vector's children U, V, W).
bool holdsLetters(const std::string& name, const std::string& letters)
{
    // Only the name is lowered, so letters must be given in lower case. They must also stand
    // together: "bumpUVW" holds "uvw", but "uScaleV" does not hold "uv".
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return lower.find(letters) != std::string::npos;
}

// The ASSERT macros return from this function alone, so a missing attribute ends the check of its
// own row and the caller goes on to the next.
void checkRow(const TypeCase& c, const ExpectedAttribute& row)
{
    const std::string where = std::string(c.typeName) + "." + row.longName;
    const MObject attr = c.attribute(ox::String(row.longName));
    ASSERT_FALSE(attr.isNull()) << where;
    MFnAttribute fn(attr);

    if (row.kind == Kind::Xform || row.kind == Kind::RotationScale) {
        // The entry holds the Scale attribute; Position and Rotation exist on
        // the node class without an entry of their own.
        EXPECT_STREQ(fn.name().asChar(), (std::string(row.longName) + "Scale").c_str()) << where;
        // The parts are looked up on the node class by name, since c.attribute gives only the
        // Scale. A row "place" of kind Xform stands for "placePosition", "placeRotation" and
        // "placeScale".
        MNodeClass nodeClass{MString(c.typeName)};
        const std::vector<const char*> parts = row.kind == Kind::Xform
            ? std::vector<const char*>{"Position", "Rotation", "Scale"}
            : std::vector<const char*>{"Rotation", "Scale"};
        for (const char* part : parts) {
            const bool scale = std::string(part) == "Scale";
            const std::string name = std::string(row.longName) + part;
            const MObject attr = nodeClass.attribute(MString(name.c_str()));
            ASSERT_FALSE(attr.isNull()) << name;
            // The vector factory sets no default on an output: its Scale starts at 0.
            const double v = scale && row.input ? 1.0 : 0.0;
            // A nameless row that carries just the kind and the default into checkNumber; its
            // empty range demands that the part has no limits.
            ExpectedAttribute vec = {"", "", Kind::Vec3, true, {v, v, v}, nullptr, {}, nullptr, false};
            checkNumber(attr, vec, name);
            checkFlags(attr, (std::string(row.niceName) + " " + part).c_str(), row.input, false, false, name);
            checkVectorChildren(attr, {"X", "Y", "Z"}, name);
            if (!scale) {
                EXPECT_TRUE(c.attribute(ox::String(name.c_str())).isNull()) << name;
            }
        }
        // A rotation and scale come from a 3x3 matrix, which holds no translation, so the class
        // must not have a Position attribute for it.
        if (row.kind == Kind::RotationScale) {
            EXPECT_TRUE(nodeClass.attribute(MString((std::string(row.longName) + "Position").c_str())).isNull())
                << where;
        }
        return;
    }

    EXPECT_STREQ(fn.name().asChar(), row.longName) << where;
    const std::string longName = row.longName;
    // Short names equal long names except for these two, which follow the short names of Maya's
    // own 2D texture nodes.
    const char* shortName = longName == "uvCoord" ? "uv" : longName == "uvFilterSize" ? "fs" : row.longName;
    EXPECT_STREQ(fn.shortName().asChar(), shortName) << where;
    checkFlags(attr, row.niceName, row.input, row.array, row.kind == Kind::Color, where);

    // A top-level attribute has a null parent. For a child, the parent must be the same object the
    // type holds for the compound, not just one of the same name.
    const MObject parent = fn.parent();
    if (row.parent) {
        EXPECT_TRUE(parent == c.attribute(ox::String(row.parent))) << where;
    } else {
        EXPECT_TRUE(parent.isNull()) << where;
    }

    switch (row.kind) {
    case Kind::Real:
    case Kind::Int:
    case Kind::UInt:
    case Kind::IntEnum:
    case Kind::RealEnum:
    case Kind::Bool: checkNumber(attr, row, where); break;
    case Kind::Vec2:
        checkNumber(attr, row, where);
        checkVectorChildren(attr, holdsLetters(longName, "uv") ? std::vector<const char*>{"U", "V"}
                                                               : std::vector<const char*>{"X", "Y"},
            where);
        break;
    case Kind::Vec3:
        checkNumber(attr, row, where);
        // All three letters are needed here: a vec3 whose name holds only "uv" still gets the
        // children X, Y and Z.
        checkVectorChildren(attr, holdsLetters(longName, "uvw") ? std::vector<const char*>{"U", "V", "W"}
                                                                : std::vector<const char*>{"X", "Y", "Z"},
            where);
        break;
    case Kind::Vec4:
        checkNumber(attr, row, where);
        checkVectorChildren(attr, {"X", "Y", "Z", "W"}, where);
        break;
    case Kind::Color: {
        checkNumber(attr, row, where);
        MFnNumericAttribute numeric(attr);
        const char* const channels[3] = {"R", "G", "B"};
        // The channels share the direction of their colour but are single numbers, so
        // used-as-colour is expected to be false on them and true on the whole.
        for (unsigned int i = 0; i < 3; ++i)
            checkFlags(numeric.child(i), channels[i], row.input, false, false, where + "." + channels[i]);
        break;
    }
    case Kind::String:
    case Kind::ColorSpace:
    case Kind::Enum: checkText(attr, row, where); break;
    case Kind::Message: EXPECT_TRUE(attr.hasFn(MFn::kMessageAttribute)) << where; break;
    case Kind::Compound: EXPECT_TRUE(attr.hasFn(MFn::kCompoundAttribute)) << where; break;
    case Kind::Xform:
    case Kind::RotationScale: break;
    }
}

TEST(Definitions, AttributesMatchTheirTablesRowByRow)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "the stand-in host does not create attributes yet";
    for (const TypeCase& c : typeCases()) {
        define(c);
        for (const ExpectedAttribute& row : *c.rows)
            checkRow(c, row);
        // Children belong to their compound, in table order.
        for (const ExpectedAttribute& row : *c.rows) {
            if (row.kind != Kind::Compound)
                continue;
            // Gathered in table order and compared by order as well as by name. A Real child
            // "a_size" followed by an Xform child "a_place" gives a_size, a_placePosition,
            // a_placeRotation, a_placeScale.
            std::vector<std::string> want;
            for (const ExpectedAttribute& child : *c.rows)
                if (child.parent && std::string(child.parent) == row.longName) {
                    // A transform child is its position, rotation and scale.
                    if (child.kind == Kind::Xform)
                        for (const char* part : {"Position", "Rotation", "Scale"})
                            want.push_back(std::string(child.longName) + part);
                    else
                        want.emplace_back(child.longName);
                }
            MFnCompoundAttribute compound(c.attribute(ox::String(row.longName)));
            std::vector<std::string> got;
            // Lists all children the compound has, so one that the table does not know makes the
            // comparison fail as well.
            for (unsigned int i = 0; i < compound.numChildren(); ++i)
                got.emplace_back(MFnAttribute(compound.child(i)).name().asChar());
            EXPECT_EQ(got, want) << c.typeName << "." << row.longName;
        }
    }
}

TEST(Definitions, SurfaceShaderBlockIsFilledAroundTheOwnOutColor)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "the stand-in host does not create attributes yet";
    for (const TypeCase& c : typeCases()) {
        define(c);
        // The interface's attributes are the block's, not the table's.
        for (const char* name : {"normalCamera", "lightDataArray", "lightDirection", "lightIntensity"})
            EXPECT_TRUE(c.attribute(ox::String(name)).isNull()) << c.typeName << "." << name;
        if (!c.block)
            continue;
        // Read only after define, because the block is filled while the type is being initialised.
        const SurfaceShaderOutputs& block = *c.block();
        // The block must refer to the type's own output attribute, not to a second one of its own.
        // The remaining members need only exist.
        EXPECT_TRUE(block.outColor == c.attribute(ox::String(c.blockOutput))) << c.typeName;
        for (const MObject* o : {&block.normalCamera, &block.lightDataArray, &block.lightDirection,
                 &block.lightIntensity, &block.lightAmbient, &block.lightDiffuse, &block.lightSpecular,
                 &block.lightShadowFraction, &block.preShadowIntensity, &block.lightBlindData, &block.outColorR,
                 &block.outColorG, &block.outColorB})
            EXPECT_FALSE(o->isNull()) << c.typeName;
    }
}

// The dependency rule: vpshader affects only the block's output; then output
// by output, every input of kind real, bool, colour, vec2, vec3, string, enum
// or colour space (compound children included where the type's family says
// so) affects it; int, uint, message, vec4, xform and compound inputs affect
// nothing. A type whose Part lists its pairs apart from the rule gives them.
// Surface shaders declare the 19 pairs of the standard interface first, while
// their block is filled.
std::vector<std::pair<std::string, std::string>> expectedAffects(const TypeCase& c)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The result is compared element by element, so the order of these sources is part of the
    // expectation, lightIntensityB before lightIntensityG included.
    if (c.block)
        for (const char* source : {"lightIntensityR", "lightIntensityB", "lightIntensityG", "lightIntensity",
                 "normalCameraX", "normalCameraY", "normalCameraZ", "normalCamera", "lightDirectionX",
                 "lightDirectionY", "lightDirectionZ", "lightDirection", "lightAmbient", "lightSpecular",
                 "lightDiffuse", "lightShadowFraction", "preShadowIntensity", "lightBlindData", "lightDataArray"})
            out.emplace_back(source, c.blockOutput);
    // The case's own pairs replace the whole rule below, vpshader included, but still follow the
    // block's pairs added above.
    if (c.pairs) {
        for (const auto& [input, output] : *c.pairs)
            out.emplace_back(input, output);
        return out;
    }
    bool hasViewportShader = false;
    std::vector<std::string> affecting;
    std::vector<std::string> outputs;
    for (const ExpectedAttribute& row : *c.rows) {
        const std::string name = row.longName;
        if (!row.input) {
            // A transform output takes part through its Scale attribute.
            outputs.push_back(row.kind == Kind::Xform || row.kind == Kind::RotationScale ? name + "Scale" : name);
            continue;
        }
        if (name == "vpshader") {
            // Kept out of affecting, since as a colour input it would otherwise be paired with
            // each output and not with the block's output alone.
            hasViewportShader = true;
            continue;
        }
        // Children are recognised by their parent column and dropped whatever their kind. The
        // compound itself takes no part either way, as its kind falls to the default below.
        if (row.parent && !c.childrenAffect)
            continue;
        switch (row.kind) {
        case Kind::Real:
        case Kind::Bool:
        case Kind::Color:
        case Kind::Vec2:
        case Kind::Vec3:
        case Kind::String:
        case Kind::Enum:
        case Kind::ColorSpace: affecting.push_back(name); break;
        default: break;
        }
    }
    if (hasViewportShader)
        out.emplace_back("vpshader", c.blockOutput);
    // Outputs form the outer loop: inputs x, y and outputs p, q give (x, p), (y, p), (x, q), (y,
    // q). With no affecting inputs an output gets no pair.
    for (const std::string& output : outputs)
        for (const std::string& input : affecting)
            out.emplace_back(input, output);
    return out;
}

TEST(Definitions, InputsAffectOutputsByTheRule)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "the stand-in host does not create attributes yet";
    for (const TypeCase& c : typeCases()) {
        define(c);
        const auto declared = tovra_host::attributeAffects(c.typeName);
        EXPECT_EQ(declared, expectedAffects(c)) << c.typeName;
        // c.affects leaves out the block's 19 pairs: with 12 there, a surface shader must declare
        // 31. The expected list is derived from the rows, so this separate count can also reveal a
        // row lost from the table.
        EXPECT_EQ(declared.size(), c.affects + (c.block ? 19 : 0)) << c.typeName;
    }
}

} // namespace
} // namespace ox::tovra_maya::nodes
