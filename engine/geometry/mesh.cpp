/*
 * Turns a triangle or quad mesh into a traceable surface: it builds the Embree scene, resolves
 * hits into points, normals, uvs and tangents, and samples the mesh as an area light. When a
 * delegate surface is set, most methods hand the call to it before they touch the mesh's own
 * arrays; otherwise the triangle array wins over the quad array if both are filled. Light sampling
 * shares the LightRecord reached through the instance: prepareLightSampling and
 * setupSphericalRectangle fill its areas and face tables, and the sampling and density methods
 * only read them, so setup has to come first and be repeated when the transform changes. A
 * sampling method and its density counterpart must keep the same face choice, thresholds and
 * measure, or their results stop matching.
 */
#include "engine/geometry/mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <ox/log.h>
#include <ox/sin_cos.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/mesh_faces.h"
#include "engine/geometry/render_instance.h"

namespace ox::tovra {

using namespace meshgeo;

namespace {

// Smallest area or solid angle that is still sampled. The tests are mostly written as !(value >=
// kMinArea), which also turns away NaN, and the bound keeps the reciprocal finite in float: 1 /
// 1e-24 is 1e24.
constexpr float kMinArea = 1e-24f;
constexpr float kPi = 3.1415927f;
// Stands in as the local normal of a face whose cross product has no direction.
const math::Vec3f kUp(0.0f, 0.0f, 1.0f);
// Added to a point, turns -0 components into +0 as an identity transform does.
const math::Vec3f kZero(0.0f, 0.0f, 0.0f);

// Index of a sample x in [0, 1) among n choices; never n itself (a float
// product can round up for large n).
u32 pickIndex(float x, u64 n)
{
    const float f = float(n) * x;
    // Negative and NaN products go to 0 here, because converting them to an unsigned integer is
    // undefined.
    u64 i = f > 0.0f ? u64(f) : 0;
    // With n = 4, x = 0.6 gives 2.4 and so index 2. n must be at least 1: for 0 the bound n - 1
    // would wrap round to the largest u64.
    return u32(std::min<u64>(i, n - 1));
}

// The unit direction from x to p, or false when they coincide.
bool directionTo(math::Vec3f& out, const math::Vec3f& p, const math::Vec3f& x)
{
    const math::Vec3f d = p - x;
    const float len = std::sqrt(math::dot(d, d));
    // Written as a negation so that a NaN length is refused too.
    if (!(len > 0.0f))
        return false;
    out = d / len;
    return true;
}

// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
float clampedAcos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }

// The unit tangent at corner `at` of the arc towards `to`.
math::Vec3f arcTangent(const math::Vec3f& at, const math::Vec3f& to)
{
    // Takes away the part of `to` that lies along `at`, which must have unit length for this to
    // work. When nothing is left, as for equal or opposite directions, the result is the zero
    // vector.
    return unitOr(to - at * math::dot(to, at), math::Vec3f(0.0f, 0.0f, 0.0f));
}

// Solid angle of the spherical triangle of unit directions A, B, C, with its
// angle at A and the tangent at A of the arc towards C (the sampler reuses it).
float sphericalArea(const math::Vec3f& A, const math::Vec3f& B, const math::Vec3f& C, float& alpha,
                    math::Vec3f& tangentAC)
{
    // Each corner's angle is measured between the tangents of the two arcs that leave it.
    tangentAC = arcTangent(A, C);
    alpha = clampedAcos(math::dot(arcTangent(A, B), tangentAC));
    const float beta = clampedAcos(math::dot(arcTangent(B, A), arcTangent(B, C)));
    const float gamma = clampedAcos(math::dot(arcTangent(C, A), arcTangent(C, B)));
    // The angles of a spherical triangle exceed pi by its area on the unit sphere. Three
    // perpendicular directions give 3 · pi/2 - pi = pi/2, an eighth of the whole 4 · pi. For tiny
    // triangles rounding can make this zero or negative, so callers compare it with kMinArea.
    return alpha + beta + gamma - kPi;
}

// Runs the same arithmetic as the longer form, so lightPdf arrives at the same solid angle
// sampleLight divided by.
float sphericalArea(const math::Vec3f& A, const math::Vec3f& B, const math::Vec3f& C, float& alpha)
{
    math::Vec3f tangentAC;
    return sphericalArea(A, B, C, alpha, tangentAC);
}

// The spherical triangle of a light triangle seen from x; false when x lies
// on a corner.
bool cornerDirections(math::Vec3f& A, math::Vec3f& B, math::Vec3f& C, const LightTriangle& t, const math::Vec3f& x)
{
    // Stops at the first corner that coincides with x, which leaves the later directions unset;
    // they may be read only after a true result.
    return directionTo(A, t.a, x) && directionTo(B, t.b, x) && directionTo(C, t.c, x);
}

// Light triangles that can send light to x given its normal and the side
// flags of a light sample.
bool isCandidate(const LightTriangle& t, const math::Vec3f& x, const math::Vec3f& nr, u32 sides)
{
    // Only the side the normal points to emits: x must lie there.
    if (!(math::dot(t.centroid - x, t.normal) < 0.0f))
        return false;
    // With both sides accepted, the receiver's plane excludes nothing. With neither flag set, the
    // corner test below runs as for the back side.
    const bool front = (sides & LightSample::kAcceptFront) != 0;
    const bool back = (sides & LightSample::kAcceptBack) != 0;
    if (front && back)
        return true;
    // One corner on the accepted side is enough, since part of the triangle then shows above the
    // receiver's plane. Corner heights of -1, -1 and 0.5 pass for the front and, because of the
    // first, for the back too.
    for (const math::Vec3f* v : {&t.a, &t.b, &t.c}) {
        const float s = math::dot(*v - x, nr);
        if (front ? s > 0.0f : s < 0.0f)
            return true;
    }
    return false;
}

// Writes the indices of the usable triangles to list in ascending order and returns how many there
// are. Indices are stored as u8 and list needs room for n of them, so callers first check n
// against kLightTriangleSlots. lightPdf skips the triangle it asks about and counts it separately;
// sampleLight passes kInvalidGeometryId so that none is skipped.
u32 gatherCandidates(u8* list, const LightRecord& L, u32 n, const math::Vec3f& x, const math::Vec3f& nr, u32 sides,
                     u32 skip)
{
    u32 k = 0;
    for (u32 j = 0; j < n; ++j)
        if (j != skip && isCandidate(L.geometry.triangles[j], x, nr, sides))
            list[k++] = u8(j);
    return k;
}

// Area of a local triangle after the instance transform. The translation is left out because it
// cancels in the edge vectors, and adding it would only cost precision far from the origin.
float worldArea(const math::MatT<4, float>& m, const math::Vec3f& a, const math::Vec3f& b, const math::Vec3f& c)
{
    const math::Vec3f A = linearTimes(m, a);
    const math::Vec3f B = linearTimes(m, b);
    const math::Vec3f C = linearTimes(m, c);
    return 0.5f * math::length(math::cross(B - A, C - A));
}

// Point uniform in area on triangle abc from (u1, u2) in [0, 1)^2 (square-root
// warp); bary receives the weights of b and c, the triangle's own uv.
inline math::Vec3f uniformTrianglePoint(math::Vec2f& bary, const math::Vec3f& a, const math::Vec3f& b,
                                        const math::Vec3f& c, float u1, float u2)
{
    // Without the square root the points would crowd towards corner a. For u1 = 0.25 and u2 = 0.5,
    // r is 0.5, so b and c weigh 0.25 each and a weighs 0.5.
    const float r = std::sqrt(u1);
    const float b1 = (1.0f - u2) * r;
    const float b2 = u2 * r;
    bary = math::Vec2f(b1, b2);
    return a * (1.0f - b1 - b2) + b * b1 + c * b2;
}

// -0 compares equal to 0, so the sign bit has to be checked separately: a -0 translation, for
// example, could let a -0 coordinate through where adding kZero gives +0.
bool isPositiveZero(float v) { return v == 0.0f && !std::signbit(v); }

// Whether affineTimes(m, p) equals p + 0 (which only turns -0 into +0) for
// every finite p: m's upper 3 x 4 block is exactly the identity with +0 off
// the diagonal. A non-finite p could meet 0 · inf in the product.
bool leavesPointsAsTheyAre(const math::MatT<4, float>& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (r == c ? m[r][c] != 1.0f : !isPositiveZero(m[r][c]))
                return false;
    return true;
}

// Corners within this bound keep every blend of three of them finite.
constexpr float kUntransformedBound = 0x1p125f;

bool withinBound(const math::Vec3f& p)
{
    // Infinite and NaN coordinates fail these comparisons, so passing also means the point is
    // finite.
    return std::fabs(p.x) <= kUntransformedBound && std::fabs(p.y) <= kUntransformedBound &&
           std::fabs(p.z) <= kUntransformedBound;
}

} // namespace

