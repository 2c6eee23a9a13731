// The orvane solver's GPU path on the processor device, under the validation
// layer: the batch hand-off between workers and the control thread against
// the processor's sums, the fall-back when the film fails in the middle of a
// pass, and whole renders with "useGpu" on, which give the processor path's
// image (sums in another order: 1e-4 relative per channel), and without a
// driver, which render on the processor to the bit.

#include "gpu_context_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "closed_form_scenes.h"
#include "engine/orvane/orvane_gpu.h"
#include "log_capture_support.h"

namespace {

using namespace ox::tovra;
using namespace ox::tovra::orvane::cpu;
using log_capture::LogCapture;
using ox::u32;
using ox::u8;

// The validated environment without a context of the test's own: the code
// under test makes its context. The layer must stay silent meanwhile.
class GpuOrvaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gpu_test::vulkanDriverPresent())
            GTEST_SKIP() << "no Vulkan loader or driver on this machine (Debian: libvulkan1, mesa-vulkan-drivers)";
        ASSERT_TRUE(gpu_test::validationLayerInstalled());
        m_offset = gpu_test::ValidationLog::instance().size();
        m_environment.emplace();
    }
    void TearDown() override
    {
        if (!m_environment)
            return;
        const std::string messages = gpu_test::ValidationLog::instance().since(m_offset);
        EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
        m_environment.reset();
    }

private:
    u32 m_offset = 0;
    std::optional<gpu_test::ValidatedEnvironment> m_environment;
};

// Sides that are not powers of two, and enough pixels that the sums stay
// small: the film adds in whatever order its atomics meet, and float sums of
// some 28,000 samples a pixel (a 7 x 4 film) differed from the processor's by
// up to three quarters of the tolerance below.
constexpr u32 kW = 67, kH = 41;

struct Images {
    ImageRgb sums;
    ImageF32 classes[8];
    Images()
    {
        EXPECT_TRUE(sums.create(kW, kH));
        sums.zero();
        for (ImageF32& c : classes) {
            EXPECT_TRUE(c.create(2 * kW, 2 * kH));
            c.zero();
        }
    }
};

GpuSampleBatch randomSamples(u32 seed, u32 count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<u32> x2(0, 2 * kW - 1), y2(0, 2 * kH - 1), bucket(0, 7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    GpuSampleBatch b;
    for (u32 i = 0; i < count; ++i) {
        b.records.push_back(GpuSampleRecord{value(rng), value(rng), value(rng), packSampleCoords(x2(rng), y2(rng))});
        b.buckets.push_back(u8(bucket(rng)));
    }
    return b;
}

void expectSameSums(const Images& expected, const Images& actual)
{
    for (u32 i = 0; i < kW * kH; ++i) {
        const float e[3] = {expected.sums.pixels[i].r, expected.sums.pixels[i].g, expected.sums.pixels[i].b};
        const float a[3] = {actual.sums.pixels[i].r, actual.sums.pixels[i].g, actual.sums.pixels[i].b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(e[c], a[c], 1e-5 * std::fabs(e[c]) + 1e-3) << "pixel " << i << " channel " << c;
    }
    for (u32 k = 0; k < 8; ++k)
        for (u32 i = 0; i < 4 * kW * kH; ++i)
            EXPECT_NEAR(expected.classes[k].pixels[i], actual.classes[k].pixels[i],
                        1e-5 * std::fabs(expected.classes[k].pixels[i]) + 1e-3)
                << "class " << k << " cell " << i;
}

// Two workers each hand over more than a batch and a half while the control
// thread drains, as during a pass; the sums read back are the processor's.
// Some 290 samples fall in each pixel, so that every sum stays near 150,
// where 1e-3 absolute holds for sums added in any order.
TEST_F(GpuOrvaneTest, BatchesHandedOverDuringAPassGiveTheProcessorSums)
{
    GpuSamplePath path;
    ASSERT_TRUE(path.initialise());
    ASSERT_TRUE(path.prepare(ox::math::Vec2u(kW, kH)));
    ASSERT_TRUE(path.active());
    Images gpu, cpu;
    path.clear(gpu.sums, gpu.classes);

    const u32 perWorker = kGpuSampleBatchSize + kGpuSampleBatchSize / 2 + 17;
    const GpuSampleBatch samples[2] = {randomSamples(1, perWorker), randomSamples(2, perWorker)};
    GpuSampleBatch workerBatches[2];
    std::atomic<u32> running{2};
    std::vector<std::thread> workers;
    for (u32 t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (u32 i = 0; i < perWorker; ++i)
                path.add(workerBatches[t], samples[t].records[i], samples[t].buckets[i]);
            running.fetch_sub(1);
        });
    while (running.load() != 0) {
        path.drain(gpu.sums, gpu.classes);
        std::this_thread::yield();
    }
    for (std::thread& w : workers)
        w.join();
    path.finishPass({&workerBatches[0], &workerBatches[1]}, gpu.sums, gpu.classes);
    EXPECT_EQ(workerBatches[0].size(), 0u) << "the partial batches are taken";
    EXPECT_TRUE(path.active());

    for (const GpuSampleBatch& s : samples)
        addSamplesOnProcessor(s, cpu.sums, cpu.classes);
    expectSameSums(cpu, gpu);
}

// A splat that fails mid-pass: what the film held is read back, the rest
// goes on on the processor, and the path stays off.
TEST_F(GpuOrvaneTest, AFilmThatFailsInAPassLosesNoSample)
{
    GpuSamplePath path;
    ASSERT_TRUE(path.initialise());
    ASSERT_TRUE(path.prepare(ox::math::Vec2u(kW, kH)));
    Images gpu, cpu;
    path.clear(gpu.sums, gpu.classes);
    const GpuSampleBatch first = randomSamples(5, 1000), second = randomSamples(6, 1000);
    GpuSampleBatch worker = first;
    path.finishPass({&worker}, gpu.sums, gpu.classes);
    ASSERT_TRUE(path.active());

    // The splat program gone: the next splat fails.
    path.film()->productionSplatProgram->programs[0]->release();
    LogCapture log;
    worker = second;
    path.finishPass({&worker}, gpu.sums, gpu.classes);
    EXPECT_FALSE(path.active());
    EXPECT_EQ(log.count("could not splat its samples; the render goes on on the processor", ox::LogType::Error), 1);
    addSamplesOnProcessor(first, cpu.sums, cpu.classes);
    addSamplesOnProcessor(second, cpu.sums, cpu.classes);
    expectSameSums(cpu, gpu);

    // A new preparation makes a new film.
    ASSERT_TRUE(path.prepare(ox::math::Vec2u(kW, kH)));
    EXPECT_TRUE(path.active());
}

TEST_F(GpuOrvaneTest, AFilmTooLargeForTheDeviceLeavesThePathOff)
{
    GpuSamplePath path;
    ASSERT_TRUE(path.initialise());
    VkPhysicalDeviceMemoryProperties& table = path.context()->device.memoryProperties;
    for (u32 i = 0; i < table.memoryHeapCount; ++i)
        table.memoryHeaps[i].size = 1 << 20;
    LogCapture log;
    EXPECT_FALSE(path.prepare(ox::math::Vec2u(256, 256)));
    EXPECT_FALSE(path.active());
    EXPECT_EQ(log.count("The GPU sample film needs"), 1);
    EXPECT_EQ(log.count("accumulates its samples on the processor"), 1);
}

// ---- whole renders ----------------------------------------------------------------------

namespace ort = orvane_render_test;

constexpr int kSize = 32;

std::string withGpu(std::string text, bool on)
{
    const std::string off = "  .useGpu = false;\n";
    const size_t at = text.find(off);
    EXPECT_NE(at, std::string::npos);
    if (on && at != std::string::npos)
        text.replace(at, off.size(), "  .useGpu = true;\n");
    return text;
}

ort::LinearImage renderScene(const std::string& text, const std::string& name)
{
    ort::ScratchDir dir(name);
    ort::RenderOutput info;
    ort::LinearImage image = ort::renderText(text, dir, &info);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty()) << ort::joined(info.errors);
    EXPECT_EQ(image.width, kSize);
    return image;
}

