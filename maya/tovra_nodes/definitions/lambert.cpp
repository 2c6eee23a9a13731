// Attributes of tovraLambert, the older plain Lambertian diffuse material.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraLambert::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("reflectance") =
        addColorAttribute(info, "reflectance", "Reflectance", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    static const char* const kAffecting[] = {"vpshader", "opacity", "reflectance", "normal", "id"};
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
