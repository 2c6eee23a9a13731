#pragma once
// LightSample: a point sampled on an emitter, seen from a receiving point
// (a SurfaceHit), for next-event estimation. The emitting surfaces' sampling
// turns their point (or direction and distance) into a LightSample with the
// side tests against the shading point's accepted sides; the sample then
// builds the shadow ray of the occlusion test.

#include <cmath>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/intersector.h"
#include "engine/geometry/ray.h"

namespace ox::tovra {

namespace light_sample_detail {

inline constexpr float kMinDistance = 1e-24f;
inline constexpr float kMinCosine = 1e-6f;

inline const math::Vec3f& sideNormal(const SurfaceHit& q)
{
    return q.flags == SurfaceHit::kShadingNormal ? q.shadingNormal : q.geometricNormal;
}

inline float lengthOf(const math::Vec3f& v) { return std::sqrt(math::dot(v, v)); }

inline constexpr float kSmallestNormalFloat = 1.17549435e-38f;
inline constexpr float kUnboundedFar = 1e24f;

inline void fillShadowRay(TraceRayHit& out, const math::Vec3f& origin, const math::Vec3f& direction,
                          float farDistance)
{
    out.ray.originX = origin.x;
    out.ray.originY = origin.y;
    out.ray.originZ = origin.z;
    out.ray.nearDistance = kSmallestNormalFloat;
    out.ray.directionX = direction.x;
    out.ray.directionY = direction.y;
    out.ray.directionZ = direction.z;
    out.ray.time = 1.0f;
    out.ray.farDistance = farDistance;
    out.ray.mask = 1;
    out.ray.flags = 0;
    out.hit.geometryId = kInvalidGeometryId;
}

} // namespace light_sample_detail

struct LightSample {
    // Bits of `flags`: the caller sets the accepted sides, kNeedsUv and
    // kUnbounded; the operations set kNoSurface, kPerArea and kFront.
    enum Flag : u32 {
        kNoSurface = 0x01,   // the query has no surface
        kPerArea = 0x02,     // pdf is per unit area (else per solid angle)
        kNeedsUv = 0x04,     // the caller needs `uv` (textured emission)
        kAcceptFront = 0x08, // the shading point takes light on its front side
        kAcceptBack = 0x10,  // ... and on its back side
        kFront = 0x20,       // result: the light lies on the front side
        kUnbounded = 0x40,   // the shadow ray is unbounded
    };

    const void* instance = nullptr; // the emitter's instance (set by the caller)
    const void* callerWords[2] = {nullptr, nullptr}; // the callers' own
    math::Vec3f position;  // the sampled point on the emitter
    math::Vec3f normal;    // the emitter's normal there
    math::Vec3f direction; // unit, from the shading point towards `position`
    math::Vec2f uv;
    float pdf = 0.0f;            // per area with kPerArea, else per solid angle
    float geometryFactor = 0.0f; // cosine at the emitter / squared distance
    float distance = 0.0f;       // from the shading point's origin to `position`
    u32 primitive = 0;
    u32 flags = 0;

    // A sampled point. Fails (record partly written) when the point lies on a
    // side the query does not accept, closer than 1e-24, or when the emitter
    // faces away (cosine below 1e-6).
    bool setFromPoint(const SurfaceHit& query, const math::Vec3f& point, const math::Vec3f& lightNormal,
                      const math::Vec2f& uv, float pdf, u32 primitive);
    // As setFromPoint, with the side and facing tests folded into the answer
    // instead of branched on: the record is written whatever the answer,
    // and the answer is only known once the whole chain of arithmetic is
    // done. For a sampler whose tests fail at random, where a branch on
    // them would go wrong often and late. Only a point closer than 1e-24
    // leaves early.
    bool setFromPointFolded(const SurfaceHit& query, const math::Vec3f& point, const math::Vec3f& lightNormal,
                            const math::Vec2f& uv, float pdf, u32 primitive);
    // A direction and distance whose pdf is per unit area.
    bool setFromDirectionArea(const SurfaceHit& query, const math::Vec3f& direction, const math::Vec3f& lightNormal,
                              const math::Vec2f& uv, float distance, float pdf, u32 primitive);
    // A direction and distance whose pdf is per solid angle. A direction
    // below a surface that takes light on both sides is re-aimed from the
    // back position at the point the front position would reach; the
    // corrected direction is written back.
    bool setFromDirection(const SurfaceHit& query, math::Vec3f& direction, const math::Vec3f& lightNormal,
                          const math::Vec2f& uv, float distance, float pdf, u32 primitive);

    // Whether the light lies on an allowed side of the shading normal: on the
    // side the sample says (kFront), by more than 1e-6 in cosine; always for
    // a query with no surface.
    bool onShadingSide(const math::Vec3f& shadingNormal) const;