// ---- construction -------------------------------------------------------------

Mesh::Mesh()
{
    valid = false;
    // Normals go through the transposed inverse of the instance matrix, which keeps them
    // perpendicular to the surface under uneven scaling as well.
    nonUniformScaleOk = true;
}

Mesh::~Mesh() = default;

// Takes ownership of the delegate, destroying an earlier one. Passing null returns the mesh to its
// own arrays.
void Mesh::setDelegate(std::unique_ptr<Surface> delegate) { renderAsDelegate = std::move(delegate); }

u32 Mesh::primitiveCount() const
{
    if (renderAsDelegate)
        return renderAsDelegate->primitiveCount();
    return u32(!_vTriangles.empty() ? _vTriangles.size() : _vQuads.size());
}

// ---- build ----------------------------------------------------------------------

void Mesh::commit(RTCDeviceTy* device)
{
    if (renderAsDelegate) {
        // The mesh's own scene goes first, because the handles are overwritten below and could not
        // be released afterwards.
        releaseEmbree();
        renderAsDelegate->commit(device);
        scene = renderAsDelegate->scene;
        geometryId = renderAsDelegate->geometryId;
        // The scene now belongs to the mesh. Clearing the delegate's handles leaves a single
        // owner, so the scene is not released twice.
        renderAsDelegate->scene = nullptr;
        renderAsDelegate->geometryId = kInvalidGeometryId;
        return;
    }
    // Done before the early returns below, so a mesh that has become empty or invalid does not go
    // on being traced with its previous scene.
    releaseEmbree();
    embree::MeshBuffers buffers;
    if (!_vTriangles.empty()) {
        // The index and point arrays are handed over as flat runs of numbers, starting at the
        // first element's x: three indices for each triangle, four for each quad.
        buffers.indices = &_vTriangles[0].x;
        buffers.primitiveCount = _vTriangles.size();
        buffers.quads = false;
    } else if (!_vQuads.empty()) {
        buffers.indices = &_vQuads[0].x;
        buffers.primitiveCount = _vQuads.size();
        buffers.quads = true;
    }
    if (!_vVertices.empty()) {
        buffers.points = &_vVertices[0].x;
        buffers.pointCount = _vVertices.size();
        // Owned arrays carry spare bytes past the end; borrowed SDK buffers
        // may not, and are copied.
        buffers.pointsPadded = !_vVertices.borrowed();
    }
    if (buffers.primitiveCount == 0 || buffers.pointCount == 0)
        return; // nothing to trace: no scene, so no instance is attached
    // Embree does not check indices itself, and one past the last point would make it read outside
    // the buffer. The whole mesh is refused rather than the single face.
    if (!embree::indicesInRange(buffers.indices, buffers.primitiveCount * (buffers.quads ? 4 : 3),
                                buffers.pointCount)) {
        logError("Mesh %s has point indices beyond its %llu points; it is not rendered.", name.buf(),
                 static_cast<unsigned long long>(buffers.pointCount));
        return;
    }
    scene = embree::newScene(device, true);
    // The geometry has to be attached before the scene is committed, since the commit builds the
    // structure that rays are traced against.
    geometryId = embree::attachMesh(device, scene, buffers);
    embree::commitSceneOfPrimitives(scene, buffers.primitiveCount);
}

// The mesh's own arrays take no part in this: without a delegate the call does nothing.
void Mesh::updateMesh(void* first, void* second)
{
    if (renderAsDelegate)
        renderAsDelegate->updateMesh(first, second);
}

