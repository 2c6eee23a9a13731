// Node-type definitions: the definition nodes a scene makes its nodes from,
// their registry and listings, and the loading of definition documents with
// their node libraries (the built-in core document among them).

#include <mutex>
#include <set>
#include <string>

#include <ox/compress.h>
#include <ox/file.h>
#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>

#include "attributes/attr_info.h"
#include "attributes/input.h"
#include "defs/lib_info.h"
#include "graph/node.h"
#include "defs/node_defs.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"
#include "defs/sdk_tables.h"

namespace ox::tovra_sdk::impl {

namespace resources {
// The built-in document, zlib-compressed into the library by the build.
extern const unsigned char coreNodeDefsZ[];
extern const unsigned long long coreNodeDefsZSize;
extern const unsigned long long coreNodeDefsZInflatedSize;
} // namespace resources

namespace {

// Keeps the scene alive for the duration of a call, should a procedure or an
// observer drop the last handle meanwhile. A scene nobody holds yet (count 0,
// used through a plain pointer) is left alone: releasing the hold would
// destroy it under its caller.
class SceneRef {
public:
    explicit SceneRef(Scene* scene) : m_scene(scene->refCount.load() > 0 ? scene : nullptr)
    {
        if (m_scene)
            m_scene->incRef();
    }
    ~SceneRef()
    {
        if (m_scene)
            m_scene->decRef();
    }
    SceneRef(const SceneRef&) = delete;
    SceneRef& operator=(const SceneRef&) = delete;

private:
    Scene* m_scene;
};

// One line per library and outcome, so a missing export is visible in the log
// (and to tests) without a line per type. Every scene binds the same libraries
// the same way (a host plug-in makes several): while the SDK is loaded, a line
// is written the first time only.
void reportLibraryBinding(const String& path, u64 bound, u64 dataOnly, u64 total, const StringVector& unbound)
{
    const String line = String::format(
        "Node procedures of %s: %llu of %llu types bound, %llu without outputs need none; without procedures: %s.",
        path.buf(), static_cast<unsigned long long>(bound), static_cast<unsigned long long>(total),
        static_cast<unsigned long long>(dataOnly), unbound.size() ? unbound.join(", ").buf() : "none");
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (!reported.insert(std::string(line.buf())).second)
            return;
    }
    ox::logInfo("%s", line.buf());
}

} // namespace

const ds::Vector<unsigned char>& coreNodeDefsData()
{
    // One-time initialisation of the static covers the inflation: concurrent
    // first callers wait for the one that inflates.
    static const ds::Vector<unsigned char> data =
        ox::decompress(resources::coreNodeDefsZ, resources::coreNodeDefsZSize, false,
                       resources::coreNodeDefsZInflatedSize);
    return data;
}

