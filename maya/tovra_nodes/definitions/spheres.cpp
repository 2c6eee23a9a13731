// Attributes of tovraSpheres, the older plane of strands. The creation order
// is the one its scene files were written with, not the engine's layout; the
// short nice names are the engine's labels under their headers.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of a strand generator: how many strands, their length, thickness and bend,
// and the size of the area they cover. It adds no outputs and declares no dependencies, so the
// calls do not rely on one another, but their order is the creation order and should be kept when
// attributes are added. Each result is stored in the slot of the same long name.
MStatus tovraSpheres::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // The upper limit of 4000000000 fits an unsigned 32-bit integer but not a signed one, which
    // ends at 2147483647; hence the unsigned kind here and for hairs.
    attribute("count") =
        addUIntAttribute(info, "count", "Count", none, true, false, nullptr, 1, 0, 4000000000, 0, 1000);
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("lengthMax") =
        addRealAttribute(info, "lengthMax", "Max", none, true, false, nullptr, 30, 0.001, 1000000, 1, 100);
    attribute("thicknessBase") =
        addRealAttribute(info, "thicknessBase", "Base", none, true, false, nullptr, 2, 0, 1000, 0, 10);
    attribute("inclinationBase") =
        addRealAttribute(info, "inclinationBase", "Inclination Base", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("hairs") =
        addUIntAttribute(info, "hairs", "Hairs", none, true, false, nullptr, 1000, 0, 4000000000, 0, 1000);
    // The lower limit lies just above zero, so neither side of the area can be set to exactly zero
    // or below; sizeY keeps the same range.
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("thicknessTip") =
        addRealAttribute(info, "thicknessTip", "Tip", none, true, false, nullptr, 0.1, 0, 1000, 0, 10);
    attribute("curveBegin") =
        addRealAttribute(info, "curveBegin", "Begin", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    attribute("curveDuration") =
        addRealAttribute(info, "curveDuration", "Duration", none, true, false, nullptr, 1, 0, 1, 0, 1);
    attribute("lengthDeviation") =
        addRealAttribute(info, "lengthDeviation", "Deviation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    attribute("type") = addEnumAttribute(
        info, "type", "Type", none, true, false, nullptr, "flat", {"flat", "round"}, {"Flat", "Round"});
    attribute("curveRotation") =
        addRealAttribute(info, "curveRotation", "Angle", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
