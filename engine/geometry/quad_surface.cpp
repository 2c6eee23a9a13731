/*
 * Implements a flat rectangle centred on the local origin in the local xy plane, as traced
 * geometry and as a light. Light samples near the receiver are drawn uniformly over the solid
 * angle the rectangle subtends, and those farther away uniformly over its area; the density
 * queries repeat the same choice so that the two agree. Both paths read the instance's light
 * record, so prepareLightSampling (area) and setupSphericalRectangle (corners, edges, normal) have
 * to run before sampling, and again after the size or transform changes. A second route, coneTest
 * followed by sampleFromPoint and pdfFromPoint, narrows area sampling to the disk a cone cuts out
 * of the plane.
 */
#include "engine/geometry/quad_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/analytic_math.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/embree_device.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/surface_support.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

namespace {

float safeAcos(float x) { return std::acos(std::min(1.0f, std::max(-1.0f, x))); }

// Unit vector and length of v; a zero vector stays zero.
math::Vec3f unitOr0(const math::Vec3f& v, float& len)
{
    len = std::sqrt(math::dot(v, v));
    return len > 0.0f ? v / len : math::Vec3f();
}

bool finite(const math::Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The rectangle seen from o in its own frame (x along e1, y along e2, z along
// nz): the corner c0's coordinates, the far corner's, the z-components of the
// four edge-plane normals and the solid angle S. z0 is made non-positive.
struct RectangleView {
    float x0, y0, z0, x1, y1;
    float zSign;
    float b0, b1;
    float k;
    float solidAngle;
};

// Takes e1, e2 and nz as an orthonormal frame, which holds when the instance transform keeps the
// two sides perpendicular. All coordinates are relative to o, so sample's result is an offset from
// o and not a position.
RectangleView view(const SphericalRectangle& r, const math::Vec3f& o)
{
    RectangleView v;
    const math::Vec3f d = r.c0 - o;
    v.x0 = math::dot(d, r.e1);
    v.y0 = math::dot(d, r.e2);
    const float z0 = math::dot(d, r.nz);
    v.x1 = v.x0 + r.l1;
    v.y1 = v.y0 + r.l2;
    // sample's formulas expect the rectangle at z0 <= 0. The sign taken out here is multiplied
    // back when the sampled offset is assembled.
    v.zSign = z0 > 0.0f ? -1.0f : 1.0f;
    v.z0 = z0 > 0.0f ? -z0 : z0;
    const float zz = v.z0 * v.z0;
    v.b0 = -v.y0 / std::sqrt(v.y0 * v.y0 + zz);
    const float n1z = v.x1 / std::sqrt(v.x1 * v.x1 + zz);
    v.b1 = v.y1 / std::sqrt(v.y1 * v.y1 + zz);
    const float n3z = -v.x0 / std::sqrt(v.x0 * v.x0 + zz);
    // Rounding may push the cosines just past ±1: clamp before acos.
    const float g0 = safeAcos(-v.b0 * n1z);
    const float g1 = safeAcos(-n1z * v.b1);
    const float g2 = safeAcos(-v.b1 * n3z);
    const float g3 = safeAcos(-n3z * v.b0);
    // g0 to g3 are the inner angles of the rectangle projected on the unit sphere, and its area is
    // their sum less 2π. Folding 2π - g2 - g3 into k lets sample reuse it. For a rectangle
    // spanning -1 to 1 on both axes at z0 = -1, each cosine is 0.7071, each angle acos(-0.5) =
    // 2π/3, k = 2π/3 and the solid angle 2π/3, one sixth of the sphere.
    v.k = 6.2831855f - g2 - g3;
    const float s = g0 + g1 - v.k;
    // A NaN (o on an edge line of the rectangle's plane) counts as no angle.
    v.solidAngle = s > 0.0f ? s : 0.0f;
    return v;
}

} // namespace

// ---- SphericalRectangle --------------------------------------------------------------

void SphericalRectangle::setup(float width, float height, const math::MatT<4, float>& m,
                               const math::MatT<4, float>& minv)
{
    const float hw = width / 2.0f;
    const float hh = height / 2.0f;
    c0 = xf::point(m, math::Vec3f(-hw, -hh, 0.0f));
    c1 = xf::point(m, math::Vec3f(hw, -hh, 0.0f));
    c2 = xf::point(m, math::Vec3f(-hw, hh, 0.0f));
    c3 = xf::point(m, math::Vec3f(hw, hh, 0.0f));
    // c1 and c2 are opposite corners, so their midpoint is the centre; nearReference measures its
    // distance from here.
    centre = (c1 + c2) / 2.0f;
    e1 = unitOr0(c1 - c0, l1);
    e2 = unitOr0(c2 - c0, l2);
    // The cross product reverses under a mirroring transform. Row 2 of the inverse gives the
    // direction of the transformed local +z normal, and the last test turns nz to that side.
    nz = math::cross(e1, e2);
    if (math::dot(e1, xf::row(minv, 0) * width) < 0.0f)
        e1 = -e1;
    if (math::dot(e2, xf::row(minv, 1) * height) < 0.0f)
        e2 = -e2;
    float len;
    if (math::dot(nz, unitOr0(xf::row(minv, 2), len)) < 0.0f)
        nz = -nz;
}

float SphericalRectangle::solidAngle(const math::Vec3f& o) const { return view(*this, o).solidAngle; }

// Draws a direction uniform in solid angle: u1 picks the column xu so that a fraction u1 of the
// solid angle lies before it, then u2 picks the height within that column. pdf stays 0 on every
// failing path, while q may already have been written.
bool SphericalRectangle::sample(math::Vec3f& q, float& pdf, const math::Vec3f& o, float u1, float u2) const
{
    pdf = 0.0f;
    const RectangleView v = view(*this, o);
    const float s = v.solidAngle;
    if (!(s >= 1e-24f))
        return false;
    // With the rectangle of the cube example in view, u1 = 0 gives au = 2π/3, fu = -1.2247 and cu
    // = -0.7071, hence xu = -1, the x0 edge; u1 = 0.5 gives au near π, a huge fu, and xu near 0,
    // the middle.
    const float au = u1 * s + v.k;
    const float fu = (std::cos(au) * v.b0 - v.b1) / std::sin(au);
    float cu = (fu > 0.0f ? 1.0f : -1.0f) / std::sqrt(fu * fu + v.b0 * v.b0);
    cu = std::min(1.0f, std::max(-1.0f, cu));
    const float sin2 = 1.0f - cu * cu;
    // At cu = ±1 the division below would be by zero, so the sample is given up.
    if (!(sin2 > 0.0f))
        return false;
    float xu = -(cu * v.z0) / std::sqrt(sin2);
    // Rounding can carry xu slightly past an edge, so it is held within x0 and x1. The negated
    // comparison also sends a NaN to x0.
    if (!(xu > v.x0))
        xu = v.x0;
    if (xu > v.x1)
        xu = v.x1;
    const float dd = xu * xu + v.z0 * v.z0;
    // h0 and h1 are the sines of the elevation of the column's two ends as seen from o. Equal
    // steps in this sine cover equal solid angle within a thin column, so a linear blend by u2 is
    // enough.
    const float h0 = v.y0 / std::sqrt(dd + v.y0 * v.y0);
    const float h1 = v.y1 / std::sqrt(dd + v.y1 * v.y1);
    const float hv = h0 + u2 * (h1 - h0);
    const float hv2 = hv * hv;
    // Turns the sine back into a height on the plane; a sine of 1 or more has no finite height and
    // takes the y1 edge.
    const float yv = hv2 < 1.0f ? std::sqrt(dd) * hv / std::sqrt(1.0f - hv2) : v.y1;
    q = e1 * xu + e2 * yv + nz * (v.z0 * v.zSign);
    if (!finite(q))
        return false;
    pdf = 1.0f / s;
    return true;
}

// ---- QuadSurface ----------------------------------------------------------------------

QuadSurface::QuadSurface()
{
    // The light's area comes from the cross product of the transformed sides, and coneTest divides
    // by each axis's own scale, so unequal scales are allowed for.
    nonUniformScaleOk = true;
    coneFootprint = true;
}

void QuadSurface::setSize(float w, float h)
{
    // An unchanged size returns before dirty is set. The light record is not touched here,
    // although its area and corners derive from width and height.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    bounds[0] = -w / 2.0f;
    bounds[1] = -h / 2.0f;
    bounds[2] = -0.0f;
    bounds[3] = w / 2.0f;
    bounds[4] = h / 2.0f;
    bounds[5] = 0.0f;
    dirty = true;
}

void QuadSurface::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray&, const RayHit& hit,
                                const math::MatT<4, double>& inverseXform) const
{
    // A flat surface has one normal, so it serves as both shading and geometric normal. It is
    // worked out in double and narrowed last, and it is not turned toward the ray here.
    const math::Vec3f n = xf::narrow(xf::unit(xf::normal(inverseXform, xf::widen(hit.ng))));
    shading = n;
    geometric = n;
}

bool QuadSurface::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                  const Instance& instance, bool wantUvs) const
{
    normal = instance.localZNormal;
    const bool front = surface::faceRay(normal, surface::direction(rayHit));
    // The hit's v grows with local y while the texture's v runs the other way: a hit at v = 0, the
    // -y edge, gets texture v = 1.
    if (wantUvs)
        surface::fillUvs(uvs, rayHit.hit.u, 1.0f - rayHit.hit.v);
    return front;
}

