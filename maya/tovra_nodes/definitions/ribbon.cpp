// Attributes of tovraRibbon, the older procedural ribbon: it has no settings
// of its own beyond the modifiers every shape takes.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraRibbon::initialize()
{
    attribute("modifiers") =
        addMessageAttribute(&nodeTypeInfo(), "modifiers", "Modifiers", MObject(), true, true, nullptr);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
