// The shade stage sets the material up at a hit, adds the light of emitters
// a path meets and routes the path to light sampling; the continuation stage
// chooses the next direction with Russian roulette and the bounce limits and
// spawns the next ray.

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "engine/bsdf/phase.h"
#include "engine/camera/camera.h"
#include "engine/geometry/world.h"
#include "engine/lights/emitter.h"
#include "engine/materials/lambert.h"
#include "engine/materials/lambert_lanes.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/scene/engine_scene.h"
#include "engine/spectral/colour.h"

namespace ox::tovra::orvane::cpu {

namespace {

float laneSum(const Lanes8& l)
{
    float s = 0.0f;
    for (int k = 0; k < 8; ++k)
        s += l[k];
    return s;
}

// Side flags of a light query from the lobe flags of the last event.
u32 querySides(u8 lastEventFlags)
{
    return ((lastEventFlags & 1u) != 0 ? LightSample::kAcceptFront : 0u) |
           ((lastEventFlags & 2u) != 0 ? LightSample::kAcceptBack : 0u);
}

// The linear RGB of an albedo's lanes (white when the material gives none).
math::Vec3f albedoRgb(Material& material, ShadingRecord& record, const WavelengthSet& wl)
{
    Lanes8 lanes;
    if (!material.albedo(lanes, record))
        return math::Vec3f(1, 1, 1);
    math::Vec3f rgb;
    xyzToRgb(rgb, lanesToXyz(lanes, wl));
    return rgb;
}

// sampleBsdfContinuation's steps for a plain Lambert surface whose pair the
// lanes already turned into a world direction: a cosine sample has no
// specularity and reflects only, so it never takes the mirrored direction.
// The density is the caller's to keep: of the slot's continuation fields,
// only what later stages read is written (no crossing, lobe lane or lobe
// record, which only a material's own sample fills and reads).
bool lambertContinuation(SampleSlot& slot, ShadingRecord& record, const CosineLobeTurn& turn, float& pdf)
{
    if (!(turn.pdf > 1e-6f))
        return false;
    pdf = turn.pdf;
    slot.eventWeight = static_cast<const MaterialLambert::Record&>(record).reflectance;
    slot.sharpness = 0.0f;
    if (turn.geometricCosine < 1e-6f)
        return false;
    if (turn.weightSum < 1e-6f)
        return false;
    slot.direction = turn.direction;
    pdf *= record.coverage;
    return true;
}

} // namespace

bool Solver::overBounceLimit(const SampleSlot& slot, u32 counter) const
{
    const u8 limits[5] = {diffuseBounces, glossyBounces, refractionBounces, scatteringBounces, volumetricBounces};
    return slot.bounces[counter] > limits[counter];
}

float Solver::lightSelectionProbability(const Instance* light, const math::Vec3f& point, const math::Vec3f& normal,
                                        u32 sides, bool single) const
{
    if ((sides & (LightSample::kAcceptFront | LightSample::kAcceptBack)) == 0)
        return 0.0f;
    const LightRecordArray& lights = *view.sampledLights;
    const u64 n = lights.size();
    if (n == 0)
        return 0.0f;
    if (n > 64)
        return 1.0f / float(n);
    const bool both = (sides & LightSample::kAcceptFront) != 0 && (sides & LightSample::kAcceptBack) != 0;
    u32 m = 0;
    for (u64 i = 0; i < n; ++i) {
        const Instance* other = lights[i].instance;
        if (other == nullptr || other->intersector == nullptr)
            continue;
        if (other == light) {
            ++m;
            continue;
        }
        const bool reaches = both ? other->intersector->isFacing(point, *other)
                                  : other->intersector->cornersInHalfSpace(
                                        point, normal, *other, (sides & LightSample::kAcceptFront) != 0);
        if (reaches)
            ++m;
    }
    if (m == 0)
        return 0.0f;
    const float k = single ? 1.0f : float(std::min<u32>(8u, (m + 7u) / 8u));
    return k / float(m);
}

bool Solver::runShade(Thread& worker, bool draining)
{
    const RenderContext& ctx = renderContext();
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(shadeQueue, draining);
    if (n == 0)
        return false;
    // The whole batch's per-set lanes are asked for first: one after the
    // other, each hit would wait for its own. The batch's slot numbers are
    // read from the ring once, with their slots and records: the loop below
    // loads their addresses where it would otherwise form them again at
    // every use, from one base for the three.
    struct Hit {
        SampleSlot* slot;
        ShadingRecord* record;
        u16 s;
    };
    Hit hits[kBatchSize];
    for (u32 i = 0; i < n; ++i) {
        const u16 s = b.entry(shadeQueue, i);
        hits[i] = {&b.slots[s], &worker.record(s), s};
        const SampleSlot& slot = *hits[i].slot;
        slot.material->prefetchLanes(*slot.wavelengths);
        prefetchCmf(*slot.wavelengths);
    }
    // Settings of the render, asked once per batch: the calls in the loop
    // below would have them read again for every hit.
    const bool firstHitPasses = production.phase != 0 && !passSet.surfacePasses.empty();
    const bool previewLit = previewMode != 0 && production.phase == 0 && interactive();
    // The steps past a hit's start that only some renders take, made once
    // for the batch and shared by both forms of the loop below.
    auto addFirstHit = [&](SampleSlot& slot, ShadingRecord& record, Material& shading) {
        // The first hit of a camera sample feeds the auxiliary passes.
        const Material& material = shading;
        FirstHitRecord first;
        first.frame = &record.frame;
        first.depth = slot.segmentLength;
        first.materialColor = math::Rgbf(material.idColor.x, material.idColor.y, material.idColor.z);
        first.objectColor = math::Rgbf(slot.instance->color.x, slot.instance->color.y, slot.instance->color.z);
        const math::Vec3f albedo = albedoRgb(shading, record, *slot.wavelengths);
        first.albedo = math::Rgbf(albedo.x, albedo.y, albedo.z);
        first.uv = slot.uvs[0];
        first.x = slot.x2 / 2u;
        first.y = slot.y2 / 2u;
        // The pixel's count was raised for the whole burst before it
        // was traced: the sample's own index is the count before it.
        first.sampleCount = slot.pixelSample;
        first.workerIndex = worker.index;
        for (Passes::Pass* pass : passSet.surfacePasses)
            pass->addSample(first);
    };
    auto previewLight = [&](SampleSlot& slot, ShadingRecord& record, Material& shading, u32 s) {
        // The preview setting lights the scene from the camera.
        const math::Vec3f towards = math::normalize(ctx.camera->position() - slot.hit.point);
        slot.lobes.count = 0;
        shading.evaluate(slot.lobes, record, towards, slot.hit.geometricNormal);
        Lanes8 sum = Lanes8::splat(0.0f);
        for (u32 k = 0; k < slot.lobes.count; ++k) {
            const EvaluationEntry& e = slot.lobes.entries[k];
            if (e.pdf >= 1e-6f)
                sum += e.weight * e.pdf;
        }
        const math::Vec3f xyz = lanesToXyz(sum * slot.wavelengths->emissionWhite * slot.throughput, *slot.wavelengths);
        if (xyz.y > kSmallestNormal)
            slot.radiance += xyz;
        if ((shading.lobeSides & kTransmitSide) != 0 || slot.lobes.count == 0) {
            b.append(continueQueue, s);
        } else {
            finishSample(worker, slot);
            b.append(freeQueue, s);
        }
    };
    for (u32 i = 0; i < n; ++i) {
        const u32 s = hits[i].s;
        SampleSlot& slot = *hits[i].slot;
        ShadingRecord& record = *hits[i].record;
        const Material& material = *slot.material;
        Material& shading = const_cast<Material&>(material);
        // A plain Lambert (exactly the kind) that evaluates nothing starts
        // inline, and its setupSample is the base's, which does nothing. It
        // is never an emitter: it takes the short form of the steps below,
        // with no emitter's state kept across them.
        const bool plainLambert = material.laneKind == 1;
        if (plainLambert && material.contextFree != 0) {
            if (!static_cast<MaterialLambert&>(shading).beginConstant(
                    record, -rayDirection(slot.ray.ray), slot.hit.geometricNormal,
                    &slot.media.currentEntry().interface, slot.media.interface, 0)) {
                finishSample(worker, slot);
                b.append(freeQueue, s);
                continue;
            }
            if (firstHitPasses && slot.depth == 2 && record.coverage > 0.0f)
                addFirstHit(slot, record, shading);
            // The lanes' products in two vectors: in this form of the loop
            // the compiler would form them one lane at a time.
            float* throughput = slot.throughput.data();
            const float* weight = slot.eventWeight.data();
            _mm_store_ps(throughput, _mm_mul_ps(_mm_load_ps(throughput), _mm_load_ps(weight)));
            _mm_store_ps(throughput + 4, _mm_mul_ps(_mm_load_ps(throughput + 4), _mm_load_ps(weight + 4)));
            if (previewLit) {
                previewLight(slot, record, shading, s);
                continue;
            }
            b.append(lightSampleQueue, s);
            continue;
        }
        const math::Vec3f rayDir = rayDirection(slot.ray.ray);
        const MediumEntry& medium = slot.media.currentEntry();
        const bool emitter = (material.flags & kMaterialEmitter) != 0;
        const bool shaded = shading.beginShading(record, &slot.random, -rayDir, slot.hit.geometricNormal,
                                                 &medium.interface, slot.media.interface, slot.heroLane, 0);
        if (!shaded) {
            if (emitter) {
                // The back of a light: no light, the path goes on through it.
                record.coverage = 1.0f;
                slot.throughput *= slot.eventWeight;
                b.append(continueQueue, s);
            } else {
                finishSample(worker, slot);
                b.append(freeQueue, s);
            }
            continue;
        }
        if (!plainLambert)
            shading.setupSample(record, &slot.random, 0.0);
        if (firstHitPasses && slot.depth == 2 && record.coverage > 0.0f)
            addFirstHit(slot, record, shading);
        slot.throughput *= slot.eventWeight;

        if (emitter) {
            const Emitter& light = static_cast<const Emitter&>(material);
            const float o = record.coverage;
            const bool front = (record.recordFlags & kRecordHitDetails) != 0;
            if (front && (o >= 1.0f || (o >= 1e-9f && slot.random.sampleFloat() < o))) {
                Lanes8 L;
                light.radianceTowards(L, record, rayDir);
                float w = 1.0f;
                const float ps = slot.previousSharpness;
                if (slot.depth > 2 && (light.emitterFlags & kNotLightSampled) == 0 && std::fabs(ps) <= 0.995f) {
                    const LightRecord* entry = slot.instance->lightEntry;
                    if ((light.emitterFlags & kNoIllumination) != 0) {
                        w = std::clamp((ps - 0.975f) * 40.00004f, 0.0f, 1.0f);
                    } else if (entry != nullptr && entry->index != ~u32(0)) {
                        const u32 sides = querySides(slot.lastEventFlags);
                        const float c =
                            lightSelectionProbability(slot.instance, slot.previousPosition, slot.previousNormal, sides,
                                                      (record.recordFlags & kRecordSolverPath) != 0);
                        LightPdfQuery query;
                        query.instance = slot.instance;
                        query.point = slot.previousPosition;
                        query.normal = slot.previousNormal;
                        query.primitive = slot.ray.hit.primitiveId;
                        query.flags = sides;
                        if (c >= 1e-24f && slot.instance->intersector->lightPdf(query) && query.pdf >= 1e-24f) {
                            w = emissionMisWeight(slot.previousPdf, c * query.pdf,
                                                  (query.flags & LightSample::kPerArea) != 0, slot.previousPosition,
                                                  slot.hit.point, slot.hit.geometricNormal, -rayDir);
                        } else {
                            w = 0.0f;
                        }
                    }
                }
                if (light.falloffMode == kFalloffLinear)
                    w *= slot.segmentLength;
                else if (light.falloffMode == kFalloffConstant)
                    w *= slot.segmentLength * slot.segmentLength;
                if ((light.emitterFlags & kSplitDiffuseSpecular) != 0)
                    w *= sharpnessMultiplier(ps, light.diffuseWeight, light.specularWeight);
                const Lanes8 v = (light.emitterFlags & kSourceSpectrum) != 0 && view.inverseCameraWeights
                                     ? L * slot.throughput * slot.inverseCameraWeight * w
                                     : L * slot.throughput * w;
                math::Vec3f xyz = lanesToXyz(v, *slot.wavelengths);
                if (slot.depth > 3)
                    xyz = clampGlossyIndirect(xyz, slot.causticBlur, clampLevel);
                slot.radiance += xyz;
                if (!groups.empty() && slot.instance->lightEntry != nullptr)
                    addGroupLight(slot.instance->lightEntry->liveLightGroup, slot, xyz);
            }
            const LightRecord* entry = slot.instance->lightEntry;
            if (entry != nullptr && (entry->objectFlags & kPathsEndHere) != 0) {
                finishSample(worker, slot);
                b.append(freeQueue, s);
            } else {
                b.append(continueQueue, s);
            }
            continue;
        }

        if (previewLit) {
            previewLight(slot, record, shading, s);
            continue;
        }
        b.append(lightSampleQueue, s);
    }
    b.consume(shadeQueue, n);
    return true;
}

// ---- continuation -----------------------------------------------------------------------------

bool Solver::sampleBsdfContinuation(Thread& worker, SampleSlot& slot, u32 slotIndex)
{
    ShadingRecord& record = worker.record(slotIndex);
    const Material& material = *slot.material;
    const float o = record.coverage;
    const bool emitter = (material.flags & kMaterialEmitter) != 0;
    if (emitter || o < 1e-9f || (o < 1.0f && slot.random.sampleFloat() >= o)) {
        slot.pdf = emitter ? 1.0f : 1.0f - o;
        slot.eventWeight = Lanes8::splat(1.0f);
        slot.crossing = nullptr;
        slot.direction = rayDirection(slot.ray.ray);
        slot.lobeLane = 255;
        slot.sharpness = -1.0f;
        slot.lobeRecord = &record;
        return true;
    }
    BsdfSample bs;
    const_cast<Material&>(material).sample(bs, slot.random, record);
    if (!(bs.pdf > 1e-6f))
        return false;
    slot.pdf = bs.pdf;
    slot.eventWeight = bs.weight;
    slot.crossing = bs.enteredSide;
    slot.sharpness = bs.specularity;
    slot.lobeLane = bs.lobe;
    slot.lobeRecord = bs.record != nullptr ? bs.record : &record;
    if (slot.sharpness == -1.0f) {
        slot.direction = rayDirection(slot.ray.ray);
        return true;
    }
    math::Vec3f w = worldUnit(slot.lobeRecord->frame, bs.direction);
    const math::Vec3f& n = slot.hit.geometricNormal;
    float c = math::dot(w, n);
    if (slot.crossing != nullptr) {
        // Dispersion: a crossing that names one lane carries that wavelength only.
        const float f = record.detailWeight;
        if (slot.lobeLane != 255 && (slot.flags & kCollapsedToHeroLane) == 0 && f >= 1e-9f &&
            (f >= 1.0f || slot.random.sampleFloat() <= f)) {
            slot.flags |= kCollapsedToHeroLane;
            const float kept = slot.eventWeight[slot.lobeLane] * 8.0f;
            slot.eventWeight = Lanes8::splat(0.0f);
            slot.eventWeight[slot.lobeLane] = kept;
        }
        c = -c;
    }
    if (c < 1e-6f) {
        if (c > -1e-6f || slot.sharpness < 0.55f)
            return false;
        const math::Vec3f mirrored = w - n * (2.0f * math::dot(w, n));
        const math::Vec3f& sn = record.frame.normal;
        if (!(math::dot(mirrored, sn) >= 1e-6f && math::dot(n, sn) >= 1e-6f))
            return false;
        if (slot.sharpness < 0.85f)
            slot.eventWeight *= 1.0f - (0.85f - slot.sharpness) * 3.3333335f;
        w = mirrored;
    }
    if (laneSum(slot.eventWeight) < 1e-6f)
        return false;
    slot.direction = w;
    slot.pdf *= o;
    return true;
}

// Two passes over the batch: the first draws the pair of every path off a
// plain, fully opaque Lambert surface, whose directions are then sampled
// together across vector lanes; the second continues every path in the
// batch's order, the others sampling their material one by one. A path's
// draws come from its own stream in the same order either way, and every
// ending and queue entry happens in the second pass, so paths meet the film
// and the queues as they would one by one.
bool Solver::runContinue(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(continueQueue, draining);
    if (n == 0)
        return false;
    constexpr u8 kNoJob = 0xff;
    constexpr u32 kAhead = 8;
    CosineLobeJob jobs[kBatchSize];
    SampleSlot::Random* randomOf[kBatchSize];
    // The lanes write every turn they are asked for: the store is left
    // unset rather than cleared on every call.
    static_assert(kBatchSize <= CosineLobeTurns::kCapacity);
    CosineLobeTurns turns;
    u32 jobCount = 0;
    // The batch's slot numbers are read from the ring once, and each slot's
    // record found once for both passes: here, before any call, the records'
    // base and stride stay in registers. A path's slot, record, number and
    // job sit side by side: the passes then keep one base for all four,
    // where four arrays had their bases reloaded for every path.
    struct Path {
        SampleSlot* slot;
        ShadingRecord* record;
        u16 s;
        u8 job;
    };
    Path paths[kBatchSize];
    for (u32 i = 0; i < n; ++i) {
        const u16 s = b.entry(continueQueue, i);
        paths[i].slot = &b.slots[s];
        paths[i].record = &worker.record(s);
        paths[i].s = s;
    }
    // The first test of a slot waits on its material, then on the material's
    // kind: the lines it reads are asked for a few slots ahead.
    auto prefetchFirstTest = [&](u32 i) {
        __builtin_prefetch(&paths[i].slot->material);
        __builtin_prefetch(&paths[i].slot->random);
        __builtin_prefetch(&paths[i].record->coverage);
    };
    for (u32 i = 0; i < std::min(kAhead, n); ++i)
        prefetchFirstTest(i);
    for (u32 i = 0; i < n; ++i) {
        SampleSlot& slot = *paths[i].slot;
        paths[i].job = kNoJob;
        if (i + kAhead < n)
            prefetchFirstTest(i + kAhead);
        // Exactly a Lambert is never an emitter: no emitter test is needed.
        if (slot.material == nullptr || laneLambert(slot.material) == nullptr)
            continue;
        const ShadingRecord& record = *paths[i].record;
        if (!(record.coverage >= 1.0f))
            continue;
        paths[i].job = u8(jobCount);
        const Lanes8& reflectance = static_cast<const MaterialLambert::Record&>(record).reflectance;
        // The pair is left for the loop below.
        CosineLobeJob& job = jobs[jobCount];
        job.frame = &record.frame;
        job.geometricNormal = &slot.hit.geometricNormal;
        job.weight = &reflectance;
        randomOf[jobCount++] = &slot.random;
    }
    // The pairs are drawn in a loop of their own: a draw may call out, and
    // inside the loop above it would have that loop's state kept across
    // every call. Each pair comes from its path's own stream, so the order
    // of the paths does not matter.
    for (u32 k = 0; k < jobCount; ++k)
        jobs[k].u = randomOf[k]->sampleFloat2();
    sampleCosineLobeLanes(jobs, turns, jobCount);

    // The steps every path may end with, made once for the batch: built
    // inside the loop, their captures would be stored anew for every path.
    auto endPath = [&](SampleSlot& slot, ShadingRecord& record, u32 s) {
        if (slot.aovWeight > 0.0f && slot.material != nullptr) {
            const math::Vec3f albedo = albedoRgb(*const_cast<Material*>(slot.material), record, *slot.wavelengths);
            slot.albedoSum += albedo * slot.aovWeight;
            slot.normalSum += record.frame.normal * slot.aovWeight;
        }
        finishSample(worker, slot);
        b.append(freeQueue, s);
    };
    auto freeFlight = [](SampleSlot& slot, float u1, float u2) {
        return sampleFreeFlight(slot, slot.media.currentEntry(), u1, u2, slot.freeFlight);
    };
    // Settings of the render, read once per batch: the byte stores of a
    // path's steps may alias anything, so the loop would read them again
    // for every path.
    const bool previewPhase = production.phase == 0;
    const u8 diffuseLimit = diffuseBounces;
    // Russian roulette.
    auto survival = [&](const SampleSlot& slot) {
        return previewPhase
                   ? rouletteSurvival(slot.eventWeight, slot.pathSharpness, 1.0f, u8(slot.depth + 1))
                   : (slot.depth <= 3 ? 1.0f
                                      : rouletteSurvival(slot.eventWeight, slot.pathSharpness, 1.0f, slot.depth));
    };
    auto spawn = [&](SampleSlot& slot, u32 s, const math::Vec3f& origin, float tfar) {
        TraceRay& r = slot.ray.ray;
        r.originX = origin.x;
        r.originY = origin.y;
        r.originZ = origin.z;
        r.nearDistance = kSmallestNormal;
        r.directionX = slot.direction.x;
        r.directionY = slot.direction.y;
        r.directionZ = slot.direction.z;
        r.time = 1.0f;
        r.farDistance = tfar;
        r.flags = 0;
        r.mask = 1;
        slot.ray.hit.geometryId = slot.ray.hit.primitiveId = slot.ray.hit.instanceId = kInvalidGeometryId;
        slot.segmentLength = 0.0f;
        slot.passThroughs = 0;
        b.append(traceQueue, s);
    };

    for (u32 i = 0; i < n; ++i) {
        const u32 s = paths[i].s;
        SampleSlot& slot = *paths[i].slot;
        ShadingRecord& record = *paths[i].record;
        TraceRay& r = slot.ray.ray;

        if (paths[i].job != kNoJob) {
            // A plain Lambert sample takes the surface steps further down
            // with no specularity and no crossing: the ray turns indirect, a
            // diffuse bounce is counted and the ray leaves from above the
            // surface.
            float pdf;
            if (!lambertContinuation(slot, record, turns.at(paths[i].job), pdf)) {
                endPath(slot, record, s);
                continue;
            }
            if (slot.aovWeight > 0.0f) {
                const math::Vec3f albedo = albedoRgb(*const_cast<Material*>(slot.material), record, *slot.wavelengths);
                slot.albedoSum += albedo * slot.aovWeight;
                slot.normalSum += record.frame.normal * slot.aovWeight;
                slot.aovWeight = 0.0f;
            }
            slot.setRayKind(kIndirectRay);
            const float l = survival(slot);
            if (l < 1.0f && slot.random.sampleFloat() >= l) {
                endPath(slot, record, s);
                continue;
            }
            slot.survival = l;
            if (l < 1.0f) {
                slot.eventWeight /= l;
                pdf *= l;
            }
            if (++slot.bounces[0] > diffuseLimit) {
                endPath(slot, record, s);
                continue;
            }
            const math::Vec3f origin = slot.hit.above;
            slot.previousPosition = origin;
            slot.previousNormal = slot.hit.geometricNormal;
            slot.previousPdf = pdf;
            slot.previousSharpness = 0.0f;
            slot.lastEventFlags = slot.material->lobeSides;
            float tfar = 1e24f;
            if (slot.media.scatters()) {
                if (record.mediumKind == kMediumRandomWalk && ++slot.bounces[3] > scatteringBounces) {
                    endPath(slot, record, s);
                    continue;
                }
                const math::Vec2f u = slot.random.sampleFloat2();
                if (!freeFlight(slot, u.y, u.x)) {
                    endPath(slot, record, s);
                    continue;
                }
                tfar = slot.freeFlight;
            }
            spawn(slot, s, origin, tfar);
            continue;
        }
        if (slot.material == nullptr) {
            // A scattering point in a medium.
            const MediumEntry& m = slot.media.currentEntry();
            const u32 counter = record.mediumKind == kMediumVolumetric ? 4u : 3u;
            ++slot.bounces[counter];
            if (overBounceLimit(slot, counter)) {
                finishSample(worker, slot);
                b.append(freeQueue, s);
                continue;
            }
            const math::Vec2f u = slot.random.sampleFloat2();
            math::Vec3f next;
            const float p = sampleSchlickPhaseF(next, rayDirection(r), m.anisotropy, math::Vec2f(u.y, u.x));
            const float v = phaseLobeSharpness(m.anisotropy);
            float q = 1.0f;
            if (slot.depth >= 5) {
                float best = 0.0f;
                for (int k = 0; k < 8; ++k)
                    best = std::max(best, m.albedo[k]);
                q = std::max(0.01f, best);
            }
            if (q < 1.0f && slot.random.sampleFloat() >= q) {
                finishSample(worker, slot);
                b.append(freeQueue, s);
                continue;
            }
            const math::Vec2f u34 = slot.random.sampleFloat2();
            if (!freeFlight(slot, u34.y, u34.x) || !(p > 0.0f)) {
                finishSample(worker, slot);
                b.append(freeQueue, s);
                continue;
            }
            slot.direction = next;
            slot.pdf = q * p;
            slot.sharpness = v;
            slot.eventWeight = m.sigmaS / q;
            slot.previousPosition = slot.hit.point;
            slot.previousPdf = q * p;
            slot.previousSharpness = v;
            slot.lastEventFlags = 7;
            spawn(slot, s, slot.hit.point, slot.freeFlight);
            continue;
        }

        if (!sampleBsdfContinuation(worker, slot, s)) {
            endPath(slot, record, s);
            continue;
        }
        if (slot.sharpness != -1.0f && slot.aovWeight > 0.0f) {
            const math::Vec3f albedo = albedoRgb(*const_cast<Material*>(slot.material), record, *slot.wavelengths);
            const math::Vec3f& normal = record.frame.normal;
            if (slot.sharpness <= kGlossySharpness) {
                slot.albedoSum += albedo * slot.aovWeight;
                slot.normalSum += normal * slot.aovWeight;
                slot.aovWeight = 0.0f;
            } else {
                const float x = (1.0f - slot.sharpness) * 1.6666666f * slot.aovWeight;
                slot.albedoSum += albedo * x;
                slot.normalSum += normal * x;
                slot.aovWeight -= x;
            }
        }
        // The kind of the next ray.
        if (slot.sharpness != -1.0f && slot.rayKind() != kIndirectRay) {
            const float sh = std::fabs(slot.sharpness);
            const u16 sharpKind = slot.crossing != nullptr ? kRefractionRay : kReflectionRay;
            if (sh >= 0.995f)
                slot.setRayKind(sharpKind);
            else if (sh > 0.93f && slot.random.sampleFloat() < (sh - 0.93f) * 15.384616f)
                slot.setRayKind(sharpKind);
            else
                slot.setRayKind(kIndirectRay);
        }
        const float l = survival(slot);
        if (l < 1.0f && slot.random.sampleFloat() >= l) {
            endPath(slot, record, s);
            continue;
        }
        slot.survival = l;
        if (l < 1.0f) {
            slot.eventWeight /= l;
            slot.pdf *= l;
        }
        math::Vec3f origin;
        if (slot.crossing == nullptr) {
            if (slot.sharpness == -1.0f) {
                origin = slot.hit.below;
            } else {
                const u32 counter = slot.sharpness <= 0.0f ? 0u : 1u;
                ++slot.bounces[counter];
                if (overBounceLimit(slot, counter)) {
                    endPath(slot, record, s);
                    continue;
                }
                origin = slot.hit.above;
            }
        } else {
            MediumDescription d;
            d.sigmaT = slot.lobeRecord->absorptionLanes;
            d.sigmaS = slot.lobeRecord->scatteringLanes;
            d.anisotropy = slot.lobeRecord->phaseAnisotropy;
            d.kind = slot.lobeRecord->mediumKind;
            slot.media.onCrossing(slot.instance, slot.material, slot.crossing, d,
                                  math::Vec2f(slot.ray.hit.u, slot.ray.hit.v), i32(slot.ray.hit.primitiveId));
            if ((slot.lobeRecord->recordFlags & kRecordInteriorWalk) == 0) {
                ++slot.bounces[2];
                if (overBounceLimit(slot, 2)) {
                    endPath(slot, record, s);
                    continue;
                }
            }
            if ((slot.material->flags & kMaterialAutoBoolean) != 0 && slot.media.pendingMaterial != nullptr) {
                b.append(hitQueue, s);
                continue;
            }
            origin = slot.hit.below;
        }
        if (slot.sharpness != -1.0f) {
            slot.previousPosition = origin;
            slot.previousNormal = slot.hit.geometricNormal;
            slot.previousPdf = slot.pdf;
            slot.previousSharpness = slot.sharpness;
            slot.lastEventFlags = slot.material->lobeSides;
        }
        float tfar = 1e24f;
        if (slot.media.scatters()) {
            if (slot.lobeRecord->mediumKind == kMediumRandomWalk) {
                ++slot.bounces[3];
                if (overBounceLimit(slot, 3)) {
                    endPath(slot, record, s);
                    continue;
                }
            }
            const math::Vec2f u = slot.random.sampleFloat2();
            if (!freeFlight(slot, u.y, u.x)) {
                endPath(slot, record, s);
                continue;
            }
            tfar = slot.freeFlight;
        }
        spawn(slot, s, origin, tfar);
    }
    b.consume(continueQueue, n);
    return true;
}

} // namespace ox::tovra::orvane::cpu
