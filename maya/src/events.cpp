// The host's event callbacks (see events.h).
//
// Every callback id the plug-in holds lives in the registry below, so that
// removal leaves nothing registered with the host.
//
// The callbacks only record (under iprMutex); the interactive step takes the
// records out and runs the exporter without the lock, so a callback that the
// export itself sets off can record again without waiting.

#include "src/events.h"

#include <maya/MDGMessage.h>
#include <maya/MDagPath.h>
#include <maya/MEventMessage.h>
#include <maya/MFileIO.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MMessage.h>
#include <maya/MNodeMessage.h>
#include <maya/MSceneMessage.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>
#include <maya/MTimerMessage.h>

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>

#include <initializer_list>
#include <mutex>

#include "src/exporter/exporter.h"
#include "src/hash_keys.h"
#include "src/predicates.h"
#include "src/renderer.h"
#include "src/status.h"
#include "src/upgrade.h"
#include "src/util.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/events";

using CallbackIds = ox::ds::Vector<MCallbackId>;

struct CallbackRegistry {
    CallbackIds colorConfigCallback;
    CallbackIds sceneCallbacks;
    CallbackIds nodeAddedRemoved;
    MCallbackId iprTimer = 0;
    MCallbackId timeChange = 0;
    ox::ds::HashMap<MObjectHandle, CallbackIds> nodeCallbacks;
};

CallbackRegistry& registry()
{
    static CallbackRegistry r;
    return r;
}

void removeId(MCallbackId id) { reportFailure(MMessage::removeCallback(id), kUnit, __LINE__); }

// ---- the change lists ----

// The render view's test resolution is looked at every this many steps.
constexpr int kResolutionCheckSteps = 10;

struct IprState {
    std::mutex iprMutex;
    IprDirtySets lists;
    int resolutionCounter = 0;
    int lastTestResolution = 0;
};

IprState& ipr()
{
    static IprState state;
    return state;
}

void appendUnlessListed(ox::ds::Vector<MObjectHandle>& list, const MObjectHandle& node)
{
    for (const MObjectHandle& h : list)
        if (h == node)
            return;
    list.push_back(node);
}

// Both ends of a connection hear of it: the second report is the first one
// seen from the other side.
bool repeatsLastChange(const ox::ds::Vector<AttributeChange>& changes, const AttributeChange& change)
{
    if (changes.empty())
        return false;
    const AttributeChange& last = changes.back();
    return last.kind == change.kind && last.otherNode == change.node && last.node == change.otherNode;
}

void removeAll(CallbackIds& ids)
{
    for (MCallbackId id : ids)
        removeId(id);
    ids.clear();
}

bool typeNameStartsWith(const MObject& node, const char* prefix)
{
    return ox::String(MFnDependencyNode(node).typeName().asUTF8()).startsWith(ox::String(prefix));
}

bool hasAnyFn(const MObject& node, std::initializer_list<MFn::Type> kinds)
{
    for (MFn::Type kind : kinds)
        if (node.hasFn(kind))
            return true;
    return false;
}

// ---- node callbacks ----

bool nameEndsWith(const ox::String& name, const char* suffix) { return name.endsWith(ox::String(suffix)); }

bool typeNameIs(const MObject& node, const char* name)
{
    return ox::String(MFnDependencyNode(node).typeName().asUTF8()) == ox::String(name);
}

