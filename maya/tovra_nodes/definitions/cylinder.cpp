// Attributes of tovraCylinder, a cylinder of a radius and a height.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Declares two dimensions and an array of modifier connections, with no outputs and so no
// dependencies to declare.
MStatus tovraCylinder::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    // The lower limit of 0.00001 keeps the radius above zero. With the default 0.5 the cylinder is
    // 1 across, equal to its default height.
    attribute("radius") = addRealAttribute(
        info, "radius", "Radius", none, true, false, nullptr, 0.5, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("height") = addRealAttribute(
        info, "height", "Height", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
