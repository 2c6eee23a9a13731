#include "engine/tiki/tiki_kernels.h"

namespace ox::tovra {

// Until light paths are traced a light path is its origin alone.
void traceLightPath(TikiCameraPathContext& /*context*/, TikiVertex& /*previous*/, bool /*first*/) {}

} // namespace ox::tovra
