// The tile solvers' light choice: the cost of one sampleLight with n quad
// lights around the receiver. Up to 64 lights every light of the mask is
// tested; past 64 the choice is uniform and the tests are skipped, so the
// 65-light figure should sit near the 1-light one. Compare the figures of one
// run against BM_LightChoice/1.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <ox/pcg_rng.h>

#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/solvers/light_selection.h"

namespace {

using namespace ox::tovra;

struct LightRing {
    explicit LightRing(int n)
    {
        surfaces.reserve(n);
        records.resize(n);
        for (int i = 0; i < n; ++i) {
            surfaces.push_back(std::make_unique<QuadSurface>());
            surfaces.back()->setSize(0.5f, 0.5f);
            // Facing down, spread over a grid above the receiver.
            ox::math::MatT<4, double> m = ox::math::MatT<4, double>::identity();
            m(1, 1) = -1.0;
            m(2, 2) = -1.0;
            m(0, 3) = double(i % 9) - 4.0;
            m(1, 3) = double(i / 9) - 4.0;
            m(2, 3) = 3.0;
            instances.push_back(std::make_unique<Instance>(10 + i, ox::tovra_sdk::Node(), 10 + i,
                                                           surfaces.back().get(), m, nullptr, nullptr, 0u));
            records[i].instance = instances.back().get();
            instances.back()->lightEntry = &records[i];
            surfaces.back()->setupSphericalRectangle(*instances.back());
            surfaces.back()->prepareLightSampling(*instances.back());
        }
        point.hit.point = point.hit.above = point.hit.below = ox::math::Vec3f(0, 0, 0);
        point.hit.geometricNormal = point.hit.shadingNormal = ox::math::Vec3f(0, 0, 1);
        point.normal = ox::math::Vec3f(0, 0, 1);
        point.materialFlags = 0x1;
    }
    std::vector<std::unique_ptr<QuadSurface>> surfaces;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<LightRecord> records;
    LightChoicePoint point;
};

void BM_LightChoice(benchmark::State& state)
{
    const LightRing ring(static_cast<int>(state.range(0)));
    const SampledLights lights{ring.records.data(), ring.records.size()};
    ox::PcgRng rng(3, 9);
    LightChoice s;
    for (auto _ : state) {
        const bool ok = sampleLight(lights, ring.point, s, rng.uniformDouble(), rng.uniformDouble(),
                                    rng.uniformDouble(), ~ox::u64(0));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.pdf);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightChoice)->Arg(1)->Arg(8)->Arg(64)->Arg(65);

} // namespace
