/*
 * Traces the quaternion Julia set of z³ + c, cut where the fourth component is 0, by marching
 * along a distance estimate. Embree reaches the object through the callbacks stored in shape_: one
 * reports the box, the other clips the ray to it, marches, and stores distance and normal in the
 * hit. hitDetails later reads that stored normal back to build the shading frame. resetBounds
 * copies the box into the surface's bounds, so it has to run again after the box changes.
 */
#include "engine/geometry/fractal_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/render_instance.h"
#include "engine/geometry/sphere_surface.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

namespace {

// A march ends on the surface once a step falls below this.
constexpr float kHitStep = 1e-5f;
// Rays starting inside the box begin this far along.
constexpr float kStartDistance = 0.001f;
// Offset of the tetrahedral gradient.
constexpr float kGradientOffset = 5.7735024e-6f;

struct Quaternion {
    float w, x, y, z;
};

// Quaternion products depend on operand order in general; the uses here multiply powers of the
// same z, which commute.
Quaternion multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

float norm2(const Quaternion& q) { return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z; }

void fractalBounds(const void* shape, u32, float box[6])
{
    const Fractal& f = *static_cast<const Fractal*>(shape);
    std::copy(f.box, f.box + 6, box);
}

// The ray direction is passed on unnormalised, so the reported distance is in units of its length.
// The hit is written only on success.
bool fractalIntersect(const void* shape, u32, const embree::UserRay& ray, embree::UserHit& hit)
{
    const Fractal& f = *static_cast<const Fractal*>(shape);
    const math::Vec3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const math::Vec3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    float t;
    math::Vec3f n;
    if (!f.intersect(o, d, ray.nearDistance, ray.farDistance, t, n))
        return false;
    setSphereHit(hit, t, n);
    return true;
}

} // namespace

// ---- Fractal ----------------------------------------------------------------------------

float Fractal::distance(const math::Vec3f& p) const
{
    const Quaternion k{c[0], c[1], c[2], c[3]};
    Quaternion z{p.x, p.y, p.z, 0.0f};
    float dz2 = 1.0f;
    for (u32 i = 0; i < iterations; ++i) {
        const Quaternion w = multiply(z, z);
        const Quaternion z3 = multiply(w, z);
        z = {z3.w + k.w, z3.x + k.x, z3.y + k.y, z3.z + k.z};
        // The derivative of z³ is 3z², so its squared length grows by 9·|w|² per round, with w
        // taken from z before the update. At |z| = 2, |w|² is 16 and dz2 grows by a factor of 144.
        dz2 = dz2 * 9.0f * norm2(w);
        // escape is compared with a squared length: a value of 16 means a radius of 4.
        if (norm2(z) > escape)
            break;
    }
    const float r = std::sqrt(norm2(z));
    // With r = 2 and dz2 = 4 this gives about 0.17. An orbit that ends with r below 1 gives a
    // negative value, which the march takes as a hit.
    const float estimate = 0.25f * r * std::log(r) / std::sqrt(dz2);
    // 0·log 0 or an overflowed derivative: the point is inside.
    if (std::isnan(estimate))
        return 0.0f;
    return std::min(estimate, maxStep);
}

// The four directions sum to zero, so the constant part of the distance cancels and the sum points
// along the gradient, with four evaluations instead of the six of central differences.
math::Vec3f Fractal::normal(const math::Vec3f& p) const
{
    static const math::Vec3f k[4] = {{1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, -1}};
    math::Vec3f g(0.0f, 0.0f, 0.0f);
    for (const math::Vec3f& ki : k)
        g = g + ki * distance(p + ki * kGradientOffset);
    const float len2 = math::dot(g, g);
    // Four equal distances, as where each sample is capped at maxStep, leave no gradient; a fixed
    // axis avoids dividing by zero.
    if (!(len2 > 0.0f) || !std::isfinite(len2))
        return {0.0f, 0.0f, 1.0f};
    return g / std::sqrt(len2);
}

