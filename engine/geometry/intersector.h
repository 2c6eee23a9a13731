#pragma once
// Intersector and Surface: the interface through which the solvers, the
// lights and the world build use any shape of the render scene. A shape
// answers questions about a hit (normals, UV channels, tangents, world
// position, offset points for continuing rays), samples points on itself when
// it emits light, gives the pdfs of those samples, runs a few cheap culling
// tests for light sampling, and builds its own ray tracing scene (at most one
// scene holding exactly one geometry; instances place that scene in the
// world, so one surface serves any number of placements).
//
// Also here: the records those operations exchange (SurfaceHit,
// SurfaceSample, LightRecord, LightPdfQuery, ConeFootprint) and the light
// geometry the planar and mesh emitters keep in their LightRecord.
//
// Threads: hit, normal, UV, tangent, sampling, pdf and culling operations run
// on many solver threads at once and only read the surface, the instance and
// its LightRecord. commit, parameter updates, noteScale,
// setupSphericalRectangle and prepareLightSampling run only while no trace is
// in flight.

#include <algorithm>
#include <cmath>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/ray.h"
#include "engine/geometry/shading_frame.h"
#include "engine/runtime/vector.h"

// The ray tracing library's handles, kept opaque here.
struct RTCDeviceTy;
struct RTCSceneTy;

namespace ox::tovra {

class Material;
struct Instance;
struct LightSample;
namespace embree {
struct UserShape;
}

// Every hit carries this many UV channels; channel k at position k.
inline constexpr u32 kHitUvChannels = 16;

// Offset of continuing rays: ε = max(|W.x|, |W.y|, |W.z|, distance) × this
// (the f32 with bits 0x367FFFD7, just below 2^-18), at least kMinRayOffset.
inline constexpr float kRayOffsetScale = 3.8146879e-6f;
inline constexpr float kMinRayOffset = 1e-12f;

// ---- records ----------------------------------------------------------------

// A point that receives light: the hit a solver shades, or a point on no
// surface. `above` and `below` are the point moved off the surface along the
// facing normal, towards the side the ray came from and away from it;
// continuing rays start there.
struct SurfaceHit {
    enum Flags : u32 {
        kGeometricNormal = 0, // the shading normal is the geometric one
        kShadingNormal = 1,   // a separate (smooth or bumped) shading normal
        kNoSurface = 2,       // a point on no surface: only `point` is read
    };

    math::Vec3f point;
    math::Vec3f above;
    math::Vec3f below;
    math::Vec3f geometricNormal; // unit, facing the arriving ray
    math::Vec3f shadingNormal;
    u32 flags = kGeometricNormal;

    // Fills point, above and below for the world point w, the facing normal
    // n and the hit distance (the shared offset rule).
    // Inline: every hit and every sampled point calls it.
    void setOffsetPoints(const math::Vec3f& w, const math::Vec3f& n, float distance)
    {
        const float m = std::max(std::max(std::fabs(w.x), std::fabs(w.y)), std::max(std::fabs(w.z), distance));
        float eps = m * kRayOffsetScale;
        if (!(eps >= kMinRayOffset))
            eps = kMinRayOffset;
        point = w;
        above = w + n * eps;
        below = w - n * eps;
    }
};

// A point sampled on a surface (samplePoint, sampleFromPoint).
struct SurfaceSample {
    math::Vec3d position;  // world
    double pdf = 0.0;      // area measure
    math::Vec2f uv;        // the shape's own parametrisation of the point
    math::Vec3f normal;    // world, unit
    u32 primitive = 0;
};

// The footprint of a spread-limited emitter's cone on a planar shape (coneTest
// fills it; sampleFromPoint and pdfFromPoint read it). The caller clears
// `valid`.
struct ConeFootprint {
    double centreX = 0.0; // local footprint centre
    double centreY = 0.0;
    double radiusX = 0.0; // local radii
    double radiusY = 0.0;
    double radius = 0.0;  // world radius
    u8 valid = 0;
};

// The query of lightPdf: the solver has a light point on `primitive` seen
// from `point` and asks for the pdf sampleLight would have given it.
struct LightPdfQuery {
    const Instance* instance = nullptr;
    math::Vec3f point;  // the reference point
    math::Vec3f normal; // the reference normal
    float spare = 0.0f; // the callers' own; never touched here
    float pdf = 0.0f;   // written
    u32 primitive = 0;
    u32 flags = 0;      // LightSample flag bits: kPerArea written, sides read
};

// The spherical rectangle of a rectangular emitter: world corners, centre,
// unit edges (e1 along local +x, e2 along local +y), unit normal and edge
// lengths. Sampled by solid angle from a reference point.
struct SphericalRectangle {
    math::Vec3f c0, c1, c2, c3;
    math::Vec3f centre;
    math::Vec3f e1, e2, nz;
    float l1, l2;