// Records one host message about a plug of a watched node, by the first of
// these rules that matches.
void onAttributeChanged(MNodeMessage::AttributeMessage message, MPlug& plug, MPlug& otherPlug, void*)
{
    if (!changeListenerActive() && !iprActive())
        return;
    if (plug.isNull())
        return;
    const MObject node = plug.node();
    const MObjectHandle handle(node);
    const ox::String name(plug.name().asUTF8());
    const int bits = static_cast<int>(message);

    // Choosing a uv set changes nothing rendered; new geometry and renamed
    // uv sets re-export the shape.
    if (nameEndsWith(name, ".currentUVSet"))
        return;
    if (nameEndsWith(name, ".outMesh") || nameEndsWith(name, ".uvSetName")) {
        markNodeDirty(handle);
        return;
    }
    // Evaluated from upstream: only nodes whose output the exporter cannot
    // follow by attribute are re-exported.
    if ((bits & MNodeMessage::kIncomingDirection) && (bits & MNodeMessage::kAttributeEval)) {
        if (node.hasFn(MFn::kNurbsSurface) || typeNameStartsWith(node, "MASH_") || typeNameIs(node, "instancer"))
            markNodeDirty(handle);
        return;
    }
    if (bits & MNodeMessage::kAttributeSet) {
        // An IES light's profile shapes the whole light: it goes again whole.
        if (isPluginNode(handle) && !typeNameIs(node, "tovraIesLight"))
            queueAttributeSet(plug, otherPlug);
        else if (hasAnyFn(node, {MFn::kInstancer, MFn::kTransform}))
            markNodeDirty(handle);
        else if (node.hasFn(MFn::kCamera))
            queueAttributeSet(plug, otherPlug);
        else if (hasAnyFn(node, {MFn::kNurbsSurface, MFn::kSubdiv, MFn::kMesh}) || isPolyPrimitiveType(handle))
            markNodeDirty(handle);
        else if (isSupportedLight(handle) || isIesLight(handle))
            markNodeDirty(handle);
        else if (isTranslatableShadingNode(handle))
            queueAttributeSet(plug, otherPlug);
        return;
    }
    if (bits & MNodeMessage::kConnectionMade) {
        queueConnectionMade(AttributeChange(AttributeChange::kConnectionMade, plug, otherPlug));
        return;
    }
    if (bits & MNodeMessage::kConnectionBroken) {
        queueConnectionBroken(AttributeChange(AttributeChange::kConnectionBroken, plug, otherPlug));
        return;
    }
    if (bits & (MNodeMessage::kAttributeArrayAdded | MNodeMessage::kAttributeArrayRemoved)) {
        if (node.hasFn(MFn::kInstancer))
            markNodeDirty(handle);
        return;
    }
}

// Whether the renderer's engine runs, without making the renderer.
bool engineRunning() { return rendererMade() && engine().running(); }

void onNodeAdded(MObject& node, void*)
{
    const MObjectHandle handle(node);
    const bool relevant = hasAnyFn(node,
                              {MFn::kTransform, MFn::kMesh, MFn::kSubdiv, MFn::kNurbsSurface, MFn::kCamera,
                                  MFn::kShadingNode, MFn::kTexture2d, MFn::kPlace2dTexture, MFn::kShadingEngine})
        || isPluginNode(handle) || isSupportedLight(handle) || isTranslatableShadingNode(handle)
        || isPolyPrimitiveType(handle) || typeNameStartsWith(node, "MASH_");
    if (!relevant)
        return;
    installNodeCallback(handle);
    if (engineRunning())
        recordAddedNode(handle);
}

// Taken out of the live scene at once: the lists could not name the node
// once it is gone.
void onNodeRemoved(MObject& node, void*)
{
    const MObjectHandle handle(node);
    removeNodeCallback(handle);
    if (engineRunning())
        exporter()->removeObject(handle);
}

// Everything may be animated but the surfaces, whose export is the costly
// one: those follow a time change through their own messages.
void onTimeChanged(MTime&, void*)
{
    if (!iprActive())
        return;
    ox::ds::Vector<MObjectHandle> changed;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject node = it.thisNode();
        if (!hasAnyFn(node, {MFn::kMesh, MFn::kSubdiv, MFn::kNurbsSurface}))
            changed.push_back(MObjectHandle(node));
    }
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    for (const MObjectHandle& node : changed)
        appendUnlessListed(state.lists.dirtyNodes, node);
}

void onIprTimer(float, float, void*)
{
    syncIprChanges();
    if (!rendererMade() || !engine().interactiveMode())
        return;
    const ox::String status = renderStatus();
    if (status.isEmpty())
        return;
    MainProgressBar::update(iprProgressPercent(renderProgress()), MString(status.buf()));
}

// The colour spaces the nodes list come from the host's configuration.
void onColorConfigChanged(void*)
{
    colorManagementConfigPath(true);
    MGlobal::executeCommand("tovraUpdateAllColorSpaceEnums", false, false);
}

// ---- scene callbacks ----

// The engine must not go on with a scene that is about to go away. With no
// renderer made yet there is nothing to stop, and making one here would
// start an engine for every file opened, before anything asks to render.
void onBeforeSceneChange(void*)
{
    // What was recorded belongs to the scene that goes.
    clearIprDirtySets();
    removeNodeCallbacks();
    if (rendererMade()) {
        stopRenderer();
        resetRenderer();
    }
    installTimerCallbacks();
}

