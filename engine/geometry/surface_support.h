#pragma once
// Pieces the surface kinds share: reading the solver's ray-and-hit record,
// filling UV channels, turning a normal towards the ray, and the records'
// flag bits they set.

#include <ox/math.h>

#include "engine/geometry/intersector.h"
#include "engine/geometry/ray.h"

namespace ox::tovra::surface {

inline math::Vec3f origin(const TraceRayHit& rh) { return {rh.ray.originX, rh.ray.originY, rh.ray.originZ}; }
inline math::Vec3f direction(const TraceRayHit& rh)
{
    return {rh.ray.directionX, rh.ray.directionY, rh.ray.directionZ};
}
inline math::Vec3f storedNormal(const TraceRayHit& rh) { return {rh.hit.normalX, rh.hit.normalY, rh.hit.normalZ}; }

inline void fillUvs(math::Vec2f* uvs, float u, float v)
{
    for (u32 k = 0; k < kHitUvChannels; ++k)
        uvs[k] = math::Vec2f(u, v);
}

// The common part of a hit whose shading normal is its geometric normal n,
// at the world point w, t along the ray.
inline void setGeometricHit(SurfaceHit& hit, const math::Vec3f& w, const math::Vec3f& n, float t)
{
    hit.geometricNormal = n;
    hit.shadingNormal = n;
    hit.flags = SurfaceHit::kGeometricNormal;
    hit.setOffsetPoints(w, n, t);
}

// The world point t = the ray's distance along it.
inline math::Vec3f hitPoint(const TraceRayHit& rh) { return origin(rh) + direction(rh) * rh.ray.farDistance; }

// Turns n against the ray direction d; true when it already faced the ray
// (written so that a NaN product counts as facing).
inline bool faceRay(math::Vec3f& n, const math::Vec3f& d)
{
    const bool front = !(math::dot(n, d) > 0.0f);
    if (!front)
        n = -n;
    return front;
}

// The hit normal and UVs of a surface whose intersector stores the local
// normal and (u, v) in the hit: the normal to world, unit and turned against
// the ray (true when it already faced it), and, when wanted, the stored (u, v)
// on every channel.
bool storedNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                        bool wantUvs);

// Flag bits of a light sample or pdf query that the surfaces set: the pdf is
// per unit area; the caller wants the sample's (u, v); the light may lie on
// the receiving point's front side.
inline constexpr u32 kLightPerArea = 0x02;
inline constexpr u32 kLightWantsUv = 0x04;
inline constexpr u32 kLightAcceptFront = 0x08;

} // namespace ox::tovra::surface
