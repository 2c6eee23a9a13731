// Interactive rendering through the host, edit to image: the Cornell box
// host scene file (tests/data/host_scenes/cornell_box.ma, 512 x 512) opened
// in the stand-in host with the plug-in module loaded, "tovra -is -c persp
// -w 512 -h 512" and "tovra -irm" on 16 render threads, the host's clock
// pumped on its 0.033 s timer in real time, as a host's event loop does.
// Each edit is a MEL statement, made at a random moment between two ticks
// 100 ms or more after the previous edit showed, as a user's edits come: the
// light's intensity, the red material's colour, the camera's transform, the
// red wall moved between the green and its own shading group ("sets -e
// -forceElement"). Each kind alternates between two looks, which the view's
// images of the first three edits, each rendered a while, give (the third
// again the first's, so that the two looks must differ by far more than two
// images of one look do). Its time runs from the statement to the return of
// the first pump whose render-view copy shows the look the edit makes: its
// block means lie nearer that look's than the other's. The step runs in the
// first pump after the edit, after that pump's copy (the step's timer is
// installed with the scene, after the view's), and the engine drops the
// images of the render it stops, so the next image the view takes is of the
// edited scene; an image of the old render that arrived between that pump's
// copy and the step's stop is taken first, counted ("old images") and not
// timed. An edit that no image shows ends the run with an error.
//
// In the same run, the engine's own figure for the same scene and edits
// (host_ipr_sdk_bench: the scene exported by the plug-in's exporter, each
// edit the exporter's update inside an event group, timed from the group's
// close to the first image, as bench/ipr_latency_bench.cpp measures it).
// Reported per kind: median and 90th percentile of both, the host's median
// over the engine's ("per_sdk") and their difference, and the median wait
// from the edit to the step. Every edit waits for the next tick to be
// applied and its image for the tick after: the timers alone make the host's
// figure the engine's plus about one and a half periods whenever the
// engine's is below one period. Run by hand (host_ipr_bench). The goal is
// within 10 ms of the engine's figure.

#include <benchmark/benchmark.h>

#include <maya/MGlobal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tovra_host/host.h"
#include "tovra_host/testkit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEdits = 40;
constexpr auto kTick = std::chrono::microseconds(33000);

const std::string kScene = std::string(TOVRA_HOST_SCENE_DATA) + "/cornell_box.ma";

struct Figure {
    double median = 0, p90 = 0, mean = 0;
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The engine's figures by kind, measured once, before the host's.
const std::map<std::string, Figure>& sdkFigures()
{
    static const std::map<std::string, Figure> figures = [] {
        std::map<std::string, Figure> found;
        const std::string command = std::string(TOVRA_SDK_BENCH) + " '" + kScene + "' " + std::to_string(kEdits);
        FILE* out = popen(command.c_str(), "r");
        if (!out)
            return found;
        char kind[32];
        Figure f;
        std::size_t n = 0;
        while (std::fscanf(out, "%31s %lf %lf %lf %zu", kind, &f.median, &f.p90, &f.mean, &n) == 5)
            found[kind] = f;
        pclose(out);
        return found;
    }();
    return figures;
}

unsigned totalUpdates()
{
    unsigned updates = 0;
    for (const tovra_host::RenderViewFrame& f : tovra_host::renderViewFrames())
        updates += f.updates;
    return updates;
}

// The host's event loop: a pump on every 0.033 s tick.
class Ticks {
public:
    Ticks() : next_(Clock::now() + kTick) {}
    void pump()
    {
        std::this_thread::sleep_until(next_);
        tovra_host::pumpEvents(0.033);
        next_ += kTick;
        // A late tick is not made up for, as a host's timer does not.
        const Clock::time_point now = Clock::now();
        if (next_ < now)
            next_ = now + kTick;
    }
    Clock::time_point next() const { return next_; }

private:
    Clock::time_point next_;
};

bool run(const std::string& statement) { return bool(tovra_host::runMel(statement)); }

struct Kind {
    const char* name;
    // The k-th edit.
    std::string (*edit)(int k);
};

const Kind kKinds[] = {
    {"light", [](int k) { return "setAttr ceilingLightShape.intensity " + std::to_string(600 + 400 * (k % 2)); }},
    {"material",
        [](int k) { return std::string("setAttr red.color -type float3 ") + (k % 2 ? "0.7" : "0.3") + " 0.065 0.05"; }},
    // The first edit moves the camera away from where the scene has it.
    {"camera", [](int k) { return std::string("setAttr persp.translateX ") + ((k + 1) % 2 ? "29.8" : "27.8"); }},
    {"assignment",
        [](int k) { return std::string("sets -e -forceElement ") + (k % 2 ? "redSG" : "greenSG") + " redWall"; }},
};

// The mean colour of each block of an 8 x 8 grid over the view's latest image.
std::vector<double> viewBlocks()
{
    constexpr unsigned kGrid = 8;
    std::vector<double> means(kGrid * kGrid * 3, 0.0);
    const std::vector<tovra_host::RenderViewFrame> frames = tovra_host::renderViewFrames();
    if (frames.empty() || frames.back().width == 0 || frames.back().height == 0)
        return means;
    const tovra_host::RenderViewFrame& f = frames.back();
    for (unsigned y = 0; y < f.height; ++y)
        for (unsigned x = 0; x < f.width; ++x) {
            const std::size_t block = std::size_t(y * kGrid / f.height) * kGrid + x * kGrid / f.width;
            for (int c = 0; c < 3; ++c)
                means[block * 3 + c] += f.pixels[(std::size_t(y) * f.width + x) * 4 + c];
        }
    const double perBlock = double(f.width) * f.height / (kGrid * kGrid);
    for (double& m : means)
        m /= perBlock;
    return means;
}

double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d += std::abs(a[i] - b[i]);
    return d;
}

