// The orvane solver object: construction, its settings, the post step that
// develops images, and the render preparation.

#include "engine/orvane/orvane_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/camera/camera.h"
#include "engine/lights/emitter.h"
#include "engine/materials/lambert.h"
#include "engine/orvane/node_inputs.h"
#include "engine/orvane/path_math.h"
#include "engine/orvane/sensor_pipeline.h"
#include "engine/runtime/parallel.h"
#include "engine/runtime/pixel_block_limit.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/ground_plane.h"

namespace ox::tovra::orvane::cpu {

namespace sdk = ox::tovra_sdk;

Solver::Solver(bool isInteractive, sdk::Node settingsNode, sdk::Node pass) : PassSolverBase(std::move(pass))
{
    for (std::atomic<u64>& s : statistics)
        s.store(0);
    setInteractive(isInteractive);
    settings = std::move(settingsNode);
    adaptiveSampling = os::getEnv(String(kUniformProductionSwitch)) != String("1");
}

Solver::~Solver()
{
    joinRenderThread();
    releaseOcclusionShadows();
}

PassSolverBase* makeOrvaneSolver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass)
{
    try {
        return new Solver(interactive, std::move(settings), std::move(pass));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- settings -----------------------------------------------------------------------------

void Solver::readSettings()
{
    diffuseBounces = bounceLimit(limitedIntOf(passNode(), "bouncesDiffuse", -1));
    glossyBounces = bounceLimit(limitedIntOf(passNode(), "bouncesGlossy", -1));
    refractionBounces = bounceLimit(limitedIntOf(passNode(), "bouncesRefraction", -1));
    scatteringBounces = bounceLimit(limitedIntOf(passNode(), "bouncesScattering", -1));
    volumetricBounces = bounceLimit(limitedIntOf(passNode(), "bouncesVolumetric", -1));
    glossyClamp = glossyClampValue(realOf(passNode(), "clampGlossyInd", 25.0));
    causticSharpness = causticSharpnessValue(realOf(passNode(), "causticSharpness", 0.0));
    devRaster = boolOf(passNode(), "devRaster", false);
    alphaMode = textOf(passNode(), "alpha", "disabled");
    previewMode = textOf(settings, "iprPreview", "off") == "off" ? 0u : 4u;
    targetNoiseSetting = limitedIntOf(passNode(), "targetNoise", 6);
}

bool Solver::denoiseChoice(bool atEnd) const
{
    if (interactive())
        return boolOf(settings, "iprDenoise", false);
    const String choice = textOf(passNode(), "denoiseImage", "never");
    if (choice.compareNoCase(String("never")) == 0)
        return false;
    if (choice.compareNoCase(String("atEachUpdate")) == 0)
        return true;
    return atEnd;
}

u32 Solver::targetNoise() const
{
    return targetNoiseFor(interactive(), targetNoiseSetting);
}

// ---- the post step ---------------------------------------------------------------------------

void Solver::postStep(ThreadPool<ThreadRegion>& pool, const ImageF32* luminance, const ImageRgb* colour, u32 mode,
                      bool denoise, bool shown)
{
    const bool preview = mode == postPreview;
    optics.updateFilters();
    const float exposure = optics.iso() * 0.01f / optics.shutter() * optics.ndFactor();

    view.sensor->setTonemapping(view.sensorNode);
    tonemapping = view.sensor->activeTonemapping();

    float sharpness = static_cast<float>(realOf(view.sensorNode, "sharpness", 0.0));
    sharpness = sharpness > 0.0f ? std::min(sharpness, 100.0f) : 0.0f;
    kfi.setSharpness(sharpness);

    kfi.setSensorNoise(false, String(), 0.0f, 0.0f);
    kfi.setFilmGrain(false, 0.0f, 0.0f, 0.0f);
    const sdk::Node effect = nodeOf(settings, "noiseAndGrain");
    if (effect && effect.isTypeOf(String("sensorNoise"))) {
        kfi.setSensorNoise(true, textOf(effect, "type", ""), float(realOf(effect, "weight", 0.0)),
                           float(realOf(effect, "chromaticity", 0.0)));
    } else if (effect && effect.isTypeOf(String("filmGrain"))) {
        kfi.setFilmGrain(true, float(realOf(effect, "averageRadius", 0.0) * 0.125),
                         float(realOf(effect, "deviation", 0.0) * 0.25), float(realOf(effect, "chromaticity", 0.0)));
    }
    kfi.denoise = denoise;
    const bool useGpu = boolOf(settings, "useGpu", false);

    const math::Vec2u origin(u32(regionOrigin.x), u32(regionOrigin.y));
    const math::Vec2u size(u32(regionSize.x), u32(regionSize.y));
    // Lens effects spread the exposed light before tonemapping: final images
    // get all that are on, display refreshes only bloom asked for at each level.
    LensStage lens;
    lens.optics = &optics;
    lens.finalImage = mode == postFinal || mode == postFinalFloat;
    lens.threads = std::max(1u, std::thread::hardware_concurrency());
    postProcessCpu(kfi, useGpu, tonemapping, colour != nullptr ? *colour : pixelSums,
                   luminance != nullptr ? *luminance : luminanceImage, origin, size, exposure, mode != postFinalFloat,
                   preview, &lens);

    if (production.phase == 2 && production.passCounter > 0 && kfi.display.width == resolution.x &&
        kfi.display.height == resolution.y && size.x > 0 && size.y > 0) {
        // Mean energy of the developed image, for the energy-convergence phase.
        std::atomic<u32> lock{0};
        double total = 0.0;
        pool.runRegion(math::Vec2u(0, 0), size, false, [&](ThreadRegion& w) {
            double partial = 0.0;
            for (u32 i = w.first; i < w.last; ++i) {
                const u32 x = i % size.x + origin.x;
                const u32 y = i / size.x + origin.y;
                const math::RgbT<float>& p = kfi.display.pixels[u64(y) * kfi.display.width + x];
                partial += double(p.r) + double(p.g) + double(p.b);
            }
            while (lock.exchange(1, std::memory_order_acquire) != 0) {
            }
            total += partial;
            lock.store(0, std::memory_order_release);
        });
        production.checkEnergyConvergence(float(total / (double(size.x) * double(size.y))));
    }
    if (!shown)
        return;
    if (mode == postFinal || mode == postFinalFloat)
        applyNoiseAndGrain(kfi);
    // A final float image goes to its file from the linear image: its output
    // and 8-bit copies are only made when someone takes the images.
    if (mode == postFinalFloat && !interactive() && !renderContext().imageUpdates.load(std::memory_order_relaxed))
        return;
    finishDisplayImage(kfi, view.colorSpace, true);
}

void Solver::post(ThreadPool<ThreadRegion>& pool, u32 mode, bool denoise, bool shown)
{
    postStep(pool, nullptr, groups.empty() ? nullptr : &groupSum, mode, denoise, shown);
}

// ---- preparation -------------------------------------------------------------------------------

void Solver::takeRenderView()
{
    view = RenderView();
    RenderContext& ctx = ownContext();
    view.sensor = &ctx.cameraRecord.sensor;
    view.sensorNode = nodeOf(ctx.cameraRecord.node, "sensor");
    view.colorSpace = ctx.colorSpace();
    view.imageRegion = ctx.imageRegion();
    view.threadCount = ctx.threadCount;
    if (ctx.scene != nullptr) {
        view.worldData = &ctx.scene->worldData;
        view.sampledLights = &ctx.scene->worldData.sampledLights;
        view.environments = ctx.scene->environments.get();
        view.defaultMaterial = ctx.scene->materials.size() > 0 ? ctx.scene->materials[0] : nullptr;
        view.instances = &ctx.scene->instances;
        view.inverseCameraWeights = ctx.scene->worldData.spectralEmitters != 0;
        view.shadowMaterial = &ctx.scene->shadowMaterial;
    }
}

bool Solver::gpuWanted()
{
    if (!boolOf(settings, "useGpu", false))
        return false;
    gpuReady = gpu.initialise();
    return gpuReady;
}

void Solver::initialiseOnce()
{
    gpuReady = false;
    gpuWanted();
    const WavelengthSampler sampler(2);
    wavelengthSets.build(sampler.cmfTable, 0);
}

namespace {

// Bytes of shading record a slot needs for every material of the scene.
u32 shadingRecordBytes(const EngineScene& scene)
{
    u64 bytes = std::max<u64>(sizeof(EmitterShadingRecord), sizeof(MaterialLambert::Record));
    for (u64 i = 0; i < scene.materials.size(); ++i) {
        const Material* m = scene.materials[i];
        if (m != nullptr && m->stateSize != ~u32(0))
            bytes = std::max<u64>(bytes, m->stateSize);
    }
    return static_cast<u32>((bytes + 31) & ~u64(31));
}

} // namespace

namespace {

template <class Pixel>
u64 bytesOf(const ImageBuffer<Pixel>& image)
{
    return image.empty() || image.borrowed() ? 0 : image.pixelCount() * sizeof(Pixel);
}

template <class T>
u64 bytesOf(const std::vector<T>& items)
{
    return u64(items.capacity()) * sizeof(T);
}

} // namespace

u64 Solver::pixelBufferBytes() const
{
    u64 bytes = 0;
    for (const ImageF32& image : classImages)
        bytes += bytesOf(image);
    bytes += bytesOf(luminanceImage) + bytesOf(pixelSums) + bytesOf(groupSum) + bytesOf(scratch);
    for (const LightGroupBuffers& group : groups)
        bytes += bytesOf(group.luminance) + bytesOf(group.sums);
    bytes += bytesOf(previewOrder.stages);
    for (const FillList& list : previewOrder.lists)
        bytes += bytesOf(list.entries);
    bytes += bytesOf(sensorNoise.vPixelsAlive) + bytesOf(sensorNoise.status) + bytesOf(sensorNoise.classOffset) +
             bytesOf(sensorNoise.pixelRecords) + bytesOf(sensorNoise.tileRecords) + bytesOf(sensorNoise.readings) +
             bytesOf(sensorNoise.stopList);
    bytes += bytesOf(kfi.alphaSums) + bytesOf(kfi.sampleCounts) + bytesOf(kfi.clampedCells) +
             bytesOf(kfi.plainCells) + bytesOf(kfi.cellsRgb) + bytesOf(kfi.resolved1) + bytesOf(kfi.resolved2) +
             bytesOf(kfi.display) + bytesOf(kfi.solverRgb) + bytesOf(kfi.displayRgba8) + bytesOf(kfi.albedoSums) +
             bytesOf(kfi.normalSums);
    return bytes;
}

bool Solver::mayDenoise() const
{
    if (interactive())
        return true;
    return textOf(passNode(), "denoiseImage", "never").compareNoCase(String("never")) != 0;
}

void Solver::releasePixelBuffers()
{
    for (ImageF32& image : classImages)
        image.clear();
    luminanceImage.clear();
    pixelSums.clear();
    kfi.reset();
    kfi.sampleCounts.clear();
    kfi.releaseGuides();
    previewOrder.build(0, 0, math::Vec2i(0, 0), math::Vec2i(0, 0));
    previewOrderStale = true;
    groups.clear();
    groupSum.clear();
    scratch.clear();
    sensorNoise.release();
    passSet.clearPasses();
    // The next preparation sizes everything afresh.
    lastResolution = math::Vec2u(0, 0);
    lastGroupCount = 0;
    resolution = math::Vec2u(0, 0);
}

bool Solver::failAllocation(u32 w, u32 h)
{
    releasePixelBuffers();
    prepareError = String::format(
        "Insufficient memory: could not allocate the render buffers of %u x %u pixels; the render is stopped.", w, h);
    logError("%s", prepareError.buf());
    return false;
}

namespace {

// "2.5 GiB", "310.4 MiB", "96.0 KiB": a unit in which the figure shows.
std::string memoryText(u64 bytes)
{
    const char* const units[] = {"KiB", "MiB", "GiB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (unit < 2 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

} // namespace

bool Solver::failMemoryBudget(u32 w, u32 h, u64 need, u64 budget)
{
    releasePixelBuffers();
    prepareError = String::format("Insufficient memory: a render of %u x %u pixels needs about %s of buffers, "
                                  "more than the %s available; the render is stopped.",
                                  w, h, memoryText(need).c_str(), memoryText(budget).c_str());
    logError("%s", prepareError.buf());
    return false;
}

namespace {

// What the per-pixel buffers prepared below take, from their measured sizes:
// a plain beauty render, the denoiser's guides with the whole grid of
// developed cells a denoise works on (48), and each light group's luminance
// (2 x 2 cells) and colour sums.
constexpr u64 kPlainPixelBytes = 272;
constexpr u64 kGuidePixelBytes = 240;
constexpr u64 kLightGroupPixelBytes = 28;

u64 estimatedPixelBytes(u32 w, u32 h, bool guides, u32 lightGroups)
{
    const u64 perPixel = kPlainPixelBytes + (guides ? kGuidePixelBytes : 0) + u64(lightGroups) * kLightGroupPixelBytes;
    return u64(w) * u64(h) * perPixel;
}

} // namespace

void Solver::prepareMaterialLanes()
{
    const RenderContext& ctx = renderContext();
    // Every material is visited each render, so none keeps lanes of an
    // earlier table; past the budget they convert per hit as before.
    const u64 count = ctx.scene->materials.size();
    if (count <= kMaxMaterialsWithLanes) {
        // Within the budget every material takes the table. A material may
        // be listed more than once; each, converted once, fills only its own
        // lanes, so they convert side by side (a restart waits for this
        // before its first image).
        std::vector<Material*> distinct;
        for (u64 i = 0; i < count; ++i)
            if (ctx.scene->materials[i] != nullptr)
                distinct.push_back(ctx.scene->materials[i]);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (kfi.workers.workerCount() == 0)
            kfi.startThreads(resolveThreadCount(0)); // one worker per logical processor
        kfi.workers.runRange(u32(distinct.size()), [&](ThreadRegion& w) {
            for (u32 i = w.first; i < w.last; ++i)
                distinct[i]->prepareWavelengths(&wavelengthSets);
        });
        return;
    }
    u32 kept = 0;
    for (u64 i = 0; i < count; ++i) {
        Material* material = ctx.scene->materials[i];
        if (material == nullptr)
            continue;
        if (material->prepareWavelengths(kept < kMaxMaterialsWithLanes ? &wavelengthSets : nullptr))
            ++kept;
    }
}

void Solver::awaitPermutations()
{
    if (permutationsBuilt.valid())
        permutationsBuilt.get();
}

bool Solver::prepareRender()
{
    const RenderContext& ctx = renderContext();
    awaitPermutations();
    prepareError = String();
    if (ctx.scene == nullptr)
        return false;
    // The lanes carry the basis values of the scene's own choice of spectra.
    const RgbSpectra spectra = rgbSpectraOf(settings);
    if (spectra != wavelengthSets.spectra() || wavelengthSets.size() == 0) {
        const WavelengthSampler sampler(2);
        wavelengthSets.build(sampler.cmfTable, 0, spectra);
    }
    prepareMaterialLanes();
    prepareOcclusionShadows();
    prepareLightConstants();
    prepareLightEmission();
    const Sensor& sensor = *view.sensor;
    const u32 w = sensor.resolution.x;
    const u32 h = sensor.resolution.y;
    const math::Vec2i origin(i32(sensor.regionOrigin.x), i32(sensor.regionOrigin.y));
    const math::Vec2i size(i32(sensor.regionSize.x), i32(sensor.regionSize.y));
    const u32 n = resolveThreadCount(view.threadCount);
    regionOrigin = origin;
    regionEnd = math::Vec2i(origin.x + size.x, origin.y + size.y);
    regionSize = size;

    const bool alphaChanged = alphaMode != kfi.mode;
    const bool resolutionChanged = w != lastResolution.x || h != lastResolution.y;
    lastResolution = math::Vec2u(w, h);
    const bool regionChanged = origin.x != lastRegionOrigin.x || origin.y != lastRegionOrigin.y ||
                               size.x != lastRegionSize.x || size.y != lastRegionSize.y;
    lastRegionOrigin = origin;
    lastRegionSize = size;
    const u32 stride = shadingRecordBytes(*ctx.scene);
    bool restartWorkers = n != lastThreadCount || threads.workerCount() == 0 ||
                          threads.quit.load(std::memory_order_acquire) || stride != lastRecordStride;
    lastThreadCount = n;
    lastRecordStride = stride;
    recordStride = stride;
    resolution = math::Vec2u(w, h);

    // The denoiser's guides cost 192 bytes a pixel: they are kept only when
    // a denoise may be asked for (an interactive render may switch it on at
    // any time) and the cell coordinates can address them.
    const bool guidesAddressable = w != 0 && h != 0 && 2 * u64(w) <= 0x10000u && 2 * u64(h) <= 0x10000u;
    const bool guidesWanted = guidesAddressable && mayDenoise();
    if (mayDenoise() && !guidesAddressable && !interactive())
        logWarning("The image is %u x %u pixels; the denoiser works up to 32768 pixels a side and is left out.", w,
                   h);
    // A render the machine cannot hold now is refused before anything is
    // allocated: a huge resolution would otherwise allocate until the system
    // ends the process. The buffers this solver holds are replaced by the
    // new ones, so they count as available.
    if (alphaChanged || resolutionChanged) {
        const u64 need = estimatedPixelBytes(w, h, guidesWanted, view.worldData->liveLightGroupCount);
        const u64 free = detail::renderMemoryBudget();
        const u64 budget = free == 0 ? 0 : free + pixelBufferBytes();
        if (budget != 0 && need > budget)
            return failMemoryBudget(w, h, need, budget);
    }
    bool ok = true;
    if (alphaChanged || resolutionChanged) {
        for (ImageF32& image : classImages)
            ok = ok && image.create(2 * w, 2 * h);
        halton.setup(w, h);
        permutationsBuilt = startBeside([this] { halton.buildPermutations(); });
        ok = ok && luminanceImage.create(2 * w, 2 * h);
        if (kfi.workers.workerCount() == 0)
            kfi.startThreads(resolveThreadCount(0)); // one worker per logical processor
        kfi.displayTransformEnabled = &renderContext().displayTransform;
        ok = ok && kfi.init(packImageSize(w, h), alphaMode);
        ok = ok && kfi.sampleCounts.create(w, h);
        kfi.releaseGuides();
        ok = ok && pixelSums.create(w, h);
        ok = ok && buildPasses(passSet,
                               interactive() ? tovra_sdk::Scene(static_cast<tovra_sdk::interfaces::IScene*>(nullptr))
                                           : passNode().scene(),
                               math::Vec2u(w, h));
    }
    // The noise estimate sizes itself after the preview; its memory is set
    // aside now, so that a render that cannot have it never starts. A render
    // gives it back as it ends, so every preparation sets it aside again.
    ok = ok && sensorNoise.reserve(math::Vec2u(w, h));
    if (ok && guidesWanted != kfi.hasGuides()) {
        if (guidesWanted)
            ok = kfi.allocateGuides(w, h);
        else
            kfi.releaseGuides();
    }
    // The whole grid of developed cells serves only a denoise.
    if (!guidesWanted && !kfi.cellsRgb.borrowed())
        kfi.cellsRgb.clear();
    // The preview is there to be seen: a batch render, whose images nobody
    // takes before it ends, starts with production and needs no order.
    previewRuns = interactive() || renderContext().imageUpdates.load(std::memory_order_relaxed);
    if (alphaChanged || resolutionChanged || regionChanged)
        previewOrderStale = true;
    if (ok && previewRuns && previewOrderStale) {
        previewOrder.build(w, h, origin, size);
        ok = previewOrder.width == w && previewOrder.height == h;
        previewOrderStale = !ok;
    }
    if (!ok)
        return failAllocation(w, h);

    const u32 g = view.worldData->liveLightGroupCount;
    bool rebuild = false;
    bool resetGroups = false;
    if (g != lastGroupCount) {
        lastGroupCount = g;
        rebuild = true;
    } else if (g != 0) {
        rebuild = resolutionChanged;
        resetGroups = !resolutionChanged;
    }
    if (rebuild) {
        groups.clear();
        groupSum.clear();
        if (g > 0) {
            groups.resize(g);
            for (LightGroupBuffers& group : groups) {
                ok = ok && group.luminance.create(2 * w, 2 * h) && group.sums.create(w, h);
            }
            ok = ok && groupSum.create(w, h);
            resetGroups = true;
        }
    }
    if (!ok)
        return failAllocation(w, h);
    if (resetGroups) {
        for (u32 i = 0; i < groups.size(); ++i) {
            groups[i].luminance.zero();
            groups[i].sums.zero();
            groups[i].multiplier = liveLightMultiplier(*view.worldData, i);
        }
    }

    if (restartWorkers) {
        workersLooping = false;
        // The render workers wait inside their job between passes, which the
        // caller's thread cannot do for them: without them there is no render.
        if (!threads.start(n, true)) {
            prepareError = String::format("The orvane solver could not start its %u render threads: %s; the "
                                          "render is stopped.",
                                          n, threads.startError().buf());
            logError("%s", prepareError.buf());
            // Nothing of a render that never ran may be written as its image.
            releasePixelBuffers();
            lastThreadCount = 0;
            return false;
        }
        // Each worker's slots and shading records are a few megabytes of
        // fresh pages: they are allocated and touched side by side.
        std::atomic<bool> allocated{true};
        parallelFor(threads.workerPtrs.size(), [&](u64 j) {
            if (!threads.workerPtrs[j]->allocateSlots(stride))
                allocated.store(false, std::memory_order_relaxed);
        });
        if (!allocated.load()) {
            prepareError = String("The orvane solver could not allocate the sample slots of its workers.");
            logError("%s", prepareError.buf());
            lastThreadCount = 0;
            return false;
        }
        for (u32 j = 0; j < threads.workerPtrs.size(); ++j) {
            threads.workerPtrs[j]->solver = this;
            threads.workerPtrs[j]->setName(String::format("Orvane Thread %u", j));
        }
    }
    // Every preparation starts the workers with empty pixel ranges: a range
    // left half used by an aborted render would be sampled by two workers.
    for (Thread* worker : threads.workerPtrs) {
        if (w >= 1 && w <= 2147483647u)
            worker->warp.divisor.set(w);
        worker->warp.samplesLeft = 0;
        worker->warp.rangeBegin = worker->warp.rangeEnd = 0;
        worker->gpuBatch.clear();
    }
    // Without the film the samples are accumulated on the processor.
    gpuAccumulate = false;
    if (!gpuWanted() || !gpu.prepare(resolution))
        gpu.release();
    return true;
}

} // namespace ox::tovra::orvane::cpu
