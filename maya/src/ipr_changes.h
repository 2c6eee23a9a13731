#pragma once
// The interactive render's record of what the user changed: the change lists
// the host's event callbacks append to, the nodes those callbacks watch, and
// the IPR step that hands the lists to the exporter. Host main thread only.
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>

#include <ox/ds/vector.h>

#include "src/change_lists.h"

namespace ox::tovra_maya {

// The renderer's engine runs in interactive mode. Never makes the renderer:
// without one there is no interactive render.
bool iprActive();

// Append to the change lists, each under the lists' mutex.
// The node, unless it is listed already.
void markNodeDirty(MObjectHandle node);
// Each node, unless it is listed already, all under one lock.
void markNodesDirty(const ox::ds::Vector<MObjectHandle>& nodes);
// The node as new: taken out of the dirty and added nodes first, so it is
// listed once.
void recordAddedNode(MObjectHandle node);
// An attribute set, always appended.
void queueAttributeSet(const MPlug& plug, const MPlug& otherPlug);
// A connection made, unless it is the other end's report of the last change
// queued; one to or from a shading engine, reported by either end, lists the
// engine among the dirty sets once.
void queueConnectionMade(const AttributeChange& change);
// A connection broken, unless it is the other end's report of the last
// change; one between a DAG node and a shading engine, reported by either
// end, lists the node among the former members once.
void queueConnectionBroken(const AttributeChange& change);
// Empties the lists without applying them.
void clearIprDirtySets();
// A copy of the lists as they are now.
IprDirtySets iprDirtySets();

// The interactive step: the lists taken out under the lock and applied to the
// live scene in one event group (new shapes, dirty nodes, attribute changes
// in order, dirty sets, former members, then the instancers when a transform
// or mesh moved).
// Every tenth step also looks at the render view's test resolution.
void syncIprChanges();

// The main progress bar's percentage for the interactive render's progress
// (0 to 1): a tenth ahead of it, 0 for a negative progress or none, 100 once
// past 0.8.
double iprProgressPercent(double progress);

// The nodes whose changes are recorded: every plug-in node and translatable
// shading node of the scene, each once.
ox::ds::Vector<MObjectHandle> watchedDependencyNodes();
// The relevant DAG nodes of the current render layer (instancers,
// transforms, cameras, surfaces, meshes, MASH nodes), each on its first path
// and without intermediate objects or the plug-in's own nodes.
ox::ds::Vector<MObjectHandle> watchedDagNodes();

} // namespace ox::tovra_maya
