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
#include <string>
#include <vector>

#include "definitions/expected_attributes.h"
#include "support/host_support.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {
namespace {

using expected::ExpectedAttribute;
using expected::ExpectedEnum;
using expected::Kind;

struct TypeCase {
    const char* typeName;
    NodeTypeInfo& (*info)();
    MObject& (*attribute)(ox::String);
    MStatus (*initialize)();
    void* (*creator)();
    const std::vector<ExpectedAttribute>* rows;
    const std::vector<ExpectedEnum>* enums;
    SurfaceShaderOutputs* (*block)(); // null for types without the surface-shader interface
};

template <class T>
SurfaceShaderOutputs* blockOf()
{
    return &T::surfaceOutputs();
}

#define TYPE_CASE(Class, rows, enums, block) \
    TypeCase{#Class, &Class::nodeTypeInfo, &Class::attribute, &Class::initialize, &Class::creator, &rows, &enums, block}

const std::vector<TypeCase>& typeCases()
{
    static const std::vector<TypeCase> cases = {
        TYPE_CASE(tovraPbr, expected::kPbr, expected::kPbrEnums, &blockOf<tovraPbr>),
        TYPE_CASE(tovraUber, expected::kUber, expected::kUberEnums, &blockOf<tovraUber>),
        TYPE_CASE(tovraFileTexture, expected::kFileTexture, expected::kFileTextureEnums, nullptr),
        TYPE_CASE(tovraColor, expected::kColor, expected::kColorEnums, nullptr),
        TYPE_CASE(tovraSettings, expected::kSettings, expected::kSettingsEnums, nullptr),
        TYPE_CASE(tovraBeautyPass, expected::kBeautyPass, expected::kBeautyPassEnums, nullptr),
        TYPE_CASE(tovraCamera, expected::kCamera, expected::kCameraEnums, nullptr),
    };
    return cases;
}

void define(const TypeCase& c)
{
    test_support::defineOnce(c.typeName, c.info().typeId, c.creator, c.initialize);
}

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
        const NodeTypeEntry* pristine = findNodeTypeInfo(buildNodeTypeTable(), MString(c.typeName));
        ASSERT_NE(pristine, nullptr);
        EXPECT_TRUE(pristine->value.enumIds.empty()) << c.typeName;
    }
}

