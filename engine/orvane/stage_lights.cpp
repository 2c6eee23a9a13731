// Next-event estimation: the light sampling stage chooses light samples at a
// vertex and launches the first shadow ray, the shadow trace stage follows
// shadow rays through what does not block them, and the light contribution
// stage adds each sample that reached its light.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <emmintrin.h>

#include "engine/geometry/disk_surface.h"
#include "engine/geometry/ground.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/polygonal_surface.h"
#include "engine/geometry/quad_light_lanes.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"
#include "engine/lights/emitter.h"
#include "engine/lights/emitter_area.h"
#include "engine/materials/lambert.h"
#include "engine/materials/material.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/runtime/assertion.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/world_data.h"

namespace ox::tovra::orvane::cpu {

namespace {

constexpr u32 kMaxCandidates = 64;

// A material the shadow walk stops at wherever a ray meets it first from
// outside every medium: not an emitter (passed through), neither
// translucent nor clear (which attenuate and go on), and of a priority below
// that of the outside world, so that it is a real interface there.
bool opaqueToShadows(const Material* m)
{
    return m != nullptr && (m->flags & (kMaterialEmitter | kMaterialTranslucent | kMaterialClear)) == 0 &&
           mediumPriority(m) < std::numeric_limits<i32>::max();
}

// An instance on which the shadow walk ends blocked whenever its surface is
// the first a fresh shadow ray meets (from outside every medium, no clip
// plane): a full caster, no shadow catcher, no thin object (those hide what
// lies behind them), no light, and every primitive's material opaque.
bool blocksShadowsFirst(const Instance& instance)
{
    const u32 caster = RenderFlag::visible | RenderFlag::visibleToIndirect | RenderFlag::castShadows;
    if ((instance.flags & caster) != caster || (instance.flags & RenderFlag::captureShadows) != 0 ||
        (instance.flags & kInstanceNoVolume) != 0 || instance.lightEntry != nullptr)
        return false;
    if (!opaqueToShadows(instance.material))
        return false;
    for (const Material* m : instance.primitiveMaterials)
        if (!opaqueToShadows(m))
            return false;
    return true;
}

// The ray's origin, direction and both distances are finite (none has an
// exponent field of all ones), tested four words at a time: the exponent
// fields of the origin and near distance, of the direction (not the time
// word) and of the far distance (not the words behind it).
bool finiteRay(const TraceRay& r)
{
    static_assert(offsetof(TraceRay, originX) == 0 && offsetof(TraceRay, nearDistance) == 12 &&
                  offsetof(TraceRay, directionX) == 16 && offsetof(TraceRay, time) == 28 &&
                  offsetof(TraceRay, farDistance) == 32 && sizeof(TraceRay) == 48 && alignof(TraceRay) >= 16);
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const __m128i first = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(&r.originX)), exponent);
    const __m128i second = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(&r.directionX)),
                                         _mm_set_epi32(0, 0x7f800000, 0x7f800000, 0x7f800000));
    const __m128i third = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(&r.farDistance)),
                                        _mm_set_epi32(0, 0, 0, 0x7f800000));
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(first, exponent), _mm_cmpeq_epi32(second, exponent)),
                                     _mm_cmpeq_epi32(third, exponent));
    return _mm_movemask_ps(_mm_castsi128_ps(bad)) == 0;
}

// What the any-hit queries make of a shadow ray.
enum ShadowAnswer : u8 { kShadowWalk = 0, kShadowLit = 1, kShadowBlocked = 2 };

// The relative distance within which the answers of different query
// kernels are not compared (far above their rounding).
constexpr float kDistanceMargin = 1.0f / 65536.0f;

// The relative margins of the bound below the distance at which a ray can
// first meet the light it is aimed at: the box is grown by this part of its
// largest coordinate, and the distance it gives is cut by this part again.
constexpr double kBoxMargin = 1.0 / 1024.0;

// Where the ray enters the box (0 when it starts inside), or the ray's far
// distance when it misses the box: no point of the box lies nearer.
double boxEntry(const TraceRay& r, const math::AabbT<double>& box)
{
    const double o[3] = {r.originX, r.originY, r.originZ};
    const double d[3] = {r.directionX, r.directionY, r.directionZ};
    double enter = 0.0;
    double leave = INFINITY;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0) {
            if (o[k] < box.min[k] || o[k] > box.max[k])
                return r.farDistance;
            continue;
        }
        double a = (box.min[k] - o[k]) / d[k];
        double b = (box.max[k] - o[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    return enter <= leave ? enter : double(r.farDistance);
}

// The sides a surface point takes light on, as sample flags.
u32 surfaceSides(u32 sides)
{
    return ((sides & kReflectSide) != 0 ? u32(LightSample::kAcceptFront) : 0u) |
           ((sides & kTransmitSide) != 0 ? u32(LightSample::kAcceptBack) : 0u);
}

// What sampleLightsOf does for its one candidate of one quad (pick pair
// passed over, density scale 1), without the choice: the slot's first light
// sample set up for the quad's sampler. The lane sampler writes every word of
// the sample from its position on, or else answers by the one-sample form,
// whose refusals leave the sample unread: for it (ForLanes) those words are
// not cleared first.
template <bool ForLanes = false>
LightSample& startLoneQuad(SampleSlot& slot, const LightRecord& light, u32 accept)
{
    slot.random.skipFloat2();
    SlotLightSample& out = slot.lightSamples[0];
    out.light = &light;
    out.emitter = light.emitter;
    if constexpr (ForLanes)
        out.sample.callerWords[0] = out.sample.callerWords[1] = nullptr;
    else
        out.sample = LightSample();
    out.sample.instance = light.instance;
    out.sample.flags = accept;
    return out.sample;
}

// Above this many instances the copy of the world's top level is not built.
constexpr u64 kMaxOcclusionInstances = u64(1) << 16;

// The light sample's end: blocked.
void endBlocked(SampleBlock& b, SampleSlot& slot, u32 s)
{
    if (slot.instance != nullptr && (slot.instance->flags & RenderFlag::captureShadows) != 0) {
        slot.flags |= kShadowTransmittanceSet;
        slot.shadowMedia.reset();
        slot.shadowTransmittance = Lanes8::splat(0.0f);
        b.append(shadowResultQueue, s);
    } else if (slot.lightSamplesLeft != 0) {
        b.append(shadowResultQueue, s | kOccludedMark);
    } else {
        b.append(continueQueue, s);
    }
}

} // namespace

