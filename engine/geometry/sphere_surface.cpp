/*
 * Lets rays hit spheres, shades those hits and samples a single sphere as a light. The ray tracer
 * calls the bounds and intersection callbacks with a sphere array and a primitive index. A hit
 * stores its distance, outward local unit normal and UVs, and the shading methods rebuild point,
 * normal and tangent from that record and the instance transform rather than intersecting again.
 * For lights, prepareLightSampling must first put the world area into the instance's light record,
 * which the sampling and pdf methods then read. Changing the radius or the array sets dirty, and
 * commit builds the Embree geometry.
 */
#include "engine/geometry/sphere_surface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/geometry/analytic_math.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

namespace {

constexpr float kInvTwoPi = 0.15915494f;
constexpr float kInvPi = 0.31830987f;
constexpr double kTwoPiD = 6.283185307179586;
// cos 90° as the double it evaluates to: N's x and y turned by +90° about z.
constexpr float kCosQuarterTurn = float(6.123233995736766e-17);

// Rounding can leave a unit normal's z at 1.0000001, for which asin would give NaN. The argument
// order matters too: a NaN x comes out as -1.
float clampUnit(float x) { return std::min(1.0f, std::max(-1.0f, x)); }

// The box is in local space. `shape` is the start of a Sphere array; a SphereSurface passes its
// own Sphere part as an array of one, so its primitive is 0.
void sphereBounds(const void* shape, u32 primitive, float box[6])
{
    const Sphere& s = static_cast<const Sphere*>(shape)[primitive];
    box[0] = s.centre.x - s.radius;
    box[1] = s.centre.y - s.radius;
    box[2] = s.centre.z - s.radius;
    box[3] = s.centre.x + s.radius;
    box[4] = s.centre.y + s.radius;
    box[5] = s.centre.z + s.radius;
}

bool sphereIntersect(const void* shape, u32 primitive, const embree::UserRay& ray, embree::UserHit& hit)
{
    return intersectSphereRay(static_cast<const Sphere*>(shape)[primitive], ray, hit);
}

// World tangent of increasing u for the local unit normal n (float matrix).
math::Vec4f sphereTangent(const math::MatT<4, float>& m, const math::Vec3f& n)
{
    // A quarter turn of n's xy part about z is the direction in which sphereUv's u grows: n = (1,
    // 0, 0) gives (0, 1, 0). At the poles x and y vanish, the length test below fails and the
    // world x axis stands in.
    const math::Vec3f local(n.x * kCosQuarterTurn - n.y, n.x + n.y * kCosQuarterTurn, 0.0f);
    const math::Vec3f t = xf::vector(m, local);
    const float len2 = math::dot(t, t);
    if (len2 >= 1e-16f) {
        const math::Vec3f u = t / std::sqrt(len2);
        return {u.x, u.y, u.z, 1.0f};
    }
    return {1.0f, 0.0f, 0.0f, 1.0f};
}

// The hit details of a sphere whose local hit point is `local`.
bool sphereHitDetails(SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs, const TraceRayHit& rayHit,
                      const Instance& instance, const math::Vec3f& local, const math::Vec3f& n)
{
    const math::Vec3f w = xf::point(instance.xformF, local);
    math::Vec3f facing = xf::unit(xf::normal(instance.inverseXformF, n));
    const bool front = surface::faceRay(facing, surface::direction(rayHit));
    surface::setGeometricHit(hit, w, facing, rayHit.ray.farDistance);
    surface::fillUvs(uvs, rayHit.hit.u, rayHit.hit.v);
    // The tangent comes from the outward n, not from `facing`, so it follows increasing u
    // whichever side the ray meets. Its w of 1 makes the bitangent tangent × facing.
    frame = ShadingFrame::fromNormalTangentSign(facing, sphereTangent(instance.xformF, n));
    return front;
}

// A uniform direction on the unit sphere.
math::Vec3d uniformSphereD(double u1, double u2)
{
    // Equal steps in z cut bands of equal area from a sphere, so a uniform u2 gives a uniform
    // density. rho is sqrt(1 - z²) in factored form: u2 = 0.25 gives z = 0.5 and rho = 0.866. u2
    // must lie in [0, 1] or the root is NaN.
    const double z = 1.0 - 2.0 * u2;
    const double rho = 2.0 * std::sqrt((1.0 - u2) * u2);
    const double phi = kTwoPiD * u1;
    return {rho * std::cos(phi), rho * std::sin(phi), z};
}

} // namespace

