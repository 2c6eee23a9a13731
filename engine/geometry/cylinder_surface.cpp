/*
 * Finds where rays meet a capped cylinder in its local space and turns those hits into world
 * points and normals. The constructor ties two callbacks to the object's Cylinder part, setSize
 * keeps the sizes and bounds in step, and commit registers the shape. A traced ray then runs
 * through the intersect callback into intersectCylinder, and the local normal stored there is what
 * the hit methods later carry into the world. samplePoint and prepareLightSampling use the same
 * area formula, scaled by the instance's uniform scale.
 */
#include "engine/geometry/cylinder_surface.h"

#include <cmath>

#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"
#include "engine/runtime/assertion.h"
#include "engine/sampling/concentric_disk.h"

namespace ox::tovra {

// A negative radius gives the same box as its positive value, so min stays below max in x and y.
void cylinderBounds(const Cylinder& c, float box[6])
{
    const float r = std::fabs(c.radius);
    box[0] = -r;
    box[1] = -r;
    box[2] = -c.height / 2.0f;
    box[3] = r;
    box[4] = r;
    box[5] = c.height / 2.0f;
}

// Solves for the endless cylinder first, giving the stretch t0 to t1 inside it, then cuts that
// stretch at the two cap planes. On false, t and normal are left unwritten.
bool intersectCylinder(const Cylinder& cyl, const math::Vec3d& o, const math::Vec3d& d, double tnear, double tfar,
                       double& t, math::Vec3f& normal)
{
    const double a = d.x * d.x + d.y * d.y;
    const double b = 2.0 * (o.x * d.x + o.y * d.y);
    const double c = o.x * o.x + o.y * o.y - double(cyl.radius * cyl.radius);
    const double disc = b * b - 4.0 * a * c;
    // Also rejects rays along the axis (a = 0).
    if (!(disc >= 1e-16))
        return false;
    const double root = std::sqrt(disc);
    // A disc above zero implies a > 0, so the division holds and t0 lies before t1.
    const double t0 = (-b - root) * (0.5 / a);
    const double t1 = (root - b) * (0.5 / a);
    if (t1 <= tnear)
        return false;
    const double half = double(cyl.height) / 2.0;
    // Mirror the axis so that the ray climbs: it enters through the cap at
    // σz = -H/2 and leaves through the one at σz = +H/2.
    const double sigma = d.z >= 0.0 ? 1.0 : -1.0;
    // Mirrored heights of the two side crossings. After mirroring z0 <= z1, so one set of
    // comparisons serves rising and falling rays.
    const double z0 = sigma * (o.z + t0 * d.z);
    const double z1 = sigma * (o.z + t1 * d.z);
    const double invDz = std::fabs(d.z) < 1e-24 ? 1e24 : 1.0 / d.z;
    // Back in unmirrored z: for a falling ray sigma is -1, so it enters at +H/2 and leaves at
    // -H/2.
    const double entryZ = -sigma * half;
    const double exitZ = sigma * half;
    const auto capHit = [&](double capZ, double tc) {
        t = tc;
        normal = math::Vec3f(0.0f, 0.0f, capZ > 0.0 ? 1.0f : -1.0f);
        return true;
    };
    const auto sideHit = [&](double ts) {
        t = ts;
        const float x = float(o.x + ts * d.x);
        const float y = float(o.y + ts * d.y);
        // Dividing by the measured length instead of the radius keeps the normal unit length when
        // rounding puts the point slightly off the side.
        const float len = std::sqrt(x * x + y * y);
        normal = math::Vec3f(x / len, y / len, 0.0f);
        return true;
    };
    // Handles a ray whose entry lies at or before tnear, so that only its way out can be hit. The
    // side case needs no tnear test, since t1 > tnear was settled above.
    const auto exitOrSide = [&]() {
        if (z1 >= half) {
            const double tx = (exitZ - o.z) * invDz;
            if (tnear < tx && tx < tfar)
                return capHit(exitZ, tx);
            return false;
        }
        if (t1 < tfar)
            return sideHit(t1);
        return false;
    };
    // The ray is still below the entry cap when it crosses the side, so it comes in through the
    // cap or not at all. With radius 1, height 2, o = (-2, 0, -2.5) and d = (1, 0, 1): t0 = 1, t1
    // = 3, z0 = -1.5, z1 = 0.5 and te = 1.5, a cap hit. With tnear = 2 that entry is passed over
    // and the side is hit at t1 = 3.
    if (z0 < -half) {
        if (z1 < -half)
            return false;
        const double te = (entryZ - o.z) * invDz;
        if (te >= tfar)
            return false;
        if (te > tnear)
            return capHit(entryZ, te);
        return exitOrSide();
    }
    // Already past the exit cap on reaching the side, and climbing further: a miss.
    if (z0 >= half)
        return false;
    if (t0 > tnear) {
        if (t0 < tfar)
            return sideHit(t0);
        return false;
    }
    return exitOrSide();
}

namespace {

void cylinderBoundsCallback(const void* shape, u32, float box[6])
{
    cylinderBounds(*static_cast<const Cylinder*>(shape), box);
}

bool cylinderIntersect(const void* shape, u32, const embree::UserRay& ray, embree::UserHit& hit)
{
    double t;
    math::Vec3f n;
    const math::Vec3d o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const math::Vec3d d(ray.direction[0], ray.direction[1], ray.direction[2]);
    if (!intersectCylinder(*static_cast<const Cylinder*>(shape), o, d, ray.nearDistance, ray.farDistance, t, n))
        return false;
    // The double distance may round onto the interval's ends in float.
    const float tf = float(t);
    if (!(tf > ray.nearDistance && tf < ray.farDistance))
        return false;
    hit.distance = tf;
    hit.normal[0] = n.x;
    hit.normal[1] = n.y;
    hit.normal[2] = n.z;
    hit.u = 0.0f;
    hit.v = 0.0f;
    return true;
}

} // namespace

// The callbacks cast their void pointer straight back to Cylinder, so the pointer stored has to be
// the Cylinder base, whose address may differ from the surface's own. It refers to this very
// object, which must stay in place while shape_ is in use.
CylinderSurface::CylinderSurface()
{
    shape_ = {static_cast<const Cylinder*>(this), cylinderBoundsCallback, cylinderIntersect};
}

void CylinderSurface::setSize(float r, float h)
{
    if (r == radius && h == height)
        return;
    radius = r;
    height = h;
    // Has to follow the two assignments, as it reads the new sizes from this object.
    cylinderBounds(*this, bounds);
    dirty = true;
}

// The normal stays outward here; unlike hitDetails, nothing turns it by the ray's direction.
void CylinderSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit& hit,
                                    const math::MatT<4, double>& inverseXform) const
{
    const math::Vec3f n = xf::narrow(xf::unit(xf::normal(inverseXform, xf::widen(hit.ng))));
    shading = n;
    geometric = n;
}

