// The scene-editing commands: createNode, connectAttr, parent, delete and the others that shape the graph.
#include "mel.h"

namespace tovra_host::detail {

void addSceneEditCommands(BuiltinTable&) {}

} // namespace tovra_host::detail
