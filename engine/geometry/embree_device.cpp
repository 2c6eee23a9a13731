#include "engine/geometry/embree_device.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstddef>
#include <cstdio>
#include <cmath>
#include <cstring>

#include <ox/log.h>

#include <embree3/rtcore.h>
#include <oneapi/tbb/task_arena.h>
#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace ox::tovra::embree {

// Our ray record is handed to the library as is.
static_assert(sizeof(TraceRayHit) == sizeof(RTCRayHit));
static_assert(offsetof(TraceRayHit, hit) == offsetof(RTCRayHit, hit));
static_assert(offsetof(TraceRay, farDistance) == offsetof(RTCRay, tfar));
static_assert(offsetof(TraceRay, flags) == offsetof(RTCRay, flags));
static_assert(offsetof(TraceHit, primitiveId) == offsetof(RTCHit, primID));
static_assert(offsetof(TraceHit, instanceId) == offsetof(RTCHit, instID));
static_assert(RTC_MAX_INSTANCE_LEVEL_COUNT == 1, "one instance level is assumed");

namespace {

std::atomic<u64> g_errors{0};

void reportError(void*, RTCError code, const char* message)
{
    g_errors.fetch_add(1, std::memory_order_relaxed);
    std::printf("error %d: %s\n", int(code), message != nullptr ? message : "");
    std::fflush(stdout);
    // Also through the log: a host learns that geometry may be missing.
    ox::logError("The ray-tracing device reported error %d: %s", int(code), message != nullptr ? message : "");
}

} // namespace

EmbreeDevice newDevice(bool highPriority)
{
    // Denormal flushing for the creating thread only while the device starts
    // (the library's threads copy the mode), then the caller's modes again.
    // The library picks its widest kernels the processor has. Its AVX2 ones
    // (also what a run under an instruction-counting emulator gets) meet
    // some rays at other distances in the last bit than its AVX-512 ones:
    // renders differ between the two, and counts taken that way measure the
    // narrower kernels.
    const unsigned int savedCsr = _mm_getcsr();
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    RTCDevice device = rtcNewDevice(highPriority ? "start_threads=1,set_affinity=1,frequency_level=simd128" : nullptr);
    _mm_setcsr(savedCsr);
    if (device != nullptr)
        rtcSetDeviceErrorFunction(device, reportError, nullptr);
    return device;
}

void releaseDevice(EmbreeDevice device)
{
    if (device != nullptr)
        rtcReleaseDevice(device);
}

u64 errorCount() { return g_errors.load(std::memory_order_relaxed); }

EmbreeScene newScene(EmbreeDevice device, bool robust)
{
    if (device == nullptr)
        return nullptr;
    RTCScene scene = rtcNewScene(device);
    if (scene == nullptr)
        return nullptr;
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
    if (robust)
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    return scene;
}

void releaseScene(EmbreeScene scene)
{
    if (scene != nullptr)
        rtcReleaseScene(scene);
}

void commitScene(EmbreeScene scene)
{
    if (scene != nullptr)
        rtcCommitScene(scene);
}

void commitSceneOfPrimitives(EmbreeScene scene, u64 primitives)
{
    if (scene == nullptr)
        return;
    // Past a few threads the library's builder spends more time with its
    // threads waiting on each other for memory than building: a mesh of a
    // million triangles takes twice the processor time on eight threads for
    // no shorter wait than on four. Small meshes build on one.
    constexpr u64 kPrimitivesPerThread = u64(1) << 16;
    constexpr u64 kMostThreads = 4;
    const int threads = int(std::clamp<u64>(primitives / kPrimitivesPerThread, 1, kMostThreads));
    tbb::task_arena arena(threads);
    arena.execute([scene] { rtcCommitScene(scene); });
}

void detachGeometry(EmbreeScene scene, u32 id)
{
    if (scene != nullptr && id != kInvalidGeometryId)
        rtcDetachGeometry(scene, id);
}

