#pragma once
// Instance: one placement of a surface in the render scene, as shading sees
// it: the transform node that places it, the hash of its instance path and its
// world matrix. Evaluation contexts read these to evaluate textures per
// instance.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

struct Instance {
    tovra_sdk::Node xform;   // the transform node placing the instance (may be empty)
    u64 pathHash = 0;        // hash of the instance path
    math::MatT<4, double> matrix = math::MatT<4, double>::identity(); // world matrix
};

} // namespace ox::tovra
