#pragma once
// The "surface" of a point light: no extent, no ray tracing geometry, never
// hit. The light sits at the translation of its instance's matrix; it is a
// positional delta sampled with probability 1 and emits uniformly in all
// directions. The world commit leaves it out (skipCommit).

#include "engine/geometry/intersector.h"

namespace ox::tovra {

class PointSurface : public Surface {
public:
    PointSurface();

    u32 primitiveCount() const override { return 1; }
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    // False, nothing written: rays never meet a point light.
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // 1: a delta light.
    double areaPdf(u32 primitive, const Instance& instance) const override;
    // The light position and a uniform emission direction (as the normal).
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    // Empties the light record: a point has no area.
    void prepareLightSampling(const Instance& instance) override;
    // The light position with the direction towards the reference point that
    // the caller passes in out.position; false when they coincide.
    bool sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint, float x,
                         const math::Vec2f& u) const override;
    double pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const override;
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    bool lightPdf(LightPdfQuery& query) const override;
    bool isPointLike() const override { return true; }
    // Spherical mapping of the direction passed as `ng` (y is the pole).
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;
};

} // namespace ox::tovra