// Expands a list with one material per polygon into one per subdivided face, so that a face index
// finds the material of the polygon it came from. Without subdivision, or without polygon data,
// the list is left as it is.
void Mesh::buildPrimitiveData(Vector<Material*>& materials, Material* defaultMaterial)
{
    if (renderAsDelegate) {
        renderAsDelegate->buildPrimitiveData(materials, defaultMaterial);
        return;
    }
    const u64 level = options.appliedSubdivisionLevel;
    if (level == 0)
        return;
    // The arrays hold the sub-quads of the node's polygons in node order:
    // 4^L per quad, 3·4^(L-1) per triangle.
    const tovra_sdk::Input polygonsInput = node.input(String("polygons"));
    const BufRef polygons = polygonsInput.asBuffer();
    const u64 count = polygons.count;
    const u32* data = static_cast<const u32*>(polygons.ptr);
    if (data == nullptr || count == 0)
        return;
    // Level 1 gives 4 faces per quad and 3 per triangle, level 2 gives 16 and 12. The level is at
    // least 1 here, so level - 1 cannot wrap.
    const u64 perQuad = u64(1) << (2 * level);
    const u64 perTriangle = 3 * (u64(1) << (2 * (level - 1)));
    u64 lastOwn = 0;
    u64 total = 0;
    for (u64 j = 0; j < count; ++j) {
        // Polygons are stored as four indices each; a triangle repeats its third index as the
        // fourth.
        const bool triangle = data[j * 4 + 2] == data[j * 4 + 3];
        total += triangle ? perTriangle : perQuad;
        // Marks where the faces of the last polygon with its own material end. For a quad, a
        // triangle and a quad at level 1 with two materials, total reaches 11 but lastOwn stays at
        // 4 + 3 = 7, and the new list gets 7 entries.
        if (j < materials.size())
            lastOwn = total;
    }
    Vector<Material*> grown;
    // If the new list cannot be made, the caller keeps the unexpanded one.
    if (!grown.create(lastOwn))
        return;
    u64 at = 0;
    for (u64 j = 0; j < count && at < lastOwn; ++j) {
        const bool triangle = data[j * 4 + 2] == data[j * 4 + 3];
        Material* m = j < materials.size() ? materials[j] : defaultMaterial;
        const u64 repeat = triangle ? perTriangle : perQuad;
        for (u64 r = 0; r < repeat && at < lastOwn; ++r)
            grown[at++] = m;
    }
    materials = std::move(grown);
}

// ---- hits -------------------------------------------------------------------------

bool Mesh::hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                           const Instance& instance, bool wantUvs) const
{
    if (renderAsDelegate)
        return renderAsDelegate->hitNormalAndUvs(normal, uvs, rayHit, instance, wantUvs);
    const TraceHit& h = rayHit.hit;
    math::Vec3f ng(h.normalX, h.normalY, h.normalZ);
    // Flipping happens before the facing test, so it changes which side is reported as front; the
    // normal handed back is still turned towards the ray's origin.
    if (options.flipNormals)
        ng = -ng;
    const PrimitiveCorners c = cornersAt(h.primitiveId, h.u, h.v);
    // Normals transform by the transposed inverse, not by the matrix itself, or they would tilt
    // off the surface under uneven scaling.
    math::Vec3f n = transposeTimes(instance.inverseXformF, ng);
    if (!(math::dot(n, n) > 0.0f)) // a face without area: its vertex normal
        n = transposeTimes(instance.inverseXformF, normalAt(c));
    n = safeNormalize(n);
    if (wantUvs)
        uvChannelsAt(uvs, c);
    const math::Vec3f d(rayHit.ray.directionX, rayHit.ray.directionY, rayHit.ray.directionZ);
    // A ray exactly along the surface counts as a front hit, and so does a NaN product.
    const bool front = !(math::dot(n, d) > 0.0f);
    normal = front ? n : -n;
    return front;
}

