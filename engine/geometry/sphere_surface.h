#pragma once
// Spheres traced exactly: SphereSurface (one sphere, which may be an area
// light sampled uniformly over its area) and Spheres (any number of spheres
// in one surface, never a light). Each builds one user geometry in its own
// scene. The hit's stored normal is the unit vector from the sphere's centre
// to the hit point in local space; (u, v) run u = atan2(-N.y, -N.x)/2π + 0.5
// (counter-clockwise about +z from the -x axis) and v = 0.5 - asin(N.z)/π
// (0 at the +z pole).

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

// One sphere: centre and radius.
struct Sphere {
    math::Vec3f centre;
    float radius = 0.0f;
};

// The one-ray test shared by the sphere kinds (single precision): the
// nearest root in (nearDistance, farDistance), the root beyond tnear when
// the ray starts inside. Fills the distance, the unit local normal and (u, v).
bool intersectSphereRay(const Sphere& sphere, const embree::UserRay& ray, embree::UserHit& hit);

// The (u, v) of a unit local normal.
math::Vec2f sphereUv(const math::Vec3f& n);
// Fills a user hit at distance t with the unit local normal n and its (u, v).
void setSphereHit(embree::UserHit& hit, float t, const math::Vec3f& n);

class SphereSurface : public Surface, public Sphere {
public:
    SphereSurface();

    // Sets the radius; a change recomputes the bounds and marks the surface
    // dirty, an equal value changes nothing.
    void setRadius(float r);

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    // Uniform over the area, in double; false without light area.
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    // Area 4π r² s² for a uniformly scaled instance, none otherwise.
    void prepareLightSampling(const Instance& instance) override;
    // Uniform over the area in single precision; false without light area.
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    bool lightPdf(LightPdfQuery& query) const override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    // The direction of increasing u in world space, w = 1; (1, 0, 0) at the poles.
    const math::Vec4f& uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                 u32 channel) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;

private:
    embree::UserShape shape_;
};

class Spheres : public Surface {
public:
    Spheres();
    ~Spheres() override;

    // The spheres (copied); marks the surface dirty and sets the bounds.
    bool setSpheres(const Sphere* spheres, u64 count);
    const Vector<Sphere>& spheres() const { return spheres_; }

    u32 primitiveCount() const override { return u32(spheres_.size()); }
    // Writes nothing.
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void commit(RTCDeviceTy* device) override;

private:
    Vector<Sphere> spheres_;
    embree::UserShape shape_;
};

} // namespace ox::tovra
