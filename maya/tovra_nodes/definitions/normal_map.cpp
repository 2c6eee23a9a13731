// Attributes of tovraNormalMap: a normal map from an image (where it lies, how
// it is read and mapped), its map input and strength, how the image encodes
// the normal (flipped red or green, full-range blue), and the normal input
// that chains another map's outNormal; the normal outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraNormalMap::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("borderColor") =
        addColorAttribute(info, "borderColor", "Border Color", none, true, false, nullptr, 0.5, 0.5, 1);
    attribute("map") = addVec3Attribute(info, "map", "Map", none, true, false, nullptr, 0, 0, 0);
    attribute("strictAlpha") = addBoolAttribute(info, "strictAlpha", "Strict Alpha", none, true, false, nullptr, true);
    attribute("strength") =
        addRealAttribute(info, "strength", "Strength", none, true, false, nullptr, 1, -10, 10, -1, 1);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("fullRangeBlue") =
        addBoolAttribute(info, "fullRangeBlue", "Full-range B", none, true, false, nullptr, false);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("orientation") = addEnumAttribute(info, "orientation", "Orientation", none, true, false, nullptr,
        "normal",
        {"normal", "useExif", "flipHorizontal", "rotate180", "flipVertical", "transpose", "rotateRight",
            "transverse", "rotateLeft"},
        {"Normal", "Use EXIF value", "Flip horizontally", "Rotate 180\u00b0", "Flip vertically", "Transpose",
            "Rotate 90\u00b0 right", "Transverse", "Rotate 90\u00b0 left"});
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "fileTexture_colorSpace_enumValues", "Auto");
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("flipGreen") = addBoolAttribute(info, "flipGreen", "Flip G", none, true, false, nullptr, false);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"},
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"});
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false,
        nullptr, "none", {"none", "bilinear", "bicubic"}, {"None", "Bilinear", "Bicubic"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("flipRed") = addBoolAttribute(info, "flipRed", "Flip R", none, true, false, nullptr, false);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);
    attribute("outNormal") = addVec3Attribute(info, "outNormal", "Out Normal", none, false, false, nullptr, 0, 0, 0);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    static const char* const kAffecting[] = {"borderColor", "map", "strictAlpha", "strength", "projection",
        "fullRangeBlue", "normal", "orientation", "invert", "colorSpace", "space", "variation", "flipGreen", "ext",
        "interpolation", "file", "uvCoord", "flipRed", "dir"};
    for (const char* output : {"outColor", "outNormal"})
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