    // Builds the rectangle from its local corners (-w/2, -h/2), (w/2, -h/2),
    // (-w/2, h/2), (w/2, h/2) placed by the float matrix m; minv (its
    // inverse) orients the edges and turns nz towards local +z.
    void setup(float width, float height, const math::MatT<4, float>& m, const math::MatT<4, float>& minv);
    // A point of the rectangle seen from o with density uniform in solid
    // angle: the offset q from o and the pdf 1/S per solid angle. False (pdf
    // 0) when the solid angle is below 1e-24 or the sample degenerates.
    bool sample(math::Vec3f& q, float& pdf, const math::Vec3f& o, float u1, float u2) const;
    // The solid angle S the rectangle subtends at o (0 when o lies in its
    // plane outside it).
    float solidAngle(const math::Vec3f& o) const;
};

// World centre and unit normal of a disk or polygon emitter.
struct PlanarLightFrame {
    math::Vec3f centre;
    math::Vec3f normal;
};

// One triangle of a small mesh emitter: world corners, unit world normal,
// centroid and plane offset n·A.
struct LightTriangle {
    math::Vec3f a, b, c;
    math::Vec3f normal;
    math::Vec3f centroid;
    float offset;
};

inline constexpr u32 kLightTriangleSlots = 32;

// One quad of a small quad mesh emitter, with what its light samples would
// otherwise work out each time: the world normals of its halves a-b-d and
// c-d-b, the area pdf of choosing it among the mesh's quads, flags, and its
// corners as the mesh holds them (a sample reads them here, not through the
// mesh's index and vertex arrays).
struct LightQuad {
    enum Flag : u32 {
        kTriangle = 0x1,      // c = d: the triangle a-b-c
        kUntransformed = 0x2, // the instance's transform leaves its points as they are
        kNoArea = 0x4,        // area below 1e-24 (or unknown): never sampled
    };
    math::Vec3f firstNormal;
    math::Vec3f secondNormal;
    float pdf; // 1 / (quads · area)
    u32 flags;
    math::Vec3f a, b, c, d; // object space
};

inline constexpr u32 kLightQuadSlots = kLightTriangleSlots / 2;

// The kind-specific sampling geometry of a LightRecord.
union LightGeometry {
    SphericalRectangle rectangle;
    PlanarLightFrame planar;
    LightTriangle triangles[kLightTriangleSlots];
    LightQuad quads[kLightQuadSlots];
};

// LightRecord::objectFlags: a path that meets this light ends there instead
// of going on through it.
inline constexpr u32 kPathsEndHere = 0x1;
// LightRecord::objectFlags: the light's emitter can read a direction back
// into the sample it drew it from, so its emission can be guided.
inline constexpr u32 kEmissionGuidable = 0x2;

// The light-sampling record of one emitting instance (Instance::lightEntry
// points to it). The world build fills the identity part and calls the
// surface's setupSphericalRectangle and prepareLightSampling, which fill the
// sampling part.
struct LightRecord {
    const Instance* instance = nullptr;
    Material* emitter = nullptr; // the instance's default material
    float sceneRadius = 0.0f;
    i32 distantIndex = -1;       // running number among the distant sampled lights
    u32 index = ~u32(0);         // position among the sampled lights; -1 among the others
    i32 liveLightGroup = -1;
    u32 distant = 0;             // 1 for a distant light
    u32 objectFlags = 0;         // kPathsEndHere, kEmissionGuidable
    LightGeometry geometry{};
    Vector<float> areas;         // world area per primitive
    float totalArea = 0.0f;
    float inverseArea = 0.0f;    // 1/totalArea, or 0 when either is below 1e-24

