#include "engine/tiki/tiki_photon_map.h"

#include "engine/tiki/tiki_kernels.h"

namespace ox::tovra {

// Until the map is built every query finds nothing.
void buildPhotonMap(TikiPhotonMap& /*map*/, TikiThread* /*threads*/, u32 /*threadCount*/, float /*passRadius*/) {}

} // namespace ox::tovra
