// Attributes of tovraFlakes: a pattern of flakes that tilt the shading normal
// (density, size, variation, deviation, 2D or 3D), placed by projection,
// space and transform; the host previews it through outNormal.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Sets up the flakes node as a surface shader whose main output is a normal instead of a colour.
// Inputs and the two outputs are created first, then outNormal is handed to the surface shader
// helper, and the affects relations close the setup. Both outputs follow the pattern's inputs, but
// the viewport colour drives outNormal alone.
MStatus tovraFlakes::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // The slider stops at 0.5, half of the hard maximum 1, so stronger deviations have to be
    // typed.
    attribute("deviation") =
        addRealAttribute(info, "deviation", "Deviation", none, true, false, nullptr, 0.1, 0, 1, 0, 0.5);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("density") = addRealAttribute(info, "density", "Density", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    // The hard limits are wide and admit zero and negative sizes; the slider stays between 0.0001
    // and 1, around the default 0.25.
    attribute("size") =
        addRealAttribute(info, "size", "Size", none, true, false, nullptr, 0.25, -1e11, 1e11, 0.0001, 1);
    // The key has no blank while the label has one: code must use "3D", not "3 D".
    attribute("dimension") = addEnumAttribute(
        info, "dimension", "Dimension", none, true, false, nullptr, "3D", {"2D", "3D"}, {"2 D", "3 D"});
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    // Outputs pass false where inputs pass true as the first flag. The two are made by hand,
    // without an output table.
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);
    attribute("outNormal") = addVec3Attribute(info, "outNormal", "Out Normal", none, false, false, nullptr, 0, 0, 0);

    // Needs outNormal to exist already. An error is reported, and the relations below are still
    // declared.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outNormal"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The viewport colour previews the normal; the transform group moves the
    // lookup, which the engine applies.
    declareAffects(attribute("vpshader"), attribute("outNormal"), __LINE__);
    static const char* const kAffecting[] = {
        "deviation", "projection", "space", "density", "variation", "uvCoord", "size", "dimension"};
    // Eight inputs by two outputs give 16 relations, besides the one from vpshader. An input
    // missing from kAffecting would leave both outputs unchanged in Maya's cache when it is
    // edited.
    for (const char* output : {"outColor", "outNormal"})
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
