#pragma once
// The host's event callbacks: the scene messages around new, open and save
// (upgrade of older scenes on open, the version stamp on save), nodes added
// and removed, the per-node attribute callbacks and the current time, which
// record what the user changed while an interactive render runs, and the
// interactive step that hands those changes to the exporter every 0.033 s.
// Host main thread only.
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include "src/change_lists.h"

namespace ox::tovra_maya {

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
