// Scene files at scale: writing and reading a scene of 1,000 meshes of 10,000
// triangles each (5,000 Vec3f points and 10,000 Vec3u triangles per mesh,
// about 180 MB of buffer data) as binary .kfx and as text .kfa. Each run
// reports its throughput over the file's size and the process's peak
// resident memory so far (getrusage), in MB.

#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <ox/file.h>
#include <ox/log.h>
#include <tovra_sdk/handles.h>

#include "attributes/input.h"
#include "files/kfa.h"
#include "files/kfx.h"
#include "graph/node.h"
#include "graph/scene.h"

namespace {

using ox::String;
using ox::u64;
using namespace ox::tovra_sdk;

// Also the node count that readScene expects of a complete read.
constexpr u64 kMeshes = 1000;
constexpr u64 kTriangles = 10000;
// Must stay above 2, because meshScene takes triangle indices modulo kPoints - 2.
constexpr u64 kPoints = 5000;

// The file readers and writers take the implementation object, so this unwraps the handle; the
// scene passed in must outlive the use of the pointer.
impl::Scene* implOf(Scene& scene) { return static_cast<impl::Scene*>(scene.impl()); }

// Declares the node type the meshes are made of. meshScene calls it before creating nodes, and
// readScene before reading into its empty scene.
void defineMesh(Scene& scene)
{
    Node def = scene.defineNode("mesh");
    def.createInput("points", AttrType::Buffer);
    def.createInput("triangles", AttrType::Buffer);
}

// Built on the first call and then shared by the write benchmarks, which call it ahead of their
// timed loop so that the building isn't measured.
Scene& meshScene()
{
    static Scene scene = [] {
        Scene s;
        defineMesh(s);
        std::vector<float> points(kPoints * 3);
        std::vector<unsigned> triangles(kTriangles * 3);
        for (u64 m = 0; m < kMeshes; ++m) {
            // Repeatable values from 0 to 100.002 that differ from mesh to mesh: the first float
            // is 0 in mesh 0 and 4.726 in mesh 1 (104729 % 100003 = 4726).
            for (u64 i = 0; i < points.size(); ++i)
                points[i] = static_cast<float>((i * 7919 + m * 104729) % 100003) * 1e-3f;
            for (u64 t = 0; t < kTriangles; ++t) {
                // Keeps base + 2 within the points: base runs from 0 to 4997, so the highest index
                // is 4999, and triangle 4998 starts again at 0.
                const unsigned base = static_cast<unsigned>(t % (kPoints - 2));
                triangles[t * 3] = base;
                triangles[t * 3 + 1] = base + 1;
                triangles[t * 3 + 2] = base + 2;
            }
            Node mesh = s.createNode("mesh", String::format("mesh%llu", static_cast<unsigned long long>(m)));
            auto* n = static_cast<impl::Node*>(mesh.impl());
            n->input(String("points"))->setBuffer(ox::BufRef(points.data(), ox::DataType::Vec3f, kPoints));
            n->input(String("triangles"))->setBuffer(ox::BufRef(triangles.data(), ox::DataType::Vec3u, kTriangles));
        }
        return s;
    }();
    return scene;
}

// A high-water mark for the whole process that never falls, so a later benchmark reports at least
// what an earlier one reached, the shared mesh scene included.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// 0 also stands for a file that can't be examined, which readScene takes as not written yet.
u64 fileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<u64>(st.st_size) : 0;
}

// The process id ties the files to this run: a read benchmark finds only what a write benchmark of
// the same process left.
std::string benchPath(const char* ext)
{
    return "/tmp/scene_file_bench_" + std::to_string(::getpid()) + ext;
}

void quietLog()
{
    // Static, so that the address handed to the log stays valid after this function returns.
    static int context = 0;
    ox::flushStartupMessages();
    ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});
}

template <bool Binary>
void writeScene(benchmark::State& state)
{
    quietLog();
    Scene& scene = meshScene();
    const std::string path = benchPath(Binary ? ".kfx" : ".kfa");
    for (auto _ : state) {
        // Declared inside the loop, so the file object's destruction is timed too and is over
        // before fileSize looks at the path.
        ox::File f;
        const bool opened = Binary ? f.openWriteBinary(String(path.c_str())) : f.openWriteText(String(path.c_str()));
        const bool ok = opened && (Binary ? impl::writeKfx(implOf(scene), f, false)
                                          : impl::writeKfa(implOf(scene), f, false));
        if (!ok)
            state.SkipWithError("writing failed");
    }
    const u64 bytes = fileSize(path);
    // Each iteration rewrites the same path, so the final size counts once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = peakMegabytes();
}

template <bool Binary>
void readScene(benchmark::State& state)
{
    quietLog();
    const std::string path = benchPath(Binary ? ".kfx" : ".kfa");
    if (fileSize(path) == 0) {
        state.SkipWithError("run the matching write benchmark first");
        return;
    }
    for (auto _ : state) {
        Scene scene;
        defineMesh(scene);
        ox::File f;
        bool ok = false;
        if (Binary)
            ok = f.openReadBinary(String(path.c_str())) && impl::isKfxFile(f) && impl::readKfx(implOf(scene), f);
        else
            ok = f.openReadText(String(path.c_str())) && impl::readKfa(implOf(scene), f);
        // The count catches a read that reports success but leaves meshes out.
        if (!ok || scene.nodeCount() != kMeshes)
            state.SkipWithError("reading failed");
        state.PauseTiming();
        scene = Scene(); // freeing the scene is not part of reading it
        state.ResumeTiming();
    }
    const u64 bytes = fileSize(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.counters["peak_MB"] = peakMegabytes();
    // The text file is deleted here, while the binary one is left to cleanUp.
    if (state.thread_index() == 0 && !Binary)
        std::remove(path.c_str());
}

void cleanUp(benchmark::State& state)
{
    // The library expects the state to be iterated, even with nothing to time.
    for (auto _ : state) {
    }
    std::remove(benchPath(".kfx").c_str());
}

} // namespace

// Benchmarks run in the order registered: each write precedes its read, and the binary file is
// gone before the text one is written.
BENCHMARK_TEMPLATE(writeScene, true)->Name("SceneFile/WriteKfx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_TEMPLATE(readScene, true)->Name("SceneFile/ReadKfx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(cleanUp)->Name("SceneFile/RemoveKfx")->Iterations(1);
BENCHMARK_TEMPLATE(writeScene, false)->Name("SceneFile/WriteKfa")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(readScene, false)->Name("SceneFile/ReadKfa")->Unit(benchmark::kMillisecond)->Iterations(1);
