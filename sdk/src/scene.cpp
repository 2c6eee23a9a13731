// The scene object: construction, reference counting, teardown, file
// information, and the operations whose work belongs to later parts of the SDK
// (they log that they are not available and give the empty result).

#include "scene.h"

#include <ox/log.h>

#include "node.h"

namespace ox::tovra_sdk::impl {

namespace {

// Serial numbers are never reused, so "Scene %llu" in a message names one scene
// for the life of the process.
std::atomic<u64> g_nextSceneId{0};
// Raised in the constructor and lowered in the destructor, unlike the serial counter, which only
// rises. After two scenes are made and one is destroyed, this is back to 1 while the next serial
// number is 2.
std::atomic<i32> g_liveScenes{0};

// Takes the bare method name, so the overloads of one operation, such as the two cloneNode
// methods, log the same text. The message is the caller's one hint that an empty result does not
// mean an empty scene.
void notAvailable(const char* operation)
{
    ox::logError("%s is not available yet.", operation);
}

} // namespace

i64 liveSceneCount()
{
    // A snapshot: another thread can make or destroy a scene before the caller looks at the
    // number.
    return g_liveScenes.load();
}

Scene::Scene()
{
    // fetch_add returns the value before the increment, so the first scene gets 0, and two threads
    // building scenes at once cannot draw the same number.
    id = g_nextSceneId.fetch_add(1);
    g_liveScenes.fetch_add(1);
}

// Works in two passes under the scene's locks: first every held node loses its m_scene pointer,
// then the references are given up. Merging the passes would let the release of one node run while
// others still point at this scene.
Scene::~Scene()
{
    {
        // typesMutex is taken before nodesMutex. Code that needs both has to keep this order, or
        // two threads can each hold one and wait for the other. The guards end with the inner
        // block, before the member mutexes are destroyed.
        std::lock_guard<std::recursive_mutex> typesLock(typesMutex);
        std::lock_guard<std::recursive_mutex> nodesLock(nodesMutex);
        // A plain store, not an increment: whatever value eventsOff had reached, it is 1 for the
        // whole teardown.
        eventsOff.store(1);
        {
            // The observer list is emptied under its own mutex before any node is touched, so no
            // observer is still registered when nodes start to go.
            std::lock_guard<std::recursive_mutex> lock(observersMutex);
            observers.clear();
        }
        // Detach everything before releasing anything: a node kept alive by an
        // application handle must never reach a scene that is half destroyed.
        removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
            // One key can hold several removed nodes, hence the inner loop.
            for (impl::Node* n : list)
                n->m_scene = nullptr;
        });
        for (impl::Node* n : nodeList)
            n->m_scene = nullptr;
        for (impl::Node* n : defList)
            n->m_scene = nullptr;

