// Incoherent rays through the world's ray batches on 16 threads, and in the
// same run the same rays through bare rtcIntersect1 on a scene that holds the
// same 1M-triangle mesh directly. The ratio of the two rates is what the
// world's instance level and batch loop cost.

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <ox/pcg_rng.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"

namespace {

using namespace ox;
using namespace ox::tovra;

constexpr int kThreads = 16;
// Must stay a multiple of 16 * kThreads: each thread takes 65,536 rays and walks them in batches
// of 16, so a remainder would be left out or run past the thread's range.
constexpr int kRays = 1 << 20;
constexpr int kGrid = 708; // 708 x 708 cells, two triangles each: 1,002,528 triangles

// Holds both scenes and the rays they share. The two pointer vectors only borrow what mesh and
// instance own.
struct Fixture {
    EmbreeDevice device = nullptr;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Instance> instance;
    std::vector<Intersector*> surfaces;
    std::vector<Instance*> instances;
    SceneIntersector world;
    RTCScene bare = nullptr;
    std::vector<TraceRayHit> rays;

    Fixture()
    {
        device = embree::newDevice(false);
        // One fixed-seed generator feeds the heights and then the rays, so changing the number of
        // draws for the mesh changes the rays as well.
        PcgRng rng(17, 3);
        std::vector<math::Vec3f> points;
        points.reserve((kGrid + 1) * (kGrid + 1));
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                const float x = -1.0f + 2.0f * i / kGrid;
                const float y = -1.0f + 2.0f * j / kGrid;
                // A rough, folded height field: rays meet it at all angles.
                points.emplace_back(x, y, 0.3f * std::sin(9.0f * x) * std::cos(7.0f * y) + 0.02f * rng.uniformFloat());
            }
        std::vector<math::Vec3u> tris;
        tris.reserve(2 * kGrid * kGrid);
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                // Corners of a cell, going round it; both triangles share the diagonal a-c. The
                // first cell has a = 0, b = 1, c = 710, d = 709, as a row holds 709 vertices.
                const u32 a = j * (kGrid + 1) + i, b = a + 1, c = a + kGrid + 2, d = a + kGrid + 1;
                tris.emplace_back(a, b, c);
                tris.emplace_back(a, c, d);
            }
        mesh = std::make_unique<Mesh>();
        mesh->_vVertices.assign(points.data(), points.data() + points.size());
        mesh->_vTriangles.assign(tris.data(), tris.data() + tris.size());
        mesh->updateBounds();

        surfaces = {nullptr, nullptr, mesh.get()};
        // Ten empty slots put the instance at position 10, the value stored in its index; change
        // the two together.
        instances.assign(10, nullptr);
        instance = std::make_unique<Instance>();
        instance->intersector = mesh.get();
        instance->index = 10;
        // With the identity, mesh space and world space coincide, so the same rays meet the same
        // geometry in both scenes.
        instance->setTransform(math::MatT<4, double>::identity(), true);
        instances.push_back(instance.get());
        WorldTables t;
        t.device = device;
        t.intersectors = surfaces.data();
        t.intersectorCount = surfaces.size();
        t.instances = instances.data();
        t.instanceCount = instances.size();
        world.createScene(device);
        // The tables point into the member vectors and t is a local, so the commit is waited for
        // before the constructor goes on.
        world.startCommit(t);
        world.waitForCommit();