void setProgressMonitor(EmbreeScene scene, ProgressFunction function, void* user)
{
    if (scene != nullptr)
        rtcSetSceneProgressMonitorFunction(scene, function, user);
}

bool indicesInRange(const u32* indices, u64 indexCount, u64 pointCount)
{
    u32 largest = 0;
    for (u64 i = 0; i < indexCount; ++i)
        largest = indices[i] > largest ? indices[i] : largest;
    return indexCount == 0 || u64(largest) < pointCount;
}

u32 attachMesh(EmbreeDevice device, EmbreeScene scene, const MeshBuffers& b)
{
    if (device == nullptr || scene == nullptr || b.indices == nullptr || b.points == nullptr ||
        b.primitiveCount == 0 || b.pointCount == 0)
        return kInvalidGeometryId;
    const u64 corners = b.quads ? 4 : 3;
    // The library never checks indices: one outside the points would make it
    // read (and build boxes from) foreign memory.
    if (!indicesInRange(b.indices, b.primitiveCount * corners, b.pointCount))
        return kInvalidGeometryId;

    RTCGeometry g = rtcNewGeometry(device, b.quads ? RTC_GEOMETRY_TYPE_QUAD : RTC_GEOMETRY_TYPE_TRIANGLE);
    if (g == nullptr)
        return kInvalidGeometryId;
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, b.quads ? RTC_FORMAT_UINT4 : RTC_FORMAT_UINT3, b.indices, 0,
                               size_t(corners * sizeof(u32)), size_t(b.primitiveCount));
    if (b.pointsPadded) {
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, b.points, 0, 3 * sizeof(float),
                                   size_t(b.pointCount));
    } else {
        // Storage we cannot read past (a borrowed buffer): the library's own
        // buffer carries the padding its vector loads need.
        void* copy = rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                             size_t(b.pointCount));
        if (copy != nullptr)
            std::memcpy(copy, b.points, size_t(b.pointCount) * 3 * sizeof(float));
    }
    rtcCommitGeometry(g);
    const u32 id = rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    return id;
}

