#pragma once
// Hit: what a traced ray found, as far as shading reads it.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

struct Instance;

// A hit carries this many UV channels (uv0 to uv15).
inline constexpr int kUvChannelCount = 16;

struct Hit {
    const Instance* instance = nullptr;
    u32 primitive = 0;
    float distance = 0.0f;
    math::Vec2f barycentric;          // position inside the primitive
    math::Vec3f geometricNormal;      // unit, world space
    math::Vec2f uvs[kUvChannelCount]; // the hit's UV channels
};

} // namespace ox::tovra
