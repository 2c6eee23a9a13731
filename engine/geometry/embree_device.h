#pragma once
// The one door to the ray tracing library (Embree 3). Everything the engine
// asks of it, devices, scenes, geometries, instances and ray queries, goes
// through the functions below; no other engine file includes the library's
// headers. Handles are the library's own opaque pointer types, forward
// declared here so that surfaces can hold them.
//
// All functions take null handles calmly (they do nothing, or answer the
// empty value) so callers need no extra checks on teardown paths.

#include <ox/types.h>

#include "engine/geometry/ray.h"

struct RTCDeviceTy;
struct RTCSceneTy;

namespace ox::tovra {

using EmbreeDevice = ::RTCDeviceTy*;
using EmbreeScene = ::RTCSceneTy*;

// What a batch of rays holds, which decides how the library is asked.
enum class RayBatch : u8 {
    plain,     // rays of no common kind (shadow rays, probes): one stream query
    coherent,  // every ray starts near the others and points alike (camera rays): one coherent stream query
    scattered, // path rays that left surfaces in directions of their own: packets of sixteen
};

namespace embree {

// ---- device ---------------------------------------------------------------

// A new device, or null when the library refuses. With highPriority the
// device starts its threads at once, pins them and stays at 128-bit SIMD
// clocks. Flush-to-zero and denormals-are-zero are on while the device is
// created (its worker threads inherit them) and off again afterwards. The
// device reports errors as "error %d: %s\n" on standard output.
EmbreeDevice newDevice(bool highPriority);
void releaseDevice(EmbreeDevice device);

// Number of errors the library reported through any device of this process
// (tests check that it stays unchanged).
u64 errorCount();

// ---- scenes ---------------------------------------------------------------

// A new empty scene; build quality high, and robust traversal when asked.
EmbreeScene newScene(EmbreeDevice device, bool robust);
void releaseScene(EmbreeScene scene);
void commitScene(EmbreeScene scene);
// commitScene for a scene of one geometry of `primitives` primitives: its
// build runs on a few of the task scheduler's threads, as many as its size
// keeps busy.
void commitSceneOfPrimitives(EmbreeScene scene, u64 primitives);
// Removes geometry `id` from the scene; kInvalidGeometryId does nothing.
void detachGeometry(EmbreeScene scene, u32 id);
// Installs a build-progress callback (the library calls it from its build
// threads with the fraction done); `carryOn` false would abort the build, so
// the world's monitor always answers true.
using ProgressFunction = bool (*)(void* user, double fraction);
void setProgressMonitor(EmbreeScene scene, ProgressFunction function, void* user);

// ---- geometries -----------------------------------------------------------

// A triangle (three u32 per primitive) or quad (four u32) index buffer over
// float3 points, ready to hand to the library.
struct MeshBuffers {
    const u32* indices = nullptr;
    u64 primitiveCount = 0;
    bool quads = false;        // four indices per primitive, else three
    const float* points = nullptr;
    u64 pointCount = 0;
    // The point storage has at least 16 readable bytes past its last point's
    // first component (the library loads each point as four floats). When
    // false the points are copied into a buffer of the library's own.
    bool pointsPadded = false;
};

// Checks every index against the point count; true when all are below it.
bool indicesInRange(const u32* indices, u64 indexCount, u64 pointCount);

// Attaches one triangle or quad geometry to the scene and returns its id, or
// kInvalidGeometryId when the buffers are empty or an index lies outside the
// points (nothing is given to the library then). Index buffers and padded
// point buffers are shared: they must not move until the geometry is
// released with its scene.
u32 attachMesh(EmbreeDevice device, EmbreeScene scene, const MeshBuffers& buffers);

// Analytic shapes: one user geometry of `primitiveCount` primitives, traced
// by the shape's own callbacks.
struct UserRay {
    float origin[3];
    float nearDistance;
    float direction[3];
    float farDistance;
};
struct UserHit {
    float distance;  // strictly inside (nearDistance, farDistance)
    float normal[3]; // local geometric normal, as the shape defines it
    float u, v;
};
// Writes the primitive's local box: min x, y, z, max x, y, z.
using UserBoundsFunction = void (*)(const void* shape, u32 primitive, float box[6]);
// The shape's ray test: true with `hit` filled when the ray meets the
// primitive inside the ray's open interval.
using UserIntersectFunction = bool (*)(const void* shape, u32 primitive, const UserRay& ray, UserHit& hit);
// The callbacks and the shape record they receive. The library keeps a
// pointer to this record: keep it in the surface, alive as long as the scene.
struct UserShape {
    const void* shape = nullptr;
    UserBoundsFunction bounds = nullptr;
    UserIntersectFunction intersect = nullptr;
};
// Every candidate is offered to the library's filter stage before it replaces
// the lane's hit (no filter is installed, so all are kept).
u32 attachUserGeometry(EmbreeDevice device, EmbreeScene scene, u32 primitiveCount, const UserShape* shape);

// Cubic Bézier curves (the curve sets). One curve geometry: `segmentCount` u32 indices, each naming the first of
// four consecutive control points; control points as four floats (x, y, z,
// radius); optional normals as three floats per control point. All buffers
// are shared with the library and must not move until the next commit.
struct CurveBuffers {
    const u32* indices = nullptr;
    u64 segmentCount = 0;
    const float* points = nullptr; // four floats per point
    u64 pointCount = 0;
    const float* normals = nullptr; // three floats per point, or null
    bool flat = false;              // ray-facing ribbons instead of round tubes
};

// True when every segment's four control points lie inside the points.
bool segmentsInRange(const u32* indices, u64 segmentCount, u64 pointCount);

// Attaches one round or flat Bézier curve geometry and returns its id, or
// kInvalidGeometryId when there are no segments or a segment reaches past the
// points (nothing is given to the library then). Normals are passed only to
// curve types that read them; round and flat curves ignore them.
u32 attachCurves(EmbreeDevice device, EmbreeScene scene, const CurveBuffers& buffers);

// Places `child` in `world` as an instance geometry under the given id with
// the 4 x 4 row-major matrix (column vectors, translation in the fourth
// column). Returns the id, or kInvalidGeometryId without a child scene.
u32 attachInstance(EmbreeDevice device, EmbreeScene world, EmbreeScene child, const double rowMajor[16], u32 id);

// ---- queries --------------------------------------------------------------

// Closest hit of one ray, through the library's single-ray path. The hit's
// instanceId names the top-level geometry (instance) that was hit. The
// caller's floating-point environment is kept (and its exception flags are
// left as they were) when `keepFpEnvironment` is set.
void intersect1(EmbreeScene scene, TraceRayHit& rayHit, bool coherent, bool keepFpEnvironment);

// The same for `count` rays in array order (no environment handling). Each
// ray gets the answer a single query gives it, except a hit within a rounding
// of the ray's far distance, which the packet kernels may take for a miss.
void intersectMany(EmbreeScene scene, TraceRayHit* rayHits, u32 count, RayBatch batch);
// The same for rays wherever they lie: rayHits[i] is ray i of the batch, read
// and answered in place (no copy of the batch is made).
void intersectMany(EmbreeScene scene, TraceRayHit* const* rayHits, u32 count, RayBatch batch);

// Single-ray queries of one ray record, which stays as it is. A ray is
// answered as occluded exactly when the closest-hit query would find a hit
// for it: both run the same primitive tests, shapes included.
// True when the ray meets anything in (near distance, farDistance].
bool occluded1(EmbreeScene scene, const TraceRayHit& rayHit, float farDistance);
// The distance of the ray's closest hit, +infinity when it meets nothing.
float closestDistance1(EmbreeScene scene, const TraceRayHit& rayHit);

// A new scene (high build quality, robust traversal) holding the very
// geometries `ids` of `from` under the same ids: the same objects, so a ray
// meets each of them exactly as it does in `from`. Null when `from` is, or
// when one of the ids names no geometry. Valid while `from`'s geometries are
// not changed; release it with releaseScene.
EmbreeScene newSceneOfGeometries(EmbreeScene from, const u32* ids, u64 count);

} // namespace embree
} // namespace ox::tovra
