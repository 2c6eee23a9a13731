/*
 * Turns the normal an intersector left in the hit record into a unit world normal facing the ray,
 * and optionally spreads the hit's (u, v) over the UV channels.
 */
#include "engine/geometry/surface_support.h"

#include "engine/geometry/render_instance.h"
#include "engine/geometry/transform.h"

namespace ox::tovra::surface {

bool storedNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                        bool wantUvs)
{
    normal = xf::unit(xf::normal(instance.inverseXformF, storedNormal(rayHit)));
    const bool front = faceRay(normal, direction(rayHit));
    if (wantUvs)
        fillUvs(uvs, rayHit.hit.u, rayHit.hit.v);
    return front;
}

} // namespace ox::tovra::surface
