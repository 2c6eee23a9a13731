// Attributes of tovraScatter, the older modifier that scatters copies of a
// geometry over the surface it is attached to.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraScatter::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("geometry") = addMessageAttribute(info, "geometry", "Geometry", none, true, false, nullptr);
    attribute("modifies") = addStringAttribute(info, "modifies", "Modifies", none, true, false, nullptr, "");
    // The engine bounds the seed nowhere; unbounded inputs get 0..1.
    attribute("seed") = addUIntAttribute(info, "seed", "Seed", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("vertical") = addBoolAttribute(info, "vertical", "Vertical", none, true, false, nullptr, false);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
