// Attributes of tovraThicknessMap: a texture value turned into a thickness in
// micrometres between the thickness for black and for white, placed by
// projection, space and transform, with the standard colour outputs and the
// thickness.

#include <string_view>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of the thickness texture, then its outputs from a local table, then the
// surface shader attributes that build on outColor, and finally the dependencies between them. The
// same table serves creation and dependencies, so an output added there is handled by both. The
// steps cannot be swapped, since the later ones read slots the earlier ones fill.
MStatus tovraThicknessMap::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // A real attribute and not a message, so it carries a number of its own when no texture is
    // connected.
    attribute("map") = addRealAttribute(info, "map", "Map", none, true, false, nullptr, 0, 0, 10000, 0, 1000);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    // Default limits are 1000 for max and 0 for min, each free within 0 to 10000. No order between
    // the two is enforced here, so min may be set above max.
    attribute("max") = addRealAttribute(info, "max", "Max", none, true, false, nullptr, 1000, 0, 10000, 0, 1000);
    attribute("min") = addRealAttribute(info, "min", "Min", none, true, false, nullptr, 0, 0, 10000, 0, 1000);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    // Table order is creation order. Of the 17 rows only outThickness is particular to this node.
    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
        {OutputKind::Real, "outA", "Out A"},
        {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Real, "outRInv", "Out R Inv"},
        {OutputKind::Real, "outThickness", "Out Thickness"},
        {OutputKind::Real, "outAlpha", "Out Alpha"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::Real, "outB", "Out B"},
        {OutputKind::Real, "outMin", "Out Min"},
        {OutputKind::Real, "outG", "Out G"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
        {OutputKind::Real, "outAInv", "Out A Inv"},
    };
    addOutputAttributes<tovraThicknessMap>(kOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // Six inputs over 17 outputs give 102 links, besides the one from vpshader. A new input that
    // changes the result has to be named here as well as created above, or a change to it leaves
    // the outputs as they were.
    static const char* const kAffecting[] = {"map", "projection", "space", "max", "min", "uvCoord"};
    for (const auto& output : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
