#pragma once
// The Tiki's photon map: the caustic photons of the last finished iteration
// in a uniform grid of cells sorted by key, answering radius queries.

#include <ox/types.h>

#include "engine/runtime/vector.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

class TikiPhotonMap {
public:
    u64 photonCount() const { return photons_.size(); }
    void release() {}

private:
    Vector<TikiPhoton> photons_;
};

} // namespace ox::tovra
