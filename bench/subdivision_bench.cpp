// Subdivision throughput: a 100 x 100 quad grid with a gentle wave (10,000
// quads, one UV channel, tangents) subdivided uniformly to levels 1 to 3.
// Reported as refined faces per second and input faces per second.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/geometry/mesh.h"
#include "engine/geometry/subdivision.h"

namespace {

using namespace ox;
using namespace ox::tovra;

// Builds a fresh quad grid with the timer paused, times one subdivide() call on it, and frees the
// result with the timer paused again. The refined face count is read from the mesh after the call,
// and the rates come from the last such count, the number of iterations and the measured time. The
// level is the benchmark's argument.
constexpr u32 kCells = 100;

void fillWavyGrid(Mesh& mesh)
{
    // Points outnumber cells by one per side: 101 x 101 = 10,201 points for 10,000 quads.
    const u32 n = kCells + 1;
    std::vector<math::Vec3f> points;
    std::vector<math::Vec2f> uvs;
    std::vector<math::Vec4f> tangents;
    std::vector<math::Vec4u> quads;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            const float fx = float(x) / kCells, fy = float(y) / kCells;
            points.push_back(math::Vec3f(fx, fy, 0.05f * std::sin(12.0f * fx) * std::cos(9.0f * fy)));
            uvs.push_back(math::Vec2f(fx, fy));
            tangents.push_back(math::Vec4f(1, 0, 0, 1));
        }
    for (u32 y = 0; y < kCells; ++y)
        for (u32 x = 0; x < kCells; ++x) {
            // The corners run round the cell in order: x = 2, y = 1 gives i = 103 and the quad
            // 103, 104, 205, 204.
            const u32 i = x + y * n;
            quads.push_back(math::Vec4u(i, i + 1, i + n + 1, i + n));
        }
    mesh._vVertices.assign(points.data(), points.data() + points.size());
    mesh._vUVs.assign(uvs.data(), uvs.data() + uvs.size());
    mesh._vTangents.assign(tangents.data(), tangents.data() + tangents.size());
    mesh._vQuads.assign(quads.data(), quads.data() + quads.size());
    mesh.options.uvChannelCount = 1;
    mesh.options.subdivide = true;
    mesh.options.maxMemory = 4096;
}

void BM_SubdivideGrid(benchmark::State& state)
{
    const u64 level = u64(state.range(0));
    u64 refined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // subdivide() refines the mesh in place, so each iteration needs a new one; a reused mesh
        // would start out already refined.
        auto mesh = std::make_unique<Mesh>();
        fillWavyGrid(*mesh);
        mesh->options.subdivisionLevel = level;
        state.ResumeTiming();
        bool normals = false;
        const bool ok = subdivide(*mesh, false, normals);
        benchmark::DoNotOptimize(ok);
        refined = mesh->_vQuads.size();
        state.PauseTiming();
        mesh.reset(); // freed outside the timed region
        state.ResumeTiming();
    }
    // kIsRate divides by elapsed time, so the count for one iteration is first multiplied by the
    // iterations.
    state.counters["refined_faces/s"] =
        benchmark::Counter(double(refined) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["input_faces/s"] =
        benchmark::Counter(double(kCells * kCells) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["refined_faces"] = double(refined);
}

BENCHMARK(BM_SubdivideGrid)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

} // namespace