struct SceneCase {
    const char* name;
    int threads;
    std::string (*text)(const ort::RenderSetup&);
};

std::string floorScene(const ort::RenderSetup& s)
{
    return ort::floorUnderLamp(1.0, s, ort::floorCamera(kSize));
}
std::string sphereScene(const ort::RenderSetup& s)
{
    return ort::sphereInDome(0.5, s, ort::sphereCamera(kSize));
}

ort::RenderSetup setupFor(int threads, const ort::ScratchDir& out)
{
    ort::RenderSetup s;
    s.samplesPerPixel = 4; // ends in the first production passes: no adaptive choice depends on the sums
    s.threads = threads;
    s.outputDir = out.path();
    return s;
}

TEST_F(GpuOrvaneTest, RendersWithTheGpuGiveTheProcessorImage)
{
    const ort::ScratchDir out("gpu_orvane_out");
    const SceneCase cases[] = {{"floor", 1, floorScene}, {"sphere", 2, sphereScene}};
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text(setupFor(c.threads, out));
        const ort::LinearImage processor = renderScene(withGpu(text, false), "gpu_orvane_cpu");
        LogCapture log;
        const ort::LinearImage gpu = renderScene(withGpu(text, true), "gpu_orvane_gpu");
        EXPECT_EQ(log.count("The orvane solver accumulates its samples on the GPU."), 1);
        EXPECT_EQ(log.count("The GPU sample film"), 0) << "the film neither refused nor failed";
        ASSERT_EQ(processor.rgb.size(), gpu.rgb.size());
        ASSERT_FALSE(gpu.rgb.empty());
        double energy = 0.0;
        for (size_t i = 0; i < gpu.rgb.size(); ++i) {
            ASSERT_TRUE(std::isfinite(gpu.rgb[i])) << i;
            EXPECT_NEAR(processor.rgb[i], gpu.rgb[i], 1e-4 * std::fabs(processor.rgb[i]) + 1e-7) << i;
            energy += gpu.rgb[i];
        }
        EXPECT_GT(energy, 0.0) << "the scene is lit";
    }
}

TEST_F(GpuOrvaneTest, WithoutADriverTheRenderStaysOnTheProcessor)
{
    const ort::ScratchDir out("gpu_orvane_out");
    const std::string text = floorScene(setupFor(1, out));
    const ort::LinearImage processor = renderScene(withGpu(text, false), "gpu_orvane_cpu");
    ort::LinearImage fallback;
    {
        gpu_test::EnvOverride drivers("VK_DRIVER_FILES", "/nonexistent/tovra-no-driver.json");
        gpu_test::EnvOverride icds("VK_ICD_FILENAMES", "/nonexistent/tovra-no-driver.json");
        LogCapture log;
        fallback = renderScene(withGpu(text, true), "gpu_orvane_none");
        EXPECT_EQ(log.count("No usable GPU: the orvane solver accumulates its samples on the processor."), 1);
        EXPECT_EQ(log.count("accumulates its samples on the GPU"), 0);
    }
    EXPECT_EQ(processor.rgb, fallback.rgb);
}

} // namespace
