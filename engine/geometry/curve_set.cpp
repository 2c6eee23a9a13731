/*
 * Hands arrays of curve segments to the ray tracing library and turns the hits it reports into
 * normals, frames and texture coordinates. commit() builds the library's scene over the set's own
 * arrays, so these must stay in place and unchanged in size until that scene is released. The hit
 * methods branch on flatBlades: tubes use the reported normal, while ribbons treat it as the
 * curve's direction and derive a normal that faces the viewer.
 */
#include "engine/geometry/curve_set.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <ox/log.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

static_assert(sizeof(math::Vec4f) == 16 && sizeof(math::Vec3f) == 12 && sizeof(math::Vec2f) == 8,
              "the curve arrays are handed to the ray tracing library as packed floats");

namespace {

// Below this length the curve direction and the view direction count as
// parallel.
constexpr float kParallelLimit = 1e-6f;

math::Vec3f worldNormal(const TraceRayHit& rayHit, const Instance& instance)
{
    return xf::unit(xf::normal(instance.inverseXformF, surface::storedNormal(rayHit)));
}

} // namespace

CurveSet::CurveSet() = default;

CurveSet::~CurveSet()
{
    // The library's scene reads the arrays: it goes first.
    releaseEmbree();
    segmentUvs.release();
    normals.release();
    points.release();
    indices.release();
}

u32 CurveSet::primitiveCount() const { return u32(indices.size()); }

// Per-segment UVs win, which gives a whole segment one texture point; a primitive beyond that
// array falls back to the curve coordinates. A flat hit with u = 0.25 and v = 1 yields (0, 0.75).
math::Vec2f CurveSet::hitUv(const TraceRayHit& rayHit) const
{
    const u32 primitive = rayHit.hit.primitiveId;
    if (!segmentUvs.empty() && primitive < segmentUvs.size())
        return segmentUvs[primitive];
    if (flatBlades)
        return math::Vec2f(0.5f * rayHit.hit.v - 0.5f, 1.0f - rayHit.hit.u);
    return math::Vec2f(rayHit.hit.u, rayHit.hit.v);
}

void CurveSet::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                             const math::MatT<4, double>& inverseXform) const
{
    const math::Vec3d n = xf::unit(xf::normal(inverseXform, xf::widen(hit.ng)));
    math::Vec3d result = n;
    if (flatBlades) {
        const math::Vec3d w = -xf::unit(ray.direction);
        // Crossing twice removes from w its part along n. With n = (1, 0, 0) and w = (0.6, 0,
        // 0.8), c is (0, -0.8, 0), its unit vector (0, -1, 0), and crossing that with n gives (0,
        // 0, 1).
        const math::Vec3d c = math::cross(n, w);
        const double length = std::sqrt(math::dot(c, c));
        // Both vectors are unit length, so this length is the sine of their angle. Looking
        // straight along the curve it nears zero and the division would fail, hence the fallback
        // to the view direction.
        result = length >= double(kParallelLimit) ? xf::unit(math::cross(c / length, n)) : w;
    }
    shading = xf::narrow(result);
    geometric = shading;
}

bool CurveSet::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                               const Instance& instance, bool wantUvs) const
{
    const math::Vec3f n = worldNormal(rayHit, instance);
    const math::Vec3f d = surface::direction(rayHit);
    bool front = true;
    if (flatBlades) {
        // The ray direction may have any length; it is normalised here because kParallelLimit only
        // works as an angle limit for unit vectors.
        const math::Vec3f w = -(d / std::sqrt(math::dot(d, d)));
        const math::Vec3f c = math::cross(n, w);
        const float length = std::sqrt(math::dot(c, c));
        normal = length >= kParallelLimit ? xf::unit(math::cross(c / length, n)) : w;
    } else {
        normal = n;
        front = surface::faceRay(normal, d);
    }
    if (wantUvs) {
        const math::Vec2f uv = hitUv(rayHit);
        surface::fillUvs(uvs, uv.x, uv.y);
    }
    return front;
}

