#pragma once
// A three-dimensional quaternion Julia set of z <- z³ + c, traced by sphere
// tracing a distance estimate inside a fixed box. Its parameters are built-in
// constants (tests may change them). The hit's stored normal is the
// normalised gradient of the estimate; (u, v) are the spherical coordinates
// of that normal, as on a sphere (the set defines no texture coordinates of
// its own).

#include "engine/geometry/embree_device.h"
#include "engine/geometry/intersector.h"

namespace ox::tovra {

// The shape record: Julia parameters and the box the set is traced in.
struct Fractal {
    float box[6] = {-2.0f, -2.0f, -2.0f, 2.0f, 2.0f, 2.0f}; // min x, y, z, max x, y, z
    float c[4] = {-0.117f, 0.263f, 0.727f, -0.227f};       // real part first
    u32 iterations = 256;
    float escape = 32.0f;   // on |z|²
    float maxStep = 0.01f;  // cap of the estimate
    u32 steps = 4096;       // marching steps

    // Distance estimate at p (z starts as the quaternion (p.x, p.y, p.z, 0)).
    // Points that do not escape give 0 or less (inside).
    float distance(const math::Vec3f& p) const;
    // Normalised tetrahedral gradient of the estimate at p.
    math::Vec3f normal(const math::Vec3f& p) const;
    // The march: the hit in (tnear, tfar) with its distance and normal.
    bool intersect(const math::Vec3f& o, const math::Vec3f& d, float tnear, float tfar, float& t,
                   math::Vec3f& n) const;
};

class FractalSurface : public Surface, public Fractal {
public:
    FractalSurface();

    // The translation's set-up: the set's box becomes the surface's bounds
    // and the surface is valid.
    void resetBounds();

    u32 primitiveCount() const override { return 1; }
    // Writes nothing.
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // 0: the set is never a light.
    double areaPdf(u32 primitive, const Instance& instance) const override;
    void commit(RTCDeviceTy* device) override;

private:
    embree::UserShape shape_;
};

} // namespace ox::tovra
