// Attributes of tovraBitmapTexture, the development-only texture of pixels held
// in the scene: the pixels' colour space, interpolation and border colour, the
// resolution inputs, and the standard colour, vector and resolution outputs.
// The pixel buffers themselves have no host attribute.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraBitmapTexture::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("borderColor") =
        addColorAttribute(info, "borderColor", "Border Color", none, true, false, nullptr, 0, 0, 0);
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "fileTexture_colorSpace_enumValues", "Auto");
    attribute("xRes") = addUIntAttribute(info, "xRes", "X Res", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("yRes") = addUIntAttribute(info, "yRes", "Y Res", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false,
        nullptr, "none", {"none", "bilinear", "bicubic"}, {"None", "Bilinear", "Bicubic"});

    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outAlpha", "Out Alpha"},
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::Vec3, "outVector", "Out Vector"},
        {OutputKind::Vec3, "outVectorInv", "Out Vector Inv"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Real, "outRInv", "Out R Inv"},
        {OutputKind::Real, "outMin", "Out Min"},
        {OutputKind::Vec2, "outRes", "Out Res"},
        {OutputKind::Real, "outA", "Out A"},
        {OutputKind::Real, "outB", "Out B"},
        {OutputKind::Real, "outAInv", "Out A Inv"},
        {OutputKind::Real, "outG", "Out G"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
    };
    addOutputAttributes<tovraBitmapTexture>(kOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The whole-number resolution inputs dirty nothing, as such inputs do in
    // every texture type.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"borderColor", "colorSpace", "uvCoord", "interpolation"};
    for (const OutputAttribute& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
