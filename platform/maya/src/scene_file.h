#pragma once
// What the scene-file writer asks of the rest of the stand-in. Private to the library.
#include <maya/MObject.h>

#include <string>
#include <vector>

namespace tovra_host::detail {

// The "setAttr" statements (without "setAttr " and the closing ';', plug
// names relative to the node, e.g. `".t" -type "double3" 1 2 3`) that give a
// node its stored values again, as the host writes them in a scene file:
// values that differ from their defaults, added attributes' values, mesh
// data, then the node's kept values.
std::vector<std::string> storedValueStatements(const MObject& node);

// The "addAttr" statements (without "addAttr " and the ';', for the node just
// created or selected) that make the node's added attributes again, each
// compound before its children ("-p").
std::vector<std::string> addedAttributeStatements(const MObject& node);

} // namespace tovra_host::detail
