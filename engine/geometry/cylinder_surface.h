#pragma once
// A closed, capped circular cylinder traced exactly: axis along local z,
// centred on the local origin, radius r and height H (side and both caps).
// The ray test runs in double precision. It can be sampled uniformly over its
// area as an emitter but offers no per-ray light sampling, and has no texture
// coordinates (every hit reports (0, 0)). The hit's stored normal is the
// outward unit normal of the part that was hit, in local space.

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

struct Cylinder {
    float radius = 0.0f;
    float height = 0.0f;
};

// The local box of a cylinder: x and y within ±|r|, z within ±H/2.
void cylinderBounds(const Cylinder& cylinder, float box[6]);

// The capped-cylinder ray test in double precision: the nearest hit in
// (tnear, tfar), with its distance and outward local normal.
bool intersectCylinder(const Cylinder& cylinder, const math::Vec3d& o, const math::Vec3d& d, double tnear,
                       double tfar, double& t, math::Vec3f& normal);

class CylinderSurface : public Surface, public Cylinder {
public:
    CylinderSurface();

    // Sets radius and height; a change of either recomputes the bounds and
    // marks the surface dirty, equal values change nothing.
    void setSize(float r, float h);

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // Uniform over caps and side, in double; (u, v) are (0, 0).
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    void prepareLightSampling(const Instance& instance) override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;

private:
    embree::UserShape shape_;
};

} // namespace ox::tovra