namespace {

void userBounds(const RTCBoundsFunctionArguments* args)
{
    const auto* user = static_cast<const UserShape*>(args->geometryUserPtr);
    float box[6] = {3.402823466e38f, 3.402823466e38f, 3.402823466e38f,
                    -3.402823466e38f, -3.402823466e38f, -3.402823466e38f};
    user->bounds(user->shape, args->primID, box);
    args->bounds_o->lower_x = box[0];
    args->bounds_o->lower_y = box[1];
    args->bounds_o->lower_z = box[2];
    args->bounds_o->upper_x = box[3];
    args->bounds_o->upper_y = box[4];
    args->bounds_o->upper_z = box[5];
}

// One lane of a query's rays as the shape test takes it.
UserRay userRayOf(RTCRayN* rays, unsigned int n, unsigned int lane)
{
    UserRay ray;
    ray.origin[0] = RTCRayN_org_x(rays, n, lane);
    ray.origin[1] = RTCRayN_org_y(rays, n, lane);
    ray.origin[2] = RTCRayN_org_z(rays, n, lane);
    ray.nearDistance = RTCRayN_tnear(rays, n, lane);
    ray.direction[0] = RTCRayN_dir_x(rays, n, lane);
    ray.direction[1] = RTCRayN_dir_y(rays, n, lane);
    ray.direction[2] = RTCRayN_dir_z(rays, n, lane);
    ray.farDistance = RTCRayN_tfar(rays, n, lane);
    return ray;
}

void userIntersect(const RTCIntersectFunctionNArguments* args)
{
    const auto* user = static_cast<const UserShape*>(args->geometryUserPtr);
    const unsigned int n = args->N;
    for (unsigned int lane = 0; lane < n; ++lane) {
        if (args->valid[lane] != -1)
            continue;
        RTCRayN* rays = RTCRayHitN_RayN(args->rayhit, n);
        RTCHitN* hits = RTCRayHitN_HitN(args->rayhit, n);
        UserRay ray = userRayOf(rays, n, lane);
        UserHit found{};
        if (!user->intersect(user->shape, args->primID, ray, found))
            continue;

        // Offer the candidate to any filter (none is installed: it is kept).
        RTCHit candidate{};
        candidate.Ng_x = found.normal[0];
        candidate.Ng_y = found.normal[1];
        candidate.Ng_z = found.normal[2];
        candidate.u = found.u;
        candidate.v = found.v;
        candidate.primID = args->primID;
        candidate.geomID = args->geomID;
        candidate.instID[0] = args->context->instID[0];
        const float previousFar = ray.farDistance;
        RTCRayN_tfar(rays, n, lane) = found.distance;
        int valid = -1;
        RTCFilterFunctionNArguments filter;
        filter.valid = &valid;
        filter.geometryUserPtr = args->geometryUserPtr;
        filter.context = args->context;
        filter.ray = reinterpret_cast<RTCRayN*>(&RTCRayN_org_x(rays, n, lane));
        filter.hit = reinterpret_cast<RTCHitN*>(&candidate);
        filter.N = 1;
        if (n == 1) {
            rtcFilterIntersection(args, &filter);
        }
        if (valid == -1) {
            RTCHitN_Ng_x(hits, n, lane) = candidate.Ng_x;
            RTCHitN_Ng_y(hits, n, lane) = candidate.Ng_y;
            RTCHitN_Ng_z(hits, n, lane) = candidate.Ng_z;
            RTCHitN_u(hits, n, lane) = candidate.u;
            RTCHitN_v(hits, n, lane) = candidate.v;
            RTCHitN_primID(hits, n, lane) = candidate.primID;
            RTCHitN_geomID(hits, n, lane) = candidate.geomID;
            RTCHitN_instID(hits, n, lane, 0) = candidate.instID[0];
        } else {
            RTCRayN_tfar(rays, n, lane) = previousFar;
        }
    }
}

// The any-hit form of userIntersect: the same shape test, and a candidate
// the filter stage would keep (none is installed) ends the ray.
void userOccluded(const RTCOccludedFunctionNArguments* args)
{
    const auto* user = static_cast<const UserShape*>(args->geometryUserPtr);
    const unsigned int n = args->N;
    RTCRayN* rays = args->ray;
    for (unsigned int lane = 0; lane < n; ++lane) {
        if (args->valid[lane] != -1)
            continue;
        UserRay ray = userRayOf(rays, n, lane);
        UserHit found{};
        if (user->intersect(user->shape, args->primID, ray, found))
            RTCRayN_tfar(rays, n, lane) = -INFINITY;
    }
}

} // namespace

u32 attachUserGeometry(EmbreeDevice device, EmbreeScene scene, u32 primitiveCount, const UserShape* shape)
{
    if (device == nullptr || scene == nullptr || shape == nullptr || shape->bounds == nullptr ||
        shape->intersect == nullptr)
        return kInvalidGeometryId;
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_USER);
    if (g == nullptr)
        return kInvalidGeometryId;
    rtcSetGeometryUserPrimitiveCount(g, primitiveCount);
    rtcSetGeometryUserData(g, const_cast<UserShape*>(shape));
    rtcSetGeometryBoundsFunction(g, userBounds, nullptr);
    rtcSetGeometryIntersectFunction(g, userIntersect);
    rtcSetGeometryOccludedFunction(g, userOccluded);
    rtcCommitGeometry(g);
    const u32 id = rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    return id;
}

u32 attachInstance(EmbreeDevice device, EmbreeScene world, EmbreeScene child, const double m[16], u32 id)
{
    if (device == nullptr || world == nullptr || child == nullptr)
        return kInvalidGeometryId;
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    if (g == nullptr)
        return kInvalidGeometryId;
    rtcSetGeometryInstancedScene(g, child);
    rtcSetGeometryTimeStepCount(g, 1);
    float columns[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            columns[c * 4 + r] = float(m[r * 4 + c]);
    rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, columns);
    rtcCommitGeometry(g);
    rtcAttachGeometryByID(world, g, id);
    rtcReleaseGeometry(g);
    return id;
}

