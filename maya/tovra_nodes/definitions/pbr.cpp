// Attributes of tovraPbr, the material of PBR texture sets: one file of the set
// (or a zip holding one) names the set, and each map's file can be overridden.

#include <string_view>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraPbr;

// Builds the material's attribute set in three stages: inputs, outputs, then the affects pairs
// that tell Maya which outputs go stale when an input changes. Each created MObject is kept in the
// class's attribute table under its long name, and the later stages find it again by that string,
// so creation has to come before any lookup. The override file names are children of one compound,
// made by a callback handed to the compound's factory. The output table serves twice, once to make
// the outputs and once to declare what affects them.
void initializeOverrides(MFnCompoundAttribute& overrides)
{
    // Pairs of long name and label. The overrides_ prefix keeps the children apart from top-level
    // attributes of the same subject: overrides_opacity is a file name held as text, while opacity
    // is a number from 0 to 100.
    static const char* const kChildren[][2] = {
        {"overrides_opacity", "Opacity"},
        {"overrides_aniso", "Anisotropy"},
        {"overrides_normal", "Normal"},
        {"overrides_color", "Color"},
        {"overrides_displacement", "Displacement"},
        {"overrides_ao", "AO"},
        {"overrides_metallic", "Metallic"},
        {"overrides_glossiness", "Glossiness"},
        {"overrides_bump", "Bump"},
        {"overrides_anisoRotation", "Rotation"},
        {"overrides_emission", "Emission"},
        {"overrides_specular", "Specular"},
        {"overrides_roughness", "Roughness"},
        {"overrides_scattering", "Scattering"},
    };
    // Passing the compound's own object as parent is what puts these under Overrides; the
    // top-level attributes pass a null MObject there. An empty string is the starting value of
    // each.
    for (const auto& child : kChildren)
        T::attribute(child[0]) = addStringAttribute(
            &T::nodeTypeInfo(), child[0], child[1], overrides.object(), true, false, nullptr, "");
}

} // namespace

MStatus tovraPbr::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("normalFlipRed") = addBoolAttribute(info, "normalFlipRed", "Flip R", none, true, false, nullptr, false);
    // The default is given as an id, not as a label or an index, so it has to match an entry of
    // the first list. The two lists pair by position: planar, third in one, is shown as Planar,
    // third in the other.
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("specularity") =
        addRealAttribute(info, "specularity", "Specularity", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("borderColor") =
        addColorAttribute(info, "borderColor", "Border Color", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    // The last four numbers are the hard range and then the slider's soft range: the slider covers
    // -10 to 10, while a typed 500 is still within the limits.
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("interpolation") = addEnumAttribute(info, "interpolation", "Interpolation", none, true, false,
        nullptr, "none", {"none", "bilinear", "bicubic"}, {"None", "Bilinear", "Bicubic"});
    // Opacity counts from 0 to 100 and starts fully opaque at 100, unlike specularity above, which
    // runs from 0 to 1.
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("normalStrength") =
        addRealAttribute(info, "normalStrength", "Strength", none, true, false, nullptr, 1, -10, 10, -1, 1);
    attribute("variation") =
        addRealAttribute(info, "variation", "Variation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("normalFlipGreen") =
        addBoolAttribute(info, "normalFlipGreen", "Flip G", none, true, false, nullptr, true);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    // The children get their own table entries through the callback, which the affects loop below
    // relies on when it looks up names such as overrides_ao.
    attribute("overrides") =
        addCompoundAttribute(info, "overrides", "Overrides", none, true, false, nullptr, initializeOverrides);
    attribute("rgbXform") = addMessageAttribute(info, "rgbXform", "RGB Xform", none, true, false, nullptr);
    // Ids and labels are the same text, so an extension added to one list must be added at the
    // same place in the other. Besides the image extensions, .zip is offered for a packed set.
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", ".zip", "*"},
        {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", ".zip", "*"});
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");

    // Outputs, in the order of the engine's own output list.
    static const OutputAttribute kOutputs[] = {
        {OutputKind::String, "outOpacityPath", "Out Opacity Path"},
        {OutputKind::String, "outMetallicPath", "Out Metallic Path"},
        {OutputKind::String, "outGlossinessPath", "Out Glossiness Path"},
        {OutputKind::String, "outAnisoRotationPath", "Out Aniso Rotation Path"},
        {OutputKind::String, "outAoPath", "Out Ao Path"},
        {OutputKind::String, "outSpecularPath", "Out Specular Path"},
        {OutputKind::String, "outScatteringPath", "Out Scattering Path"},
        {OutputKind::String, "outFile", "Out File"},
        {OutputKind::String, "outColorPath", "Out Color Path"},
        {OutputKind::String, "outAnisoPath", "Out Aniso Path"},
        {OutputKind::String, "outExt", "Out Ext"},
        {OutputKind::String, "outDir", "Out Dir"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::String, "outEmissionPath", "Out Emission Path"},
        {OutputKind::String, "outBumpPath", "Out Bump Path"},
        {OutputKind::String, "outPath", "Out Path"},
        {OutputKind::String, "outDisplacementPath", "Out Displacement Path"},
        {OutputKind::String, "outNormalPath", "Out Normal Path"},
        {OutputKind::String, "outSummary", "Out Summary"},
        {OutputKind::String, "outRoughnessPath", "Out Roughness Path"},
    };
    // Has to run before the two steps below, since both fetch outColor from the attribute table.
    addOutputAttributes<tovraPbr>(kOutputs);

    // A failure here is reported but does not end initialisation: the affects pairs are still
    // declared and the method returns kSuccess.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Declared on its own because vpshader affects the colour only; in the list below it would
    // also mark the path outputs stale.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // Left out are priority, xform, bevel, rgbXform and the overrides compound, whose children are
    // listed one by one. The names are plain strings, so the compiler can't catch one that differs
    // from its long name above.
    static const char* const kAffecting[] = {
        "normalFlipRed", "projection", "specularity", "file", "id", "borderColor", "space",
        "uvCoord", "interpolation", "opacity", "normal", "normalStrength", "variation", "normalFlipGreen",
        "overrides_opacity", "overrides_aniso", "overrides_normal", "overrides_color", "overrides_displacement",
        "overrides_ao", "overrides_metallic", "overrides_glossiness", "overrides_bump", "overrides_anisoRotation",
        "overrides_emission", "overrides_specular", "overrides_roughness", "overrides_scattering",
        "ext", "dir",
    };
    // Pairs each listed input with each output: 30 inputs times 20 outputs gives 600 declarations.
    // A new row in kOutputs is covered without further change, but a new input has to be added to
    // kAffecting.
    for (const auto& output : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
