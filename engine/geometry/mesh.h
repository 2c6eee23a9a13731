#pragma once
// Mesh: the render surface of polygon meshes. The polygons (or, for grid
// surfaces, triangles) and points live in shared arrays that the ray tracing
// library reads in place as one triangle or quad geometry; the mesh answers
// everything the solvers ask at a hit (normals, the 16 UV channels,
// tangents, offset points, a shading frame) and samples itself when it emits
// light.
//
// Polygons are four point indices (a, b, c, d); a triangle repeats its last
// index (c = d). A point of a polygon at hit coordinates (u, v) follows the
// library's quad parametrisation: with w = 1 - u - v >= 0 it lies in the half
// (a, b, d) with weights (w, u, v), otherwise in (c, d, b) with weights
// (u + v - 1, 1 - u, 1 - v). A triangle (a, b, c) has weights (1 - u - v, u,
// v).
//
// A mesh traced as an analytic shape holds a delegate surface: every
// operation then answers with the delegate's.

#include <cmath>
#include <memory>

#include <ox/data_type.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/intersector.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

// Options and change flags of the latest mesh build.
struct MeshOptions {
    tovra_sdk::Input subdivisionInput;
    tovra_sdk::Input displacementInput;
    u64 bufferHash = 0;
    u64 subdivisionHash = 0;
    u64 displacementHash = 0;
    bool subdivide = false;
    bool displace = false;
    u64 subdivisionLevel = 0;
    u64 maxMemory = 256;              // MB
    u64 appliedSubdivisionLevel = 0;  // 0 while the arrays are the node's
    u32 flatNormals = 0;
    bool smoothTerminator = true;
    bool flipU = false;
    bool flipV = false;
    bool flipNormals = false;
    String renderAs{"mesh"};
    String rounding{"relative"};
    double radius = 0.0;
    math::MatT<4, double> boxFrame = math::MatT<4, double>::identity();
    math::Vec3d boxSize;
    bool recomputeNormals = false;
    float smoothAngle = 0.0f;
    u64 uvChannelCount = 0;           // UV values per point; also tangent channels
    bool buffersChanged = false;
    bool renderAsChanged = false;
    bool subdivisionChanged = false;
    bool displacementChanged = false;
    bool smoothingChanged = false;
    // What the latest build had to redo (derived from the flags above).
    bool subdivisionDue = false;
    bool displacementDue = false;

    bool displacementNeedsRedo() const { return displacementDue; }
};

// A point of a primitive as three weighted corners.
struct PrimitiveCorners {
    u32 index[3];
    float weight[3];
};

class Mesh : public Surface {
public:
    Mesh();
    ~Mesh() override;

    // ---- face geometry (no state of their own; solver-thread safe) ----------

    // The three weighted corners of a primitive at (u, v): a triangle of the
    // triangle list when there is one, else the half of the polygon.
    PrimitiveCorners cornersAt(u32 primitive, float u, float v) const;
    static PrimitiveCorners quadCorners(const math::Vec4u& q, float u, float v);
    static PrimitiveCorners triangleCorners(const math::Vec3u& t, float u, float v);

    // 16 UV pairs at (u, v) after the flips; pairs past the channel count
    // are (0, 0).
    void uvChannelsAtQuad(math::Vec2f* out, const math::Vec4u& polygon, float u, float v) const;
    void uvChannelsAtTriangle(math::Vec2f* out, const math::Vec3u& triangle, float u, float v) const;
    void uvChannelsAt(math::Vec2f* out, const PrimitiveCorners& corners) const;
    // Interpolated vertex normal (not normalised); (0, 0, 1) without normals.
    math::Vec3f normalAtQuad(const math::Vec4u& polygon, float u, float v) const;
    math::Vec3f normalAtTriangle(const math::Vec3u& triangle, float u, float v) const;
    math::Vec3f normalAt(const PrimitiveCorners& corners) const;
    math::Vec3f pointAt(const PrimitiveCorners& corners) const;
    // Interpolated tangent of a channel: xyz weighted, w the product of the
    // corners' w. False when the mesh holds no tangent for that channel.
    bool tangentAt(math::Vec4f& out, const PrimitiveCorners& corners, u64 channel) const;
    // (b - a) x (c - a) + (c - a) x (d - a), not normalised.
    math::Vec3f quadGeometricNormal(const math::Vec4u& polygon) const;
    // One unit normal per polygon (a zero-area polygon gets (0, 0, 1));
    // false when the array cannot be created.
    bool computePerFaceNormals(Vector<math::Vec3f>& vFaceNormals) const;
    // Area per polygon; returns the total (0 without polygons or when the
    // array cannot be created).
    float computeFaceAreas(Vector<float>& areas) const;
    // A point of a polygon for the sample (u1, u2): uniform in area on a
    // triangle, the sample as (u, v) on a quad. Also its unit geometric
    // normal ((0, 0, 1) for a degenerate half) and its (u, v).
    void samplePointOnFace(math::Vec3f& point, math::Vec3f& normal, math::Vec2f& uv, const math::Vec2f& sample,
                           u32 polygon) const;
    void pointOnFace(math::Vec3f& point, math::Vec2f& uv, const math::Vec2f& sample, u32 polygon) const;
    // The oriented box of the points (three f32 per element; approximate
    // above 128 points): its matrix and extents.
    static void computeObb(const BufRef& points, math::MatT<4, double>& xform, math::Vec3d& extents);

