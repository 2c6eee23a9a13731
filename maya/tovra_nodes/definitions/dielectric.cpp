// Attributes of tovraDielectric, the refractive substrate: glass, plastics and
// liquids, with an optional layer over it.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Builds a transmitting material from a real index of refraction, an Abbe number and the medium
// inputs, with outColor as the output it creates itself. The attributes are entered in the type's
// table by name, first the inputs, then the output, then whatever the surface shader step adds.
// The dependency list comes last because it looks up names from the earlier steps.
MStatus tovraDielectric::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    // The default of 0.9 per channel is slightly below full transmission, whereas
    // tovraComplexLayer and tovraComplexSheet start at 1.
    attribute("transmittance") =
        addColorAttribute(info, "transmittance", "Transmittance", none, true, false, nullptr, 0.9, 0.9, 0.9);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    // An Abbe number falls as dispersion grows, so the low end of the range means the strongest
    // separation of colours. Values from 5 up to 20 are valid but lie below the soft range, so
    // they have to be typed.
    attribute("abbe") = addRealAttribute(info, "abbe", "Abbe", none, true, false, nullptr, 59, 5, 100, 20, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("autoBoolean") = addBoolAttribute(info, "autoBoolean", "Auto-boolean", none, true, false, nullptr, false);
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    // Starts at 1.51, a value typical of common glass. Indices below 1 are accepted down to 0.1,
    // though the soft range begins at 1.1.
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.51, 0.1, 20, 1.1, 2.5);
    attribute("layer") = addMessageAttribute(info, "layer", "Layer", none, true, false, nullptr);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    // The one material whose priority starts at 1: it wins over coplanar faces.
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 1, -1000000, 1000000, -10, 10);
    // Has the same default and limits as depth in the two layered complex types.
    attribute("depth") = addRealAttribute(info, "depth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("scatteringRadius") =
        addMessageAttribute(info, "scatteringRadius", "Scattering Radius", none, true, false, nullptr);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("scattering") = addMessageAttribute(info, "scattering", "Scattering", none, true, false, nullptr);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    // Off by default and separate from abbe, which keeps its value of 59 whatever this switch
    // says.
    attribute("dispersion") = addBoolAttribute(info, "dispersion", "Dispersion", none, true, false, nullptr, false);
    // Created explicitly, as this type uses no shared output table that would supply it.
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    // Reads outColor back from the table, so the assignment just above has to come first. A failed
    // status is reported below without ending the setup.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Every input but the message attributes and priority, in creation order.
    static const char* const kAffecting[] = {
        "vpshader", "transmittance", "opacity", "abbe", "autoBoolean", "anisotropy", "normal", "ior", "depth",
        "rotation", "roughness", "id", "dispersion",
    };
    // The one output needs a single loop: 13 inputs give 13 pairs, against hundreds for the types
    // with index data.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