        // The same mesh, directly in a scene of its own, same build settings.
        bare = rtcNewScene(device);
        rtcSetSceneBuildQuality(bare, RTC_BUILD_QUALITY_HIGH);
        rtcSetSceneFlags(bare, RTC_SCENE_FLAG_ROBUST);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Shared buffers are read in place, not copied: the mesh's arrays must neither move nor be
        // freed while the bare scene uses them. The stride of 12 is three 4-byte values.
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh->_vTriangles.data(), 0, 12,
                                   mesh->_vTriangles.size());
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh->_vVertices.data(), 0, 12,
                                   mesh->_vVertices.size());
        rtcCommitGeometry(g);
        rtcAttachGeometry(bare, g);
        // The scene took its own reference when the geometry was attached, so this one can go.
        rtcReleaseGeometry(g);
        rtcCommitScene(bare);

        // Incoherent rays: random origins around the mesh towards random points on it.
        rays.resize(kRays);
        for (TraceRayHit& r : rays) {
            // Origins lie in [-2, 2) across and [-1.5, 1.5) in height; the targets below lie in
            // [-1, 1) and [-0.15, 0.15). The direction is target minus origin, scaled to unit
            // length so that ray distances are in scene units.
            const float ox = 4.0f * (rng.uniformFloat() - 0.5f), oy = 4.0f * (rng.uniformFloat() - 0.5f);
            const float oz = 3.0f * (rng.uniformFloat() - 0.5f);
            float dx = 2.0f * rng.uniformFloat() - 1.0f - ox, dy = 2.0f * rng.uniformFloat() - 1.0f - oy;
            float dz = 0.3f * (rng.uniformFloat() - 0.5f) - oz;
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            r.ray.originX = ox;
            r.ray.originY = oy;
            r.ray.originZ = oz;
            r.ray.directionX = dx / len;
            r.ray.directionY = dy / len;
            r.ray.directionZ = dz / len;
        }
    }

    ~Fixture()
    {
        // The destructor body runs before the members are destroyed, so the scene is released
        // while the mesh arrays it refers to still exist.
        rtcReleaseScene(bare);
    }
};

Fixture& fixture()
{
    // Built on the first call and then reused by both benchmarks, which fetch it before their
    // timed loops.
    static Fixture f;
    return f;
}

// Restores the half-open range [begin, end) from the untouched rays. Tracing writes the hit and
// shortens the far distance, so without this a later pass would search only up to the previous
// hit.
void resetRays(std::vector<TraceRayHit>& work, const std::vector<TraceRayHit>& rays, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        work[i] = rays[i];
        work[i].ray.nearDistance = 0.0f;
        work[i].ray.farDistance = maxRayDistance;
        work[i].ray.time = 1.0f;
        work[i].hit.geometryId = work[i].hit.primitiveId = work[i].hit.instanceId = kInvalidGeometryId;
    }
}

// Splits the rays into equal, disjoint ranges, so the threads write to work without locking;
// thread 1 gets 65,536 to 131,071. Starting the threads and resetting the rays count in the time
// of both benchmarks.
template <class Trace>
void runThreads(std::vector<TraceRayHit>& work, const std::vector<TraceRayHit>& rays, Trace trace)
{
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while earlier threads start.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const int begin = t * (kRays / kThreads), end = begin + kRays / kThreads;
            resetRays(work, rays, begin, end);
            trace(begin, end);
        });
    // The threads hold references to this call's locals and parameters, so they must all finish
    // before it returns.
    for (std::thread& th : threads)
        th.join();
}

void BM_WorldIntersectRays(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<TraceRayHit> work(kRays);
    for (auto _ : state) {
        runThreads(work, f.rays, [&](int begin, int end) {
            for (int i = begin; i < end; i += 16)
                f.world.intersectRays(IntersectArguments{RayBatch::plain}, work.data() + i, 16);
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["rays/s"] = benchmark::Counter(double(kRays) * state.iterations(), benchmark::Counter::kIsRate);
}
// Wall time is needed because the calling thread mostly waits in join(); its own CPU time would
// make the rays/s figure far too high.
BENCHMARK(BM_WorldIntersectRays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BareIntersect1(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<TraceRayHit> work(kRays);
    for (auto _ : state) {
        runThreads(work, f.rays, [&](int begin, int end) {
            // One context per thread serves all rays of its range, set up once per pass.
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            // One ray per call, with no batching. The cast relies on TraceRayHit having the memory
            // layout of RTCRayHit, so its fields cannot be rearranged freely.
            for (int i = begin; i < end; ++i)
                rtcIntersect1(f.bare, &context, reinterpret_cast<RTCRayHit*>(work.data() + i));
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["rays/s"] = benchmark::Counter(double(kRays) * state.iterations(), benchmark::Counter::kIsRate);
}
// Keep these settings the same as for BM_WorldIntersectRays, or the two rates no longer compare.
BENCHMARK(BM_BareIntersect1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
