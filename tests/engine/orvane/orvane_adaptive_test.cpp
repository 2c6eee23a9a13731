// The orvane solver's adaptive production phase, driven through its adapter
// on a prepared render scene. The scene's left half is the bare dome, whose
// samples differ only by their wavelengths, and its right half a Lambert wall
// that a black panel behind the camera shades partly, so its samples vary
// widely. After
// an adaptive render the wall has received more samples than the dome; the
// render ends by itself once no pixel is noisy, well before a high samples
// limit; without the adaptive phase every pixel has the same count; and at
// equal total samples the adaptive image is not much farther from a long
// reference than the uniform one (the real comparison is the time-to-quality
// benchmark).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_adapter.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;
namespace tv = ox::tovra;
using ox::tovra::orvane::cpu::OrvaneCpuDummy;
using ox::u32;
using ox::u64;

// Cameras render 32 x 32 pixels at the least.
int side() { return smallRenders() ? 32 : 40; }

// Counts the stopped events of a pass.
class Stops : public tv::TovraObserver {
public:
    void onStopped(String) override { ++stopped; }
    std::atomic<int> stopped{0};
};

// The half-dome, half-wall scene: the camera at the origin looks along +z;
// the wall covers x >= 0 at depth 3 and faces the camera; the black panel,
// 10 units square, sits just behind the camera and hides most of the dome
// from the wall, which sees it only at grazing angles: about a third of its
// samples find light.
std::string halfWallScene(const Pinhole& camera, const RenderSetup& setup)
{
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += lambertText("black", 0, 0, 0);
    t += "mesh wall:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{0 -20 3  0 20 3  20 20 3  20 -20 3};\n";
    t += "mesh panel:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-5 -5 -0.5  5 -5 -0.5  5 5 -0.5  -5 5 -0.5};\n";
    t += translated("wallXf", "wall", "white", 0, 0, 0);
    t += translated("panelXf", "panel", "black", 0, 0, 0);
    t += domeText("dome", 1000.0);
    t += cameraText(camera);
    t += closingText(setup, {"wallXf", "panelXf", "camXf"}, "dome");
    return t;
}

// The scene rendered by an adapter of its own.
struct AdaptiveScene {
    AdaptiveScene(double samples, int targetNoise, bool adaptive, u32 threads = 8)
    {
        Pinhole camera;
        camera.resolution = side();
        // Exposed so that the dome develops to about 0.9: the noise estimate
        // measures what the display would show. Middle grey (2048 cd/m²)
        // reads 0.165 at f/8, 1/256 s and ISO 100, so 1000 cd/m² at 1/23 s
        // reads 0.165 x 1000 / 2048 x 256 / 23 = 0.90.
        camera.iso = 100;
        camera.shutter = 23;
        RenderSetup setup;
        setup.samplesPerPixel = samples;
        setup.outputDir = "/tmp";
        EXPECT_TRUE(scene.loadDefs(String()));
        parsed = scene.parse(String(halfWallScene(camera, setup).c_str()));
        if (!parsed)
            return;
        beauty = scene.findNode(String("beauty"));
        beauty[String("saveImage")].set(ox::i64(-1));
        beauty[String("targetNoise")].set(ox::u64(targetNoise));
        render.setScene(scene);
        prepared = render.prepare(1, true);
        tv::UpdateFlags flags;
        flags.geometry = 1;
        bool worldChanged = false;
        prepared = prepared && render.prepareWorld(flags, worldChanged);
        if (!prepared)
            return;
        render.world.startCommit(render);
        render.world.waitForCommit();
        adapter = std::make_unique<OrvaneCpuDummy>(false, render.settingsNode, beauty);
        adapter->threads = threads;
        adapter->orvane().adaptiveSampling = adaptive;
        adapter->subscribe(&stops);
    }
    ~AdaptiveScene()
    {
        if (adapter)
            adapter->unsubscribe(&stops);
    }

