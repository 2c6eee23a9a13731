// Attributes of tovraTriplanar: three textures projected along the three axes
// and blended, placed by projection, space and transform, with the standard
// colour and vector outputs.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Out { Real, Color, Vec3 };

} // namespace

MStatus tovraTriplanar::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("yAxis") =
        addColorAttribute(info, "yAxis", "Y Axis", none, true, false, nullptr, 0.0452, 0.2122, 0.0452);
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("zAxis") =
        addColorAttribute(info, "zAxis", "Z Axis", none, true, false, nullptr, 0.0452, 0.0452, 0.2122);
    attribute("xAxis") =
        addColorAttribute(info, "xAxis", "X Axis", none, true, false, nullptr, 0.2122, 0.0452, 0.0452);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("blend") = addRealAttribute(info, "blend", "Blend", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    struct Output {
        Out kind;
        const char* longName;
        const char* niceName;
    };
    static const Output kOutputs[] = {
        {Out::Real, "outMax", "Out Max"},
        {Out::Real, "outR", "Out R"},
        {Out::Real, "outAverageInv", "Out Average Inv"},
        {Out::Color, "outColorInv", "Out Color Inv"},
        {Out::Real, "outA", "Out A"},
        {Out::Vec3, "outVector", "Out Vector"},
        {Out::Vec3, "outVectorInv", "Out Vector Inv"},
        {Out::Real, "outAverage", "Out Average"},
        {Out::Real, "outRInv", "Out R Inv"},
        {Out::Real, "outMin", "Out Min"},
        {Out::Real, "outAlpha", "Out Alpha"},
        {Out::Color, "outColor", "Out Color"},
        {Out::Real, "outB", "Out B"},
        {Out::Real, "outAInv", "Out A Inv"},
        {Out::Real, "outG", "Out G"},
        {Out::Real, "outAlphaInv", "Out Alpha Inv"},
        {Out::Real, "outGInv", "Out G Inv"},
        {Out::Real, "outBInv", "Out B Inv"},
    };
    for (const Output& o : kOutputs) {
        MObject& slot = attribute(o.longName);
        switch (o.kind) {
        case Out::Real:
            slot = addRealAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 1, 0, 1);
            break;
        case Out::Color:
            slot = addColorAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        case Out::Vec3:
            slot = addVec3Attribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        }
    }

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"projection", "yAxis", "space", "zAxis", "xAxis", "uvCoord", "blend"};
    for (const Output& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