// Solves |o + t·d - centre|² = radius² for t. The direction need not be unit length: d·d stays in
// the equation, so t counts multiples of d, as the ray's near and far distances do. `hit` is
// written only on success.
bool intersectSphereRay(const Sphere& sphere, const embree::UserRay& ray, embree::UserHit& hit)
{
    const math::Vec3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const math::Vec3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    const math::Vec3f oc = o - sphere.centre;
    float roots[2];
    // Lowest power first: constant, linear, then quadratic term. From the centre of a unit sphere
    // along a unit d they are -1, 0 and 1, with roots -1 and 1; with a near distance of 0 the hit
    // is then at t = 1.
    const float coefficients[3] = {math::dot(oc, oc) - sphere.radius * sphere.radius, 2.0f * math::dot(oc, d),
                                   math::dot(d, d)};
    const int count = solveQuadratic(roots, coefficients);
    if (count == 0)
        return false;
    float nearT;
    float farT;
    if (count == 2) {
        nearT = std::min(roots[0], roots[1]);
        farT = std::max(roots[0], roots[1]);
    } else {
        nearT = std::min(roots[0], FLT_MAX);
        farT = FLT_MAX;
    }
    // Negated comparisons here and below also reject a NaN distance.
    if (!(farT > ray.nearDistance))
        return false;
    // A ray that starts inside meets the far side.
    const float t = nearT <= ray.nearDistance ? farT : nearT;
    if (!(t < ray.farDistance))
        return false;
    // Points outwards even when the ray starts inside; turning it towards the ray is left to the
    // shading step.
    const math::Vec3f n = xf::unit(o + d * t - sphere.centre);
    setSphereHit(hit, t, n);
    return true;
}

// Expects a unit local normal. u runs from 0 at +x through 0.25 at +y and 0.5 at -x, with its seam
// at +x; negating both atan2 arguments puts the seam there. v is 0 at +z and 1 at -z.
math::Vec2f sphereUv(const math::Vec3f& n)
{
    return {std::atan2(-n.y, -n.x) * kInvTwoPi + 0.5f, 0.5f - std::asin(clampUnit(n.z)) * kInvPi};
}

void setSphereHit(embree::UserHit& hit, float t, const math::Vec3f& n)
{
    const math::Vec2f uv = sphereUv(n);
    hit.distance = t;
    hit.normal[0] = n.x;
    hit.normal[1] = n.y;
    hit.normal[2] = n.z;
    hit.u = uv.x;
    hit.v = uv.y;
}

// ---- SphereSurface -------------------------------------------------------------------

SphereSurface::SphereSurface() { shape_ = {static_cast<const Sphere*>(this), sphereBounds, sphereIntersect}; }

// The box must follow the radius because it is stored, not computed on demand: centre x = 1 and r
// = 2 give -1 to 3 in x. An unchanged radius returns early, leaving box and dirty flag as they
// were, which avoids a needless rebuild.
void SphereSurface::setRadius(float r)
{
    if (r == radius)
        return;
    radius = r;
    bounds[0] = centre.x - r;
    bounds[1] = centre.y - r;
    bounds[2] = centre.z - r;
    bounds[3] = centre.x + r;
    bounds[4] = centre.y + r;
    bounds[5] = centre.z + r;
    dirty = true;
}

void SphereSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit& hit,
                                  const math::MatT<4, double>& inverseXform) const
{
    // Normals go through the inverse matrix so that they stay perpendicular under non-uniform
    // scale. A sphere has no separate interpolated normal, so both outputs are the same.
    const math::Vec3f n = xf::narrow(xf::unit(xf::normal(inverseXform, xf::widen(hit.ng))));
    shading = n;
    geometric = n;
}

