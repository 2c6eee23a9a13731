// Attributes of tovraColor, the plain colour texture: a colour with a
// per-instance variation, the UV input and the sixteen standard colour outputs.

#include <string_view>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraColor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);

    static const char* const kOutputs[][2] = {
        {"outMax", "Out Max"},
        {"outR", "Out R"},
        {"outAverage", "Out Average"},
        {"outColorInv", "Out Color Inv"},
        {"outColor", "Out Color"},
        {"outAverageInv", "Out Average Inv"},
        {"outRInv", "Out R Inv"},
        {"outMin", "Out Min"},
        {"outAlpha", "Out Alpha"},
        {"outA", "Out A"},
        {"outB", "Out B"},
        {"outAInv", "Out A Inv"},
        {"outG", "Out G"},
        {"outAlphaInv", "Out Alpha Inv"},
        {"outGInv", "Out G Inv"},
        {"outBInv", "Out B Inv"},
    };
    for (const auto& output : kOutputs) {
        const std::string_view name(output[0]);
        attribute(output[0]) = (name == "outColor" || name == "outColorInv")
            ? addColorAttribute(info, output[0], output[1], none, false, false, nullptr, 0, 0, 0)
            : addRealAttribute(info, output[0], output[1], none, false, false, nullptr, 0, 0, 1, 0, 1);
    }

    // Output by output, each affected by the three inputs in creation order.
    for (const auto& output : kOutputs)
        for (const char* input : {"color", "variation", "uvCoord"})
            declareAffects(attribute(input), attribute(output[0]), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
