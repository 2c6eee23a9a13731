// The orvane render workers: their slot blocks, the worker loop that sweeps
// the wavefront stages, the primary stage that starts camera paths and the
// accumulation of finished samples.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/camera/camera.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"

namespace ox::tovra::orvane::cpu {

// ---- worker ------------------------------------------------------------------------------

void Thread::AlignedFree::operator()(unsigned char* p) const
{
    std::free(p);
}

Thread::~Thread()
{
    // The loop may still run on this worker's thread until the pool joins it.
    join();
    releaseSlots();
}

bool Thread::split(ox::tovra::Thread& thief, u32 minChunk)
{
    PrimaryWarpState& mine = warp;
    const u32 b = mine.rangeBegin;
    const u32 e = mine.rangeEnd;
    const u32 n = e - b;
    if (e < b || n < 2 || n < minChunk)
        return false;
    const u32 m = static_cast<u32>((u64(e) + u64(b) + 1) / 2);
    PrimaryWarpState& theirs = static_cast<Thread&>(thief).warp;
    theirs.rangeBegin = m;
    theirs.rangeEnd = e;
    theirs.samplesLeft = 0;
    mine.rangeEnd = m;
    return true;
}

bool Thread::allocateSlots(u32 recordBytes)
{
    releaseSlots();
    try {
        block = std::make_unique<SampleBlock>();
        contexts.assign(kSlotCount, EvaluateContext());
    } catch (const std::bad_alloc&) {
        block.reset();
        contexts.clear();
        return false;
    }
    recordStride = std::max<u32>(recordBytes, sizeof(ShadingRecord));
    // Whole cache lines: a record's first fields, read by every stage, then
    // never straddle two.
    recordStride = (recordStride + 63u) & ~63u;
    void* memory = std::aligned_alloc(64, u64(recordStride) * (kSlotCount + 1));
    if (memory == nullptr) {
        releaseSlots();
        return false;
    }
    records.reset(static_cast<unsigned char*>(memory));
    for (u32 i = 0; i <= kSlotCount; ++i)
        new (records.get() + u64(i) * recordStride) ShadingRecord();
    for (u32 i = 0; i < kSlotCount; ++i)
        block->slots[i].evalContext = &contexts[i];
    block->clearQueues();
    return true;
}

void Thread::releaseSlots()
{
    block.reset();
    records.reset();
    contexts.clear();
}

// ---- the worker loop -----------------------------------------------------------------------

void Solver::initSlots(Thread& worker)
{
    SampleBlock& b = *worker.block;
    const Material* defaultMaterial = view.defaultMaterial;
    for (u32 k = 0; k < kSlotCount; ++k) {
        SampleSlot& slot = b.slots[k];
        slot.random.seedSlot(k);
        slot.random.halton = halton.permutations.empty() ? nullptr : halton.permutations.data();
        slot.media.reset(defaultMaterial);
    }
}

bool Solver::abortParksWorkers() const
{
    return renderContext().aborting.load(std::memory_order_relaxed) &&
           (production.phase != 0 || production.passCounter != production.firstDisplayedPass);
}

bool Solver::sweepStages(Thread& worker, bool draining)
{
    for (;;) {
        // Between the stages' batches: a stop must not wait for the paths in
        // flight, whose samples reach the sums only when they end.
        if (abortParksWorkers())
            return false;
        // Both stages run whatever the first found.
        const bool traced = runTraceRay(worker, draining);
        if (runMiss(worker, draining) || traced)
            continue;
        bool any = runMaterialSample(worker, draining);
        any |= runBevel(worker, draining);
        any |= runShade(worker, draining);
        any |= runLightSample(worker, draining);
        any |= runShadowTrace(worker, draining);
        any |= runLightContribution(worker, draining);
        if (runContinue(worker, draining) || any)
            continue;
        return true;
    }
}

void Solver::renderWorkerLoop(Thread& worker)
{
    setFlushDenormals(true);
    setThreadPriorityLowest();
    if (!worker.block)
        return;
    SampleBlock& b = *worker.block;
    bool draining = false;
    b.clearQueues();
    initSlots(worker);
    auto restart = [&] {
        b.clearFree();
        draining = runPrimary(worker);
    };
    for (;;) {
        if (abortParksWorkers()) {
            worker.pending.flush();
            if (!worker.finishAndWait())
                return;
            b.clearQueues();
            initSlots(worker);
            restart();
            continue;
        }
        if (!sweepStages(worker, draining))
            continue; // aborted: parked above
        if (!draining) {
            draining = runPrimary(worker);
            continue;
        }
        if (worker.stealWork()) {
            restart();
            continue;
        }
        worker.pending.flush();
        if (!worker.finishAndWait())
            return;
        // Every preview pass starts from fresh slot streams, and so does the
        // first production pass: its image must not depend on whether a
        // preview ran before it.
        if (production.phase == 0 || (production.phase == 1 && production.passCounter == 0))
            initSlots(worker);
        restart();
    }
}

// ---- the primary stage ------------------------------------------------------------------------

namespace {

// Pixels a production claim takes while more than 1024 per worker remain.
constexpr u32 kProductionClaim = 64;

// Samples one visit of pixel m takes in the current phase; in the adaptive
// phase fewer the nearer the pixel is to stopping, none from level 5 on.
// The pixel's level is looked up only in that phase, the one that reads it.
u32 burstOf(const ProductionState& production, const SensorNoise& noise, u32 m)
{
    if (production.phase != 4)
        return production.phase == 1 ? 1u : 8u;
    const u32 f = u16(u32(production.burstScale) * u32(production.burstGrowth));
    switch (noise.levelAt(m)) {
    case 0:
        return 8 * f;
    case 1:
        return 8 * std::max(1u, f >> 2);
    case 2:
        return 8 * std::max(1u, f >> 4);
    case 3:
        return 8 * std::max(1u, f >> 5);
    case 4:
        return 8;
    default:
        return 0;
    }
}

} // namespace

u32 Solver::fillPrimaryBatch(Thread& worker)
{
    PrimaryWarpState& warp = worker.warp;
    const u32 w = resolution.x;
    const u32 h = resolution.y;
    const bool preview = production.phase == 0;
    // Production walks the noise estimate's live pixels.
    const std::vector<u32>& pixelList = sensorNoise.vPixelsAlive;
    const u32 total = preview ? w * h : u32(pixelList.size());
    const u32 workers = std::max(1u, threads.workerCount());
    u32 count = 0;
    const u32 stage = production.passCounter;
    if (!preview && passCut.load(std::memory_order_relaxed)) {
        // The pass is cut: the samples of the current pixel that were
        // reserved but not started are given back, so its count stays the
        // number of samples it holds, and the rest of the range is left.
        if (warp.samplesLeft > 0) {
            kfi.sampleCounts.pixels[warp.currentY * w + warp.currentX] -= warp.samplesLeft;
            warp.samplesLeft = 0;
        }
        warp.rangeBegin = warp.rangeEnd;
        return 0;
    }
    while (count < kBatchSize) {
        if (warp.samplesLeft == 0 && warp.rangeBegin >= warp.rangeEnd) {
            const u32 cursor = pixelCursor.load(std::memory_order_relaxed);
            const u32 remaining = cursor < total ? total - cursor : 0;
            // A preview pass walks every pixel but renders only those of its
            // stage (one in 25 in the first): claimed one at a time, the
            // workers mostly contended for the cursor and for the cache lines
            // of their neighbours' copies. Production claims a few pixels at
            // a time while many remain: a pixel is one burst, often shorter
            // than a batch, and one claim per burst kept the workers waiting
            // on the shared cursor's line.
            const u32 size = preview || remaining <= 1024u * workers ? 1024u : kProductionClaim;
            const u32 old = pixelCursor.fetch_add(size);
            if (old >= total)
                break;
            warp.rangeBegin = old;
            warp.rangeEnd = std::min<u64>(u64(old) + size, total);
        }
        if (preview) {
            while (count < kBatchSize && warp.rangeBegin < warp.rangeEnd) {
                const u32 c = warp.rangeBegin++;
                u32 x, y;
                warp.divisor.split(c, x, y);
                if (c < previewOrder.stages.size() && previewOrder.stages[c] == stage) {
                    warp.batchX[count] = x;
                    warp.batchY[count] = y;
                    warp.batchSample[count] = 0;
                    ++count;
                }
            }
            continue;
        }
        // Production: walk the region's pixels, a burst of samples each.
        if (warp.samplesLeft == 0) {
            if (warp.rangeBegin >= warp.rangeEnd)
                continue;
            u32 m = pixelList[warp.rangeBegin];
            if (m >= w * h) {
                logDevError("PrimaryWarpState::set: iPixel %u, vNumSamples.length() %u", m, w * h);
                m = w * h - 1;
            }
            u32 x, y;
            warp.divisor.split(m, x, y);
            u32& n = kfi.sampleCounts.pixels[m];
            const u32 t = burstOf(production, sensorNoise, m);
            const u32 limit = renderContext().samplesLimit;
            const u32 room = limit > n ? limit - n : 0;
            const u32 d = std::min(t, room);
            if (d == 0) {
                ++warp.rangeBegin;
                continue;
            }
            warp.currentX = x;
            warp.currentY = y;
            warp.currentSample = n;
            warp.samplesLeft = d;
            n += d; // reserved before they are traced
        }
        while (count < kBatchSize && warp.samplesLeft > 0) {
            warp.batchX[count] = warp.currentX;
            warp.batchY[count] = warp.currentY;
            warp.batchSample[count] = warp.currentSample++;
            ++count;
            if (--warp.samplesLeft == 0)
                ++warp.rangeBegin;
        }
    }
    return count;
}

bool Solver::runPrimary(Thread& worker)
{
    const RenderContext& ctx = renderContext();
    SampleBlock& b = *worker.block;
    while (b.count(freeQueue) < kBatchSize && b.fresh < kSlotCount)
        b.append(freeQueue, b.fresh++);

    const i32 me = static_cast<i32>(worker.index);
    for (;;) {
        i32 expected = ox::tovra::Thread::ownerFree;
        if (worker.owner.compare_exchange_weak(expected, me, std::memory_order_acquire))
            break;
    }
    const u32 count = std::min(fillPrimaryBatch(worker), b.count(freeQueue));
    // The owner word is a lock around the pixel range: a release store frees
    // it (a sequentially consistent one is a locked exchange on x86).
    worker.owner.store(ox::tovra::Thread::ownerFree, std::memory_order_release);

    const bool preview = production.phase == 0;
    const u32 w = resolution.x;
    const Material* defaultMaterial = view.defaultMaterial;
    // Asked once per batch: the slots' stores below might alias them for all
    // the compiler knows, which kept it reading them again for every slot.
    // Without the denoiser's guides a path gathers no albedo: the colour
    // conversions along it would be thrown away.
    const float aovWeight = kfi.hasGuides() ? 1.0f : 0.0f;
    const Instance* enclosing = enclosingVolumes.empty() ? nullptr : enclosingVolumes.front();
    const bool inverseCameraWeights = view.inverseCameraWeights;
    // The class tables once per batch: for each sample, their sizes were
    // loaded and tested again (the slots' byte stores might change them for
    // all the compiler knows).
    const SensorNoise::ClassLookup classes =
        preview ? SensorNoise::ClassLookup{} : sensorNoise.classLookup(u64(w) * resolution.y);
    if (!preview) {
        // The batch's noise classes are asked for before the first camera ray.
        for (u32 e = 0; e < count; ++e) {
            const u32 pixel = worker.warp.batchY[e] * w + worker.warp.batchX[e];
            if (classes.table != nullptr)
                __builtin_prefetch(classes.entry(pixel, worker.warp.batchSample[e]));
            else
                sensorNoise.prefetchClass(pixel, worker.warp.batchSample[e]);
        }
    }
    // First every sample's draws, then the camera's rays for the whole
    // batch, then the slots: a lens may trace the batch's rays together.
    // The camera reads and writes only the batch's first `count` rays: the
    // store is left unset rather than cleared on every call.
    union RayStore {
        RayStore() {}
        CameraRayBatch batch;
    } rayStore;
    CameraRayBatch& rays = rayStore.batch;
    static_assert(kBatchSize <= CameraRayBatch::kMax);
    const WavelengthSet* sets[kBatchSize];
    // A production burst's samples follow each other in the batch: what
    // depends on their pixel alone is worked out when the pixel changes.
    // (No pixel has the column ~0: widths stop at 2^32 - 1.)
    u32 pixelX = ~0u, pixelY = 0;
    u32 firstSet = 0;
    u64 firstIndex = 0;
    HaltonPixelSampler::Span column, row;
    const HaltonPixelSampler::FilmScale filmScale = halton.filmScale();
    for (u32 e = 0; e < count; ++e) {
        const u32 s = b.entry(freeQueue, e);
        SampleSlot& slot = b.slots[s];
        const u32 x = worker.warp.batchX[e];
        const u32 y = worker.warp.batchY[e];
        const u32 sampleIndex = worker.warp.batchSample[e];
        if (x != pixelX || y != pixelY) {
            pixelX = x;
            pixelY = y;
            firstSet = wavelengthSetStart(x, y);
            firstIndex = halton.haltonIndex(x, y, 0);
            column = HaltonPixelSampler::spanOf(x);
            row = HaltonPixelSampler::spanOf(y);
        }
        const WavelengthSet* set;
        // Eight consecutive samples share a set (one in each noise class).
        if (!preview) {
            set = &wavelengthSets.pick(firstSet + (sampleIndex >> 3));
            slot.random.sampleIndex = halton.laterIndex(firstIndex, sampleIndex);
        } else {
            set = &wavelengthSets.pick(firstSet);
            slot.random.sampleIndex = firstIndex;
            previewSeed(x, y, slot.random.state, slot.random.increment);
        }
        sets[e] = set;
        // The medium stack starts over here, with the draws: the loop below
        // holds more of the slot's fields in registers.
        slot.media.reset(defaultMaterial);
        math::Vec2f lens;
        float heroSample;
        double d0, d1;
        if (slot.random.halton != nullptr) {
            // The five draws below, each from its own Halton dimension.
            double h[5];
            permutedHaltonLeading(slot.random.halton, slot.random.sampleIndex, h);
            slot.random.dimension = 5;
            d0 = h[0];
            d1 = h[1];
            // Only dimension 0 can round to 1.0f; these are below 1 - 2^-23
            // already, so they need no clamp.
            lens = math::Vec2f(static_cast<float>(h[3]), static_cast<float>(h[2]));
            heroSample = static_cast<float>(h[4]);
        } else {
            slot.random.dimension = 0;
            d0 = slot.random.sampleDouble();
            d1 = slot.random.sampleDouble();
            lens = slot.random.sampleFloat2();
            heroSample = slot.random.sampleFloat();
        }
        rays.raster[e] = HaltonPixelSampler::filmPosition(d0, d1, column, row, filmScale);
        rays.lensSample[e] = lens;
        const u8 hero = static_cast<u8>(std::min(7.0f, 8.0f * heroSample));
        rays.wavelengths[e] = &set->wavelength[0];
        rays.wavelengthIndex[e] = hero;
    }
    ctx.camera->primaryRays(rays, count);
    // Counted once per batch: the slots' stores kept the counter's own
    // increment in memory for every sample.
    u32 traced = 0;
    for (u32 e = 0; e < count; ++e) {
        const u32 s = b.entry(freeQueue, e);
        SampleSlot& slot = b.slots[s];
        const u32 x = worker.warp.batchX[e];
        const u32 y = worker.warp.batchY[e];
        const u32 sampleIndex = worker.warp.batchSample[e];
        const WavelengthSet* set = sets[e];
        const math::Vec2f film = rays.raster[e];
        const u8 hero = static_cast<u8>(rays.wavelengthIndex[e]);
        const math::Vec3f origin = rays.origin[e];
        const math::Vec3f direction = rays.direction[e];
        const float* weights = rays.weights[e];
        const float p = rays.density[e];
        const u32 pixel = y * w + x;
        if (!(p >= 1e-6f)) {
            if (preview)
                clearPreviewPixel(pixelSums, previewOrder.lists[production.passCounter % 5], pixel);
            b.append(freeQueue, s);
            continue;
        }
        b.append(traceQueue, s);
        ++traced;
        TraceRay& r = slot.ray.ray;
        r.originX = origin.x;
        r.originY = origin.y;
        r.originZ = origin.z;
        r.nearDistance = kSmallestNormal;
        r.directionX = direction.x;
        r.directionY = direction.y;
        r.directionZ = direction.z;
        r.time = 1.0f;
        r.farDistance = 1e24f;
        r.mask = 1;
        r.flags = 0;
        slot.ray.hit.geometryId = slot.ray.hit.primitiveId = slot.ray.hit.instanceId = kInvalidGeometryId;
        slot.wavelengths = set;
        slot.pixelSample = sampleIndex;
        slot.hit.point = origin;
        slot.sideSelector = kScatteringPoint;
        slot.radiance = math::Vec3f(0, 0, 0);
        slot.throughput = laneWeight;
        slot.filmPosition = film;
        slot.heroLane = hero;
        slot.sharpness = 1.0f;
        slot.depth = 1;
        for (u8& c : slot.bounces)
            c = 0;
        slot.pathSharpness = -1.0f;
        slot.segmentLength = 0.0f;
        slot.causticBlur = 0.0f;
        slot.flags = 0;
        slot.passThroughs = 0;
        slot.albedoSum = slot.normalSum = math::Vec3f(0, 0, 0);
        slot.aovWeight = aovWeight;
        slot.material = nullptr;
        slot.instance = nullptr;
        slot.freeFlight = 0.0f;
        if (enclosing != nullptr && slot.media.pushInitial(enclosing, *set)) {
            slot.instance = enclosing;
            if (slot.media.scatters()) {
                const math::Vec2f u = slot.random.sampleFloat2();
                float dist = 0.0f;
                if (sampleFreeFlight(slot, slot.media.currentEntry(), u.y, u.x, dist)) {
                    slot.freeFlight = dist;
                    r.farDistance = dist;
                }
            }
        }
        // The half-pixel cell in locals: read back from the slot, it was
        // loaded again after the class table's reads.
        u16 x2 = static_cast<u16>(2 * x);
        u16 y2 = static_cast<u16>(2 * y);
        if (!preview) {
            // The film position lies in its pixel, [x, x + 1): its floor is
            // the pixel's own corner.
            if (film.x - static_cast<float>(x) >= 0.5f)
                ++x2;
            if (film.y - static_cast<float>(y) >= 0.5f)
                ++y2;
            const u8 k = classes.table != nullptr ? *classes.entry(pixel, sampleIndex)
                                                  : sensorNoise.classOf(pixel, sampleIndex);
            ImageF32& classImage = classImages[k];
            slot.classCell = classImage.pixels + u64(y2) * classImage.width + x2;
        } else {
            slot.classCell = nullptr;
        }
        slot.x2 = x2;
        slot.y2 = y2;
        slot.pixelSum = pixelSums.pixels + pixel;
        const float c = std::fabs(math::dot(direction, forward)) / p;
        // Through a local copy: the weights' row might alias the slot for
        // all the compiler knows, which kept the products one lane at a time.
        Lanes8 cameraWeight;
        std::memcpy(cameraWeight.v, weights, sizeof cameraWeight.v);
        slot.eventWeight = cameraWeight * c;
        if (inverseCameraWeights) {
            // The camera's weight and the development's exposure both cancel
            // for such an emitter: its pixels show the emission itself.
            for (int k = 0; k < 8; ++k) {
                const float q = slot.eventWeight[k] * slot.throughput[k] * developExposure;
                slot.inverseCameraWeight[k] = q >= kSmallestNormal ? kDisplayEmissionScale / q : 0.0f;
            }
        }
        slot.direction = direction;
        slot.pdf = 1.0f;
    }
    worker.counters[statPrimaries] += traced;
    b.consume(freeQueue, count);
    return count == 0;
}

// ---- accumulation -----------------------------------------------------------------------------

u8 Solver::classIndexOf(const SampleSlot& slot) const
{
    const u64 cell = u64(slot.y2) * (2 * u64(resolution.x)) + slot.x2;
    for (u8 k = 0; k < 8; ++k)
        if (classImages[k].pixels + cell == slot.classCell)
            return k;
    return kSkippedSampleBucket;
}

void Solver::finishSample(Thread& worker, SampleSlot& slot)
{
    const float x = slot.radiance.x;
    const float y = slot.radiance.y;
    const float z = slot.radiance.z;
    // One non-finite sample would poison its pixel for the rest of the
    // render: it is left out and counted instead. (A value minus itself is
    // +0 exactly when it is finite, NaN for an infinity or a NaN: one test
    // for the three.)
    const bool finite = (x - x) + (y - y) + (z - z) == 0.0f;
    // Nearly every call is a finite production sample for the CPU film: it
    // alone runs here, without a frame; the rest waits in its own.
    if (finite && production.phase != 0 && !gpuAccumulate) [[likely]] {
        worker.pending.add(slot.pixelSum, slot.classCell, math::Vec3f(x, y, z));
        // Without the denoiser's guide images there is nothing to add to
        // (an image without pixels is empty; addGuides asks each in full).
        if (kfi.albedoSums.pixels != nullptr || kfi.normalSums.pixels != nullptr) [[unlikely]]
            addGuides(slot);
        return;
    }
    // It reads the radiance again: values passed in would be stored on the
    // way by every call.
    [this, &worker, &slot]() __attribute__((noinline, cold)) {
        const float x = slot.radiance.x;
        const float y = slot.radiance.y;
        const float z = slot.radiance.z;
        const bool finite = (x - x) + (y - y) + (z - z) == 0.0f;
        if (production.phase == 0) {
            math::Vec3f xyz(x, y, z);
            if (!finite) {
                ++worker.counters[statDropped];
                xyz = math::Vec3f(0, 0, 0);
            }
            const u32 pixel = u32(slot.pixelSum - pixelSums.pixels);
            fillPreview(pixelSums, previewOrder.lists[production.passCounter % 5], pixel, xyz);
            return;
        }
        if (!finite) {
            ++worker.counters[statDropped];
            return;
        }
        const u32 coords = u32(slot.x2) | (u32(slot.y2) << 16);
        gpu.add(worker.gpuBatch, GpuSampleRecord{x, y, z, coords}, classIndexOf(slot));
        if (!kfi.albedoSums.empty() || !kfi.normalSums.empty())
            addGuides(slot);
    }();
}

void Solver::addGuides(const SampleSlot& slot)
{
    const u32 coords = u32(slot.x2) | (u32(slot.y2) << 16);
    if (!kfi.albedoSums.empty() && std::isfinite(slot.albedoSum.x + slot.albedoSum.y + slot.albedoSum.z))
        kfi.addAlbedoGuide(GuideSample{{slot.albedoSum.x, slot.albedoSum.y, slot.albedoSum.z}}, coords);
    if (!kfi.normalSums.empty() && std::isfinite(slot.normalSum.x + slot.normalSum.y + slot.normalSum.z))
        kfi.addNormalGuide(GuideSample{{slot.normalSum.x, slot.normalSum.y, slot.normalSum.z}}, coords);
}

} // namespace ox::tovra::orvane::cpu
