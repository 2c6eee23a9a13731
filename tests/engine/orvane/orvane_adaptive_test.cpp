// The orvane solver's adaptive production phase, driven through its pass-solver calls
// on a prepared render scene. The scene's left half is the bare dome, whose
// samples differ only by their wavelengths, and its right half a Lambert wall
// that a black panel behind the camera shades partly, so its samples vary
// widely. After
// an adaptive render the wall has received more samples than the dome; the
// render ends by itself once no pixel is noisy, well before a high samples
// limit; without the adaptive phase every pixel has the same count; and at
// equal total samples the adaptive image is not much farther from a long
// reference than the uniform one (the real comparison is the time-to-quality
// benchmark); leaving out the noise updates that can change no sample
// changes none. The production stopping rule: a table of readings against the
// pixels it stops, and a Lambert sphere in a uniform dome, quiet everywhere,
// which stops soon after the single-reading count with its closed-form
// brightness kept.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <ox/os.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "open_solver_support.h"
#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;
namespace tv = ox::tovra;
using OrvaneSolver = open_solver_test::Open<ox::tovra::orvane::cpu::Solver>;
using ox::u32;
using ox::u64;
using ox::u8;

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

// A Lambert sphere of albedo 0.5 in the uniform dome (the furnace: it
// reflects half the dome), seen from 3 units away: a disc of about 12 pixels'
// radius at 40 pixels, the corners on the dome.
std::string sphereInDome(const Pinhole& camera, const RenderSetup& setup)
{
    Pinhole c = camera;
    c.position[2] = -3.0;
    std::string t = header();
    t += lambertText("grey", 0.5, 0.5, 0.5);
    t += "sphere ball:\n  .radius = 1;\n";
    t += translated("ballXf", "ball", "grey", 0, 0, 0);
    t += domeText("dome", 1000.0);
    t += cameraText(c);
    t += closingText(setup, {"ballXf", "camXf"}, "dome");
    return t;
}

using SceneText = std::function<std::string(const Pinhole&, const RenderSetup&)>;

// The scene rendered by a solver of its own.
struct AdaptiveScene {
    AdaptiveScene(double samples, int targetNoise, bool adaptive, u32 threads = 8,
                  const SceneText& text = halfWallScene, int resolution = side())
    {
        Pinhole camera;
        camera.resolution = resolution;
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
        parsed = scene.parse(String(text(camera, setup).c_str()));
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
        orvane = std::make_unique<OrvaneSolver>(false, render.settingsNode, beauty);
        orvane->ownContext().threadCount = threads;
        orvane->adaptiveSampling = adaptive;
        orvane->subscribe(&stops);
    }
    ~AdaptiveScene()
    {
        if (orvane)
            orvane->unsubscribe(&stops);
    }

