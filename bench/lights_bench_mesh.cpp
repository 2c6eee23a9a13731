// Mesh-light samples per second on one core: a one-quad emitter, placed by
// an identity and by a rotated transform, sampled from a receiving point
// below it, as next-event estimation samples a ceiling lamp.

#include <benchmark/benchmark.h>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/render_instance.h"

namespace {

using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;

// Times light sampling on a mesh made of a single quad, under two transforms. The struct fills the
// mesh, links instance and light record, and runs the sampling setup; runMeshLight then draws
// samples from a fixed receiver and sums geometry factor over pdf. Both benchmarks go through that
// one loop with the same seed, so they consume the same random numbers.
struct MeshLightBench {
    Mesh mesh;
    Instance instance;
    LightRecord record;

    // The instance receives the mesh's address while the mesh is still empty; the body fills it
    // before any setup call reads it.
    explicit MeshLightBench(const ox::math::MatT<4, double>& xform)
        : instance(10, sdk::Node(), 10, &mesh, xform, nullptr, nullptr, 0u)
    {
        mesh._vVertices.create(4);
        mesh._vVertices[0] = ox::math::Vec3f(-0.25f, -0.25f, 1.999f);
        mesh._vVertices[1] = ox::math::Vec3f(-0.25f, 0.25f, 1.999f);
        mesh._vVertices[2] = ox::math::Vec3f(0.25f, 0.25f, 1.999f);
        mesh._vVertices[3] = ox::math::Vec3f(0.25f, -0.25f, 1.999f);
        mesh._vQuads.create(1);
        // The indices follow the outline of the square. Edges 0-1 and 1-2 give, by the right-hand
        // rule, a normal along -z in mesh space.
        mesh._vQuads[0] = ox::math::Vec4u(0, 1, 2, 3);
        record.instance = &instance;
        instance.lightEntry = &record;
        mesh.setupSphericalRectangle(instance);
        mesh.prepareLightSampling(instance);
    }
};

ox::math::MatT<4, double> rotated()
{
    // 180° about x keeps the lamp facing down once lifted.
    ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
    m(1, 1) = -1.0;
    m(2, 2) = -1.0;
    m(2, 3) = 4.0;
    return m;
}

void runMeshLight(benchmark::State& state, MeshLightBench& bench)
{
    SurfaceHit receiver;
    receiver.point = receiver.above = receiver.below = ox::math::Vec3f(0.3f, -0.2f, 0.0f);
    receiver.geometricNormal = receiver.shadingNormal = ox::math::Vec3f(0.0f, 0.0f, 1.0f);
    ox::u32 seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
    };
    float total = 0.0f;
    for (auto _ : state) {
        LightSample s;
        s.instance = &bench.instance;
        s.flags = LightSample::kAcceptFront;
        // The pdf is read only after a successful sample; a failed one adds nothing to the total.
        if (bench.mesh.sampleLight(s, receiver, next(), ox::math::Vec2f(next(), next())))
            total += s.geometryFactor / s.pdf;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}

void BM_MeshQuadLightSample(benchmark::State& state)
{
    // Static, so repeated calls by the library reuse one setup. The object must also stay in
    // place, because its instance and record hold addresses of its members.
    static MeshLightBench bench(ox::math::MatT<4, double>::identity());
    runMeshLight(state, bench);
}
BENCHMARK(BM_MeshQuadLightSample);

void BM_MeshQuadLightSampleRotated(benchmark::State& state)
{
    // A separate object, since the mesh's sampling setup is run against one particular instance.
    static MeshLightBench bench(rotated());
    runMeshLight(state, bench);
}
BENCHMARK(BM_MeshQuadLightSampleRotated);

} // namespace
