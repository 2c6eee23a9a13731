// The standard material's per-vertex work on one core, as the path loop does
// it: begin-shading, the per-sample walk, one sampled continuation and the
// evaluation of one light direction. A three-layer stack (clear coat over a
// scattering medium over a rough conductor) against the plain rough
// conductor.

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/material_std.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::String;
using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;
using RgbaD = ox::math::RgbaT<double>;

// Times complete shading calls of the standard material for a bare rough conductor and for the
// same conductor under a coat and a scattering medium. Each benchmark builds its node graph in a
// shared scene, constructs a material from the conductor node and hands it to run, which repeats
// begin, per-sample setup, sample and evaluate. The outgoing direction, light direction and
// wavelength set are fixed, so the two figures differ by the cost of the layers.
struct StdBenchScene {
    sdk::Scene scene;
    WavelengthSetTable table;
    EvaluateContext context;
    Lanes8 eta = Lanes8::splat(1.0f);

    StdBenchScene()
    {
        scene.loadDefs(String());
        // Runs once, ahead of every material, because all benchmarks reach the scene through
        // benchScene.
        initBsdfTables();
        WavelengthSampler sampler(2);
        table.build(sampler.cmfTable, 0);
    }

    const WavelengthSet& wavelengths() const { return table[17]; }
};

StdBenchScene& benchScene()
{
    static StdBenchScene* s = new StdBenchScene();
    return *s;
}

const ox::math::Vec3f kWo{0.3f, -0.2f, 0.93273791f};
const ox::math::Vec3f kUp{0.0f, 0.0f, 1.0f};
// A light direction above the surface, away from the mirror direction.
const ox::math::Vec3f kLight{-0.5f, 0.1f, 0.86023253f};

void run(benchmark::State& state, MaterialStd& material)
{
    StdBenchScene& s = benchScene();
    // Needs the finished node graph, so callers set and connect all inputs before calling run.
    material.prepare();
    // Allocated once outside the loop, so no iteration pays for the allocation.
    auto record = std::make_unique<MaterialStd::Record>();
    StandardRandomManager random(1, 1);
    ox::u64 sampled = 0;
    for (auto _ : state) {
        record->context = &s.context;
        record->wavelengths = &s.wavelengths();
        // The record is reused, so flags left by the previous iteration have to be cleared before
        // shading begins again.
        record->recordFlags = 0;
        // When this returns false the remaining steps are skipped, yet the iteration still counts
        // as an item; the "sampled" counter makes that visible.
        if (material.beginShading(*record, &random, kWo, kUp, &s.eta, nullptr, 0, 0)) {
            // Comes after beginShading and before sample, which works on the record both have
            // filled.
            material.setupSample(*record, &random, 0.0);
            BsdfSample sample;
            material.sample(sample, random, *record);
            sampled += sample.pdf > 0.0f ? 1 : 0;
            EvaluationList list;
            // Evaluates a fixed light direction rather than the sampled one, so this step also
            // runs when sampling gave a pdf of zero.
            material.evaluate(list, *record, kLight, kUp);
            benchmark::DoNotOptimize(list.count);
            benchmark::DoNotOptimize(sample.weight);
        }
    }
    state.SetItemsProcessed(state.iterations());
    // The share of iterations that produced a continuation (a check that
    // the loop measures whole shading calls).
    state.counters["sampled"] = double(sampled) / double(std::max<ox::u64>(state.iterations(), 1));
}

void BM_StdPlainRoughConductor(benchmark::State& state)
{
    StdBenchScene& s = benchScene();
    sdk::Node conductor = s.scene.createNode(String("conductor"));
    conductor.findInput(String("roughness")).set(40.0);
    conductor.findInput(String("reflectance")).set(RgbaD(0.9, 0.6, 0.3, 1.0));
    {
        // The inner scope destroys the material before its node is removed from the scene.
        auto material = std::make_unique<MaterialStd>(conductor);
        run(state, *material);
    }
    s.scene.removeNode(conductor);
}
BENCHMARK(BM_StdPlainRoughConductor);

void BM_StdCoatScatteringConductor(benchmark::State& state)
{
    StdBenchScene& s = benchScene();
    sdk::Node conductor = s.scene.createNode(String("conductor"));
    sdk::Node layer = s.scene.createNode(String("layer"));
    sdk::Node scattering = s.scene.createNode(String("scattering"));
    // Same roughness and reflectance as the plain conductor, which keeps the base of both stacks
    // equal.
    conductor.findInput(String("roughness")).set(40.0);
    conductor.findInput(String("reflectance")).set(RgbaD(0.9, 0.6, 0.3, 1.0));
    layer.findInput(String("roughness")).set(10.0);
    layer.findInput(String("ior")).set(1.5);
    layer.findInput(String("transmittance")).set(RgbaD(0.6, 0.8, 0.9, 1.0));
    scattering.findInput(String("albedo")).set(0.6);
    scattering.findInput(String("anisotropy")).set(0.3);
    scattering.findInput(String("color")).set(RgbaD(0.9, 0.9, 0.8, 1.0));
    // The stack is chained from the inside out: the medium hangs on the layer and the layer on the
    // conductor, so the conductor node alone leads to all three.
    layer.findInput(String("scattering")).set(scattering);
    conductor.findInput(String("layer")).set(layer);
    {
        auto material = std::make_unique<MaterialStd>(conductor);
        run(state, *material);
    }
    s.scene.removeNode(conductor);
    // Removing the conductor is followed by explicit removal of the other two, since all three
    // were created in the shared scene.
    s.scene.removeNode(layer);
    s.scene.removeNode(scattering);
}
BENCHMARK(BM_StdCoatScatteringConductor);

} // namespace
