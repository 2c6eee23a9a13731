// Attributes of tovraIesLight, a light whose distribution is read from a
// photometric (IES or EULUMDAT) file named by the path inputs.

#include "tovra_nodes/definitions/light_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Combines the shared light helpers with this light's own rotations, file name parts and
// multiplier, then adds the file name outputs and ties them to the inputs. The helpers register
// attributes on the class given as template argument, under names that the last loop looks up, so
// they must run before it.
MStatus tovraIesLight::initialize()
{
    using namespace light_attributes;
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    addModifiers<tovraIesLight>();
    static const char* const kRotations[][2] = {
        {"rotationZ", "Rotation Z"},
        {"rotationY", "Rotation Y"},
        {"rotationX", "Rotation X"},
    };
    // Each pair is long name and label, and the table's order Z, Y, X is the order of creation.
    // The slider covers half a turn either way; 270 degrees has to be typed, within the hard limit
    // of 360.
    for (const auto& rotation : kRotations)
        attribute(rotation[0]) =
            addRealAttribute(info, rotation[0], rotation[1], none, true, false, nullptr, 0, -360, 360, -180, 180);
    addColor<tovraIesLight>();
    addIntensity<tovraIesLight>();
    // Offers the emitter's full list, with ".ies" and ".ldt" among the choices, but starts at
    // ".kfa".
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".kfa",
        {".kfa", ".kfx", ".kfz", ".kfi", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx",
            ".exr", ".hdr", ".txt", ".yml", ".ies", ".ldt", ".ocio", "*"},
        {".kfa", ".kfx", ".kfz", ".kfi", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx",
            ".exr", ".hdr", ".txt", ".yml", ".ies", ".ldt", ".ocio", "*"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    // The photometric data's own energy wants a finer slider than the other lights' factor.
    attribute("multiplier") =
        addRealAttribute(info, "multiplier", "Multiplier", none, true, false, nullptr, 1, 0, 1000000000, 0, 2);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");

    addOutputAttributes<tovraIesLight>(kFileNameOutputs);

    // "color" and "intensity" come from the helpers above, so these strings must match the names
    // used there. The modifiers are left out.
    static const char* const kAffecting[] = {
        "rotationZ", "rotationY", "rotationX", "color", "intensity", "ext", "file", "multiplier", "dir",
    };
    // Reuses the table that created the outputs, so both steps cover the same names.
    for (const auto& output : kFileNameOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
