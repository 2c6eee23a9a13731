// Microfacet lobe sample + evaluate per second on one core, as the path loop
// calls them at a vertex: the per-sample lobe set-up, one sampled
// continuation, then the evaluation of that direction (standing in for a light
// sample). A GGX conductor and a rough dielectric (index 1.5).

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::String;
using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;

// State shared by both lobe benchmarks: the scene their nodes are made in, the wavelength sets,
// and the context and eta that runLobe hands out by pointer. Those pointers stay valid because the
// object is never destroyed.
struct MsaBenchScene {
    sdk::Scene scene;
    WavelengthSetTable table;
    EvaluateContext context;
    Lanes8 eta = Lanes8::splat(1.0f);

    MsaBenchScene()
    {
        scene.loadDefs(String());
        WavelengthSampler sampler(2);
        table.build(sampler.cmfTable, 0);
        initBsdfTables();
    }
};

MsaBenchScene& benchScene()
{
    // Built on the first call and deliberately left on the heap, so no destructor runs at exit.
    // Both benchmarks call this before their timed loop, which keeps the construction out of the
    // measurement.
    static MsaBenchScene* s = new MsaBenchScene();
    return *s;
}

// Unit length: 0.09 + 0.04 + 0.87 = 1.
const ox::math::Vec3f kWo{0.3f, -0.2f, 0.93273791f};

void runLobe(benchmark::State& state, const BsdfMSA& bsdf)
{
    MsaBenchScene& s = benchScene();
    ShadingRecord record;
    record.context = &s.context;
    record.detailWeight = 1.0f;
    MsaLobeContext lobe;
    StandardRandomManager random(1, 1);
    ox::u32 set = 0;
    for (auto _ : state) {
        // Another set index is asked for in each iteration, so the lobe set-up below has to run
        // inside the loop. The counter is unsigned and wraps to 0 after 2^32 - 1.
        record.wavelengths = &s.table.pick(set++);
        bsdf.setupLobe(&lobe, &record, &s.eta, nullptr, 0, 1);
        BsdfSample sample;
        Lanes8 reflectance;
        bsdf.sampleLobe(sample, reflectance, random, lobe, kWo);
        EvaluationEntry entry;
        // Evaluates the direction sampleLobe has just written, so the two calls cannot change
        // places.
        bsdf.evaluateLobe(entry, sample.direction, kWo, lobe, -1.0f);
        benchmark::DoNotOptimize(entry.weight);
        benchmark::DoNotOptimize(sample.weight);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MsaConductorSampleEvaluate(benchmark::State& state)
{
    MsaBenchScene& s = benchScene();
    sdk::Node node = s.scene.createNode(String("conductor"));
    node.findInput(String("reflectance")).setRgba(ox::math::RgbaT<double>(0.95, 0.64, 0.54, 1.0));
    node.findInput(String("roughness")).setReal(30.0);
    BsdfMSA bsdf;
    bsdf.parse(node, BsdfMSA::Substrate);
    runLobe(state, bsdf);
    // The scene outlives this function, and the library may call the function several times while
    // it settles on an iteration count. Removing the node keeps such calls from piling nodes up in
    // the shared scene.
    s.scene.removeNode(node);
}
BENCHMARK(BM_MsaConductorSampleEvaluate);

void BM_MsaRoughDielectricSampleEvaluate(benchmark::State& state)
{
    MsaBenchScene& s = benchScene();
    sdk::Node node = s.scene.createNode(String("dielectric"));
    node.findInput(String("ior")).setReal(1.5);
    node.findInput(String("roughness")).setReal(30.0);
    node.findInput(String("transmittance")).setRgba(ox::math::RgbaT<double>(1.0, 1.0, 1.0, 1.0));
    BsdfMSA bsdf;
    bsdf.parse(node, BsdfMSA::Substrate);
    runLobe(state, bsdf);
    // Removed only after runLobe has returned, so the node exists for as long as the parsed bsdf
    // is in use.
    s.scene.removeNode(node);
}
BENCHMARK(BM_MsaRoughDielectricSampleEvaluate);

} // namespace
