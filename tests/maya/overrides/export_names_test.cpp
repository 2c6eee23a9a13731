// The exporter's two name tables: host attribute renames and the outputs that
// feed an input over a message connection.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/exporter/plugs.h"
#include "tovra_nodes/overrides/export_names.h"

namespace {

using ox::tovra_maya::nodes::mayaAttributeRenameTable;
using ox::tovra_maya::nodes::messageOutputTable;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Copies each entry into strings the result owns, in the table's iteration order, so the rows can
// be looped over without holding on to the table's own buffers.
Rows rows(const ox::tovra_maya::nodes::NameTable& table)
{
    Rows out;
    for (const auto& entry : table)
        out.emplace_back(entry.key.buf(), entry.value.buf());
    return out;
}

TEST(ExportNameTables, HoldExactlyTheirEntries)
{
    const Rows renames = {{"lineColor", "color"}, {"fillerColor", "background"}};
    // Keys are unique but values are not: seven inputs, from color to transmittance, share
    // outColor, so a lookup works only from input to output.
    const Rows outputs = {{"uvCoord", "outUV"}, {"color", "outColor"}, {"color1", "outColor"},
        {"color2", "outColor"}, {"background", "outColor"}, {"reflectance", "outColor"},
        {"transmittance", "outColor"}, {"normal", "outNormal"}, {"roughness", "outAverage"},
        {"opacity", "outAlpha"}, {"thickness", "outThickness"}};
    // Equal sizes together with every expected key being found leave no room for an extra entry,
    // since the expected keys are all different. A new table entry therefore needs a row here too.
    EXPECT_EQ(mayaAttributeRenameTable().size(), renames.size());
    for (const auto& [from, to] : renames) {
        const ox::String* found = mayaAttributeRenameTable().find(ox::String(from.c_str()));
        // A missing name has to end the test here, because the next line dereferences the pointer.
        ASSERT_NE(found, nullptr) << from;
        EXPECT_EQ(std::string(found->buf()), to);
    }
    EXPECT_EQ(messageOutputTable().size(), outputs.size());
    for (const auto& [from, to] : outputs) {
        const ox::String* found = messageOutputTable().find(ox::String(from.c_str()));
        ASSERT_NE(found, nullptr) << from;
        EXPECT_EQ(std::string(found->buf()), to);
    }
}

TEST(ExportNameTables, ANameIsFoundOnlyInItsOwnTable)
{
    EXPECT_NE(mayaAttributeRenameTable().find(ox::String("lineColor")), nullptr);
    EXPECT_EQ(messageOutputTable().find(ox::String("lineColor")), nullptr);
    EXPECT_NE(messageOutputTable().find(ox::String("uvCoord")), nullptr);
    EXPECT_EQ(mayaAttributeRenameTable().find(ox::String("uvCoord")), nullptr);
    // outColor is a value in the output table and never a key, so finding it would mean the lookup
    // matched the wrong side.
    for (const char* neither : {"map", "outColor", "tovraColor", ""}) {
        EXPECT_EQ(mayaAttributeRenameTable().find(ox::String(neither)), nullptr) << neither;
        EXPECT_EQ(messageOutputTable().find(ox::String(neither)), nullptr) << neither;
    }
}

TEST(ExportNameTables, TheExporterReadsThem)
{
    // Compares addresses, so an equal copy of the table would fail.
    EXPECT_EQ(&ox::tovra_maya::inputNameMap(), &mayaAttributeRenameTable());
    // Each row must be present with the same output, but sizes are not compared because the
    // exporter's map may hold more.
    for (const auto& [input, output] : rows(messageOutputTable())) {
        const ox::String* used = ox::tovra_maya::messageOutputNames().find(ox::String(input.c_str()));
        ASSERT_NE(used, nullptr) << input;
        EXPECT_EQ(std::string(used->buf()), output);
    }
    // "map" is the exporter's own rule, outside the table.
    EXPECT_NE(ox::tovra_maya::messageOutputNames().find(ox::String("map")), nullptr);
}

} // namespace