// hitDetailsLanes (mesh_hit_lanes.cpp) takes these steps for eight hits at
// once in the same operation order: a change here goes there too (its test
// compares the two bit for bit).
bool Mesh::hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                      const TraceRayHit& rayHit, const Instance& instance, const Material* material) const
{
    if (renderAsDelegate)
        return renderAsDelegate->hitDetails(localPoint, hit, frame, uvs, rayHit, instance, material);
    const TraceRay& r = rayHit.ray;
    const TraceHit& h = rayHit.hit;
    const math::MatT<4, float>& mf = instance.xformF;
    const math::MatT<4, float>& mi = instance.inverseXformF;
    // The corners and their weights are looked up once and feed the point, normal, uv and tangent
    // steps alike, so these all describe the same spot on the face.
    const PrimitiveCorners c = cornersAt(h.primitiveId, h.u, h.v);

    // 1. Geometric normal, facing the ray's origin.
    math::Vec3f ng(h.normalX, h.normalY, h.normalZ);
    if (options.flipNormals)
        ng = -ng;
    math::Vec3f n = transposeTimes(mi, ng);
    if (!(math::dot(n, n) > 0.0f)) // a face without area: its vertex normal
        n = transposeTimes(mi, normalAt(c));
    n = safeNormalize(n);
    const math::Vec3f d(r.directionX, r.directionY, r.directionZ);
    const bool front = !(math::dot(n, d) > 0.0f);
    if (!front)
        n = -n;

    // 2-3. Local and world point, offset points.
    const math::Vec3f p = pointAt(c);
    // The point is blended from the corners, not taken along the ray, so its precision does not
    // depend on the length of the ray.
    localPoint = p;
    const math::Vec3f w = affineTimes(mf, p);
    hit.setOffsetPoints(w, n, r.farDistance);
    hit.flags = SurfaceHit::kGeometricNormal;

    math::Vec3f s = n;
    if (!smoothNormals()) {
        // 4. Flat: a true quad shades with its face normal, whichever half was hit.
        if (_vTriangles.empty()) {
            // The hit normal belongs to the half that was struck, and the halves of a bent quad
            // differ. One normal for the whole quad avoids a crease along the diagonal. Where the
            // last two indices are equal the face is a triangle and n already fits.
            const math::Vec4u& q = _vQuads[h.primitiveId];
            if (q.z != q.w) {
                const math::Vec3f qn = transposeTimes(mi, quadGeometricNormal(q));
                if (math::dot(qn, qn) > 0.0f) {
                    s = plainNormalize(qn);
                    // The quad's winding may point away from the ray, while n was already turned
                    // towards it.
                    if (math::dot(s, n) < 0.0f)
                        s = -s;
                }
            }
        }
    } else {
        // 5. Smooth: the interpolated vertex normal, in n's hemisphere.
        s = safeNormalize(transposeTimes(mi, normalAt(c)));
        // Remembers the turn so that the vertex normals in step 6 are turned the same way;
        // otherwise the points would be lifted to the wrong side.
        float orient = 1.0f;
        if (math::dot(s, n) < 0.0f) {
            s = -s;
            orient = -1.0f;
        }
        // 6. Offset points lifted towards the smooth surface the vertex
        // normals describe, so shadow rays leave from above it.
        if (options.smoothTerminator) {
            math::Vec3f pa(0.0f, 0.0f, 0.0f);
            math::Vec3f pb(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 3; ++k) {
                const math::Vec3f& pk = _vVertices[c.index[k]];
                const math::Vec3f nk = _vNormals[c.index[k]] * orient;
                // Height of p over the tangent plane at corner k. At -0.2 the corner moves 0.2
                // along its normal for pa and stays put for pb; at +0.2 it stays put for pa and
                // moves 0.2 the other way for pb. On a flat face whose normals are all
                // perpendicular to it the heights are 0 and both blends give p back.
                const float delta = math::dot(p - pk, nk);
                pa += (pk - nk * std::min(delta, 0.0f)) * c.weight[k];
                pb += (pk - nk * std::max(delta, 0.0f)) * c.weight[k];
            }
            // Recovers the clearance setOffsetPoints chose, so the lifted points keep the same
            // gap. It must be read before hit.above is overwritten.
            const float eps = math::length(hit.above - w);
            hit.above = affineTimes(mf, pa) + n * eps;
            hit.below = affineTimes(mf, pb) - n * eps;
            // Replaces the flag set earlier. sampleLight reads it to choose the shading normal
            // over the geometric one when it sorts out light triangles.
            hit.flags = SurfaceHit::kShadingNormal;
        }
    }

    // 7. UVs.
    uvChannelsAt(uvs, c);

    // 8. Tangent of the material's channel.
    math::Vec4f tangent(0.0f, 0.0f, 1.0f, 1.0f);
    math::Vec4f t;
    if (tangentAt(t, c, Intersector::tangentChannel(instance, material))) {
        // A tangent lies in the surface, so it goes through the matrix itself and not the
        // transposed inverse used for normals. Its w is carried over unchanged.
        const math::Vec3f tau = linearTimes(mf, math::Vec3f(t.x, t.y, t.z));
        const float len = math::length(tau);
        // If the transform flattens the tangent to almost nothing, dividing would only magnify
        // noise, so the default (0, 0, 1, 1) stays.
        if (len >= 1e-16f)
            tangent = math::Vec4f(tau.x / len, tau.y / len, tau.z / len, t.w);
    }

    // 9. Frame.
    if (tangent.x == 0.0f && tangent.y == 0.0f && tangent.z == 0.0f)
        frame = ShadingFrame::fromNormal(s);
    else
        frame = ShadingFrame::fromNormalTangentSign(s, tangent);

    // 10.
    hit.geometricNormal = n;
    hit.shadingNormal = s;
    return front;
}

// Computes both normals in double with the caller's matrix. Unlike hitDetails it does not turn
// them towards the ray, which is only passed on to the delegate.
void Mesh::shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                         const math::MatT<4, double>& mid) const
{
    if (renderAsDelegate) {
        renderAsDelegate->shadingNormal(shading, geometric, ray, hit, mid);
        return;
    }
    const PrimitiveCorners c = cornersAt(hit.primId, hit.u, hit.v);
    math::Vec3d ng(hit.ng.x, hit.ng.y, hit.ng.z);
    if (options.flipNormals)
        ng = -ng;
    math::Vec3d g = transposeTimes(mid, ng);
    if (!(math::dot(g, g) > 0.0)) { // a face without area: its vertex normal
        const math::Vec3f m = normalAt(c);
        g = transposeTimes(mid, math::Vec3d(m.x, m.y, m.z));
    }
    g = g / std::sqrt(math::dot(g, g));
    geometric = math::Vec3f(float(g.x), float(g.y), float(g.z));
    // Without smooth normals there is nothing to interpolate, so both results are the same.
    if (!smoothNormals()) {
        shading = geometric;
        return;
    }
    const math::Vec3f m = normalAt(c);
    math::Vec3d sd = transposeTimes(mid, math::Vec3d(m.x, m.y, m.z));
    sd = sd / std::sqrt(math::dot(sd, sd));
    shading = math::Vec3f(float(sd.x), float(sd.y), float(sd.z));
}

// Gives the world normal for shading: interpolated when the mesh is smooth, otherwise that of the
// face struck. It is not turned towards the ray, so callers that need a facing normal must do this
// themselves.
const math::Vec3f& Mesh::hitNormal(math::Vec3f& out, const TraceRayHit& rayHit, const Instance& instance) const
{
    if (renderAsDelegate)
        return renderAsDelegate->hitNormal(out, rayHit, instance);
    const TraceHit& h = rayHit.hit;
    math::Vec3f v = smoothNormals() ? normalAt(cornersAt(h.primitiveId, h.u, h.v))
                                    : math::Vec3f(h.normalX, h.normalY, h.normalZ);
    out = safeNormalize(transposeTimes(instance.inverseXformF, v));
    return out;
}

void Mesh::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const
{
    if (renderAsDelegate) {
        renderAsDelegate->localToWorld(out, hit, ray, instance);
        return;
    }
    Surface::localToWorld(out, hit, ray, instance);
}

void Mesh::hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const
{
    if (renderAsDelegate) {
        renderAsDelegate->hitUvChannels(uvs, ng, uv, primitive);
        return;
    }
    uvChannelsAt(uvs, cornersAt(primitive, uv.x, uv.y));
}

