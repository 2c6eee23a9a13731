// Attributes of tovraUber, the general-purpose material: weighted base,
// specular, transmission and subsurface components under a thin scattering
// medium and a thin interference film.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraUber;

// Creates the inputs of a layered material, most of them as children of six groups, and its single
// output colour. Each group has a function here that receives the compound under construction and
// adds its children through two short helpers, storing every child in a slot of the node class.
// The initialize method creates the groups in order and hands each its function, then adds
// outColor and the surface shader attributes, and links the inputs to outColor last. By then every
// slot named in that list has been filled.
const NodeTypeInfo* info()
{
    return &T::nodeTypeInfo();
}

// Adds a real input below the given group and returns it without storing it; the caller puts it in
// the slot, so the name appears twice on each line and both must agree.
MObject real(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double value,
    double min, double max, double softMin, double softMax)
{
    return addRealAttribute(info(), longName, niceName, group.object(), true, false, nullptr, value, min, max,
        softMin, softMax);
}

// The colour counterpart of real: it takes three default channels and no limits.
MObject color(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double r, double g,
    double b)
{
    return addColorAttribute(info(), longName, niceName, group.object(), true, false, nullptr, r, g, b);
}

// Runs as a callback from addCompoundAttribute. Every name starts with that of the group, because
// long names are unique per node and weight, color or ior occur in several groups.
void initializeTransmission(MFnCompoundAttribute& g)
{
    // The hard lower limit is 5 but the slider starts at 20, so lower values have to be typed.
    T::attribute("transmission_abbe") = real(g, "transmission_abbe", "Abbe", 59, 5, 100, 20, 100);
    T::attribute("transmission_weight") = real(g, "transmission_weight", "Weight", 0, 0, 1, 0, 1);
    T::attribute("transmission_color") = color(g, "transmission_color", "Color", 1, 1, 1);
    T::attribute("transmission_anisotropy") = real(g, "transmission_anisotropy", "Anisotropy", 0, 0, 100, 0, 100);
    T::attribute("transmission_ior") = real(g, "transmission_ior", "IOR", 1.5, 0.1, 20, 1.1, 2.5);
    T::attribute("transmission_roughness") = real(g, "transmission_roughness", "Roughness", 0, 0, 100, 0, 100);
    T::attribute("transmission_dispersion") = addBoolAttribute(
        info(), "transmission_dispersion", "Dispersion", g.object(), true, false, nullptr, false);
    T::attribute("transmission_depth") = real(g, "transmission_depth", "Depth", 3, 0, 1000000, 0, 25);
    // The slider covers half a turn, while values up to 360 can be typed; the rotations of base
    // and specular do the same.
    T::attribute("transmission_rotation") = real(g, "transmission_rotation", "Rotation", 0, 0, 360, 0, 180);
}

void initializeThinFilm(MFnCompoundAttribute& g)
{
    T::attribute("thinFilm_applyTo") = addEnumAttribute(info(), "thinFilm_applyTo", "Apply To", g.object(), true,
        false, nullptr, "both", {"metallic", "specular", "both"}, {"Metallic", "Specular", "Both"});
    // The lower limit is 1 here, while the indices of transmission and specular may go down to
    // 0.1.
    T::attribute("thinFilm_ior") = real(g, "thinFilm_ior", "IOR", 1.2, 1, 20, 1.1, 2.5);
    T::attribute("thinFilm_thickness") = real(g, "thinFilm_thickness", "Thickness", 0, 0, 1000000, 0, 1000);
}

void initializeSubsurface(MFnCompoundAttribute& g)
{
    T::attribute("subsurface_color") = color(g, "subsurface_color", "Color", 1, 1, 1);
    // This anisotropy is signed, -1 to 1 with 0 in the middle, as in the thin medium. The ones in
    // transmission, base and specular run from 0 to 100, so values cannot be carried over between
    // them.
    T::attribute("subsurface_anisotropy") = real(g, "subsurface_anisotropy", "Anisotropy", 0, -1, 1, -1, 1);
    T::attribute("subsurface_scale") = real(g, "subsurface_scale", "Scale", 0.1, 0, 1000000000, 0, 1);
    // Stored as a colour to hold one radius per channel; subsurface_scale is a single number
    // beside it.
    T::attribute("subsurface_radius") = color(g, "subsurface_radius", "Radius", 1, 1, 1);
    T::attribute("subsurface_weight") = real(g, "subsurface_weight", "Weight", 0, 0, 1, 0, 1);
}

void initializeBase(MFnCompoundAttribute& g)
{
    T::attribute("base_weight") = real(g, "base_weight", "Weight", 1, 0, 1, 0, 1);
    // Roughness runs from 0 to 100 while weights and metallic run from 0 to 1, so a value of 0.75
    // here is nearly the bottom of the range and not three quarters of it.
    T::attribute("base_metallicRoughness") = real(g, "base_metallicRoughness", "Metallic Rough", 75, 0, 100, 0, 100);
    T::attribute("base_color") = color(g, "base_color", "Color", 0.5, 0.5, 0.5);
    T::attribute("base_anisotropy") = real(g, "base_anisotropy", "Anisotropy", 0, 0, 100, 0, 100);
    T::attribute("base_metallic") = real(g, "base_metallic", "Metallic", 0, 0, 1, 0, 1);
    T::attribute("base_diffuseRoughness") = real(g, "base_diffuseRoughness", "Diffuse Rough", 0, 0, 100, 0, 100);
    T::attribute("base_rotation") = real(g, "base_rotation", "Rotation", 0, 0, 360, 0, 180);
}

