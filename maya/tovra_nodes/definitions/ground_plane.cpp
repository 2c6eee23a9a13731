// Attributes of tovraGroundPlane, an infinite plane at an elevation with a
// material and a transform of its texture coordinates.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraGroundPlane;

// The host keeps rotation first, where the engine lists repeat, offset,
// rotation; the two vec2 fields carry no range.
void initializeUvTransform(MFnCompoundAttribute& uvTransform)
{
    T::attribute("uvTransform_rotation") = addRealAttribute(&T::nodeTypeInfo(), "uvTransform_rotation", "Rotation",
        uvTransform.object(), true, false, nullptr, 0, -360, 360, -180, 180);
    T::attribute("uvTransform_repeat") = addVec2Attribute(
        &T::nodeTypeInfo(), "uvTransform_repeat", "Repeat", uvTransform.object(), true, false, nullptr, 1, 1);
    T::attribute("uvTransform_offset") = addVec2Attribute(
        &T::nodeTypeInfo(), "uvTransform_offset", "Offset", uvTransform.object(), true, false, nullptr, 0, 0);
}

} // namespace

MStatus tovraGroundPlane::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("uvTransform") =
        addCompoundAttribute(info, "uvTransform", "UV Transform", none, true, false, nullptr, initializeUvTransform);
    attribute("material") = addMessageAttribute(info, "material", "Material", none, true, false, nullptr);
    attribute("elevation") =
        addRealAttribute(info, "elevation", "Elevation", none, true, false, nullptr, 0, -1000000, 1000000, -1, 1);
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
