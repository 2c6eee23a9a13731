/*
 * Answers ray queries on a horizontal plane by solving for its height, with no built geometry. The
 * ray test leaves the hit's world x and y in u and v, and the UV functions rely on finding them
 * there, while the functions that return a point solve the plane again from the ray. The sign of
 * the ray's z direction decides which side was hit.
 */
#include "engine/geometry/ground.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/render_instance.h"

namespace ox::tovra {

namespace {

// Rays flatter than this never meet the plane (the f32 1e-6, widened).
constexpr double kParallel = double(1e-6f);

} // namespace

bool GroundSurface::intersectGround(RayHit& hit, const Ray& ray, double tnear) const
{
    const math::Vec3d& o = ray.origin;
    const math::Vec3d& d = ray.direction;
    if (!(std::fabs(d.z) >= kParallel))
        return false;
    // From z = 5 with a z direction of -1 and height 0, t is 5; a ray leaving the plane gives a
    // negative t, which a tnear of 0 or more rejects.
    const double t = (double(height) - o.z) / d.z;
    if (!(t < hit.t) || !(t > tnear))
        return false;
    hit.t = t;
    hit.primId = 0;
    hit.u = float(o.x + t * d.x);
    hit.v = float(o.y + t * d.y);
    return true;
}

math::Vec2f GroundSurface::groundUv(float x, float y) const
{
    const float u = x * repeatU - offsetU;
    // This reduces to offsetV - y * repeatV, so v runs against y: y = 0.25, repeat 2 and offset
    // 0.5 give 0. The rotation comes last and turns the repeated, shifted coordinates about their
    // origin.
    const float v = (1.0f - y) * repeatV + offsetV - repeatV;
    return math::Vec2f(u * rotationCos - v * rotationSin, v * rotationCos + u * rotationSin);
}

void GroundSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit&,
                                  const math::MatT<4, double>&) const
{
    shading = math::Vec3f(0.0f, 0.0f, 1.0f);
    geometric = math::Vec3f(0.0f, 0.0f, 1.0f);
}

bool GroundSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                    const Instance&, bool wantUvs) const
{
    const bool front = rayHit.ray.directionZ <= 0.0f;
    normal = math::Vec3f(0.0f, 0.0f, front ? 1.0f : -1.0f);
    if (wantUvs)
        hitUvChannels(uvs, normal, math::Vec2f(rayHit.hit.u, rayHit.hit.v), 0);
    return front;
}

bool GroundSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                               const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const TraceRay& r = rayHit.ray;
    // Divides by the z direction, so the ray must be one that intersectGround accepts. The point
    // then takes z from height itself, which keeps it on the plane despite rounding in t.
    const float t = (height - r.originZ) / r.directionZ;
    const math::Vec3f w(r.originX + t * r.directionX, r.originY + t * r.directionY, height);
    const math::MatT<4, float>& mi = instance.inverseXformF;
    for (int i = 0; i < 3; ++i)
        localPoint[i] = mi[i][0] * w.x + mi[i][1] * w.y + mi[i][2] * w.z + mi[i][3];

    const bool front = !(r.directionZ > 0.0f);
    const float s = front ? 1.0f : -1.0f;
    const math::Vec3f n(0.0f, 0.0f, s);
    frame.normal = n;
    frame.tangent = math::Vec3f(s, 0.0f, 0.0f);
    frame.bitangent = math::Vec3f(0.0f, s, 0.0f);
    hit.setOffsetPoints(w, n, r.farDistance);
    hit.geometricNormal = n;
    hit.shadingNormal = n;
    hit.flags = SurfaceHit::kGeometricNormal;
    hitUvChannels(uvs, n, math::Vec2f(rayHit.hit.u, rayHit.hit.v), 0);
    return front;
}

void GroundSurface::localToWorld(math::Vec3d& out, const RayHit&, const Ray& ray, const Instance& instance) const
{
    const math::Vec3d& o = ray.origin;
    const math::Vec3d& d = ray.direction;
    // For an almost level ray a large finite factor replaces the reciprocal, so there is no
    // division by zero.
    const double k = std::fabs(d.z) < 1e-24 ? 1e24 : 1.0 / d.z;
    const double t = (double(height) - o.z) * k;
    const math::Vec3d p(o.x + t * d.x, o.y + t * d.y, double(height));
    const math::MatT<4, double>& m = instance.xform;
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3];
}

void GroundSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    const math::Vec2f mapped = groundUv(uv.x, uv.y);
    std::fill(uvs, uvs + kHitUvChannels, mapped);
}

} // namespace ox::tovra
