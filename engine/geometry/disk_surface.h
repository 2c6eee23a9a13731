#pragma once
// The analytic disk: radius r about the local origin in the local xy plane,
// normal along local +z, traced as one user geometry. Its (u, v) are
// u = x/(2r) + 0.5, v = 0.5 - y/(2r). As an area light it is sampled
// uniformly through the concentric mapping (uniformly scaled instances only).
//
// Also here, shared by the planar surfaces: the concentric mapping, the
// emitting-side test and the bounding-sphere half-space test, and the light
// frame (world centre and normal) of disk-like emitters.

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

// The concentric mapping of Shirley and Chiu from the unit square to the unit
// disk, in single precision; (0.5, 0.5) goes to the centre.
math::Vec2f concentricDiskSample(const math::Vec2f& u);

namespace planar {

// The signed local z of the world point p (float inverse) is > 0: p lies on
// the emitting side.
bool isFacing(const math::Vec3f& p, const Instance& instance);
// Whether the local sphere of radius r about the origin (which holds the
// shape) reaches strictly into the chosen side of the plane through p with
// normal n; false unless p lies on the emitting side.
bool sphereInHalfSpace(float r, const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front);
// L's light frame: the world centre (translation of the float matrix) and
// the unit world normal of the local xy plane.
void setupLightFrame(const Instance& instance);
// The world normal of the local xy plane from the double inverse, normalised.
math::Vec3f worldNormal(const math::MatT<4, double>& inverse);

} // namespace planar

struct Disk {
    float radius = 0.0f;
};

class DiskSurface : public Surface, public Disk {
public:
    DiskSurface();

    // Sets the radius; a change recomputes the bounds and marks the surface
    // dirty, an equal value changes nothing.
    void setRadius(float r);

    // The double-precision hit of a ray already in the disk's local space:
    // true with hit.t, primId 0 and (u, v) set when tmin < t < hit.t on the
    // disk.
    bool intersectLocalRay(RayHit& hit, const Ray& localRay, double tmin) const;

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    // Uniform over the area; the sample's (u, v) is the random sample.
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    // Area π (s r)² for a uniformly scaled instance, none otherwise.
    void prepareLightSampling(const Instance& instance) override;
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    // Only with a light record of some area.
    bool drawsLightSamples(const Instance& instance) const override;
    bool lightPdf(LightPdfQuery& query) const override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool isFacing(const math::Vec3f& p, const Instance& instance) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;
    void setupSphericalRectangle(const Instance& instance) override;

private:
    embree::UserShape shape_;
};

// Hit-side bodies of the disk-like shapes (the disk and the polygon), with
// their radius r: (u, v) of the disk parametrisation.
namespace diskLike {
void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const math::MatT<4, double>& inverseXform);
bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                     bool wantUvs);
bool hitDetails(float r, math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                const TraceRayHit& rayHit, const Instance& instance);
void localToWorld(float r, math::Vec3d& out, const RayHit& hit, const Instance& instance);
// Area-measure light pdf: the flag set, the inverse area; false without area.
bool lightPdf(LightPdfQuery& query);
// L's single area for a uniformly scaled instance, none otherwise.
void setArea(const Instance& instance, float area);
} // namespace diskLike

} // namespace ox::tovra
