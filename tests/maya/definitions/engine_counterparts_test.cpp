// Every attribute of a checked node type stands for an input or output of the
// type's engine definition (its own or a base's), with the direction and the
// kind its definition gives, unless it is one of the host-only names: a type's
// table and the engine's definitions must not drift apart, or the exporter
// would write values no node reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <maya/MFnAttribute.h>
#include <maya/MNodeClass.h>

#include <tovra_sdk/handles.h>

#include "definitions/definition_rows.h"
#include "definitions/type_cases.h"
#include "support/host_support.h"

namespace ox::tovra_maya::nodes {
namespace {

using expected::ExpectedAttribute;
using expected::Kind;
using tovra_sdk::AttrType;

tovra_sdk::Scene& definitions()
{
    return expected::engineDefinitions();
}

// Whether the case lists the row's kind as departing from the engine's.
bool ownKind(const TypeCase& c, const ExpectedAttribute& row)
{
    for (const char* name : c.ownKinds)
        if (std::string(name) == row.longName)
            return true;
    return false;
}

bool kindMatches(const ExpectedAttribute& row, AttrType type)
{
    switch (row.kind) {
    case Kind::Real:
    case Kind::RealEnum: return type == AttrType::Real;
    case Kind::Int: return type == AttrType::Int;
    // An int enumeration holds the engine's signed or unsigned number.
    case Kind::IntEnum: return type == AttrType::Int || type == AttrType::UInt;
    case Kind::UInt: return type == AttrType::UInt;
    case Kind::Bool: return type == AttrType::Bool;
    case Kind::Color: return type == AttrType::Rgba;
    case Kind::Vec2: return type == (row.array ? AttrType::Array : AttrType::Vec2);
    case Kind::Vec3: return type == AttrType::Vec3;
    case Kind::Vec4: return type == AttrType::Vec4;
    case Kind::String:
    case Kind::Enum:
    case Kind::ColorSpace: return type == AttrType::String;
    // An array of messages is the engine's list of node links.
    case Kind::Message: return type == (row.array ? AttrType::Array : AttrType::Node);
    case Kind::Xform: return type == AttrType::Mat4;
    // A rotation and scale without position stands for a 3x3 matrix, or a 4x4 one.
    case Kind::RotationScale: return type == AttrType::Mat3 || type == AttrType::Mat4;
    case Kind::Compound: return type == (row.array ? AttrType::Array : AttrType::Object);
    }
    return false;
}

bool isHostOnly(const TypeCase& c, const ExpectedAttribute& row)
{
    const std::string name = row.longName;
    if (name == "vpshader" || (name == "outColor" && c.block))
        return true;
    for (const char* hostOnly : c.hostOnly)
        if (name == hostOnly)
            return true;
    return false;
}

// The engine path of a row: a compound child "group_field" is the field
// "field" of the object input "group".
std::string enginePath(const ExpectedAttribute& row)
{
    if (!row.parent)
        return row.longName;
    const std::string parent = row.parent;
    std::string field = row.longName;
    if (field.compare(0, parent.size() + 1, parent + "_") == 0)
        field = field.substr(parent.size() + 1);
    return parent + "." + field;
}

TEST(DefinitionsAgainstEngine, EveryAttributeHasItsEngineCounterpart)
{
    for (const TypeCase& c : typeCases()) {
        const char* engineType = c.info().engineTypeName.asChar();
        tovra_sdk::Node def = definitions().findDef(engineType);
        ASSERT_TRUE(def) << c.typeName << ": no engine definition \"" << engineType << "\"";
        for (const ExpectedAttribute& row : *c.rows) {
            if (isHostOnly(c, row))
                continue;
            const std::string where = std::string(c.typeName) + "." + row.longName;
            const ox::String path(enginePath(row).c_str());
            if (row.input) {
                tovra_sdk::Input input = def.findInput(path);
                if (!input && row.parent) {
                    // A field of an object array is declared on the array's element.
                    const std::string element = std::string(row.parent) + "[0]." +
                        enginePath(row).substr(std::string(row.parent).size() + 1);
                    input = def.parseInputPath(ox::String(element.c_str()));
                }
                ASSERT_TRUE(input) << where << ": no input \"" << path.buf() << "\" in \"" << engineType << "\"";
                EXPECT_TRUE(ownKind(c, row) || kindMatches(row, input.type()))
                    << where << ": engine type " << input.typeString().buf();
            } else {
                tovra_sdk::Output output = def.findOutput(path);
                ASSERT_TRUE(output) << where << ": no output \"" << path.buf() << "\" in \"" << engineType << "\"";
                EXPECT_TRUE(ownKind(c, row) || kindMatches(row, output.type()))
                    << where << ": engine type " << output.typeString().buf();
            }
        }
    }
}

// The host-only lists name only attributes the tables have, so that a list
// cannot hide a name the table lost.
TEST(DefinitionsAgainstEngine, HostOnlyNamesAreRowsOfTheirTable)
{
    for (const TypeCase& c : typeCases())
        for (const char* name : c.hostOnly) {
            bool found = false;
            for (const ExpectedAttribute& row : *c.rows)
                found = found || std::string(row.longName) == name;
            EXPECT_TRUE(found) << c.typeName << "." << name;
        }
}

bool listed(const TypeCase& c, const std::string& name)
{
    for (const char* n : c.creationOrder)
        if (name == n)
            return true;
    for (const char* n : c.engineOnly)
        if (name == n)
            return true;
    return false;
}

// The other way round for the types whose rows come from the definitions:
// every input and output of the engine type has its attribute, but for the
// ones no host attribute stands for (the node's name, the material's preview
// buffer, a smart node's internal node, array and buffer outputs and objects
// without fields).
TEST(DefinitionsAgainstEngine, EveryEngineInputOfAMaterialHasItsAttribute)
{
    for (const TypeCase& c : typeCases()) {
        if (c.creationOrder.empty())
            continue;
        tovra_sdk::Node def = definitions().findDef(c.info().engineTypeName.asChar());
        ASSERT_TRUE(def) << c.typeName;
        for (const tovra_sdk::Input& input : def.inputs()) {
            const std::string name = input.name().buf();
            if (name == "name" || name == "preview")
                continue;
            // Inputs holding buffers (per-strand counts, point lists) get no
            // host attribute.
            if (input.isBuffer())
                continue;
            if (input.type() == AttrType::Object) {
                if (input.inputCount() == 0)
                    continue;
                for (const tovra_sdk::Input& field : input.inputs())
                    EXPECT_TRUE(listed(c, name + "_" + field.name().buf())) << c.typeName << "." << name << "."
                                                                             << field.name().buf();
            }
            EXPECT_TRUE(listed(c, name)) << c.typeName << "." << name;
        }
        for (const tovra_sdk::Output& output : def.outputs()) {
            const std::string name = output.name().buf();
            if (name == "outNode" || output.type() == AttrType::Array || output.type() == AttrType::Buffer)
                continue;
            EXPECT_TRUE(listed(c, name)) << c.typeName << "." << name;
        }
    }
}

// The host lists a type's attributes in the order they were made; the rows
// (compound children in their compound's place) keep that order.
TEST(DefinitionsAgainstEngine, MaterialAttributesAreMadeInTheirOrder)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "the stand-in host does not create attributes yet";
    for (const TypeCase& c : typeCases()) {
        if (c.creationOrder.empty())
            continue;
        test_support::defineOnce(c.typeName, c.info().typeId, c.creator, c.initialize);
        std::vector<std::string> want;
        for (const ExpectedAttribute& row : *c.rows)
            want.push_back(row.kind == Kind::Xform || row.kind == Kind::RotationScale
                    ? std::string(row.longName) + "Scale"
                    : row.longName);
        MNodeClass nodeClass{MString(c.typeName)};
        std::vector<std::string> got;
        for (unsigned int i = 0; i < nodeClass.attributeCount(); ++i) {
            const std::string name = MFnAttribute(nodeClass.attribute(i)).name().asChar();
            if (std::find(want.begin(), want.end(), name) != want.end())
                got.push_back(name);
        }
        EXPECT_EQ(got, want) << c.typeName;
    }
}

} // namespace
} // namespace ox::tovra_maya::nodes
