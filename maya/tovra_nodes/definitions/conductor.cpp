// Attributes of tovraConductor, the opaque reflecting substrate whose
// roughness spans polished metal to a diffuse look.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Describes a reflecting material by plain inputs, without any index data, so its one output of
// its own is the colour. The inputs are stored by name in the type's table, outColor is created by
// hand, the surface shader attributes are added around it, and the value inputs are then declared
// to affect it.
MStatus tovraConductor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    // A mid grey by default, 0.5 in each channel.
    attribute("reflectance") =
        addColorAttribute(info, "reflectance", "Reflectance", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("layer") = addMessageAttribute(info, "layer", "Layer", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    // The default of 80 out of 100 puts a new node near the diffuse end of the range.
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 80, 0, 100, 0, 100);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    // The first flag is false here and true on the inputs, which marks this as an output. It has
    // to exist before the next call receives it.
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The viewport colour can share this list because there is only one output. Priority and the
    // message attributes layer, thinFilm and bevel are left out.
    static const char* const kAffecting[] = {
        "vpshader", "opacity", "reflectance", "normal", "anisotropy", "rotation", "roughness", "id",
    };
    // Eight declarations, one for each name.
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
