// How the orvane solver hands its images out: publication to the engine's
// observers, the host's image and write requests during a render, the image
// update of a finished render and the developer statistics.

#include <ox/log.h>

#include "engine/data/false_colour_maps.h"
#include "engine/orvane/node_inputs.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/post/convergence_display.h"
#include "engine/runtime/thread_services.h"

namespace ox::tovra::orvane::cpu {

void Solver::publishImage(const String& passName)
{
    const tovra_sdk::Image image(kfi.display.width, kfi.display.height, view.imageRegion, kfi.displayRgba8.pixels,
                                 kfi.display.pixels);
    if (kfi.displayRgba8.width != kfi.display.width || kfi.displayRgba8.height != kfi.display.height)
        return;
    renderContext().events->postImage(image, passName);
}

bool Solver::imageRequested() const
{
    return renderContext().requests.pending();
}

void Solver::serviceImageRequests(ThreadPool<ThreadRegion>& regionPool)
{
    if (!imageRequested())
        return;
    ImageRequests& requests = ownContext().requests;
    const bool write = requests.write.load();
    combineLuminance(regionPool);
    post(regionPool, production.phase < 3 ? postPreview : postFull, denoiseChoice(write));
    // Written where every requested image is, by the base, before the image
    // event: the writer takes this solver's state, which is never taken
    // under the request mutex the image event holds.
    servicePendingWrite();
    if (requests.update.exchange(false))
        publishImage();
}

void Solver::updateImage(bool finalImage, bool denoise)
{
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (resolution.x == 0)
        return;
    // Outside a run the host's colour space or the camera may have changed
    // since the render began.
    takeRenderView();
    ThreadPool<ThreadRegion> pool;
    pool.startOrRunHere(0, false);
    if (denoise)
        renderContext().events->notifyRenderProgress(2.0f, 0, 0, nullptr);
    u32 mode;
    if (finalImage) {
        combineLuminance(pool);
        mode = postFinal;
    } else {
        mode = production.phase == 1 ? postPreview : postFull;
    }
    post(pool, mode, denoise);
    if (denoise)
        renderContext().events->notifyRenderProgress(renderContext().failed.load() ? 1.0f : 3.0f, 0, 0, nullptr);
    publishImage();
}

bool Solver::writeImageFile(const String& path, u64 depth, const String& colorSpace, const ImageRgb* image)
{
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return kfi.writePassImage(path, depth, colorSpace, image);
}

bool Solver::writePassByName(const String& name, const String& colourSpace)
{
    Passes::Pass* pass = passSet.findPass(name);
    if (pass == nullptr || !resolvePass(*pass, kfi.workers, kfi.display, kfi.sampleCounts))
        return false;
    convertOutputColorSpace(kfi, colourSpace, true);
    return true;
}

namespace {

// The built-in false-colour map of a name; none for any other text, and the
// displays are then skipped.
const ColourMap* falseColourMap(const String& name)
{
    return colorMapNamed(name);
}

} // namespace

void Solver::showDisplayImage(ThreadPool<ThreadRegion>& regionPool)
{
    if (!settings)
        return;
    const String display = textOf(settings, "displayImage", "");
    const String mapName = textOf(settings, "falseColor", "");
    const ColourMap* map = falseColourMap(mapName);
    const bool all = display == "all";
    auto output = [&](const char* name) {
        convertOutputColorSpace(kfi, view.colorSpace, true);
        publishImage(String(name));
    };
    if ((all || display == "level") &&
        showConvergenceLevels(sensorNoise.statusData(), sensorNoise.resolution.x, sensorNoise.resolution.y,
                              regionPool, kfi.display, map))
        output("level");
    if ((all || display == "samples") && showSampleCounts(regionPool, kfi.display, kfi.sampleCounts, map, 0))
        output("samples");
    if ((all || display == "gini") && showFloatImage(regionPool, kfi.display, scratch, map))
        output("gini");
}

void Solver::printStatistics() const
{

    if (!devSwitch())
        return;
    logInfo("%s", "");
    logInfo("=================");
    logInfo("Orvane Statistics");
    logInfo("=================");
    static const char* const labels[8] = {"Rays:",   "nPrepareDirectLights:", "nComputeDirectLights:", "nSamples:",
                                          "nHits:",  "nDropped:",             "nMisses:",              "nPrimaries:"};
    for (u32 i = 0; i < 8; ++i) {
        const String line = String::format("%s%llu", labels[i], static_cast<unsigned long long>(statistics[i].load()));
        logInfo("%s", line.buf());
    }
}

} // namespace ox::tovra::orvane::cpu
