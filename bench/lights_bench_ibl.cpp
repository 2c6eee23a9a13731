// Image dome light sampling: directions per second drawn from the importance
// tables of a 2048 x 1024 environment image (a sky gradient with a small,
// very bright sun), and the cost of building those tables.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/geometry/light_sample.h"
#include "engine/lights/ibl_map.h"

namespace {

using namespace ox;
using namespace ox::tovra;

// Times four operations on an image-based light: drawing a direction, drawing a full light sample,
// looking up the density of a given direction, and building the importance tables. The first three
// share one map that is built on first use from one synthetic image; the last rebuilds a map from
// that same image in every iteration. Image and map are held through static pointers and stay
// alive until the process ends, so pointers to them remain valid across benchmarks.
PixelBuffer& benchImage()
{
    static PixelBuffer* image = [] {
        auto* buffer = new PixelBuffer;
        const u32 w = 2048, h = 1024;
        buffer->allocate(PixelBuffer::packResolution(w, h), PixelRgbFloat);
        float* p = reinterpret_cast<float*>(buffer->pixels);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                // The sky is 0.2 at the top row and peaks at 1.0 in the middle row, y = 512.
                const float sky = 0.2f + 0.8f * std::cos(3.14159265f * (float(y) / h - 0.5f));
                const float dx = float(x) - 1500.0f, dy = float(y) - 300.0f;
                // 36 is a squared radius: pixels less than 6 away from (1500, 300) belong to the
                // sun.
                const float sun = dx * dx + dy * dy < 36.0f ? 5000.0f : 0.0f;
                // Rows are packed with three floats per pixel, so pixel (1, 2) starts at float (2
                // * 2048 + 1) * 3 = 12291.
                float* c = p + (u64(y) * w + x) * 3;
                c[0] = 0.6f * sky + sun;
                c[1] = 0.8f * sky + sun;
                c[2] = 1.0f * sky + sun;
            }
        return buffer;
    }();
    return *image;
}

IblSphericalMap& benchMap()
{
    static IblSphericalMap* map = [] {
        auto* m = new IblSphericalMap;
        m->buildImportance(&benchImage(), IblSphericalMap::kIlluminationRole);
        m->setRadius(100.0f);
        return m;
    }();
    return *map;
}

// Cheap deterministic numbers in [0, 1).
struct Lcg {
    u32 state = 12345;
    float next()
    {
        // The state wraps modulo 2^32. Dropping the low 8 bits leaves 24, which a float holds
        // exactly, so rounding can't produce 1.
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

void BM_IblSampleDirection(benchmark::State& state)
{
    // Fetched before the loop, so the first call's table build stays out of the timing.
    const IblSphericalMap& map = benchMap();
    Lcg rng;
    for (auto _ : state) {
        math::Vec3f d;
        math::Vec2f uv;
        u32 cell = 0;
        double density = 0;
        const bool ok = map.sampleCell(d, uv, cell, density, rng.next(), rng.next(), rng.next());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(density);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IblSampleDirection);

void BM_IblSampleLight(benchmark::State& state)
{
    const IblSphericalMap& map = benchMap();
    Lcg rng;
    SurfaceHit receiver;
    receiver.flags = SurfaceHit::kNoSurface;
    for (auto _ : state) {
        LightSample sample;
        // Both sides are accepted, so the sample isn't limited to one facing.
        sample.flags = LightSample::kAcceptFront | LightSample::kAcceptBack;
        const bool ok = map.sampleLight(sample, receiver, rng.next(), {rng.next(), rng.next()});
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(sample);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IblSampleLight);

void BM_IblDirectionPdf(benchmark::State& state)
{
    const IblSphericalMap& map = benchMap();
    Lcg rng;
    for (auto _ : state) {
        // A uniform z with a uniform angle gives directions uniform over the sphere; z = 0.6 gives
        // r = 0.8. The max keeps rounding from putting a negative number under the root.
        const double z = 1.0 - 2.0 * rng.next();
        const double r = std::sqrt(std::max(0.0, 1 - z * z));
        const double phi = 6.283185307179586 * rng.next();
        RayHit hit;
        // The density is looked up by the primId that this call writes into the hit, so the figure
        // covers both steps.
        map.hitFromDirection(hit, {r * std::cos(phi), r * std::sin(phi), z}, 4);
        benchmark::DoNotOptimize(map.solidAnglePdf(hit.primId));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IblDirectionPdf);

void BM_IblBuildImportance(benchmark::State& state)
{
    const PixelBuffer& image = benchImage();
    for (auto _ : state) {
        // A new map each time makes every iteration a full build; its allocation and release are
        // timed too.
        auto map = std::make_unique<IblSphericalMap>();
        benchmark::DoNotOptimize(map->buildImportance(&image, IblSphericalMap::kIlluminationRole));
    }
}
BENCHMARK(BM_IblBuildImportance)->Unit(benchmark::kMillisecond);

} // namespace
