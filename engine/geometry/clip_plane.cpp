#include "engine/geometry/clip_plane.h"

namespace ox::tovra {

bool ClipPlane::update(tovra_sdk::Node node)
{
    const tovra_sdk::Node given = static_cast<tovra_sdk::Node&&>(node);
    if (given != node_ || given.dirty(true)) {
        opaque_ = given.input(String("opaque")).asBool(true) ? 1 : 0;
        read_ = 1;
        return true;
    }
    return read_ != 0;
}

} // namespace ox::tovra
