/*
 * Intersects rays with a flat disk, rebuilds hit points from its (u, v), and samples it as an area
 * light. The planar and diskLike helpers do most of the work from the instance's matrices and
 * light record, and the DiskSurface methods pass their radius on to them. Hits store (u, v), from
 * which hitDetails and localToWorld recover the point. For light sampling, prepareLightSampling
 * must have set the record's area and setupSphericalRectangle its centre and normal before
 * sampleLight reads them.
 */
#include "engine/geometry/disk_surface.h"

#include <cmath>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"
#include "engine/sampling/concentric_disk.h"

namespace ox::tovra {

math::Vec2f concentricDiskSample(const math::Vec2f& u) { return concentricDiskMap(u.x, u.y); }

// ---- planar helpers ----------------------------------------------------------------

namespace planar {

// Local z is a dot product with the third row of the inverse, so the full point need not be
// transformed. A point exactly in the plane does not count as facing.
bool isFacing(const math::Vec3f& p, const Instance& instance)
{
    return xf::rowDot(instance.inverseXformF, 2, p) > 0.0f;
}

bool sphereInHalfSpace(float r, const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front)
{
    if (!isFacing(p, instance))
        return false;
    // With front false the plane is turned over and its other side is tested.
    const math::Vec3f m = front ? n : -n;
    // The plane normal carried into local space, and p in local coordinates:
    // the local sphere reaches past the plane when r·|q| > q·p_l. (Comparing
    // r·|q|² instead would cull lights of instances scaled below 1.)
    const math::MatT<4, float>& mf = instance.xformF;
    // The indices run down the matrix columns: this is the transposed 3x3 part times m. It makes
    // q·p_l equal to m·(p - centre) in the world, and r·|q| the reach of the transformed sphere
    // along m.
    const math::Vec3f q(mf(0, 0) * m.x + mf(1, 0) * m.y + mf(2, 0) * m.z,
                        mf(0, 1) * m.x + mf(1, 1) * m.y + mf(2, 1) * m.z,
                        mf(0, 2) * m.x + mf(1, 2) * m.y + mf(2, 2) * m.z);
    const math::Vec3f pl = xf::point(instance.inverseXformF, p);
    // With scale 2, r = 1, centre at the origin and m = (0, 0, 1), q is (0, 0, 2). For p = (0, 0,
    // 1.5), p_l.z is 0.75 and 2 > 1.5 holds; for p = (0, 0, 2.5) the test is 2 > 2.5 and fails.
    return r * std::sqrt(math::dot(q, q)) > math::dot(q, pl);
}

void setupLightFrame(const Instance& instance)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    light->geometry.planar.centre = xf::column(instance.xformF, 3);
    // The third row of the inverse is perpendicular to the transformed xy plane even when the
    // instance is scaled unevenly, which the matrix's z column would not be.
    light->geometry.planar.normal = xf::unit(xf::row(instance.inverseXformF, 2));
}

math::Vec3f worldNormal(const math::MatT<4, double>& inverse) { return xf::narrow(xf::unit(xf::row(inverse, 2))); }

} // namespace planar

// ---- disk-like bodies -----------------------------------------------------------------

namespace diskLike {

// A flat shape has one normal, so shading and geometric agree. It is not turned by the ray's
// direction.
void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const math::MatT<4, double>& inverseXform)
{
    shading = planar::worldNormal(inverseXform);
    geometric = shading;
}

// Starts from the instance's precomputed normal, not from the one stored with the hit, and returns
// the side reported by faceRay.
bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                     bool wantUvs)
{
    normal = instance.localZNormal;
    const bool front = surface::faceRay(normal, surface::direction(rayHit));
    if (wantUvs)
        surface::fillUvs(uvs, rayHit.hit.u, rayHit.hit.v);
    return front;
}

bool hitDetails(float r, math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                const TraceRayHit& rayHit, const Instance& instance)
{
    const float u = rayHit.hit.u;
    const float v = rayHit.hit.v;
    // Undoes the (u, v) mapping, where v falls as y grows: for r = 2, u = 0.75 and v = 0.5 this
    // gives x = 1, y = 0.
    localPoint = math::Vec3f((u - 0.5f) * 2.0f * r, (0.5f - v) * 2.0f * r, 0.0f);
    // The world point comes from (u, v) and not from the ray's distance, so it keeps to the disk's
    // plane however far the ray has travelled.
    const math::Vec3f w = xf::point(instance.xformF, localPoint);
    math::Vec3f n = instance.localZNormal;
    const bool front = surface::faceRay(n, surface::direction(rayHit));
    surface::setGeometricHit(hit, w, n, rayHit.ray.farDistance);
    surface::fillUvs(uvs, u, v);
    // The first column is local x in the world, the direction in which u grows; it serves as the
    // tangent.
    const math::Vec3f t = xf::column(instance.xformF, 0);
    frame = ShadingFrame::fromNormalTangentSign(n, math::Vec4f(t.x, t.y, t.z, 1.0f));
    return front;
}

