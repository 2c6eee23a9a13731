// Attributes of tovraNoise: a fractal noise (scale, octaves, lacunarity,
// persistence, amplitude, offset, range) placed by projection, space and
// transform, with the standard colour and vector outputs and its value.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraNoise::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("scale") =
        addRealAttribute(info, "scale", "Scale", none, true, false, nullptr, 0.25, 1e-11, 1e11, 0.0001, 1);
    attribute("octaves") = addUIntAttribute(info, "octaves", "Octaves", none, true, false, nullptr, 3, 1, 10, 1, 10);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("offset") = addRealAttribute(info, "offset", "Offset", none, true, false, nullptr, 0.5, -10, 10, 0, 1);
    attribute("lacunarity") =
        addRealAttribute(info, "lacunarity", "Lacunarity", none, true, false, nullptr, 2, 0, 1e11, 0, 10);
    attribute("range") = addRealAttribute(info, "range", "Range", none, true, false, nullptr, 0.5, -10, 10, 0, 1);
    attribute("amplitude") =
        addRealAttribute(info, "amplitude", "Amplitude", none, true, false, nullptr, 1, 0, 10, 0, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("persistence") =
        addRealAttribute(info, "persistence", "Persistence", none, true, false, nullptr, 1, 0, 1e11, 0, 1);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
        {OutputKind::Real, "outG", "Out G"},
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
        {OutputKind::Real, "outValue", "Out Value"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
    };
    addOutputAttributes<tovraNoise>(kOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Whole-number inputs (octaves) and the transform group dirty nothing.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {
        "scale", "projection", "space", "offset", "lacunarity", "range", "amplitude", "uvCoord", "persistence"};
    for (const OutputAttribute& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