bool QuadSurface::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                             const TraceRayHit& rayHit, const Instance& instance, const Material*) const
{
    const float u = rayHit.hit.u;
    const float v = rayHit.hit.v;
    // The position is rebuilt from (u, v) instead of along the ray, so it doesn't inherit the
    // error of the hit distance. With width 4, u = 0.75 lands at x = 1.
    localPoint = math::Vec3f((u - 0.5f) * width, (v - 0.5f) * height, 0.0f);
    const math::Vec3f w = xf::point(instance.xformF, localPoint);
    math::Vec3f n = instance.localZNormal;
    const bool front = surface::faceRay(n, surface::direction(rayHit));
    surface::setGeometricHit(hit, w, n, rayHit.ray.farDistance);
    surface::fillUvs(uvs, u, 1.0f - v);
    // The tangent is the world image of local +x, the direction in which u grows.
    const math::Vec3f t = xf::column(instance.xformF, 0);
    frame = ShadingFrame::fromNormalTangentSign(n, math::Vec4f(t.x, t.y, t.z, 1.0f));
    return front;
}

void QuadSurface::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray&, const Instance& instance) const
{
    // Same mapping as in hitDetails, kept in double throughout for positions far from the origin.
    out = xf::point(instance.xform, math::Vec3d((double(hit.u) - 0.5) * double(width),
                                                (double(hit.v) - 0.5) * double(height), 0.0));
}

