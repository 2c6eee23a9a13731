// Attributes of tovraTerrain, the older rectangle raised by a height map.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of a surface raised by a map: the map connection, the modifiers, the side
// lengths, two heights and the mode that reads them. It has no outputs and declares no
// dependencies.
MStatus tovraTerrain::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("map") = addMessageAttribute(info, "map", "Map", none, true, false, nullptr);
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    // Both heights may be negative, and each is limited on its own: nothing here keeps minHeight
    // below maxHeight, whose defaults are 0 and 0.01.
    attribute("minHeight") =
        addRealAttribute(info, "minHeight", "Min Height", none, true, false, nullptr, 0, -1000000, 1000000, 0, 1);
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("maxHeight") =
        addRealAttribute(info, "maxHeight", "Max Height", none, true, false, nullptr, 0.01, -1000000, 1000000, 0, 1);
    attribute("mode") = addEnumAttribute(
        info, "mode", "Mode", none, true, false, nullptr, "raw", {"raw", "minMax"}, {"Raw", "Min Max"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
