// Attributes of tovraAreaLight, a flat emitter of a chosen outline and size
// centred on its transform's origin.

#include "tovra_nodes/definitions/light_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraAreaLight::initialize()
{
    using namespace light_attributes;
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    addModifiers<tovraAreaLight>();
    addColor<tovraAreaLight>();
    // The definition's exclusive 0 becomes the smallest admitted size.
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000, 0.00001, 10);
    attribute("falloff") = addEnumAttribute(info, "falloff", "Falloff", none, true, false, nullptr, "quadratic",
        {"quadratic", "linear", "constant"}, {"Quadratic", "Linear", "Constant"});
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000, 0.00001, 10);
    attribute("shape") = addEnumAttribute(info, "shape", "Shape", none, true, false, nullptr, "rectangle",
        {"rectangle", "disk", "polygon"}, {"Rectangle", "Disk", "Polygon"});
    addIntensity<tovraAreaLight>();
    addMultiplier<tovraAreaLight>();
    addOutput<tovraAreaLight>();
    attribute("sides") = addUIntAttribute(info, "sides", "Sides", none, true, false, nullptr, 4, 0, 10000, 2, 12);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
