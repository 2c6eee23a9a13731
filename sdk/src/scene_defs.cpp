// Node-type definitions: the definition nodes a scene makes its nodes from.
// Definition documents and node libraries are loaded elsewhere; this file
// holds the registry, its listings and defineNode.

#include <ox/log.h>

#include "attr_info.h"
#include "input.h"
#include "node.h"
#include "node_iterator.h"
#include "scene.h"

namespace ox::tovra_sdk::impl {

tovra_sdk::NodeVector Scene::defs(const String& category)
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    return tovra_sdk::NodeVector::adopt(NodeIterator::fromDefinitions(defList, category, category.isEmpty()));
}

u64 Scene::defCount()
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    return defList.size();
}

StringVector Scene::defCategories()
{
    return StringVector{"environment", "camera", "light", "geometry", "material",
                        "texture",     "math",   "path",  "pass",     "misc."};
}

u64 Scene::clearDefs()
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    const u64 count = defList.size();
    for (impl::Node* def : defList)
        def->m_scene = nullptr;
    for (impl::Node* def : defList)
        def->decRef();
    defList.clear();
    defsByType.clear();
    return count;
}

tovra_sdk::Node Scene::defineNode(const String& type)
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    if (!type.isSimpleCID()) {
        ox::logError("Cannot define node with illegal (not valid C identifier) type name: '%s'.", type.buf());
        return {};
    }
    // Types differing only in letter case would be one type to case-blind
    // readers of scene files, so they are refused here.
    for (const auto& entry : defsByType) {
        if (entry.key.compareNoCase(type) == 0) {
            ox::logError("Cannot redefine existing node type '%s'.", type.buf());
            return {};
        }
    }
    auto* def = new impl::Node(this, type, type);
    def->m_bases.push_back("node");
    // A definition is not a node of the scene: building it announces nothing.
    def->m_muted = 1;
    if (impl::Input* name = def->createInput("name", AttrType::String))
        name->setAttrInfo(new AttrInfo());
    def->m_muted = 0;
    def->m_dirty = 0;
    defList.push_back(def);
    defsByType.set(type, def);
    return tovra_sdk::Node(def);
}

tovra_sdk::Node Scene::findDef(u64 index)
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    if (index >= defList.size())
        return {};
    return tovra_sdk::Node(defList[index]);
}

tovra_sdk::Node Scene::findDef(const String& type)
{
    return tovra_sdk::Node(lookupDef(type));
}

impl::Node* Scene::lookupDef(const String& type)
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    impl::Node** def = defsByType.find(type);
    return def ? *def : nullptr;
}

StringVector Scene::nodeTypes()
{
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    StringVector types;
    for (const auto& entry : defsByType)
        types.push_back(entry.key);
    return types;
}

} // namespace ox::tovra_sdk::impl