// Double-precision counterpart of the tangent step in hitDetails, with the channel given by the
// caller.
const math::Vec4f& Mesh::uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& m,
                                   u32 channel) const
{
    if (renderAsDelegate)
        return renderAsDelegate->uvTangent(out, hit, m, channel);
    // Set first, so it is what callers get when the channel has no tangent or the transform
    // collapses it.
    out = math::Vec4f(0.0f, 0.0f, 1.0f, 1.0f);
    math::Vec4f t;
    if (!tangentAt(t, cornersAt(hit.primId, hit.u, hit.v), channel))
        return out;
    const math::Vec3d tau = linearTimes(m, math::Vec3d(t.x, t.y, t.z));
    const double len = std::sqrt(math::dot(tau, tau));
    if (len >= 1e-16)
        out = math::Vec4f(float(tau.x / len), float(tau.y / len), float(tau.z / len), t.w);
    return out;
}

// ---- light sampling -----------------------------------------------------------

void Mesh::prepareLightSampling(const Instance& instance)
{
    if (renderAsDelegate) {
        renderAsDelegate->prepareLightSampling(instance);
        return;
    }
    // An instance without a light record is not sampled as a light and needs no areas.
    LightRecord* L = instance.lightEntry;
    if (L == nullptr)
        return;
    const u32 n = primitiveCount();
    // Clearing the areas on failure makes the later size checks fail, so sampling reports no
    // sample instead of reading a partial table.
    if (!L->areas.create(n)) {
        L->clearAreas();
        return;
    }
    const math::MatT<4, float>& m = instance.xformF;
    float total = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        float a;
        if (!_vTriangles.empty()) {
            const math::Vec3u& t = _vTriangles[i];
            a = worldArea(m, _vVertices[t.x], _vVertices[t.y], _vVertices[t.z]);
        } else {
            // Split along the diagonal a-c: a polygon with c = d gets its
            // triangle's area.
            const math::Vec4u& q = _vQuads[i];
            a = worldArea(m, _vVertices[q.x], _vVertices[q.z], _vVertices[q.w]) +
                worldArea(m, _vVertices[q.x], _vVertices[q.z], _vVertices[q.y]);
        }
        L->areas[i] = a;
        total += a;
    }
    L->totalArea = total;
    // The second test catches totals too large to be useful: 1e25 has the reciprocal 1e-25 and
    // yields 0, as an infinite total does. A total of 2 yields 0.5.
    L->inverseArea = (total >= kMinArea && 1.0f / total >= kMinArea) ? 1.0f / total : 0.0f;
    // Has to follow the loop above, because each stored quad takes its density from the areas just
    // written.
    if (_vTriangles.empty())
        setupLightQuads(instance);
}

// Density per unit area of samplePoint: a face is picked evenly among all, whatever its size, then
// a point evenly on it. With 4 faces, a point on one of area 0.5 has 1 / (4 · 0.5) = 0.5.
double Mesh::areaPdf(u32 primitive, const Instance& instance) const
{
    if (renderAsDelegate)
        return renderAsDelegate->areaPdf(primitive, instance);
    const LightRecord* L = instance.lightEntry;
    if (L == nullptr || primitive >= L->areas.size())
        return 0.0;
    const float a = L->areas[primitive];
    if (!(a >= kMinArea))
        return 0.0;
    // Divided in float and then widened, exactly as samplePoint does, so both give the same value
    // for the same face.
    return double(1.0f / (float(primitiveCount()) * a));
}

// Counterpart of sampleFromPoint. Without a delegate neither uses the footprint, and both come
// down to even sampling over the faces.
double Mesh::pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const
{
    if (renderAsDelegate)
        return renderAsDelegate->pdfFromPoint(instance, primitive, footprint);
    return areaPdf(primitive, instance);
}

bool Mesh::sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint, float x,
                           const math::Vec2f& u) const
{
    if (renderAsDelegate)
        return renderAsDelegate->sampleFromPoint(out, instance, footprint, x, u);
    return samplePoint(out, instance, x, u);
}

bool Mesh::samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const
{
    if (renderAsDelegate)
        return renderAsDelegate->samplePoint(out, instance, x, u);
    const u32 n = primitiveCount();
    const LightRecord* L = instance.lightEntry;
    // The areas must cover every face before one is picked; a mesh that was never prepared, or
    // whose preparation failed, gives no sample.
    if (n == 0 || L == nullptr || L->areas.size() < n)
        return false;
    const u32 i = pickIndex(x, n);
    math::Vec3f p;
    math::Vec3f normal;
    math::Vec2f uv;
    if (!_vTriangles.empty()) {
        const math::Vec3u& t = _vTriangles[i];
        const math::Vec3f& a = _vVertices[t.x];
        const math::Vec3f& b = _vVertices[t.y];
        const math::Vec3f& c = _vVertices[t.z];
        p = uniformTrianglePoint(uv, a, b, c, u.x, u.y);
        normal = unitOr(math::cross(b - a, c - a), kUp);
    } else {
        samplePointOnFace(p, normal, uv, u, i);
    }
    // The position is transformed in double with the instance's double matrix, while the normal
    // goes through the float inverse.
    out.position = affineTimes(instance.xform, math::Vec3d(p.x, p.y, p.z));
    out.normal = safeNormalize(transposeTimes(instance.inverseXformF, normal));
    out.uv = uv;
    // By now out already holds a position, normal and uv, so after a false result its contents
    // must not be used.
    const float area = L->areas[i];
    if (!(area >= kMinArea))
        return false;
    out.pdf = double(1.0f / (float(n) * area));
    out.primitive = i;
    return true;
}

// Stores the triangles of a small mesh in world space for sampleLight and lightPdf. The entries
// depend on the instance's matrices and go stale when those change.
void Mesh::setupSphericalRectangle(const Instance& instance)
{
    if (renderAsDelegate) {
        renderAsDelegate->setupSphericalRectangle(instance);
        return;
    }
    LightRecord* L = instance.lightEntry;
    // A quad mesh's table needs the areas: prepareLightSampling makes it.
    if (L == nullptr || _vTriangles.empty())
        return;
    // Larger meshes get no table. sampleLight and lightPdf test the same limit before reading it,
    // so the three conditions must change together.
    if (_vTriangles.size() > kLightTriangleSlots)
        return;
    const math::MatT<4, float>& m = instance.xformF;
    for (u64 i = 0; i < _vTriangles.size(); ++i) {
        const math::Vec3u& t = _vTriangles[i];
        const math::Vec3f& a = _vVertices[t.x];
        const math::Vec3f& b = _vVertices[t.y];
        const math::Vec3f& c = _vVertices[t.z];
        LightTriangle& slot = L->geometry.triangles[i];
        slot.a = affineTimes(m, a);
        slot.b = affineTimes(m, b);
        slot.c = affineTimes(m, c);
        // The normal is formed from the local corners and then transformed like any other normal,
        // so a mirroring matrix does not reverse it as a cross product of world corners would.
        slot.normal = safeNormalize(transposeTimes(instance.inverseXformF, unitOr(math::cross(b - a, c - a), kUp)));
        slot.centroid = (slot.a + slot.b + slot.c) * 0.33333334f;
        // The plane's equation is dot(normal, p) = offset, which lets sampleLight find where a
        // direction meets the triangle with one division.
        slot.offset = math::dot(slot.normal, slot.a);
    }
}

