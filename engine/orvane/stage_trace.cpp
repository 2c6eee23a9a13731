// Trace and miss stages: path rays are intersected with the world in
// batches, the analytic ground plane and the clip planes applied, and rays
// that leave the scene gather the environment.

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "engine/geometry/disk_emitters.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/ground.h"
#include "engine/geometry/light_sample.h"
#include "engine/geometry/world.h"
#include "engine/lights/ibl.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"

namespace ox::tovra::orvane::cpu {

bool hitGroundPlane(const SceneIntersector& world, TraceRayHit& rh, float tmin)
{
    if (world.ground == nullptr || world.groundInstance == nullptr)
        return false;
    const TraceRay& r = rh.ray;
    if (std::fabs(r.directionZ) < 1e-6f)
        return false;
    const float t = (world.ground->height - r.originZ) / r.directionZ;
    if (!(t > tmin && t < r.farDistance))
        return false;
    rh.ray.farDistance = t;
    rh.hit.primitiveId = 0;
    rh.hit.geometryId = 0;
    rh.hit.u = r.originX + t * r.directionX;
    rh.hit.v = r.originY + t * r.directionY;
    rh.hit.normalX = 0.0f;
    rh.hit.normalY = 0.0f;
    rh.hit.normalZ = 1.0f;
    rh.hit.instanceId = world.groundInstance->index;
    return true;
}

bool clippedAt(const SceneIntersector& world, const math::Vec3f& p, bool cameraRay)
{
    if (world.clipPlanes == nullptr)
        return false;
    for (u64 i = 0; i < world.clipPlanes->size(); ++i) {
        const ClipPlaneRecord& plane = (*world.clipPlanes)[i];
        if (!cameraRay && plane.opaque != 0)
            continue;
        if (math::dot(p - plane.point, plane.normal) <= 0.0f)
            return true;
    }
    return false;
}

namespace {

// The last cone a worker made, with what it was made from (the disk's
// placement and radius): the sun's stays from batch to batch, and making it
// costs more than its tests save in a batch.
struct FarDiskConeCache {
    double placement[16] = {};
    float radius = -1.0f;
    FarDiskCone cone;

    const FarDiskCone& of(const Instance& instance, const DiskSurface& disk)
    {
        const math::MatT<4, double>& m = instance.xform;
        bool same = radius == disk.radius;
        for (int i = 0; same && i < 16; ++i)
            same = placement[i] == m(i / 4, i % 4);
        if (!same) {
            for (int i = 0; i < 16; ++i)
                placement[i] = m(i / 4, i % 4);
            radius = disk.radius;
            cone.prepare(instance, disk);
        }
        return cone;
    }
};
thread_local FarDiskConeCache lastCone;

// The distant lights' disks a ray that left the world is tested against,
// found once per batch: the sun of each ray kind's environment and the
// world's disk emitters, each with its disk (the cast that finds one cost
// more than the test itself, on every ray that left the world).
struct DiskTargets {
    static constexpr u32 kMaxListed = 16;
    const Instance* sun[4] = {nullptr, nullptr, nullptr, nullptr};
    const DiskSurface* sunDisk[4] = {nullptr, nullptr, nullptr, nullptr};
    FarDiskCone sunCone[4];
    DiskEmitterList all;
    const DiskSurface* listedDisk[kMaxListed];
    bool found = false;

