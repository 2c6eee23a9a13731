// Error-diffusion conversion of a full-HD display image to 8-bit RGBA, on one
// worker and on the record's full pool.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/render_state/error_diffusion.h"
#include "engine/render_state/kfi.h"

namespace {

using namespace ox;
using namespace ox::tovra;

void BM_DitherRgbFullHd(benchmark::State& state)
{
    const u32 w = 1920, h = 1080;
    kfi::Kfi record;
    record.display.create(w, h);
    record.workers.startOrRunHere(u32(state.range(0)), false);
    ImageRgb source;
    ImageRgba8 out;
    source.create(w, h);
    out.create(w, h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            source.at(x, y) =
                math::RgbT<float>(float(x) / w, float(y) / h, 0.5f + 0.5f * std::sin(0.01f * float(x + y)));
    for (auto _ : state) {
        ditherRgbToRgba8(record, out, source);
        benchmark::DoNotOptimize(out.pixels);
    }
    state.SetItemsProcessed(state.iterations() * i64(w) * h);
}
// 0: one worker per logical processor.
BENCHMARK(BM_DitherRgbFullHd)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
