#include "src/events.h"

namespace ox::tovra_maya {

MStatus installEventCallbacks() { return MStatus::kSuccess; }

MStatus removeEventCallbacks() { return MStatus::kSuccess; }

void removeNodeCallbacks() {}

} // namespace ox::tovra_maya
