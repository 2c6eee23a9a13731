// The interactive render's change record (see ipr_changes.h).
//
// The callbacks only record (under iprMutex); the IPR step takes the records
// out and runs the exporter without the lock, so a callback that the export
// itself sets off can record again without waiting.

#include "src/ipr_changes.h"

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnRenderLayer.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyNodes.h>

#include <ox/ds/vector.h>
#include <ox/string.h>

#include <initializer_list>
#include <mutex>

#include "src/exporter/exporter.h"
#include "src/host_queries.h"
#include "src/node_type_info.h"
#include "src/predicates.h"
#include "src/renderer.h"
#include "src/status.h"

namespace ox::tovra_maya {

namespace {

// Failures are reported under the events unit, whose callbacks these nodes
// and lists serve.
constexpr const char* kUnit = "maya/src/events";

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

// ---- collecting the watched nodes ----

bool isPluginTypeId(const MObject& node)
{
    const MTypeId id = MFnDependencyNode(node).typeId();
    for (const MTypeId& own : nodes::allNodeTypeIdArray())
        if (own == id)
            return true;
    return false;
}

} // namespace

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

void markNodesDirty(const ox::ds::Vector<MObjectHandle>& nodes)
{
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    for (const MObjectHandle& node : nodes)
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

// Under the lists' lock: the node listed unless it is already; when it is
// new, the listener hears of it first.
template <typename Tell>
void listOnce(ox::ds::Vector<MObjectHandle>& list, const MObjectHandle& node, const Tell& tell)
{
    if (list.contains(node))
        return;
    if (changeListenerActive())
        tell(*changeListener());
    list.push_back(node);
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
        listOnce(state.lists.dirtySets, set, [&](const ChangeListener& listener) { listener.setMembers(set); });
        return;
    }
    appendChange(state.lists, change, &ChangeListener::connect);
}

void queueConnectionBroken(const AttributeChange& change)
{
    // Asked of the host before the lock is taken (see checkTestResolution),
    // and now: an engine being deleted is still one while its links break.
    const MObjectHandle set = shadingEngineOf(change);
    const MObjectHandle member = set == change.node ? change.otherNode : change.node;
    const bool memberLeft = set.isValid() && member.isValid() && member.object().hasFn(MFn::kDagNode);
    IprState& state = ipr();
    std::lock_guard<std::mutex> lock(state.iprMutex);
    if (repeatsLastChange(state.lists.attributeChanges, change))
        return;
    // A member left a shading engine: its instances take their materials
    // again. Once is enough, whichever end reports it and however many of
    // its memberships broke.
    if (memberLeft) {
        listOnce(state.lists.leftMembers, member, [&](const ChangeListener& listener) { listener.disconnect(change); });
        return;
    }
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
    for (const MObjectHandle& member : changes.leftMembers)
        e->updateFormerMember(member);
    if (instancersDirty)
        e->updateInstancers(false);
}

} // namespace ox::tovra_maya
