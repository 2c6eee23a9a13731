/*
 * Answers light queries for a single position, taken from column 3 of the instance's matrix, so
 * the object keeps no copy that could go stale. The sampling methods turn that position into a
 * direction with a constant density of 1, and the side tests check it against a plane. Some
 * methods read the double matrix and others its float counterpart, so the two have to describe the
 * same placement.
 */
#include "engine/geometry/point_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

PointSurface::PointSurface()
{
    dirty = true;
    skipCommit = true;
}

void PointSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit& hit,
                                 const math::MatT<4, double>& inverseXform) const
{
    // There is no smoothed normal to tell apart from the geometric one, so both outputs get the
    // same unit vector, narrowed only after the double precision work.
    const math::Vec3f n = xf::narrow(xf::unit(xf::normal(inverseXform, xf::widen(hit.ng))));
    shading = n;
    geometric = n;
}

bool PointSurface::hitNormalAndUvs(math::Vec3f&, math::Vec2f*, const TraceRayHit&, const Instance&, bool) const
{
    return false;
}

bool PointSurface::hitDetails(math::Vec3f&, SurfaceHit&, ShadingFrame&, math::Vec2f*, const TraceRayHit&,
                              const Instance&, const Material*) const
{
    return false;
}

double PointSurface::areaPdf(u32, const Instance&) const { return 1.0; }

bool PointSurface::samplePoint(SurfaceSample& out, const Instance& instance, float, const math::Vec2f& u) const
{
    const double u1 = u.x;
    const double u2 = u.y;
    // z runs evenly from 1 to -1 and rho equals sqrt(1 - z * z), which spreads directions
    // uniformly over the sphere. For u = (0.25, 0.5), z is 0, rho is 1 and phi a quarter turn,
    // giving about (0, 1, 0).
    const double z = 1.0 - 2.0 * u2;
    const double rho = 2.0 * std::sqrt((1.0 - u2) * u2);
    const double phi = 6.283185307179586 * u1;
    out.position = xf::column(instance.xform, 3);
    out.normal = math::Vec3f(float(rho * std::cos(phi)), float(rho * std::sin(phi)), float(z));
    out.pdf = 1.0;
    out.uv = math::Vec2f(0.0f, 0.0f);
    out.primitive = 0;
    return true;
}

void PointSurface::prepareLightSampling(const Instance& instance)
{
    if (instance.lightEntry != nullptr)
        instance.lightEntry->clearAreas();
}

bool PointSurface::sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint*, float,
                                   const math::Vec2f&) const
{
    const math::Vec3d light = xf::column(instance.xform, 3);
    // out.position is still the reference point here; it has to be read before the light position
    // overwrites it below.
    const math::Vec3d d = out.position - light;
    const double e = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (e < 1e-32)
        return false;
    out.position = light;
    out.normal = xf::narrow(d / e);
    out.pdf = 1.0;
    out.uv = math::Vec2f(0.0f, 0.0f);
    out.primitive = 0;
    return true;
}

double PointSurface::pdfFromPoint(const Instance&, u32, const ConeFootprint*) const { return 1.0; }

bool PointSurface::sampleLight(LightSample& sample, const SurfaceHit& receiver, float, const math::Vec2f&) const
{
    const Instance& instance = *static_cast<const Instance*>(sample.instance);
    const math::Vec3f light = xf::column(instance.xformF, 3);
    const math::Vec3f d = receiver.point - light;
    const float f = std::sqrt(math::dot(d, d));
    // Written as a negation so that a NaN distance is rejected too, before the division by f.
    if (!(f >= 1e-24f))
        return false;
    sample.flags |= LightSample::kPerArea;
    return sample.setFromPoint(receiver, light, d / f, math::Vec2f(0.0f, 0.0f), 1.0f, 0);
}

bool PointSurface::lightPdf(LightPdfQuery& query) const
{
    query.flags |= surface::kLightPerArea;
    query.pdf = 1.0f;
    return true;
}

void PointSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f&, u32) const
{
    // atan2 spans -pi to pi, so u starts between 0.5 and 1.5 and the part above 1 wraps round. For
    // ng = (0, 0, -1) it is 1.25, then 0.25.
    float u = float(1.0 - double(std::atan2(ng.z, ng.x)) * 0.15915494309189535);
    if (u > 1.0f)
        u -= 1.0f;
    // The clamp keeps asin from returning NaN when rounding leaves ng.y slightly beyond 1 or -1.
    const float v = float(0.5 + double(std::asin(std::clamp(ng.y, -1.0f, 1.0f))) * 0.3183098861837907);
    surface::fillUvs(uvs, u, v);
}

bool PointSurface::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                                  bool always) const
{
    if (front && always)
        return true;
    const math::Vec3d light = xf::column(instance.xform, 3);
    const double s = math::dot(light - xf::widen(p), xf::widen(n));
    // A light exactly on the plane (s = 0) counts as neither in front nor behind, while a NaN
    // counts as behind.
    return front ? s > 0.0 : !(s >= 0.0);
}

bool PointSurface::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                      bool front) const
{
    const float s = math::dot(xf::column(instance.xformF, 3) - p, n);
    return front ? s > 0.0f : !(s >= 0.0f);
}

} // namespace ox::tovra
