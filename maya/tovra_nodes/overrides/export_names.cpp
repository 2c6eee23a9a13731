// The exporter's two name tables (see export_names.h).

#include "tovra_nodes/overrides/export_names.h"

#include <initializer_list>
#include <utility>

namespace ox::tovra_maya::nodes {

namespace {

// Fills the hash maps behind the two accessors: each accessor passes its literal rows to makeTable
// once, keeps the result in a function-local static, and returns a reference to it that stays
// valid until the program exits.
NameTable makeTable(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    NameTable table;
    for (const auto& [from, to] : rows)
        table.set(ox::String(from), ox::String(to));
    return table;
}

} // namespace

const NameTable& mayaAttributeRenameTable()
{
    static const NameTable table = makeTable({
        {"lineColor", "color"},
        {"fillerColor", "background"},
    });
    return table;
}

const NameTable& messageOutputTable()
{
    // Keyed by the engine input, so several inputs may share one output: color1 and color2 both
    // give outColor, while roughness gives outAverage.
    static const NameTable table = makeTable({
        {"uvCoord", "outUV"},
        {"color", "outColor"},
        {"color1", "outColor"},
        {"color2", "outColor"},
        {"background", "outColor"},
        {"reflectance", "outColor"},
        {"transmittance", "outColor"},
        {"normal", "outNormal"},
        {"roughness", "outAverage"},
        {"opacity", "outAlpha"},
        {"thickness", "outThickness"},
    });
    return table;
}

} // namespace ox::tovra_maya::nodes