void intersect1(EmbreeScene scene, TraceRayHit& rayHit, bool coherent, bool keepFpEnvironment)
{
    if (scene == nullptr)
        return; // an empty world: nothing to hit
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    if (keepFpEnvironment) {
        std::fenv_t saved;
        std::feholdexcept(&saved);
        rtcIntersect1(scene, &context, reinterpret_cast<RTCRayHit*>(&rayHit));
        std::fesetenv(&saved);
    } else {
        rtcIntersect1(scene, &context, reinterpret_cast<RTCRayHit*>(&rayHit));
    }
}

bool segmentsInRange(const u32* indices, u64 segmentCount, u64 pointCount)
{
    if (segmentCount == 0)
        return true;
    if (indices == nullptr || pointCount < 4)
        return false;
    u32 largest = 0;
    for (u64 i = 0; i < segmentCount; ++i)
        largest = indices[i] > largest ? indices[i] : largest;
    return u64(largest) + 3 < pointCount;
}

u32 attachCurves(EmbreeDevice device, EmbreeScene scene, const CurveBuffers& b)
{
    if (device == nullptr || scene == nullptr || b.indices == nullptr || b.points == nullptr || b.segmentCount == 0 ||
        b.pointCount == 0)
        return kInvalidGeometryId;
    // The library trusts the indices: a segment past the points would read
    // foreign memory.
    if (!segmentsInRange(b.indices, b.segmentCount, b.pointCount))
        return kInvalidGeometryId;

    RTCGeometry g =
        rtcNewGeometry(device, b.flat ? RTC_GEOMETRY_TYPE_FLAT_BEZIER_CURVE : RTC_GEOMETRY_TYPE_ROUND_BEZIER_CURVE);
    if (g == nullptr)
        return kInvalidGeometryId;
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, b.indices, 0, sizeof(u32),
                               size_t(b.segmentCount));
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, b.points, 0, 4 * sizeof(float),
                               size_t(b.pointCount));
    // Round and flat Bézier curves of this library version refuse a normal
    // buffer (only normal-oriented curves read one), so the normals stay ours.
    rtcCommitGeometry(g);
    const u32 id = rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    return id;
}

