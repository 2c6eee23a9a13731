// Attributes of tovraSheet, a thin dielectric sheet without refraction
// (architectural glass; with a scattering node, paper or leaves). A sheet is
// also a layer, so layer slots accept it.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Builds the sheet material in three steps: the inputs, one colour output with the surface shader
// attributes attached to it, and then the dependencies of that output. The output has to exist
// before the second and third steps, because both take its handle. Inputs that carry values are
// listed by name for the dependency step, while links to other nodes are message attributes.
MStatus tovraSheet::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // Runs from 0 to 100, as do surfaceOpacity, roughness and anisotropy, so 0.5 here is almost
    // zero and not one half.
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    // Three attributes show the label "Opacity": this one, opacity and surfaceOpacity. Only the
    // long names tell them apart, and this one is a choice while the others are numbers.
    attribute("mediumOpacity") = addEnumAttribute(info, "mediumOpacity", "Opacity", none, true, false, nullptr,
        "inherit", {"inherit", "ignore", "disabled", "opaque"},
        {"Inherit from Surface", "Ignore Surface", "Disabled", "Opaque"});
    attribute("multiScattering") =
        addBoolAttribute(info, "multiScattering", "Multi Scattering", none, true, false, nullptr, true);
    // The slider covers 1.1 to 2.5, but anything from 0.1 to 20 can be typed, including values
    // below 1.
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.51, 0.1, 20, 1.1, 2.5);
    attribute("transmittance") =
        addColorAttribute(info, "transmittance", "Transmittance", none, true, false, nullptr, 1, 1, 1);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("depth") = addRealAttribute(info, "depth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("surfaceOpacity") =
        addRealAttribute(info, "surfaceOpacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("scatteringRadius") =
        addMessageAttribute(info, "scatteringRadius", "Scattering Radius", none, true, false, nullptr);
    // The slider ends at 180 although the hard limit is 360, so 270 has to be typed. Negative
    // angles are refused.
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("scattering") = addMessageAttribute(info, "scattering", "Scattering", none, true, false, nullptr);
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    // The first flag is false here and true on the inputs, as on the other outputs of this
    // program.
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    // Takes the handle of outColor, so it must follow the line that creates it.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    // A failure is reported and the method carries on, so the dependencies below are still
    // declared and the method still returns success.
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The links bevel, scatteringRadius, thinFilm and scattering are left out; a message
    // connection carries no value for the output to be computed from.
    static const char* const kAffecting[] = {
        "vpshader", "opacity", "normal", "mediumOpacity", "multiScattering", "ior", "transmittance", "roughness",
        "depth", "surfaceOpacity", "id", "rotation", "anisotropy",
    };
    // Thirteen inputs are each tied to the single output, which gives thirteen dependencies.
    // Changing roughness, for instance, marks outColor as out of date.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
