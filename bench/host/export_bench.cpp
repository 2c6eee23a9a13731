// The exporter over host scenes made in the stand-in host: the whole-scene
// export of 1,000 meshes of 100 triangles each (100k triangles in all, each
// mesh under its own transform, all in the default shading group) and of one
// mesh of 1M triangles, into a fresh SDK scene each time. Beside each, in the
// same run, the time of writing the exported SDK scene to a binary .kfx
// file: the counter "per_kfx" is the export's mean time over the write's, the
// figure to compare across machines.
//
// Meshes are grids of quads (kept as quads by the export, two triangles
// each). The exporter and its scene are made outside the timed part: the
// node definitions it loads are not the export.

#include <maya/MDagPath.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MIntArray.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include <ox/log.h>
#include <tovra_host/host.h>

#include "src/exporter/exporter.h"

namespace {

using Clock = std::chrono::steady_clock;

void quietLog()
{
    static int context = 0;
    ox::flushStartupMessages();
    ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});
}

// A grid of columns x rows quads in the host's XZ plane under a new
// transform moved to (x, 0, z), in the default shading group.
void addGrid(int columns, int rows, double x, double z, const std::string& name)
{
    const MObject transform = tovra_host::createNode("transform", name);
    MFnDependencyNode(transform).findPlug("translateX", true).setValue(x);
    MFnDependencyNode(transform).findPlug("translateZ", true).setValue(z);
    MFloatPointArray points;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            points.append(MFloatPoint(static_cast<float>(c) / columns, 0.0f, static_cast<float>(r) / rows));
    MIntArray counts, connects;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            counts.append(4);
            const int corner = r * (columns + 1) + c;
            for (int v : {corner, corner + columns + 1, corner + columns + 2, corner + 1})
                connects.append(v);
        }
    MFnMesh fn;
    MStatus status;
    const MObject mesh = fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points,
                                   counts, connects, transform, &status);
    MDagPath path;
    if (!status || !MDagPath::getAPathTo(mesh, path))
        return;
    const MObject group = tovra_host::findNode("initialShadingGroup");
    if (!group.isNull())
        MFnSet(group).addMember(path);
}

// 0: 1,000 meshes of 5 x 10 quads; 1: one mesh of 1,000 x 500 quads.
void buildScene(int which)
{
    tovra_host::resetHost();
    tovra_host::newScene();
    if (which == 0) {
        for (int i = 0; i < 1000; ++i)
            addGrid(5, 10, 1.5 * (i % 40), 1.5 * (i / 40), "grid" + std::to_string(i));
    } else {
        addGrid(1000, 500, 0.0, 0.0, "bigGrid");
    }
}

void BM_HostExport(benchmark::State& state)
{
    quietLog();
    buildScene(static_cast<int>(state.range(0)));
    std::unique_ptr<ox::tovra_maya::Exporter> exporter;
    double exportSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        exporter.reset();
        exporter = std::make_unique<ox::tovra_maya::Exporter>();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        if (exporter->exportToScene(exporter->scene) != MS::kSuccess) {
            state.SkipWithError("the export failed");
            break;
        }
        exportSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!exporter || state.iterations() == 0)
        return;

    // The baseline: the same exported scene written as .kfx, a few times.
    const std::string path = "/tmp/host_export_bench_" + std::to_string(::getpid()) + ".kfx";
    constexpr int kWrites = 5;
    double writeSeconds = 0.0;
    for (int i = 0; i < kWrites; ++i) {
        const Clock::time_point start = Clock::now();
        if (!exporter->scene.write(ox::String(path.c_str()))) {
            state.SkipWithError("writing the .kfx failed");
            break;
        }
        writeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::remove(path.c_str());
    const double exportMean = exportSeconds / static_cast<double>(state.iterations());
    const double writeMean = writeSeconds / kWrites;
    state.counters["export_ms"] = exportMean * 1e3;
    state.counters["kfx_ms"] = writeMean * 1e3;
    state.counters["per_kfx"] = writeMean > 0.0 ? exportMean / writeMean : 0.0;
    exporter.reset();
    tovra_host::resetHost();
}
BENCHMARK(BM_HostExport)->ArgName("bigMesh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