namespace {

// Lanes of a packet past the batch: a ray that can meet nothing.
alignas(16) constexpr TraceRayHit kIdleLane = [] {
    TraceRayHit r;
    r.ray.directionZ = 1.0f;
    r.ray.farDistance = -1.0f;
    r.ray.mask = 0;
    return r;
}();

// Four consecutive 16-byte groups of four rays' records into four lanes of
// four packet arrays: a 4 x 4 transpose, bits moved and never computed on.
inline void transposeInto(const float* a, const float* b, const float* c, const float* d, float* row0, float* row1,
                          float* row2, float* row3)
{
    __m128 r0 = _mm_load_ps(a), r1 = _mm_load_ps(b), r2 = _mm_load_ps(c), r3 = _mm_load_ps(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(row0, r0);
    _mm_store_ps(row1, r1);
    _mm_store_ps(row2, r2);
    _mm_store_ps(row3, r3);
}

// Packets of sixteen rays in the library's split layout, read from and
// written back to each ray where it lies (`at(i)` is ray i of the batch);
// lanes past the batch are idle. Every ray field a single query reads goes
// in; the hit fields go in as "nothing hit", and come back only into rays
// that met something, every field a hit writes: a ray that met nothing keeps
// what it held, as a single query leaves it.
template <class At>
void tracePackets(RTCScene scene, RTCIntersectContext& context, u32 count, At at)
{
    constexpr u32 W = 16;
    // The record's 16-byte groups the transposes move.
    static_assert(offsetof(TraceRay, nearDistance) == 12 && offsetof(TraceRay, time) == 28 &&
                  offsetof(TraceRay, farDistance) == 32 && offsetof(TraceHit, u) == 12 &&
                  offsetof(TraceHit, v) == 16 && offsetof(TraceHit, instanceId) == 28);
    for (u32 first = 0; first < count; first += W) {
        alignas(64) RTCRayHit16 p;
        alignas(64) int valid[W];
        const u32 lanes = count - first < W ? count - first : W;
        for (u32 k = 0; k < W; k += 4) {
            const TraceRayHit* r[4];
            if (k + 4 <= lanes) {
                // A whole group of the batch: no lane to check.
                for (u32 j = 0; j < 4; ++j)
                    r[j] = &at(first + k + j);
                _mm_store_si128(reinterpret_cast<__m128i*>(valid + k), _mm_set1_epi32(-1));
            } else {
                for (u32 j = 0; j < 4; ++j) {
                    r[j] = k + j < lanes ? &at(first + k + j) : &kIdleLane;
                    valid[k + j] = k + j < lanes ? -1 : 0;
                }
            }
            // Origin and near distance, direction and time, then far
            // distance, mask, id and flags (the last three as bits).
            transposeInto(&r[0]->ray.originX, &r[1]->ray.originX, &r[2]->ray.originX, &r[3]->ray.originX,
                          p.ray.org_x + k, p.ray.org_y + k, p.ray.org_z + k, p.ray.tnear + k);
            transposeInto(&r[0]->ray.directionX, &r[1]->ray.directionX, &r[2]->ray.directionX,
                          &r[3]->ray.directionX, p.ray.dir_x + k, p.ray.dir_y + k, p.ray.dir_z + k, p.ray.time + k);
            transposeInto(&r[0]->ray.farDistance, &r[1]->ray.farDistance, &r[2]->ray.farDistance,
                          &r[3]->ray.farDistance, p.ray.tfar + k, reinterpret_cast<float*>(p.ray.mask + k),
                          reinterpret_cast<float*>(p.ray.id + k), reinterpret_cast<float*>(p.ray.flags + k));
            _mm_store_si128(reinterpret_cast<__m128i*>(p.hit.geomID + k), _mm_set1_epi32(-1));
        }
        rtcIntersect16(valid, scene, &context, &p);
        for (u32 k = 0; k < lanes; k += 4) {
            // The hit fields of four lanes back into record order: normal
            // and u, then v and the three ids.
            __m128 n0 = _mm_load_ps(p.hit.Ng_x + k), n1 = _mm_load_ps(p.hit.Ng_y + k),
                   n2 = _mm_load_ps(p.hit.Ng_z + k), n3 = _mm_load_ps(p.hit.u + k);
            __m128 i0 = _mm_load_ps(p.hit.v + k), i1 = _mm_load_ps(reinterpret_cast<const float*>(p.hit.primID + k)),
                   i2 = _mm_load_ps(reinterpret_cast<const float*>(p.hit.geomID + k)),
                   i3 = _mm_load_ps(reinterpret_cast<const float*>(p.hit.instID[0] + k));
            _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
            _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
            const __m128 front[4] = {n0, n1, n2, n3};
            const __m128 back[4] = {i0, i1, i2, i3};
            for (u32 j = 0; j < 4 && k + j < lanes; ++j) {
                if (p.hit.geomID[k + j] == RTC_INVALID_GEOMETRY_ID)
                    continue;
                TraceRayHit& r = at(first + k + j);
                r.ray.farDistance = p.ray.tfar[k + j];
                _mm_store_ps(&r.hit.normalX, front[j]);
                _mm_store_ps(&r.hit.v, back[j]);
            }
        }
    }
}

void initContext(RTCIntersectContext& context, RayBatch batch)
{
    rtcInitIntersectContext(&context);
    context.flags =
        batch == RayBatch::coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
}

} // namespace

void intersectMany(EmbreeScene scene, TraceRayHit* rayHits, u32 count, RayBatch batch)
{
    if (scene == nullptr || count == 0)
        return;
    RTCIntersectContext context;
    initContext(context, batch);
    if (batch == RayBatch::scattered) {
        // Packets of sixteen in batch order: measured faster for these rays
        // than the library's stream query over the same batch, than packets
        // of eight and than single-ray queries. Grouping the rays by
        // direction octant first gained nothing, nor did packets of equal
        // size (a batch of 22 as 11 and 11, not 16 and 6); packets of at
        // most fourteen, which the library traces ray by ray, cost 2 % more.
        // The coherent flag would send them down the library's coherent
        // packet path, which costs a fifth more for rays this scattered.
        tracePackets(scene, context, count, [rayHits](u32 i) -> TraceRayHit& { return rayHits[i]; });
        return;
    }
    // Camera and shadow rays: one stream query (packets of our own gained
    // nothing for either). For camera rays the incoherent flag costs 3 %,
    // and the few past the last whole sixteen cost more as single queries.
    rtcIntersect1M(scene, &context, reinterpret_cast<RTCRayHit*>(rayHits), count, sizeof(RTCRayHit));
}

void intersectMany(EmbreeScene scene, TraceRayHit* const* rayHits, u32 count, RayBatch batch)
{
    if (scene == nullptr || count == 0)
        return;
    RTCIntersectContext context;
    initContext(context, batch);
    if (batch == RayBatch::scattered) {
        tracePackets(scene, context, count, [rayHits](u32 i) -> TraceRayHit& { return *rayHits[i]; });
        return;
    }
    // The stream query reads and writes each ray through its pointer.
    rtcIntersect1Mp(scene, &context, reinterpret_cast<RTCRayHit**>(const_cast<TraceRayHit**>(rayHits)), count);
}

// One ray at a time on purpose. The light stage's shadow rays asked as
// packets of four, eight or sixteen, or as one stream query, cost no fewer
// instructions (packets of eight saved in the library what filling them
// cost), and those kernels weigh a hit against the far bound with other
// rounding than this one: a blocker within a rounding of the bound is met by
// one and missed by the other, robust traversal or not.
bool occluded1(EmbreeScene scene, const TraceRayHit& rayHit, float farDistance)
{
    if (scene == nullptr)
        return false;
    static_assert(offsetof(TraceRayHit, ray) == 0 && sizeof(TraceRay) == sizeof(RTCRay));
    RTCIntersectContext context;
    initContext(context, RayBatch::plain);
    RTCRay ray;
    std::memcpy(&ray, &rayHit.ray, sizeof ray);
    ray.tfar = farDistance;
    rtcOccluded1(scene, &context, &ray);
    return ray.tfar == -INFINITY;
}

float closestDistance1(EmbreeScene scene, const TraceRayHit& rayHit)
{
    if (scene == nullptr)
        return INFINITY;
    RTCIntersectContext context;
    initContext(context, RayBatch::plain);
    RTCRayHit r;
    std::memcpy(&r.ray, &rayHit.ray, sizeof r.ray);
    r.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    r.hit.primID = RTC_INVALID_GEOMETRY_ID;
    r.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &r);
    return r.hit.geomID != RTC_INVALID_GEOMETRY_ID ? r.ray.tfar : INFINITY;
}

EmbreeScene newSceneOfGeometries(EmbreeScene from, const u32* ids, u64 count)
{
    if (from == nullptr)
        return nullptr;
    RTCDevice device = rtcGetSceneDevice(from);
    EmbreeScene scene = newScene(device, true);
    if (device != nullptr)
        rtcReleaseDevice(device); // rtcGetSceneDevice retained it
    if (scene == nullptr)
        return nullptr;
    for (u64 i = 0; i < count; ++i) {
        RTCGeometry g = rtcGetGeometry(from, ids[i]);
        if (g == nullptr) {
            releaseScene(scene);
            return nullptr;
        }
        rtcAttachGeometryByID(scene, g, ids[i]);
    }
    rtcCommitScene(scene);
    return scene;
}

} // namespace ox::tovra::embree
