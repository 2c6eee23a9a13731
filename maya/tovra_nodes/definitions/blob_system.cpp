// Attributes of tovraBlobSystem, the older system of blobs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraBlobSystem::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // The count's exclusive lower bound 0 becomes the minimum 1.
    attribute("numBlobs") =
        addUIntAttribute(info, "numBlobs", "Num Blobs", none, true, false, nullptr, 10, 1, 100000000000, 1, 100);
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
