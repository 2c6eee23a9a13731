// The Tiki's per-connection cost: the geometry of a vertex-to-light
// connection alone, and its shadow segment through a committed world with
// 0, 4 and 16 pass-through panes between the ends (each pane one crossing:
// a pick on the inside list, its filter and the next query).

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"
#include "engine/materials/material.h"
#include "engine/tiki/tiki_connection.h"

namespace {

using namespace ox;
using namespace ox::tovra;

// Measures one vertex-to-light connection at two stages. Ends supplies a surface vertex and a
// light sample that face each other; setupLightConnection() turns them into a TikiConnection, and
// the first benchmark times that step. The second runs it once, then times traceShadowSegment() on
// the finished connection through a world holding the requested number of panes. The world must be
// committed, and the path and shadow buffers created, before that loop starts.
struct Ends {
    Material material{tovra_sdk::Node()};
    ShadingRecord record;
    TikiVertex vertex;
    LightSample light;

    Ends()
    {
        material.lobeSides = kReflectSide;
        vertex.kind = TikiVertexKind::Surface;
        // The vertex points at sibling members, so a copied or moved Ends would still refer to the
        // old object's material and record.
        vertex.material = &material;
        vertex.facingNormal = math::Vec3f(0, 0, 1);
        vertex.distance = 1.0;
        vertex.bsdf = &record;
        light.position = math::Vec3f(0.1f, 0.2f, 20.0f);
        light.normal = math::Vec3f(0, 0, -1);
    }
};

void BM_TikiLightConnectionSetup(benchmark::State& state)
{
    Ends e;
    TikiConnection c;
    u32 i = 0;
    for (auto _ : state) {
        // Moves x from 0.00 to 0.15 in sixteen positions, so consecutive set-ups do not see the
        // same vertex.
        e.vertex.position = math::Vec3d(double(i & 15u) * 0.01, 0.0, 0.0);
        benchmark::DoNotOptimize(setupLightConnection(c, e.vertex, e.light));
        benchmark::DoNotOptimize(c.segmentEnd);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TikiLightConnectionSetup);

void BM_TikiShadowSegment(benchmark::State& state)
{
    const u32 panes = u32(state.range(0));
    EmbreeDevice device = embree::newDevice(false);
    {
        Mesh quad;
        const math::Vec3f points[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        quad._vVertices.assign(points, points + 4);
        const math::Vec4u quads[] = {{0, 1, 2, 3}};
        quad._vQuads.assign(quads, quads + 1);
        quad.updateBounds();
        quad.valid = true;
        Material glass{tovra_sdk::Node()};
        glass.flags = kMaterialTranslucent;
        glass.constantOpacity = 0.1f;
        // Matches the material's slot in table below, which has one entry.
        glass.index = 0;
        const Material* table[] = {&glass};

        std::vector<Intersector*> surfaces{nullptr, nullptr, &quad};
        std::vector<Instance*> instances(10, nullptr);
        std::vector<std::unique_ptr<Instance>> owned;
        for (u32 k = 0; k < panes; ++k) {
            auto inst = std::make_unique<Instance>();
            inst->intersector = &quad;
            // Taken before push_back, so the index equals the slot the instance is about to fill;
            // the ten leading nulls make the first pane 10.
            inst->index = u32(instances.size());
            math::MatT<4, double> m = math::MatT<4, double>::identity();
            // Spreads the panes from z = 1 towards the light at z = 20 without reaching it: four
            // panes stand at 1, 5.5, 10 and 14.5.
            m[2][3] = 1.0 + double(k) * 18.0 / double(panes);
            inst->setTransform(m, true);
            inst->flags = RenderFlag::visible | RenderFlag::visibleToCamera | RenderFlag::visibleToIndirect;
            inst->material = &glass;
            // The raw pointer is taken before the move empties inst; owned then keeps the instance
            // alive.
            instances.push_back(inst.get());
            owned.push_back(std::move(inst));
        }
        SceneIntersector world;
        WorldTables tables;
        tables.device = device;
        tables.intersectors = surfaces.data();
        tables.intersectorCount = surfaces.size();
        // Read after the loop, since push_back may have moved the array.
        tables.instances = instances.data();
        tables.instanceCount = instances.size();
        world.createScene(device);
        world.startCommit(tables);
        world.waitForCommit();
        const TikiWorldShadowScene scene(world, instances.data(), instances.size(), table, 1);

        Ends e;
        TikiConnection c;
        TikiShadowOutput shadow;
        TikiPath path;
        if (!shadow.create() || !path.create(true) || !path.resize(8, 1.0f) ||
            !setupLightConnection(c, e.vertex, e.light)) {
            state.SkipWithError("set-up failed");
            embree::releaseDevice(device);
            return;
        }
        for (auto _ : state) {
            // The same connection is traced each time, so subtracting the 0-pane time and dividing
            // by the pane count gives an average cost per crossing.
            benchmark::DoNotOptimize(traceShadowSegment(c, shadow, nullptr, scene, path, nullptr));
            benchmark::DoNotOptimize(shadow.transmittance[0]);
        }
        state.SetItemsProcessed(state.iterations());
        world.clear(tables);
    }
    embree::releaseDevice(device);
}
BENCHMARK(BM_TikiShadowSegment)->Arg(0)->Arg(4)->Arg(16);

} // namespace
