// Node-type record semantics and the registry functions.

#include "tovra_nodes/node_type_info.h"

namespace ox::tovra_maya::nodes {

NodeTypeInfo::NodeTypeInfo(NodeTypeInfo&& other) noexcept
    : engineTypeName(other.engineTypeName),
      mayaTypeName(other.mayaTypeName),
      deprecated(other.deprecated),
      baseTypes(std::move(other.baseTypes)),
      acceptedTypes(std::move(other.acceptedTypes)),
      enumIds(std::move(other.enumIds)),
      enumLabels(std::move(other.enumLabels)),
      typeId(other.typeId),
      creator(other.creator),
      initializer(other.initializer),
      nodeType(other.nodeType),
      classification(other.classification),
      registrantId(other.registrantId),
      surfaceOverrideCreator(other.surfaceOverrideCreator),
      shadingOverrideCreator(other.shadingOverrideCreator),
      drawClassification(other.drawClassification)
{
}

NodeTypeInfo& NodeTypeInfo::operator=(NodeTypeInfo&& other) noexcept
{
    if (this == &other)
        return *this;
    engineTypeName = other.engineTypeName;
    mayaTypeName = other.mayaTypeName;
    deprecated = other.deprecated;
    // Vector and HashMap assign by value: the moved-from source is left empty.
    baseTypes = std::move(other.baseTypes);
    acceptedTypes = std::move(other.acceptedTypes);
    enumIds = std::move(other.enumIds);
    enumLabels = std::move(other.enumLabels);
    typeId = other.typeId;
    creator = other.creator;
    initializer = other.initializer;
    nodeType = other.nodeType;
    classification = other.classification;
    registrantId = other.registrantId;
    surfaceOverrideCreator = other.surfaceOverrideCreator;
    shadingOverrideCreator = other.shadingOverrideCreator;
    drawClassification = other.drawClassification;
    return *this;
}

} // namespace ox::tovra_maya::nodes