void Solver::releaseOcclusionShadows()
{
    embree::releaseScene(shadowBlockers);
    embree::releaseScene(shadowTargetScene);
    shadowBlockers = shadowTargetScene = nullptr;
    shadowTarget = nullptr;
    shadowTargetBoxed = false;
    occlusionShadows = false;
}

void Solver::prepareOcclusionShadows()
{
    releaseOcclusionShadows();
    if (world == nullptr || !world->committed() || world->scene() == nullptr || view.instances == nullptr)
        return;
    // A clip plane that applies to shadow rays turns a blocker's hit into a
    // pass-through.
    if (world->clipPlanes != nullptr)
        for (u64 i = 0; i < world->clipPlanes->size(); ++i)
            if ((*world->clipPlanes)[i].opaque == 0)
                return;
    const u64 count = view.instances->size();
    if (count > kMaxOcclusionInstances)
        return;
    std::vector<u32> blockers;
    const Instance* other = nullptr;
    for (u64 j = 0; j < count; ++j) {
        const Instance* instance = (*view.instances)[j];
        if (instance == nullptr || instance->geometryId == kInvalidGeometryId)
            continue;
        if (instance->geometryId != instance->index || instance->index != j)
            return; // hits would not name it
        if (blocksShadowsFirst(*instance)) {
            blockers.push_back(instance->index);
            continue;
        }
        // A second instance that does not block: a ray could pass through
        // one of them on its way to the other.
        if (other != nullptr)
            return;
        other = instance;
    }
    if (other != nullptr) {
        bool sampled = false;
        const LightRecordArray* lights = view.sampledLights;
        for (u64 i = 0; lights != nullptr && i < lights->size() && !sampled; ++i)
            sampled = (*lights)[i].instance == other;
        if (!sampled)
            return;
        const u32 index = other->index;
        shadowTargetScene = world->sceneOf(&index, 1);
        if (shadowTargetScene == nullptr)
            return;
        shadowTarget = other;
    }
    shadowBlockers = world->sceneOf(blockers.data(), blockers.size());
    if (shadowBlockers == nullptr) {
        releaseOcclusionShadows();
        return;
    }
    occlusionShadows = true;
    // Only surfaces whose local box holds every point a ray can meet: a
    // plain mesh's box is that of its vertices, and the flat light shapes'
    // is their outline.
    const Intersector* targetSurface = shadowTarget != nullptr ? shadowTarget->intersector : nullptr;
    bool boxed = false;
    if (targetSurface != nullptr) {
        const std::type_info& kind = typeid(*targetSurface);
        boxed = (kind == typeid(Mesh) && static_cast<const Mesh&>(*targetSurface).renderAsDelegate == nullptr) ||
                kind == typeid(QuadSurface) || kind == typeid(DiskSurface) || kind == typeid(PolygonalSurface);
    }
    if (boxed) {
        // Grown by far more than the rounding of the box's own transform
        // and of any hit distance on the light's surface.
        const math::AabbT<float> box = shadowTarget->worldBounds();
        double extent = 1.0;
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            usable = usable && std::isfinite(box.min[k]) && std::isfinite(box.max[k]) && box.min[k] <= box.max[k];
            extent = std::max({extent, std::fabs(double(box.min[k])), std::fabs(double(box.max[k]))});
        }
        if (usable) {
            const double grow = extent * kBoxMargin;
            for (int k = 0; k < 3; ++k) {
                shadowTargetBox.min[k] = double(box.min[k]) - grow;
                shadowTargetBox.max[k] = double(box.max[k]) + grow;
            }
            shadowTargetBoxed = true;
        }
    }
}

void Solver::prepareLightConstants()
{
    lightConstants.clear();
    everyPointLights.clear();
    everyPointReady = false;
    noLightDraws = false;
    loneQuadLight = kNoLoneQuad;
    loneQuadLanes = false;
    const LightRecordArray* lights = view.sampledLights;
    if (lights == nullptr)
        return;
    lightConstants.resize(lights->size());
    bool everyPoint = lights->size() <= kMaxCandidates;
    bool noneDraws = true;
    for (u64 i = 0; i < lights->size(); ++i) {
        const LightRecord& light = (*lights)[i];
        const Instance* instance = light.instance;
        LightConstants& c = lightConstants[i];
        if (instance == nullptr || instance->intersector == nullptr)
            continue;
        const Intersector& surface = *instance->intersector;
        noneDraws = noneDraws && !surface.drawsLightSamples(*instance);
        c.pointLike = surface.isPointLike() ? 1 : 0;
        // A mesh of its own (no delegate, not a kind derived from it) never
        // culls a light sample.
        c.reachesEveryPoint =
            typeid(surface) == typeid(Mesh) && static_cast<const Mesh&>(surface).renderAsDelegate == nullptr;
        if (light.emitter != nullptr)
            c.fade = lightFadeFlags(static_cast<const Emitter&>(*light.emitter), instance);
        if (!c.reachesEveryPoint) {
            everyPoint = false;
            continue;
        }
        const Mesh& mesh = static_cast<const Mesh&>(surface);
        if (mesh.samplesStoredQuads()) {
            c.storedQuads = &mesh;
            c.onePart = mesh.primitiveCount() == 1 ? 1 : 0;
        }
        everyPointLights.push_back(u32(i));
    }
    everyPointReady = everyPoint;
    noLightDraws = lights->size() > 0 && noneDraws;
    if (!everyPoint)
        everyPointLights.clear();
    if (everyPoint && everyPointLights.size() == 1 && lightConstants[everyPointLights[0]].onePart != 0) {
        loneQuadLight = everyPointLights[0];
        const Instance* instance = (*lights)[loneQuadLight].instance;
        loneQuadLanes = quadLightLanesFit(*lightConstants[loneQuadLight].storedQuads, *instance);
    }
}

