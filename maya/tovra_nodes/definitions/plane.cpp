// Attributes of tovraPlane, a rectangle of two sizes.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Declares the plane's inputs only, with no outputs and so no affects pairs; modifiers is an array
// of message connections.
MStatus tovraPlane::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    // The minimum of 0.00001 keeps a size above zero; the slider stops at 10, though far larger
    // values can be typed.
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
