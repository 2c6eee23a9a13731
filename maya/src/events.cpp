// The host's event callbacks (see events.h).
//
// Every callback id the plug-in holds lives in the registry below, so that
// removal leaves nothing registered with the host.
//
// The callbacks only record, into the change lists of ipr_changes.h.

#include "src/events.h"

#include <maya/MDGMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MFileIO.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MGlobal.h>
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

#include "src/exporter/exporter.h"
#include "src/hash_keys.h"
#include "src/ipr_changes.h"
#include "src/predicates.h"
#include "src/renderer.h"
#include "src/status.h"
#include "src/upgrade.h"
#include "src/host_queries.h"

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

void removeAll(CallbackIds& ids)
{
    for (MCallbackId id : ids)
        removeId(id);
    ids.clear();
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
    markNodesDirty(changed);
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

} // namespace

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
