// Bloom and diffraction of a 2048 x 2048 sensor image on sixteen threads, as
// the post-process applies them to a final image (three channels each), with
// a plain Fourier round trip of the same image as the yardstick measured in
// the same run. The kernels are prepared once beforehand, as the camera
// optics do; their preparation has a benchmark of its own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/camera/camera_optics.h"
#include "engine/image/complex_image.h"
#include "engine/image/fft.h"
#include "engine/image/lens_psf.h"

namespace {

using ox::u32;
using ox::u64;
using ox::tovra::CameraOptics;
using ox::tovra::ImageFloat;
using ox::tovra::ImageSize;

constexpr u32 kSide = 2048;
constexpr unsigned kThreads = 16;

// A dim scene with a few bright lamps, as X, Y, Z.
struct Scene {
    Scene()
    {
        for (ImageFloat& c : xyz) {
            c.create(ImageSize(kSide, kSide));
            for (u32 y = 0; y < kSide; ++y)
                for (u32 x = 0; x < kSide; ++x)
                    c.at(x, y) = 0.05f + 0.02f * std::sin(float(x) * 0.01f) * std::cos(float(y) * 0.013f);
        }
        const u32 lamps[4][2] = {{300, 400}, {1024, 1024}, {1500, 700}, {1800, 1700}};
        for (const auto& l : lamps)
            for (ImageFloat& c : xyz)
                c.at(l[0], l[1]) = 5000.0f;
    }
    ImageFloat xyz[3];
};

std::vector<ox::math::Vec2f> hexagon()
{
    std::vector<ox::math::Vec2f> p;
    for (int i = 0; i < 6; ++i) {
        const double t = 2.0 * M_PI * i / 6 + 15.0 * M_PI / 180.0;
        p.emplace_back(float(std::cos(t) * 1.09e-3), float(std::sin(t) * 1.09e-3));
    }
    return p;
}

// Kernels of a 35 mm lens at f/16 on a 36 mm sensor for a 1024-pixel render
// developed at twice its resolution (the kernel's pixel is the image's).
void prepare(CameraOptics& optics)
{
    const float a = 35.0f / 16.0f * 0.5f;
    const ox::tovra::DiffractionGeometry g = ox::tovra::diffractionGeometry(35.0f, 16.0f, 36.0f);
    ImageFloat aperture;
    ox::tovra::renderApertureImage(aperture, ImageFloat(), 0.0f, 1, hexagon(), 1.0f, a, g.side, g.n, kThreads);
    optics.lensEffects[0].computeDiffractionKernels(aperture, kSide, g.n, 32, 7.25e-4f, 36.0f, kThreads);
    optics.diffractionDone = optics.diffractionOk = 1;
    optics.lensEffects[1].computeBloomKernel(ox::tovra::bloomKernelSize(ImageSize(kSide, kSide)), 0.8f, 0.0f,
                                             kThreads);
    optics.bloomDone = optics.bloomOk = 1;
}

Scene& scene()
{
    static Scene s;
    return s;
}

CameraOptics& preparedOptics()
{
    static std::unique_ptr<CameraOptics> optics = [] {
        auto o = std::make_unique<CameraOptics>();
        prepare(*o);
        return o;
    }();
    return *optics;
}

void BM_LensBloomDiffraction2048(benchmark::State& state)
{
    CameraOptics& optics = preparedOptics();
    const Scene& s = scene();
    ImageFloat x, y, z;
    for (auto _ : state) {
        state.PauseTiming();
        x.copy(s.xyz[0]);
        y.copy(s.xyz[1]);
        z.copy(s.xyz[2]);
        state.ResumeTiming();
        optics.applyDiffraction(x, y, z, nullptr, kThreads, 0, 2);
        optics.applyBloom(x, y, z, nullptr, nullptr, kThreads, 1, 2);
        benchmark::DoNotOptimize(y.pixels);
    }
    state.SetLabel("diffraction + bloom, 3 channels, 16 threads");
}
BENCHMARK(BM_LensBloomDiffraction2048)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: one forward and one inverse transform of the same image.
void BM_FftRoundTrip2048(benchmark::State& state)
{
    const Scene& s = scene();
    ox::tovra::ImageComplex image;
    for (auto _ : state) {
        state.PauseTiming();
        s.xyz[1].toSpectrum(image, 1); // allocation and fill outside the timing
        state.ResumeTiming();
        ox::tovra::fft2d(image, 0, kThreads);
        ox::tovra::fft2d(image, 1, kThreads);
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetLabel("forward + inverse, 2048 x 2048, 16 threads");
}
BENCHMARK(BM_FftRoundTrip2048)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LensPrepare2048(benchmark::State& state)
{
    for (auto _ : state) {
        CameraOptics optics;
        prepare(optics);
        benchmark::DoNotOptimize(optics.lensEffects[1].kernels[1].spectrum.pixels);
    }
    state.SetLabel("aperture image, 3 diffraction kernels, bloom kernel");
}
BENCHMARK(BM_LensPrepare2048)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
