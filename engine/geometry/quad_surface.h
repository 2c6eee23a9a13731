#pragma once
// The analytic rectangle: width w and height h about the local origin in the
// local xy plane, normal along local +z, traced as one built-in quad. Hits
// report (u, v) with the local point ((u - 0.5)·w, (v - 0.5)·h, 0); texturing
// receives (u, 1 - v). As an area light it is sampled by solid angle through
// a spherical rectangle when near the receiving point, uniformly by area when
// far, and within a cone's footprint for spread-limited emitters. Its area is
// exact under any affine instance, so non-uniform scales are allowed.
//
// Urena, Fajardo and King 2013, "An Area-Preserving Parametrization for Spherical Rectangles", EGSR 2013.

#include "engine/geometry/intersector.h"

namespace ox::tovra {

struct Plane {
    float width = 0.0f;
    float height = 0.0f;
};

class QuadSurface : public Surface, public Plane {
public:
    QuadSurface();

    // Sets the size; a change of either recomputes the bounds and marks the
    // surface dirty, equal values change nothing.
    void setSize(float w, float h);

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    // World area |(w·x_w) × (h·y_w)| of the placed rectangle.
    void prepareLightSampling(const Instance& instance) override;
    // Uniform over the footprint (when small against the rectangle), else
    // samplePoint; false when the sample falls outside the rectangle.
    bool sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint, float x,
                         const math::Vec2f& u) const override;
    double pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const override;
    // Spherical rectangle when 32·A > |o - C|², uniform area otherwise.
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    bool lightPdf(LightPdfQuery& query) const override;
    void commit(RTCDeviceTy* device) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool isFacing(const math::Vec3f& p, const Instance& instance) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;
    bool coneTest(ConeFootprint& footprint, const math::Vec3f& p, float cosine, const Instance& instance) const override;
    void setupSphericalRectangle(const Instance& instance) override;

private:
    bool nearReference(const LightRecord& light, const math::Vec3f& o) const;
    bool footprintIsSmall(const ConeFootprint* footprint) const;

    // Shared with the ray tracing library while the scene lives.
    u32 indices_[4] = {0, 1, 3, 2};
};

} // namespace ox::tovra
