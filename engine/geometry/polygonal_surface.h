#pragma once
// The regular polygon: n equal sides inscribed in a circle of radius r about
// the local origin, in the local xy plane with its normal along local +z;
// vertex j at r·(cos(j·step), sin(j·step), 0), counter-clockwise from +x.
// With fewer than three sides it is the disk of radius r. It shares the
// disk's (u, v), hit bodies, light frame and culling tests, and is sampled
// uniformly (the disk through the concentric mapping, a polygon through its n
// equal fan triangles) under uniformly scaled instances.

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

class PolygonalSurface : public Surface {
public:
    PolygonalSurface();

    // Sets radius and side count (the angle step follows); a change
    // recomputes the bounds and marks the surface dirty.
    void setParameters(float r, u32 sides);

    // The one-ray test: the circumscribed disk, then the edge of the wedge
    // that holds the point (a point on an edge misses).
    bool intersectPolygonRay(const embree::UserRay& ray, embree::UserHit& hit) const;

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    // Uniform over the area for any side count; the (u, v) is the random sample.
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    void prepareLightSampling(const Instance& instance) override;
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    bool lightPdf(LightPdfQuery& query) const override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool isFacing(const math::Vec3f& p, const Instance& instance) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;
    void setupSphericalRectangle(const Instance& instance) override;

    float radius = 0.0f;
    float step = 0.0f; // 2π/n for n >= 3, else 0
    u32 sides = 0;

private:
    // A uniform point of the fan triangle chosen by x (local), with the
    // weights of its outer corner B and of the centre.
    math::Vec3f fanSample(float x, const math::Vec2f& u, math::Vec2f& weights) const;

    embree::UserShape shape_;
};

} // namespace ox::tovra