void onAfterSceneChange(void*)
{
    installNodeCallbacks();
    checkSceneVersion();
    installTimerCallbacks();
}

// Nothing of its own; installed so that the messages around a read stay in pairs.
void onBeforeFileRead(void*) { installTimerCallbacks(); }

void onAfterFileRead(void*)
{
    installNodeCallbacks();
    installTimerCallbacks();
}

void onBeforeSave(void*)
{
    const MString stamp = MString("fileInfo tovraVersion ") + MString(ox::String(static_cast<int>(kSceneVersion)).buf());
    MGlobal::executeCommand(stamp, false, false);
    installTimerCallbacks();
}

// The renderer's own exit callback does the same: whichever runs second
// finds nothing left to stop.
void onMayaExitingEvents(void*)
{
    if (rendererMade())
        shutdownRenderer();
}

// ---- collecting the watched nodes ----

ox::ds::Vector<MObjectHandle> watchedDependencyNodes()
{
    ox::ds::Vector<MObjectHandle> found;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObjectHandle node(it.thisNode());
        if (isPluginNode(node) || isTranslatableShadingNode(node))
            appendUnlessListed(found, node);
    }
    return found;
}

bool isPluginTypeId(const MObject& node)
{
    const MTypeId id = MFnDependencyNode(node).typeId();
    for (const MTypeId& own : nodes::allNodeTypeIdArray())
        if (own == id)
            return true;
    return false;
}

ox::ds::Vector<MObjectHandle> watchedDagNodes()
{
    ox::ds::Vector<MObjectHandle> found;
    MStatus status;
    const MObject layerObject = MFnRenderLayer::currentLayer(&status);
    if (reportFailure(status, kUnit, __LINE__))
        return found;
    const MFnRenderLayer layer(layerObject);
    // Each node is taken on its first path alone, so it comes once: the list
    // needs no search for it (a search per node would grow with the square
    // of the scene).
    for (MItDag it(MItDag::kDepthFirst); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getPath(path))
            continue;
        if (path.isInstanced() && path.instanceNumber() != 0)
            continue;
        const MObject node = path.node();
        const MObjectHandle handle(node);
        if (!layer.inCurrentRenderLayer(path) || isIntermediateObject(handle) || isPluginTypeId(node))
            continue;
        const bool wanted = hasAnyFn(node,
                                {MFn::kInstancer, MFn::kTransform, MFn::kCamera, MFn::kNurbsSurface, MFn::kSubdiv,
                                    MFn::kMesh})
            || typeNameStartsWith(node, "MASH_");
        if (wanted)
            found.push_back(handle);
    }
    return found;
}

} // namespace

// ---- the change lists ----

// The bar shows a started render as begun, and one nearly done as done.
double iprProgressPercent(double progress)
{
    double p = progress + 0.1;
    if (!(p >= 0.1))
        p = 0.0;
    else if (p > 0.9)
        p = 1.0;
    return p * 100.0;
}

bool iprActive()
{
    // Asking engine() would make the renderer, and with it an engine, for a
    // host that never rendered.
    if (!rendererMade())
        return false;
    const tovra_sdk::Engine e = engine();
    return e.running() && e.interactiveMode();
}

void markNodeDirty(MObjectHandle node)
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    appendUnlessListed(state.lists.dirtyNodes, node);
}

void recordAddedNode(MObjectHandle node)
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    state.lists.dirtyNodes.erase(node);
    state.lists.addedNodes.erase(node);
    state.lists.addedNodes.push_back(node);
}

namespace {

// Under the lists' lock: the change is queued, and handed to the listener
// (the material preview) first when one listens.
using Forward = void (*)(const AttributeChange&);

void appendChange(IprDirtySets& lists, const AttributeChange& change, Forward ChangeListener::*forward)
{
    if (changeListenerActive())
        (changeListener()->*forward)(change);
    lists.attributeChanges.push_back(change);
}

} // namespace

void queueAttributeSet(const MPlug& plug, const MPlug& otherPlug)
{
    const AttributeChange change(AttributeChange::kAttributeSet, plug, otherPlug);
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    appendChange(state.lists, change, &ChangeListener::attributeChange);
}