        // Each list entry stands for one reference held by the scene. A node that an application
        // handle also holds outlives this loop, with a null m_scene.
        removedNodes.forEach([](const String&, ds::Vector<impl::Node*>& list) {
            for (impl::Node* n : list)
                n->decRef();
        });
        removedNodes.clear();
        for (impl::Node* n : nodeList)
            n->decRef();
        nodeList.clear();
        // The name index is cleared without a decRef because it holds no reference of its own;
        // releasing through it as well would drop each node twice. The same goes for defsByType
        // below.
        nodesByName.clear();
        for (impl::Node* n : defList)
            n->decRef();
        defList.clear();
        defsByType.clear();
        libraries.forEach([](const String&, IRefCounted*& lib) {
            // A library entry may be null, so it is tested before the release.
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
    // fetch_sub returns the count before the decrement, so 1 means this call gave up the last
    // reference. If two threads release a count of 2, one sees 2 and the other sees 1, and just
    // one of them deletes.
    if (refCount.fetch_sub(1) == 1)
        delete this;
}

Scene* scene_new()
{
    // The scene has to come from new, since decRef ends its life with delete.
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
    // A null scene is allowed and turns the guard into a no-op; the destructor makes the same
    // test.
    if (!m_scene)
        return;
    // Read before the disable calls below; read afterwards, it would record the state this guard
    // itself has set.
    m_undoWasEnabled = m_scene->undoEnabled();
    m_eventsWereEnabled = m_scene->eventsEnabled();
    m_scene->disableUndo();
    m_scene->disableEvents();
}

DisableUndoAndEvents::~DisableUndoAndEvents()
{
    if (!m_scene)
        return;
    // Undo comes back only if it was on at construction. With two nested guards the inner one
    // records false and leaves undo off, and the outer one turns it on again.
    if (m_undoWasEnabled)
        m_scene->enableUndo();
    m_scene->enableEvents();
}

// ---- operations of later work ----------------------------------------------

tovra_sdk::Node Scene::cloneNode(const String&, bool)
{
    notAvailable("cloneNode");
    return {};
}

tovra_sdk::Node Scene::cloneNode(tovra_sdk::Node, bool)
{
    notAvailable("cloneNode");
    return {};
}

tovra_sdk::NodeVector Scene::cloneNodes(const StringVector&, bool)
{
    notAvailable("cloneNodes");
    return {};
}

tovra_sdk::Node Scene::convertNode(tovra_sdk::Node, const String&)
{
    notAvailable("convertNode");
    return {};
}

bool Scene::removeNode(const String&)
{
    notAvailable("removeNode");
    return false;
}

bool Scene::removeNode(tovra_sdk::Node)
{
    notAvailable("removeNode");
    return false;
}

tovra_sdk::Node Scene::restoreNode(const String&)
{
    notAvailable("restoreNode");
    return {};
}

StringVector Scene::removeNodes(const StringVector&)
{
    notAvailable("removeNodes");
    return {};
}

StringVector Scene::removeNodes(const String&)
{
    notAvailable("removeNodes");
    return {};
}

String Scene::ocioConfig()
{
    notAvailable("ocioConfig");
    return {};
}

String Scene::applyOcioConfig()
{
    notAvailable("applyOcioConfig");
    return {};
}

String Scene::colorSpace()
{
    notAvailable("colorSpace");
    return {};
}

tovra_sdk::Node Scene::camera()
{
    notAvailable("camera");
    return {};
}

tovra_sdk::Node Scene::environment()
{
    notAvailable("environment");
    return {};
}

tovra_sdk::Node Scene::sun()
{
    notAvailable("sun");
    return {};
}

tovra_sdk::Node Scene::solarContext()
{
    notAvailable("solarContext");
    return {};
}

tovra_sdk::Node Scene::groundPlane()
{
    notAvailable("groundPlane");
    return {};
}

math::MatT<4, double> Scene::axisSystem()
{
    notAvailable("axisSystem");
    // Identity is the neutral result: a caller that multiplies by it leaves its coordinates
    // unchanged.
    return math::MatT<4, double>::identity();
}

math::VecT<3, double> Scene::scale()
{
    notAvailable("scale");
    // One per axis, not zero, so that applying the result does not collapse geometry.
    return math::VecT<3, double>{1.0, 1.0, 1.0};
}

tovra_sdk::Node Scene::beautyPass()
{
    notAvailable("beautyPass");
    return {};
}

tovra_sdk::NodeVector Scene::beautyPasses()
{
    notAvailable("beautyPasses");
    return {};
}

tovra_sdk::NodeVector Scene::extraPasses()
{
    notAvailable("extraPasses");
    return {};
}

tovra_sdk::NodeVector Scene::allPasses()
{
    notAvailable("allPasses");
    return {};
}

tovra_sdk::Node Scene::defaultMaterial()
{
    notAvailable("defaultMaterial");
    return {};
}

tovra_sdk::Node Scene::overrideMaterial()
{
    notAvailable("overrideMaterial");
    return {};
}

bool Scene::parse(const String&)
{
    notAvailable("parse");
    return false;
}

tovra_sdk::Node Scene::import(const String&)
{
    notAvailable("import");
    return {};
}

bool Scene::read(const String&, bool)
{
    notAvailable("read");
    return false;
}

bool Scene::write(const String&)
{
    notAvailable("write");
    return false;
}

tovra_sdk::Scene Scene::clone()
{
    notAvailable("clone");
    // The null pointer is spelled out because a default-constructed Scene handle is a usable
    // scene, as previewPath shows, and not an empty one.
    return tovra_sdk::Scene(static_cast<interfaces::IScene*>(nullptr));
}

String Scene::applyMacros(const String& text)
{
    notAvailable("applyMacros");
    // Gives the text back with its macros unexpanded, so a caller can go on using the result as a
    // string.
    return text;
}

String Scene::location(bool)
{
    return location_;
}

String Scene::setLocation(const String& location)
{
    // Stored as given, with no test that the path exists; location() returns this same string
    // whatever its flag.
    location_ = location;
    return location_;
}

String Scene::outputName(bool)
{
    notAvailable("outputName");
    return {};
}

String Scene::outputDir()
{
    notAvailable("outputDir");
    return {};
}

String Scene::outputPath(tovra_sdk::Node)
{
    notAvailable("outputPath");
    return {};
}

String Scene::resolveInputPath(tovra_sdk::Node, bool)
{
    notAvailable("resolveInputPath");
    return {};
}

bool Scene::resolveInputPaths(bool)
{
    notAvailable("resolveInputPaths");
    return false;
}

u64 Scene::numThreads(bool)
{
    notAvailable("numThreads");
    return 0;
}

String Scene::kfiPath(tovra_sdk::Node)
{
    notAvailable("kfiPath");
    return {};
}

String Scene::kfiTempPath(tovra_sdk::Node)
{
    notAvailable("kfiTempPath");
    return {};
}

bool Scene::canResumeKfi(tovra_sdk::Node)
{
    notAvailable("canResumeKfi");
    return false;
}

String Scene::htmlHelp(const String&)
{
    notAvailable("htmlHelp");
    return {};
}

String Scene::writeHtmlHelp(String&, const String&)
{
    notAvailable("writeHtmlHelp");
    return {};
}

bool Scene::showHtmlHelp(String&, const String&)
{
    notAvailable("showHtmlHelp");
    return false;
}

StringVector Scene::allResources(bool)
{
    notAvailable("allResources");
    return {};
}

StringVector Scene::referencedResources(bool)
{
    notAvailable("referencedResources");
    return {};
}

StringVector Scene::missingResources(bool)
{
    notAvailable("missingResources");
    return {};
}

bool Scene::gatherResources(bool)
{
    notAvailable("gatherResources");
    return false;
}

} // namespace ox::tovra_sdk::impl
