// Attributes of tovraPolygon, a regular polygon of a radius and a number of
// sides.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraPolygon::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("radius") = addRealAttribute(
        info, "radius", "Radius", none, true, false, nullptr, 0.5, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("sides") = addUIntAttribute(info, "sides", "Sides", none, true, false, nullptr, 4, 2, 10000, 2, 12);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