void Mesh::setupLightQuads(const Instance& instance)
{
    LightRecord* L = instance.lightEntry;
    const u64 n = _vQuads.size();
    // Quad meshes above the limit have no stored form; sampleLight works their values out for each
    // sample.
    if (L == nullptr || n == 0 || n > kLightQuadSlots)
        return;
    const bool identity = leavesPointsAsTheyAre(instance.xformF);
    // The expressions sampleLight's quad branch used to evaluate per sample.
    for (u64 i = 0; i < n; ++i) {
        const math::Vec4u& q = _vQuads[i];
        const math::Vec3f& pa = _vVertices[q.x];
        const math::Vec3f& pb = _vVertices[q.y];
        const math::Vec3f& pc = _vVertices[q.z];
        const math::Vec3f& pd = _vVertices[q.w];
        LightQuad& slot = L->geometry.quads[i];
        // One normal for each half that quadHalfPoint samples, a-b-d and then c-d-b. For a flat
        // convex quad the two agree.
        slot.firstNormal =
            safeNormalize(transposeTimes(instance.inverseXformF, unitOr(math::cross(pb - pa, pd - pa), kUp)));
        slot.secondNormal =
            safeNormalize(transposeTimes(instance.inverseXformF, unitOr(math::cross(pd - pc, pb - pc), kUp)));
        const float area = i < L->areas.size() ? L->areas[i] : 0.0f;
        slot.flags = 0;
        slot.pdf = 0.0f;
        // For 2 quads, one of area 0.25 gets 1 / (2 · 0.25) = 2. A quad without a usable area
        // keeps 0 and is flagged so that it is never sampled.
        if (area >= kMinArea)
            slot.pdf = 1.0f / (float(n) * area);
        else
            slot.flags |= LightQuad::kNoArea;
        // Compares positions, not indices, so two separate points in the same place also make the
        // quad a triangle.
        if (pc.x == pd.x && pc.y == pd.y && pc.z == pd.z)
            slot.flags |= LightQuad::kTriangle;
        // The transform may be skipped only when doing so changes no bit of the result, which
        // needs both an identity matrix and corners whose blends stay finite.
        if (identity && withinBound(pa) && withinBound(pb) && withinBound(pc) && withinBound(pd))
            slot.flags |= LightQuad::kUntransformed;
        // Corners are kept in local space, unlike those of the triangle table, and
        // sampleStoredQuad transforms the blended point.
        slot.a = pa;
        slot.b = pb;
        slot.c = pc;
        slot.d = pd;
    }
}

// Common last step for samples whose density is per unit area: moves the local point and normal to
// world space and hands them to the sample. sample.instance must not be null, which sampleLight
// and sampleQuadLight check beforehand.
bool Mesh::finishLightSample(LightSample& sample, const SurfaceHit& receiver, const math::Vec3f& point,
                             const math::Vec3f& normal, const math::Vec2f& uv, float pdf, u32 primitive) const
{
    const Instance* instance = static_cast<const Instance*>(sample.instance);
    sample.flags |= LightSample::kPerArea;
    const math::Vec3f w = affineTimes(instance->xformF, point);
    const math::Vec3f n = safeNormalize(transposeTimes(instance->inverseXformF, normal));
    return sample.setFromPoint(receiver, w, n, uv, pdf, primitive);
}

bool Mesh::sampleTriangleByArea(LightSample& sample, const SurfaceHit& receiver, const math::Vec3u& t, float u1,
                                float u2, float area, float pdf, u32 primitive) const
{
    // Callers compute pdf before this test, so for a face without area it may be infinite;
    // returning here keeps it out of the sample.
    if (!(area >= kMinArea))
        return false;
    const math::Vec3f& a = _vVertices[t.x];
    const math::Vec3f& b = _vVertices[t.y];
    const math::Vec3f& c = _vVertices[t.z];
    math::Vec2f uv;
    const math::Vec3f p = uniformTrianglePoint(uv, a, b, c, u1, u2);
    const math::Vec3f normal = unitOr(math::cross(b - a, c - a), kUp);
    return finishLightSample(sample, receiver, p, normal, uv, pdf, primitive);
}

// The point at u of quad a-b-c-d, uniform in area over its halves a-b-d
// (u.x + u.y <= 1) and c-d-b.
static inline math::Vec3f quadHalfPoint(const math::Vec3f& a, const math::Vec3f& b, const math::Vec3f& c,
                                        const math::Vec3f& d, const math::Vec2f& u, bool firstHalf)
{
    // The weights add up to 1 in both halves. For u = (0.75, 0.75) they are 0.5 for c and 0.25
    // each for d and b, which on a unit square is the point (0.75, 0.75). firstHalf must come from
    // the same u, or a weight turns negative.
    return firstHalf ? a * (1.0f - u.x - u.y) + b * u.x + d * u.y
                     : c * (u.x + u.y - 1.0f) + d * (1.0f - u.x) + b * (1.0f - u.y);
}