void BM_HostIprEdit(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    state.SetLabel(kind.name);
    const std::map<std::string, Figure>& sdk = sdkFigures();

    tovra_host::resetHost();
    tovra_host::setMayaState(MGlobal::kInteractive);
    const std::string module = TOVRA_MODULE_PATH;
    setenv("TOVRA_DIR", module.substr(0, module.rfind('/')).c_str(), 1);
    std::string message;
    if (!tovra_host::loadModule(module, &message)) {
        state.SkipWithError(("the module did not load: " + message).c_str());
        return;
    }
    std::string error;
    bool ok = bool(tovra_host::openSceneFile(kScene, &error));
    // Far more samples than an edit's interval renders: the render is
    // always under way when the next edit comes.
    for (const char* statement :
        {"createNode tovraSettings -n tovraSettings", "createNode tovraBeautyPass -n beauty1",
            "connectAttr beauty1.message tovraSettings.beautyPass", "setAttr beauty1.samplesLimit 4",
            "setAttr tovraSettings.iprThreads 16", "setAttr tovraSettings.threads 16",
            "tovra -is -c persp -w 512 -h 512", "tovra -irm"})
        ok = ok && run(statement);
    Ticks ticks;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    while (ok && totalUpdates() == 0 && Clock::now() < giveUp)
        ticks.pump();
    if (!ok || totalUpdates() == 0) {
        state.SkipWithError(("the interactive render did not start: " + error + tovra_host::logText()).c_str());
        tovra_host::newScene();
        tovra_host::unloadAllModules();
        return;
    }
    for (int i = 0; i < 10; ++i)
        ticks.pump();
    if (tovra_host::renderViewFrames().back().width != 512 || tovra_host::renderViewFrames().back().height != 512) {
        state.SkipWithError("the render view's images are not 512 x 512");
        tovra_host::newScene();
        tovra_host::unloadAllModules();
        return;
    }

    // The two looks: the view's image some 0.3 s after each of the first
    // three edits' first image.
    std::vector<double> looks[3];
    int k = 0;
    for (std::vector<double>& look : looks) {
        const unsigned before = totalUpdates();
        ok = run(kind.edit(k++));
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (ok && totalUpdates() <= before + 1 && Clock::now() < limit)
            ticks.pump();
        for (int i = 0; i < 10; ++i)
            ticks.pump();
        look = viewBlocks();
    }
    const double contrast = distance(looks[0], looks[1]);
    const double noise = distance(looks[0], looks[2]);
    if (!ok || !(contrast > 4 * noise)) {
        state.SkipWithError(("the edit does not show in the view: its looks differ by " + std::to_string(contrast)
            + ", two images of one look by " + std::to_string(noise))
                .c_str());
        run("tovra -iq");
        tovra_host::newScene();
        tovra_host::unloadAllModules();
        return;
    }

    std::mt19937 random(68u);
    std::vector<double> latencies, waits;
    int oldImages = 0;
    for (auto _ : state) {
        // 100 ms on, then a moment between two ticks.
        for (int i = 0; i < 3; ++i)
            ticks.pump();
        const auto room = std::chrono::duration_cast<std::chrono::microseconds>(ticks.next() - Clock::now());
        if (room.count() > 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, room.count() - 1000)(random)));
        // The look this edit makes, and the one it leaves.
        const std::vector<double>& made = looks[k % 2];
        const std::vector<double>& left = looks[(k + 1) % 2];
        const Clock::time_point begin = Clock::now();
        if (!run(kind.edit(k++))) {
            state.SkipWithError("the edit failed");
            break;
        }
        ticks.pump();
        const Clock::time_point stepped = Clock::now();
        unsigned taken = totalUpdates();
        Clock::time_point shown;
        bool seen = false;
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (!seen && Clock::now() < limit) {
            ticks.pump();
            shown = Clock::now();
            if (totalUpdates() == taken)
                continue;
            taken = totalUpdates();
            const std::vector<double> image = viewBlocks();
            seen = distance(image, made) < distance(image, left);
            oldImages += seen ? 0 : 1;
        }
        if (!seen) {
            state.SkipWithError("no image showed an edit");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(shown - begin).count();
        state.SetIterationTime(ms / 1000.0);
        latencies.push_back(ms);
        waits.push_back(std::chrono::duration<double, std::milli>(stepped - begin).count());
    }
    run("tovra -iq");
    tovra_host::newScene();
    tovra_host::unloadAllModules();
    if (latencies.empty())
        return;
    const double median = percentile(latencies, 0.5);
    state.counters["median ms"] = median;
    state.counters["p90 ms"] = percentile(latencies, 0.9);
    // Below one tick (less the ticks' jitter) only when an image of the
    // stopped render was taken.
    state.counters["min ms"] = percentile(latencies, 0.0);
    state.counters["to step ms"] = percentile(waits, 0.5);
    state.counters["old images"] = oldImages;
    // How far apart the two looks are, in differences of two images of one.
    state.counters["looks apart"] = contrast / std::max(noise, 1e-9);
    const auto s = sdk.find(kind.name);
    if (s == sdk.end()) {
        state.SkipWithError("the engine's figure is missing (host_ipr_sdk_bench failed)");
        return;
    }
    state.counters["sdk median ms"] = s->second.median;
    state.counters["sdk p90 ms"] = s->second.p90;
    state.counters["minus sdk ms"] = median - s->second.median;
    state.counters["per_sdk"] = s->second.median > 0 ? median / s->second.median : 0.0;
}
// 0: the light, 1: a material, 2: the camera, 3: a shading group's member.
BENCHMARK(BM_HostIprEdit)->DenseRange(0, 3)->Iterations(kEdits)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
