/*
 * Implements a flat regular polygon in the local plane z = 0, centred on the origin with its
 * corners on a circle of the given radius; fewer than three sides means the full disk.
 * setParameters derives the angle between corners, which the ray test, the sampling and the area
 * measurement share. Embree user geometry reaches the ray test through the callbacks held in
 * shape_. prepareLightSampling measures the area in world space, and the sampling methods take
 * their density from the instance's light record.
 */
#include "engine/geometry/polygonal_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/disk_surface.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

namespace {

constexpr float kTwoPi = 6.2831855f;

// Boxes the whole circle, whatever the number of sides. The tiny z extent keeps the box from being
// completely flat, unlike the bounds field, which has zero thickness.
void polygonBounds(const void* shape, u32, float box[6])
{
    const float r = static_cast<const PolygonalSurface*>(shape)->radius;
    box[0] = -r;
    box[1] = -r;
    box[2] = -1e-24f;
    box[3] = r;
    box[4] = r;
    box[5] = 1e-24f;
}

bool polygonIntersect(const void* shape, u32, const embree::UserRay& ray, embree::UserHit& hit)
{
    return static_cast<const PolygonalSurface*>(shape)->intersectPolygonRay(ray, hit);
}

float lengthOf(const math::Vec3f& v) { return std::sqrt(math::dot(v, v)); }

} // namespace

// shape_ keeps a raw pointer to this object, so the object must stay at its address for as long as
// the callbacks can run.
PolygonalSurface::PolygonalSurface() { shape_ = {this, polygonBounds, polygonIntersect}; }

void PolygonalSurface::setParameters(float r, u32 n)
{
    // Unchanged values return early and leave dirty as it was, so repeated calls do not mark the
    // geometry as changed.
    if (r == radius && n == sides)
        return;
    radius = r;
    sides = n;
    // Zero marks the disk case, where no corner is ever computed; six sides give about 1.0472.
    step = n >= 3 ? kTwoPi / float(n) : 0.0f;
    bounds[0] = -r;
    bounds[1] = -r;
    bounds[2] = 0.0f;
    bounds[3] = r;
    bounds[4] = r;
    bounds[5] = 0.0f;
    dirty = true;
}

// Intersects the plane z = 0, rejects points outside the circle, then tests the one edge whose
// sector holds the point. hit is written only once every test has passed.
bool PolygonalSurface::intersectPolygonRay(const embree::UserRay& ray, embree::UserHit& hit) const
{
    const float r = radius;
    const float dz = ray.direction[2];
    // A ray almost parallel to the plane counts as a miss, which also avoids dividing by zero.
    if (std::fabs(dz) < 1e-16f)
        return false;
    const float t = -(ray.origin[2] / dz);
    if (!(ray.nearDistance < t && t < ray.farDistance))
        return false;
    const float x = ray.origin[0] + t * ray.direction[0];
    const float y = ray.origin[1] + t * ray.direction[1];
    if (x * x + y * y > r * r)
        return false;
    if (sides >= 3) {
        float phi = std::atan2(y, x);
        if (phi < 0.0f)
            phi += kTwoPi;
        // Sector index: the fraction of a full turn times the number of sides. Should rounding
        // give k equal to sides, the angle has gone once round and the edge is edge 0 again, so no
        // clamp is needed.
        const u32 k = u32(phi * float(sides) * 0.15915494f);
        const float theta = float(k) * step;
        const float ax = r * std::cos(theta);
        const float ay = r * std::sin(theta);
        const float bx = r * std::cos(theta + step);
        const float by = r * std::sin(theta + step);
        // P strictly on the centre's side of the edge A→B.
        if (!((bx - ax) * (y - ay) - (by - ay) * (x - ax) > 0.0f))
            return false;
    }
    hit.distance = t;
    hit.normal[0] = 0.0f;
    hit.normal[1] = 0.0f;
    hit.normal[2] = 1.0f;
    // Maps the circle's bounding square to [0, 1] with v running downwards: for r = 2, the point
    // (1, 1) becomes (0.75, 0.25).
    hit.u = x * (0.5f / r) + 0.5f;
    hit.v = 0.5f - y * (0.5f / r);
    return true;
}

void PolygonalSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit&,
                                     const math::MatT<4, double>& inverseXform) const
{
    diskLike::shadingNormal(shading, geometric, inverseXform);
}

bool PolygonalSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                       const Instance& instance, bool wantUvs) const
{
    return diskLike::hitNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool PolygonalSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                                  const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    return diskLike::hitDetails(radius, localPoint, hit, frame, uvs, rayHit, instance);
}

void PolygonalSurface::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray&, const Instance& instance) const
{
    diskLike::localToWorld(radius, out, hit, instance);
}

