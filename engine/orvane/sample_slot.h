#pragma once
// The wavefront state of one orvane worker: 512 sample slots, each the whole
// state of one path in flight, and ten ring queues of slot numbers, one per
// stage. A stage takes a batch of slots from its queue, advances each path by
// one step and appends the slot to the queue of the stage that handles it
// next. Everything here belongs to one worker thread and is touched by no
// other, so no stage takes a lock; nothing is allocated per sample.

#include <algorithm>
#include <cmath>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/intersector.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/ray.h"
#include "engine/orvane/medium_stack.h"
#include "engine/orvane/orvane_random.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {
class EvaluateContext;
class Material;
struct Instance;
struct LightRecord;
struct WavelengthSet;
} // namespace ox::tovra

namespace ox::tovra::orvane::cpu {

inline constexpr u32 kSlotCount = 512;
inline constexpr u32 kQueueCount = 10;
// Stages take batches of this many slots (fewer only while draining). A
// stage's code and data stay in the caches for a whole batch: 32 took about
// 3 % less CPU time per camera sample than 16 on the Cornell box.
inline constexpr u32 kBatchSize = 32;
// When no stage can take a full batch, each of the other queues holds fewer
// than a batch, so the free queue has at least one batch for the primary
// stage, which must never reserve camera samples it has no slot for.
static_assert((kQueueCount - 1) * (kBatchSize - 1) + kBatchSize <= kSlotCount);
// The mark on a shadow-result entry whose shadow ray was blocked.
inline constexpr u16 kOccludedMark = 0x8000;
// Light samples and lobe entries a vertex keeps.
inline constexpr u32 kMaxLightSamples = 8;
// Bound on the surfaces one straight segment (or one shadow ray) may pass
// through: coincident or stacked surfaces must not hold a worker forever.
inline constexpr u16 kMaxPassThroughs = 256;

enum Queue : u32 {
    freeQueue = 0,
    traceQueue = 1,
    shadowTraceQueue = 2,
    missQueue = 3,
    hitQueue = 4,
    bevelQueue = 5,
    shadeQueue = 6,
    lightSampleQueue = 7,
    shadowResultQueue = 8,
    continueQueue = 9,
};

// Ray kinds (bits 0-1 of SampleSlot::flags).
enum RayKind : u16 { kCameraRay = 0, kIndirectRay = 1, kReflectionRay = 2, kRefractionRay = 3 };
// Other bits of SampleSlot::flags.
inline constexpr u16 kCollapsedToHeroLane = 0x08;
inline constexpr u16 kShadowTransmittanceSet = 0x10;

// The sides a side selector of the hit frame names.
inline constexpr i32 kScatteringPoint = 2;

// A light sample of a vertex: the sampled point and the light it belongs to.
struct SlotLightSample {
    LightSample sample;
    const LightRecord* light = nullptr;
    const Material* emitter = nullptr;
};

struct alignas(64) SampleSlot {
    using Random = OrvaneRandomManager<256>;

    // What every stage reads comes first, the large per-vertex arrays last:
    // a worker's 512 slots then keep their busy part within a few cache
    // lines each.
    Random random;
    float pdf = 1.0f;                 // solid-angle density of the last sampled direction
    float sharpness = 1.0f;           // of the last event; -1 a pass-through
    float pathSharpness = -1.0f;
    float causticBlur = 0.0f;
    float survival = 1.0f;
    float segmentLength = 0.0f;       // along the current straight segment, pass-throughs included
    float freeFlight = 0.0f;          // sampled free flight; negative: minus the distance still left
    float aovWeight = 1.0f;           // denoiser guide weight still to give
    u16 flags = 0;
    u16 passThroughs = 0;             // surfaces passed on the current segment
    u16 shadowSteps = 0;              // surfaces the current shadow ray went past
    u16 x2 = 0, y2 = 0;               // doubled pixel coordinates
    u8 lastEventFlags = 0;
    u8 depth = 1;                     // vertex count, 1 for the camera ray
    u8 heroLane = 0;
    u8 lobeLane = 255;
    u8 bounces[5] = {0, 0, 0, 0, 0};  // diffuse, glossy, refraction, scattering, volumetric
    u8 probesLeft = 0, probeCount = 0, planeHits = 0;
    i32 uvEntry = -1;                 // medium entry whose surface gives this hit's UVs
    i32 sideSelector = kScatteringPoint;
    u32 lightSamplesLeft = 0;         // the light sample in flight has this index
    u32 pixelSample = 0;              // samples of the pixel taken before this one
    const Lanes8* crossing = nullptr; // index lanes entered by a crossing lobe; null for reflection
    const ShadingRecord* lobeRecord = nullptr;
    EvaluateContext* evalContext = nullptr;
    const Instance* instance = nullptr;
    const Material* material = nullptr; // null at a scattering point
    const WavelengthSet* wavelengths = nullptr;
    math::RgbT<float>* pixelSum = nullptr;
    float* classCell = nullptr;
    math::Vec2f lightPair;
    // The path ray's query part fills one line; what follows its hit shares
    // the next. The shadow ray starts a line of its own: the light stages
    // then touch none of the path ray's lines.
    alignas(64) TraceRayHit ray;
    math::Vec3f direction;            // of the next ray
    math::Vec3f radiance;             // XYZ gathered so far
    math::Vec2f filmPosition;
    alignas(64) TraceRayHit shadowRay;
    Lanes8 shadowTransmittance;
    Lanes8 throughput;
    Lanes8 eventWeight;               // weight of the last event, not yet in `throughput`
    SurfaceHit hit;                   // the hit frame
    // MIS memory of the previous vertex.
    math::Vec3f previousPosition;
    math::Vec3f previousNormal;
    float previousPdf = 1.0f;
    float previousSharpness = 1.0f;
    // Denoiser guide sums.
    math::Vec3f albedoSum;
    math::Vec3f normalSum;
    // Bevel accumulators.
    math::Vec3f bevelNormalSum;
    math::Vec3f bevelPlaneSum;
    Lanes8 lanePmf;
    // The arrays below start lines: the first light sample then spans two,
    // the channels a hit writes share one, and a medium stack's header
    // shares one with its first entry's flags.
    alignas(64) math::Vec2f uvs[kHitUvChannels]; // the current hit's UV channels
    alignas(64) SlotLightSample lightSamples[kMaxLightSamples];
    alignas(64) EvaluationList lobes;
    // Undoes the camera's weight and the development's exposure, for
    // emitters shown independent of them (kept only when the scene has one).
    Lanes8 inverseCameraWeight;
    alignas(64) MediumStack media;
    alignas(64) ShadowMediumStack shadowMedia;

