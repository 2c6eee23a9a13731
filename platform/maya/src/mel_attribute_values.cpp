// The attribute-value commands: setAttr, getAttr, addAttr, listAttr and attributeQuery.
#include "mel.h"
#include "scene_file.h"

namespace tovra_host::detail {

void addAttributeValueCommands(BuiltinTable&) {}

std::vector<std::string> storedValueStatements(const MObject&) { return {}; }

} // namespace tovra_host::detail
