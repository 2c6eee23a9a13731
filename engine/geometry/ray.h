#pragma once
// Rays and hits.
//
// Ray and RayHit are the world query's double-precision ray and the record of
// what it hit (the tile solvers' records begin with RayHit's fields).
//
// TraceRay, TraceHit and TraceRayHit are the solver's own single-precision
// ray-and-hit record, laid out field for field like the ray tracing library's
// single-ray record, so the one file that speaks to the library passes it
// through unchanged. The rest of the engine builds and reads rays through
// these types only.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

// A geometry, primitive or instance id that names nothing.
inline constexpr u32 kInvalidGeometryId = ~u32(0);

// A world-query ray: origin and unit direction, in double precision.
struct Ray {
    math::Vec3d origin;
    math::Vec3d direction;
};

// What a world query found. The caller sets `t` to the greatest distance to
// search and `primId`, `instanceIndex` to kInvalidGeometryId; after the query
// `primId` == kInvalidGeometryId means that nothing was hit.
struct RayHit {
    double t = 0.0;
    math::Vec3f ng;        // geometric normal as the surface reports it (local, not normalised)
    float u = 0.0f;        // the surface's hit coordinates
    float v = 0.0f;
    u32 primId = kInvalidGeometryId;
    u32 instanceIndex = kInvalidGeometryId;
};

struct alignas(16) TraceRay {
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
    float nearDistance = 0.0f;
    float directionX = 0.0f, directionY = 0.0f, directionZ = 0.0f;
    float time = 0.0f;
    float farDistance = 0.0f;
    u32 mask = ~u32(0);
    u32 id = 0;
    u32 flags = 0;
};

struct alignas(16) TraceHit {
    float normalX = 0.0f, normalY = 0.0f, normalZ = 0.0f; // unnormalised geometric normal
    float u = 0.0f, v = 0.0f;                             // hit coordinates
    u32 primitiveId = kInvalidGeometryId;
    u32 geometryId = kInvalidGeometryId;
    u32 instanceId = kInvalidGeometryId;
};

struct alignas(16) TraceRayHit {
    TraceRay ray;
    TraceHit hit;
};

static_assert(sizeof(TraceRay) == 48 && sizeof(TraceHit) == 32 && sizeof(TraceRayHit) == 80);

} // namespace ox::tovra
