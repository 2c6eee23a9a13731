// Attributes of tovraGrid: lines of one colour over a background, their count
// and thickness per unit, the projection, space and transform, the UV input
// and the standard colour outputs.

#include <string_view>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraGrid::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("count") = addVec2Attribute(info, "count", "Count", none, true, false, nullptr, 4, 4);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.8, 0.8, 0.8);
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("thickness") = addVec2Attribute(info, "thickness", "Thickness", none, true, false, nullptr, 0.1, 0.1);
    attribute("background") =
        addColorAttribute(info, "background", "Background", none, true, false, nullptr, 0.2, 0.2, 0.2);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    addOutputAttributes<tovraGrid>(kTwoColourPatternOutputs);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    static const char* const kAffecting[] = {
        "count", "projection", "space", "color", "invert", "thickness", "background", "uvCoord"};
    for (const auto& output : kTwoColourPatternOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