bool QuadSurface::samplePoint(SurfaceSample& out, const Instance& instance, float, const math::Vec2f& u) const
{
    const float size[2] = {width, height};
    const double sample[2] = {u.x, u.y};
    double local[3];
    float uv[2];
    quadLocalPoint(size, local, uv, sample);
    out.uv = math::Vec2f(uv[0], uv[1]);
    out.position = xf::point(instance.xform, math::Vec3d(local[0], local[1], local[2]));
    out.normal = planar::worldNormal(instance.inverseXform);
    const LightRecord* light = instance.lightEntry;
    // Position, normal and uv are already filled when this fails; only pdf and primitive are left
    // unset. The negated test also turns down a NaN area.
    if (light == nullptr || !(light->totalArea >= 1e-24f))
        return false;
    out.primitive = 0;
    out.pdf = 1.0 / double(light->totalArea);
    return true;
}

void QuadSurface::prepareLightSampling(const Instance& instance)
{
    LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return;
    // The length of the cross product of the two world-space sides is the area even under shear or
    // unequal scales. A 2 by 3 quad scaled by 2 along x has perpendicular sides of 4 and 3, giving
    // 12.
    const math::Vec3d a = xf::column(instance.xform, 0) * double(width);
    const math::Vec3d b = xf::column(instance.xform, 1) * double(height);
    const math::Vec3d c = math::cross(a, b);
    light->setSingleArea(float(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z)));
}

bool QuadSurface::footprintIsSmall(const ConeFootprint* footprint) const
{
    // Compares the footprint's mean diameter with half the quad's mean side. On a 2 by 2 quad,
    // radii of 0.4 pass (3.2 < 4) and radii of 0.5 do not (4 < 4). sampleFromPoint and
    // pdfFromPoint share this test, so a sample and its density use the same strategy.
    return footprint != nullptr && 4.0 * (footprint->radiusX + footprint->radiusY) < double(width) + double(height);
}

bool QuadSurface::sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint,
                                  float x, const math::Vec2f& u) const
{
    if (!footprintIsSmall(footprint))
        return samplePoint(out, instance, x, u);
    const math::Vec2f d = concentricDiskSample(u);
    // radiusX and radiusY are in local units, so the disk sample becomes a local ellipse that the
    // instance's scale turns back into a world disk of the footprint's radius.
    const double lx = footprint->centreX + double(d.x) * footprint->radiusX;
    const double ly = footprint->centreY + double(d.y) * footprint->radiusY;
    const double hw = double(width) / 2.0;
    const double hh = double(height) / 2.0;
    // Points off the quad are rejected, not moved to the edge. The density stays that of the whole
    // disk, so a rejected draw must count as a zero contribution and not be redrawn.
    if (lx < -hw || lx > hw || ly < -hh || ly > hh)
        return false;
    out.position = xf::point(instance.xform, math::Vec3d(lx, ly, 0.0));
    out.normal = planar::worldNormal(instance.inverseXform);
    out.uv = math::Vec2f(float(lx / double(width) + 0.5), float(ly / double(height) + 0.5));
    const double area = 3.141592653589793 * footprint->radius * footprint->radius;
    if (!(area >= 1e-24))
        return false;
    out.pdf = 1.0 / area;
    out.primitive = 0;
    return true;
}