TEST(Definitions, EveryEnumAttributeOfTheTableHasItsEnumeration)
{
    // A cross-check of the expectation tables themselves: enum rows and enumeration lists agree.
    for (const TypeCase& c : typeCases()) {
        std::vector<std::string> enumRows;
        for (const ExpectedAttribute& row : *c.rows)
            if (row.kind == Kind::Enum || row.kind == Kind::IntEnum)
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
    switch (kind) {
    case Kind::Real: return MFnNumericData::kFloat;
    case Kind::Int:
    case Kind::UInt:
    case Kind::IntEnum: return MFnNumericData::kInt;
    case Kind::Bool: return MFnNumericData::kBoolean;
    case Kind::Vec2: return MFnNumericData::k2Float;
    case Kind::Vec3:
    case Kind::Color: return MFnNumericData::k3Float;
    default: return MFnNumericData::kInvalid;
    }
}

void checkFlags(const MObject& attr, const char* niceName, bool input, bool array, bool color, const std::string& where)
{
    MFnAttribute fn(attr);
    EXPECT_STREQ(fn.niceNameOverride().asChar(), niceName) << where;
    EXPECT_EQ(fn.isKeyable(), input) << where;
    EXPECT_EQ(fn.isStorable(), input) << where;
    EXPECT_EQ(fn.isWritable(), input) << where;
    EXPECT_EQ(fn.isReadable(), !input) << where;
    EXPECT_TRUE(fn.isConnectable()) << where;
    EXPECT_FALSE(fn.isHidden()) << where;
    EXPECT_TRUE(fn.isAffectsAppearance()) << where;
    EXPECT_EQ(fn.isUsedAsColor(), color) << where;
    EXPECT_EQ(fn.isArray(), array) << where;
    EXPECT_EQ(fn.isIndexMatters(), array) << where;
    EXPECT_EQ(fn.disconnectBehavior(), array ? MFnAttribute::kDelete : MFnAttribute::kReset) << where;
}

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

void checkNumber(const MObject& attr, const ExpectedAttribute& row, const std::string& where)
{
    MFnNumericAttribute fn(attr);
    EXPECT_EQ(fn.unitType(), numericType(row.kind)) << where;
    if (row.kind == Kind::Vec2) {
        double x = -1, y = -1;
        fn.getDefault(x, y);
        EXPECT_DOUBLE_EQ(x, row.value[0]) << where;
        EXPECT_DOUBLE_EQ(y, row.value[1]) << where;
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
    EXPECT_DOUBLE_EQ(min, row.range[0]) << where;
    EXPECT_DOUBLE_EQ(max, row.range[1]) << where;
    EXPECT_DOUBLE_EQ(softMin, row.range[2]) << where;
    EXPECT_DOUBLE_EQ(softMax, row.range[3]) << where;
}

void checkText(const MObject& attr, const ExpectedAttribute& row, const std::string& where)
{
    MFnTypedAttribute fn(attr);
    EXPECT_EQ(fn.attrType(), MFnData::kString) << where;
    MObject data;
    EXPECT_EQ(fn.getDefault(data), MS::kSuccess) << where;
    EXPECT_STREQ(MFnStringData(data).string().asChar(), row.text) << where;
}

void checkRow(const TypeCase& c, const ExpectedAttribute& row)
{
    const std::string where = std::string(c.typeName) + "." + row.longName;
    const MObject attr = c.attribute(ox::String(row.longName));
    ASSERT_FALSE(attr.isNull()) << where;
    MFnAttribute fn(attr);

    if (row.kind == Kind::Xform) {
        // The entry holds the Scale attribute; Position and Rotation exist on
        // the node class without an entry of their own.
        EXPECT_STREQ(fn.name().asChar(), (std::string(row.longName) + "Scale").c_str()) << where;
        MNodeClass nodeClass{MString(c.typeName)};
        const char* const parts[3] = {"Position", "Rotation", "Scale"};
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::string(row.longName) + parts[i];
            const MObject part = nodeClass.attribute(MString(name.c_str()));
            ASSERT_FALSE(part.isNull()) << name;
            ExpectedAttribute vec = {"", "", Kind::Vec3, true, {i == 2 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0},
                nullptr, {}, nullptr, false};
            checkNumber(part, vec, name);
            checkFlags(part, (std::string(row.niceName) + " " + parts[i]).c_str(), true, false, false, name);
            checkVectorChildren(part, {"X", "Y", "Z"}, name);
            if (i < 2) {
                EXPECT_TRUE(c.attribute(ox::String(name.c_str())).isNull()) << name;
            }
        }
        return;
    }

    EXPECT_STREQ(fn.name().asChar(), row.longName) << where;
    const std::string longName = row.longName;
    const char* shortName = longName == "uvCoord" ? "uv" : row.longName;
    EXPECT_STREQ(fn.shortName().asChar(), shortName) << where;
    checkFlags(attr, row.niceName, row.input, row.array, row.kind == Kind::Color, where);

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
    case Kind::Bool: checkNumber(attr, row, where); break;
    case Kind::Vec2:
        checkNumber(attr, row, where);
        checkVectorChildren(attr,
            ox::String(row.longName).contains(ox::String("uv"), true) ? std::vector<const char*>{"U", "V"}
                                                                      : std::vector<const char*>{"X", "Y"},
            where);
        break;
    case Kind::Vec3:
        checkNumber(attr, row, where);
        checkVectorChildren(attr, {"X", "Y", "Z"}, where);
        break;
    case Kind::Color: {
        checkNumber(attr, row, where);
        MFnNumericAttribute numeric(attr);
        const char* const channels[3] = {"R", "G", "B"};
        for (unsigned int i = 0; i < 3; ++i)
            checkFlags(numeric.child(i), channels[i], row.input, false, false, where + "." + channels[i]);
        break;
    }
    case Kind::String:
    case Kind::ColorSpace:
    case Kind::Enum: checkText(attr, row, where); break;
    case Kind::Message: EXPECT_TRUE(attr.hasFn(MFn::kMessageAttribute)) << where; break;
    case Kind::Compound: EXPECT_TRUE(attr.hasFn(MFn::kCompoundAttribute)) << where; break;
    case Kind::Xform: break;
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
            std::vector<std::string> want;
            for (const ExpectedAttribute& child : *c.rows)
                if (child.parent && std::string(child.parent) == row.longName)
                    want.emplace_back(child.longName);
            MFnCompoundAttribute compound(c.attribute(ox::String(row.longName)));
            std::vector<std::string> got;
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
        const SurfaceShaderOutputs& block = *c.block();
        EXPECT_TRUE(block.outColor == c.attribute(ox::String("outColor"))) << c.typeName;
        for (const MObject* o : {&block.normalCamera, &block.lightDataArray, &block.lightDirection,
                 &block.lightIntensity, &block.lightAmbient, &block.lightDiffuse, &block.lightSpecular,
                 &block.lightShadowFraction, &block.preShadowIntensity, &block.lightBlindData, &block.outColorR,
                 &block.outColorG, &block.outColorB})
            EXPECT_FALSE(o->isNull()) << c.typeName;
    }
}

} // namespace
} // namespace ox::tovra_maya::nodes