    // The occlusion ray towards the sample from the query's side. Leaves the
    // ray id and the other hit fields as they were.
    void makeShadowRay(TraceRayHit& out, const SurfaceHit& query) const;
    // The occlusion ray from point − normal·epsilon towards `position`; a
    // light closer than 8 epsilon gives far distance 0.
    void makeShadowRayFrom(TraceRayHit& out, const math::Vec3f& point, const math::Vec3f& normal, float epsilon) const;

private:
    // The start both point setters share, once the offset d from the
    // query's origin is known: false when the point is closer than 1e-24,
    // else normal, primitive, position, direction and distance.
    bool placeAt(const math::Vec3f& point, const math::Vec3f& d, const math::Vec3f& lightNormal, u32 primitive);
    // The ending both per-area setters share, once normal, direction and
    // distance are set: false when the emitter faces away (cosine below
    // 1e-6), else uv, pdf and the geometry factor.
    bool finishPerArea(const math::Vec2f& uv, float pdf);
};

inline bool LightSample::placeAt(const math::Vec3f& point, const math::Vec3f& d, const math::Vec3f& lightNormal,
                                 u32 primitiveIn)
{
    const float dist = light_sample_detail::lengthOf(d);
    if (!(dist >= light_sample_detail::kMinDistance))
        return false;
    normal = lightNormal;
    primitive = primitiveIn;
    position = point;
    direction = d * (1.0f / dist);
    distance = dist;
    return true;
}

// Inline: every area light sample ends here, and the call would cost more
// than the arithmetic.
inline bool LightSample::finishPerArea(const math::Vec2f& uvIn, float pdfIn)
{
    const float c = -math::dot(normal, direction);
    if (!(c >= light_sample_detail::kMinCosine))
        return false;
    uv = uvIn;
    pdf = pdfIn;
    geometryFactor = c / (distance * distance);
    return true;
}

inline bool LightSample::setFromPoint(const SurfaceHit& query, const math::Vec3f& point,
                                      const math::Vec3f& lightNormal, const math::Vec2f& uvIn, float pdfIn,
                                      u32 primitiveIn)
{
    math::Vec3f d;
    if (query.flags == SurfaceHit::kNoSurface) {
        flags |= kNoSurface;
        d = point - query.point;
    } else {
        const math::Vec3f origin = (flags & kAcceptFront) ? query.above : query.below;
        d = point - origin;
        if (math::dot(d, light_sample_detail::sideNormal(query)) > 0.0f) {
            if (!(flags & kAcceptFront))
                return false;
            flags |= kFront;
        } else {
            if (!(flags & kAcceptBack))
                return false;
            flags &= ~u32(kFront);
        }
    }
    if (!placeAt(point, d, lightNormal, primitiveIn))
        return false;
    return finishPerArea(uvIn, pdfIn);
}

inline bool LightSample::setFromPointFolded(const SurfaceHit& query, const math::Vec3f& point,
                                            const math::Vec3f& lightNormal, const math::Vec2f& uvIn, float pdfIn,
                                            u32 primitiveIn)
{
    math::Vec3f d;
    bool sideAccepted = true;
    if (query.flags == SurfaceHit::kNoSurface) {
        flags |= kNoSurface;
        d = point - query.point;
    } else {
        const math::Vec3f origin = (flags & kAcceptFront) ? query.above : query.below;
        d = point - origin;
        const bool front = math::dot(d, light_sample_detail::sideNormal(query)) > 0.0f;
        const u32 needs = front ? u32(kAcceptFront) : u32(kAcceptBack);
        sideAccepted = (flags & needs) != 0;
        flags = (flags & ~u32(kFront)) | (u32(front) * u32(kFront));
    }
    if (!placeAt(point, d, lightNormal, primitiveIn))
        return false;
    const float c = -math::dot(normal, direction);
    uv = uvIn;
    pdf = pdfIn;
    geometryFactor = c / (distance * distance);
    return sideAccepted & (c >= light_sample_detail::kMinCosine);
}

inline bool LightSample::onShadingSide(const math::Vec3f& shadingNormal) const
{
    if ((flags & kNoSurface) != 0)
        return true;
    const float d = math::dot(shadingNormal, direction);
    // Both sides' tests, one kept: the side is random per sample.
    const bool front = (flags & kFront) != 0;
    return (front & (d >= light_sample_detail::kMinCosine)) | (!front & (d < -light_sample_detail::kMinCosine));
}

// Inline: every light sample's first shadow ray is made here.
inline void LightSample::makeShadowRay(TraceRayHit& out, const SurfaceHit& query) const
{
    const math::Vec3f& origin = (flags & kNoSurface) ? query.point
                                : (flags & kFront)   ? query.above
                                                     : query.below;
    const float far = (flags & (kNoSurface | kUnbounded)) ? light_sample_detail::kUnboundedFar : distance;
    light_sample_detail::fillShadowRay(out, origin, direction, far);
}

} // namespace ox::tovra