bool SphereSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                    const Instance& instance, bool wantUvs) const
{
    return surface::storedNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool SphereSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                               const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    // The point projected onto the exact sphere, not o + t·d.
    const math::Vec3f n = surface::storedNormal(rayHit);
    localPoint = centre + n * radius;
    return sphereHitDetails(hit, frame, uvs, rayHit, instance, localPoint, n);
}

void SphereSurface::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray&, const Instance& instance) const
{
    // Relies on hit.ng being the unit local normal written by setSphereHit; any other length would
    // move the point off the sphere.
    out = xf::point(instance.xform, xf::widen(centre) + xf::widen(hit.ng) * double(radius));
}

bool SphereSurface::samplePoint(SurfaceSample& out, const Instance& instance, float, const math::Vec2f& u) const
{
    const LightRecord* light = instance.lightEntry;
    // The negated test refuses a NaN area as well as a tiny one, before it is inverted for the
    // pdf.
    if (light == nullptr || !(light->totalArea >= 1e-24f))
        return false;
    const math::Vec3d n = uniformSphereD(u.x, u.y);
    out.position = xf::point(instance.xform, xf::widen(centre) + n * double(radius));
    out.normal = xf::narrow(xf::unit(xf::vector(instance.xform, n)));
    // Density per unit of world area, constant over the sphere. The UVs below repeat sphereUv's
    // mapping in double precision, so a sample and a ray hit at one point agree.
    out.pdf = 1.0 / double(light->totalArea);
    out.uv = math::Vec2f(float(std::atan2(-n.y, -n.x) / kTwoPiD + 0.5),
                         float(0.5 - std::asin(std::clamp(n.z, -1.0, 1.0)) / 3.141592653589793));
    out.primitive = 0;
    return true;
}

void SphereSurface::prepareLightSampling(const Instance& instance)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    const float s = instance.uniformScale;
    // World area 4π(s·r)²: s = 2 and radius 0.5 give 12.566. One scale factor describes the whole
    // instance, so the area holds for uniform scaling. A zero, negative or NaN scale clears the
    // areas instead.
    if (s > 0.0f)
        light->setSingleArea(s * s * radius * (radius * 12.566371f));
    else
        light->clearAreas();
}

bool SphereSurface::sampleLight(LightSample& sample, const SurfaceHit& receiver, float, const math::Vec2f& u) const
{
    const Instance& instance = *static_cast<const Instance*>(sample.instance);
    const LightRecord* light = instance.lightEntry;
    // No area, no sample: a zero pdf must not pass as a success.
    if (light == nullptr || !(light->inverseArea > 0.0f))
        return false;
    // The mapping of uniformSphereD in single precision. The density passed on below is the
    // inverse area that lightPdf also reports; the two must stay equal for sampling weights to
    // match.
    const float z = 1.0f - 2.0f * u.y;
    const float rho = 2.0f * std::sqrt((1.0f - u.y) * u.y);
    const float phi = 6.2831855f * u.x;
    const math::Vec3f n(rho * std::cos(phi), rho * std::sin(phi), z);
    const math::Vec3f point = xf::point(instance.xformF, centre + n * radius);
    const math::Vec3f normal = xf::unit(xf::vector(instance.xformF, n));
    sample.flags |= LightSample::kPerArea;
    return sample.setFromPoint(receiver, point, normal, sphereUv(n), light->inverseArea, 0);
}

bool SphereSurface::lightPdf(LightPdfQuery& query) const
{
    const LightRecord* light = query.instance != nullptr ? query.instance->lightEntry : nullptr;
    if (light == nullptr || !(light->inverseArea > 0.0f))
        return false;
    query.flags |= surface::kLightPerArea;
    query.pdf = light->inverseArea;
    return true;
}

// shape_ points at this object's own Sphere part, so the callbacks read the current centre and
// radius, and the object must stay at its address while the scene uses it.
void SphereSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, 1, &shape_); }

void SphereSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, uv.y);
}

