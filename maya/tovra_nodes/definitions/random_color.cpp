// Attributes of tovraRandomColor, a random colour per object: no parameter of
// its own, the UV input and the standard colour outputs.

#include <string_view>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraRandomColor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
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

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    for (const auto& output : kOutputs)
        declareAffects(attribute("uvCoord"), attribute(output[0]), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
