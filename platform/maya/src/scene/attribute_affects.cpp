// The dependency declarations (attributeAffects) of a registered node type,
// as the testkit reports them.
#include "scene/scene.h"

#include <maya/MFnAttribute.h>

#include <tovra_host/host.h>

namespace tovra_host {

std::vector<std::pair<std::string, std::string>> attributeAffects(const std::string& typeName)
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::shared_ptr<detail::NodeType> type = detail::findType(typeName);
    if (!type)
        return out;
    for (const auto& [changing, affected] : type->affects)
        out.emplace_back(MFnAttribute(changing).name().asChar(), MFnAttribute(affected).name().asChar());
    return out;
}

} // namespace tovra_host
