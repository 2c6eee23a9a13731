// Preparation of a render scene against the scene's size: a chain of nested
// transforms 1,000 to 8,000 long above one sphere, and shared transforms
// nested 8 to 14 levels deep (256 to 16,384 spheres from three nodes a
// level). Each run reads the scene text into a new SDK scene (untimed) and
// times the render scene's preparation of it; the counters give the time per
// transform of the chain, or per instance, which stays flat when the
// preparation grows linearly with the scene. BM_ReadTransformChain times the
// steps before, reading the text and the render scene's copy of the scene.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <ox/log.h>

#include <tovra_sdk/tovra_sdk.h>

#include "../tests/sdk/nested_scene_text.h"
#include "engine/scene/engine_scene.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;

// A scene read from the text, and the render scene's copy of it.
struct ReadScene {
    std::unique_ptr<sdk::Scene> scene;
    std::unique_ptr<ox::tovra::EngineScene> render;
};

// Reads the text; false (and the run skipped with the reason) when it does
// not parse.
bool readScene(benchmark::State& state, const std::string& text, ReadScene& out)
{
    out.scene = std::make_unique<sdk::Scene>();
    out.scene->loadDefs(String());
    if (!out.scene->parse(String(text.c_str()))) {
        state.SkipWithError("the scene text did not parse");
        return false;
    }
    out.render = std::make_unique<ox::tovra::EngineScene>();
    out.render->setScene(*out.scene);
    return true;
}

// Frees the scene untimed.
void releaseUntimed(benchmark::State& state, ReadScene& read)
{
    state.PauseTiming();
    read.render.reset();
    read.scene.reset();
    state.ResumeTiming();
}

// The time per item (chain link or instance) beside the time per run.
void countItems(benchmark::State& state, double items)
{
    state.counters["items"] = items;
    state.counters["per_item"] = benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

std::string chainScene(int length)
{
    return nested_scene::header() + nested_scene::chainText(length) +
           nested_scene::closingText(nested_scene::chainTop());
}

void runPrepare(benchmark::State& state, const std::string& text, double items)
{
    for (auto _ : state) {
        state.PauseTiming();
        ReadScene read;
        if (!readScene(state, text, read))
            return;
        state.ResumeTiming();
        const bool ok = read.render->prepare(1, true);
        if (!ok) {
            state.SkipWithError("the scene did not prepare");
            return;
        }
        releaseUntimed(state, read);
    }
    countItems(state, items);
}

void BM_PrepareTransformChain(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    runPrepare(state, chainScene(length), double(length));
}
BENCHMARK(BM_PrepareTransformChain)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The steps before the preparation for the same chains: reading the text
// into a scene and the render scene's copy of it.
void BM_ReadTransformChain(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const std::string text = chainScene(length);
    for (auto _ : state) {
        ReadScene read;
        if (!readScene(state, text, read))
            return;
        releaseUntimed(state, read);
    }
    countItems(state, double(length));
}
BENCHMARK(BM_ReadTransformChain)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_PrepareSharedLevels(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const std::string text = nested_scene::header() + nested_scene::sharedLevelsText(levels) +
                             nested_scene::closingText(nested_scene::sharedLevelsTop(levels));
    runPrepare(state, text, double(1 << levels));
}
BENCHMARK(BM_PrepareSharedLevels)->DenseRange(8, 14, 2)->Unit(benchmark::kMillisecond);

} // namespace
