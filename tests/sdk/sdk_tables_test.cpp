// The SDK's process-wide tables: type names of the definition format, markers,
// icons and constants.

#include <gtest/gtest.h>

#include <ox/data_type.h>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>

#include "defs/sdk_tables.h"

namespace {

using namespace ox::tovra_sdk::impl;
using ox::i32;
using ox::String;
using ox::tovra_sdk::AttrType;

// Looks names up in the shared tables and compares the results with enumerators, fixed numbers and
// fixed texts. The cases sample each type table, the sizes guard the names not sampled, and a pass
// over the vector table checks its entries against the data type names. The last tests cover
// single constants and the icon lookup.
i32 code(AttrType t) { return static_cast<i32>(t); }
i32 code(ox::DataType t) { return static_cast<i32>(t); }

TEST(SdkTablesTest, TypeNamesMapToTheirCodes)
{
    struct Case {
        const ox::ds::HashMap<String, i32>& map;
        const char* name;
        i32 code;
    };
    // The plain numbers pin a code itself, whereas the cases with an enumerator follow the enum.
    // Lookup depends on the case of the letters and on the table: "float" is known to the scalar
    // table but reads as 0 in the value table.
    const Case cases[] = {
        {valueTypeNames(), "null", code(AttrType::Null)},
        {valueTypeNames(), "real", code(AttrType::Real)},
        {valueTypeNames(), "node", 15},
        {valueTypeNames(), "string", 14},
        {valueTypeNames(), "object", code(AttrType::Object)},
        {scalarBufferTypeNames(), "float", code(ox::DataType::Float)},
        {scalarBufferTypeNames(), "char", 2},
        {scalarBufferTypeNames(), "double", 11},
        {vectorBufferTypeNames(), "vec2f", 13},
        {vectorBufferTypeNames(), "vec2u", 16},
        {vectorBufferTypeNames(), "rgb8", 35},
        {vectorBufferTypeNames(), "rgba8", 38},
        {vectorBufferTypeNames(), "mat3i", 41},
        {vectorBufferTypeNames(), "mat4i", 44},
        {vectorBufferTypeNames(), "hsld", 57},
        // Absent names read as 0.
        {valueTypeNames(), "Real", 0},
        {valueTypeNames(), "float", 0},
        {scalarBufferTypeNames(), "vec3f", 0},
        {vectorBufferTypeNames(), "quati", 0},
        {vectorBufferTypeNames(), "mat3u", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeCode(c.map, c.name), c.code) << c.name;

    // The sizes reveal a name that was added or dropped without being among the cases above.
    EXPECT_EQ(valueTypeNames().size(), 19u);
    EXPECT_EQ(scalarBufferTypeNames().size(), 10u);
    EXPECT_EQ(vectorBufferTypeNames().size(), 36u);
}

// Checks in the reverse direction, from code to name: 13 has to be the DataType whose name in
// lower case is "vec2f".
TEST(SdkTablesTest, VectorBufferCodesMatchTheirDataTypes)
{
    // Every vector element name is the lower-case spelling of its DataType.
    vectorBufferTypeNames().forEach([](const String& name, const i32& value) {
        const String typeName = ox::dataTypeName(static_cast<ox::DataType>(value));
        EXPECT_EQ(typeName.toLower(true), name) << name.buf();
    });
}

TEST(SdkTablesTest, MarkersNameAndConstants)
{
    EXPECT_EQ(undoAddMarker(), String("$undo_add$"));
    EXPECT_EQ(undoRemoveMarker(), String("$undo_remove$"));
    EXPECT_EQ(redoAddMarker(), String("$redo_add$"));
    EXPECT_EQ(redoRemoveMarker(), String("$redo_remove$"));
    EXPECT_EQ(coreDefsName(), String("tovra_nodes.knd"));
    EXPECT_EQ(sdkVersion().toString(true), String("24.6.0.0"));

    const ox::math::ObbT<double>& box = emptyObb();
    // The first 16 numbers are a 4 x 4 identity matrix, whose diagonal lies at 0, 5, 10 and 15,
    // the multiples of 5. The three after it are zero.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(box.data()[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
    for (int i = 16; i < 19; ++i)
        EXPECT_EQ(box.data()[i], 0.0) << i;
}

TEST(SdkTablesTest, IconsFallBackToTheDefault)
{
    const String svg = defaultSvgIcon();
    EXPECT_TRUE(svg.startsWith("<?xml", false));
    EXPECT_TRUE(svg.contains("width=\"288\"", false));
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 288.00 288.00\"", false));
    EXPECT_TRUE(svg.contains("#B6B6B6", false));
    // A name without a built-in icon is empty through both entry points.
    EXPECT_TRUE(findSvg("noSuchIcon").isEmpty());
    // The public handle has to give the same answer as the internal function.
    EXPECT_TRUE(ox::tovra_sdk::Scene::findSvg("noSuchIcon").isEmpty());
}

} // namespace
