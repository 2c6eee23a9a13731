// The engine's own edit-to-image figure for a host scene file, the baseline
// of the host benchmark (ipr_latency_bench.cpp runs this program in the same
// run): the scene opened in the stand-in host, exported by the plug-in's
// exporter into an SDK scene, rendered interactively, 512 x 512 on 16 render
// workers; then each edit is the host value set and the exporter's own
// update of it, as the interactive step makes it, inside an event group. As
// in the SDK's benchmark (bench/ipr_latency_bench.cpp) the time runs from the
// group's close to the observer's onImage for the first image of the render
// restarted for it (the engine drops the stopped render's images), and each
// edit follows the previous image by 100 ms.
//
//   host_ipr_sdk_bench SCENE.ma EDITS
// prints one line per kind: "kind median_ms p90_ms mean_ms edits".

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ox/log.h>
#include <ox/string.h>
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>
#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "engine/facade/engine_impl.h"
#include "src/change_lists.h"
#include "src/exporter/exporter.h"

#include "../ipr_arrivals.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::String;
using ox::u64;
using Clock = std::chrono::steady_clock;
using ipr_bench::Arrivals;


MObjectHandle hostNode(const char* name) { return MObjectHandle(tovra_host::findNode(name)); }

MPlug hostPlug(const char* node, const char* attribute)
{
    return MFnDependencyNode(tovra_host::findNode(node)).findPlug(attribute, true);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SCENE.ma EDITS\n", argv[0]);
        return 2;
    }
    const int edits = std::max(1, std::atoi(argv[2]));
    static int context = 0;
    ox::flushStartupMessages();
    ox::subscribeLog(&context, [](void*, ox::LogType, const char*) {});

    tovra_host::resetHost();
    std::string error;
    if (!tovra_host::openSceneFile(argv[1], &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    ox::tovra_maya::Exporter exporter;
    if (exporter.exportToScene(exporter.scene) != MS::kSuccess) {
        std::fprintf(stderr, "the export failed\n");
        return 1;
    }
    sdk::Scene scene = exporter.scene;
    // The settings the host's interactive render is given (far more samples
    // than an edit's interval renders).
    sdk::Node settings = scene.settings(true);
    sdk::Node pass = scene.beautyPass();
    if (!pass) {
        pass = scene.createNode(String("beautyPass"), String("beauty"), String());
        settings[String("beautyPass")].set(pass);
    }
    pass[String("samplesLimit")].set(4.0);
    pass[String("denoiseImage")].set(String("never"));
    pass[String("saveImage")].set(ox::i64(-1));
    pass[String("saveKfi")].set(ox::i64(-1));
    pass[String("resume")].set(String("disabled"));
    settings[String("threads")].set(ox::i64(16));
    settings[String("iprThreads")].set(ox::i64(16));
    settings[String("useGpu")].set(false);
    sdk::Node camera = scene.findNode(String("perspShape"));
    if (!camera) {
        std::fprintf(stderr, "the export has no camera perspShape\n");
        return 1;
    }
    settings[String("camera")].set(camera);
    camera[String("resolution")].set(ox::math::VecT<2, double>(512, 512));

    sdk::Engine engine;
    auto* e = static_cast<sdk::impl::Engine*>(engine.impl());
    Arrivals arrivals(e);
    engine.subscribe(&arrivals);
    engine.enableInteractiveMode();
    if (!engine.loadScene(scene) || !engine.start() || !arrivals.waitAny()) {
        std::fprintf(stderr, "the interactive render did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    using ox::tovra_maya::AttributeChange;
    struct Kind {
        const char* name;
        std::function<void(int)> edit;
    };
    const std::vector<Kind> kinds = {
        {"light", [&](int k) {
             tovra_host::runMel("setAttr ceilingLightShape.intensity " + std::to_string(600 + 400 * (k % 2)));
             exporter.updateObject(hostNode("ceilingLightShape"));
         }},
        {"material", [&](int k) {
             tovra_host::runMel(std::string("setAttr red.color -type float3 ") + (k % 2 ? "0.7" : "0.3") + " 0.065 0.05");
             exporter.updateAttribute(
                 AttributeChange(AttributeChange::kAttributeSet, hostPlug("red", "color"), MPlug()));
         }},
        {"camera", [&](int k) {
             tovra_host::runMel(std::string("setAttr persp.translateX ") + ((k + 1) % 2 ? "29.8" : "27.8"));
             exporter.updateObject(hostNode("persp"));
         }},
        {"assignment", [&](int k) {
             const char* group = k % 2 ? "redSG" : "greenSG";
             tovra_host::runMel(std::string("sets -e -forceElement ") + group + " redWall");
             exporter.updateSetMembers(hostNode(group));
         }},
    };
    int status = 0;
    for (const Kind& kind : kinds) {
        std::vector<double> latencies;
        for (int k = 0; k < edits; ++k) {
            const u64 generation = e->imageGeneration.load();
            Clock::time_point begin;
            {
                sdk::Scene::EventScope group(scene);
                kind.edit(k);
                begin = Clock::now();
            }
            Clock::time_point shown;
            if (!arrivals.waitAfter(generation, shown)) {
                std::fprintf(stderr, "no image followed an edit of the %s\n", kind.name);
                status = 1;
                break;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(shown - begin).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (latencies.empty())
            continue;
        double sum = 0;
        for (double l : latencies)
            sum += l;
        std::printf("%s %.3f %.3f %.3f %zu\n", kind.name, percentile(latencies, 0.5), percentile(latencies, 0.9),
            sum / double(latencies.size()), latencies.size());
        std::fflush(stdout);
    }
    engine.stop(true, false);
    engine.unsubscribe(&arrivals);
    return status;
}