void queueConnectionMade(const AttributeChange& change)
{
    // Asked of the host before the lock is taken (see checkTestResolution).
    const MObjectHandle set = shadingEngineOf(change);
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    if (repeatsLastChange(state.lists.attributeChanges, change))
        return;
    // A member joined a shading engine, or a shader now feeds it: the set's
    // members are exported again, and take its material.
    if (set.isValid()) {
        if (state.lists.dirtySets.contains(set))
            return;
        if (changeListenerActive())
            changeListener()->setMembers(set);
        state.lists.dirtySets.push_back(set);
        return;
    }
    appendChange(state.lists, change, &ChangeListener::connect);
}

void queueConnectionBroken(const AttributeChange& change)
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    if (repeatsLastChange(state.lists.attributeChanges, change))
        return;
    appendChange(state.lists, change, &ChangeListener::disconnect);
}

void clearIprDirtySets()
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    state.lists = IprDirtySets();
}

IprDirtySets iprDirtySets()
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    return state.lists;
}

namespace {

bool movesInstances(const MObjectHandle& node)
{
    return node.isValid() && hasAnyFn(node.object(), {MFn::kTransform, MFn::kMesh});
}

// Every tenth step: a new test resolution of the render view re-exports the
// render camera, whose film the resolution sizes. The host is asked with
// iprMutex released: its commands take the host's own locks, which the host
// holds while its callbacks take iprMutex.
void checkTestResolution(IprState& state)
{
    {
        std::lock_guard<std::mutex> lock(state.iprMutex);
        if (++state.resolutionCounter < kResolutionCheckSteps)
            return;
        state.resolutionCounter = 0;
    }
    int value = 0;
    if (!MGlobal::executeCommand("optionVar -query renderViewTestResolution;", value, false, false))
        return;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(state.iprMutex);
        changed = value != state.lastTestResolution;
        state.lastTestResolution = value;
    }
    if (!changed)
        return;
    const MDagPath camera = currentRenderCamera(true);
    if (!camera.isValid())
        return;
    std::lock_guard<std::mutex> lock(state.iprMutex);
    state.lists.dirtyNodes.push_back(MObjectHandle(camera.node()));
}

} // namespace

void syncIprChanges()
{
    if (!changeListenerActive() && !iprActive())
        return;
    IprState& state = ipr();
    checkTestResolution(state);
    IprDirtySets changes;
    {
        std::lock_guard<std::mutex> lock(state.iprMutex);
        std::swap(changes, state.lists);
    }
    if (changes.empty())
        return;

    // One event group: the engine takes the whole step at once. A failed
    // update leaves the others to go on.
    Exporter* e = exporter();
    const tovra_sdk::Scene::EventScope events(liveScene());
    bool instancersDirty = false;
    for (const MObjectHandle& node : changes.addedNodes) {
        e->updateShape(node);
        instancersDirty = instancersDirty || movesInstances(node);
    }
    for (const MObjectHandle& node : changes.dirtyNodes) {
        e->updateObject(node);
        instancersDirty = instancersDirty || movesInstances(node);
    }
    for (const AttributeChange& change : changes.attributeChanges) {
        switch (change.kind) {
        case AttributeChange::kAttributeSet: e->updateAttribute(change); break;
        case AttributeChange::kConnectionMade:
            e->connect(change);
            instancersDirty = true;
            break;
        case AttributeChange::kConnectionBroken: e->disconnect(change); break;
        default: break;
        }
    }
    for (const MObjectHandle& set : changes.dirtySets)
        e->updateSetMembers(set);
    if (instancersDirty)
        e->updateInstancers(false);
}

namespace {

void removeTimerCallbacks(CallbackRegistry& r)
{
    if (r.iprTimer != 0)
        removeId(r.iprTimer);
    if (r.timeChange != 0)
        removeId(r.timeChange);
    r.iprTimer = 0;
    r.timeChange = 0;
}

} // namespace