    u16 rayKind() const { return flags & 3u; }
    void setRayKind(u16 kind) { flags = static_cast<u16>((flags & ~3u) | (kind & 3u)); }
};

// An odd number of lines per slot: the same field of consecutive slots then
// falls in every set of the first-level cache, not in every second one.
static_assert(sizeof(SampleSlot) % 128 == 64);

// One worker's slots and queues. Shading records live beside them, one per
// slot, `recordStride` bytes apart (the largest record any material of the
// scene needs). A queue's head and tail run on freely (its entries are at
// their positions modulo kSlotCount): an append then writes its entry and one
// tail, with no count beside it to keep in step. Their wrap past 2^32 keeps
// both the count and the positions right.
static_assert((kSlotCount & (kSlotCount - 1)) == 0);
struct alignas(64) SampleBlock {
    SampleSlot slots[kSlotCount];
    u16 rings[kQueueCount][kSlotCount];
    u32 heads[kQueueCount];
    u32 tails[kQueueCount];
    u32 fresh = 0;

    void clearQueues()
    {
        for (u32 q = 0; q < kQueueCount; ++q)
            heads[q] = tails[q] = 0;
        fresh = 0;
    }
    void clearFree()
    {
        heads[freeQueue] = tails[freeQueue] = 0;
        fresh = 0;
    }
    // The entries queue q holds.
    u32 count(u32 q) const { return tails[q] - heads[q]; }
    void append(u32 q, u32 slot)
    {
        rings[q][tails[q]++ & (kSlotCount - 1)] = static_cast<u16>(slot);
    }
    // The batch a stage may take now (the batch rule): kBatchSize when the
    // queue holds that many or more, everything while draining, otherwise none.
    u32 batch(u32 q, bool draining) const
    {
        const u32 n = count(q);
        if (n >= kBatchSize)
            return kBatchSize;
        return draining ? n : 0;
    }
    u16 entry(u32 q, u32 i) const { return rings[q][(heads[q] + i) & (kSlotCount - 1)]; }
    // Removes the first n entries; an emptied queue restarts at position 0.
    void consume(u32 q, u32 n)
    {
        heads[q] += n;
        if (heads[q] == tails[q])
            heads[q] = tails[q] = 0;
    }
};

// ---- helpers the stages share ----------------------------------------------------

// The smallest normal float: the near distance of every ray.
inline constexpr float kSmallestNormal = 1.1754944e-38f;
// The developed level of an emitter shown independent of the camera weight,
// per unit of its emission.
inline constexpr float kDisplayEmissionScale = 1.121232f;

inline math::Vec3f rayOrigin(const TraceRay& r) { return math::Vec3f(r.originX, r.originY, r.originZ); }
inline math::Vec3f rayDirection(const TraceRay& r) { return math::Vec3f(r.directionX, r.directionY, r.directionZ); }

// How far a ray leaving the surface point p (reached at `distance`) starts
// off the surface: far enough for the float precision of both.
inline float rayOffset(const math::Vec3f& p, float distance)
{
    const float m = std::max(std::max(std::fabs(p.x), std::fabs(p.y)), std::max(std::fabs(p.z), distance));
    return std::max(m * 3.814688e-6f, 1e-12f);
}

// A free-flight distance in the scattering medium m: a lane is picked with
// probability proportional to throughput x albedo (kept in the slot's
// lanePmf, uniform when that vanishes) and the distance drawn from its
// extinction. False when that lane does not attenuate.
inline bool sampleFreeFlight(SampleSlot& slot, const MediumEntry& m, float u1, float u2, float& distance)
{
    Lanes8 q = m.albedo * slot.throughput;
    const float sum = q.sum();
    q = sum > 1e-16f ? q / sum : Lanes8::splat(0.125f);
    slot.lanePmf = q;
    int j = 0;
    float run = 0.0f;
    for (; j < 7; ++j) {
        run += q[j];
        if (run > u1)
            break;
    }
    if (!(m.sigmaT[j] > kSmallestNormal))
        return false;
    distance = -std::log(1.0f - u2) / m.sigmaT[j];
    return true;
}

} // namespace ox::tovra::orvane::cpu