    // Local bounds of every polygon corner; empty for no polygons.
    void updateBounds();

    // ---- surface operations ---------------------------------------------------

    u32 primitiveCount() const override;
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const override;
    // 1/(N a) for the primitive's world area a, 0 for a degenerate one.
    double areaPdf(u32 primitive, const Instance& instance) const override;
    const math::Vec3f& hitNormal(math::Vec3f& n, const TraceRayHit& rayHit, const Instance& instance) const override;
    bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const override;
    void prepareLightSampling(const Instance& instance) override;
    bool sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint, float x,
                         const math::Vec2f& u) const override;
    double pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const override;
    bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const override;
    // A mesh whose light samples come from its stored quad table alone (no
    // delegate, no triangles, at most kLightQuadSlots quads): sampleQuadLight
    // then answers as sampleLight does, without its dispatch; with a single
    // quad it does not read x.
    bool samplesStoredQuads() const;
    bool sampleQuadLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const;
    bool lightPdf(LightPdfQuery& query) const override;
    // One triangle or quad geometry on the mesh's arrays (checked first: a
    // mesh whose indices leave its points gets no scene and is logged).
    void commit(RTCDeviceTy* device) override;
    bool isPointLike() const override;
    void updateMesh(void* first, void* second) override;
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    const math::Vec4f& uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                 u32 channel) const override;
    bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                        bool always) const override;
    bool isFacing(const math::Vec3f& p, const Instance& instance) const override;
    bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                            bool front) const override;
    bool coneTest(ConeFootprint& footprint, const math::Vec3f& p, float cosine, const Instance& instance) const override;
    // Fills the light-triangle table for triangle lists of at most 32.
    void setupSphericalRectangle(const Instance& instance) override;
    void buildPrimitiveData(Vector<Material*>& materials, Material* defaultMaterial) override;

    // Completes a light sample from a local point and normal (area measure).
    bool finishLightSample(LightSample& sample, const SurfaceHit& receiver, const math::Vec3f& point,
                           const math::Vec3f& normal, const math::Vec2f& uv, float pdf, u32 primitive) const;

    // Replaces (and destroys) the delegate.
    void setDelegate(std::unique_ptr<Surface> delegate);

    // ---- the build from the scene node (mesh_build.cpp) ---------------------

    // Brings the arrays up to date with the "mesh" or "gridSurface" node at
    // the leaf of path, redoing only what changed since the previous build.
    // False only for a leaf of another type.
    bool build(const tovra_sdk::Path& path, bool interactive);
    // The arrays become borrowed views of the node's own buffers.
    void borrowSourceBuffers();
    // The subdivision level a source (a subdivision node held by a node input,
    // or the mesh's "subdivision" object) asks for; never negative.
    static u64 resolveSubdivisionLevel(tovra_sdk::Input source, bool interactive);
    // Whether the "displacement" input is connected and the scene allows it.
    static bool displacementEnabled(tovra_sdk::Input displacement);
    // The triangles: a view of the triangle list when there is one, else the
    // polygons split into one or two triangles each.
    Vector<math::Vec3u> triangleList() const;
    // Thin forms of the subdivision, displacement and smooth-normal passes.
    bool subdivide(bool smoothNormalsAfterwards, bool& normalsRecomputed);
    bool displace(const tovra_sdk::Path& path, bool& normalsRecomputed);
    bool updateSmoothNormals(float angle);

    // ---- fields -------------------------------------------------------------
    tovra_sdk::Input stepsInput;
    Vector<math::Vec4u> _vQuads;
    Vector<math::Vec3u> _vTriangles;
    Vector<math::Vec3f> _vVertices;
    Vector<math::Vec3f> _vNormals;
    Vector<math::Vec2f> _vUVs;
    Vector<math::Vec4f> _vTangents;
    std::unique_ptr<Surface> renderAsDelegate;
    bool interactive = false;
    MeshOptions options;
    MeshOptions previousOptions;

    // Shading by the interpolated vertex normals (the one-hit and the lane
    // forms of the hit frame both ask).
    bool smoothNormals() const { return options.flatNormals == 0 && !_vNormals.empty(); }