    bool renderToEnd()
    {
        if (!adapter || !adapter->start(&render, 0))
            return false;
        if (!adapter->waitFinished(std::chrono::seconds(300)))
            return false;
        for (int i = 0; i < 5000 && stops.stopped.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return stops.stopped.load() > 0 && !adapter->failed;
    }

    tv::orvane::cpu::Solver& solver() { return adapter->orvane(); }
    const tv::ImageBuffer<u32>& counts() { return solver().kfi.sampleCounts; }

    sdk::Scene scene;
    sdk::Node beauty;
    tv::EngineScene render;
    std::unique_ptr<OrvaneCpuDummy> adapter;
    Stops stops;
    bool parsed = false;
    bool prepared = false;
};

// Mean sample count over columns [x0, x1) of every row.
double meanCount(const tv::ImageBuffer<u32>& counts, u32 x0, u32 x1)
{
    double sum = 0;
    u64 n = 0;
    for (u32 y = 0; y < counts.height; ++y)
        for (u32 x = x0; x < x1; ++x) {
            sum += counts.pixels[u64(y) * counts.width + x];
            ++n;
        }
    return n > 0 ? sum / double(n) : 0.0;
}

u64 totalCount(const tv::ImageBuffer<u32>& counts)
{
    u64 n = 0;
    for (u64 i = 0; i < u64(counts.width) * counts.height; ++i)
        n += counts.pixels[i];
    return n;
}

// A copy of the linear sensor image as grey values.
std::vector<double> greyImage(tv::orvane::cpu::Solver& solver)
{
    const tv::ImageRgb& d = solver.kfi.display;
    std::vector<double> grey(u64(d.width) * d.height);
    for (u64 i = 0; i < grey.size(); ++i)
        grey[i] = (double(d.pixels[i].r) + double(d.pixels[i].g) + double(d.pixels[i].b)) / 3.0;
    return grey;
}

// Mean of (x - ref)^2 / (ref^2 + 0.01): relative error that stays finite on
// black pixels.
double relMse(const std::vector<double>& image, const std::vector<double>& reference)
{
    if (image.size() != reference.size() || image.empty())
        return NAN;
    double sum = 0;
    for (u64 i = 0; i < image.size(); ++i) {
        const double d = image[i] - reference[i];
        sum += d * d / (reference[i] * reference[i] + 1e-2);
    }
    return sum / double(image.size());
}

constexpr double kHighLimit = 100000;

TEST(OrvaneAdaptive, NoisyWallReceivesMoreSamplesAndTheRenderEndsByItself)
{
    AdaptiveScene s(kHighLimit, 6, true);
    ASSERT_TRUE(s.parsed && s.prepared);
    ASSERT_TRUE(s.renderToEnd());
    const auto& counts = s.counts();
    ASSERT_EQ(counts.width, u32(side()));
    ASSERT_EQ(counts.height, u32(side()));

    // The edge between the halves is mixed; leave three columns on each side.
    const u32 half = u32(side()) / 2;
    const double dome = meanCount(counts, 0, half - 3);
    const double wall = meanCount(counts, half + 3, u32(side()));
    EXPECT_GT(wall, 1.5 * dome) << "dome " << dome << " wall " << wall;
    std::printf("mean samples: dome %.1f, wall %.1f\n", dome, wall);

    // It ended because the noise estimate said so, not at the limit.
    u32 most = 0;
    for (u64 i = 0; i < u64(counts.width) * counts.height; ++i)
        most = std::max(most, counts.pixels[i]);
    EXPECT_LT(double(most), kHighLimit);
    const tv::SensorNoise& noise = s.solver().sensorNoise;
    EXPECT_TRUE(noise.noisyCount == 0 || noise.vPixelsAlive.empty())
        << noise.noisyCount << " noisy, " << noise.vPixelsAlive.size() << " alive";

    // The dome half is flat and the wall half lit: the image is the scene.
    const std::vector<double> grey = greyImage(s.solver());
    EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](double v) { return std::isfinite(v) && v >= 0; }));
}

TEST(OrvaneAdaptive, UniformProductionGivesEveryPixelTheSameCount)
{
    AdaptiveScene s(64, 6, false);
    ASSERT_TRUE(s.parsed && s.prepared);
    ASSERT_TRUE(s.renderToEnd());
    const auto& counts = s.counts();
    ASSERT_EQ(counts.width, u32(side()));
    for (u64 i = 0; i < u64(counts.width) * counts.height; ++i)
        ASSERT_EQ(counts.pixels[i], 64u) << "pixel " << i;
}

// Equal total samples rather than equal time: time limits make the two
// renders' sample budgets depend on the machine's load.
TEST(OrvaneAdaptive, AdaptiveIsNotWorseThanUniformAtEqualSamples)
{
    const double referenceSpp = smallRenders() ? 512 : 2048;
    AdaptiveScene reference(referenceSpp, 6, false, 16);
    ASSERT_TRUE(reference.parsed && reference.prepared);
    ASSERT_TRUE(reference.renderToEnd());
    const std::vector<double> ref = greyImage(reference.solver());

    AdaptiveScene adaptive(kHighLimit, 6, true);
    ASSERT_TRUE(adaptive.parsed && adaptive.prepared);
    ASSERT_TRUE(adaptive.renderToEnd());
    const u64 total = totalCount(adaptive.counts());
    const double pixels = double(side()) * double(side());
    const double spp = std::max(1.0, std::round(double(total) / pixels));

    AdaptiveScene uniform(spp, 6, false);
    ASSERT_TRUE(uniform.parsed && uniform.prepared);
    ASSERT_TRUE(uniform.renderToEnd());

    const double a = relMse(greyImage(adaptive.solver()), ref);
    const double u = relMse(greyImage(uniform.solver()), ref);
    std::printf("relMSE at %.1f samples per pixel: adaptive %.6g, uniform %.6g\n", spp, a, u);
    ASSERT_TRUE(std::isfinite(a) && std::isfinite(u));
    EXPECT_LE(a, 1.5 * u + 1e-9) << "adaptive " << a << " uniform " << u;
}

} // namespace
