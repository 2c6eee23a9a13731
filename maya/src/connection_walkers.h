#pragma once
// The walks along the host's connections and the node lookups the exporter,
// the commands and the scene upgrade share. They only read the dependency
// graph. Main thread only.
#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <ox/ds/vector.h>
#include <ox/math.h>
#include <ox/path.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include "src/predicates.h"

namespace ox::tovra_maya {

// A plug's sources are the plugs connected into it, its destinations the plugs
// it feeds; "first" is the first the host lists. Plugs are looked up as
// networked plugs. The lookups and walkers never log: a missing node, plug or
// connection answers a null handle, an empty array or false.

// The node's networked plug of the attribute; null when it has none.
MPlug networkedPlug(const MFnDependencyNode& node, const MString& attribute);
// The node of the attribute's first source; null when the node lacks the
// attribute or nothing feeds it.
MObjectHandle connectedSourceNode(const MFnDependencyNode& node, MString attribute);
// The node of the plug's first source; null for a null or unfed plug.
MObjectHandle connectedSource(MPlug plug);
// The first source node that is a plug-in node of the type or of a type
// derived from it (the type with or without the "tovra" prefix); null when
// none is.
MObjectHandle connectedSourceOfType(MPlug plug, MString type);
MObjectHandle connectedSourceOfType(MObjectHandle node, MString attribute, MString type);
// The IES profile node feeding a spot light's "tovraIesLight"; null for any
// other light.
MObjectHandle findIesLight(MObjectHandle light);

// Appends the plug's whole upstream chain, depth first: each source is
// followed at once by its own sources. Element 0 of a fresh list is the direct
// source. A plug already on the way up is listed but not followed again, so a
// cycle of connections ends.
void appendSourcePlugs(MPlug plug, ox::ds::Vector<MPlug>& out);
// The destinations of the first listed attribute the node has; names after it
// are not looked at. Empty for a null node or when none is present.
MPlugArray existingPlugs(const MFnDependencyNode& node, const ox::ds::Vector<MString>& names);
// Empties out (releasing its storage), then appends every mesh downstream of
// the node, breadth first; returns how many. 0 for a handle that is not valid.
int downstreamMeshes(MObjectHandle node, ox::ds::Vector<MObjectHandle>& out);
// Resets out, then looks upstream of the mesh for the creator of each row of
// the primitive table in the table's order; the first node of the row's host
// type fills out with the row and creator. False (out default) when none is
// found or the handle is not valid.
bool findPolyPrimitive(MObjectHandle mesh, PolyPrimitiveInfo& out);

// The node of that name, or null.
MObjectHandle nodeByName(ox::String name);
// The scene's node of a plug-in type (a type whose record's host type is
// the one given): the node named as the type wins, else the last one in the
// host's node order; null when there is none. Every node of the type, in that
// order, goes to all when given.
MObjectHandle pluginNodeOfType(const MString& mayaType, ox::ds::Vector<MObjectHandle>* all = nullptr);
// The scene's settings node (the plug-in type "tovraSettings", as above).
MObjectHandle settingsNode();
// The node feeding the settings node's "beautyPass"; null when any step fails.
MObjectHandle beautyPassNode();

// The type name of the node of that name, else the text itself when it names
// a node type the host knows, else empty.
ox::String resolveTypeName(ox::String nodeOrTypeName);
// "tovraIesLight" -> "iesLight": the prefix removed and the next letter
// lower-cased. False (out empty) for "tovra" itself or a name without the prefix.
bool toEngineTypeName(ox::String mayaType, ox::String& out);
// The engine names of a plug-in type's bases in the record's order, the type's
// own first when includeSelf; bases without the prefix are skipped. False when
// the type is no plug-in type, its own name does not convert, or out is empty.
bool engineTypeNames(ox::String mayaType, ox::StringVector& out, bool includeSelf);
// The plug's partial name with long attribute names, without the node name
// ("uvSet[0].uvSetName").
ox::String plugName(MPlug plug);

} // namespace ox::tovra_maya