private:
    // Area sampling of one triangle (local corners) completed as a light sample.
    bool sampleTriangleByArea(LightSample& sample, const SurfaceHit& receiver, const math::Vec3u& t, float u1,
                              float u2, float area, float pdf, u32 primitive) const;
    // A light sample from quad i of the stored table (n quads, n <= kLightQuadSlots).
    bool sampleStoredQuad(LightSample& sample, const SurfaceHit& receiver, const math::Vec2f& u,
                          const LightRecord& L, u32 i, const Instance* instance) const;
    // The light-quad table of a quad mesh of at most 16 quads, from its
    // transform and its areas: prepareLightSampling makes it once the areas
    // are known.
    void setupLightQuads(const Instance& instance);
};

// Unit vector, or for a squared length below 2^-126 the signed unit axis of
// the largest-magnitude component (ties to x, then y; zero counts positive).
// Inline, as the per-hit and per-light-sample helpers below: each is called
// several times for every ray and is too small to pay for a call.
inline math::Vec3f safeNormalize(const math::Vec3f& v)
{
    const float len2 = math::dot(v, v);
    if (len2 >= 1.17549435e-38f) // 2^-126
        return v * (1.0f / std::sqrt(len2));
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    const auto sign = [](float c) { return std::signbit(c) && c != 0.0f ? -1.0f : 1.0f; };
    if (ax >= ay && ax >= az)
        return math::Vec3f(sign(v.x), 0.0f, 0.0f);
    if (ay >= az)
        return math::Vec3f(0.0f, sign(v.y), 0.0f);
    return math::Vec3f(0.0f, 0.0f, sign(v.z));
}

// ---- face geometry at a point ---------------------------------------------------

inline PrimitiveCorners Mesh::quadCorners(const math::Vec4u& q, float u, float v)
{
    const float w = 1.0f - u - v;
    if (w >= 0.0f)
        return PrimitiveCorners{{q.x, q.y, q.w}, {w, u, v}};
    return PrimitiveCorners{{q.z, q.w, q.y}, {u + v - 1.0f, 1.0f - u, 1.0f - v}};
}

inline PrimitiveCorners Mesh::triangleCorners(const math::Vec3u& t, float u, float v)
{
    return PrimitiveCorners{{t.x, t.y, t.z}, {1.0f - u - v, u, v}};
}

inline PrimitiveCorners Mesh::cornersAt(u32 primitive, float u, float v) const
{
    if (!_vTriangles.empty())
        return triangleCorners(_vTriangles[primitive], u, v);
    return quadCorners(_vQuads[primitive], u, v);
}

inline math::Vec3f Mesh::normalAt(const PrimitiveCorners& c) const
{
    if (_vNormals.empty())
        return math::Vec3f(0.0f, 0.0f, 1.0f);
    math::Vec3f n(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        n += _vNormals[c.index[i]] * c.weight[i];
    return n;
}

inline math::Vec3f Mesh::pointAt(const PrimitiveCorners& c) const
{
    math::Vec3f p(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        p += _vVertices[c.index[i]] * c.weight[i];
    return p;
}

inline bool Mesh::tangentAt(math::Vec4f& out, const PrimitiveCorners& c, u64 channel) const
{
    const u64 stride = options.uvChannelCount;
    if (_vTangents.empty() || channel >= stride)
        return false;
    math::Vec3f xyz(0.0f, 0.0f, 0.0f);
    float w = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const u64 at = u64(c.index[i]) * stride + channel;
        if (at >= _vTangents.size())
            return false;
        const math::Vec4f& t = _vTangents[at];
        xyz += math::Vec3f(t.x, t.y, t.z) * c.weight[i];
        w *= t.w;
    }
    out = math::Vec4f(xyz.x, xyz.y, xyz.z, w);
    return true;
}

} // namespace ox::tovra
