// Attributes of the colour dome, a sky of two colours, and of the image dome,
// a sky lit by an image file, whose overrides let other environments take
// over what the camera, reflections, refractions or the lighting see.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Sets up two sky node types, neither of which adds surface shader attributes. The colour dome is
// plain inputs and declares no outputs. The image dome adds a file, its mapping and a group of
// override connections, creates file name outputs, and declares which inputs dirty them. The group
// is filled by a callback that writes into the image dome's attribute table, so its children can
// be looked up like the other attributes.
MStatus tovraColorDome::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    // The hard limit is far above the soft one of 20000, so the slider stays usable around the
    // default of 13830. The image dome repeats these same numbers.
    attribute("luminance") =
        addRealAttribute(info, "luminance", "Luminance", none, true, false, nullptr, 13830, 0, 100000000000, 0, 20000);
    attribute("zenith") = addColorAttribute(info, "zenith", "Zenith", none, true, false, nullptr, 1, 1, 1);
    attribute("altitude") = addRealAttribute(info, "altitude", "Altitude", none, true, false, nullptr, 45, 0, 90, 0, 90);
    attribute("hemispherical") =
        addBoolAttribute(info, "hemispherical", "Hemispherical", none, true, false, nullptr, false);
    attribute("horizon") = addColorAttribute(info, "horizon", "Horizon", none, true, false, nullptr, 1, 1, 1);
    attribute("multiplier") =
        addRealAttribute(info, "multiplier", "Multiplier", none, true, false, nullptr, 1, 0, 100000000000, 0, 2);
    return MS::kSuccess;
}

namespace {

// Runs as the callback of the overrides compound and receives the compound still being built. It
// is a free function, so it has to name tovraImageDome to reach that type's table.
void initializeOverrides(MFnCompoundAttribute& overrides)
{
    // Each row is an attribute name and its label. The overrides_ prefix keeps the names distinct
    // on the node, where Maya wants attribute names to be unique even inside a compound.
    static const char* const kRoles[][2] = {
        {"overrides_illumination", "Illumination"},
        {"overrides_reflection", "Reflection"},
        {"overrides_background", "Background"},
        {"overrides_refraction", "Refraction"},
    };
    // Passing overrides.object() as the parent places the child in the compound, where top-level
    // attributes pass an empty MObject. Each child is a message attribute and only records which
    // node is connected.
    for (const auto& role : kRoles)
        tovraImageDome::attribute(role[0]) = addMessageAttribute(
            &tovraImageDome::nodeTypeInfo(), role[0], role[1], overrides.object(), true, false, nullptr);
}

} // namespace

MStatus tovraImageDome::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("luminance") =
        addRealAttribute(info, "luminance", "Luminance", none, true, false, nullptr, 13830, 0, 100000000000, 0, 20000);
    // The default is given as an id, so it has to match one of the three in the list and not a
    // label.
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "spherical", {"spherical", "cameraFit", "cameraStretch"}, {"Spherical", "Camera (Fit)", "Camera (Stretch)"});
    // A single compound, not an array: the second flag is false, unlike that of the stops in
    // tovraColorRamp.
    attribute("overrides") =
        addCompoundAttribute(info, "overrides", "Overrides", none, true, false, nullptr, initializeOverrides);
    attribute("multiplier") =
        addRealAttribute(info, "multiplier", "Multiplier", none, true, false, nullptr, 1, 0, 100000000000, 0, 2);
    // High-dynamic-range formats first: the dome's own list, not the path base's.
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".exr",
        {".exr", ".hdr", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", "*"},
        {".exr", ".hdr", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", "*"});
    // Both components start at 100, while offset below starts at 0, 0.
    attribute("scale") = addVec2Attribute(info, "scale", "Scale", none, true, false, nullptr, 100, 100);
    attribute("hemispherical") =
        addBoolAttribute(info, "hemispherical", "Hemispherical", none, true, false, nullptr, false);
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("offset") = addVec2Attribute(info, "offset", "Offset", none, true, false, nullptr, 0, 0);
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false, nullptr,
        "bilinear", {"none", "bilinear"}, {"None", "Bilinear"});
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    attribute("xform") = addRotationScaleAttributes(info, "xform", "Xform", none, true, false, nullptr);

    // Needed before the loops at the end, which look up these outputs by longName.
    addOutputAttributes<tovraImageDome>(kFileNameOutputs);

    // The attributes overrides and xform are not listed, so editing them dirties none of the file
    // name outputs.
    static const char* const kAffecting[] = {
        "luminance", "projection", "multiplier", "ext", "scale", "hemispherical", "file", "offset", "interpolation",
        "dir",
    };
    // Walks the table the outputs were created from, pairing each one with the ten inputs above.
    for (const auto& output : kFileNameOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
