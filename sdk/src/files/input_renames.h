#pragma once
// Renames of inputs and outputs applied by the scene-file readers, so files
// written before a node definition renamed an input still load. Each name is
// renamed at most once; the tables are fixed after their first use.

#include <ox/string.h>

namespace ox::tovra_sdk::impl {

// The current name of input name of nodeType (name itself when unchanged).
// Logs "Updated %s %s from '%s' to '%s'." when a rename applies.
String renameInput(const String& nodeType, const String& name);
// The same for outputs.
String renameOutput(const String& nodeType, const String& name);

} // namespace ox::tovra_sdk::impl