double QuadSurface::pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const
{
    if (!footprintIsSmall(footprint))
        return areaPdf(primitive, instance);
    const double r2 = footprint->radius * footprint->radius;
    // A footprint without area produces no sample (sampleFromPoint fails).
    if (!(3.141592653589793 * r2 >= 1e-24))
        return 0.0;
    // The constant is 1/π, which makes this the same 1/(π·radius²) that sampleFromPoint reports; a
    // radius of 0.5 gives about 1.273.
    return 0.3183098861837907 / r2;
}

bool QuadSurface::nearReference(const LightRecord& light, const math::Vec3f& o) const
{
    const math::Vec3f d = o - light.geometry.rectangle.centre;
    // Near means closer than sqrt(32 · area), about 5.66 units for an area of 1. sampleLight and
    // lightPdf both branch on this, so their densities match only if both are given the same
    // reference point.
    return 32.0f * light.totalArea > math::dot(d, d);
}

bool QuadSurface::sampleLight(LightSample& sample, const SurfaceHit& receiver, float, const math::Vec2f& u) const
{
    const Instance& instance = *static_cast<const Instance*>(sample.instance);
    const LightRecord* light = instance.lightEntry;
    if (light == nullptr)
        return false;
    const SphericalRectangle& rect = light->geometry.rectangle;
    // The reference point is the receiver's offset point on the accepted side, with above taken
    // when the front is accepted; a receiver on no surface uses its plain point.
    const math::Vec3f o = receiver.flags == SurfaceHit::kNoSurface ? receiver.point
                          : (sample.flags & LightSample::kAcceptFront) ? receiver.above
                                                                       : receiver.below;
    math::Vec3f point;
    math::Vec2f uv;
    float pdf;
    if (nearReference(*light, o)) {
        math::Vec3f q;
        if (!rect.sample(q, pdf, o, u.x, u.y) || !(pdf >= 1e-24f))
            return false;
        point = o + q;
        uv = math::Vec2f(0.0f, 0.0f);
        if (sample.flags & LightSample::kNeedsUv) {
            // Inverts the local mapping to recover uv from the world point, agreeing with the area
            // branch, where uv is simply u. It is skipped unless requested.
            uv.x = (xf::rowDot(instance.inverseXformF, 0, point) + width / 2.0f) / width;
            uv.y = (xf::rowDot(instance.inverseXformF, 1, point) + height / 2.0f) / height;
        }
        // The flag records the measure of pdf: cleared for solid angle, set for area. Anything
        // converting between the two depends on it being right.
        sample.flags &= ~u32(LightSample::kPerArea);
    } else {
        if (!(light->totalArea >= 1e-24f) || !(light->inverseArea > 0.0f))
            return false;
        point = xf::point(instance.xformF, math::Vec3f((u.x - 0.5f) * width, (u.y - 0.5f) * height, 0.0f));
        uv = u;
        sample.flags |= LightSample::kPerArea;
        pdf = light->inverseArea;
    }
    // nz comes from the stored rectangle in both branches, so even distant sampling needs
    // setupSphericalRectangle to have run.
    return sample.setFromPoint(receiver, point, rect.nz, uv, pdf, 0);
}

bool QuadSurface::lightPdf(LightPdfQuery& query) const
{
    // On each failing path the query's pdf and flags keep their previous values.
    const LightRecord* light = query.instance != nullptr ? query.instance->lightEntry : nullptr;
    if (light == nullptr)
        return false;
    if (nearReference(*light, query.point)) {
        const float s = light->geometry.rectangle.solidAngle(query.point);
        if (!(s >= 1e-24f))
            return false;
        query.flags &= ~surface::kLightPerArea;
        query.pdf = 1.0f / s;
        return true;
    }
    if (!(light->totalArea >= 1e-24f) || !(light->inverseArea > 0.0f))
        return false;
    query.flags |= surface::kLightPerArea;
    query.pdf = light->inverseArea;
    return true;
}