// Inline: its one caller runs it once per vertex, and most vertices of a
// scene lit by one quad take the lone quad's path.
[[gnu::always_inline]] inline u32 Solver::sampleLights(SampleSlot& slot, const ShadingRecord& record, u32 sides,
                                                       bool single)
{
    const LightRecordArray& lights = *view.sampledLights;
    const u64 n = lights.size();
    if (n == 0)
        return 0;
    if ((sides & kReflectSide) == 0 && (sides & kTransmitSide) == 0)
        return 0;
    const bool scattering = slot.material == nullptr;
    const u32 accept = scattering ? (LightSample::kAcceptFront | LightSample::kAcceptBack) : surfaceSides(sides);
    if (loneQuadLight != kNoLoneQuad && !scattering) {
        LightSample& sample = startLoneQuad(slot, lights[loneQuadLight], accept);
        const bool drawn =
            lightConstants[loneQuadLight].storedQuads->sampleQuadLight(sample, slot.hit, 0.0f, slot.lightPair);
        return u32(drawn & (sample.pdf > 0.0f) & sample.onShadingSide(record.frame.normal));
    }
    return sampleLightsOf(slot, record, single, accept);
}

u32 Solver::sampleLightsOf(SampleSlot& slot, const ShadingRecord& record, bool single, u32 accept)
{
    const LightRecordArray& lights = *view.sampledLights;
    const u64 n = lights.size();
    const bool scattering = slot.material == nullptr;
    // The pair picks a candidate (u2) and a part of its light (u1).
    float u1 = 0.0f;
    float u2 = 0.0f;
    // A surface point is sampled from the hit frame as it lies in the slot;
    // only a scattering point needs a copy that says it has no surface.
    const SurfaceHit* receiver = &slot.hit;
    std::optional<SurfaceHit> pointOnly;
    if (scattering) {
        pointOnly.emplace(slot.hit);
        pointOnly->flags = SurfaceHit::kNoSurface;
        receiver = &*pointOnly;
    }
    // Light i of the table, its density scaled; a plain quad light is
    // sampled from its stored table without the surface's dispatch.
    auto sampleOne = [&](u64 i, SlotLightSample& out, float densityScale) -> bool {
        const LightRecord& light = lights[i];
        out.light = &light;
        out.emitter = light.emitter;
        out.sample = LightSample();
        out.sample.instance = light.instance;
        out.sample.flags = accept;
        if (light.instance == nullptr || light.instance->intersector == nullptr)
            return false;
        const Mesh* quads = i < lightConstants.size() ? lightConstants[i].storedQuads : nullptr;
        // The stored quads' answer comes late, at the end of its chain of
        // arithmetic, and is often no: it is combined, not branched on.
        const bool drawn = quads != nullptr
                               ? quads->sampleQuadLight(out.sample, *receiver, u1, slot.lightPair)
                               : light.instance->intersector->sampleLight(out.sample, *receiver, u1, slot.lightPair);
        out.sample.pdf *= densityScale;
        return drawn & (out.sample.pdf > 0.0f);
    };

    if (n > kMaxCandidates) {
        const math::Vec2f u = slot.random.sampleFloat2();
        u1 = u.y;
        u2 = u.x;
        const u64 k = std::min<u64>(u64(float(n) * u2), n - 1);
        if (!sampleOne(k, slot.lightSamples[0], 1.0f / float(n)))
            return 0;
        recordAssertion("0");
        return 1;
    }
    // Without culling the candidates are the per-render list.
    u32 culled[kMaxCandidates];
    const u32* candidates = everyPointLights.data();
    u32 m = u32(everyPointLights.size());
    if (!everyPointReady) {
        const bool both = (accept & LightSample::kAcceptFront) != 0 && (accept & LightSample::kAcceptBack) != 0;
        const math::Vec3f& normal = slot.hit.geometricNormal;
        candidates = culled;
        m = 0;
        for (u64 i = 0; i < n && m < kMaxCandidates; ++i) {
            const Instance* instance = lights[i].instance;
            if (instance == nullptr || instance->intersector == nullptr)
                continue;
            bool reaches;
            if (i < lightConstants.size() && lightConstants[i].reachesEveryPoint)
                reaches = true;
            else if (both)
                reaches = instance->intersector->isFacing(slot.hit.point, *instance);
            else if ((accept & LightSample::kAcceptFront) != 0)
                reaches = instance->intersector->cornersInHalfSpace(slot.hit.above, normal, *instance, true);
            else
                reaches = instance->intersector->cornersInHalfSpace(slot.hit.below, normal, *instance, false);
            if (reaches)
                culled[m++] = u32(i);
        }
    }
    // A lone candidate of one part leaves the pair unread: its Halton
    // dimensions are passed over, not evaluated.
    if (m == 1 && candidates[0] < lightConstants.size() && lightConstants[candidates[0]].onePart != 0) {
        slot.random.skipFloat2();
    } else {
        const math::Vec2f u = slot.random.sampleFloat2();
        u1 = u.y;
        u2 = u.x;
    }
    if (m == 0)
        return 0;
    const math::Vec3f& shadingNormal = record.frame.normal;
    u32 k = single ? 1u : (m + 7u) / 8u;
    if (k > 1) {
        float t = float(m) / float(k);
        if (k > 8) {
            k = 8;
            t = float(m) * 0.125f;
        }
        u32 written = 0;
        for (u32 i = 0; i < k; ++i) {
            const u32 c = std::min<u32>(u32((float(i) + u2) * t), m - 1);
            SlotLightSample& out = slot.lightSamples[written];
            if (!sampleOne(candidates[c], out, 1.0f / t))
                continue;
            if (!scattering && !out.sample.onShadingSide(shadingNormal))
                return 0;
            ++written;
        }
        return written;
    }
    const u32 c = std::min<u32>(u32(float(m) * u2), m - 1);
    const bool drawn = sampleOne(candidates[c], slot.lightSamples[0], 1.0f / float(m));
    return u32(drawn & (scattering || slot.lightSamples[0].sample.onShadingSide(shadingNormal)));
}