    bool renderToEnd()
    {
        if (!orvane || !orvane->start(open_solver_test::engineInput(*orvane, &render, 0)))
            return false;
        if (!orvane->waitFinished(std::chrono::seconds(300)))
            return false;
        for (int i = 0; i < 5000 && stops.stopped.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return stops.stopped.load() > 0 && !orvane->ownContext().failed;
    }

    OrvaneSolver& solver() { return *orvane; }
    const tv::ImageBuffer<u32>& counts() { return solver().kfi.sampleCounts; }

    sdk::Scene scene;
    sdk::Node beauty;
    tv::EngineScene render;
    std::unique_ptr<OrvaneSolver> orvane;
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
    // The quiet dome stops soon after the single-reading count (the
    // neighbourhood climb alone kept it some 190 samples a pixel).
    EXPECT_LE(dome, 1.5 * tv::orvane::cpu::Solver::kSingleReadingSamples);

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

// Workers claim pixels from a shared cursor: several at a time while more
// than 1024 per worker remain, 1024 at a time after that. However the claims
// fall, every pixel is visited, and by one worker at a time.
// Reference renders for comparisons need every pixel at its full count: the
// switch makes a new solver's production uniform, anything else leaves it
// adaptive.
TEST(OrvaneAdaptive, TheUniformSwitchTurnsTheAdaptivePhaseOff)
{
    const char* name = tv::orvane::cpu::kUniformProductionSwitch;
    const ox::String saved = ox::os::getEnv(ox::String(name));
    for (const auto& [value, adaptive] : {std::pair{"1", false}, {"", true}, {"0", true}, {"yes", true}}) {
        ox::os::setEnv(ox::String(name), ox::String(value));
        OrvaneSolver dummy(false, sdk::Node(), sdk::Node());
        EXPECT_EQ(dummy.adaptiveSampling, adaptive) << "'" << value << "'";
    }
    ox::os::setEnv(ox::String(name), saved);
}

TEST(OrvaneAdaptive, UniformProductionGivesEveryPixelTheSameCount)
{
    struct Case {
        u32 threads;
        int resolution;
    };
    // One, two and eight workers; the 64 x 64 image leaves two workers
    // many small claims to share before the large ones.
    for (const Case c : {Case{8, side()}, Case{1, side()}, Case{2, 64}}) {
        AdaptiveScene s(64, 6, false, c.threads, halfWallScene, c.resolution);
        ASSERT_TRUE(s.parsed && s.prepared);
        ASSERT_TRUE(s.renderToEnd());
        const auto& counts = s.counts();
        ASSERT_EQ(counts.width, u32(c.resolution));
        for (u64 i = 0; i < u64(counts.width) * counts.height; ++i)
            ASSERT_EQ(counts.pixels[i], 64u) << "pixel " << i << ", " << c.threads << " workers";
    }
}

// The preview only serves a render whose images are shown while it runs: a
// batch render starts with production, a shown one takes the preview's one
// sample per pixel first. Both end with every pixel's production count.
TEST(OrvaneAdaptive, ABatchRenderSkipsThePreview)
{
    for (const bool shown : {true, false}) {
        AdaptiveScene s(8, 6, false, 2);
        ASSERT_TRUE(s.parsed && s.prepared);
        s.orvane->setImageUpdates(shown);
        ASSERT_TRUE(s.renderToEnd());
        const u64 pixels = u64(side()) * u64(side());
        EXPECT_EQ(s.orvane->productionSamplesStart, shown ? pixels : 0u) << (shown ? "shown" : "batch");
        const auto& counts = s.counts();
        for (u64 i = 0; i < pixels; ++i)
            ASSERT_EQ(counts.pixels[i], 8u) << "pixel " << i << (shown ? ", shown" : ", batch");
    }
}

// The noise updates an adaptive render leaves out (those before a pixel can
// stop and the last one, once every live pixel holds the limit) would have
// changed no pixel's samples: a render whose false-colour display shows the
// pixels' states takes every update, and takes the same samples.
TEST(OrvaneAdaptive, LeavingOutUpdatesChangesNoSample)
{
    std::vector<u32> counts[2];
    std::vector<double> images[2];
    for (const bool statesShown : {false, true}) {
        AdaptiveScene s(128, 1, true, 1);
        ASSERT_TRUE(s.parsed && s.prepared);
        if (statesShown) {
            ASSERT_TRUE(s.render.settingsNode[String("displayImage")].set(String("level")));
        }
        ASSERT_TRUE(s.renderToEnd());
        const auto& c = s.counts();
        counts[statesShown].assign(c.pixels, c.pixels + u64(c.width) * c.height);
        images[statesShown] = greyImage(s.solver());
    }
    // Some pixels stopped before the limit and some reached it.
    EXPECT_LT(*std::min_element(counts[0].begin(), counts[0].end()), 128u);
    EXPECT_EQ(*std::max_element(counts[0].begin(), counts[0].end()), 128u);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(images[0], images[1]);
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

    // Stopping pixels by their noise neither darkens nor brightens a region:
    // each of 4 x 4 regions has the reference's mean within four standard
    // errors of its own pixels' differences from the reference.
    const std::vector<double> image = greyImage(adaptive.solver());
    const u32 n = u32(side()), r = n / 4;
    for (u32 ry = 0; ry < 4; ++ry)
        for (u32 rx = 0; rx < 4; ++rx) {
            double sum = 0, squares = 0, level = 0;
            for (u32 y = ry * r; y < ry * r + r; ++y)
                for (u32 x = rx * r; x < rx * r + r; ++x) {
                    const double d = image[u64(y) * n + x] - ref[u64(y) * n + x];
                    sum += d;
                    squares += d * d;
                    level += ref[u64(y) * n + x];
                }
            const double count = double(r * r), mean = sum / count;
            const double error = std::sqrt(std::max(0.0, squares / count - mean * mean) / (count - 1));
            EXPECT_LE(std::abs(mean), 4 * error + 1e-3 * level / count)
                << "region " << rx << "," << ry << ": mean difference " << mean << ", standard error " << error;
        }
}

// Class means spread evenly around `mean` by +-`spread` (alternating), so that
// the noise estimate reads a value that grows with the spread.
void setSpread(tv::ImageF32 (&classes)[8], tv::ImageRgb& sums, tv::ImageU32& counts, u32 x, u32 y, float mean,
               float spread, u32 samples)
{
    sums.at(x, y) = ox::math::RgbT<float>(0.95047f * mean, mean, 1.08883f * mean);
    counts.at(x, y) = samples;
    for (u32 k = 0; k < 8; ++k) {
        const float v = (k % 2 ? mean + spread : mean - spread) * float(samples) / 8.0f;
        classes[k].at(2 * x, 2 * y) = v;
        classes[k].at(2 * x + 1, 2 * y) = classes[k].at(2 * x, 2 * y + 1) = classes[k].at(2 * x + 1, 2 * y + 1) = 0;
    }
}

TEST(OrvaneAdaptiveStopRule, ReadingsDecideWhichPixelsStop)
{
    using tv::orvane::cpu::Solver;
    constexpr u32 kLimit = 256;
    constexpr u32 kFrom = Solver::kSingleReadingSamples;
    constexpr float kAlone = -1.0f; // no live neighbour
    struct Case {
        const char* what;
        u8 before;       // the pixel's state byte
        float own;       // its noise over the target's threshold (0: black)
        float neighbour; // its live right neighbour's, or kAlone
        u32 samples;
        bool stops;
        u8 after; // the byte when it stays
    };
    const Case cases[] = {
        {"a quiet neighbourhood from the single-reading count", 0x00, 0.9f, 0.9f, kFrom, true, 0},
        {"its own outlier reading keeps it", 0x00, 3.0f, 0.5f, 200, false, 0x00},
        {"from a quarter above the target its own reading keeps it", 0x00, 1.3f, 0.5f, 200, false, 0x00},
        {"its own ordinary noise is left to the neighbours", 0x00, 1.2f, 0.5f, 200, true, 0},
        {"from the middle of the climb", 0x1B, 0.5f, 0.5f, 100, true, 0},
        {"a noisy neighbour keeps it", 0x00, 0.5f, 1.1f, 200, false, 0x00},
        {"alone, below the target", 0x00, 0.95f, kAlone, 200, true, 0},
        {"alone and black", 0x00, 0.0f, kAlone, kFrom, true, 0},
        {"alone, just above the target", 0x1B, 1.1f, kAlone, 200, false, 0x00},
        {"below the count the climb decides", 0x02, 0.5f, 0.5f, kFrom - 1, false, 0x03},
        {"at the samples limit, counted quiet but climbing", 0x02, 3.0f, kAlone, kLimit, false, 0x03},
    };
    ox::tovra::ThreadPool<ox::tovra::ThreadRegion> pool;
    ASSERT_TRUE(pool.start(2, false));
    for (const Case& c : cases) {
        // Pixel 4 in the middle of stopped neighbours, but for pixel 5 when
        // it has a live one.
        tv::ImageRgb sums;
        tv::ImageU32 counts;
        tv::ImageF32 classes[8];
        ASSERT_TRUE(sums.create(3, 3) && counts.create(3, 3));
        for (tv::ImageF32& k : classes) {
            ASSERT_TRUE(k.create(6, 6));
            k.zero();
        }
        for (u32 p = 0; p < 9; ++p)
            setSpread(classes, sums, counts, p % 3, p / 3, 0.4f, 0.0f, 128);
        tv::SensorNoise n;
        n.reset(ox::math::Vec2u(3, 3), ox::math::Vec2u(0, 0), ox::math::Vec2u(3, 3), 0, true, true, true);
        Solver::setNoiseTarget(n, 6, kLimit);
        // Gives pixel x the spread whose reading is `factor` x the threshold.
        auto setReading = [&](u32 x, float factor) {
            const float wanted = factor * n.threshold;
            float lo = 0.0f, hi = 0.4f;
            for (int i = 0; i < 40; ++i) {
                const float mid = 0.5f * (lo + hi);
                setSpread(classes, sums, counts, x, 1, 0.4f, mid, c.samples);
                (n.pixelNoise(x, 1, 1.0f, sums, classes, c.samples, nullptr) < wanted ? lo : hi) = mid;
            }
            setSpread(classes, sums, counts, x, 1, 0.4f, factor == 0.0f ? 0.0f : 0.5f * (lo + hi), c.samples);
        };
        setReading(1, c.own);
        if (c.own == 0.0f)
            sums.at(1, 1) = ox::math::RgbT<float>(0, 0, 0);
        std::fill(n.status.begin(), n.status.end(), u8(0x36));
        n.status[4] = c.before;
        n.vPixelsAlive = {4};
        if (c.neighbour != kAlone) {
            setReading(2, c.neighbour);
            n.status[5] = 0;
            n.vPixelsAlive.push_back(5);
        }
        n.update(pool, 1.0f, sums, classes, counts, nullptr);
        const bool alive = std::find(n.vPixelsAlive.begin(), n.vPixelsAlive.end(), 4u) != n.vPixelsAlive.end();
        if (c.stops) {
            EXPECT_FALSE(alive) << c.what;
            EXPECT_EQ(n.levelAt(4), 6u) << c.what;
        } else {
            EXPECT_TRUE(alive) << c.what;
            EXPECT_EQ(n.status[4], c.after) << c.what;
        }
    }
}

TEST(OrvaneAdaptive, QuietFurnaceStopsSoonWithItsBrightnessKept)
{
    constexpr double kLimit = 1024;
    AdaptiveScene s(kLimit, 6, true, 8, sphereInDome);
    ASSERT_TRUE(s.parsed && s.prepared);
    ASSERT_TRUE(s.renderToEnd());
    const auto& counts = s.counts();
    const u32 n = u32(side());
    ASSERT_EQ(counts.width, n);

    // Every pixel is quiet: the render ended by itself, long before the
    // limit, soon after the single-reading count (the neighbourhood climb
    // alone took some 250 samples a pixel).
    const double mean = meanCount(counts, 0, n);
    u32 most = 0;
    for (u64 i = 0; i < u64(n) * n; ++i)
        most = std::max(most, counts.pixels[i]);
    std::printf("furnace samples: mean %.1f, most %u\n", mean, most);
    EXPECT_LE(mean, 2.0 * tv::orvane::cpu::Solver::kSingleReadingSamples);
    EXPECT_LT(double(most), kLimit / 4);

    // The sphere (a square inside its disc) reflects half the dome (the
    // corners).
    const std::vector<double> grey = greyImage(s.solver());
    auto region = [&](u32 x0, u32 y0, u32 size) {
        double sum = 0;
        for (u32 y = y0; y < y0 + size; ++y)
            for (u32 x = x0; x < x0 + size; ++x)
                sum += grey[u64(y) * n + x];
        return sum / double(size * size);
    };
    const u32 c = n / 2 - 6, e = n - 6;
    const double sphere = region(c, c, 12);
    const double dome = (region(0, 0, 6) + region(e, 0, 6) + region(0, e, 6) + region(e, e, 6)) / 4;
    ASSERT_GT(dome, 0.0);
    EXPECT_NEAR(sphere / dome, 0.5, 0.01) << "sphere " << sphere << " dome " << dome;
}

} // namespace
