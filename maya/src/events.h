#pragma once
// The host's event callbacks: the scene messages around new, open and save
// (upgrade of older scenes on open, the version stamp on save), nodes added
// and removed, the per-node attribute callbacks and the current time, which
// record what the user changed while an interactive render runs (into the
// lists of ipr_changes.h), and the 0.033 s timer of the interactive step.
// Host main thread only.
#include <maya/MObjectHandle.h>
#include <maya/MStatus.h>

namespace ox::tovra_maya {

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
