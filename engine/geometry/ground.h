#pragma once
// GroundSurface: the scene's infinite ground plane z = height, visible from
// above and below, with a planar texture mapping (repeat, offset, rotation).
// It is no ray tracing geometry: the world query tests it analytically after
// the traversal, so it costs nothing inside the acceleration structure. It is
// placed by an identity instance and never sampled as a light.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/intersector.h"

namespace ox::tovra {

class GroundSurface : public Surface {
public:
    GroundSurface() = default;

    // The plane test of a world query: a hit strictly between tnear and the
    // record's current distance writes the distance, primitive 0 and (u, v)
    // = the world (x, y) of the hit. Rays with |d.z| < 1e-6 never hit.
    bool intersectGround(RayHit& hit, const Ray& ray, double tnear) const;

    // The texture coordinates of the world point (x, y), as every UV channel
    // of a ground hit carries them.
    math::Vec2f groundUv(float x, float y) const;

    u32 primitiveCount() const override { return 1; }
    // (0, 0, 1) for both normals, whatever the side.
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    double areaPdf(u32, const Instance&) const override { return 0.0; }
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    // Nothing to build: the plane is tested analytically.
    void commit(RTCDeviceTy*) override {}
    void prepareLightSampling(const Instance&) override {}

    float height = 0.0f;
    float repeatU = 1.0f;
    float repeatV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float rotationSin = 0.0f;
    float rotationCos = 0.0f;
};

} // namespace ox::tovra