// Inline: both sampleLight and sampleQuadLight end here, once per light sample.
[[gnu::always_inline]] inline bool Mesh::sampleStoredQuad(LightSample& sample, const SurfaceHit& receiver,
                                                          const math::Vec2f& u, const LightRecord& L, u32 i,
                                                          const Instance* instance) const
{
    const bool firstHalf = 1.0f - u.x - u.y >= 0.0f;
    // The quad's corners, normals, pdf and shape were stored at setup.
    const LightQuad& prepared = L.geometry.quads[i];
    if (prepared.flags & LightQuad::kNoArea)
        return false;
    if (prepared.flags & LightQuad::kTriangle) {
        // With c and d in one place the second half has no area, yet half of all u values would
        // land on it. The triangle warp spreads the points evenly instead.
        const math::Vec4u& q = _vQuads[i];
        return sampleTriangleByArea(sample, receiver, math::Vec3u(q.x, q.y, q.z), u.x, u.y, L.areas[i], prepared.pdf,
                                    i);
    }
    const math::Vec3f p = quadHalfPoint(prepared.a, prepared.b, prepared.c, prepared.d, u, firstHalf);
    // For untransformed quads the addition gives the same bits as the full product, including the
    // sign of zero.
    const math::Vec3f w =
        (prepared.flags & LightQuad::kUntransformed) ? p + kZero : affineTimes(instance->xformF, p);
    sample.flags |= LightSample::kPerArea;
    // A quad light fails its side or facing test for points scattered over
    // the scene: those tests are folded into the answer, not branched on.
    return sample.setFromPointFolded(receiver, w, firstHalf ? prepared.firstNormal : prepared.secondNormal, u,
                                     prepared.pdf, i);
}

// Tells a caller whether sampleQuadLight may be used: that method does not check for a delegate,
// triangles or too many quads.
bool Mesh::samplesStoredQuads() const
{
    return renderAsDelegate == nullptr && _vTriangles.empty() && !_vQuads.empty() && _vQuads.size() <= kLightQuadSlots;
}

// Shorter route to the same sample sampleLight would give, valid only while samplesStoredQuads is
// true.
bool Mesh::sampleQuadLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const
{
    const Instance* instance = static_cast<const Instance*>(sample.instance);
    const LightRecord* L = instance != nullptr ? instance->lightEntry : nullptr;
    const u32 n = u32(_vQuads.size());
    if (L == nullptr || L->areas.size() < n)
        return false;
    // One quad: x is not read (a caller may pass over drawing it).
    return sampleStoredQuad(sample, receiver, u, *L, n == 1 ? 0u : pickIndex(x, n), instance);
}

bool Mesh::sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const
{
    if (renderAsDelegate)
        return renderAsDelegate->sampleLight(sample, receiver, x, u);
    const Instance* instance = static_cast<const Instance*>(sample.instance);
    const LightRecord* L = instance != nullptr ? instance->lightEntry : nullptr;
    // Called directly: this runs once per light sample.
    const u32 n = Mesh::primitiveCount();
    if (L == nullptr || n == 0 || L->areas.size() < n)
        return false;

    if (!_vTriangles.empty() && n <= kLightTriangleSlots) {
        // Candidates and solid angles are measured from the offset point on the accepted side, or
        // from the bare point when there is no surface. When both sides are accepted the front one
        // is used. lightPdf must be asked about the same point to give a matching density.
        const math::Vec3f& xr = receiver.flags == SurfaceHit::kNoSurface ? receiver.point
                                : (sample.flags & LightSample::kAcceptFront) ? receiver.above
                                                                              : receiver.below;
        const math::Vec3f& nr =
            receiver.flags == SurfaceHit::kShadingNormal ? receiver.shadingNormal : receiver.geometricNormal;
        u8 candidates[kLightTriangleSlots];
        const u32 k = gatherCandidates(candidates, *L, n, xr, nr, sample.flags, kInvalidGeometryId);
        if (k == 0)
            return false;
        // When all triangles qualify the list is just 0 to n - 1, so looking the index up in it
        // would change nothing.
        const u32 b = k == n ? pickIndex(x, n) : candidates[pickIndex(x, k)];
        const LightTriangle& t = L->geometry.triangles[b];
        const float area = L->areas[b];
        const math::Vec3f toCentroid = t.centroid - xr;
        // Compares squared distance with area: a triangle of area 2 counts as near within a
        // distance of 8. lightPdf repeats this test, and a different factor there would make it
        // answer in the other measure.
        if (math::dot(toCentroid, toCentroid) < 32.0f * area) {
            // Near: uniform in the solid angle of the spherical triangle
            // (Arvo's stratified sampler; alpha at A, side c = arc AB).
            math::Vec3f A, B, C;
            if (!cornerDirections(A, B, C, t, xr))
                return false;
            float alpha;
            math::Vec3f tangentAC;
            const float omega = sphericalArea(A, B, C, alpha, tangentAC);
            if (!(omega >= kMinArea))
                return false;
            // u.x sets how much of the spherical triangle to cut off, and the lines below find the
            // point cc on arc AC for which A, B and cc enclose exactly that area.
            const float areaPart = omega * u.x;
            float s, tc, sinAlpha, cosAlpha;
            math::sinCos(areaPart - alpha, s, tc);
            math::sinCos(alpha, sinAlpha, cosAlpha);
            const float uu = tc - cosAlpha;
            const float vv = s + sinAlpha * math::dot(A, B);
            const float denom = (vv * s + uu * tc) * sinAlpha;
            // q is the cosine of the arc from A to cc. At u.x = 0 the fraction reduces to 1 and cc
            // is A itself; a zero denominator is answered with the same corner.
            float q = denom != 0.0f ? ((vv * tc - uu * s) * cosAlpha - vv) / denom : 1.0f;
            q = std::clamp(q, -1.0f, 1.0f);
            const math::Vec3f cc = q * A + std::sqrt(std::max(0.0f, 1.0f - q * q)) * tangentAC;
            // z is the cosine of the angle between B and the new direction. Drawing it evenly
            // between 1 and dot(cc, B) spreads the directions evenly over the area: u.y = 0 gives
            // B, and u.y near 1 comes close to cc.
            float z = 1.0f - u.y * (1.0f - math::dot(cc, B));
            z = std::clamp(z, -1.0f, 1.0f);
            math::Vec3f dir = z * B + std::sqrt(std::max(0.0f, 1.0f - z * z)) * arcTangent(B, cc);
            dir = safeNormalize(dir);
            const float nd = math::dot(t.normal, dir);
            // A direction in the triangle's plane never reaches it.
            if (nd == 0.0f)
                return false;
            // Distance along dir to the triangle's plane. Zero, negative and NaN values mean the
            // plane is not ahead of the point, and the sample is dropped.
            const float dist = (t.offset - math::dot(t.normal, xr)) / nd;
            if (!(dist > 0.0f))
                return false;
            // The density is per unit solid angle, so kPerArea is not added. The divisor holds k,
            // not n, because the pick was made among the candidates alone. The uv is passed as
            // zero, since the sampled point's weights are not worked out on this path.
            return sample.setFromDirection(receiver, dir, t.normal, math::Vec2f(0.0f, 0.0f), dist,
                                           1.0f / (float(k) * omega), b);
        }
        // Far: uniform in area. The triangle's world normal was stored with
        // its corners, by the same expression finishLightSample evaluates, so
        // only the point needs transforming here.
        if (!(area >= kMinArea))
            return false;
        // The point is blended from the local corners of the mesh, as the table holds world
        // corners and the transform is applied to the result.
        const math::Vec3u& tri = _vTriangles[b];
        const math::Vec3f& pa = _vVertices[tri.x];
        const math::Vec3f& pb = _vVertices[tri.y];
        const math::Vec3f& pc = _vVertices[tri.z];
        math::Vec2f uv;
        const math::Vec3f p = uniformTrianglePoint(uv, pa, pb, pc, u.x, u.y);
        sample.flags |= LightSample::kPerArea;
        return sample.setFromPoint(receiver, affineTimes(instance->xformF, p), t.normal, uv, 1.0f / (float(k) * area),
                                   b);
    }

    // Too many triangles for the table: pick among all of them without sorting out the ones that
    // face away, and use n in the density. lightPdf does the same for such meshes.
    if (!_vTriangles.empty()) {
        const u32 b = pickIndex(x, n);
        const float area = L->areas[b];
        return sampleTriangleByArea(sample, receiver, _vTriangles[b], u.x, u.y, area, 1.0f / (float(n) * area), b);
    }

    const u32 i = pickIndex(x, n);
    if (n <= kLightQuadSlots)
        return sampleStoredQuad(sample, receiver, u, *L, i, instance);
    // Above the table limit the steps of sampleStoredQuad are repeated from the mesh's own arrays.
    const bool firstHalf = 1.0f - u.x - u.y >= 0.0f;
    const math::Vec4u& q = _vQuads[i];
    const float area = L->areas[i];
    const math::Vec3f& pa = _vVertices[q.x];
    const math::Vec3f& pb = _vVertices[q.y];
    const math::Vec3f& pc = _vVertices[q.z];
    const math::Vec3f& pd = _vVertices[q.w];
    // Handled before the area test below because sampleTriangleByArea makes that test itself.
    if (pc.x == pd.x && pc.y == pd.y && pc.z == pd.z)
        return sampleTriangleByArea(sample, receiver, math::Vec3u(q.x, q.y, q.z), u.x, u.y, area,
                                    1.0f / (float(n) * area), i);
    const math::Vec3f p = quadHalfPoint(pa, pb, pc, pd, u, firstHalf);
    if (!(area >= kMinArea))
        return false;
    // The normal must belong to the half the point was taken from, in the same corner order as the
    // stored quads.
    const math::Vec3f normal =
        firstHalf ? unitOr(math::cross(pb - pa, pd - pa), kUp) : unitOr(math::cross(pd - pc, pb - pc), kUp);
    return finishLightSample(sample, receiver, p, normal, u, 1.0f / (float(n) * area), i);
}

