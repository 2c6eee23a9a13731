// Attributes of tovraComplexSheet, the development-only material of one
// complex layer: a surface and a medium over a thickness, with the complex
// index of refraction of a preset, a file or text. Registered only for
// development builds of the plug-in.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/complex_index.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Combines in one node type the inputs of a complex layer with those of a material: opacity, bump,
// bevel, material ID and priority. It first fills the type's attribute table with 26 inputs, then
// adds the shared index outputs, passes outColor to the surface shader step, and last declares
// which inputs dirty which outputs. As the layer's inputs are written out again here and not
// shared, a changed default or range in tovraComplexLayer does not reach this type.
MStatus tovraComplexSheet::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("transmittance") =
        addColorAttribute(info, "transmittance", "Transmittance", none, true, false, nullptr, 1, 1, 1);
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("thickness") =
        addRealAttribute(info, "thickness", "Thickness", none, true, false, nullptr, 0, 0, 10000, 0, 10000);
    attribute("scattering") = addMessageAttribute(info, "scattering", "Scattering", none, true, false, nullptr);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    // The ids double as labels, hence the two identical calls. Each returns its own vector, so
    // neither argument depends on the other.
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".txt",
        complex_index::extensions(), complex_index::extensions());
    attribute("ignoreK") = addBoolAttribute(info, "ignoreK", "Ignore K", none, true, false, nullptr, false);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    // An integer range, wide at -1000000 to 1000000 and narrowed to -10 to 10 for the slider.
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "gold",
        complex_index::typeIds(), complex_index::typeLabels());
    // One of three inputs labelled Opacity on this type, beside mediumOpacity and surfaceOpacity.
    // This one and surfaceOpacity are both reals from 0 to 100 starting at 100, so mixing up their
    // names would give no visible sign at the defaults.
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.35, 0.1, 20, 1.1, 2.5);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    // An enum and not a number: it chooses how the medium's opacity relates to the surface's, and
    // it starts at inherit.
    attribute("mediumOpacity") = addEnumAttribute(info, "mediumOpacity", "Opacity", none, true, false, nullptr,
        "inherit", {"inherit", "ignore", "disabled", "opaque"},
        {"Inherit from Surface", "Ignore Surface", "Disabled", "Opaque"});
    // This switch starts on, in contrast to ignoreK, which starts off.
    attribute("multiScattering") =
        addBoolAttribute(info, "multiScattering", "Multi Scattering", none, true, false, nullptr, true);
    attribute("surfaceOpacity") =
        addRealAttribute(info, "surfaceOpacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("scatteringRadius") =
        addMessageAttribute(info, "scatteringRadius", "Scattering Radius", none, true, false, nullptr);
    // Typed values may go far past the slider: 500, say, is within the hard limit of 1000000
    // although the soft range stops at 25.
    attribute("depth") = addRealAttribute(info, "depth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    // Has to come before both the surface shader step and the loops, since they look up outColor
    // and the other outputs by the names given in the table.
    addOutputAttributes<tovraComplexSheet>(complex_index::kOutputs);

    // The index data's own colour output is the surface shader's.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    // An error is printed with its place in the source, and the setup then continues to the
    // dependencies.
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // A single pair suffices, as the viewport colour feeds no index value.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // Of the 26 inputs, 20 are listed. The others are vpshader, declared just above, priority, and
    // the four message attributes bevel, thinFilm, scattering and scatteringRadius.
    static const char* const kAffecting[] = {
        "transmittance", "file", "thickness", "id", "ext", "ignoreK", "uvCoord", "type", "opacity", "normal", "ior",
        "roughness", "rotation", "data", "mediumOpacity", "multiScattering", "surfaceOpacity", "depth",
        "anisotropy", "dir",
    };
    // Taking the outputs from the same table that created them keeps creation and dependencies in
    // step. Here that is 20 by 24, or 480 pairs.
    for (const OutputAttribute& output : complex_index::kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
