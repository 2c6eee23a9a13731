// Reading scenes whose size grows with a count, with the core node
// definitions loaded as for a render; each run reports the time per element
// (time_per_node) and the heap the read scene keeps per element
// (heap_B_per_node, mallinfo2 as in BM_LoadCoreDefs). Both stay flat across
// counts when reading is linear.
//
// Nested chains, 1,000 to 50,000 deep: `xform t0` places t1, which places t2,
// and so on down to one sphere. Four files of each depth: the text with the
// top of the chain first and with its deepest transform first, and the text
// and binary files the scene's writer makes.
//
// Many spheres, 10,000 to 100,000: each placed by a transform of its own,
// all of them children of one root transform, as text.

#include <malloc.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <ox/file.h>
#include <ox/log.h>
#include <tovra_sdk/handles.h>

namespace {

using ox::String;
using ox::u64;
using namespace ox::tovra_sdk;

void quietLog()
{
    static int context = 0;
    ox::flushStartupMessages();
    ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});
}

// The chain's text, each transform moved a little and placing the next, the
// last placing the sphere `ball`: t0 first, or the deepest transform first
// (the order in which a person adds levels above what exists).
std::string chainText(u64 depth, bool topFirst)
{
    auto block = [depth](u64 i) {
        return "xform t" + std::to_string(i) + ":\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0.001 0 0 1);\n" +
               "  .children[0] = " + (i + 1 < depth ? "t" + std::to_string(i + 1) : std::string("ball")) + ";\n";
    };
    std::string t = "# tovra scene\n# version: 20241014\n\n";
    for (u64 k = 0; k < depth; ++k)
        t += block(topFirst ? k : depth - 1 - k);
    return t + "sphere ball:\n  .radius = 0.1;\n";
}

// count spheres s<i>, each placed by xform x<i> on a grid, and xform root
// placing them all.
std::string spheresText(u64 count)
{
    std::string t = "# tovra scene\n# version: 20241014\n\n";
    for (u64 i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        t += "sphere s" + n + ":\n  .radius = 0.01;\nxform x" + n + ":\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  " +
             std::to_string(double(i % 100) * 0.1) + " " + std::to_string(double(i / 100 % 100) * 0.1) + " " +
             std::to_string(double(i / 10000) * 0.1) + " 1);\n  .children[0] = s" + n + ";\n";
    }
    t += "xform root:\n";
    for (u64 i = 0; i < count; ++i)
        t += "  .children[" + std::to_string(i) + "] = x" + std::to_string(i) + ";\n";
    return t;
}

enum class SceneFile { ChainTopFirst, ChainDeepestFirst, ChainWrittenText, ChainWrittenBinary, Spheres };

std::string scenePath(SceneFile kind, u64 count)
{
    return "/tmp/scene_read_scale_bench_" + std::to_string(::getpid()) + "_" + std::to_string(count) +
           (kind == SceneFile::ChainWrittenBinary ? ".kfx" : ".kfa");
}

// Writes the file of that kind and count; false when that failed.
bool writeSceneFile(SceneFile kind, u64 count, const std::string& path)
{
    const bool written = kind == SceneFile::ChainWrittenText || kind == SceneFile::ChainWrittenBinary;
    const String text(
        (kind == SceneFile::Spheres ? spheresText(count) : chainText(count, kind != SceneFile::ChainDeepestFirst))
            .c_str());
    if (!written) {
        ox::File f;
        return f.openWriteText(String(path.c_str())) && f.write(text) && f.close();
    }
    Scene scene;
    return scene.loadDefs() && scene.parse(text) && scene.write(String(path.c_str()));
}

void readScene(benchmark::State& state, SceneFile kind)
{
    quietLog();
    const u64 count = static_cast<u64>(state.range(0));
    const std::string path = scenePath(kind, count);
    if (!writeSceneFile(kind, count, path)) {
        state.SkipWithError("the scene file could not be written");
        return;
    }
    double heapBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        const bool defs = scene.loadDefs();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        const bool ok = defs && scene.read(String(path.c_str()));
        state.PauseTiming();
        heapBytes = static_cast<double>(mallinfo2().uordblks - before);
        if (!ok || !scene.findNode(String(kind == SceneFile::Spheres ? "root" : "ball")))
            state.SkipWithError("reading failed");
        scene = Scene(static_cast<interfaces::IScene*>(nullptr)); // freeing is not part of reading
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["time_per_node"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_B_per_node"] = heapBytes / static_cast<double>(count);
}

void chainDepths(benchmark::internal::Benchmark* b)
{
    for (const int depth : {1000, 5000, 20000, 50000})
        b->Arg(depth);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(readScene, ChainTopFirst, SceneFile::ChainTopFirst)
    ->Name("NestedChain/ReadTopFirstKfa")
    ->Apply(chainDepths);
BENCHMARK_CAPTURE(readScene, ChainDeepestFirst, SceneFile::ChainDeepestFirst)
    ->Name("NestedChain/ReadDeepestFirstKfa")
    ->Apply(chainDepths);
BENCHMARK_CAPTURE(readScene, ChainWrittenText, SceneFile::ChainWrittenText)
    ->Name("NestedChain/ReadWrittenKfa")
    ->Apply(chainDepths);
BENCHMARK_CAPTURE(readScene, ChainWrittenBinary, SceneFile::ChainWrittenBinary)
    ->Name("NestedChain/ReadKfx")
    ->Apply(chainDepths);
BENCHMARK_CAPTURE(readScene, Spheres, SceneFile::Spheres)
    ->Name("ManySpheres/ReadKfa")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
