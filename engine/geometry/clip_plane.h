#pragma once
// ClipPlane: a plane that cuts the scene's surfaces away. It has no geometry:
// an invisible instance of it becomes a clip plane of the world (its origin,
// its local z axis and the `opaque` switch), and it answers no hit.

#include "engine/geometry/intersector.h"

namespace ox::tovra {

class ClipPlane : public Surface {
public:
    explicit ClipPlane(tovra_sdk::Node node = tovra_sdk::Node()) : Surface(static_cast<tovra_sdk::Node&&>(node)) {}

    // When the given node is not this plane's node or reports itself dirty:
    // reads "opaque" (evaluated) into `opaque`, sets `valid` and returns
    // true. Otherwise returns `valid` and changes nothing. The plane's own
    // node is never replaced.
    bool update(const tovra_sdk::Node& given);

    u32 primitiveCount() const override { return 1; }
    // Writes nothing.
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    // False, nothing written: a clip plane is never hit.
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;

    bool opaque = false;
};

} // namespace ox::tovra