// Inline: it runs once per light sample, and a plain Lambert's evaluation
// is short beside the call's own cost.
[[gnu::always_inline]] inline i32 Solver::prepareLightSample(Thread& worker, SampleSlot& slot, u32 slotIndex,
                                                             i32 from)
{
    ShadingRecord& record = worker.record(slotIndex);
    for (i32 i = from; i >= 0; --i) {
        const LightSample& sample = slot.lightSamples[i].sample;
        slot.lobes.count = 0;
        if (slot.material != nullptr) {
            // A plain Lambert's evaluation, inline.
            if (slot.material->laneKind == 1)
                evaluateCosineLobe(slot.lobes, record, sample.direction, slot.hit.geometricNormal,
                                   slot.material->lobeSides,
                                   static_cast<const MaterialLambert::Record&>(record).reflectance);
            else
                const_cast<Material*>(slot.material)
                    ->evaluate(slot.lobes, record, sample.direction, slot.hit.geometricNormal);
            if (record.detailWeight > 0.0f) {
                // Shadow terminator: soften the cut-off of smooth normals on
                // coarse geometry.
                const math::Vec3f& g = slot.hit.geometricNormal;
                const math::Vec3f& l = sample.direction;
                for (u32 k = 0; k < slot.lobes.count; ++k) {
                    EvaluationEntry& e = slot.lobes.entries[k];
                    const math::Vec3f sn = e.record != nullptr ? e.record->frame.normal : record.frame.normal;
                    const float h = math::dot(sn, l) * math::dot(g, sn);
                    if (h != 0.0f) {
                        const float x = std::min(1.0f, std::fabs(math::dot(g, l) / h));
                        e.weight *= x * x + x - x * x * x;
                    }
                }
            }
        } else {
            const MediumEntry& m = slot.media.currentEntry();
            EvaluationEntry e;
            e.pdf = phaseLobeDensity(m.anisotropy, math::dot(rayDirection(slot.ray.ray), sample.direction));
            e.weight = m.sigmaS;
            e.record = &record;
            e.specularity = phaseLobeSharpness(m.anisotropy);
            slot.lobes.append(e);
        }
        if (slot.lobes.count > 0)
            return i;
    }
    return -1;
}

namespace {

// The first shadow ray of the slot's light sample `sample`.
[[gnu::always_inline]] inline void launchShadowRayOf(SampleSlot& slot, const LightSample& sample)
{
    // The shadow medium stack is emptied where the walk first reads it, not
    // here: most rays are answered without the walk.
    slot.flags &= static_cast<u16>(~kShadowTransmittanceSet);
    slot.shadowSteps = 0;
    sample.makeShadowRay(slot.shadowRay, slot.hit);
    slot.shadowRay.ray.time = 1.0f;
    slot.shadowRay.ray.mask = 1;
    slot.shadowRay.ray.flags = 0;
    slot.shadowRay.hit.geometryId = slot.shadowRay.hit.primitiveId = slot.shadowRay.hit.instanceId =
        kInvalidGeometryId;
}

} // namespace

void Solver::launchShadowRay(SampleSlot& slot)
{
    launchShadowRayOf(slot, slot.lightSamples[slot.lightSamplesLeft].sample);
}

