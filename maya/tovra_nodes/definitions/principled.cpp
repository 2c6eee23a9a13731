// Attributes of tovraPrincipled, the older physically based material of four
// weighted components (base, specular, transmission, subsurface); its groups
// are a subset of the general-purpose material's.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraPrincipled;

// Declares a material whose inputs sit mostly in four compounds, each filled by its own callback
// through the real and color helpers. The helpers fix the arguments that the children have in
// common, and this accessor gives them and initialize the same type information. Children and
// compounds alike land in T's attribute table under their long names. After the inputs come
// outColor, the surface shader attributes tied to it, and the affects pairs, which look the
// children up by those names.
const NodeTypeInfo* info()
{
    return &T::nodeTypeInfo();
}

// Makes a child of the group as a single-valued input. After the value come the hard limits, then
// the soft ones that set the slider's span, so swapping the pairs would compile and change what
// users can enter.
MObject real(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double value,
    double min, double max, double softMin, double softMax)
{
    return addRealAttribute(info(), longName, niceName, group.object(), true, false, nullptr, value, min, max,
        softMin, softMax);
}

// Counterpart of real for three-component values; it takes a default but no limits.
MObject color(const MFnCompoundAttribute& group, const char* longName, const char* niceName, double r, double g,
    double b)
{
    return addColorAttribute(info(), longName, niceName, group.object(), true, false, nullptr, r, g, b);
}

// Long names carry the group as a prefix because they must be unique on the node, while the labels
// can repeat: Weight, Color and Roughness each appear in more than one group.
void initializeTransmission(MFnCompoundAttribute& g)
{
    T::attribute("transmission_color") = color(g, "transmission_color", "Color", 1, 1, 1);
    T::attribute("transmission_depth") = real(g, "transmission_depth", "Depth", 3, 0, 1000000, 0, 25);
    // The slider spans 1.1 to 2.5, but the hard limits are 0.1 and 20, so an index below 1, such
    // as 0.9, can still be typed.
    T::attribute("transmission_ior") = real(g, "transmission_ior", "IOR", 1.5, 0.1, 20, 1.1, 2.5);
    T::attribute("transmission_weight") = real(g, "transmission_weight", "Weight", 0, 0, 1, 0, 1);
    T::attribute("transmission_roughness") = real(g, "transmission_roughness", "Roughness", 0, 0, 100, 0, 100);
}

void initializeSubsurface(MFnCompoundAttribute& g)
{
    T::attribute("subsurface_color") = color(g, "subsurface_color", "Color", 1, 1, 1);
    T::attribute("subsurface_anisotropy") = real(g, "subsurface_anisotropy", "Anisotropy", 0, -1, 1, -1, 1);
    T::attribute("subsurface_scale") = real(g, "subsurface_scale", "Scale", 0.1, 0, 1000000000, 0, 1);
    // Radius is made with the colour factory, so it holds three numbers, one per channel, where
    // scale above is a single number.
    T::attribute("subsurface_radius") = color(g, "subsurface_radius", "Radius", 1, 1, 1);
    T::attribute("subsurface_weight") = real(g, "subsurface_weight", "Weight", 0, 0, 1, 0, 1);
}

void initializeBase(MFnCompoundAttribute& g)
{
    T::attribute("base_color") = color(g, "base_color", "Color", 0.5, 0.5, 0.5);
    T::attribute("base_metallicRoughness") = real(g, "base_metallicRoughness", "Metallic Rough", 75, 0, 100, 0, 100);
    // Base and specular weights start at 1, transmission and subsurface weights at 0, so the
    // latter two add nothing to a new node until they are raised.
    T::attribute("base_weight") = real(g, "base_weight", "Weight", 1, 0, 1, 0, 1);
    T::attribute("base_metallic") = real(g, "base_metallic", "Metallic", 0, 0, 1, 0, 1);
}

void initializeSpecular(MFnCompoundAttribute& g)
{
    // Same default and limits as transmission_ior, yet a separate attribute: changing one leaves
    // the other alone.
    T::attribute("specular_ior") = real(g, "specular_ior", "IOR", 1.5, 0.1, 20, 1.1, 2.5);
    T::attribute("specular_weight") = real(g, "specular_weight", "Weight", 1, 0, 1, 0, 1);
    T::attribute("specular_roughness") = real(g, "specular_roughness", "Roughness", 10, 0, 100, 0, 100);
}

} // namespace

MStatus tovraPrincipled::initialize()
{
    const MObject none;

    attribute("vpshader") =
        addColorAttribute(info(), "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") =
        addRealAttribute(info(), "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info(), "bevel", "Bevel", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info(), "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    // The callback only receives the compound, so the children's names, defaults and ranges are
    // all found in initializeTransmission. The other three groups work the same way.
    attribute("transmission") = addCompoundAttribute(
        info(), "transmission", "Transmission", none, true, false, nullptr, initializeTransmission);
    attribute("priority") =
        addIntAttribute(info(), "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("subsurface") =
        addCompoundAttribute(info(), "subsurface", "Subsurface", none, true, false, nullptr, initializeSubsurface);
    attribute("base") = addCompoundAttribute(info(), "base", "Base", none, true, false, nullptr, initializeBase);
    attribute("specular") =
        addCompoundAttribute(info(), "specular", "Specular", none, true, false, nullptr, initializeSpecular);
    attribute("id") = addColorAttribute(info(), "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    // The first false makes this an output; the inputs pass true there. It has to be in the table
    // before the surface call and the affects loop use it.
    attribute("outColor") = addColorAttribute(info(), "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    // A failed call is reported and initialisation carries on to the affects pairs.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Every input but bevel, priority and the compounds themselves, in creation order.
    static const char* const kAffecting[] = {
        "vpshader", "opacity", "normal",
        "transmission_color", "transmission_depth", "transmission_ior", "transmission_weight",
        "transmission_roughness",
        "subsurface_color", "subsurface_anisotropy", "subsurface_scale", "subsurface_radius", "subsurface_weight",
        "base_color", "base_metallicRoughness", "base_weight", "base_metallic",
        "specular_ior", "specular_weight", "specular_roughness",
        "id",
    };
    // Declares 21 pairs, 17 of them for children of the compounds. A child added to a callback
    // also needs its name in kAffecting, or a change to it would not mark outColor stale.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
