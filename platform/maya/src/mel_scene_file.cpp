// The scene-file commands: file, requires, dataStructure and the statements only scene files hold.
#include "mel.h"

namespace tovra_host::detail {

void addSceneFileCommands(BuiltinTable&) {}

} // namespace tovra_host::detail
