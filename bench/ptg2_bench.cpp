// The path-guiding distribution's per-sample work on one core: drawing a
// direction from a learned quadtree, its pdf, recording a sample (point and
// box filter, with the optimizer step) and a leaf lookup, against a uniform
// sphere sample from the same manager as the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/guiding/ptg2_stree.h"
#include "engine/sampling/random_manager.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using namespace ox::tovra::ptg2;

math::Vec3f squareToDirection(double u, double v)
{
    const double cosTheta = 2.0 * u - 1.0;
    const double phi = 2.0 * std::numbers::pi * v;
    const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    return {float(std::cos(phi) * sinTheta), float(std::sin(phi) * sinTheta), float(cosTheta)};
}

// A sky with a sun, learned over four iterations: the kind of tree a leaf
// holds after a few passes.
DtreeWrapper learnedWrapper()
{
    DtreeWrapper w;
    StandardRandomManager rng(17, 3);
    for (int it = 0; it < 4; ++it) {
        w.reset();
        for (int s = 0; s < 50000; ++s) {
            const math::Vec3f d = squareToDirection(rng.randomDouble(), rng.randomDouble());
            const float sun = std::max(0.0f, 0.48f * d.x + 0.6f * d.y + 0.64f * d.z);
            DtreeRecord r;
            r.direction = d;
            r.radiance = 0.3f + 60.0f * std::pow(sun, 40.0f);
            r.statisticalWeight = 1.0f;
            w.record(r, true);
        }
        w.build();
    }
    return w;
}

void BM_Ptg2UniformSphereBaseline(benchmark::State& state)
{
    StandardRandomManager rng(5, 7);
    for (auto _ : state) {
        const math::Vec2d p = rng.sampleDouble2();
        benchmark::DoNotOptimize(squareToDirection(p.x, p.y));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2UniformSphereBaseline);

void BM_Ptg2Sample(benchmark::State& state)
{
    const DtreeWrapper w = learnedWrapper();
    StandardRandomManager rng(5, 7);
    for (auto _ : state) {
        const math::Vec2d p = w.sampling.sample(rng);
        benchmark::DoNotOptimize(squareToDirection(p.x, p.y));
    }
    state.counters["depth"] = w.sampling.maxDepth();
    state.counters["nodes"] = w.sampling.nodeCount();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2Sample);

void BM_Ptg2Pdf(benchmark::State& state)
{
    const DtreeWrapper w = learnedWrapper();
    StandardRandomManager rng(5, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.sampling.pdf(rng.sampleDouble2()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2Pdf);

// Arg 0: point filter, 1: box filter; every record also makes an optimizer
// step (a positive product).
void BM_Ptg2Record(benchmark::State& state)
{
    DtreeWrapper w = learnedWrapper();
    w.reset();
    StandardRandomManager rng(5, 7);
    const bool box = state.range(0) != 0;
    for (auto _ : state) {
        DtreeRecord r;
        r.direction = squareToDirection(rng.randomDouble(), rng.randomDouble());
        r.radiance = 1.0f;
        r.product = 0.5f;
        r.bsdfPdf = 0.3f;
        r.treePdf = 0.1f;
        r.mixturePdf = 0.2f;
        r.statisticalWeight = 1.0f;
        w.record(r, box);
    }
    benchmark::DoNotOptimize(w.building.statisticalWeight());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2Record)->Arg(0)->Arg(1);

// What a guided bounce costs the distribution: a sample, its pdf and the
// record of what came back (box filter), into the leaf's building tree.
void BM_Ptg2SamplePdfRecord(benchmark::State& state)
{
    DtreeWrapper w = learnedWrapper();
    w.reset();
    StandardRandomManager rng(5, 7);
    for (auto _ : state) {
        const math::Vec2d p = w.sampling.sample(rng);
        const double pdf = w.sampling.pdf(p) / (4.0 * std::numbers::pi);
        DtreeRecord r;
        r.direction = squareToDirection(p.x, p.y);
        r.radiance = 1.0f;
        r.product = 0.5f;
        r.bsdfPdf = 0.3f;
        r.treePdf = float(pdf);
        r.mixturePdf = 0.5f * (r.bsdfPdf + r.treePdf);
        r.statisticalWeight = 1.0f;
        w.record(r, true);
    }
    benchmark::DoNotOptimize(w.building.statisticalWeight());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2SamplePdfRecord);

// A lookup in a spatial tree of 4096 leaves.
void BM_Ptg2Lookup(benchmark::State& state)
{
    Stree tree({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    tree.lookup({0, 0, 0}).wrapper->building.addStatisticalWeight(4096.0f);
    tree.refine(1, -1);
    StandardRandomManager rng(5, 7);
    for (auto _ : state) {
        const math::Vec3f p = rng.randomFloat3();
        benchmark::DoNotOptimize(tree.lookup({2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, 2.0f * p.z - 1.0f}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ptg2Lookup);

} // namespace
