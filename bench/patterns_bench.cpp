// Procedural patterns: evaluations per second on one thread of the noise,
// flakes and scratches kernels, and of whole noise, Voronoi and flakes nodes
// through the SDK (what a shading point pays), over fixed pseudo-random
// points. BM_Patterns_Voronoi3D is the baseline the others are read against.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include <tovra_sdk/tovra_sdk.h>

#include "patterns/flakes.h"
#include "patterns/noise.h"
#include "patterns/scratches.h"
#include "patterns/voronoi.h"

namespace {

using namespace ox::nodes;
using Point = std::array<float, 3>;

// Filled once, on the first call, and shared by the kernel and node benchmarks, so they run over
// the same 4096 points. The constant seed makes the points identical from run to run.
const std::vector<Point>& points()
{
    static const std::vector<Point> pts = [] {
        std::vector<Point> v;
        ox::u32 x = 54321;
        auto next = [&] {
            x = x * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits, which a float holds exactly, and drops the low
            // bits, which repeat quickly in this kind of generator. The result lies in [0, 10): x
            // = 0x80000000 gives 0.5 * 10 = 5.
            return static_cast<float>(x >> 8) * 0x1p-24f * 10.f;
        };
        for (int i = 0; i < 4096; ++i) {
            const float a = next();
            const float b = next();
            v.push_back({a, b, next()});
        }
        return v;
    }();
    return pts;
}

// One iteration is a pass over all the points, and an item is one point. Taking fn as a template
// parameter lets the compiler inline the kernel call. The sum makes every result count, so a
// single DoNotOptimize per pass is enough and adds nothing to the cost of a point.
template <class Fn>
void run(benchmark::State& state, Fn fn)
{
    const std::vector<Point>& pts = points();
    for (auto _ : state) {
        float acc = 0.f;
        for (const Point& p : pts)
            acc += fn(p);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pts.size()));
}

void BM_Patterns_Voronoi3D(benchmark::State& state)
{
    run(state, [](const Point& p) { return voronoiClosest3D(p[0], p[1], p[2], 1.f); });
}
BENCHMARK(BM_Patterns_Voronoi3D);

void BM_Patterns_Simplex3(benchmark::State& state)
{
    run(state, [](const Point& p) { return simplexNoise3(p[0], p[1], p[2]); });
}
BENCHMARK(BM_Patterns_Simplex3);

void BM_Patterns_NoiseFbm3Octaves(benchmark::State& state)
{
    run(state, [](const Point& p) { return noiseFbm(p[0], p[1], p[2], 1.f, 3, 1.f, 2.f, 1.f); });
}
BENCHMARK(BM_Patterns_NoiseFbm3Octaves);

void BM_Patterns_NoiseFbm10Octaves(benchmark::State& state)
{
    // Besides the octave count, the last argument differs from the three-octave run: 0.5 here
    // against 1.
    run(state, [](const Point& p) { return noiseFbm(p[0], p[1], p[2], 1.f, 10, 1.f, 2.f, 0.5f); });
}
BENCHMARK(BM_Patterns_NoiseFbm10Octaves);

void BM_Patterns_Flakes3D(benchmark::State& state)
{
    run(state, [](const Point& p) { return flakes3D(p[0], p[1], p[2], 0.5f, 0.5f, 0.1f).tz; });
}
BENCHMARK(BM_Patterns_Flakes3D);

void BM_Patterns_Flakes2D(benchmark::State& state)
{
    run(state, [](const Point& p) { return flakes2D(p[0], p[1], 0.5f, 0.5f, 0.1f).tz; });
}
BENCHMARK(BM_Patterns_Flakes2D);

void BM_Patterns_Scratches(benchmark::State& state)
{
    const ScratchSettings s;
    // The lambda holds s by reference, which is fine as run finishes before s goes out of scope.
    // Scaling by 0.1 brings the coordinates into [0, 1).
    run(state, [&](const Point& p) { return scratchAt(p[0] * 0.1, p[1] * 0.1, s).d; });
}
BENCHMARK(BM_Patterns_Scratches);

// ---- whole nodes through the SDK ----------------------------------------------

class PointCtx : public ox::tovra_sdk::EvalCtx {
public:
    explicit PointCtx(const ox::tovra_sdk::Output& out) : EvalCtx(out.impl()) {}
    // Returns whatever position holds at the time of the call, so runNode can move a single
    // context from point to point instead of building one per point.
    ox::math::PosT<3, double> localPosition() const override { return position; }
    ox::math::PosT<3, double> position;
};

// Times a whole node of the given type. Scene, node and context are made before the loop, so only
// the evaluations are timed. The scene is local, so one run's node does not carry over into the
// next.
void runNode(benchmark::State& state, const char* type)
{
    namespace sdk = ox::tovra_sdk;
    sdk::Scene scene;
    scene.loadDefs(ox::String());
    sdk::Node node = scene.createNode(ox::String(type), ox::String("benchNode"));
    // The node is prepared before its output is fetched and evaluated; a node that is missing or
    // fails to prepare skips the benchmark.
    if (!node || !node.nodePrep()) {
        state.SkipWithError("the node could not be made");
        return;
    }
    sdk::Output out = node.output(ox::String("outColor"));
    PointCtx ctx(out);
    const std::vector<Point>& pts = points();
    for (auto _ : state) {
        double acc = 0;
        for (const Point& p : pts) {
            // Must be set before asRgba, which receives the position only through ctx. The scaling
            // maps the points from [0, 10) to [0, 1).
            ctx.position = ox::math::PosT<3, double>(p[0] * 0.1, p[1] * 0.1, p[2] * 0.1);
            ox::math::RgbaT<double> c;
            out.impl()->asRgba(&c, &ctx);
            // Only the red channel enters the sum, which is enough to keep the evaluation from
            // being optimized away.
            acc += c.r;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pts.size()));
}

void BM_Patterns_NoiseNode(benchmark::State& state) { runNode(state, "noise"); }
BENCHMARK(BM_Patterns_NoiseNode);
void BM_Patterns_VoronoiNode(benchmark::State& state) { runNode(state, "voronoi"); }
BENCHMARK(BM_Patterns_VoronoiNode);
void BM_Patterns_FlakesNode(benchmark::State& state) { runNode(state, "flakes"); }
BENCHMARK(BM_Patterns_FlakesNode);

} // namespace