bool Solver::runLightSample(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(lightSampleQueue, draining);
    if (n == 0)
        return false;
    // The batch's drawn samples, counted once at its end: the slot stores
    // between would make the worker's counter a load and a store each.
    u64 prepared = 0;
    // Every slot evaluates and leaves in batch order. Inline at each of its
    // calls, as prepareLightSample is in it.
    // With atMostOne (a vertex of the lone quad's lanes, which draw one
    // sample or none) the evaluation and the ray read sample 0 at its fixed
    // place in the slot.
    auto evaluateAndLaunch = [&](u32 s, u32 count, auto atMostOne) __attribute__((always_inline)) {
        constexpr bool one = decltype(atMostOne)::value;
        SampleSlot& slot = b.slots[s];
        prepared += count;
        const i32 use = count > 0 ? prepareLightSample(worker, slot, s, one ? 0 : i32(count) - 1) : -1;
        if (use < 0) {
            b.append(continueQueue, s);
            return;
        }
        slot.lightSamplesLeft = u32(use);
        if constexpr (one)
            launchShadowRayOf(slot, slot.lightSamples[0].sample);
        else
            launchShadowRay(slot);
        b.append(shadowTraceQueue, s);
    };
    // The sides the slot's vertex takes light on; false when it takes none
    // for its bounces.
    auto sidesOf = [&](const SampleSlot& slot, const ShadingRecord& record, u32& sides) {
        bool skip = slot.depth >= 128;
        if (slot.material == nullptr) {
            if (record.mediumKind == kMediumVolumetric)
                skip = skip || slot.bounces[4] >= volumetricBounces;
            else
                skip = skip || slot.bounces[3] >= scatteringBounces;
            sides = 7;
        } else {
            sides = slot.material->lobeSides;
        }
        return !skip;
    };
    if (noLightDraws) {
        // Every draw would fail after reading its pair: where sampleLights
        // would draw, the pair is passed over (each way through
        // sampleLightsOf reads one), and every slot goes on in batch order.
        for (u32 i = 0; i < n; ++i) {
            const u32 s = b.entry(lightSampleQueue, i);
            SampleSlot& slot = b.slots[s];
            u32 sides;
            if (sidesOf(slot, worker.record(s), sides) && (sides & (kReflectSide | kTransmitSide)) != 0)
                slot.random.skipFloat2();
            b.append(continueQueue, s);
        }
        b.consume(lightSampleQueue, n);
        return true;
    }
    if (loneQuadLanes) {
        // The lone quad's samples of the batch's surface points are drawn
        // together, then every slot evaluates and leaves in batch order.
        const LightRecord& light = (*view.sampledLights)[loneQuadLight];
        u16 entries[kBatchSize];
        u32 counts[kBatchSize];
        QuadLightJob jobs[kBatchSize];
        u32 jobEntry[kBatchSize];
        bool drawn[kBatchSize];
        u32 m = 0;
        for (u32 i = 0; i < n; ++i) {
            const u32 s = entries[i] = b.entry(lightSampleQueue, i);
            SampleSlot& slot = b.slots[s];
            const ShadingRecord& record = worker.record(s);
            u32 sides;
            counts[i] = 0;
            if (!sidesOf(slot, record, sides))
                continue;
            if (slot.material == nullptr) {
                counts[i] = sampleLights(slot, record, sides, slot.pathSharpness >= kGlossySharpness);
                continue;
            }
            const u32 accept = surfaceSides(sides);
            if (accept == 0)
                continue;
            jobs[m] = QuadLightJob{&slot.hit, &slot.lightPair, &record.frame.normal,
                                   &startLoneQuad<true>(slot, light, accept)};
            jobEntry[m++] = i;
        }
        sampleQuadLightLanes(*lightConstants[loneQuadLight].storedQuads, *light.instance, jobs, m, drawn);
        for (u32 k = 0; k < m; ++k)
            counts[jobEntry[k]] = drawn[k];
        // Only a scattering point, sampled the general way, may hold more
        // than one sample.
        for (u32 i = 0; i < n; ++i) {
            if (counts[i] > 1)
                evaluateAndLaunch(entries[i], counts[i], std::false_type{});
            else
                evaluateAndLaunch(entries[i], counts[i], std::true_type{});
        }
        worker.counters[statPreparedLights] += prepared;
        b.consume(lightSampleQueue, n);
        return true;
    }
    // Else a slot's light samples are drawn kAhead slots ahead of their
    // evaluation: the long chain of dependent arithmetic from a sampled point
    // to its density then runs beside the earlier slots' evaluations, not
    // before them.
    constexpr u32 kAhead = 2;
    u32 drawnSlot[kAhead] = {};
    u32 drawnCount[kAhead] = {};
    for (u32 i = 0; i < n; ++i) {
        const u32 s = b.entry(lightSampleQueue, i);
        SampleSlot& slot = b.slots[s];
        ShadingRecord& record = worker.record(s);
        u32 sides;
        u32 count = 0;
        if (sidesOf(slot, record, sides))
            count = sampleLights(slot, record, sides, slot.pathSharpness >= kGlossySharpness);
        const u32 ring = i % kAhead;
        if (i >= kAhead)
            evaluateAndLaunch(drawnSlot[ring], drawnCount[ring], std::false_type{});
        drawnSlot[ring] = s;
        drawnCount[ring] = count;
    }
    for (u32 i = n > kAhead ? n - kAhead : 0; i < n; ++i)
        evaluateAndLaunch(drawnSlot[i % kAhead], drawnCount[i % kAhead], std::false_type{});
    worker.counters[statPreparedLights] += prepared;
    b.consume(lightSampleQueue, n);
    return true;
}

// Inline: its one caller runs it once per shadow ray, most of which it
// answers after a single query.
[[gnu::always_inline]] inline u8 Solver::answerByOcclusion(const SampleSlot& slot, const TraceRayHit& rh) const
{
    // The walk's answer holds for a fresh ray that leaves a surface (or a
    // point) outside every medium towards a light on its own side: the
    // ray's first hit then decides, and the world holds only blockers and
    // at most the ray's own light. With T the closest distance on the light
    // and B that on any blocker, the walk finds the light lit when T < B or
    // B meets nothing, blocked when B < T; distances that nearly agree, or a
    // blocker near the ray's end, are left to it.
    const SlotLightSample& current = slot.lightSamples[slot.lightSamplesLeft];
    // A ray that went past no surface yet has crossed nothing of its shadow
    // medium stack (which its walk would start empty): that stack is not
    // read here.
    if (slot.shadowSteps != 0 || slot.media.current != 0 ||
        slot.media.entries[0].instance != nullptr || slot.media.entries[0].material != nullptr)
        return kShadowWalk;
    if (slot.material != nullptr && (current.sample.flags & LightSample::kFront) == 0)
        return kShadowWalk;
    if (shadowTarget != nullptr && current.sample.instance != shadowTarget)
        return kShadowWalk;
    const TraceRay& r = rh.ray;
    if (!finiteRay(r))
        return kShadowWalk;
    if (world->ground != nullptr) {
        // The ground plane on the ray: the walk decides.
        TraceRayHit probe = rh;
        if (hitGroundPlane(*world, probe, r.nearDistance))
            return kShadowWalk;
    }
    // The library's single-ray and batch kernels may round a distance
    // differently: a blocker near the ray's end (a ceiling flush with the
    // light) or near the light's own hit is left to the walk.
    if (!SceneIntersector::occluded(shadowBlockers, rh, r.farDistance * (1.0f + kDistanceMargin)))
        return kShadowLit;
    // A blocker met well before the light's box is met before the light's
    // own hit T too, below the bound the second query below would ask for:
    // blocked, without asking for T. Others go on to T.
    if (shadowTargetBoxed) {
        const double before = std::min(boxEntry(r, shadowTargetBox), double(r.farDistance)) * (1.0 - kBoxMargin) *
                              (1.0 - double(kDistanceMargin));
        if (before > double(r.nearDistance) &&
            SceneIntersector::occluded(shadowBlockers, rh, static_cast<float>(before)))
            return kShadowBlocked;
    }
    const float T = shadowTargetScene != nullptr ? SceneIntersector::closestDistance(shadowTargetScene, rh) : INFINITY;
    if (!SceneIntersector::occluded(shadowBlockers, rh, std::min(T, r.farDistance) * (1.0f - kDistanceMargin)))
        return kShadowWalk;
    return kShadowBlocked;
}