// Needs at least three sides, since sides - 1 would wrap round at zero; callers send smaller
// counts to the disk sampler.
math::Vec3f PolygonalSurface::fanSample(float x, const math::Vec2f& u, math::Vec2f& weights) const
{
    // x in [0, 1) picks one of the n equal triangles; rounding must not pick n.
    const u32 k = std::min(u32(float(sides) * x), sides - 1);
    const float theta = float(k) * step;
    const math::Vec3f a(radius * std::cos(theta), radius * std::sin(theta), 0.0f);
    const math::Vec3f b(radius * std::cos(theta + step), radius * std::sin(theta + step), 0.0f);
    // The square root makes the points uniform over the triangle's area. For u = (0.25, 0.5), s is
    // 0.5: a weighs 0.5, b 0.25 and the centre 0.25. The centre is the origin, so its term drops
    // out of the sum; weights holds the shares of b and the centre.
    const float s = std::sqrt(u.x);
    weights = math::Vec2f((1.0f - u.y) * s, u.y * s);
    return a * (1.0f - s) + b * (s * (1.0f - u.y));
}

bool PolygonalSurface::samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const
{
    const LightRecord* light = instance.lightEntry;
    // The negated comparison also turns away a NaN area, before the division that forms the pdf.
    if (light == nullptr || !(light->totalArea >= 1e-24f))
        return false;
    math::Vec3f local;
    if (sides < 3) {
        const math::Vec2f d = concentricDiskSample(u);
        local = math::Vec3f(radius * d.x, radius * d.y, 0.0f);
    } else {
        math::Vec2f weights;
        local = fanSample(x, u, weights);
    }
    out.position = xf::widen(xf::point(instance.xformF, local));
    // Row 2 of the inverse is the local z axis carried over as a normal, so it stays perpendicular
    // to the polygon under uneven scaling.
    out.normal = xf::unit(xf::row(instance.inverseXformF, 2));
    out.uv = u;
    out.primitive = 0;
    out.pdf = 1.0 / double(light->totalArea);
    return true;
}

void PolygonalSurface::prepareLightSampling(const Instance& instance)
{
    float area;
    const math::MatT<4, float>& m = instance.xformF;
    if (sides < 3) {
        const float sr = instance.uniformScale * radius;
        area = sr * sr * 3.1415927f;
    } else {
        // Corners are transformed before measuring, so the area includes whatever scaling the
        // matrix applies.
        const auto vertex = [&](u32 j) {
            const float a = float(j) * step;
            return xf::point(m, math::Vec3f(radius * std::cos(a), radius * std::sin(a), 0.0f));
        };
        const math::Vec3f w0 = vertex(0);
        const math::Vec3f w1 = vertex(1);
        if (sides == 3) {
            area = lengthOf(math::cross(w1 - w0, vertex(2) - w0)) / 2.0f;
        } else if (sides == 4) {
            // The cross product is twice the area of half the square, so it is not halved: r = 1
            // gives 2.
            area = lengthOf(math::cross(w1 - w0, vertex(2) - w0));
        } else {
            const math::Vec3f c = xf::column(m, 3);
            // The triangles from centre to edge have equal areas, and an affine matrix keeps them
            // equal, so one is measured and multiplied by the number of sides.
            area = float(sides) * lengthOf(math::cross(w1 - w0, c - w0)) / 2.0f;
        }
    }
    diskLike::setArea(instance, area);
}

bool PolygonalSurface::sampleLight(LightSample& sample, const SurfaceHit& receiver, float x,
                                   const math::Vec2f& u) const
{
    const Instance& instance = *static_cast<const Instance*>(sample.instance);
    const LightRecord* light = instance.lightEntry;
    if (light == nullptr || !(light->inverseArea > 0.0f))
        return false;
    math::Vec3f local;
    math::Vec2f uv = u;
    if (sides < 3) {
        const math::Vec2f d = concentricDiskSample(u);
        local = math::Vec3f(radius * d.x, radius * d.y, 0.0f);
    } else {
        local = fanSample(x, u, uv);
    }
    const math::Vec3f point = xf::point(instance.xformF, local);
    // The density passed below is one over the area, and this flag marks it as such.
    sample.flags |= LightSample::kPerArea;
    return sample.setFromPoint(receiver, point, instance.localZNormal, uv, light->inverseArea, 0);
}

bool PolygonalSurface::lightPdf(LightPdfQuery& query) const { return diskLike::lightPdf(query); }

// The whole polygon is a single primitive, which is why the callbacks ignore their index argument.
void PolygonalSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, 1, &shape_); }

void PolygonalSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, uv.y);
}

bool PolygonalSurface::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                      bool front, bool always) const
{
    // The facing test comes first, so even the shortcut for front and always cannot accept a point
    // the polygon does not face.
    if (!planar::isFacing(p, instance))
        return false;
    if (front && always)
        return true;
    return planar::sphereInHalfSpace(radius, p, n, instance, front);
}

bool PolygonalSurface::isFacing(const math::Vec3f& p, const Instance& instance) const
{
    return planar::isFacing(p, instance);
}

bool PolygonalSurface::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                          bool front) const
{
    // Uses the radius of the surrounding circle, not the actual corners, and unlike inFrontOfPlane
    // makes no facing test.
    return planar::sphereInHalfSpace(radius, p, n, instance, front);
}

void PolygonalSurface::setupSphericalRectangle(const Instance& instance) { planar::setupLightFrame(instance); }

} // namespace ox::tovra
