#pragma once
// Surface: the base of every surface kind the render scene traces. Only the
// operations shading needs so far live here.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

struct Hit;

class Surface {
public:
    virtual ~Surface() = default;

    // The tangent of the surface at the hit for a UV channel, with its
    // handedness in the fourth component. The default (surfaces without
    // UV-based tangents) ignores the hit and the channel: the instance
    // matrix's image of the x axis normalised, or (1, 0, 0) when its squared
    // length is below 1e-16; handedness 1. Meshes replace it.
    virtual void uvTangent(math::Vec4f& out, const Hit& hit, const math::MatT<4, double>& instanceMatrix,
                           i32 channel) const;
};

} // namespace ox::tovra