bool CurveSet::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                          const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const math::Vec3f d = surface::direction(rayHit);
    // The distance counts in multiples of d, so d must stay unnormalised here.
    const math::Vec3f w = surface::origin(rayHit) + d * rayHit.ray.farDistance;
    localPoint = xf::point(instance.inverseXformF, w);
    const math::Vec3f n = worldNormal(rayHit, instance);

    math::Vec3f facing = n;
    bool front = true;
    if (flatBlades) {
        // The ribbon turns about the curve (n is its direction here) to face
        // the viewer: the normal is the view direction with its part along
        // the curve removed.
        const math::Vec3f toViewer = -(d / std::sqrt(math::dot(d, d)));
        const math::Vec3f c = math::cross(n, toViewer);
        const float length = std::sqrt(math::dot(c, c));
        if (length >= kParallelLimit) {
            const math::Vec3f b = c / length;
            facing = xf::unit(math::cross(b, n));
            // The frame follows the strand: the tangent runs along the curve, the bitangent across
            // the ribbon, and bitangent × tangent gives the normal.
            frame.normal = facing;
            frame.tangent = n;
            frame.bitangent = b;
        } else {
            facing = toViewer;
            frame.buildFromNormal(facing);
        }
    } else {
        front = surface::faceRay(facing, d);
        frame = ShadingFrame::fromNormalTangentSign(facing, math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f));
    }

    surface::setGeometricHit(hit, w, facing, rayHit.ray.farDistance);
    const math::Vec2f uv = hitUv(rayHit);
    surface::fillUvs(uvs, uv.x, uv.y);
    return front;
}

void CurveSet::commit(RTCDeviceTy* device)
{
    // The previous scene still refers to the arrays, so it is dropped before a new one is made.
    // Call this again after the arrays change.
    releaseEmbree();
    scene = embree::newScene(device, true);
    embree::CurveBuffers b;
    b.indices = indices.data();
    b.segmentCount = indices.size();
    // An empty array has no element 0 to take the address of, so null is passed instead.
    b.points = points.empty() ? nullptr : &points[0].x;
    b.pointCount = points.size();
    b.normals = normals.empty() ? nullptr : &normals[0].x;
    b.flat = flatBlades;
    // The range test comes before attaching because the library would otherwise read past the
    // shared points. The scene is committed on every path, even when nothing was attached.
    if (!embree::segmentsInRange(b.indices, b.segmentCount, b.pointCount))
        logError("Curve set %s has segments beyond its %llu control points; it is not rendered.", name.buf(),
                 static_cast<unsigned long long>(points.size()));
    else if (b.segmentCount != 0)
        geometryId = embree::attachCurves(device, scene, b);
    embree::commitScene(scene);
}

void CurveSet::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, uv.y);
}

const math::Vec4f& CurveSet::uvTangent(math::Vec4f& out, const RayHit&, const math::MatT<4, double>&, u32) const
{
    // The result refers to the caller's own variable, so it lives only as long as that does.
    out = math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

void CurveSet::updateBounds()
{
    // Starting inverted lets the first point set all six values. A Bézier segment stays within the
    // hull of its control points, so boxing the widened points also encloses the curve between
    // them.
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const math::Vec4f& p : points) {
        // A negative radius still widens the box.
        for (int k = 0; k < 3; ++k) {
            const float lo = p[k] - p.w;
            const float hi = p[k] + p.w;
            // With p[k] = 2 and a radius of -0.5, lo is 2.5 and hi is 1.5; the inner min and max
            // still give 1.5 to 2.5.
            box[k] = std::min(box[k], std::min(lo, hi));
            box[3 + k] = std::max(box[3 + k], std::max(lo, hi));
        }
    }
    std::copy(box, box + 6, bounds);
}

} // namespace ox::tovra
