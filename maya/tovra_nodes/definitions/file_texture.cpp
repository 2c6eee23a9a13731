// Attributes of tovraFileTexture, the image file texture: where the image lies
// (dir, file, ext), how it is read and mapped, and the standard colour, vector
// and file outputs with the image's resolution, aspect and colour space.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Out { Real, Color, Vec2, Vec3, String };

} // namespace

MStatus tovraFileTexture::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("borderColor") =
        addColorAttribute(info, "borderColor", "Border Color", none, true, false, nullptr, 0.2, 0.2, 0.2);
    attribute("strictAlpha") = addBoolAttribute(info, "strictAlpha", "Strict Alpha", none, true, false, nullptr, true);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "fileTexture_colorSpace_enumValues", "Auto");
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"},
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"});
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false,
        nullptr, "none", {"none", "bilinear", "bicubic"}, {"None", "Bilinear", "Bicubic"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    attribute("orientation") = addEnumAttribute(info, "orientation", "Orientation", none, true, false, nullptr,
        "normal",
        {"normal", "useExif", "flipHorizontal", "rotate180", "flipVertical", "transpose", "rotateRight",
            "transverse", "rotateLeft"},
        {"Normal", "Use EXIF value", "Flip horizontally", "Rotate 180\u00b0", "Flip vertically", "Transpose",
            "Rotate 90\u00b0 right", "Transverse", "Rotate 90\u00b0 left"});

    struct Output {
        Out kind;
        const char* longName;
        const char* niceName;
    };
    static const Output kOutputs[] = {
        {Out::Real, "outR", "Out R"},
        {Out::Real, "outGInv", "Out G Inv"},
        {Out::Real, "outRInv", "Out R Inv"},
        {Out::Real, "outA", "Out A"},
        {Out::Real, "outB", "Out B"},
        {Out::String, "outExt", "Out Ext"},
        {Out::Real, "outAInv", "Out A Inv"},
        {Out::Real, "outG", "Out G"},
        {Out::Real, "outAlphaInv", "Out Alpha Inv"},
        {Out::Real, "outBInv", "Out B Inv"},
        {Out::Color, "outColorInv", "Out Color Inv"},
        {Out::Real, "outAlpha", "Out Alpha"},
        {Out::String, "outFile", "Out File"},
        {Out::String, "outDir", "Out Dir"},
        {Out::Real, "outMax", "Out Max"},
        {Out::Real, "outAspect", "Out Aspect"},
        {Out::Vec3, "outVector", "Out Vector"},
        {Out::Real, "outAverage", "Out Average"},
        {Out::Real, "outMin", "Out Min"},
        {Out::Vec2, "outRes", "Out Res"},
        {Out::String, "outColorSpace", "Out Color Space"},
        {Out::Vec3, "outVectorInv", "Out Vector Inv"},
        {Out::Real, "outAverageInv", "Out Average Inv"},
        {Out::Color, "outColor", "Out Color"},
        {Out::String, "outPath", "Out Path"},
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
        case Out::String:
            slot = addStringAttribute(info, o.longName, o.niceName, none, false, false, nullptr, "");
            break;
        }
    }

    // The transform group affects nothing: it moves the lookup, which the
    // engine applies, and leaves Maya's preview alone.
    static const char* const kAffecting[] = {"borderColor", "strictAlpha", "projection", "space", "invert",
        "colorSpace", "variation", "ext", "interpolation", "file", "uvCoord", "dir", "orientation"};
    for (const Output& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
