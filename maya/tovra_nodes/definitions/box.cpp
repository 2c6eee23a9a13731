// Attributes of tovraBox, a box of three sizes with optionally rounded edges.
// Like every procedural shape it takes geometry modifiers through modifiers.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraBox::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("topFace") = addEnumAttribute(info, "topFace", "Top Face", none, true, false, nullptr, "on",
        {"on", "off", "roundingOnly"}, {"On", "Off", "Rounding Only"});
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("rounding") = addEnumAttribute(info, "rounding", "Rounding", none, true, false, nullptr, "relative",
        {"relative", "absolute"}, {"Relative", "Absolute"});
    // The sizes' exclusive lower bound 0 becomes the smallest admitted length.
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("sizeZ") =
        addRealAttribute(info, "sizeZ", "Size Z", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("radius") =
        addRealAttribute(info, "radius", "Radius", none, true, false, nullptr, 0, 0, 100000000000.0, 0, 1);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
