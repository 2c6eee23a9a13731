// Text scenes with one long array: a Real array of N elements written by the
// scene writer (one statement per element, "[i]" indexes), and the same array
// written as appends ("[*]"). Reading must take time linear in N: the
// per-element time (ns_per_element) stays flat from 16,000 to 100,000.

#include <cstdio>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <ox/file.h>
#include <ox/log.h>
#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "files/kfa.h"
#include "graph/node.h"
#include "graph/scene.h"

namespace {

using ox::String;
using ox::u64;
using namespace ox::tovra_sdk;

// Measures how long a scene reader takes on one long Real array, once from an indexed file on disk
// and once from append statements held in memory. Each benchmark prepares its input before the
// timed loop, then in every iteration defines "holder" in a new scene, parses, and checks the
// element count through readBack. Both inputs carry the same values, and both benchmarks report
// through finish, so their figures compare directly.
impl::Scene* implOf(Scene& scene) { return static_cast<impl::Scene*>(scene.impl()); }

void quietLog()
{
    // The initializer of a function-local static runs once per process, so calling this from both
    // benchmarks still adds a single subscriber.
    static const bool subscribed = [] {
        // Static because its address is handed to the subscription, which outlives this lambda
        // call.
        static int context = 0;
        ox::flushStartupMessages();
        ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});
        return true;
    }();
    (void)subscribed;
}

// The process id keeps concurrent runs apart and the count keeps the two sizes apart.
std::string benchPath(u64 count)
{
    return "/tmp/kfa_array_bench_" + std::to_string(::getpid()) + "_" + std::to_string(count) + ".kfa";
}

// The file of count elements as the writer writes it.
bool writeIndexed(const std::string& path, u64 count)
{
    Scene scene;
    scene.defineNode("holder");
    Node holder = scene.createNode("holder", "h");
    impl::Input* reals = static_cast<impl::Node*>(holder.impl())->createArray("reals", AttrType::Real);
    // Quarter steps are exact in binary: element 3 is 1.75.
    for (u64 i = 0; i < count; ++i)
        reals->appendElement()->setReal(static_cast<double>(i) * 0.25 + 1.0);
    ox::File f;
    return f.openWriteText(String(path.c_str())) && impl::writeKfa(implOf(scene), f, false);
}

// The same array as one append statement per element.
std::string appendText(u64 count)
{
    // The node statement has to come before the appends, which address h by name. Element 3 then
    // reads "h.reals[*] = 1.750000;".
    std::string text = "# tovra scene\n# version: 20241014\n\nholder h;\n";
    for (u64 i = 0; i < count; ++i)
        text += "h.reals[*] = " + std::to_string(static_cast<double>(i) * 0.25 + 1.0) + ";\n";
    return text;
}

void finish(benchmark::State& state, u64 count, u64 bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(count * state.iterations()));
    state.counters["file_KB"] = static_cast<double>(bytes) / 1e3;
    // The rate flag multiplies by the iterations and divides by the time, and the invert flag
    // takes the reciprocal. With 16,000 elements at 2 ms per iteration, 1.6e-5 / 0.002 = 0.008
    // inverts to 125 ns per element.
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

bool readBack(Scene& scene, u64 count)
{
    Node h = scene.findNode("h");
    return h && static_cast<impl::Node*>(h.impl())->input(String("reals"))->inputCount() == count;
}

void readIndexed(benchmark::State& state)
{
    quietLog();
    const u64 count = static_cast<u64>(state.range(0));
    const std::string path = benchPath(count);
    if (!writeIndexed(path, count)) {
        state.SkipWithError("writing failed");
        return;
    }
    u64 bytes = 0;
    for (auto _ : state) {
        Scene scene;
        scene.defineNode("holder");
        ox::File f;
        const bool ok = f.openReadText(String(path.c_str())) && impl::readKfa(implOf(scene), f);
        bytes = ok ? f.len() : 0;
        if (!ok || !readBack(scene, count))
            state.SkipWithError("reading failed");
        state.PauseTiming();
        scene = Scene(); // freeing the scene is not part of reading it
        state.ResumeTiming();
    }
    // Every iteration reopens the file, so it can be removed only after the loop.
    std::remove(path.c_str());
    finish(state, count, bytes);
}

void readAppends(benchmark::State& state)
{
    quietLog();
    const u64 count = static_cast<u64>(state.range(0));
    const std::string text = appendText(count);
    for (auto _ : state) {
        Scene scene;
        scene.defineNode("holder");
        const bool ok = impl::parseKfa(implOf(scene), String(text.c_str(), text.size()));
        if (!ok || !readBack(scene, count))
            state.SkipWithError("reading failed");
        // Without the assignment under a stopped clock, the parsed array would be freed at the end
        // of the loop body, inside the timing.
        state.PauseTiming();
        scene = Scene();
        state.ResumeTiming();
    }
    finish(state, count, text.size());
}

} // namespace

// From the first size to the second N grows 6.25 times; quadratic reading would raise
// ns_per_element by about that factor.
BENCHMARK(readIndexed)->Name("KfaArray/ReadIndexed")->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(readAppends)->Name("KfaArray/ReadAppends")->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);