// Double-precision counterpart of sphereTangent, with the same pole fallback. Returns `out`
// itself, so the reference lives as long as the caller's vector.
const math::Vec4f& SphereSurface::uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                            u32) const
{
    const math::Vec3d n = xf::widen(hit.ng);
    const double c = 6.123233995736766e-17;
    const math::Vec3d t = xf::vector(xform, math::Vec3d(n.x * c - n.y, n.x + n.y * c, 0.0));
    const double len2 = t.x * t.x + t.y * t.y + t.z * t.z;
    if (len2 >= 1e-16) {
        const double len = std::sqrt(len2);
        out = math::Vec4f(float(t.x / len), float(t.y / len), float(t.z / len), 1.0f);
    } else {
        out = math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
    return out;
}

// Tells whether some part of the sphere lies on the asked side of the plane through p. It tests
// the sphere's furthest point along n, or against n for the back. With r = 2, a centre 1 behind
// the plane still reaches 1 in front and passes; one 3 behind fails. n must be unit length for r
// to count as a distance.
bool SphereSurface::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                                   bool always) const
{
    if (front && always)
        return true;
    const math::Vec3d cw = xf::point(instance.xform, xf::widen(centre));
    // fabs keeps the radius positive under a mirroring scale, which would otherwise swap the
    // furthest and nearest points.
    const double r = double(radius) * std::fabs(double(instance.uniformScale));
    const math::Vec3d nd = xf::widen(n);
    const math::Vec3d pd = xf::widen(p);
    if (front)
        return math::dot(cw + nd * r - pd, nd) > 0.0;
    return math::dot(cw - nd * r - pd, nd) < 0.0;
}

// The test of inFrontOfPlane in single precision, without its shortcut. Touching the plane exactly
// does not count on either side.
bool SphereSurface::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                       bool front) const
{
    const math::Vec3f cw = xf::point(instance.xformF, centre);
    const float r = radius * std::fabs(instance.uniformScale);
    if (front)
        return math::dot(cw + n * r - p, n) > 0.0f;
    return math::dot(cw - n * r - p, n) < 0.0f;
}

// ---- Spheres ---------------------------------------------------------------------------

Spheres::Spheres() { shape_ = {nullptr, sphereBounds, sphereIntersect}; }

Spheres::~Spheres()
{
    // The scene refers to the array: release it first.
    releaseEmbree();
    spheres_.release();
}

bool Spheres::setSpheres(const Sphere* spheres, u64 count)
{
    // A failed copy returns before the bounds or the dirty flag change.
    if (!spheres_.assign(spheres, spheres + count))
        return false;
    // Starts inverted so that the first sphere replaces every bound. With no spheres it would stay
    // inverted, hence the zero box below.
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (u64 i = 0; i < count; ++i) {
        float b[6];
        sphereBounds(spheres_.data(), u32(i), b);
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], b[k]);
            box[k + 3] = std::max(box[k + 3], b[k + 3]);
        }
    }
    if (count == 0)
        std::fill(box, box + 6, 0.0f);
    std::copy(box, box + 6, bounds);
    dirty = true;
    return true;
}

void Spheres::shadingNormal(math::Vec3f&, math::Vec3f&, const Ray&, const RayHit&, const math::MatT<4, double>&) const
{
}

bool Spheres::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                              const Instance& instance, bool wantUvs) const
{
    return surface::storedNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool Spheres::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                         const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    // primitiveId indexes the array given to the last commit, so hits must be resolved before
    // setSpheres replaces it.
    const Sphere& s = spheres_[rayHit.hit.primitiveId];
    const math::Vec3f n = surface::storedNormal(rayHit);
    const math::Vec3f local = s.centre + n * s.radius;
    const bool front = sphereHitDetails(hit, frame, uvs, rayHit, instance, local, n);
    // The world point mapped back, as the set reports it.
    localPoint = xf::point(instance.inverseXformF, hit.point);
    return front;
}

void Spheres::commit(RTCDeviceTy* device)
{
    releaseEmbree();
    // setSpheres may have moved the array, so the pointer is refreshed before geometry is
    // attached. An empty set still gets a committed scene, just without geometry.
    shape_.shape = spheres_.data();
    scene = embree::newScene(device, false);
    if (!spheres_.empty())
        geometryId = embree::attachUserGeometry(device, scene, u32(spheres_.size()), &shape_);
    embree::commitScene(scene);
}

} // namespace ox::tovra