    // Stores one primitive of area a (or, for a <= 0 scale, none): the rule
    // every single-primitive emitter shares.
    void setSingleArea(float a);
    // No area at all: the array emptied, totals 0.
    void clearAreas();
};

// ---- the interface ------------------------------------------------------------

// Any shape a ray can meet or a light can be sampled from. Vectors are f32
// unless marked double; `instance` is the placement being shaded or sampled;
// `uvs` point to kHitUvChannels pairs.
class Intersector {
public:
    // The surface's scene node, empty by default.
    explicit Intersector(tovra_sdk::Node node = tovra_sdk::Node());
    Intersector(const Intersector&) = delete;
    Intersector& operator=(const Intersector&) = delete;

    // Kinds release their own arrays first; then the Embree objects, the name
    // and the node handle go.
    virtual ~Intersector();

    // Number of primitives; primitive ids run from 0 to count - 1.
    virtual u32 primitiveCount() const = 0;

    // World-space unit shading and geometric normals of a world-query hit,
    // computed in double, not turned to face the ray.
    virtual void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                               const math::MatT<4, double>& inverseXform) const = 0;

    // The world geometric normal turned to face the ray and, with wantUvs,
    // all 16 UV channels. True when the normal did not need turning (the
    // front side was hit).
    virtual bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit,
                                 const Instance& instance, bool wantUvs) const = 0;

    // Everything a solver needs at a hit of its own trace: the hit point in
    // the surface's local space, the SurfaceHit, the tangent frame (the
    // material selects the tangent's UV channel) and the UV channels. True on
    // the front side.
    virtual bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                            const TraceRayHit& rayHit, const Instance& instance, const Material* material) const = 0;

    // World position of a world-query hit. Base: origin + t·direction.
    virtual void localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance& instance) const;

    // Area-measure pdf of a point sampled on the primitive. Base: 1/a for
    // the primitive's world area a >= 1e-24, else exactly 1.
    virtual double areaPdf(u32 primitive, const Instance& instance) const;

    // The facing world normal alone (hitNormalAndUvs without UVs); returns n.
    virtual const math::Vec3f& hitNormal(math::Vec3f& n, const TraceRayHit& rayHit, const Instance& instance) const;

    // A point sampled over the whole surface (x chooses a primitive where
    // there are several, u the position on it) with its area pdf. False when
    // no sample exists. Base: false.
    virtual bool samplePoint(SurfaceSample& out, const Instance& instance, float x, const math::Vec2f& u) const;

    // Fills areas, totalArea and inverseArea of the instance's LightRecord.
    virtual void prepareLightSampling(const Instance& instance);

    // A point sample that may concentrate on the footprint of a receiving
    // point. Base: samplePoint, the footprint ignored.
    virtual bool sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint* footprint, float x,
                                 const math::Vec2f& u) const;

    // Pdf of a sampleFromPoint sample. Base: areaPdf.
    virtual double pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint* footprint) const;

    // Samples the emitter instance named in the light sample as seen from
    // the receiving point and completes the light sample. False when no
    // sample exists (never a success with pdf 0). Base: false.
    virtual bool sampleLight(LightSample& sample, const SurfaceHit& receiver, float x, const math::Vec2f& u) const;
    // False when sampleLight refuses every receiver of the instance (it has
    // nothing to draw from), so that a caller may pass over it. Base: true.
    virtual bool drawsLightSamples(const Instance& instance) const;

    // Stores the pdf with which sampleLight would have produced a point on
    // the query's primitive and sets or clears its area-measure flag. False
    // when that pdf does not exist. Base: false.
    virtual bool lightPdf(LightPdfQuery& query) const;

    // Rebuilds the surface's own ray tracing scene. Base: nothing.
    virtual void commit(RTCDeviceTy* device);

    // The shape has no extent (a point light).
    virtual bool isPointLike() const;

    // Mesh only (its delegates); the arguments are the mesh's own.
    virtual void updateMesh(void* first, void* second);

    // The 16 UV channels of a world-query hit with the hit's stored normal,
    // (u, v) and primitive. Base: writes nothing.
    virtual void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const;

    // Tangent (xyz and handedness w) of a UV channel at a world-query hit;
    // returns out. Intersector: (0, 0, 0, 0). Surface: the world image of
    // local +x (the first column of xform) normalised, or (1, 0, 0); w = 1.
    virtual const math::Vec4f& uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                         u32 channel) const;

    // Light culling: false only when the emitter surely sends no light to a
    // point p on the plane with normal n (front: the side n points to, else
    // the other; with front and always, no test). Base: true.
    virtual bool inFrontOfPlane(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance, bool front,
                                bool always) const;
    // Light culling: p lies on the emitting side. Base: true.
    virtual bool isFacing(const math::Vec3f& p, const Instance& instance) const;
    // Light culling of the emitter's extent against the half-space of the
    // plane through p with normal n. Base: true.
    virtual bool cornersInHalfSpace(const math::Vec3f& p, const math::Vec3f& n, const Instance& instance,
                                    bool front) const;
    // The footprint on the shape of an emission cone of half-angle cosine
    // `cosine` from p; false when it misses the shape. Base: true, the
    // footprint untouched.
    virtual bool coneTest(ConeFootprint& footprint, const math::Vec3f& p, float cosine, const Instance& instance) const;

    // Fills the sampling geometry of the instance's LightRecord.
    virtual void setupSphericalRectangle(const Instance& instance);

    // Lets the surface reshape an instance's per-primitive material table.
    virtual void buildPrimitiveData(Vector<Material*>& materials, Material* defaultMaterial);

    // A world-query hit for a ray that escaped in that direction; only the
    // image-based environment answers. Base: nothing.
    virtual void hitFromDirection(RayHit& out, const math::Vec3d& direction, u32 instanceIndex) const;

    // ---- non-virtual ----------------------------------------------------------

    // Detaches the geometry and releases the scene; safe to call repeatedly.
    void releaseEmbree();
    // The commit of a user-geometry surface: the old scene released, a new
    // one holding `primitiveCount` primitives of `shape`, committed.
    void commitUserGeometry(RTCDeviceTy* device, u32 primitiveCount, const embree::UserShape* shape);

    // Notes the uniform scale of one more emitting instance (scaleState).
    void noteScale(float s);

    // The UV channel of the material's tangent frames for this instance:
    // channels above 15 (and -1) mean 0.
    static u32 tangentChannel(const Instance& instance, const Material* material);
    // The tangent of that channel at a world-query hit; returns out.
    const math::Vec4f& hitTangent(math::Vec4f& out, const RayHit& hit, const Instance& instance,
                                  const Material* material) const;

    // ---- fields ---------------------------------------------------------------
    tovra_sdk::Node node;
    bool valid = true;
    String name;
    u32 index = 0;                 // position in the render scene's intersector table
    u8 scaleState = 0;             // 0 none seen, 1 all positive uniform, 2 otherwise
    bool skipCommit = false;       // the world commit never commits this surface
    bool dirty = true;             // commit before the next trace
    float bounds[6] = {0, 0, 0, 0, 0, 0}; // local box: min x, y, z, max x, y, z
    RTCSceneTy* scene = nullptr;
    u32 geometryId = kInvalidGeometryId;
    bool nonUniformScaleOk = false;
    bool atInfinity = false;
    bool noEmitter = false;
    bool coneFootprint = false;
};

// The base of every render surface kind. It differs from Intersector only in
// uvTangent.
class Surface : public Intersector {
public:
    explicit Surface(tovra_sdk::Node node = tovra_sdk::Node()) : Intersector(static_cast<tovra_sdk::Node&&>(node)) {}

    const math::Vec4f& uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                 u32 channel) const override;
};

} // namespace ox::tovra
