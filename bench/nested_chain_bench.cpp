// Reading nested transform chains, 1,000 to 50,000 deep: `xform t0` places t1,
// which places t2, and so on down to one sphere, with the core node
// definitions loaded as for a render. Four files of each depth: the text with
// the top of the chain first and with its deepest transform first, and the
// text and binary files the scene's writer makes. Each run reports the time per
// transform (time_per_node) and the heap the read scene keeps per transform
// (heap_B_per_node, mallinfo2 as in BM_LoadCoreDefs); both stay flat across
// depths when reading is linear.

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

enum class ChainFile { TopFirstText, DeepestFirstText, WrittenText, WrittenBinary };

std::string chainPath(ChainFile kind, u64 depth)
{
    return "/tmp/nested_chain_bench_" + std::to_string(::getpid()) + "_" + std::to_string(depth) +
           (kind == ChainFile::WrittenBinary ? ".kfx" : ".kfa");
}

// Writes the file of that kind and depth; false when that failed.
bool writeChainFile(ChainFile kind, u64 depth, const std::string& path)
{
    const String text(chainText(depth, kind != ChainFile::DeepestFirstText).c_str());
    if (kind == ChainFile::TopFirstText || kind == ChainFile::DeepestFirstText) {
        ox::File f;
        return f.openWriteText(String(path.c_str())) && f.write(text) && f.close();
    }
    Scene scene;
    return scene.loadDefs() && scene.parse(text) && scene.write(String(path.c_str()));
}

void readChain(benchmark::State& state, ChainFile kind)
{
    quietLog();
    const u64 depth = static_cast<u64>(state.range(0));
    const std::string path = chainPath(kind, depth);
    if (!writeChainFile(kind, depth, path)) {
        state.SkipWithError("the chain file could not be written");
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
        if (!ok || !scene.findNode(String("ball")))
            state.SkipWithError("reading failed");
        scene = Scene(static_cast<interfaces::IScene*>(nullptr)); // freeing is not part of reading
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * depth));
    state.counters["time_per_node"] = benchmark::Counter(
        static_cast<double>(depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_B_per_node"] = heapBytes / static_cast<double>(depth);
}

void chainDepths(benchmark::internal::Benchmark* b)
{
    for (const int depth : {1000, 5000, 20000, 50000})
        b->Arg(depth);
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(readChain, TopFirstKfa, ChainFile::TopFirstText)->Name("NestedChain/ReadTopFirstKfa")->Apply(chainDepths);
BENCHMARK_CAPTURE(readChain, DeepestFirstKfa, ChainFile::DeepestFirstText)
    ->Name("NestedChain/ReadDeepestFirstKfa")
    ->Apply(chainDepths);
BENCHMARK_CAPTURE(readChain, WrittenKfa, ChainFile::WrittenText)->Name("NestedChain/ReadWrittenKfa")->Apply(chainDepths);
BENCHMARK_CAPTURE(readChain, WrittenKfx, ChainFile::WrittenBinary)->Name("NestedChain/ReadKfx")->Apply(chainDepths);
