// Attributes of tovraBitmapTexture, the development-only texture of pixels held
// in the scene: the pixels' colour space, interpolation and border colour, the
// resolution inputs, and the standard colour, vector and resolution outputs.
// The pixel buffers themselves have no host attribute.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Out { Real, Color, Vec2, Vec3 };

} // namespace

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

    struct Output {
        Out kind;
        const char* longName;
        const char* niceName;
    };
    static const Output kOutputs[] = {
        {Out::Real, "outMax", "Out Max"},
        {Out::Real, "outAlpha", "Out Alpha"},
        {Out::Real, "outR", "Out R"},
        {Out::Real, "outAverage", "Out Average"},
        {Out::Color, "outColorInv", "Out Color Inv"},
        {Out::Color, "outColor", "Out Color"},
        {Out::Vec3, "outVector", "Out Vector"},
        {Out::Vec3, "outVectorInv", "Out Vector Inv"},
        {Out::Real, "outAverageInv", "Out Average Inv"},
        {Out::Real, "outRInv", "Out R Inv"},
        {Out::Real, "outMin", "Out Min"},
        {Out::Vec2, "outRes", "Out Res"},
        {Out::Real, "outA", "Out A"},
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
        case Out::Vec2: slot = addVec2Attribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0); break;
        case Out::Vec3:
            slot = addVec3Attribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        }
    }

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The whole-number resolution inputs dirty nothing, as such inputs do in
    // every texture type.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"borderColor", "colorSpace", "uvCoord", "interpolation"};
    for (const Output& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
