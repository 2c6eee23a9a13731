// Attributes of tovraSmoothNormals, the older modifier that recomputes the
// normals of the geometry it is attached to.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraSmoothNormals::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("modifies") = addStringAttribute(info, "modifies", "Modifies", none, true, false, nullptr, "normals");
    attribute("mode") = addEnumAttribute(info, "mode", "Mode", none, true, false, nullptr, "angleAndAreaWeighted",
        {"flat", "average", "angleWeighted", "areaWeighted", "angleAndAreaWeighted"},
        {"Flat", "Average", "Weighted (angle)", "Weighted (area)", "Weighted (angle + area)"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
