// Attributes of tovraSphere, the engine's exact sphere of a radius.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraSphere::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("radius") = addRealAttribute(
        info, "radius", "Radius", none, true, false, nullptr, 0.5, 0.00001, 100000000000.0, 0.00001, 10);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
