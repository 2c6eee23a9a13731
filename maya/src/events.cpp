// The host's event callbacks (see events.h).
//
// Every callback id the plug-in holds lives in the registry below, so that
// removal leaves nothing registered with the host.

#include "src/events.h"

#include <maya/MDGMessage.h>
#include <maya/MDagPath.h>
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

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>

#include <initializer_list>

#include "src/hash_keys.h"
#include "src/predicates.h"
#include "src/renderer.h"
#include "src/status.h"
#include "src/upgrade.h"
#include "tovra_nodes/node_type_info.h"

namespace ox::tovra_maya {

namespace {

constexpr const char* kUnit = "maya/src/events";

using CallbackIds = ox::ds::Vector<MCallbackId>;

struct CallbackRegistry {
    CallbackIds sceneCallbacks;
    CallbackIds nodeAddedRemoved;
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

void onAttributeChanged(MNodeMessage::AttributeMessage, MPlug&, MPlug&, void*)
{
    // Interactive renders will record the node's changes here; until they
    // land nothing is recorded.
}

void onNodeAdded(MObject& node, void*)
{
    const MObjectHandle handle(node);
    const bool relevant = hasAnyFn(node,
                              {MFn::kTransform, MFn::kMesh, MFn::kSubdiv, MFn::kNurbsSurface, MFn::kCamera,
                                  MFn::kShadingNode, MFn::kTexture2d, MFn::kPlace2dTexture, MFn::kShadingEngine})
        || isPluginNode(handle) || isSupportedLight(handle) || isTranslatableShadingNode(handle)
        || isPolyPrimitiveType(handle) || typeNameStartsWith(node, "MASH_");
    if (relevant)
        installNodeCallback(handle);
}

void onNodeRemoved(MObject& node, void*) { removeNodeCallback(MObjectHandle(node)); }

// ---- scene callbacks ----

// The engine must not go on with a scene that is about to go away. With no
// renderer made yet there is nothing to stop, and making one here would
// start an engine for every file opened, before anything asks to render.
void onBeforeSceneChange(void*)
{
    removeNodeCallbacks();
    if (!rendererMade())
        return;
    stopRenderer();
    resetRenderer();
}

void onAfterSceneChange(void*)
{
    installNodeCallbacks();
    checkSceneVersion();
}

// Nothing yet; installed so that the messages around a read stay in pairs.
void onBeforeFileRead(void*) {}

void onAfterFileRead(void*) { installNodeCallbacks(); }

void onBeforeSave(void*)
{
    const MString stamp = MString("fileInfo tovraVersion ") + MString(ox::String(static_cast<int>(kSceneVersion)).buf());
    MGlobal::executeCommand(stamp, false, false);
}

// ---- collecting the watched nodes ----

void appendOnce(ox::ds::Vector<MObjectHandle>& list, const MObjectHandle& node)
{
    for (const MObjectHandle& h : list)
        if (h == node)
            return;
    list.push_back(node);
}

ox::ds::Vector<MObjectHandle> watchedDependencyNodes()
{
    ox::ds::Vector<MObjectHandle> found;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObjectHandle node(it.thisNode());
        if (isPluginNode(node) || isTranslatableShadingNode(node))
            appendOnce(found, node);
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
            appendOnce(found, handle);
    }
    return found;
}

} // namespace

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
    struct SceneCallback {
        MSceneMessage::Message message;
        MMessage::MBasicFunction function;
    };
    // The host-exit message belongs to the renderer, which shuts itself down.
    static const SceneCallback kSceneCallbacks[] = {
        {MSceneMessage::kBeforeNew, onBeforeSceneChange},
        {MSceneMessage::kBeforeOpen, onBeforeSceneChange},
        {MSceneMessage::kBeforeFileRead, onBeforeFileRead},
        {MSceneMessage::kAfterNew, onAfterSceneChange},
        {MSceneMessage::kAfterOpen, onAfterSceneChange},
        {MSceneMessage::kAfterFileRead, onAfterFileRead},
        {MSceneMessage::kBeforeSave, onBeforeSave},
    };
    MStatus status;
    for (const SceneCallback& c : kSceneCallbacks) {
        const MCallbackId id = MSceneMessage::addCallback(c.message, c.function, nullptr, &status);
        if (!reportFailure(status, kUnit, __LINE__))
            r.sceneCallbacks.push_back(id);
    }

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
    return MS::kSuccess;
}

} // namespace ox::tovra_maya