const String& coreNodeDefs()
{
    static const String text = [] {
        const ds::Vector<unsigned char>& data = coreNodeDefsData();
        return String(reinterpret_cast<const char*>(data.data()), data.size());
    }();
    return text;
}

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
    // readers of scene files, so they are refused here. Such names have the
    // same length: the other names need no comparison.
    for (const auto& entry : defsByType) {
        if (entry.key.len() == type.len() && entry.key.compareNoCase(type) == 0) {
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
    def->markClean();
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

// ---- documents and libraries --------------------------------------------------

bool Scene::parseDefs(const String& text)
{
    SceneRef keep(this);
    DisableUndoAndEvents quiet(this);
    // Enumeration functions of a document given as text are looked up in the
    // module that holds the SDK, which always exists.
    return parseDefinitions(text, ox::os::dlOpen(String()));
}

bool Scene::parseDefinitions(const String& text, void* module)
{
    SceneRef keep(this);
    const u8 wasDefining = definingTypes;
    definingTypes = 1;
    const bool ok = parseNodeDefs(this, text, module);
    definingTypes = wasDefining;
    if (!ok) {
        ox::logError("Failed to parse json.");
        return false;
    }
    return true;
}

bool Scene::loadDefs(const String& path)
{
    SceneRef keep(this);
    DisableUndoAndEvents quiet(this);
    if (path.isEmpty())
        return loadDocument(coreDefsName(), coreNodeDefs());

    // A library's types derive from the core types; the check is on the core
    // library being loaded, not on the scene having nodes: a fresh scene with
    // the core definitions has none, and must still take further libraries.
    if (!library(coreDefsName())) {
        ox::logError("You must load default nodes before attempting to load '%s'.", path.buf());
        return false;
    }
    if (!ox::Path::isFile(path, true)) {
        ox::logError("Node def file not found: %s.", path.buf());
        return false;
    }
    if (const String refusal = ox::fs::nonRegularFileError(path); !refusal.isEmpty()) {
        ox::logError("%s", refusal.buf());
        return false;
    }
    const String canonical = ox::Path::canonical(path);
    ox::File file;
    if (!file.openReadText(canonical)) {
        ox::logError("Node def file could not be opened: %s.", canonical.buf());
        return false;
    }
    const String text = file.read();
    file.close();
    return loadDocument(canonical, text);
}

bool Scene::loadDocument(const String& path, const String& text)
{
    if (!loadLibrary(path)) {
        ox::logError("Failed to load node lib for: %s.", path.buf());
        return false;
    }
    // The document can only add definitions (redefining a type fails it), so
    // its types are those appended from here on.
    const u64 first = defCount();
    if (!parseDefinitions(text, library(path)->module())) {
        ox::logError("Failed to parse node defs from %s.", path.buf());
        return false;
    }
    if (!bindLibraryProcs(path, first)) {
        ox::logError("Failed to load node procs for %s.", path.buf());
        return false;
    }
    if (!loadLibraryIcons(path, first)) {
        ox::logError("Failed to load node icons for %s.", path.buf());
        return false;
    }
    return true;
}

LibInfo* Scene::library(const String& path)
{
    if (path.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(typesMutex);
    IRefCounted** lib = libraries.find(path);
    return lib ? static_cast<LibInfo*>(*lib) : nullptr;
}

bool Scene::loadLibrary(const String& path)
{
    if (path.isEmpty())
        return false;
    if (library(path))
        return true;
    auto* lib = new LibInfo();
    {
        std::lock_guard<std::recursive_mutex> lock(typesMutex);
        // The scene owns the creator's reference; a failed library stays
        // registered so a second load of the path goes straight to reading.
        libraries.set(path, lib);
    }
    return lib->open(path);
}

bool Scene::bindLibraryProcs(const String& path, u64 first)
{
    LibInfo* lib = library(path);
    if (!lib)
        return false;
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    // Every type is resolved before any is bound: a definition may take the
    // procedures of one of its bases.
    for (u64 i = first; i < defList.size(); ++i)
        lib->resolveProcs(defList[i]->m_type);
    u64 bound = 0;
    u64 dataOnly = 0;
    StringVector unbound;
    for (u64 i = first; i < defList.size(); ++i) {
        impl::Node* def = defList[i];
        def->bindLibrary(lib);
        const NodeProcs& p = def->m_procs;
        if (p.init || p.prep || p.eval || p.modify || p.free || p.changed) {
            ++bound;
        } else if (!def->isAbstract()) {
            // A type without outputs is data the renderer reads; only one with
            // outputs needs procedures to compute them.
            if (def->outputCount() == 0)
                ++dataOnly;
            else
                unbound.push_back(def->m_type);
        }
        if (def->hasNodeInit())
            def->nodeInit();
    }
    reportLibraryBinding(path, bound, dataOnly, defList.size() - first, unbound);
    return true;
}

bool Scene::loadLibraryIcons(const String& path, u64 first)
{
    if (!library(path))
        return false;
    std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
    std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
    if (path == coreDefsName()) {
        for (u64 i = first; i < defList.size(); ++i) {
            impl::Node* def = defList[i];
            String icon = findSvg(def->m_type);
            // The nearest base with an icon: bases are listed from the root
            // ("node") outwards, so the search runs from the last one.
            for (u64 b = def->m_bases.size(); icon.isEmpty() && b > 0; --b)
                icon = findSvg(def->m_bases[b - 1]);
            if (!icon.isEmpty())
                def->m_icon = icon;
        }
        return true;
    }
    const String folder = ox::Path::join(ox::Path::dir(path, false), ox::Path::file(path, false, false));
    if (!ox::Path::isDir(folder, true))
        return false;
    // Every type of the scene, not only this library's: a library may restyle
    // a type defined before it (a built-in one included) by shipping its icon.
    for (u64 i = 0; i < defList.size(); ++i) {
        impl::Node* def = defList[i];
        const String iconPath = ox::Path::join(folder, def->m_type + ".svg");
        if (!ox::Path::isFile(iconPath, true))
            continue;
        ox::File file;
        if (!file.openReadText(iconPath))
            continue;
        def->m_icon = file.read();
        file.close();
    }
    return true;
}

} // namespace ox::tovra_sdk::impl
