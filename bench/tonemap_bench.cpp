// Tonemapping operators per pixel: the post-process calls the active one for
// every pixel of the sensor image.

#include <benchmark/benchmark.h>

#include <vector>

#include <ox/string.h>

#include "engine/camera/tonemapping.h"

namespace {

using ox::tovra::Tonemapping;
using ox::tovra::Triple;

// A spread of XYZ colours from deep shadow to well past white.
const std::vector<Triple>& pixels()
{
    // Filled once, on the first call; the fixed seed gives every operator the same 65,536 colours.
    static const std::vector<Triple> data = [] {
        std::vector<Triple> v(1 << 16);
        ox::u32 x = 12345;
        for (Triple& p : v) {
            x = x * 1664525u + 1013904223u;
            // The top 12 bits run from 0 to 4095, so scale runs from 0 to just under 16. For x >>
            // 20 == 512 it is 2.0 and the colour (0.6, 0.7, 0.4), before the low byte adds less
            // than 0.5 to the third component alone.
            const float scale = float(x >> 20) / 256.0f;
            p = Triple(0.3f * scale, 0.35f * scale, 0.2f * scale + float(x & 255) / 512.0f);
        }
        return v;
    }();
    return data;
}

ox::tovra::TonemappingSet& operators()
{
    // Not deleted, so the returned reference stays valid until the process ends. The parameters
    // are set before run() enters its loop and are not timed; aces keeps what its constructor gave
    // it.
    static ox::tovra::TonemappingSet* set = [] {
        auto* s = new ox::tovra::TonemappingSet();
        s->reinhard.set(1.0f, 0.25f);
        s->falseColor.set(1.0f, 1.0f);
        s->filmicHable.set(0.15f, 0.5f, 0.1f, 0.2f, 0.02f, 0.3f, 11.2f, 2.0f);
        s->visionTone.set(5.0f, 2.0f, 1.2f);
        s->cameraResponse.setModel(ox::String("PORTRA_400NCCD"), 1.0f, 0.5f);
        return s;
    }();
    return *set;
}

void run(benchmark::State& state, const Tonemapping& op)
{
    const std::vector<Triple>& in = pixels();
    std::vector<Triple> work(in.size());
    for (auto _ : state) {
        // apply() writes over its input here, so each pass needs a fresh copy; otherwise the
        // second would map colours already mapped. The copy is part of the time measured.
        work = in;
        for (Triple& p : work)
            op.apply(p, p);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * ox::i64(in.size()));
}

void BM_TonemapReinhard(benchmark::State& s) { run(s, operators().reinhard); }
void BM_TonemapAces(benchmark::State& s) { run(s, operators().aces); }
void BM_TonemapFilmicHable(benchmark::State& s) { run(s, operators().filmicHable); }
void BM_TonemapFalseColor(benchmark::State& s) { run(s, operators().falseColor); }
void BM_TonemapVisionTone(benchmark::State& s) { run(s, operators().visionTone); }
void BM_TonemapCameraResponse(benchmark::State& s) { run(s, operators().cameraResponse); }

BENCHMARK(BM_TonemapReinhard);
BENCHMARK(BM_TonemapAces);
BENCHMARK(BM_TonemapFilmicHable);
BENCHMARK(BM_TonemapFalseColor);
BENCHMARK(BM_TonemapVisionTone);
BENCHMARK(BM_TonemapCameraResponse);

} // namespace