// The same mapping as in hitDetails, carried out in double with the double matrix.
void localToWorld(float r, math::Vec3d& out, const RayHit& hit, const Instance& instance)
{
    const double rd = r;
    out = xf::point(instance.xform,
                    math::Vec3d((double(hit.u) - 0.5) * 2.0 * rd, (0.5 - double(hit.v)) * 2.0 * rd, 0.0));
}

// The density is per unit of area, which the flag tells the caller; it still has to be converted
// where solid angle is wanted. On false the query is left unchanged.
bool lightPdf(LightPdfQuery& query)
{
    const LightRecord* light = query.instance != nullptr ? query.instance->lightEntry : nullptr;
    if (light == nullptr || !(light->inverseArea > 0.0f))
        return false;
    query.flags |= surface::kLightPerArea;
    query.pdf = light->inverseArea;
    return true;
}

// Without a uniform scale the area is cleared, so lightPdf and sampleLight then refuse the
// instance.
void setArea(const Instance& instance, float area)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    if (instance.uniformScale > 0.0f)
        light->setSingleArea(area);
    else
        light->clearAreas();
}

} // namespace diskLike

// ---- DiskSurface ----------------------------------------------------------------------

namespace {

// The box is given a tiny thickness in z, whereas the bounds written by setRadius are flat at 0.
void diskBounds(const void* shape, u32, float box[6])
{
    const float r = static_cast<const Disk*>(shape)->radius;
    box[0] = -r;
    box[1] = -r;
    box[2] = -1e-24f;
    box[3] = r;
    box[4] = r;
    box[5] = 1e-24f;
}

// Meets the local plane z = 0 in single precision. The distance must lie strictly inside the ray's
// interval, while a point exactly on the rim counts as a hit.
bool diskIntersect(const void* shape, u32, const embree::UserRay& ray, embree::UserHit& hit)
{
    const float r = static_cast<const Disk*>(shape)->radius;
    const float dz = ray.direction[2];
    if (std::fabs(dz) < 1e-16f)
        return false;
    const float t = -(ray.origin[2] / dz);
    // Written as a negated test so that a NaN distance is rejected too.
    if (!(ray.nearDistance < t && t < ray.farDistance))
        return false;
    const float x = ray.origin[0] + t * ray.direction[0];
    const float y = ray.origin[1] + t * ray.direction[1];
    if (x * x + y * y > r * r)
        return false;
    hit.distance = t;
    // Every normal of a disk hit comes from the instance; store local +z.
    hit.normal[0] = 0.0f;
    hit.normal[1] = 0.0f;
    hit.normal[2] = 1.0f;
    // For r = 2 and a hit at x = 1, y = -1, both u and v come out as 0.75.
    hit.u = x * (0.5f / r) + 0.5f;
    hit.v = 0.5f - y * (0.5f / r);
    return true;
}

} // namespace

// The callbacks cast the pointer back to Disk, so it is the Disk base that has to be stored, not
// the surface's own address.
DiskSurface::DiskSurface()
{
    coneFootprint = true;
    shape_ = {static_cast<const Disk*>(this), diskBounds, diskIntersect};
}

void DiskSurface::setRadius(float r)
{
    if (r == radius)
        return;
    radius = r;
    bounds[0] = -r;
    bounds[1] = -r;
    bounds[2] = 0.0f;
    bounds[3] = r;
    bounds[4] = r;
    bounds[5] = 0.0f;
    dirty = true;
}

// On entry hit.t is the current upper limit, so it must be set beforehand; successive calls with
// the same record keep the nearest hit. A miss leaves the record unchanged.
bool DiskSurface::intersectLocalRay(RayHit& hit, const Ray& ray, double tmin) const
{
    const math::Vec3d& o = ray.origin;
    const math::Vec3d& d = ray.direction;
    if (std::fabs(d.z) < 1e-16)
        return false;
    const double t = (-1.0 / d.z) * o.z;
    if (t >= hit.t || t <= tmin)
        return false;
    const double x = o.x + t * d.x;
    const double y = o.y + t * d.y;
    // Zero but for rounding; adding it measures the distance from the centre in full.
    const double z = o.z + t * d.z;
    if (x * x + y * y + z * z > double(radius * radius))
        return false;
    const double k = double(0.5f / radius);
    hit.primId = 0;
    hit.t = t;
    hit.u = float(0.5 + k * x);
    hit.v = float(0.5 - k * y);
    return true;
}

void DiskSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit&,
                                const math::MatT<4, double>& inverseXform) const
{
    diskLike::shadingNormal(shading, geometric, inverseXform);
}

bool DiskSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                  const Instance& instance, bool wantUvs) const
{
    return diskLike::hitNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool DiskSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                             const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    return diskLike::hitDetails(radius, localPoint, hit, frame, uvs, rayHit, instance);
}

void DiskSurface::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray&, const Instance& instance) const
{
    diskLike::localToWorld(radius, out, hit, instance);
}

// The area comes from the light record, so prepareLightSampling has to run first. Without a usable
// area the result is false, though uv, position and normal have already been written.
bool DiskSurface::samplePoint(SurfaceSample& out, const Instance& instance, float, const math::Vec2f& u) const
{
    const math::Vec2f d = concentricDiskSample(u);
    out.uv = u;
    out.position = xf::widen(xf::point(instance.xformF, math::Vec3f(radius * d.x, radius * d.y, 0.0f)));
    out.normal = planar::worldNormal(instance.inverseXform);
    const LightRecord* light = instance.lightEntry;
    if (light == nullptr || !(light->totalArea >= 1e-24f))
        return false;
    out.primitive = 0;
    out.pdf = 1.0 / double(light->totalArea);
    return true;
}

void DiskSurface::prepareLightSampling(const Instance& instance)
{
    // The radius is scaled before squaring: scale 2 and r = 3 give 36 pi, about 113.1.
    const double sr = double(instance.uniformScale) * double(radius);
    diskLike::setArea(instance, float(sr * sr * 3.141592653589793));
}

namespace {

// The instance's light record when it has an area to draw a sample from.
const LightRecord* drawableLight(const Instance& instance)
{
    const LightRecord* light = instance.lightEntry;
    return light != nullptr && light->inverseArea > 0.0f ? light : nullptr;
}

} // namespace

// Applies the same condition as sampleLight, so the two agree on which instances can be drawn
// from.
bool DiskSurface::drawsLightSamples(const Instance& instance) const { return drawableLight(instance) != nullptr; }

bool DiskSurface::sampleLight(LightSample& sample, const SurfaceHit& receiver, float, const math::Vec2f& u) const
{
    // The caller must have set sample.instance to the Instance being sampled; it is dereferenced
    // without a test.
    const Instance& instance = *static_cast<const Instance*>(sample.instance);
    const LightRecord* light = drawableLight(instance);
    if (light == nullptr)
        return false;
    const math::Vec2f d = concentricDiskSample(u);
    const math::Vec3f point = xf::point(instance.xformF, math::Vec3f(radius * d.x, radius * d.y, 0.0f));
    sample.flags |= LightSample::kPerArea;
    // The density is the inverse area that lightPdf reports too, so both describe the same
    // sampling. The normal is the one stored by setupLightFrame.
    return sample.setFromPoint(receiver, point, light->geometry.planar.normal, u, light->inverseArea, 0);
}

bool DiskSurface::lightPdf(LightPdfQuery& query) const { return diskLike::lightPdf(query); }

void DiskSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, 1, &shape_); }

void DiskSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, uv.y);
}

// A point behind the emitter is refused first. The always flag skips the sphere test, but only
// together with front; for the back side the test is still made.
bool DiskSurface::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                                 bool always) const
{
    if (!planar::isFacing(p, instance))
        return false;
    if (front && always)
        return true;
    return planar::sphereInHalfSpace(radius, p, n, instance, front);
}

bool DiskSurface::isFacing(const math::Vec3f& p, const Instance& instance) const
{
    return planar::isFacing(p, instance);
}

// Unlike inFrontOfPlane it has no shortcut: the bounding sphere is tested in each call that passes
// the facing test.
bool DiskSurface::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                     bool front) const
{
    return planar::sphereInHalfSpace(radius, p, n, instance, front);
}

// For a disk this stores only the centre and normal in the light record, and does nothing when
// there is no record.
void DiskSurface::setupSphericalRectangle(const Instance& instance) { planar::setupLightFrame(instance); }

} // namespace ox::tovra
