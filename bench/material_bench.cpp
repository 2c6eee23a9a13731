// BSDF sample + evaluate per second on one core, as the path loop calls them
// at a vertex: one sampled continuation, then the evaluation of that
// direction (standing in for a light sample). One benchmark per lobe kind.

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/oren_nayar.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/lambert.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::String;
using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;

// The scene, a wavelength set and an evaluation context shared by the
// benchmarks (built once).
struct MaterialBenchScene {
    sdk::Scene scene;
    WavelengthSetTable table;
    EvaluateContext context;
    Lanes8 eta = Lanes8::splat(1.0f);

    MaterialBenchScene()
    {
        // Loaded before any benchmark creates a node by type name, such as "lambert".
        scene.loadDefs(String());
        WavelengthSampler sampler(2);
        table.build(sampler.cmfTable, 0);
    }

    // Returns a reference into the table. The shading records keep its address, so the table has
    // to outlive them.
    const WavelengthSet& wavelengths() const { return table[17]; }
};

MaterialBenchScene& benchScene()
{
    // Never deleted, so the scene stays valid for every benchmark until the process ends.
    static MaterialBenchScene* s = new MaterialBenchScene();
    return *s;
}

// Unit length: 0.09 + 0.04 + 0.87 = 1.
const ox::math::Vec3f kWo{0.3f, -0.2f, 0.93273791f};
const ox::math::Vec3f kUp{0.0f, 0.0f, 1.0f};

void BM_LambertSampleEvaluate(benchmark::State& state)
{
    MaterialBenchScene& s = benchScene();
    sdk::Node node = s.scene.createNode(String("lambert"));
    // Set before the material is constructed from the node and prepared.
    node.findInput(String("reflectance")).setRgba(ox::math::RgbaT<double>(0.7, 0.5, 0.3, 1.0));
    MaterialLambert material(node);
    material.prepare();
    MaterialLambert::Record record;
    record.context = &s.context;
    record.wavelengths = &s.wavelengths();
    // Shading begins once, outside the loop, so the figure covers sampling and evaluation alone.
    // The record is then reused by every iteration.
    material.beginShading(record, nullptr, kWo, kUp, &s.eta, nullptr, 0, 0);
    // Constant arguments, so each run starts from the same generator state.
    StandardRandomManager random(1, 1);
    for (auto _ : state) {
        BsdfSample sample;
        material.sample(sample, random, record);
        EvaluationList list;
        // The sampled direction is local to the shading frame while evaluate takes a world
        // direction, hence the conversion.
        material.evaluate(list, record, record.frame.toWorld(sample.direction), kUp);
        benchmark::DoNotOptimize(list.count);
        benchmark::DoNotOptimize(sample.weight);
    }
    state.SetItemsProcessed(state.iterations());
    // The scene is shared and the library may call this function several times; without the
    // removal each call would leave a node behind.
    s.scene.removeNode(node);
}
BENCHMARK(BM_LambertSampleEvaluate);

void BM_OrenNayarSampleEvaluate(benchmark::State& state)
{
    MaterialBenchScene& s = benchScene();
    sdk::Node node = s.scene.createNode(String("orenNayar"));
    node.findInput(String("gd")).setReal(50.0); // sigma² 0.5
    BsdfOrenNayar bsdf;
    bsdf.parse(node);
    ShadingRecord record;
    record.context = &s.context;
    record.wavelengths = &s.wavelengths();
    OrenNayarLobeContext lobe;
    // The lobe context is filled once and only read through the loop, which leaves the setup cost
    // out.
    bsdf.setupLobe(&lobe, &record, &s.eta, nullptr, 0, 0);
    StandardRandomManager random(1, 1);
    for (auto _ : state) {
        BsdfSample sample;
        bsdf.sample(sample, lobe, kWo, random.sampleFloat2());
        EvaluationEntry entry;
        // The lobe is called directly with both directions in its own frame, so no toWorld step is
        // needed here, unlike in the Lambert loop.
        bsdf.evaluate(entry, sample.direction, kWo, lobe);
        benchmark::DoNotOptimize(entry.weight);
        benchmark::DoNotOptimize(sample.weight);
    }
    state.SetItemsProcessed(state.iterations());
    s.scene.removeNode(node);
}
BENCHMARK(BM_OrenNayarSampleEvaluate);

} // namespace
