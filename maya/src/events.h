#pragma once
// The host's event callbacks: the scene messages around new, open and save
// (upgrade of older scenes on open, the version stamp on save), nodes added
// and removed, and the per-node attribute callbacks that interactive renders
// will feed on. Host main thread only.
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_maya {

// One change of a plug, recorded by the attribute callback for the next
// interactive step: the plug the host's message is about and, for a
// connection, the plug at its other end. Filled once from the two plugs, then
// copied by value.
struct AttributeChange {
    enum Kind : i32 { kAttributeSet = 0, kConnectionMade = 1, kConnectionBroken = 2, kArrayChanged = 6 };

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
