// Attributes of tovraFileTexture, the image file texture: where the image lies
// (dir, file, ext), how it is read and mapped, and the standard colour, vector
// and file outputs with the image's resolution, aspect and colour space.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of the image texture, then its outputs from a table, and finally ties the two
// together so that Maya recomputes the outputs when an input changes. The output table drives both
// the creation and the affects loop, so an entry added there gets its relations without further
// code. Inputs have no such link: a new one must be created and also named in kAffecting.
MStatus tovraFileTexture::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // With no limits in the call, a colour takes just its three default components, here a dark
    // grey of 0.2 each.
    attribute("borderColor") =
        addColorAttribute(info, "borderColor", "Border Color", none, true, false, nullptr, 0.2, 0.2, 0.2);
    attribute("strictAlpha") = addBoolAttribute(info, "strictAlpha", "Strict Alpha", none, true, false, nullptr, true);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    // Unlike the other enums here, this one lists no choices in place: it passes the name of a
    // value list and the default "Auto".
    attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "fileTexture_colorSpace_enumValues", "Auto");
    // The range is signed and the default 0 lies in its middle; slider and hard limits are both -1
    // to 1, so typing reaches no further than dragging.
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    // Holds just image formats and "*", in the order the emitter's longer list has them. The
    // default is ".png", which must stay among the keys; each label repeats its key.
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"},
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"});
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false,
        nullptr, "none", {"none", "bilinear", "bicubic"}, {"None", "Bilinear", "Bicubic"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    // Here labels differ from keys, so position alone ties them: the seventh key "rotateRight"
    // shows as the seventh label, "Rotate 90° right". Inserting a key without its label would
    // shift the names of those after it.
    attribute("orientation") = addEnumAttribute(info, "orientation", "Orientation", none, true, false, nullptr,
        "normal",
        {"normal", "useExif", "flipHorizontal", "rotate180", "flipVertical", "transpose", "rotateRight",
            "transverse", "rotateLeft"},
        {"Normal", "Use EXIF value", "Flip horizontally", "Rotate 180\u00b0", "Flip vertically", "Transpose",
            "Rotate 90\u00b0 right", "Transverse", "Rotate 90\u00b0 left"});

    // The kind selects the attribute's type: Real for single channels and statistics, Vec2 for
    // outRes, String for the path parts and outColorSpace. The long name is also the key by which
    // the affects loop finds the attribute.
    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outRInv", "Out R Inv"},
        {OutputKind::Real, "outA", "Out A"},
        {OutputKind::Real, "outB", "Out B"},
        {OutputKind::String, "outExt", "Out Ext"},
        {OutputKind::Real, "outAInv", "Out A Inv"},
        {OutputKind::Real, "outG", "Out G"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
        {OutputKind::Real, "outAlpha", "Out Alpha"},
        {OutputKind::String, "outFile", "Out File"},
        {OutputKind::String, "outDir", "Out Dir"},
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outAspect", "Out Aspect"},
        {OutputKind::Vec3, "outVector", "Out Vector"},
        {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Real, "outMin", "Out Min"},
        {OutputKind::Vec2, "outRes", "Out Res"},
        {OutputKind::String, "outColorSpace", "Out Color Space"},
        {OutputKind::Vec3, "outVectorInv", "Out Vector Inv"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::String, "outPath", "Out Path"},
    };
    // Has to run before the loop below, which looks up each output by its long name.
    addOutputAttributes<tovraFileTexture>(kOutputs);

    // The transform group affects nothing: it moves the lookup, which the
    // engine applies, and leaves Maya's preview alone.
    static const char* const kAffecting[] = {"borderColor", "strictAlpha", "projection", "space", "invert",
        "colorSpace", "variation", "ext", "interpolation", "file", "uvCoord", "dir", "orientation"};
    // Thirteen inputs by 25 outputs give 325 relations. No output is singled out, so even invert
    // marks outFile and outRes dirty.
    for (const OutputAttribute& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