bool Solver::runShadowTrace(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(shadowTraceQueue, draining);
    if (n == 0)
        return false;
    u16 slots[kBatchSize];
    for (u32 i = 0; i < n; ++i)
        slots[i] = b.entry(shadowTraceQueue, i);
    b.consume(shadowTraceQueue, n);
    worker.counters[statRays] += n;
    // Rays that any-hit queries answer, or the batch walked from closest
    // hits; every ray is queued in batch order, as the walk alone would
    // queue it. The batch query's answer for a ray may hang on the rays
    // beside it (which of two surfaces at one distance it reports): a batch
    // with a ray to walk is walked whole, as it would be without the any-hit
    // answers, so the rays after the first to walk are not asked.
    u8 answers[kBatchSize];
    bool walk = !occlusionShadows;
    for (u32 i = 0; i < n && !walk; ++i) {
        const SampleSlot& slot = b.slots[slots[i]];
        answers[i] = answerByOcclusion(slot, slot.shadowRay);
        walk = answers[i] == kShadowWalk;
    }
    if (!walk) {
        for (u32 i = 0; i < n; ++i) {
            const u32 s = slots[i];
            if (answers[i] == kShadowLit)
                b.append(shadowResultQueue, s);
            else
                endBlocked(b, b.slots[s], s);
        }
        return true;
    }
    TraceRayHit* rays[kBatchSize]; // traced in their slots
    for (u32 i = 0; i < n; ++i)
        rays[i] = &b.slots[slots[i]].shadowRay;
    world->intersectRays(IntersectArguments{}, rays, n);
    const Material* defaultMaterial = view.defaultMaterial;
    for (u32 i = 0; i < n; ++i) {
        const u32 s = slots[i];
        SampleSlot& slot = b.slots[s];
        // A fresh ray (launched, gone past nothing yet) starts the walk
        // outside every medium of the shadow stack.
        if (slot.shadowSteps == 0)
            slot.shadowMedia.reset();
        TraceRayHit& rh = slot.shadowRay;
        const SlotLightSample& current = slot.lightSamples[slot.lightSamplesLeft];
        hitGroundPlane(*world, rh, rh.ray.nearDistance);
        const Instance* hitInstance =
            rh.hit.geometryId != kInvalidGeometryId ? view.instanceOf(rh.hit.instanceId) : nullptr;
        if (hitInstance == nullptr || hitInstance == current.sample.instance) {
            b.append(shadowResultQueue, s);
            continue;
        }
        const math::Vec3f dir = rayDirection(rh.ray);
        const math::Vec3f P = rayOrigin(rh.ray) + dir * rh.ray.farDistance;
        auto attenuate = [&] {
            if (slot.shadowMedia.count == 0 || !slot.shadowMedia.attenuates())
                return;
            const float len = rh.ray.farDistance - rh.ray.nearDistance;
            Lanes8 T = Lanes8::splat(1.0f);
            if (std::fabs(len) >= 1e-12f) {
                const Lanes8& sigma = slot.shadowMedia.currentEntry().sigmaT;
                for (int k = 0; k < 8; ++k)
                    T[k] = std::exp(-sigma[k] * len);
            }
            if ((slot.flags & kShadowTransmittanceSet) == 0) {
                slot.shadowTransmittance = T;
                slot.flags |= kShadowTransmittanceSet;
            } else {
                slot.shadowTransmittance *= T;
            }
        };
        auto blocked = [&] { endBlocked(b, slot, s); };
        // Most shadow rays end on an opaque surface, which reads neither the
        // hit's normal nor its UV channels: those are found only when needed.
        math::Vec3f n(0, 0, 1);
        math::Vec2f uvs[kHitUvChannels];
        bool normalFound = false;
        bool uvsFound = false;
        auto findHitDetails = [&](bool wantUvs) {
            if (uvsFound || (normalFound && !wantUvs))
                return;
            if (hitInstance->intersector != nullptr)
                hitInstance->intersector->hitNormalAndUvs(n, uvs, rh, *hitInstance, wantUvs);
            normalFound = true;
            uvsFound = wantUvs;
        };
        auto continuePast = [&] {
            if (++slot.shadowSteps > kMaxPassThroughs) {
                // Stacked surfaces: give up on this light sample.
                blocked();
                return;
            }
            findHitDetails(false);
            current.sample.makeShadowRayFrom(rh, P, n, rayOffset(P, rh.ray.farDistance));
            rh.ray.time = 1.0f;
            rh.ray.mask = 1;
            rh.ray.flags = 0;
            rh.hit.geometryId = rh.hit.primitiveId = rh.hit.instanceId = kInvalidGeometryId;
            b.append(shadowTraceQueue, s);
        };

        const u32 caster = RenderFlag::visible | RenderFlag::visibleToIndirect | RenderFlag::castShadows;
        const bool ignored = (hitInstance->flags & caster) != caster ||
                             (hitInstance->flags & RenderFlag::captureShadows) != 0 || clippedAt(*world, P, false);
        if (ignored || !slot.shadowMedia.thinToggle(hitInstance)) {
            attenuate();
            continuePast();
            continue;
        }
        if (slot.shadowMedia.count == 0)
            slot.shadowMedia.initFromPath(slot.media, slot.instance, slot.material,
                                          (current.sample.flags & LightSample::kFront) == 0, slot.evalContext,
                                          *slot.wavelengths);
        const Material* hitMaterial = hitInstance->materialOf(rh.hit.primitiveId);
        const bool emitter = hitMaterial != nullptr && (hitMaterial->flags & kMaterialEmitter) != 0;
        if (emitter || hitMaterial == nullptr ||
            !slot.shadowMedia.onShadowHit(hitInstance, hitMaterial, defaultMaterial)) {
            attenuate();
            continuePast();
            continue;
        }
        const Material* N = slot.shadowMedia.material;
        if (N == nullptr || (N->flags & (kMaterialTranslucent | kMaterialClear)) == 0) {
            blocked();
            continue;
        }
        attenuate();
        findHitDetails(true);
        EvaluateContext& context = worker.shadowContext;
        context.setHit(hitInstance, uvs);
        Lanes8 tint = Lanes8::splat(-1.0f);
        const MediumEntry& near = slot.media.currentEntry();
        float O = const_cast<Material*>(N)->opacity(tint, std::fabs(math::dot(dir, n)), &context, slot.wavelengths,
                                                    &near.interface, nullptr, slot.heroLane);
        const bool coloured = tint[0] >= 0.0f;
        if ((hitInstance->flags & RenderFlag::captureShadows) != 0)
            O = 0.0f;
        if (O >= 1.0f && !coloured) {
            blocked();
            continue;
        }
        const Lanes8 T = coloured ? tint * O + (1.0f - O) : Lanes8::splat(1.0f - O);
        if ((slot.flags & kShadowTransmittanceSet) == 0) {
            slot.shadowTransmittance = T;
            slot.flags |= kShadowTransmittanceSet;
        } else {
            slot.shadowTransmittance *= T;
        }
        if (slot.shadowMedia.crossTransmissive(&context, *slot.wavelengths, dir, O, slot.heroLane, false))
            continuePast();
        else
            blocked();
    }
    return true;
}