bool Fractal::intersect(const math::Vec3f& o, const math::Vec3f& d, float tnear, float tfar, float& tHit,
                        math::Vec3f& n) const
{
    // Slab test; an axis the ray runs parallel to only checks the origin.
    float t0 = -INFINITY;
    float t1 = INFINITY;
    const float oa[3] = {o.x, o.y, o.z};
    const float da[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a) {
        if (da[a] == 0.0f) {
            if (oa[a] < box[a] || oa[a] > box[a + 3])
                return false;
            continue;
        }
        const float inv = 1.0f / da[a];
        const float ta = (box[a] - oa[a]) * inv;
        const float tb = (box[a + 3] - oa[a]) * inv;
        // With a box from -1 to 1, origin -3 and direction 2, the axis is entered at t = 1 and
        // left at t = 2. The inner min and max handle negative directions.
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
    }
    if (!(t0 <= t1) || !(t1 > 0.0f))
        return false;
    // The estimate is a distance in local space: steps along a direction
    // that is not unit (a scaled instance) are divided by its length.
    const float dl = std::sqrt(math::dot(d, d));
    if (!(dl > 0.0f) || !std::isfinite(dl))
        return false;
    const float invLength = 1.0f / dl;
    float t = std::max(std::max(t0, 0.0f), kStartDistance);
    const float end = t1;
    // Starts large so that zero iterations count as a miss, provided maxStep is not below
    // kHitStep.
    float step = maxStep;
    for (u32 i = 0; i < steps; ++i) {
        step = distance(o + d * t);
        // With a direction of length 2, a local step of 0.1 advances t by 0.05.
        t += step * invLength;
        if (step < kHitStep || t > end)
            break;
    }
    // Rejects marches that left the box and those that used up their steps without getting close
    // enough.
    if (t >= end || !(step < kHitStep))
        return false;
    // The march runs from box entry to exit; the ray's own interval is applied only to the point
    // found, with both ends excluded.
    if (!(t > tnear && t < tfar))
        return false;
    tHit = t;
    n = normal(o + d * t);
    return true;
}

// ---- FractalSurface ---------------------------------------------------------------------

FractalSurface::FractalSurface() { shape_ = {static_cast<const Fractal*>(this), fractalBounds, fractalIntersect}; }

void FractalSurface::resetBounds()
{
    std::copy(box, box + 6, bounds);
    valid = true;
}

// Leaves both vectors as the caller set them.
void FractalSurface::shadingNormal(math::Vec3f&, math::Vec3f&, const Ray&, const RayHit&,
                                   const math::MatT<4, double>&) const
{
}

bool FractalSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                     const Instance& instance, bool wantUvs) const
{
    return surface::storedNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
}

bool FractalSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                                const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const math::Vec3f w = surface::hitPoint(rayHit);
    localPoint = xf::point(instance.inverseXformF, w);
    math::Vec3f n;
    const bool front = hitNormalAndUvs(n, uvs, rayHit, instance, true);
    surface::setGeometricHit(hit, w, n, rayHit.ray.farDistance);
    // Essentially (N.x, -N.y, 0): N turned by a hair short of 180° about z.
    const math::Vec3f N = surface::storedNormal(rayHit);
    const float c = 0.999999999999999f;
    const float s = 4.371139e-8f;
    // The turn happens in object space; the result then goes to world space as a vector, so
    // translation does not affect it.
    const math::Vec3f tw = xf::vector(instance.xformF, math::Vec3f(c * N.x - s * N.y, -c * N.y - s * N.x, 0.0f));
    const float len2 = math::dot(tw, tw);
    math::Vec4f tangent(1.0f, 0.0f, 0.0f, 1.0f);
    // A normal along z, such as the fallback (0, 0, 1), turns into a zero vector; the x axis then
    // stays as the tangent.
    if (len2 >= 1e-16f) {
        const math::Vec3f u = tw / std::sqrt(len2);
        tangent = math::Vec4f(u.x, u.y, u.z, 1.0f);
    }
    frame = ShadingFrame::fromNormalTangentSign(n, tangent);
    return front;
}

double FractalSurface::areaPdf(u32, const Instance&) const { return 0.0; }

// One primitive is registered, which is why the callbacks ignore their index. shape_ points back
// at this object, so it must keep its address while the geometry is in use.
void FractalSurface::commit(RTCDeviceTy* device) { commitUserGeometry(device, 1, &shape_); }

} // namespace ox::tovra
