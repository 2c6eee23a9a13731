// The composite smart materials' per-vertex work on one core, as the path
// loop does it: begin-shading (with the blend's mixing weights), the
// per-sample set-up, one sampled continuation and the evaluation of one light
// direction. The principled and car-paint nodes are expanded and translated
// by the render scene, as a render does; a plain rough conductor through the
// same road is the baseline to read them against.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/bsdf/bsdf_tables.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/blend.h"
#include "engine/materials/material.h"
#include "engine/sampling/random_manager.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/update_flags.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace {

using ox::String;
using namespace ox::tovra;
namespace sdk = ox::tovra_sdk;
using RgbaD = ox::math::RgbaT<double>;

const ox::math::Vec3f kWo{0.3f, -0.2f, 0.93273791f};
const ox::math::Vec3f kUp{0.0f, 0.0f, 1.0f};
const ox::math::Vec3f kLight{-0.5f, 0.1f, 0.86023253f};

// A render scene holding one material node as its default material.
struct CompositeBench {
    EngineScene scene;
    WavelengthSetTable table;
    EvaluateContext context;
    Lanes8 eta = Lanes8::splat(1.0f);
    sdk::Node node;
    Material* material = nullptr;

    template <class Setup>
    CompositeBench(const char* type, Setup setup)
    {
        initBsdfTables();
        WavelengthSampler sampler(2);
        table.build(sampler.cmfTable, 0);
        sdk::Scene base;
        base.loadDefs(String());
        scene.setScene(base);
        scene.orvane = 1;
        node = scene.sdkScene.createNode(String(type), String("benched"));
        setup(node);
        node.nodePrep();
        scene.sdkScene.settings(true).input(String("defaultMaterial")).set(node);
        UpdateFlags flags;
        flags.materials = 1;
        scene.update(flags, false);
        material = scene.materialMap.find(node);
        // Blends are prepared after the materials they mix.
        for (int pass = 0; pass < 2; ++pass)
            for (ox::u64 i = 0; i < scene.materials.size(); ++i) {
                Material* m = scene.materials[i];
                if (m && (dynamic_cast<MaterialComposition*>(m) != nullptr) == (pass == 1))
                    m->prepare();
            }
    }
};

void run(benchmark::State& state, CompositeBench& b)
{
    if (!b.material || b.material->stateSize == ~ox::u32(0)) {
        state.SkipWithError("the material did not translate");
        return;
    }
    const std::size_t bytes = (std::size_t(b.material->stateSize) + 31) & ~std::size_t(31);
    void* block = std::aligned_alloc(32, std::max<std::size_t>(bytes, sizeof(ShadingRecord)));
    std::memset(block, 0, bytes);
    ShadingRecord* record = new (block) ShadingRecord();
    StandardRandomManager random(1, 1);
    ox::u64 sampled = 0;
    for (auto _ : state) {
        record->context = &b.context;
        record->wavelengths = &b.table[17];
        record->frame = ShadingFrame();
        record->recordFlags = 0;
        if (b.material->beginShading(*record, &random, kWo, kUp, &b.eta, nullptr, 0, 0)) {
            b.material->setupSample(*record, &random, 0.0);
            BsdfSample sample;
            b.material->sample(sample, random, *record);
            sampled += sample.pdf > 0.0f ? 1 : 0;
            EvaluationList list;
            b.material->evaluate(list, *record, kLight, kUp);
            benchmark::DoNotOptimize(list.count);
            benchmark::DoNotOptimize(sample.weight);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["sampled"] = double(sampled) / double(std::max<ox::u64>(state.iterations(), 1));
    std::free(block);
}

void BM_CompositeBaselineConductor(benchmark::State& state)
{
    CompositeBench b("conductor", [](sdk::Node& n) {
        n.findInput(String("roughness")).set(40.0);
        n.findInput(String("reflectance")).set(RgbaD(0.9, 0.6, 0.3, 1.0));
    });
    run(state, b);
}
BENCHMARK(BM_CompositeBaselineConductor);

void BM_CompositePrincipledDefault(benchmark::State& state)
{
    CompositeBench b("principled", [](sdk::Node&) {});
    run(state, b);
}
BENCHMARK(BM_CompositePrincipledDefault);

void BM_CompositePrincipledHalfMetal(benchmark::State& state)
{
    CompositeBench b("principled", [](sdk::Node& n) {
        n.findInput(String("base.metallic")).set(0.5);
        n.findInput(String("transmission.weight")).set(0.3);
    });
    run(state, b);
}
BENCHMARK(BM_CompositePrincipledHalfMetal);

void BM_CompositeCarPaint(benchmark::State& state)
{
    CompositeBench b("carPaint", [](sdk::Node&) {});
    run(state, b);
}
BENCHMARK(BM_CompositeCarPaint);

} // namespace