void Solver::prepareLightEmission()
{
    lightEmission.clear();
    lightEmissionCount = 0;
    const LightRecordArray* lights = view.sampledLights;
    if (lights == nullptr)
        return;
    lightEmission.resize(lights->size());
    lightEmissionCount = u32(lightEmission.size());
    for (u64 i = 0; i < lights->size() && i < lightConstants.size(); ++i) {
        const LightRecord& light = (*lights)[i];
        LightEmission& e = lightEmission[i];
        if (light.emitter == nullptr)
            continue;
        const Emitter& emitter = static_cast<const Emitter&>(*light.emitter);
        e.light = &light;
        e.emitter = light.emitter;
        e.pointLike = lightConstants[i].pointLike;
        e.fade = lightConstants[i].fade;
        e.plainLobes = emitter.falloffMode != kFalloffLinear && emitter.falloffMode != kFalloffConstant &&
                               (emitter.emitterFlags & kSplitDiffuseSpecular) == 0 && (e.fade & 0x600) == 0
                           ? 1
                           : 0;
        // Only the area emitter itself is known to form its emission so; a
        // kind of its own may not.
        if (light.instance == nullptr || typeid(*light.emitter) != typeid(EmitterArea))
            continue;
        if (static_cast<const EmitterArea&>(emitter).sampleFreeEmission(light.instance, e.lanes, e.scale))
            e.instance = light.instance;
        else
            e.lanes = nullptr;
    }
}

