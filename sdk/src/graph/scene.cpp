// The scene object: construction, reference counting, teardown, file
// information, and the help document of all its node types.

#include "graph/scene.h"

#include <ox/log.h>

#include "graph/node.h"
#include "help/help_page.h"

namespace ox::tovra_sdk::impl {

namespace {

// Serial numbers are never reused, so "Scene %llu" in a message names one scene
// for the life of the process.
std::atomic<u64> g_nextSceneId{0};
std::atomic<i32> g_liveScenes{0};

} // namespace

i64 liveSceneCount()
{
    return g_liveScenes.load();
}

Scene::Scene()
{
    id = g_nextSceneId.fetch_add(1);
    g_liveScenes.fetch_add(1);
}

Scene::~Scene()
{
    {
        std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
        std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
        eventsOff.store(1);
        {
            std::lock_guard<std::recursive_mutex> lock(observersMutex);
            observers.clear();
        }
        // Detach everything before releasing anything: a node kept alive by an
        // application handle must never reach a scene that is half destroyed.
        removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
            for (impl::Node* n : list)
                n->m_scene = nullptr;
        });
        for (impl::Node* n : nodeList)
            n->m_scene = nullptr;
        for (impl::Node* n : defList)
            n->m_scene = nullptr;

        removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
            for (impl::Node* n : list)
                n->decRef();
        });
        removedNodes.clear();
        for (impl::Node* n : nodeList)
            n->decRef();
        nodeList.clear();
        nodesByName.clear();
        for (impl::Node* n : defList)
            n->decRef();
        defList.clear();
        defsByType.clear();
        libraries.forEach([](const String&, IRefCounted*& lib) {
            if (lib)
                lib->decRef();
        });
        libraries.clear();
        g_liveScenes.fetch_sub(1);
    }
}

void Scene::incRef()
{
    refCount.fetch_add(1);
}

void Scene::decRef()
{
    if (refCount.fetch_sub(1) == 1)
        delete this;
}

Scene* scene_new()
{
    return new Scene();
}

u64 Scene::fileVersion()
{
    return fileVersion_;
}

String Scene::fileTime()
{
    return fileTime_;
}

StringVector Scene::fileComments()
{
    return fileComments_;
}

void Scene::clearFileComments()
{
    fileComments_.clear();
}

// ---- DisableUndoAndEvents ----------------------------------------------------

DisableUndoAndEvents::DisableUndoAndEvents(Scene* scene)
    : m_scene(scene), m_undoWasEnabled(false), m_eventsWereEnabled(false)
{
    if (!m_scene)
        return;
    m_undoWasEnabled = m_scene->undoEnabled();
    m_eventsWereEnabled = m_scene->eventsEnabled();
    m_scene->disableUndo();
    m_scene->disableEvents();
}

DisableUndoAndEvents::~DisableUndoAndEvents()
{
    if (!m_scene)
        return;
    if (m_undoWasEnabled)
        m_scene->enableUndo();
    m_scene->enableEvents();
}

// ---- help document ------------------------------------------------------------

String Scene::htmlHelp(const String&)
{
    // Only the types a user can create are documented.
    const StringVector categories = defCategories();
    ds::HashMap<String, tovra_sdk::NodeVector> lists;
    for (u64 c = 0; c < categories.size(); ++c) {
        tovra_sdk::NodeVector kept;
        for (const tovra_sdk::Node& def : defs(categories[c]))
            if (!def.isAbstract() && !def.isInternal())
                kept.push_back(def);
        lists.set(categories[c], kept);
    }
    return writeHelpDocument(categories, lists);
}


} // namespace ox::tovra_sdk::impl
