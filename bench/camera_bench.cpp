// Primary camera rays per second on one core, as the main solver's primary
// stage asks for them: a jittered raster position walking the image, a lens
// sample, eight weights and the direction density. One benchmark per lens.

#include <benchmark/benchmark.h>

#include <string>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/camera/thick_lens.h"
#include "engine/camera/thin_lens.h"
#include "engine/sampling/random_manager.h"

namespace {

using ox::String;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
namespace sdk = ox::tovra_sdk;

// A 1920 x 1080 camera with a six-bladed aperture, turned away from the axes.
std::string benchScene(const char* lensType)
{
    std::string t = "sensor s1:\n  .size = vec2(36 24);\n";
    t += std::string(lensType) + " l1:\n";
    t += "  .aperture.shape = \"straight\";\n  .aperture.blades = 6u;\n  .vignetting.natural = 30;\n";
    t += "  .vignetting.optical = 50;\n";
    // The comparison goes through std::string because comparing the two char pointers would
    // compare addresses, not text.
    if (std::string(lensType) == "thinLens")
        t += "  .steps[0].fStop = 2.8;\n  .steps[0].focalLen = 35;\n  .steps[0].focusDist = 4;\n";
    else
        t += "  .steps[0].fStop = 8;\n  .steps[0].focalLen = 85;\n  .steps[0].focusDist = 2;\n"
             "  .dispersion = true;\n";
    t += "camera cam:\n  .lens = l1;\n  .sensor = s1;\n  .resolution = vec2(1920 1080);\n";
    t += "xform cx:\n  .steps[0].xform = mat4(0.8 0 -0.6 0 0.1 0.98 0.13 0 0.59 -0.16 0.79 0 1 2 -3 1);\n";
    t += "  .children[0] = cam;\nxform root:\n  .children[0] = cx;\n";
    // The text runs from the leaves up to the global node, so each reference names a node already
    // defined above it.
    t += "settings st:\n  .camera = cam;\nstate s:\n  .world = root;\n  .settings = st;\n";
    t += "global global:\n  .states[0] = s;\n";
    return t;
}

template <class CameraType>
struct BenchCamera {
    // Declared before the camera, so it is constructed first and destroyed last, and outlives the
    // camera that is updated from it.
    sdk::Scene scene;
    CameraType camera;
    bool ready = false;

    explicit BenchCamera(const char* lensType)
    {
        scene.loadDefs(String());
        const std::string text = benchScene(lensType);
        // The camera path is asked for only after a successful parse, and the camera is updated
        // only when both succeed. Otherwise it stays default-constructed and callers must check
        // `ready`.
        ready = scene.parse(String(text.c_str())) && scene.cameraPath();
        if (ready)
            camera.update(scene.cameraPath(), false, false);
    }
};

template <class CameraType>
void runPrimaryRays(benchmark::State& state, const char* lensType)
{
    // Each CameraType has its own static instance, built on the first call. Later calls reuse it,
    // so scene loading is not repeated and their lensType is ignored.
    static BenchCamera<CameraType> bench(lensType);
    if (!bench.ready) {
        state.SkipWithError("the camera scene did not load");
        return;
    }
    const CameraType& camera = bench.camera;
    double rays = 0;
    const float wavelengths[8] = {400, 440, 480, 520, 560, 600, 640, 680};
    ox::u64 rng = 0, inc = 0;
    // Seeding on every call makes each run draw the same sequence of numbers.
    ox::tovra::pcg32Seed(rng, inc, 7, 1);
    ox::u32 pixel = 0;
    float weights[8];
    Vec3f origin, direction;
    for (auto _ : state) {
        // Four separate statements fix the order of the draws. As arguments of one call they would
        // be evaluated in an unspecified order.
        const float jx = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(rng, inc));
        const float jy = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(rng, inc));
        const float lx = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(rng, inc));
        const float ly = ox::tovra::pcg32ToFloat(ox::tovra::pcg32Step(rng, inc));
        // Pixels are walked row by row: pixel 1925 gives column 5 of row 1, and the jitter then
        // moves the point inside that pixel.
        const Vec2f raster(static_cast<float>(pixel % 1920) + jx, static_cast<float>(pixel / 1920) + jy);
        // After the last pixel, 2073599, the walk returns to 0, which keeps the raster position
        // inside the image however many iterations run.
        pixel = pixel + 1 == 1920 * 1080 ? 0 : pixel + 1;
        // `pixel` has already advanced here, so the last argument starts at 1 and cycles through 0
        // to 7, the index range of the eight-entry arrays. The pixel count is a multiple of 8, so
        // the cycle is unbroken at the wrap.
        const float pdf = camera.primaryRay(origin, direction, weights, wavelengths, raster, Vec2f(lx, ly), pixel & 7);
        rays += pdf > 0 ? 1 : 0;
        benchmark::DoNotOptimize(direction);
        benchmark::DoNotOptimize(weights);
    }
    state.SetItemsProcessed(state.iterations());
    // Rays that leave the lens (the rest are vignetted or lost in the barrel).
    state.counters["formed"] = rays / static_cast<double>(state.iterations());
}

void BM_PrimaryRayThinLens(benchmark::State& state)
{
    runPrimaryRays<ox::tovra::CameraThinLens>(state, "thinLens");
}
BENCHMARK(BM_PrimaryRayThinLens);

void BM_PrimaryRayThickLens(benchmark::State& state)
{
    runPrimaryRays<ox::tovra::CameraThickLens>(state, "thickLens");
}
BENCHMARK(BM_PrimaryRayThickLens);

} // namespace
