/*
 * Refreshes the plane's switch from a node and answers hit queries with false or untouched
 * outputs, so a caller gets no surface data here.
 */
#include "engine/geometry/clip_plane.h"

namespace ox::tovra {

bool ClipPlane::update(const tovra_sdk::Node& given)
{
    // A different node settles the test at once; dirty() is asked only when both nodes match.
    if (given != node || given.dirty(true)) {
        opaque = given.input(String("opaque")).asBool(true);
        valid = true;
        return true;
    }
    return valid;
}

void ClipPlane::shadingNormal(math::Vec3f&, math::Vec3f&, const Ray&, const RayHit&,
                              const math::MatT<4, double>&) const
{
}

bool ClipPlane::hitNormalAndUvs(math::Vec3f&, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const
{
    return false;
}

bool ClipPlane::hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&,
                           const Instance&, const Material*) const
{
    return false;
}

} // namespace ox::tovra
