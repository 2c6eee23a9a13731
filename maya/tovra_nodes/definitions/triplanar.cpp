// Attributes of tovraTriplanar: three textures projected along the three axes
// and blended, placed by projection, space and transform, with the standard
// colour and vector outputs.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of a texture that combines three colours, one for each axis, then its outputs
// from a local table, the surface shader attributes on top of outColor, and last the dependencies.
// The table is read twice, once to create the outputs and once to link them, so both stay in step.
// Inputs have no such table: they are created one by one and named again in a separate list.
MStatus tovraTriplanar::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    // The strongest channel of each default tells the axes apart: red for x, green for y, blue for
    // z, each 0.2122 against 0.0452 in the other two. Creation order is y, z, x with space in
    // between.
    attribute("yAxis") =
        addColorAttribute(info, "yAxis", "Y Axis", none, true, false, nullptr, 0.0452, 0.2122, 0.0452);
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("zAxis") =
        addColorAttribute(info, "zAxis", "Z Axis", none, true, false, nullptr, 0.0452, 0.0452, 0.2122);
    attribute("xAxis") =
        addColorAttribute(info, "xAxis", "X Axis", none, true, false, nullptr, 0.2122, 0.0452, 0.0452);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    // Hard and slider limits are both 0 to 1, and the default sits at the lower end.
    attribute("blend") = addRealAttribute(info, "blend", "Blend", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
        {OutputKind::Real, "outA", "Out A"},
        {OutputKind::Vec3, "outVector", "Out Vector"},
        {OutputKind::Vec3, "outVectorInv", "Out Vector Inv"},
        {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Real, "outRInv", "Out R Inv"},
        {OutputKind::Real, "outMin", "Out Min"},
        {OutputKind::Real, "outAlpha", "Out Alpha"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::Real, "outB", "Out B"},
        {OutputKind::Real, "outAInv", "Out A Inv"},
        {OutputKind::Real, "outG", "Out G"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
    };
    // Fills the outColor slot that the next call needs, so it has to stay above it.
    addOutputAttributes<tovraTriplanar>(kOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // Seven inputs over 18 outputs give 126 links, plus the one from vpshader to outColor. The
    // names must match the long names used above, as they are the keys for finding the slots.
    static const char* const kAffecting[] = {"projection", "yAxis", "space", "zAxis", "xAxis", "uvCoord", "blend"};
    for (const OutputAttribute& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
