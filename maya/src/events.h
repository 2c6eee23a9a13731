#pragma once
// The host's event callbacks that feed interactive renders. They land with
// the interactive render; installing and removing them succeeds meanwhile.
#include <maya/MStatus.h>

namespace ox::tovra_maya {

MStatus installEventCallbacks();
MStatus removeEventCallbacks();

} // namespace ox::tovra_maya
