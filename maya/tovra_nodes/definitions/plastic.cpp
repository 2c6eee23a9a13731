// Attributes of tovraPlastic, the older plastic: a substrate under a coating
// that the engine builds from a colour, a roughness and a specularity.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Declares the plastic's inputs and its single colour output, registers the surface shader
// attributes against that output, then marks which inputs make it stale. The steps share the
// class's attribute table, keyed by long name, so outColor must exist before the last two.
MStatus tovraPlastic::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("specularity") =
        addRealAttribute(info, "specularity", "Specularity", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 0.008, 0.027, 0.262);
    // Roughness uses a scale of 0 to 100, so the default 25 is a quarter of the range;
    // specularity's 0.5 is half of its 0 to 1.
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 25, 0, 100, 0, 100);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    // An error is reported only; the affects pairs are still declared afterwards.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Seven of the nine inputs: the message attribute bevel and priority are not declared to
    // affect the colour.
    static const char* const kAffecting[] = {
        "vpshader", "opacity", "specularity", "normal", "color", "roughness", "id",
    };
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
