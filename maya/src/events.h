#pragma once
// The host's event callbacks that feed interactive renders. They land with
// the interactive render; installing and removing them succeeds meanwhile.
#include <maya/MStatus.h>

namespace ox::tovra_maya {

MStatus installEventCallbacks();
MStatus removeEventCallbacks();
// Removes the per-node callbacks that record changes for interactive
// renders; a final render calls it first, as it ends interactive tracking.
void removeNodeCallbacks();

} // namespace ox::tovra_maya
