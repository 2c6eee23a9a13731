#pragma once
// RayHit: a ray and the record of what it hit, laid out field for field like
// the ray tracing library's single-ray record, so the one file that speaks to
// the library can pass it through unchanged. The rest of the engine builds and
// reads rays through this type only.

#include <ox/types.h>

namespace ox::tovra {

// A geometry or primitive id that names nothing.
inline constexpr u32 kInvalidGeometryId = ~u32(0);

struct alignas(16) Ray {
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
    float nearDistance = 0.0f;
    float directionX = 0.0f, directionY = 0.0f, directionZ = 0.0f;
    float time = 0.0f;
    float farDistance = 0.0f;
    u32 mask = ~u32(0);
    u32 id = 0;
    u32 flags = 0;
};

struct alignas(16) RayHitPart {
    float normalX = 0.0f, normalY = 0.0f, normalZ = 0.0f; // unnormalised geometric normal
    float u = 0.0f, v = 0.0f;                             // barycentric coordinates
    u32 primitiveId = kInvalidGeometryId;
    u32 geometryId = kInvalidGeometryId;
    u32 instanceId = kInvalidGeometryId;
};

struct alignas(16) RayHit {
    Ray ray;
    RayHitPart hit;
};

static_assert(sizeof(Ray) == 48 && sizeof(RayHitPart) == 32 && sizeof(RayHit) == 80);

} // namespace ox::tovra
