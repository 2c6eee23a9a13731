// Attributes of tovraColor, the plain colour texture: a colour with a
// per-instance variation, the UV input and the sixteen standard colour outputs.

#include <string_view>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraColor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);

    addOutputAttributes<tovraColor>(kColourSourceOutputs);

    // Output by output, each affected by the three inputs in creation order.
    for (const auto& output : kColourSourceOutputs)
        for (const char* input : {"color", "variation", "uvCoord"})
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
