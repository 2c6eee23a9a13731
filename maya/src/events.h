#pragma once
// The host's event callbacks: the scene messages around new, open and save
// (upgrade of older scenes on open, the version stamp on save), nodes added
// and removed, the per-node attribute callbacks and the current time, which
// record what the user changed while an interactive render runs, and the
// interactive step that hands those changes to the exporter every 0.033 s.
// Host main thread only.
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <ox/ds/vector.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya {

// One change of a plug, recorded by the attribute callback for the next
// interactive step: the plug the host's message is about and, for a
// connection, the plug at its other end. Filled once from the two plugs, then
// copied by value.
struct AttributeChange {
    enum Kind : i32 { kAttributeSet = 0, kConnectionMade = 1, kConnectionBroken = 2 };

    AttributeChange() = default;
    AttributeChange(i32 changeKind, const MPlug& changedPlug, const MPlug& otherEnd)
        : kind(changeKind)
        , plug(changedPlug)
        , otherPlug(otherEnd)
        , attribute(changedPlug.isNull() ? MObject() : changedPlug.attribute())
        , otherAttribute(otherEnd.isNull() ? MObject() : otherEnd.attribute())
        , logicalIndex(changedPlug.isNull() ? 0u : changedPlug.logicalIndex())
        , otherLogicalIndex(otherEnd.isNull() ? 0u : otherEnd.logicalIndex())
        , node(changedPlug.isNull() ? MObject() : changedPlug.node())
        , otherNode(otherEnd.isNull() ? MObject() : otherEnd.node())
        , plugName(changedPlug.isNull() ? ox::String() : ox::String(changedPlug.name().asUTF8()))
        , otherPlugName(otherEnd.isNull() ? ox::String() : ox::String(otherEnd.name().asUTF8()))
    {
    }

    i32 kind = kAttributeSet;
    MPlug plug;
    MPlug otherPlug;
    MObjectHandle attribute;
    MObjectHandle otherAttribute;
    u32 logicalIndex = 0;
    u32 otherLogicalIndex = 0;
    MObjectHandle node;
    MObjectHandle otherNode;
    ox::String plugName;
    ox::String otherPlugName;
};

// What changed since the last interactive step, guarded by one mutex.
// Dirty nodes and shading engines hold no repeats; attribute sets are kept as
// they came, twice when set twice.
struct IprDirtySets {
    // New nodes, recorded only while the engine runs: exported as shapes.
    ox::ds::Vector<MObjectHandle> addedNodes;
    // Nodes exported again whole.
    ox::ds::Vector<MObjectHandle> dirtyNodes;
    // Attribute sets and connections made or broken, in the order they came.
    ox::ds::Vector<AttributeChange> attributeChanges;
    // Shading engines whose members changed.
    ox::ds::Vector<MObjectHandle> dirtySets;

    bool empty() const
    {
        return addedNodes.empty() && dirtyNodes.empty() && attributeChanges.empty() && dirtySets.empty();
    }
};

// The renderer's engine runs in interactive mode. Never makes the renderer:
// without one there is no interactive render.
bool iprActive();

// Append to the change lists, each under the lists' mutex.
// The node, unless it is listed already.
void markNodeDirty(MObjectHandle node);
// The node as new: taken out of the dirty and added nodes first, so it is
// listed once.
void recordAddedNode(MObjectHandle node);
// An attribute set, always appended.
void queueAttributeSet(const MPlug& plug, const MPlug& otherPlug);
// A connection made, unless it is the other end's report of the last change
// queued; one to or from a shading engine, reported by either end, lists the
// engine among the dirty sets once.
void queueConnectionMade(const AttributeChange& change);
// A connection broken, unless it is the other end's report of the last change.
void queueConnectionBroken(const AttributeChange& change);
// The shading engine at either end of a connection change, whichever end
// reported it; an invalid handle when neither end is one.
MObjectHandle shadingEngineOf(const AttributeChange& change);
// Empties the four lists without applying them.
void clearIprDirtySets();
// A copy of the lists as they are now.
IprDirtySets iprDirtySets();

// The interactive step: the lists taken out under the lock and applied to the
// live scene in one event group (new shapes, dirty nodes, attribute changes
// in order, dirty sets, then the instancers when a transform or mesh moved).
// Every tenth step also looks at the render view's test resolution.
void syncIprChanges();

// The main progress bar's percentage for the interactive render's progress
// (0 to 1): a tenth ahead of it, 0 for a negative progress or none, 100 once
// past 0.8.
double iprProgressPercent(double progress);

// (Re)installs the 0.033 s timer of the interactive step and the time-change
// callback, removing those installed before.
void installTimerCallbacks();

// Installs every callback below; always succeeds (failures are reported).
MStatus installEventCallbacks();
// Removes them all, per-node ones included; always succeeds.
MStatus removeEventCallbacks();

// The per-node callbacks on every plug-in node, translatable shading node and
// relevant DAG node of the scene. While a file opens, the collected DG nodes
// are upgraded from older layouts too.
void installNodeCallbacks();
// The callback of one node, unless it has one; while a file opens the node
// first gets the attributes of older layouts, for the file's values to land in.
void installNodeCallback(MObjectHandle node);
void removeNodeCallback(MObjectHandle node);
// Removes the per-node callbacks that record changes for interactive
// renders; a final render calls it first, as it ends interactive tracking.
void removeNodeCallbacks();

// After a new scene or an opened one: a scene older than the version stamp
// has its bump and normal map strengths upgraded.
void checkSceneVersion();

} // namespace ox::tovra_maya