void installTimerCallbacks()
{
    CallbackRegistry& r = registry();
    removeTimerCallbacks(r);
    MStatus status;
    const MCallbackId timer = MTimerMessage::addTimerCallback(0.033f, onIprTimer, nullptr, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        r.iprTimer = timer;
    const MCallbackId time = MDGMessage::addTimeChangeCallback(onTimeChanged, nullptr, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        r.timeChange = time;
}

// ---- per-node callbacks ----

void installNodeCallback(MObjectHandle node)
{
    CallbackRegistry& r = registry();
    if (!node.isValid() || r.nodeCallbacks.contains(node))
        return;
    MObject object = node.object();
    if (MFileIO::isOpeningFile()) {
        MFnDependencyNode fn(object);
        addLegacyAttributes(fn);
    }
    MStatus status;
    const MCallbackId id = MNodeMessage::addAttributeChangedCallback(object, onAttributeChanged, nullptr, &status);
    if (reportFailure(status, kUnit, __LINE__))
        return;
    r.nodeCallbacks[node] = CallbackIds{id};
}

void removeNodeCallback(MObjectHandle node)
{
    CallbackRegistry& r = registry();
    CallbackIds* ids = r.nodeCallbacks.find(node);
    if (!ids)
        return;
    for (MCallbackId id : *ids)
        removeId(id);
    r.nodeCallbacks.remove(node);
}

void removeNodeCallbacks()
{
    CallbackRegistry& r = registry();
    r.nodeCallbacks.forEach([](const MObjectHandle&, CallbackIds& ids) {
        for (MCallbackId id : ids)
            removeId(id);
    });
    r.nodeCallbacks.clear();
}

void installNodeCallbacks()
{
    const ox::ds::Vector<MObjectHandle> dependencyNodes = watchedDependencyNodes();
    const ox::ds::Vector<MObjectHandle> dagNodes = watchedDagNodes();
    for (const MObjectHandle& node : dependencyNodes)
        installNodeCallback(node);
    for (const MObjectHandle& node : dagNodes)
        installNodeCallback(node);
    // The file's values are in by now: move those of older layouts.
    if (MFileIO::isOpeningFile())
        for (const MObjectHandle& node : dependencyNodes) {
            if (!node.isValid())
                continue;
            MFnDependencyNode fn(node.object());
            upgradeNode(fn);
        }
}

// ---- the version stamp ----

void checkSceneVersion()
{
    MStringArray stamp;
    const MStatus status = MGlobal::executeCommand("fileInfo -q tovraVersion;", stamp, false, false);
    if (status && stamp.length() > 0 && stamp[0].length() > 0 && stamp[0].asInt() >= kSceneVersion)
        return;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject node = it.thisNode();
        if (node.isNull())
            continue;
        MFnDependencyNode fn(node);
        upgradeStrength(fn);
    }
}

// ---- installation ----

MStatus installEventCallbacks()
{
    CallbackRegistry& r = registry();
    MStatus status;
    const MCallbackId colorConfig =
        MEventMessage::addEventCallback("colorMgtConfigFilePathChanged", onColorConfigChanged, nullptr, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        r.colorConfigCallback.push_back(colorConfig);

    struct SceneCallback {
        MSceneMessage::Message message;
        MMessage::MBasicFunction function;
    };
    static const SceneCallback kSceneCallbacks[] = {
        {MSceneMessage::kBeforeNew, onBeforeSceneChange},
        {MSceneMessage::kBeforeOpen, onBeforeSceneChange},
        {MSceneMessage::kBeforeFileRead, onBeforeFileRead},
        {MSceneMessage::kAfterNew, onAfterSceneChange},
        {MSceneMessage::kAfterOpen, onAfterSceneChange},
        {MSceneMessage::kAfterFileRead, onAfterFileRead},
        {MSceneMessage::kBeforeSave, onBeforeSave},
        {MSceneMessage::kMayaExiting, onMayaExitingEvents},
    };
    for (const SceneCallback& c : kSceneCallbacks) {
        const MCallbackId id = MSceneMessage::addCallback(c.message, c.function, nullptr, &status);
        if (!reportFailure(status, kUnit, __LINE__))
            r.sceneCallbacks.push_back(id);
    }
    installTimerCallbacks();

    MCallbackId id = MDGMessage::addNodeAddedCallback(onNodeAdded, "dependNode", nullptr, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        r.nodeAddedRemoved.push_back(id);
    id = MDGMessage::addNodeRemovedCallback(onNodeRemoved, "dependNode", nullptr, &status);
    if (!reportFailure(status, kUnit, __LINE__))
        r.nodeAddedRemoved.push_back(id);

    installNodeCallbacks();
    return MS::kSuccess;
}

MStatus removeEventCallbacks()
{
    CallbackRegistry& r = registry();
    removeNodeCallbacks();
    removeAll(r.nodeAddedRemoved);
    removeAll(r.sceneCallbacks);
    removeTimerCallbacks(r);
    removeAll(r.colorConfigCallback);
    // The handles of the scene are let go with the module.
    clearIprDirtySets();
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
