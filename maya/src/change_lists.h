#pragma once
// What the host's event callbacks record between two interactive steps (one
// change of a plug, the lists of changes) and who else hears each change as
// it is recorded. The events write them; the exporter's interactive updates
// and the material preview read them. Nothing here knows either side.
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>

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
// Dirty nodes, shading engines and former members hold no repeats; attribute
// sets are kept as they came, twice when set twice.
struct IprDirtySets {
    // New nodes, recorded only while the engine runs: exported as shapes.
    ox::ds::Vector<MObjectHandle> addedNodes;
    // Nodes exported again whole.
    ox::ds::Vector<MObjectHandle> dirtyNodes;
    // Attribute sets and connections made or broken, in the order they came.
    ox::ds::Vector<AttributeChange> attributeChanges;
    // Shading engines whose members changed.
    ox::ds::Vector<MObjectHandle> dirtySets;
    // DAG nodes that left a shading engine, whole or by faces. Kept by member,
    // not by engine: the engine may be deleted before the step, and with it
    // who its members were.
    ox::ds::Vector<MObjectHandle> leftMembers;

    bool empty() const
    {
        return addedNodes.empty() && dirtyNodes.empty() && attributeChanges.empty() && dirtySets.empty()
            && leftMembers.empty();
    }
};

// The shading engine at either end of a connection change, whichever end
// reported it; an invalid handle when neither end is one.
MObjectHandle shadingEngineOf(const AttributeChange& change);

// Who hears each change as the events record it, besides the next
// interactive step: the material preview, while it renders. Its functions run
// on the host's main thread under the lists' lock.
struct ChangeListener {
    bool (*isActive)();
    void (*attributeChange)(const AttributeChange& change);
    void (*connect)(const AttributeChange& change);
    void (*disconnect)(const AttributeChange& change);
    // A shading engine whose members changed.
    void (*setMembers)(MObjectHandle shadingEngine);
};
// The listener the events hand changes to (none: null).
void setChangeListener(const ChangeListener* listener);
const ChangeListener* changeListener();
// A listener is set and says it listens.
bool changeListenerActive();

} // namespace ox::tovra_maya
