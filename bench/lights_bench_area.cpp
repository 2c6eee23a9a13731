// Area-light samples per second on one core, as next-event estimation makes
// them: the quad's light sampling from a receiving point, then the
// emitter's radiance for the sample.

#include <memory>

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/light_sample.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter_area.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::String;
using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;

// Times one light sample on a quad emitter plus the evaluation of its emission. The scene struct
// links quad, instance and light record, prepares the quad for sampling and builds the emitter
// from a node; the benchmark keeps one such object for the whole process. Each iteration draws
// three random numbers, samples the quad from a fixed receiver, and passes the filled sample on to
// the emitter.
struct AreaBenchScene {
    sdk::Scene scene;
    WavelengthSetTable table;
    QuadSurface quad;
    Instance instance;
    LightRecord record;
    sdk::Node node;
    std::unique_ptr<EmitterArea> emitter;

    static ox::math::MatT<4, double> facingDown()
    {
        // 180° about x (the quad faces -z), lifted to z = 1.5.
        ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
        // Negating two axes is a rotation, not a mirror: the determinant stays +1.
        m(1, 1) = -1.0;
        m(2, 2) = -1.0;
        m(2, 3) = 1.5;
        return m;
    }

    // The quad is declared before the instance, so it already exists when its address is passed
    // here.
    AreaBenchScene() : instance(10, sdk::Node(), 10, &quad, facingDown(), nullptr, nullptr, 0u)
    {
        scene.loadDefs(String());
        WavelengthSampler sampler(2);
        table.build(sampler.cmfTable, 0);
        quad.setSize(2.0f, 1.0f);
        record.instance = &instance;
        // Instance and record point at each other, and the sampling setup below is run on the
        // linked pair.
        instance.lightEntry = &record;
        quad.setupSphericalRectangle(instance);
        quad.prepareLightSampling(instance);
        node = scene.createNode(String("emitter"), String("benchEmitter"));
        node.findInput(String("unit")).set("lumen");
        node.findInput(String("energy")).set(1000.0);
        // The inputs are set before the emitter is constructed from the node.
        emitter = std::make_unique<EmitterArea>(node);
        emitter->prepare();
    }
};

void BM_AreaLightSample(benchmark::State& state)
{
    static AreaBenchScene bench;
    const WavelengthSet& set = bench.table[17];
    SurfaceHit receiver;
    receiver.point = receiver.above = receiver.below = ox::math::Vec3f(0.3f, -0.2f, 0.0f);
    receiver.geometricNormal = receiver.shadingNormal = ox::math::Vec3f(0.0f, 0.0f, 1.0f);
    ox::u32 seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216, just
        // below 1.
        return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
    };
    float total = 0.0f;
    for (auto _ : state) {
        LightSample s;
        s.instance = &bench.instance;
        s.flags = LightSample::kAcceptFront;
        // A rejected sample skips the emission but still counts as an item.
        if (bench.quad.sampleLight(s, receiver, next(), ox::math::Vec2f(next(), next()))) {
            Lanes8 l;
            bench.emitter->evalEmission(l, set, s);
            total += l[0];
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AreaLightSample);

} // namespace
