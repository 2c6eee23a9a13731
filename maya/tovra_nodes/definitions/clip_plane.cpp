// Attributes of tovraClipPlane, a plane that cuts away what lies behind it.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraClipPlane::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("opaque") = addBoolAttribute(info, "opaque", "Opaque", none, true, false, nullptr, false);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
