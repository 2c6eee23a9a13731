// Scene-scale costs: creating 100,000 nodes of five inputs, setting every
// input, hashing a scene whose render state depends on all of them, and
// finding the nodes outside that state. Also the fixed cost every scene pays
// first: loading the core node definitions.

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/scene.h"

namespace {

using ox::String;
using ox::u64;
using namespace ox::tovra_sdk;

constexpr u64 kNodes = 100000;
const char* const kInputs[] = {"a", "b", "c", "d", "e"};

void defineItem(Scene& scene)
{
    Node def = scene.defineNode("item");
    for (const char* name : kInputs)
        def.createInput(name, AttrType::Real);
}

void createItems(Scene& scene)
{
    for (u64 i = 0; i < kNodes; ++i)
        scene.createNode("item");
}

// Items linked from the world's "children" array, so the state depends on all.
Scene renderableScene()
{
    Scene scene;
    Node globalDef = scene.defineNode("global");
    static_cast<impl::Node*>(globalDef.impl())->createArray("states", AttrType::Node);
    globalDef.createInput("currentState", AttrType::UInt);
    Node stateDef = scene.defineNode("state");
    stateDef.createInput("world", AttrType::Node);
    stateDef.createInput("settings", AttrType::Node);
    static_cast<impl::Node*>(scene.defineNode("xform").impl())->createArray("children", AttrType::Node);
    defineItem(scene);
    Node world = scene.world(true);
    impl::Input* children = static_cast<impl::Node*>(world.impl())->input(String("children"));
    {
        Scene::DisableEvents quiet(scene);
        for (u64 i = 0; i < kNodes; ++i) {
            Node item = scene.createNode("item");
            children->appendElement()->setNode(item.impl());
        }
    }
    return scene;
}

void BM_CreateNodes(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        defineItem(scene);
        createItems(scene);
        benchmark::DoNotOptimize(scene.nodeCount());
        state.PauseTiming();
        scene = Scene(static_cast<interfaces::IScene*>(nullptr));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNodes));
}
BENCHMARK(BM_CreateNodes)->Unit(benchmark::kMillisecond);

void BM_SetEveryInput(benchmark::State& state)
{
    Scene scene;
    defineItem(scene);
    createItems(scene);
    ox::ds::Vector<impl::Input*> inputs;
    for (const String& name : scene.nodeNames(String())) {
        Node node = scene.findNode(name);
        for (const char* in : kInputs)
            inputs.push_back(static_cast<impl::Node*>(node.impl())->input(String(in)));
    }
    double value = 1.0;
    for (auto _ : state) {
        value += 1.0;
        for (impl::Input* in : inputs)
            in->setReal(value);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_SetEveryInput)->Unit(benchmark::kMillisecond);

void BM_HashScene(benchmark::State& state)
{
    Scene scene = renderableScene();
    impl::Scene* s = static_cast<impl::Scene*>(scene.impl());
    for (auto _ : state) {
        // Drop the cache so every iteration walks the whole scene.
        s->markChanged();
        benchmark::DoNotOptimize(scene.hash());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNodes));
}
BENCHMARK(BM_HashScene)->Unit(benchmark::kMillisecond);

void BM_UnreferencedNodes(benchmark::State& state)
{
    Scene scene = renderableScene();
    impl::Scene* s = static_cast<impl::Scene*>(scene.impl());
    // A thousand nodes outside the render state, found among all the others.
    for (int i = 0; i < 1000; ++i)
        scene.createNode("item");
    for (auto _ : state)
        benchmark::DoNotOptimize(s->unreferencedNodes(ox::StringVector()).size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNodes));
}
BENCHMARK(BM_UnreferencedNodes)->Unit(benchmark::kMillisecond);

// The core definitions into a fresh scene, as every render starts. The
// document is inflated once by the first load (kept out of the figure by the
// warm-up load before the loop); the scene's release is not timed. heapKB is
// the heap that one scene's definitions keep.
void BM_LoadCoreDefs(benchmark::State& state)
{
    {
        Scene warm;
        warm.loadDefs();
    }
    {
        const size_t before = mallinfo2().uordblks;
        Scene scene;
        scene.loadDefs();
        state.counters["heapKB"] = static_cast<double>(mallinfo2().uordblks - before) / 1024.0;
    }
    for (auto _ : state) {
        Scene scene;
        if (!scene.loadDefs()) {
            state.SkipWithError("the core definitions did not load");
            return;
        }
        benchmark::DoNotOptimize(scene.defCount());
        state.PauseTiming();
        scene = Scene(static_cast<interfaces::IScene*>(nullptr));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCoreDefs)->Unit(benchmark::kMillisecond);

} // namespace
