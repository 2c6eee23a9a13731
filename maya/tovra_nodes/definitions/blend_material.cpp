// Attributes of tovraBlendMaterial: a list of material slots combined by their
// opacities, in order (a later slot overlays the earlier ones) or mixed.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraBlendMaterial;

// One element of the slot array: the slot's opacity and its material.
void initializeMaterials(MFnCompoundAttribute& materials)
{
    T::attribute("materials_opacity") = addRealAttribute(&T::nodeTypeInfo(), "materials_opacity", "Opacity",
        materials.object(), true, false, nullptr, 100, 0, 100, 0, 100);
    T::attribute("materials_material") = addMessageAttribute(
        &T::nodeTypeInfo(), "materials_material", "Material", materials.object(), true, false, nullptr);
}

} // namespace

MStatus tovraBlendMaterial::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    attribute("materials") =
        addCompoundAttribute(info, "materials", "Materials", none, true, true, nullptr, initializeMaterials);
    attribute("mixing") = addEnumAttribute(info, "mixing", "Mixing", none, true, false, nullptr, "ordered",
        {"ordered", "unordered"}, {"Ordered", "Unordered"});
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    static const char* const kAffecting[] = {"vpshader", "opacity", "normal", "materials_opacity", "mixing", "id"};
    for (const char* input : kAffecting)
        declareAffects(attribute(input), attribute("outColor"), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
