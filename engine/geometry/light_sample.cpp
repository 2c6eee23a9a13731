/*
 * Turns a direction and distance towards an emitter into a light sample, and builds an occlusion
 * ray from a freely chosen point. The caller sets the accepted sides in flags first; the setters
 * pick a side, start from the matching offset point and record it in kFront, which makeShadowRay
 * later reads to start from the same place. After a false return the record may be partly changed
 * and must not be used.
 */
#include "engine/geometry/light_sample.h"

#include <cmath>

namespace ox::tovra {

using namespace light_sample_detail;

bool LightSample::setFromDirectionArea(const SurfaceHit& query, const math::Vec3f& dir,
                                       const math::Vec3f& lightNormal, const math::Vec2f& uvIn, float dist,
                                       float pdfIn, u32 primitiveIn)
{
    math::Vec3f origin = query.point;
    bool front = false;
    if (query.flags != SurfaceHit::kNoSurface) {
        const float s = math::dot(dir, sideNormal(query));
        const bool acceptFront = (flags & kAcceptFront) != 0;
        const bool acceptBack = (flags & kAcceptBack) != 0;
        bool back = false;
        // Directions within 1e-6 of the surface plane count as neither side, so s = 5e-7 is
        // refused even when both sides are accepted.
        if (acceptFront && acceptBack) {
            front = s >= kMinCosine;
            back = s <= -kMinCosine;
        } else if (acceptBack) {
            back = s <= -kMinCosine;
        } else {
            front = s >= kMinCosine;
        }
        if (!front && !back)
            return false;
        origin = front ? query.above : query.below;
    }
    flags |= kPerArea;
    // kNoSurface is added but not cleared here, so a record reused for a query with a surface must
    // arrive with that bit off.
    if (query.flags == SurfaceHit::kNoSurface)
        flags |= kNoSurface;
    else if (front)
        flags |= kFront;
    else
        flags &= ~u32(kFront);
    normal = lightNormal;
    primitive = primitiveIn;
    position = origin + dir * dist;
    direction = dir;
    distance = dist;
    if (!(dist >= kMinDistance))
        return false;
    return finishPerArea(uvIn, pdfIn);
}

bool LightSample::setFromDirection(const SurfaceHit& query, math::Vec3f& dir, const math::Vec3f& lightNormal,
                                   const math::Vec2f& uvIn, float dist, float pdfIn, u32 primitiveIn)
{
    math::Vec3f origin = query.point;
    if (query.flags == SurfaceHit::kNoSurface) {
        flags |= kNoSurface;
    } else {
        const math::Vec3f& n = sideNormal(query);
        float s = math::dot(dir, n);
        if (s >= 0.0f) {
            if (!(s >= kMinCosine) || !(flags & kAcceptFront))
                return false;
            flags |= kFront;
            origin = query.above;
        } else {
            // Also taken by a NaN, which the last test below refuses.
            if (!(flags & kAcceptBack))
                return false;
            flags &= ~u32(kFront);
            origin = query.below;
            if (flags & kAcceptFront) {
                // Aim from the back at the point the front position would
                // have reached, so both sides see the same light point.
                const math::Vec3f target = query.above + dir * dist;
                // The two origins lie apart along the facing normal, so direction and length both
                // change: with offsets of 0.001, a straight-down dist of 2 becomes 1.998.
                const math::Vec3f v = target - query.below;
                dist = lengthOf(v);
                if (!(dist >= kMinDistance))
                    return false;
                dir = v / dist;
                // The new direction is tilted towards the front, so a grazing one can cross the
                // plane and must be tested again.
                s = math::dot(dir, n);
            }
            if (!(s <= -kMinCosine))
                return false;
        }
    }
    // Clears what an earlier per-area use may have left, since this pdf is per solid angle;
    // geometryFactor is not written.
    flags &= ~u32(kPerArea);
    normal = lightNormal;
    direction = dir;
    primitive = primitiveIn;
    position = origin + dir * dist;
    distance = dist;
    uv = uvIn;
    pdf = pdfIn;
    return true;
}

void LightSample::makeShadowRayFrom(TraceRayHit& out, const math::Vec3f& point, const math::Vec3f& n,
                                    float epsilon) const
{
    // The sample's stored direction and distance do not fit this origin, so both are worked out
    // again from position.
    const math::Vec3f origin = point - n * epsilon;
    const math::Vec3f v = position - origin;
    const float dist = lengthOf(v);
    // A zero-length ray still needs a finite direction; its far distance is 0.
    const math::Vec3f dir = dist > 0.0f ? v / dist : n;
    // With epsilon 0.001, a light at 0.005 gets far distance 0, which lies below the near distance
    // and leaves the ray nothing to hit; one at 0.5 keeps 0.5.
    const float far = dist < 8.0f * epsilon ? 0.0f : dist;
    fillShadowRay(out, origin, dir, far);
}

} // namespace ox::tovra
