// The control side of an orvane render: its start on the runner's thread (or
// on a thread of its own), the run on that control thread, the preview phase
// and the pass loop of production.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <string>
#include <thread>

#include <ox/log.h>

#include "engine/camera/camera.h"
#include "engine/camera/sample_scale.h"
#include "engine/geometry/world.h"
#include "engine/orvane/node_inputs.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/post/lens_effects.h"
#include "engine/runtime/assertion.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/ground_plane.h"
#include "engine/geometry/input_reports.h"
#include "engine/solvers/render_levels.h"
#include "engine/solvers/pass_solver_base.h"

namespace ox::tovra::orvane::cpu {

namespace sdk = ox::tovra_sdk;

namespace {

// Bound on the surfaces the central camera ray may cross while looking for
// the volumes around the camera (coincident surfaces must not hang the run).
constexpr u32 kMaxEnclosingSteps = 4096;

// The initial weight of every camera sample: the aperture area times 112800
// over the area of the film that is rendered (apertureOverFilm). With the
// primary ray's weight (its cosine over the ray density, which spreads the
// rays over that film) a pixel then holds the exposure the film receives:
// 112800 pi / (4 N^2) x t x ISO / 100 x the scene's luminance on the
// photometric scale, which puts a surface metered at the camera's EV
// (2048 cd/m² at EV 14) near 0.17.
float cameraLaneWeight(const Camera& camera)
{
    const double weight = apertureOverFilm(camera) * 112800.0;
    if (!(weight > 0.0) || !std::isfinite(weight)) {
        const sdk::Node cameraNode = camera.cameraPath().leaf();
        const sdk::Node lens = camera.lensNode();
        const double film = camera.filmArea() * double(camera.sensor().regionFraction);
        if (!(film > 0.0) || !std::isfinite(film))
            reportInput(LogType::Error, cameraNode ? cameraNode.name() : String("(unnamed)"), String("region"),
                        String("the camera has no usable film area; the image stays black."));
        else
            reportInput(LogType::Error, lens ? lens.name() : String("(unnamed)"), String("steps[0].focalLen"),
                        String("the camera has no usable aperture (focal length over f-number); the image stays "
                               "black."));
        return 0.0f;
    }
    return static_cast<float>(weight);
}

// The fewest and the most samples a live pixel holds (both 0 without one).
struct LiveSampleSpan {
    u32 fewest = 0;
    u32 most = 0;
};

LiveSampleSpan liveSampleSpan(const std::vector<u32>& alive, const ImageU32& sampleCounts)
{
    LiveSampleSpan span;
    if (alive.empty())
        return span;
    span.fewest = ~0u;
    const u64 pixels = u64(sampleCounts.width) * sampleCounts.height;
    for (const u32 p : alive) {
        const u32 n = p < pixels ? sampleCounts.pixels[p] : 0u;
        span.fewest = std::min(span.fewest, n);
        span.most = std::max(span.most, n);
    }
    return span;
}

} // namespace

void Solver::findEnclosingVolumes()
{
    const RenderContext& ctx = renderContext();
    enclosingVolumes.clear();
    if (ctx.scene == nullptr || ctx.camera == nullptr || world == nullptr || !world->committed())
        return;
    const math::Vec2u res = view.sensor->resolution;
    math::Vec3f origin, direction;
    float weights[8];
    const float lanes[8] = {550, 550, 550, 550, 550, 550, 550, 550};
    const float p = ctx.camera->primaryRay(origin, direction, weights, lanes,
                                           math::Vec2f(float(res.x / 2) + 0.5f, float(res.y / 2) + 0.5f),
                                           math::Vec2f(0.5f, 0.5f), 0);
    if (!(p >= 1e-6f))
        return;
    std::vector<u8> marks(view.instanceCount(), 0);
    const float tnear = kSmallestNormal;
    for (u32 step = 0; step < kMaxEnclosingSteps; ++step) {
        TraceRayHit rh;
        world->intersectRay(rh, origin, direction, tnear, 1e24f);
        const Instance* instance =
            rh.hit.geometryId != kInvalidGeometryId ? view.instanceOf(rh.hit.instanceId) : nullptr;
        if (instance == nullptr || instance->intersector == nullptr)
            return;
        if (marks[rh.hit.instanceId] == 0) {
            math::Vec3f n;
            const bool front = instance->intersector->hitNormalAndUvs(n, nullptr, rh, *instance, false);
            if (!front) {
                marks[rh.hit.instanceId] = 1;
                if (instance->material != nullptr && instance->material->isVolumetric())
                    enclosingVolumes.push_back(instance);
            } else {
                marks[rh.hit.instanceId] = 2;
            }
        }
        // Continue just past the surface.
        const float t = rh.ray.farDistance;
        const math::Vec3f hit = origin + direction * t;
        math::Vec3f ng(rh.hit.normalX, rh.hit.normalY, rh.hit.normalZ);
        const float len = math::length(ng);
        ng = len > 0.0f ? ng / len : math::Vec3f(0, 0, 0);
        if (math::dot(ng, direction) < 0.0f)
            ng = -ng;
        origin = hit + ng * rayOffset(hit, t);
    }
}

bool Solver::passMayBeCut() const
{
    // The first production pass gives every pixel its first sample: an image
    // cut before it would have holes.
    return production.phase > 1 || (production.phase == 1 && production.passCounter > 0);
}

bool Solver::pastTimeLimit() const
{
    return timeLimit < 1e24 && double(renderContext().renderTimer.elapsed()) >= timeLimit;
}

bool Solver::passShouldEnd() const
{
    return renderContext().isStopping() || renderContext().isAborting() || pastTimeLimit();
}

void Solver::renderPass(ThreadPool<ThreadRegion>& regionPool, bool serveRequests)
{
    // The workers' slots read the sampler's permutations from here on.
    awaitPermutations();
    pixelCursor.store(0);
    passCut.store(false);
    const bool cuttable = passMayBeCut();
    gpuAccumulate = production.phase != 0 && gpu.active();
    if (!workersLooping) {
        threads.run([this](Thread& w) { renderWorkerLoop(w); }, false);
        workersLooping = true;
    } else {
        threads.activeCount = threads.workerCount();
        threads.dispatch(false);
    }
    for (;;) {
        bool ok = true;
        if (threads.busy) {
            ok = threads.done.waitFor(1);
            if (ok)
                threads.busy = false;
        }
        if (ok)
            break;
        // Full batches are splatted while the workers go on.
        if (gpuAccumulate)
            gpu.drain(pixelSums, classImages);
        // A stop or the time limit ends the pass where it is; the workers
        // look at the flag once per batch of camera samples.
        if (cuttable && !passCut.load(std::memory_order_relaxed) && passShouldEnd())
            passCut.store(true);
        // An image asked for while the workers run is made once they have
        // stopped, never from the sums and counts they are writing: a pass
        // that may be cut is cut for it, as for a stop.
        if (serveRequests && cuttable && !passCut.load(std::memory_order_relaxed) && imageRequested())
            passCut.store(true);
    }
    passCut.store(false);
    if (gpuAccumulate) {
        std::vector<GpuSampleBatch*> partial;
        for (Thread* worker : threads.workerPtrs)
            partial.push_back(&worker->gpuBatch);
        gpu.finishPass(partial, pixelSums, classImages);
    }
    if (serveRequests)
        serviceImageRequests(regionPool);
}

void Solver::combineLuminance(ThreadPool<ThreadRegion>& pool)
{
    if (!groups.empty()) {
        for (u32 i = 0; i < groups.size(); ++i)
            groups[i].multiplier = liveLightMultiplier(*view.worldData, i);
        combineGroups(pool, luminanceImage, groupSum, groups, kfi.sampleCounts);
    } else {
        combineClasses(pool, luminanceImage, classImages, kfi.sampleCounts);
    }
}

bool Solver::runPreview(ThreadPool<ThreadRegion>& regionPool)
{
    RenderContext& ctx = ownContext();
    const u32 w = resolution.x;
    const u32 h = resolution.y;
    Timer iprTimer(true);
    u32 iprCount = 1;
    for (;;) {
        renderPass(regionPool, false);

        // A preview pixel holds its one sample, so its groups' sums are that
        // sample's light by group: weighted by the current multipliers they
        // replace the pixel and its copies. The light at the camera of the
        // preview setting belongs to no group and is left as it is.
        optics.updateFilters();
        const bool cameraLight = previewMode != 0 && interactive();
        if (!groups.empty() && !cameraLight) {
            for (u32 i = 0; i < groups.size(); ++i)
                groups[i].multiplier = liveLightMultiplier(*view.worldData, i);
            previewGroups(regionPool, pixelSums, groups, previewOrder.lists[production.passCounter % 5]);
        }
        const bool displayed = production.passCounter >= production.firstDisplayedPass;
        if (displayed) {
            if (production.passCounter != production.firstDisplayedPass && (ctx.isStopping() || ctx.isAborting()))
                return false;
            const float exposure = optics.ndFactor() * (optics.iso() * 0.01f / optics.shutter());
            // The first image is awaited after every edit: it goes out
            // without error diffusion, which the next pass's brings back.
            updatePreview(kfi, view.colorSpace, tonemapping, pixelSums,
                          math::Vec2u(u32(regionOrigin.x), u32(regionOrigin.y)),
                          math::Vec2u(u32(regionSize.x), u32(regionSize.y)), exposure,
                          production.passCounter != production.firstDisplayedPass);
            // Developed all the same: a render stopped now writes this image.
            if (ctx.imageUpdates.load(std::memory_order_relaxed))
                publishImage();
        }
        ctx.level = 0;
        const i32 level = static_cast<i32>(targetNoise());
        auto previewProgress = [&] {
            float value = 0.0f;
            if (interactive()) {
                const float seconds = iprTimer.elapsed();
                value = iprCount == 0 ? -INFINITY : -1.0f / (seconds / float(iprCount));
            }
            const tovra_sdk::RenderCounts counts = renderCounts();
            ctx.events->notifyRenderProgress(value, 0, level, &counts);
        };
        previewProgress();
        if (ctx.isStopping() || ctx.isAborting())
            return false;
        if (reportAssertions())
            clearAssertions();
        production.updateProductionPhase();
        if (production.phase != 0) {
            iprTimer.stop();
            previewProgress();
            return true;
        }
        ++iprCount;
        (void)w;
        (void)h;
    }
}

tovra_sdk::RenderCounts Solver::renderCounts() const
{
    tovra_sdk::RenderCounts counts;
    counts.counted = true;
    for (const Thread* worker : threads.workerPtrs) {
        counts.samples += worker->counters[statPrimaries];
        counts.rays += worker->counters[statRays];
    }
    if (productionSamplesStart != ~u64(0) && pixelCount > 0 && counts.samples >= productionSamplesStart)
        counts.samplesPerPixel = double(counts.samples - productionSamplesStart) / double(pixelCount);
    counts.seconds = renderContext().renderTimer.elapsed();
    return counts;
}

float Solver::adaptiveProgress()
{
    const float alive = float(sensorNoise.vPixelsAlive.size());
    const u32 noisy = sensorNoise.noisyCount;
    const float a = noisy > 0 && sensorNoise.maxSamples > 0
                        ? float(double(sensorNoise.noisySamples) / (double(sensorNoise.maxSamples) * double(noisy)))
                        : 0.0f;
    const double t = renderContext().renderTimer.elapsed();
    if (noisy == 0 || t >= timeLimit) {
        progressEstimate = progressPeak = 1.0f;
        return progressEstimate;
    }
    const float j = pixelCount > 0 ? (alive / float(pixelCount)) * (alive / float(pixelCount)) : 0.0f;
    const float k = adaptiveThreshold < 1.0f
                        ? std::clamp((sensorNoise.meanNoise - adaptiveThreshold) / (1.0f - adaptiveThreshold), 0.0f, 1.0f)
                        : 0.0f;
    const float b = j * (1.0f - k) + float(pixelCount - noisy) * inversePixelCount * (1.0f - j);
    const float f = std::clamp(float(t / timeLimit), 0.0f, 0.9999f);
    float m = std::max(std::max(a, f), b);
    float weight;
    if (m > progressPeak) {
        if (progressBase == 0.0f) {
            progressBase = m;
            progressScale = m < 1.0f ? 1.0f / (1.0f - m) : 1.0f;
        }
        progressPeak = m;
        weight = 0.75f;
    } else {
        m = progressPeak;
        weight = m > 0.999f ? (m - 0.999f) * 100.00129f + 0.01f : 0.01f;
    }
    progressEstimate = (m - progressBase) * progressScale * weight + (1.0f - weight) * progressEstimate;
    progressEstimate = std::max(progressEstimate, f);
    return progressEstimate;
}

void Solver::setNoiseTarget(SensorNoise& noise, u32 level, u32 limit)
{
    noise.targetLevel = level;
    noise.threshold = noise.thresholds[std::min(level, SensorNoise::levelCount - 1)];
    noise.maxSamples = limit;
    noise.minSamples = kSingleReadingSamples;
    noise.levelScale = 0.0f;
}

void Solver::announceRun()
{
    notifyStarted();
    logDevInfo("ORVANE CPU START");
    joinRenderThread();
}

void Solver::run()
{
    announceRun();
    renderThread = std::thread([this] { render(); });
}

void Solver::runHere()
{
    announceRun();
    // The render flushes denormals on its thread; the passes after it start
    // from this thread as they did before it.
    const bool flushing = (readMxcsr() & mxcsrFlushToZero) != 0;
    render();
    setFlushDenormals(flushing);
}

void Solver::render()
{
    // The time limit counts from here: sizing the buffers and starting the
    // workers is part of the render the user waits for.
    const Timer runTimer(true);
    RenderContext& ctx = ownContext();
    RenderEvents& events = *ctx.events;
    ctx.options.renderId = 0;
    world = ctx.world;

    takeRenderView();
    readSettings();
    if (!initialised) {
        initialiseOnce();
        initialised = true;
    }
    bool prepared = false;
    try {
        prepared = ctx.camera != nullptr && prepareRender();
    } catch (const std::exception& e) {
        // Memory or a thread the machine cannot give while the buffers and
        // workers are set up (a vector's growth, a helper's start).
        releasePixelBuffers();
        lastThreadCount = 0;
        prepareError = String::format("The orvane solver could not prepare the render: %s; the render is stopped.",
                                      std::string(e.what()).c_str());
        logError("%s", prepareError.buf());
    }
    if (!prepared) {
        // The render ends here, and says why: the host hears the error and
        // the stopped event, so nothing waits for a render that never runs.
        ctx.failed = true;
        if (!prepareError.isEmpty())
            events.notifyError(prepareError);
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        events.notifyStopped();
        return;
    }
    findEnclosingVolumes();
    const u64 lightCount = view.sampledLights->size();
    inverseLightCount = lightCount > 0 ? 1.0f / float(lightCount) : 0.0f;
    for (std::atomic<u64>& s : statistics)
        s.store(0);
    for (Thread* worker : threads.workerPtrs)
        for (u64& c : worker->counters)
            c = 0;
    productionSamplesStart = ~u64(0);

    // The render loop.
    optics.setScene(ctx.hostScene);
    view.sensor->setTonemapping(view.sensorNode);
    tonemapping = view.sensor->activeTonemapping();
    setFlushDenormals(true);
    setThreadPriorityBelowNormal();
    disallowSleep();
    const bool endsByTime = !interactive() && ctx.options.endsByTime();

    forward = ctx.camera->forward();
    laneWeight = Lanes8::splat(cameraLaneWeight(*ctx.camera));
    optics.updateFilters();
    const float exposure = optics.iso() * 0.01f / optics.shutter() * optics.ndFactor();
    clampLevel = std::clamp(glossyClamp / exposure, 1e-24f, 1e24f);
    developExposure = exposure;

    const u32 samplesLimit = ctx.samplesLimit;
    const u32 L = targetNoise();
    noiseThreshold = noiseThresholdFor(L);
    // A render that ends by time prepares its final lens effects now, within
    // its preparation, and keeps what applying them takes out of its sampling
    // time: the limit bounds the render with its post-processing.
    double postSeconds = 0.0;
    if (endsByTime) {
        const post::LensEffectChoice finalEffects = post::lensEffectsFor(optics, true);
        if (finalEffects.diffraction || finalEffects.bloom)
            postSeconds = optics.prepareFinalEffects(
                ImageSize(2 * resolution.x, 2 * resolution.y), finalEffects.diffraction, finalEffects.bloom,
                std::max(1u, std::thread::hardware_concurrency()), [] {
                    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
                });
    }
    ctx.renderTimer.restart();
    const double preparation = double(runTimer.elapsed());
    ctx.imageSaveTimer.restart();
    ctx.kfiSaveTimer.restart();

    production.reset(adaptiveSampling, 0);
    ThreadPool<ThreadRegion>& pool = kfi.workers;
    if (kfi.workers.workerCount() == 0)
        kfi.startThreads(resolveThreadCount(0)); // one worker per logical processor

    bool previewDone = true;
    if (previewRuns)
        previewDone = runPreview(pool);
    else
        production.startProduction();
    if (previewDone) {
        kfi.clearAccumulation();
        kfi.clearGuides();
        pixelSums.zero();
        // The class images alone are 32 MB at 512 x 512, first touched here
        // after a resize: they are cleared side by side.
        parallelFor(std::size(classImages), [&](u64 k) { classImages[k].zero(); });
        gpu.clear(pixelSums, classImages);
        parallelFor(groups.size(), [&](u64 k) {
            groups[k].luminance.zero();
            groups[k].sums.zero();
        });
        for (Passes::Pass* pass : passSet.surfacePasses)
            pass->prepareWorkers(threads.workerCount());
        for (Passes::Pass* pass : passSet.shadowPasses)
            pass->prepareWorkers(threads.workerCount());
        // The noise estimate starts over with every pixel of the region live;
        // nothing here reads its per-pixel records, so none are made.
        sensorNoise.reset(resolution, math::Vec2u(u32(regionOrigin.x), u32(regionOrigin.y)),
                          math::Vec2u(u32(regionSize.x), u32(regionSize.y)), u32(lightCount), true, false, true);
        setNoiseTarget(sensorNoise, L, samplesLimit);
        // On the render timer, which starts after the preparation.
        timeLimit = endsByTime ? samplingSeconds(double(ctx.options.renderSeconds), preparation, postSeconds) : 1e24;
        pixelCount = u32(regionSize.x) * u32(regionSize.y);
        inversePixelCount = pixelCount > 0 ? 1.0f / float(pixelCount) : 0.0f;
        productionSamplesStart = renderCounts().samples;
        adaptiveThreshold = noiseThreshold;
        progressBase = progressPeak = progressEstimate = 0.0f;
        progressScale = 1.0f;
        Timer imageTimer(true);
        Timer benchmarkTimer(true);
        Timer progressTimer(true);
        Timer displayTimer(true);
        // The "gini" display's float image; nothing fills it yet. It is only
        // kept when that display is asked for.
        const String shown = textOf(settings, "displayImage", "render");
        if (shown != "gini" && shown != "all")
            scratch.clear();
        else if (scratch.create(resolution.x, resolution.y))
            scratch.zero();
        float E = 0.0f;
        const i64 saveImage = intOf(passNode(), "saveImage", 0);

        for (;;) {
            renderPass(pool, true);
            // Past the time limit the render ends with this pass, and a stop
            // request ends it at once: the final image is developed below,
            // none is made in between.
            if (!ctx.isStopping() && pastTimeLimit()) {
                if (production.phase == 4)
                    events.notifyStopping();
                else
                    ctx.stopping = true;
            }
            if (ctx.isStopping() || ctx.isAborting())
                break;
            if (!ctx.isAborting()) {
                production.updateProductionPhase();
                // An image is developed when it is shown, and in the
                // energy-convergence phase, which measures every pass. A
                // host that takes no images in between (a batch render)
                // gets none: developing and publishing them only kept the
                // workers waiting.
                const bool shown = ctx.imageUpdates.load(std::memory_order_relaxed);
                const bool due = shown && imageTimer.elapsed() > 0.25f;
                if (production.shouldProduceImage() && (due || production.phase == 2)) {
                    combineLuminance(pool);
                    post(pool, production.phase > 2 ? postFull : postPreview, denoiseChoice(false), shown);
                    if (due) {
                        publishImage();
                        imageTimer.restart();
                    }
                }
            }
            bool progressDue = false;
            if (production.phase == 4) {
                benchmarkTimer.stop();
                optics.updateFilters();
                const float exposure = optics.ndFactor() * optics.iso() * 0.01f / optics.shutter();
                // An update that can change no pixel's samples is left out
                // while only the image is shown (a false-colour display shows
                // every update's states). Before a live pixel reaches the
                // single-reading test a reading only counts a quiet pass, and
                // that count is started over by the first such test, so the
                // updates begin with it; once every live pixel holds the
                // samples limit the next update would find none noisy and end
                // the render: it ends here without measuring them again.
                // An empty list is left to the update, which ends the render.
                const bool statesShown = textOf(settings, "displayImage", "render") != "render";
                const bool mayLeaveOut = !statesShown && !sensorNoise.vPixelsAlive.empty();
                const LiveSampleSpan span =
                    mayLeaveOut ? liveSampleSpan(sensorNoise.vPixelsAlive, kfi.sampleCounts) : LiveSampleSpan{};
                bool done;
                if (mayLeaveOut && span.fewest >= sensorNoise.maxSamples) {
                    progressEstimate = progressPeak = 1.0f;
                    E = 1.0f;
                    done = true;
                } else if (mayLeaveOut && span.most < std::min(sensorNoise.minSamples, sensorNoise.maxSamples)) {
                    done = false;
                } else {
                    sensorNoise.update(pool, exposure, pixelSums, classImages, kfi.sampleCounts, tonemapping);
                    E = adaptiveProgress();
                    done = sensorNoise.vPixelsAlive.empty();
                    if (done)
                        E = 1.0f;
                    if (E >= 1.0f)
                        done = true;
                }
                if (statesShown && displayTimer.elapsed() > 0.25f) {
                    showDisplayImage(pool);
                    displayTimer.restart();
                }
                progressDue = progressTimer.elapsed() > 0.25f;
                if (progressDue)
                    progressTimer.restart();
                if (done)
                    events.notifyStopping();
            } else if (production.samplesPerPixel >= samplesLimit ||
                       pastTimeLimit()) {
                ctx.stopping = true;
            }
            if (production.phase > 2 && (production.passCounter & 31u) == 0)
                production.burstGrowth = static_cast<u16>(std::min<u32>(production.burstGrowth + 1u, 4096u));
            if (ctx.isStopping() || ctx.isAborting())
                break;
            if (benchmarkTimer.running()) {
                const float seconds = benchmarkTimer.elapsed();
                const float benchmark = seconds > 0.0f ? float(regionSize.x) * float(regionSize.y) *
                                                             float(production.samplesPerPixel) * (0.001f / seconds)
                                                       : 0.0f;
                // Before the adaptive phase the share of the samples or time
                // limit stands in for the progress estimate.
                const float fraction = samplesLimit != 0xFFFFFFFFu
                                           ? std::min(1.0f, float(production.samplesPerPixel) / float(samplesLimit))
                                       : endsByTime && timeLimit > 0
                                           ? std::min(1.0f, float(ctx.renderTimer.elapsed() / timeLimit))
                                           : 0.0f;
                const tovra_sdk::RenderCounts counts = renderCounts();
                events.notifyRenderProgress(fraction, static_cast<u32>(benchmark), 0, &counts);
            } else if (progressDue) {
                const tovra_sdk::RenderCounts counts = renderCounts();
                events.notifyRenderProgress(E, 0, 0, &counts);
            }
            if (savesOwnImage() && saveImage >= 1 && ctx.imageSaveTimer.elapsed() >= float(saveImage) * 600.0f) {
                post(pool, outputDepthOf(ctx.pass) == 32 ? postFinalFloat : postFinal, denoiseChoice(true));
                events.saveOutput();
                ctx.imageSaveTimer.restart();
                ctx.kfiSaveTimer.restart();
            }
        }
        ctx.renderTimer.stop();
        // The noise estimate served the passes alone (the next render starts
        // it afresh): its bytes a pixel are given back before the final image
        // is developed and written.
        sensorNoise.release();
        // What was rendered, whether the render ended by itself or was stopped.
        const tovra_sdk::RenderCounts taken = renderCounts();
        if (!ctx.isAborting()) {
            events.notifyRenderProgress(2.0f, 0, 0, &taken);
            for (Passes::Pass* pass : passSet.passes) {
                const String name = pass->node.name();
                if (!writePassByName(name, ctx.colorSpace()))
                    continue;
                publishImage(name);
                if (savesOwnImage()) {
                    const String space = textOf(pass->node, "colorSpace", "sRGB");
                    if (!writeImageFile(pass->outputPath, outputDepthOf(pass->node), space, nullptr))
                        notifyImageNotWritten(pass->outputPath);
                }
            }
            combineLuminance(pool);
            const bool d = denoiseChoice(true);
            // A 32-bit pass keeps scene-linear values in its final image,
            // whether the pass saves the file or a host writes it later. Its
            // clamped image is made only to be shown: a host that takes no
            // images goes without it.
            const bool floatImage = !interactive() && outputDepthOf(ctx.pass) == 32;
            if (!floatImage || ctx.imageUpdates.load(std::memory_order_relaxed)) {
                post(pool, postFinal, d);
                publishImage();
            }
            if (floatImage)
                post(pool, postFinalFloat, d);
            events.saveOutput();
            // An image without any light is said to be so; a render stopped
            // before its first sample is not.
            if (!interactive() && !(ctx.isStopping() && taken.samples == 0) && !holdsLight(pixelSums))
                reportBlackImage(taken.samples > 0);
            events.notifyRenderProgress(1.0f, 0, 0, &taken);
        } else if (E == 0.0f) {
            events.notifyRenderProgress(ctx.failed ? 1.0f : 3.0f, 0, 0, nullptr);
        }
    } else {
        ctx.renderTimer.stop();
    }
    for (Thread* worker : threads.workerPtrs)
        for (u32 i = 0; i < 8; ++i)
            statistics[i] += worker->counters[i];
    if (previewDone && statistics[statDropped].load() != 0)
        logWarning("The render left out %llu samples whose value was not a finite number.",
                   static_cast<unsigned long long>(statistics[statDropped].load()));
    if (previewDone)
        printStatistics();

    {
        // A request raised while the loop was ending is answered here; after
        // the stopped event the engine's threads answer them themselves.
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        if (previewDone && !ctx.isAborting())
            serviceImageRequests(pool);
        events.notifyStopped();
        if (previewDone && !ctx.isAborting() && ctx.requests.pending())
            serviceImageRequests(pool);
    }
}

} // namespace ox::tovra::orvane::cpu