bool CylinderSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                      const Instance& instance, bool wantUvs) const
{
    return surface::storedNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool CylinderSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                                 const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const float t = rayHit.ray.farDistance;
    // farDistance holds the hit's distance once a ray has hit, so this is the world hit point.
    const math::Vec3f w = surface::origin(rayHit) + surface::direction(rayHit) * t;
    localPoint = xf::point(instance.inverseXformF, w);
    math::Vec3f n = xf::unit(xf::normal(instance.inverseXformF, surface::storedNormal(rayHit)));
    // Comes before the frame and the offset points, which are built from the normal as faceRay
    // leaves it.
    const bool front = surface::faceRay(n, surface::direction(rayHit));
    hit.geometricNormal = n;
    hit.shadingNormal = n;
    hit.flags = SurfaceHit::kGeometricNormal;
    frame = ShadingFrame::fromNormal(n);
    hit.setOffsetPoints(w, n, t);
    surface::fillUvs(uvs, rayHit.hit.u, rayHit.hit.v);
    return front;
}

bool CylinderSurface::samplePoint(SurfaceSample& out, const Instance& instance, float, const math::Vec2f& u) const
{
    const double pi = 3.141592653589793;
    const double r = radius;
    const double h = height;
    const double s = instance.uniformScale;
    double capArea = pi * r * r * s * s;
    double area = 2.0 * pi * r * (r + h) * s * s;
    if (!(s > 0.0)) {
        recordAssertion("unknown error");
        capArea = 1.0;
        recordAssertion("unknown error");
        area = 1.0;
    }
    // The share of one cap in the whole area; the scale cancels out, leaving r / (2(r + h)). For r
    // = 1 and h = 3 it is 1/8: u1 below 0.125 picks the bottom cap, below 0.25 the top one, and
    // the rest the side.
    const double p = capArea / area;
    const double u1 = u.x;
    const double u2 = u.y;
    math::Vec3d local;
    math::Vec3d n;
    if (u1 < p) {
        const math::Vec2d d = concentricDiskSampleDouble(math::Vec2d(u1 / p, u2));
        local = math::Vec3d(r * d.x, r * d.y, -h / 2.0);
        n = math::Vec3d(0.0, 0.0, -1.0);
    } else if (u1 < 2.0 * p) {
        // The part of u1 within the chosen range is stretched back to 0..1 and used again: with p
        // = 0.125, u1 = 0.1875 gives 0.5 here, and on the side u1 = 0.625 gives phi = pi.
        const math::Vec2d d = concentricDiskSampleDouble(math::Vec2d((u1 - p) / p, u2));
        local = math::Vec3d(r * d.x, r * d.y, h / 2.0);
        n = math::Vec3d(0.0, 0.0, 1.0);
    } else {
        const double phi = 2.0 * pi * (u1 - 2.0 * p) / (1.0 - 2.0 * p);
        local = math::Vec3d(r * std::cos(phi), r * std::sin(phi), -h / 2.0 + h * u2);
        n = math::Vec3d(std::cos(phi), std::sin(phi), 0.0);
    }
    out.position = xf::point(instance.xform, local);
    // The forward matrix keeps a normal's direction right only under uniform scaling, the case the
    // area above is made for.
    out.normal = xf::narrow(xf::unit(xf::vector(instance.xform, n)));
    out.pdf = 1.0 / area;
    out.uv = math::Vec2f(0.0f, 0.0f);
    out.primitive = 0;
    return true;
}

// The area must match the one in samplePoint, or the light's density and the sampler's would
// differ. For r = 1, h = 3 and scale 2 it is 32 pi, about 100.5.
void CylinderSurface::prepareLightSampling(const Instance& instance)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    const double s = instance.uniformScale;
    if (s > 0.0)
        light->setSingleArea(float(2.0 * 3.141592653589793 * double(radius) * (double(radius) + double(height)) * s * s));
    else
        light->clearAreas();
}

void CylinderSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, 1, &shape_); }

void CylinderSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, uv.y);
}

} // namespace ox::tovra