// Gives the density with which sampleLight would have chosen this face and point, and sets or
// clears kPerArea to say in which measure. On false, the query's pdf and flags are left as they
// were.
bool Mesh::lightPdf(LightPdfQuery& query) const
{
    if (renderAsDelegate)
        return renderAsDelegate->lightPdf(query);
    const LightRecord* L = query.instance != nullptr ? query.instance->lightEntry : nullptr;
    const u32 n = primitiveCount();
    const u32 i = query.primitive;
    if (L == nullptr || i >= n || L->areas.size() < n)
        return false;
    const float area = L->areas[i];
    u32 choices = n;
    if (!_vTriangles.empty() && n <= kLightTriangleSlots) {
        u8 candidates[kLightTriangleSlots];
        // The queried triangle always counts as a choice, even if rounding makes it fail the test
        // from this point, so the divisor is never zero. If 2 others qualify, each was picked with
        // a chance of 1 in 3.
        choices = 1 + gatherCandidates(candidates, *L, n, query.point, query.normal, query.flags, i);
        const LightTriangle& t = L->geometry.triangles[i];
        const math::Vec3f toCentroid = t.centroid - query.point;
        // Must stay the same test as in sampleLight, which switches between solid angle and area
        // at this distance.
        if (math::dot(toCentroid, toCentroid) < 32.0f * area) {
            math::Vec3f A, B, C;
            if (!cornerDirections(A, B, C, t, query.point))
                return false;
            float alpha;
            const float omega = sphericalArea(A, B, C, alpha);
            if (!(omega >= kMinArea))
                return false;
            query.pdf = 1.0f / (float(choices) * omega);
            // The flag may have been set by the caller, so it is cleared for a solid-angle
            // density, just as it is set for an area density below.
            query.flags &= ~u32(LightSample::kPerArea);
            return true;
        }
    }
    if (!(area >= kMinArea))
        return false;
    query.pdf = 1.0f / (float(choices) * area);
    query.flags |= LightSample::kPerArea;
    return true;
}

// ---- culling: a mesh answers "maybe" unless its delegate knows better ----------

bool Mesh::isPointLike() const { return renderAsDelegate ? renderAsDelegate->isPointLike() : false; }

// True is the cautious answer here and in the tests below: it claims nothing is hidden, so no
// light is ruled out on the mesh's account.
bool Mesh::inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                          bool always) const
{
    return renderAsDelegate ? renderAsDelegate->inFrontOfPlane(p, n, instance, front, always) : true;
}

bool Mesh::isFacing(const math::Vec3f& p, const Instance& instance) const
{
    return renderAsDelegate ? renderAsDelegate->isFacing(p, instance) : true;
}

bool Mesh::cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front) const
{
    return renderAsDelegate ? renderAsDelegate->cornersInHalfSpace(p, n, instance, front) : true;
}

// Without a delegate the footprint is not written. That is harmless because sampleFromPoint and
// pdfFromPoint do not read it in that case.
bool Mesh::coneTest(ConeFootprint& footprint, const math::Vec3f& p, float cosine, const Instance& instance) const
{
    return renderAsDelegate ? renderAsDelegate->coneTest(footprint, p, cosine, instance) : true;
}

} // namespace ox::tovra
