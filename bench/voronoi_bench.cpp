// Voronoi cell kernels: evaluations per second on one thread, per family and
// dimension, over a fixed pseudo-random set of sample points (the range a
// UV coordinate covers at the node's default scale).

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "patterns/voronoi.h"

namespace {

using namespace ox::nodes;
using Point = std::array<float, 3>;

constexpr float kJitter = 1.f;
constexpr float kSmoothness = 0.5f;

const std::vector<Point>& points()
{
    static const std::vector<Point> pts = [] {
        std::vector<Point> v;
        ox::u32 x = 12345;
        auto next = [&] {
            x = x * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly; scaled by 2^-24 they give [0, 1), then [0,
            // 10). For x >> 8 == 0x800000 the result is 5.0.
            return static_cast<float>(x >> 8) * 0x1p-24f * 10.f;
        };
        for (int i = 0; i < 4096; ++i) {
            // Three draws per point, in coordinate order. The 2D kernels leave the third unused,
            // so 2D and 3D runs share their first two coordinates.
            const float a = next();
            const float b = next();
            v.push_back({a, b, next()});
        }
        return v;
    }();
    return pts;
}

// A template, so that the compiler can inline the kernel into the loop instead of calling it
// through a pointer.
template <class Fn>
void run(benchmark::State& state, Fn fn)
{
    const std::vector<Point>& pts = points();
    for (auto _ : state) {
        // Adding up the results makes each evaluation count towards acc, which DoNotOptimize then
        // keeps alive; without this the kernel calls could be removed.
        float acc = 0.f;
        for (const Point& p : pts)
            acc += fn(p);
        benchmark::DoNotOptimize(acc);
    }
    // One item is one kernel evaluation, 4096 per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pts.size()));
}

// Folds a colour into the single float that run() accumulates, so that all three channels have to
// be computed.
float sum(const VoronoiRgb& c)
{
    return c.r + c.g + c.b;
}

// Defines one benchmark function and registers it. The expression is pasted into the lambda, so it
// must name the point p and yield something that adds to a float; the semicolon comes from the
// place of use.
#define VORONOI_BENCH(name, expr)                                                                                 \
    void BM_Voronoi##name(benchmark::State& state)                                                                \
    {                                                                                                              \
        run(state, [](const Point& p) { return expr; });                                                          \
    }                                                                                                              \
    BENCHMARK(BM_Voronoi##name)

VORONOI_BENCH(Closest2D, voronoiClosest2D(p[0], p[1], kJitter));
VORONOI_BENCH(Closest3D, voronoiClosest3D(p[0], p[1], p[2], kJitter));
VORONOI_BENCH(Edge2D, voronoiEdge2D(p[0], p[1], kJitter));
VORONOI_BENCH(Edge3D, voronoiEdge3D(p[0], p[1], p[2], kJitter));
VORONOI_BENCH(Voronoise2D, voronoise2D(p[0], p[1], kJitter, kSmoothness));
VORONOI_BENCH(Voronoise3D, voronoise3D(p[0], p[1], p[2], kJitter, kSmoothness));
VORONOI_BENCH(Watercolor2D, voronoiWatercolor2D(p[0], p[1], kJitter, kSmoothness));
VORONOI_BENCH(Watercolor3D, voronoiWatercolor3D(p[0], p[1], p[2], kJitter, kSmoothness));
VORONOI_BENCH(CellColor2D, sum(voronoiCellColor2D(p[0], p[1], kJitter)));
VORONOI_BENCH(CellColor3D, sum(voronoiCellColor3D(p[0], p[1], p[2], kJitter)));
VORONOI_BENCH(VoronoiseColor2D, sum(voronoiseColor2D(p[0], p[1], kJitter, kSmoothness)));
VORONOI_BENCH(VoronoiseColor3D, sum(voronoiseColor3D(p[0], p[1], p[2], kJitter, kSmoothness)));
// Calls the same three-coordinate function as the 3D case below, held to the plane where the third
// coordinate is 0.
VORONOI_BENCH(WatercolorColor2D, sum(voronoiWatercolorColor(p[0], p[1], 0.f, kJitter, kSmoothness)));
VORONOI_BENCH(WatercolorColor3D, sum(voronoiWatercolorColor(p[0], p[1], p[2], kJitter, kSmoothness)));

} // namespace