void initializeSpecular(MFnCompoundAttribute& g)
{
    T::attribute("specular_anisotropy") = real(g, "specular_anisotropy", "Anisotropy", 0, 0, 100, 0, 100);
    T::attribute("specular_ior") = real(g, "specular_ior", "IOR", 1.5, 0.1, 20, 1.1, 2.5);
    T::attribute("specular_rotation") = real(g, "specular_rotation", "Rotation", 0, 0, 360, 0, 180);
    T::attribute("specular_weight") = real(g, "specular_weight", "Weight", 1, 0, 1, 0, 1);
    T::attribute("specular_roughness") = real(g, "specular_roughness", "Roughness", 10, 0, 100, 0, 100);
}

void initializeThinMedium(MFnCompoundAttribute& g)
{
    T::attribute("thinMedium_substrate") = addEnumAttribute(info(), "thinMedium_substrate", "Substrate", g.object(),
        true, false, nullptr, "enabled", {"enabled", "disabled"}, {"Enabled", "Disabled"});
    T::attribute("thinMedium_weight") = real(g, "thinMedium_weight", "Weight", 0, 0, 1, 0, 1);
    T::attribute("thinMedium_color") = color(g, "thinMedium_color", "Color", 1, 1, 1);
    T::attribute("thinMedium_anisotropy") = real(g, "thinMedium_anisotropy", "Anisotropy", 0, -1, 1, -1, 1);
    T::attribute("thinMedium_scattering") = color(g, "thinMedium_scattering", "Scattering", 1, 1, 1);
    // The slider ends at 1, but the hard limit is 1000000000, so the value is not confined to a
    // fraction.
    T::attribute("thinMedium_albedo") = real(g, "thinMedium_albedo", "Albedo", 0, 0, 1000000000, 0, 1);
}

} // namespace

// Groups are created in the middle of the top-level inputs, and each fills its children before the
// next input is made, so moving a group moves its children in the creation order too.
MStatus tovraUber::initialize()
{
    const MObject none;

    attribute("vpshader") =
        addColorAttribute(info(), "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // Runs from 0 to 100, and the default of 100 is the upper end.
    attribute("opacity") =
        addRealAttribute(info(), "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info(), "bevel", "Bevel", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info(), "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    // The function is passed by name and called with the new compound, so the transmission
    // children exist once this call is done.
    attribute("transmission") = addCompoundAttribute(
        info(), "transmission", "Transmission", none, true, false, nullptr, initializeTransmission);
    attribute("thinFilm") =
        addCompoundAttribute(info(), "thinFilm", "Thin Film", none, true, false, nullptr, initializeThinFilm);
    attribute("priority") =
        addIntAttribute(info(), "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("subsurface") =
        addCompoundAttribute(info(), "subsurface", "Subsurface", none, true, false, nullptr, initializeSubsurface);
    attribute("base") = addCompoundAttribute(info(), "base", "Base", none, true, false, nullptr, initializeBase);
    attribute("specular") =
        addCompoundAttribute(info(), "specular", "Specular", none, true, false, nullptr, initializeSpecular);
    attribute("id") = addColorAttribute(info(), "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("thinMedium") =
        addCompoundAttribute(info(), "thinMedium", "Thin Medium", none, true, false, nullptr, initializeThinMedium);
    // The first flag is false here and true for the inputs above. The slot must be filled before
    // the surface call below and before the dependencies.
    attribute("outColor") = addColorAttribute(info(), "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Every input but bevel, priority and the compounds themselves, in creation order.
    static const char* const kAffecting[] = {
        "vpshader", "opacity", "normal",
        "transmission_abbe", "transmission_weight", "transmission_color", "transmission_anisotropy",
        "transmission_ior", "transmission_roughness", "transmission_dispersion", "transmission_depth",
        "transmission_rotation",
        "thinFilm_applyTo", "thinFilm_ior", "thinFilm_thickness",
        "subsurface_color", "subsurface_anisotropy", "subsurface_scale", "subsurface_radius", "subsurface_weight",
        "base_weight", "base_metallicRoughness", "base_color", "base_anisotropy", "base_metallic",
        "base_diffuseRoughness", "base_rotation",
        "specular_anisotropy", "specular_ior", "specular_rotation", "specular_weight", "specular_roughness",
        "id",
        "thinMedium_substrate", "thinMedium_weight", "thinMedium_color", "thinMedium_anisotropy",
        "thinMedium_scattering", "thinMedium_albedo",
    };
    // Links 39 inputs to the one output. Children are named one by one, so a child added to a
    // group needs its own entry in the list for its changes to reach outColor.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
