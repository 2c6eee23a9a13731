// The world build on large render scenes assembled through the render
// scene's API: one million triangles in 1,000 meshes with one instance each,
// and 100,000 instances of one mesh. Each scene is timed for the world build
// alone and for the world build followed by the space partition (the world
// commit), as a render start runs them.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <ox/math.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/mesh.h"
#include "engine/scene/engine_scene.h"

namespace {

namespace sdk = ox::tovra_sdk;
using namespace ox::tovra;
using ox::u32;
using ox::u64;

// A grid of 25 x 20 quads as 1,000 triangles in the unit square.
void fillGrid(Mesh& mesh)
{
    constexpr u32 nx = 25;
    constexpr u32 ny = 20;
    std::vector<ox::math::Vec3f> points;
    for (u32 j = 0; j <= ny; ++j)
        for (u32 i = 0; i <= nx; ++i)
            points.push_back(ox::math::Vec3f{float(i) / nx, float(j) / ny, 0.02f * float((i * 7 + j * 3) % 5)});
    std::vector<ox::math::Vec3u> triangles;
    for (u32 j = 0; j < ny; ++j)
        for (u32 i = 0; i < nx; ++i) {
            const u32 a = j * (nx + 1) + i;
            triangles.push_back(ox::math::Vec3u{a, a + 1, a + nx + 2});
            triangles.push_back(ox::math::Vec3u{a, a + nx + 2, a + nx + 1});
        }
    mesh._vVertices.assign(points.data(), points.data() + points.size());
    mesh._vTriangles.assign(triangles.data(), triangles.data() + triangles.size());
    mesh.updateBounds();
    mesh.valid = true;
}

ox::math::MatT<4, double> placement(u64 i)
{
    ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
    m[0][3] = double(i % 100) * 1.5;
    m[1][3] = double((i / 100) % 100) * 1.5;
    m[2][3] = double(i / 10000) * 1.5;
    return m;
}

// A render scene of `meshes` grid meshes placed `instances` times in all
// (round robin).
std::unique_ptr<EngineScene> makeScene(u64 meshes, u64 instances)
{
    auto s = std::make_unique<EngineScene>();
    sdk::Scene scene;
    scene.loadDefs(ox::String());
    s->setScene(scene);
    s->reserveSlots();
    s->device = embree::newDevice(false);
    std::vector<Mesh*> list;
    for (u64 i = 0; i < meshes; ++i) {
        Mesh* mesh = s->createMesh();
        fillGrid(*mesh);
        list.push_back(mesh);
    }
    for (u64 i = 0; i < instances; ++i)
        s->addInstance(sdk::Node(), 1000 + i, list[i % meshes], placement(i), &s->defaultLambert, nullptr, false,
                       false);
    return s;
}

void runBuild(benchmark::State& state, u64 meshes, u64 instances, bool commit)
{
    std::unique_ptr<EngineScene> s = makeScene(meshes, instances);
    for (auto _ : state) {
        UpdateFlags flags;
        flags.geometry = 1;
        bool recommit = false;
        if (!s->buildWorld(flags, recommit)) {
            state.SkipWithError("world build failed");
            return;
        }
        if (commit) {
            s->world.startCommit(*s);
            s->world.waitForCommit();
        }
    }
    state.counters["instances"] = double(instances);
    state.counters["meshTriangles"] = double(meshes) * 1000.0; // triangles held, not placed
}

void BM_WorldBuild_1MTrianglesIn1000Instances(benchmark::State& state) { runBuild(state, 1000, 1000, false); }
void BM_WorldBuildAndCommit_1MTrianglesIn1000Instances(benchmark::State& state) { runBuild(state, 1000, 1000, true); }
void BM_WorldBuild_100000InstancesOfOneMesh(benchmark::State& state) { runBuild(state, 1, 100000, false); }
void BM_WorldBuildAndCommit_100000InstancesOfOneMesh(benchmark::State& state) { runBuild(state, 1, 100000, true); }

BENCHMARK(BM_WorldBuild_1MTrianglesIn1000Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldBuildAndCommit_1MTrianglesIn1000Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldBuild_100000InstancesOfOneMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldBuildAndCommit_100000InstancesOfOneMesh)->Unit(benchmark::kMillisecond);

} // namespace
