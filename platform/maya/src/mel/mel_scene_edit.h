#pragma once
// What the scene-editing commands share: finding nodes and plugs by the names
// MEL and scene files write, the selection, and reporting failures as the
// host does. Private to the library.
#include "mel/mel.h"

#include <maya/MObject.h>
#include <maya/MPlug.h>

#include <string>
#include <vector>

namespace tovra_host::detail {

struct NodeType;

// A node by a name as MEL writes it: "name", "|dag|path" or ":name" (the
// root namespace, as scene files name default nodes). Null when none.
MObject nodeNamed(const std::string& name);
// The node's name as `ls -l` and the commands' answers give it: the full
// path of its first instance for DAG nodes when `longName`, else its name.
std::string displayName(const MObject& node, bool longName = false);

// "No object matches name: NAME", reported; a failure status.
MStatus noObjectMatches(const std::string& name);
// "COMMAND: MESSAGE", reported; a failure status.
MStatus commandFailure(const std::string& command, const std::string& message);

// The selection becomes this node alone.
void selectOnly(const MObject& node);
// The selected nodes (still valid ones), in order.
std::vector<MObject> selectedNodes();

// While a scene file is read: the type the stand-in keeps nodes of an unknown
// type with, made on first use (one warning per type unless quiet).
std::shared_ptr<NodeType> inertType(const std::string& name, bool dag, bool quiet);
bool openingFile();
// While a scene file is read, a default node the file names as ":NAME" and
// this host lacks: an inert node of that name, so that what the file gives
// it is kept. Null when not opening or the name is not of that form.
MObject missingDefaultNode(const std::string& name);

// Whether the name holds a '*' or '?' pattern, and whether it matches.
bool isPattern(const std::string& name);
bool matchesPattern(const std::string& pattern, const std::string& text);

void addConnectionCommands(BuiltinTable& table); // connectAttr, disconnectAttr, sets
void addPolyPrimitiveCommands(BuiltinTable& table); // polyCube, polySphere, ...
void addLightCameraCommands(BuiltinTable& table); // pointLight, spotLight, ..., camera

} // namespace tovra_host::detail
