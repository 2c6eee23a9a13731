#pragma once
// The small string conversions the node layer shares: host strings from texts
// and texts from a node's string attribute.

#include <maya/MFnDependencyNode.h>
#include <maya/MString.h>

#include <ox/string.h>

namespace ox::tovra_maya {

// The host string of a text, built from its UTF-16 form.
MString toMString(ox::String text);

// The text held by the node's string attribute of that name, or the fallback
// when the node has no such plug or it cannot be read.
ox::String getStringAttribute(MFnDependencyNode node, MString attributeName, ox::String fallback);

} // namespace ox::tovra_maya
