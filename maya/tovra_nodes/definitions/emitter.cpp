// Attributes of tovraEmitter, the material that makes its surfaces give off
// light: an energy in a chosen unit, its colour and falloff, how it takes part
// in the lighting, and the input file path it inherits from the path nodes.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Builds the emitter material's attribute set and then wires it into Maya's dependency graph. Each
// helper's result is stored under the attribute's long name through attribute(), and later steps
// find it again by that name. The order matters: inputs and outputs come first, then the surface
// shader attributes, which take the finished outColor, and last the affects relations, which need
// both ends to exist.
MStatus tovraEmitter::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    // A null parent puts an attribute at the top level of the node; a child of a compound would
    // pass the compound's object here.
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("projector") = addMessageAttribute(info, "projector", "Projector", none, true, false, nullptr);
    attribute("efficacy") =
        addRealAttribute(info, "efficacy", "Efficacy", none, true, false, nullptr, 198.217, 0.001, 683, 0.001, 683);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 1, 1, 1);
    // The numbers run default, hard minimum and maximum, slider minimum and maximum. Energy starts
    // at 1000 and its slider covers 0 to 5000, while a typed value may go up to 1000000000.
    attribute("energy") =
        addRealAttribute(info, "energy", "Energy", none, true, false, nullptr, 1000, 0, 1000000000, 0, 5000);
    attribute("caustics") = addMessageAttribute(info, "caustics", "Caustics", none, true, false, nullptr);
    attribute("falloff") = addEnumAttribute(info, "falloff", "Falloff", none, true, false, nullptr, "quadratic",
        {"quadratic", "linear", "constant"}, {"Quadratic", "Linear", "Constant"});
    attribute("diffuse") = addRealAttribute(info, "diffuse", "Diffuse", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".kfa",
        {".kfa", ".kfx", ".kfz", ".kfi", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx",
            ".exr", ".hdr", ".txt", ".yml", ".ies", ".ldt", ".ocio", "*"},
        {".kfa", ".kfx", ".kfz", ".kfi", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx",
            ".exr", ".hdr", ".txt", ".yml", ".ies", ".ldt", ".ocio", "*"});
    attribute("specular") =
        addRealAttribute(info, "specular", "Specular", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("radius") = addMessageAttribute(info, "radius", "Radius", none, true, false, nullptr);
    // Keys and labels pair by position, so both lists must keep the same length and order: "watts"
    // is fifth in the first, "Watt (W)" fifth in the second. The default is given as a key, not as
    // an index or label.
    attribute("unit") = addEnumAttribute(info, "unit", "Unit", none, true, false, nullptr, "lumen",
        {"lumen", "lux", "candela", "luminance", "watts", "exitance", "intensity", "radiance", "source"},
        {"Lumen (lm)", "Lux (lm/m\u00b2)", "Candela (lm/sr)", "Luminance - Nit (lm/m\u00b2sr)", "Watt (W)",
            "Radiant Excitance (W/m\u00b2)", "Radiant Intensity (W/sr)", "Radiance (W/m\u00b2sr)", "Source"});
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("illumination") =
        addBoolAttribute(info, "illumination", "Illumination", none, true, false, nullptr, true);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");

    static const OutputAttribute kOutputs[] = {
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::String, "outExt", "Out Ext"},
        {OutputKind::String, "outDir", "Out Dir"},
        {OutputKind::String, "outPath", "Out Path"},
        {OutputKind::String, "outFile", "Out File"},
    };
    addOutputAttributes<tovraEmitter>(kOutputs);

    // Takes outColor as an argument, so it has to follow addOutputAttributes. A failure is
    // reported with its line and does not stop the setup.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // Left out are priority and the message inputs bevel, projector, caustics and radius; a
    // message attribute carries no value that could go stale. A new input that should refresh the
    // outputs needs its name here as well.
    static const char* const kAffecting[] = {
        "opacity", "efficacy", "normal", "color", "energy", "falloff", "diffuse", "ext", "specular", "unit", "file",
        "illumination", "id", "dir",
    };
    // Declares the full cross product, 14 inputs by 5 outputs or 70 relations, so a change of dir
    // marks outColor dirty as well as outPath.
    for (const auto& output : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
