// The tile solvers' tiled post-process of a full-HD render (2 x 2 tiles):
// reconstruction, the final filter and the display conversion, on one band
// thread per stage and on sixteen; the lens effects and the denoiser are off.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/image/tonemapping_interface.h"
#include "engine/render_state/tile_render_state.h"

namespace {

using namespace ox;
using namespace ox::tovra;

class Gentle final : public Tonemapping {
public:
    Triple& apply(Triple& out, Triple& in) const override
    {
        out = Triple(in.x / (1 + in.y), in.y / (1 + in.y), in.z / (1 + in.y));
        return out;
    }
};

void BM_OldPostProcessFullHd(benchmark::State& state)
{
    const u32 w = 1920, h = 1080;
    TileRenderState kfi;
    kfi.init(w, h, 50, nullptr);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float v = 0.5f + 0.5f * std::sin(0.01f * float(x + 2 * y));
            kfi.sampleCounts.at(x, y) = 4;
            kfi.imageA.at(x, y) = math::RgbT<float>(4 * v, 4 * v * 0.9f, 4 * v * 0.7f);
            for (u32 j = 0; j < 2; ++j)
                for (u32 i = 0; i < 2; ++i)
                    kfi.imageB.at(2 * x + i, 2 * y + j) = v * (2.6f + 0.2f * float(i + j)) / 4;
        }
    DenoisePipeline::Record record = kfi.postProcessRecord();
    record.threads = u32(state.range(0));
    Gentle tonemapper;
    for (auto _ : state) {
        DenoisePipeline::run(record, false, String("linear"), tonemapper, false, false);
        benchmark::DoNotOptimize(kfi.rgba8.pixels);
    }
    state.SetItemsProcessed(state.iterations() * i64(w) * h);
}
BENCHMARK(BM_OldPostProcessFullHd)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
