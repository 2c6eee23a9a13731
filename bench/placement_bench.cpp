// Preparation of scenes that place one small sphere many times: `levels`
// nested transforms, each placing the one below four times (through four
// moved transforms), make 4^levels placements from a scene text of a few
// kilobytes. Each run reads the text into a new scene (untimed), then times
// what a render start does before the first sample: the render scene's
// preparation, the world update and build, and the space partition (the
// world commit). The counters give the time per placed instance, the heap
// and resident memory the prepared scene keeps per instance, and the peak
// resident memory per instance while preparing (sampled every millisecond);
// all stay flat when the preparation grows linearly with the placements.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include <tovra_sdk/tovra_sdk.h>

#include "../tests/sdk/nested_scene_text.h"
#include "engine/scene/engine_scene.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;

// Level 0 is `p0` placing the sphere `ball`; level k places `p<k-1>` through
// four transforms moved apart, so `p<levels>` places 4^levels spheres.
std::string placementScene(int levels)
{
    std::string t = nested_scene::header() + "sphere ball:\n  .radius = 0.1;\n";
    t += nested_scene::moved("p0", "ball", 0, 0, 0);
    for (int k = 1; k <= levels; ++k) {
        const std::string below = "p" + std::to_string(k - 1);
        const double step = 0.5 * double(1 << ((k - 1) % 6));
        std::string parent = "xform p" + std::to_string(k) + ":\n";
        for (int j = 0; j < 4; ++j) {
            const std::string name = "m" + std::to_string(k) + "_" + std::to_string(j);
            t += nested_scene::moved(name, below, (j & 1) * step, (j >> 1) * step, 0.01 * j);
            parent += "  .children[" + std::to_string(j) + "] = " + name + ";\n";
        }
        t += parent;
    }
    return t + nested_scene::closingText("p" + std::to_string(levels));
}

double residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The largest resident size seen while it runs.
class PeakSampler {
public:
    PeakSampler()
        : m_thread([this] {
              while (!m_stop.load()) {
                  note(residentBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    double stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        note(residentBytes());
        return m_peak.load();
    }

private:
    void note(double v)
    {
        double seen = m_peak.load();
        while (v > seen && !m_peak.compare_exchange_weak(seen, v)) {
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0.0};
    std::thread m_thread;
};

// What a render start runs: the full preparation, the dirty flags of every
// node but the geometry cleared, the world update and build, the commit.
// `commitHeap` is the heap the commit (the ray tracing library's world)
// added.
bool prepareForRender(ox::tovra::EngineScene& render, double& commitHeap)
{
    if (!render.prepare(1, true))
        return false;
    for (sdk::Node& n : render.sdkScene.nodes(String(), false))
        if (!n.isTypeOf(String("geometry")))
            n.setDirty(false);
    ox::tovra::UpdateFlags flags;
    flags.geometry = 1;
    bool worldChanged = false;
    if (!render.prepareWorld(flags, worldChanged))
        return false;
    const double before = heapBytes();
    render.world.startCommit(render);
    render.world.waitForCommit();
    commitHeap = heapBytes() - before;
    return render.world.committed();
}

void BM_PreparePlacements(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const double instances = double(u64(1) << (2 * levels));
    const std::string text = placementScene(levels);
    double kept = 0.0;
    double keptResident = 0.0;
    double peak = 0.0;
    double commitHeap = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<sdk::Scene>();
        scene->loadDefs(String());
        if (!scene->parse(String(text.c_str()))) {
            state.SkipWithError("the scene text did not parse");
            return;
        }
        auto render = std::make_unique<ox::tovra::EngineScene>();
        render->setScene(*scene);
        malloc_trim(0);
        const double heapBefore = heapBytes();
        const double residentBefore = residentBytes();
        state.ResumeTiming();

        PeakSampler sampler;
        const bool ok = prepareForRender(*render, commitHeap);

        state.PauseTiming();
        peak = sampler.stop() - residentBefore;
        kept = heapBytes() - heapBefore;
        keptResident = residentBytes() - residentBefore;
        if (!ok) {
            state.SkipWithError("the scene did not prepare");
            return;
        }
        render.reset();
        scene.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["instances"] = instances;
    state.counters["per_instance"] =
        benchmark::Counter(instances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_B_per_instance"] = kept / instances;
    state.counters["world_heap_B_per_instance"] = commitHeap / instances;
    state.counters["rss_B_per_instance"] = keptResident / instances;
    state.counters["peak_B_per_instance"] = peak / instances;
    state.counters["text_KB"] = double(text.size()) / 1024.0;
}
// 65,536 to 4,194,304 placements.
BENCHMARK(BM_PreparePlacements)->DenseRange(8, 11, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