void QuadSurface::commit(RTCDeviceTy* device)
{
    // The previous scene is released before its handle is replaced, so a repeated commit doesn't
    // leak it.
    releaseEmbree();
    scene = embree::newScene(device, true);
    const float hw = width / 2.0f;
    const float hh = height / 2.0f;
    // Same corner order as c0 to c3. It is row by row, not around the outline, so indices_ has to
    // supply the winding, and hitDetails relies on u following x and v following y.
    const float points[12] = {-hw, -hh, 0.0f, hw, -hh, 0.0f, -hw, hh, 0.0f, hw, hh, 0.0f};
    embree::MeshBuffers buffers;
    buffers.indices = indices_;
    buffers.primitiveCount = 1;
    buffers.quads = true;
    buffers.points = points; // copied: not padded
    buffers.pointCount = 4;
    buffers.pointsPadded = false;
    geometryId = embree::attachMesh(device, scene, buffers);
    embree::commitScene(scene);
}

void QuadSurface::hitUvChannels(math::Vec2f* uvs, const math::Vec3f&, const math::Vec2f& uv, u32) const
{
    surface::fillUvs(uvs, uv.x, 1.0f - uv.y);
}

bool QuadSurface::isFacing(const math::Vec3f& p, const Instance& instance) const
{
    return planar::isFacing(p, instance);
}

bool QuadSurface::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                     bool front) const
{
    // p must have a local z of at least 0, that is, lie in the quad's plane or on its +z side.
    if (!(xf::rowDot(instance.inverseXform, 2, xf::widen(p)) >= 0.0))
        return false;
    const LightRecord* light = instance.lightEntry;
    // Without a record there are no stored corners to test, so the answer is the cautious one that
    // keeps the light.
    if (light == nullptr)
        return true;
    const SphericalRectangle& r = light->geometry.rectangle;
    const math::Vec3f corners[4] = {r.c0, r.c1, r.c2, r.c3};
    for (const math::Vec3f& c : corners) {
        const float s = math::dot(c - p, n);
        // The quad is the convex hull of its corners, so if no corner lies on the wanted side, no
        // point of it does. A corner exactly on the plane counts for neither side.
        if (front ? s > 0.0f : !(s >= 0.0f))
            return true;
    }
    return false;
}

bool QuadSurface::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                                 bool always) const
{
    // Repeated from cornersInHalfSpace because the shortcut below returns without calling it.
    if (!(xf::rowDot(instance.inverseXform, 2, xf::widen(p)) >= 0.0))
        return false;
    if (front && always)
        return true;
    return cornersInHalfSpace(p, n, instance, front);
}

// Intersects a cone from p, with its axis along the quad's normal, with the quad's plane. The
// footprint is written only on success.
bool QuadSurface::coneTest(ConeFootprint& footprint, const math::Vec3f& p, float cosine,
                           const Instance& instance) const
{
    const math::Vec3d pd = xf::widen(p);
    const double z = xf::rowDot(instance.inverseXform, 2, pd);
    const double dw = z * double(instance.axisScale.z);
    const double c = cosine;
    // This is tan(angle) times the world distance to the plane: a cosine of 0.8 at distance 5
    // gives 0.6 · 5 / 0.8 = 3.75. Dividing by each axis scale then gives the local radii.
    const double radius = std::sqrt(1.0 - c * c) * dw / c;
    const double hw = double(width) / 2.0;
    const double hh = double(height) / 2.0;
    const double rx = radius / double(instance.axisScale.x);
    const double x = xf::rowDot(instance.inverseXform, 0, pd);
    // Tests the ellipse's bounding box, so a footprint just off a corner can pass without touching
    // the quad; sampleFromPoint then rejects its points one by one.
    if (!(x + rx >= -hw) || x - rx > hw)
        return false;
    const double ry = radius / double(instance.axisScale.y);
    const double y = xf::rowDot(instance.inverseXform, 1, pd);
    if (!(y + ry >= -hh) || y - ry > hh)
        return false;
    footprint.centreX = x;
    footprint.centreY = y;
    footprint.radiusX = rx;
    footprint.radiusY = ry;
    footprint.radius = radius;
    footprint.valid = 1;
    return true;
}

void QuadSurface::setupSphericalRectangle(const Instance& instance)
{
    // The stored rectangle is in world space, so it belongs to one instance and goes stale when
    // that instance moves.
    if (instance.lightEntry != nullptr)
        instance.lightEntry->geometry.rectangle.setup(width, height, instance.xformF, instance.inverseXformF);
}

} // namespace ox::tovra