    void find(const RenderView& view)
    {
        found = true;
        for (u16 kind = 0; kind < 4; ++kind) {
            const Environment* environment =
                view.environments != nullptr ? view.environments->role(static_cast<EnvironmentRole>(kind)) : nullptr;
            sun[kind] = environment != nullptr && environment->sun.material != nullptr ? environment->sun.instance
                                                                                       : nullptr;
            // The roles mostly share one environment, and so its sun.
            if (sun[kind] == nullptr)
                sunDisk[kind] = nullptr;
            else if (kind > 0 && sun[kind] == sun[kind - 1]) {
                sunDisk[kind] = sunDisk[kind - 1];
                sunCone[kind] = sunCone[kind - 1];
            } else {
                sunDisk[kind] = diskOf(*sun[kind]);
                if (sunDisk[kind] != nullptr)
                    sunCone[kind] = lastCone.of(*sun[kind], *sunDisk[kind]);
            }
        }
        all = view.worldData != nullptr ? view.worldData->diskEmitterList() : DiskEmitterList{};
        for (u64 i = 0; i < std::min<u64>(all.count, kMaxListed); ++i)
            listedDisk[i] = all.instances[i] != nullptr ? diskOf(*all.instances[i]) : nullptr;
    }
    // As intersectDiskEmitters: the sun first, then the list without it.
    bool hit(TraceRayHit& rh, u16 rayKind) const
    {
        const Instance* s = sun[rayKind];
        if (all.count > kMaxListed)
            return intersectDiskEmitters(all, rh, s);
        bool any = s != nullptr && sunDisk[rayKind] != nullptr && sunCone[rayKind].mayHit(rh.ray) &&
                   intersectDisk(rh, *s, *sunDisk[rayKind]);
        for (u64 i = 0; i < all.count; ++i) {
            const Instance* instance = all.instances[i];
            if (instance != s && listedDisk[i] != nullptr && intersectDisk(rh, *instance, *listedDisk[i]))
                any = true;
        }
        return any;
    }
};

} // namespace

bool Solver::runTraceRay(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(traceQueue, draining);
    if (n == 0)
        return false;
    // The rays are traced where they lie in their slots. Rays still on
    // their camera ray's line (depth 1), neighbours on the film, go to the
    // stream query apart from the scattered ones: in one packet with those
    // they lose their coherence (and in packets of their own they cost
    // more than in the stream). The queues below still take the batch's
    // order.
    TraceRayHit* cameraRays[kBatchSize];
    TraceRayHit* scatteredRays[kBatchSize];
    u16 slots[kBatchSize];
    u32 cameraCount = 0, scatteredCount = 0;
    for (u32 i = 0; i < n; ++i) {
        slots[i] = b.entry(traceQueue, i);
        SampleSlot& slot = b.slots[slots[i]];
        if (slot.depth == 1)
            cameraRays[cameraCount++] = &slot.ray;
        else
            scatteredRays[scatteredCount++] = &slot.ray;
    }
    b.consume(traceQueue, n);
    if (cameraCount != 0)
        world->intersectRays(IntersectArguments{RayBatch::coherent}, cameraRays, cameraCount);
    if (scatteredCount != 0)
        world->intersectRays(IntersectArguments{RayBatch::scattered}, scatteredRays, scatteredCount);
    worker.counters[statRays] += n;
    // Whether the world has a ground plane or clip planes is asked once per
    // batch, not again for every ray.
    const bool ground = world->ground != nullptr && world->groundInstance != nullptr;
    const bool clipping = world->clipPlanes != nullptr && !world->clipPlanes->empty();
    DiskTargets disks;
    // Past the world a ray may still meet a distant light's disk, the sun of
    // its environment first.
    const auto leftWorldHits = [&](SampleSlot& slot) {
        if (!slot.media.scatters() && !disks.found)
            disks.find(view);
        return slot.media.scatters() || disks.hit(slot.ray, slot.rayKind());
    };
    if (!ground && !clipping) {
        // The common world, without a ground plane or clip planes: a ray
        // that met the world is a hit as it is, and only one that left it
        // takes the disk tests.
        for (u32 i = 0; i < n; ++i) {
            SampleSlot& slot = b.slots[slots[i]];
            if (slot.ray.hit.geometryId != kInvalidGeometryId) [[likely]]
                b.append(hitQueue, slots[i]);
            else
                b.append(leftWorldHits(slot) ? hitQueue : missQueue, slots[i]);
        }
        return true;
    }
    for (u32 i = 0; i < n; ++i) {
        SampleSlot& slot = b.slots[slots[i]];
        if (ground && hitGroundPlane(*world, slot.ray, 0.0f)) {
            b.append(hitQueue, slots[i]);
        } else if (slot.ray.hit.geometryId == kInvalidGeometryId) {
            b.append(leftWorldHits(slot) ? hitQueue : missQueue, slots[i]);
        } else {
            const TraceRay& r = slot.ray.ray;
            // The hit point only where there are planes to cut it.
            if (clipping &&
                clippedAt(*world, rayOrigin(r) + rayDirection(r) * r.farDistance, slot.rayKind() == kCameraRay))
                slot.ray.hit.primitiveId = kInvalidGeometryId;
            b.append(hitQueue, slots[i]);
        }
    }
    return true;
}

namespace {

// The MIS weight of an image-dome direction a path found, against the
// light sampling that could have picked the same cell.
float environmentMisWeight(const Solver& solver, const SampleSlot& slot, const Environment& environment, u32 cell)
{
    const EnvironmentSet* environments = solver.view.environments;
    if (environments == nullptr)
        return 1.0f;
    // Only the illumination role's dome is in the light list. Another
    // role's dome counts as that light when it shows the same image (same
    // dome node, same override); a different image was never light-sampled.
    const EnvironmentSlot& lit = environments->slots[static_cast<int>(EnvironmentRole::Illumination)];
    const Instance* dome = lit.imageInstance;
    if (dome == nullptr || dome->lightEntry == nullptr || dome->lightEntry->index == ~u32(0) ||
        dome->intersector == nullptr || dome->material != &lit.imageDome.emitter)
        return 1.0f;
    if (&environment != &lit.imageDome) {
        const Ibl* image = dynamic_cast<const Ibl*>(&environment);
        if (image == nullptr || image->node.impl() != lit.imageDome.node.impl() ||
            image->overrideNode.impl() != lit.imageDome.overrideNode.impl())
            return 1.0f;
    }
    const u32 sides = ((slot.lastEventFlags & 1u) != 0 ? u32(LightSample::kAcceptFront) : 0u) |
                      ((slot.lastEventFlags & 2u) != 0 ? u32(LightSample::kAcceptBack) : 0u);
    const float c = solver.lightSelectionProbability(dome, slot.previousPosition, slot.previousNormal, sides,
                                                     slot.pathSharpness >= kGlossySharpness);
    const double area = c >= 1e-24f ? dome->intersector->pdfFromPoint(*dome, cell, nullptr) : 0.0;
    if (area < 0.0)
        return 1.0f; // a cell light sampling never picks
    const float h = float(double(c) * area);
    if (!(h >= 1e-24f))
        return 0.0f;
    const float radius = lit.imageDome.map.radius;
    if (!(radius > 0.0f))
        return 1.0f;
    return environmentMissWeight(slot.previousPdf, radius, h);
}

} // namespace

bool Solver::runMiss(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(missQueue, draining);
    if (n == 0)
        return false;
    // Asked once per batch, not for every ray: the environment of each ray
    // kind and whether there are alpha sums and light groups to add to.
    const EnvironmentSet* environments = view.environments;
    const Environment* roleEnvironment[4] = {nullptr, nullptr, nullptr, nullptr};
    if (environments != nullptr)
        for (u16 kind = 0; kind < 4; ++kind)
            roleEnvironment[kind] = environments->role(static_cast<EnvironmentRole>(kind));
    float* const alphaPixels = kfi.alphaSums.pixels;
    const bool grouped = !groups.empty();
    // The batch's slot numbers are read from the ring once, with their
    // slots: the loop below loads a slot's address where it would otherwise
    // form it again after every call.
    u16 slots[kBatchSize];
    SampleSlot* slotOf[kBatchSize];
    for (u32 i = 0; i < n; ++i) {
        slots[i] = b.entry(missQueue, i);
        slotOf[i] = &b.slots[slots[i]];
        const WavelengthSet& set = *slotOf[i]->wavelengths;
        prefetchWavelengths(set);
        prefetchEmissionBasis(set);
        prefetchCmf(set);
    }
    worker.counters[statMisses] += n;
    for (u32 i = 0; i < n; ++i) {
        const u32 s = slots[i];
        SampleSlot& slot = *slotOf[i];
        if (slot.media.attenuates()) {
            finishSample(worker, slot);
            b.append(freeQueue, s);
            continue;
        }
        const u32 m = slot.depth + (slot.sharpness != -1.0f ? 1u : 0u);
        if (m == 2 && alphaPixels != nullptr) {
            const u32 x = slot.x2 / 2u, y = slot.y2 / 2u;
            if (x < kfi.alphaSums.width && y < kfi.alphaSums.height)
                alphaPixels[u64(y) * kfi.alphaSums.width + x] += 1.0f;
        }
        const u16 kind = slot.rayKind();
        const Environment* environment = roleEnvironment[kind];
        if (environment != nullptr) {
            Lanes8 radiance;
            const i32 cell = environment->radiance(radiance, *slot.wavelengths, slot.direction, slot.filmPosition,
                                                   static_cast<EnvironmentRole>(kind));
            // An image dome is also sampled as a light: past the camera ray,
            // what a path finds of it is balanced against that sampling.
            if (m > 2 && cell >= 0)
                radiance *= environmentMisWeight(*this, slot, *environment, u32(cell));
            const Lanes8 v = radiance * slot.eventWeight * slot.throughput;
            // Nothing to add when every lane is zero (a black environment):
            // its sums would be zeros, which leave the sums they join as
            // they are. A NaN lane is not zero and is added as before. The
            // lanes' bits but the sign are or-ed a half against the other,
            // in two vectors: lane by lane, the products would be formed one
            // lane at a time to reach their bits.
            const __m128i halves = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(v.data())),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(v.data() + 4)));
            const __m128i zeros = _mm_cmpeq_epi32(_mm_and_si128(halves, _mm_set1_epi32(0x7fffffff)),
                                                  _mm_setzero_si128());
            if (_mm_movemask_epi8(zeros) != 0xffff) {
                math::Vec3f xyz = lanesToXyz(v, *slot.wavelengths);
                if (m > 3)
                    xyz = clampGlossyIndirect(xyz, std::min(std::fabs(slot.sharpness), 1.0f - slot.causticBlur),
                                              clampLevel);
                slot.radiance += xyz;
                if (grouped && environment->lightIndex >= 0)
                    addGroupLight(environment->lightIndex, slot, xyz);
            }
        }
        finishSample(worker, slot);
        b.append(freeQueue, s);
    }
    b.consume(missQueue, n);
    return true;
}

void Solver::addGroupLight(i32 group, const SampleSlot& slot, const math::Vec3f& xyz)
{
    if (group < 0 || u32(group) >= groups.size())
        return;
    LightGroupBuffers& g = groups[u32(group)];
    if (slot.x2 < g.luminance.width && slot.y2 < g.luminance.height)
        g.luminance.pixels[u64(slot.y2) * g.luminance.width + slot.x2] += xyz.y;
    const u32 x = slot.x2 / 2u, y = slot.y2 / 2u;
    if (x < g.sums.width && y < g.sums.height) {
        math::RgbT<float>& p = g.sums.pixels[u64(y) * g.sums.width + x];
        p.r += xyz.x;
        p.g += xyz.y;
        p.b += xyz.z;
    }
}

} // namespace ox::tovra::orvane::cpu