// Inline: its one caller runs it once per light sample that reached its light.
[[gnu::always_inline]] inline void Solver::addLightContribution(Thread& worker, SampleSlot& slot, u32 slotIndex)
{
    (void)worker;
    (void)slotIndex;
    const SlotLightSample& r = slot.lightSamples[slot.lightSamplesLeft];
    const LightSample& sample = r.sample;
    const bool area = (sample.flags & LightSample::kPerArea) != 0;
    if (!(sample.pdf > 0.0f) || r.emitter == nullptr)
        return;
    const float a = (area ? sample.geometryFactor : 1.0f) / sample.pdf;
    const Emitter& emitter = static_cast<const Emitter&>(*r.emitter);
    // The light's own answers, kept per render; asked of it when the sample
    // names no light of the table.
    const u32 lightIndex = r.light != nullptr ? r.light->index : ~u32(0);
    bool pointLike;
    u16 fade;
    bool plainLobes = false;
    const LightEmission* known = nullptr;
    if (lightIndex < lightEmissionCount && lightEmission[lightIndex].light == r.light &&
        lightEmission[lightIndex].emitter == r.emitter) {
        const LightEmission& c = lightEmission[lightIndex];
        pointLike = c.pointLike != 0;
        fade = c.fade;
        plainLobes = c.plainLobes != 0;
        if (c.lanes != nullptr && c.instance == sample.instance)
            known = &c;
    } else {
        const Instance* lightInstance = r.light != nullptr ? r.light->instance : nullptr;
        pointLike = lightInstance != nullptr && lightInstance->intersector != nullptr &&
                    lightInstance->intersector->isPointLike();
        fade = lightFadeFlags(emitter, lightInstance);
    }
    // The emission the emitter would give, formed here when it hangs on
    // nothing of the sample (the same product, lane by lane).
    Lanes8 L;
    const Lanes8* cached = known != nullptr ? known->lanes->find(*slot.wavelengths) : nullptr;
    if (cached != nullptr) {
        L = *cached;
        L *= known->scale;
    } else {
        emitter.evalEmission(L, *slot.wavelengths, sample);
    }
    Lanes8 bl = L * slot.throughput;
    const bool catcher = slot.rayKind() == kCameraRay && slot.instance != nullptr &&
                         (slot.instance->flags & RenderFlag::captureShadows) != 0;
    float e = 1.0f;
    if ((slot.flags & kShadowTransmittanceSet) != 0) {
        if (catcher) {
            float sum = 0.0f;
            for (int k = 0; k < 8; ++k)
                sum += slot.shadowTransmittance[k];
            e = sum / 8.0f;
        } else {
            bl *= slot.shadowTransmittance;
        }
    }
    // Only a shadow ray that went past a surface can have crossed one; a
    // fresh ray's shadow medium stack may still hold an earlier ray's walk
    // (it is emptied when the ray's own walk begins).
    if (slot.shadowSteps != 0 && slot.shadowMedia.crossings > 0) {
        const float f = slot.shadowMedia.refractionFactorFor(sample.direction);
        bl *= f;
        e *= f;
    }
    math::Vec3f total(0, 0, 0);
    const bool scattering = slot.material == nullptr;
    const float opacity = scattering ? 1.0f : slot.lobes.count > 0 && slot.lobes.entries[0].record != nullptr
                                                  ? slot.lobes.entries[0].record->coverage
                                                  : 1.0f;
    for (u32 k = 0; k < slot.lobes.count; ++k) {
        const EvaluationEntry& lobe = slot.lobes.entries[k];
        if (!(lobe.pdf >= 1e-6f))
            continue;
        const float s = lobe.specularity;
        const ShadingRecord* lobeRecord = lobe.record;
        if (!scattering) {
            if ((sample.flags & LightSample::kFront) != 0) {
                if (slot.bounces[s <= 0.0f ? 0 : 1] >= (s <= 0.0f ? diffuseBounces : glossyBounces))
                    continue;
            } else if (lobeRecord == nullptr || (lobeRecord->recordFlags & kRecordInteriorWalk) == 0) {
                if (slot.bounces[2] >= refractionBounces)
                    continue;
            }
        } else {
            const bool volumetric = lobeRecord != nullptr && lobeRecord->mediumKind == kMediumVolumetric;
            if (volumetric ? slot.bounces[4] >= volumetricBounces : slot.bounces[3] >= scatteringBounces)
                continue;
        }
        float h = 1.0f;
        if (!pointLike) {
            float l;
            if (scattering) {
                float best = 0.0f;
                for (int j = 0; j < 8; ++j)
                    best = std::max(best, slot.media.currentEntry().albedo[j]);
                l = slot.depth <= 4 ? 1.0f : std::max(0.01f, best);
            } else if (production.phase == 0) {
                l = rouletteSurvival(lobe.weight, slot.pathSharpness, 1.0f, u8(slot.depth + 1));
            } else {
                l = slot.depth < 4 ? 1.0f : rouletteSurvival(lobe.weight, slot.pathSharpness, 1.0f, slot.depth);
            }
            h = lightSampleMisWeight(sample.pdf, area, sample.geometryFactor, lobe.pdf, l);
        }
        // A plain light leaves h as it is and fades by 1.
        float w;
        if (plainLobes) {
            w = h * a;
        } else {
            if (emitter.falloffMode == kFalloffLinear)
                h *= sample.distance;
            else if (emitter.falloffMode == kFalloffConstant)
                h *= sample.distance * sample.distance;
            if ((emitter.emitterFlags & kSplitDiffuseSpecular) != 0)
                h *= sharpnessMultiplier(s, emitter.diffuseWeight, emitter.specularWeight);
            // The fading follows the ray a sharp lobe would continue with:
            // once indirect, always indirect; else a reflection towards a
            // light in front and a refraction towards one behind.
            const u32 nextKind = slot.rayKind() == kIndirectRay              ? u32(kIndirectRay)
                                 : (sample.flags & LightSample::kFront) != 0 ? u32(kReflectionRay)
                                                                             : u32(kRefractionRay);
            w = lightVisibilityForLobe(fade, nextKind, s) * h * a;
        }
        if (!catcher)
            w *= opacity;
        if (!(w >= 1e-24f))
            continue;
        math::Vec3f xyz = lanesToXyz(bl * lobe.weight * (w * lobe.pdf), *slot.wavelengths);
        if (slot.depth > 2)
            xyz = clampLightContribution(xyz, std::min(1.0f - slot.causticBlur, s), clampLevel);
        total += xyz;
    }
    worker.counters[statComputedLights] += 1;
    if (catcher && slot.depth < 3) {
        // A shadow catcher seen by the camera feeds the shadow passes only.
        if (production.phase != 0) {
            const float t = total.x + total.y + total.z;
            for (Passes::Pass* pass : passSet.shadowPasses)
                static_cast<Passes::Shadow*>(pass)->add(slot.x2 / 2u, slot.y2 / 2u, t, t * e, e >= 1e-9f);
        }
        return;
    }
    if (total.y > kSmallestNormal) {
        slot.radiance += total;
        if (!groups.empty() && r.light != nullptr)
            addGroupLight(r.light->liveLightGroup, slot, total);
    }
}

bool Solver::runLightContribution(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(shadowResultQueue, draining);
    if (n == 0)
        return false;
    // The lone quad's area emitter asks its emission table for the lanes,
    // which the per-render table holds: those are asked for without the
    // emitter's call.
    const Material* loneEmitter = nullptr;
    const SetLanesCache* loneLanes = nullptr;
    if (loneQuadLight < lightEmission.size() && lightEmission[loneQuadLight].lanes != nullptr) {
        loneEmitter = lightEmission[loneQuadLight].emitter;
        loneLanes = lightEmission[loneQuadLight].lanes;
    }
    for (u32 i = 0; i < n; ++i) {
        const u16 entry = b.entry(shadowResultQueue, i);
        if ((entry & kOccludedMark) != 0)
            continue;
        const SampleSlot& slot = b.slots[entry];
        const Material* emitter = slot.lightSamples[slot.lightSamplesLeft].emitter;
        if (emitter == loneEmitter && emitter != nullptr)
            loneLanes->prefetch(*slot.wavelengths);
        else if (emitter != nullptr)
            emitter->prefetchLanes(*slot.wavelengths);
        prefetchCmf(*slot.wavelengths);
    }
    for (u32 i = 0; i < n; ++i) {
        const u16 entry = b.entry(shadowResultQueue, i);
        const u32 s = entry & 0x7fffu;
        SampleSlot& slot = b.slots[s];
        if ((entry & kOccludedMark) == 0)
            addLightContribution(worker, slot, s);
        if (slot.lightSamplesLeft == 0) {
            b.append(continueQueue, s);
            continue;
        }
        const i32 next = prepareLightSample(worker, slot, s, i32(slot.lightSamplesLeft) - 1);
        if (next < 0) {
            b.append(continueQueue, s);
            continue;
        }
        slot.lightSamplesLeft = u32(next);
        launchShadowRay(slot);
        b.append(shadowTraceQueue, s);
    }
    b.consume(shadowResultQueue, n);
    return true;
}

} // namespace ox::tovra::orvane::cpu
