// The material sample stage decides what a path's ray ended on: a scattering
// point in a medium, a surface to pass through, or a surface to shade; the
// bevel stage gathers the rounded normals of bevelled materials.

#include <algorithm>
#include <cmath>

#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/mesh_hit_lanes.h"
#include "engine/geometry/rotate_axis_angle.h"
#include "engine/geometry/world.h"
#include "engine/lights/emitter.h"
#include "engine/orvane/orvane_solver.h"
#include "engine/orvane/path_math.h"
#include "engine/scene/engine_scene.h"

namespace ox::tovra::orvane::cpu {

namespace {

// The instance flag that shows an object to a ray, by ray kind.
constexpr u32 kVisibilityFlags[4] = {RenderFlag::visibleToCamera, RenderFlag::visibleToIndirect,
                                     RenderFlag::visibleInReflection, RenderFlag::visibleInRefraction};
static_assert(kCameraRay == 0 && kIndirectRay == 1 && kReflectionRay == 2 && kRefractionRay == 3);

// A unit vector, or the signed axis of the largest component for a vector
// too short to normalise.
math::Vec3f unitOrAxis(const math::Vec3f& v)
{
    const float l2 = math::dot(v, v);
    if (l2 >= kSmallestNormal)
        return v / std::sqrt(l2);
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az)
        return math::Vec3f(v.x >= 0 ? 1.0f : -1.0f, 0, 0);
    if (ay >= az)
        return math::Vec3f(0, v.y >= 0 ? 1.0f : -1.0f, 0);
    return math::Vec3f(0, 0, v.z >= 0 ? 1.0f : -1.0f);
}

// Takes the extinction of the path's current medium along the segment that
// just ended into its throughput; false when a scattering medium leaves the
// path no lane to go on with. Out of line: its lanes want a 32-byte aligned
// stack frame, which the material stage would otherwise set up at every call.
[[gnu::noinline]] bool attenuateSegment(SampleSlot& slot, bool oldMaterial)
{
    const MediumEntry& e = slot.media.currentEntry();
    float d = slot.segmentLength;
    if (slot.media.subsurface() && oldMaterial && d < 0.0015f)
        d = 0.0146036f * std::pow(d, 0.35f);
    Lanes8 T;
    for (int k = 0; k < 8; ++k)
        T[k] = std::exp(std::clamp(-e.sigmaT[k] * d, -87.3f, 88.37626f));
    if (slot.media.scatters()) {
        float p = 0.0f;
        for (int k = 0; k < 8; ++k)
            p += T[k] * slot.lanePmf[k];
        if (!(p >= 1e-24f))
            return false;
        T /= p;
    }
    slot.throughput *= T;
    return true;
}

} // namespace

bool Solver::scatterInMedium(SampleSlot& slot)
{
    const TraceRay& r = slot.ray.ray;
    const math::Vec3f dir = rayDirection(r);
    float a = slot.freeFlight;
    if (a < 0.0f)
        a = math::length(rayOrigin(r) + dir * r.farDistance - slot.hit.point);
    const MediumEntry& e = slot.media.currentEntry();
    Lanes8 T;
    beerLambert(T, e.sigmaT, a);
    float p = 0.0f;
    for (int k = 0; k < 8; ++k)
        p += slot.lanePmf[k] * e.sigmaT[k] * T[k];
    if (!(p >= 1e-24f))
        return false;
    ++slot.depth;
    slot.throughput *= T * slot.eventWeight / p;
    slot.hit.point = slot.hit.point + dir * a;
    slot.hit.above = slot.hit.below = slot.hit.point;
    slot.sideSelector = kScatteringPoint;
    if (slot.depth > 2) {
        slot.pathSharpness = combineRoughness(slot.pathSharpness, slot.sharpness);
        slot.causticBlur = 1.0f - combineRoughness(1.0f - slot.causticBlur, slot.sharpness);
    }
    slot.setRayKind(kIndirectRay);
    slot.material = nullptr;
    return true;
}

void Solver::passThrough(SampleSlot& slot)
{
    TraceRayHit& rh = slot.ray;
    const Instance* instance = slot.instance;
    math::Vec3f n(0, 0, 1);
    // A hit a clip plane cut away has no primitive to ask: the ray goes on
    // along its own direction.
    if (rh.hit.geometryId != kInvalidGeometryId && rh.hit.primitiveId == kInvalidGeometryId)
        n = -math::normalize(rayDirection(rh.ray));
    else if (instance != nullptr && instance->intersector != nullptr)
        instance->intersector->hitNormalAndUvs(n, nullptr, rh, *instance, false);
    const float t = rh.ray.farDistance;
    const math::Vec3f p = rayOrigin(rh.ray) + rayDirection(rh.ray) * t;
    const math::Vec3f o = p - n * rayOffset(p, t);
    rh.ray.originX = o.x;
    rh.ray.originY = o.y;
    rh.ray.originZ = o.z;
    rh.ray.nearDistance = kSmallestNormal;
    if (slot.media.scatters()) {
        const float remaining = slot.freeFlight >= 0.0f ? t - slot.freeFlight : t + slot.freeFlight;
        slot.freeFlight = std::min(remaining, -kSmallestNormal);
        rh.ray.farDistance = -slot.freeFlight;
    } else {
        rh.ray.farDistance = 1e24f;
    }
    rh.ray.flags = 0;
    rh.ray.mask = 1;
    rh.hit.primitiveId = rh.hit.geometryId = rh.hit.instanceId = kInvalidGeometryId;
}

// Three passes over the batch: the first decides each hit's fate and
// collects the hits that get shaded; the second computes their hit frames,
// those on plain meshes together across vector lanes; the third shades them.
// Every path's ending and every queue entry happens in the third pass, in the
// batch's order, so the paths meet the film and the queues as they would one
// by one.
bool Solver::runMaterialSample(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(hitQueue, draining);
    if (n == 0)
        return false;
    // Indexed through a pointer, a slot's address is computed once a hit;
    // indexed through the block, again in every branch that touches it.
    SampleSlot* const slots = b.slots;
    // A hit's fate after the first pass: a queue, with the path ended first
    // (kEnd), or still to shade (kShade).
    constexpr u8 kEnd = 0x80;
    constexpr u8 kShade = 0x40;
    // What the first pass leaves the third, one entry a hit. Its local point
    // is written for the shaded hits that read it only: clearing the whole
    // batch's up front costs more than the hits that use it.
    struct BatchHit {
        BatchHit() {}
        ShadingRecord* record; // a shaded hit's, found once in the first pass
        union {
            math::Vec3f localPoint;
        };
        u16 slot;
        u8 fate;
        bool oldMaterial;
        bool front;
    };
    BatchHit hits[kBatchSize];
    MeshHitJob jobs[kBatchSize];
    MeshHitJob* nextJob = jobs;
    // Whether a hit's frame is computed across lanes depends only on its
    // instance and material: the batch asks once per pair it meets, keeping
    // the answers by instance index. Only the instances start cleared: a
    // memo's other fields are read once its instance matched.
    constexpr u32 kLaneMeshMemos = 8;
    const Instance* memoInstance[kLaneMeshMemos] = {};
    const Material* memoMaterial[kLaneMeshMemos];
    const Mesh* memoMesh[kLaneMeshMemos];
    // A hit's UVs are read by its material's evaluation and by the surface
    // passes; its local point by the evaluation alone. A context-free
    // material evaluates nothing, so lane hits on one skip both.
    const bool passesReadUvs = !passSet.surfacePasses.empty();
    // Asked through the view, the instance table would be fetched again after
    // every store to a slot: the compiler cannot tell the two apart.
    const u64 instanceCount = view.instanceCount();
    const Instance* const* instances = instanceCount != 0 ? view.instances->data() : nullptr;
    worker.counters[statHits] += n;
    for (u32 i = 0; i < n; ++i) {
        const u32 s = b.entry(hitQueue, i);
        BatchHit& h = hits[i];
        h.slot = u16(s);
        SampleSlot& slot = slots[s];
        TraceRayHit& rh = slot.ray;

        if (rh.hit.geometryId == kInvalidGeometryId) {
            // A scattering point inside a medium.
            if (!scatterInMedium(slot))
                h.fate = kEnd | freeQueue;
            else
                h.fate = u8(slot.media.subsurface() ? continueQueue : lightSampleQueue);
            continue;
        }

        const Instance* hitInstance = rh.hit.instanceId < instanceCount ? instances[rh.hit.instanceId] : nullptr;
        if (hitInstance == nullptr || hitInstance->intersector == nullptr) {
            h.fate = kEnd | freeQueue;
            continue;
        }
        h.oldMaterial = slot.material != nullptr;
        const Material* material = slot.material;
        if (rh.hit.primitiveId != kInvalidGeometryId) {
            material = hitInstance->materialOf(rh.hit.primitiveId);
            slot.lightPair = slot.random.randomFloat2();
        }
        slot.instance = hitInstance;
        slot.segmentLength += rh.ray.farDistance;

        bool through = (hitInstance->flags & kVisibilityFlags[slot.rayKind()]) == 0 ||
                       rh.hit.primitiveId == kInvalidGeometryId;
        // The camera sees a shadow catcher as the scene's shadow material:
        // lit only for the shadow passes, and passed through in the beauty.
        if (!through && slot.rayKind() == kCameraRay && (hitInstance->flags & RenderFlag::captureShadows) != 0 &&
            view.shadowMaterial != nullptr)
            material = view.shadowMaterial;
        i32 uvEntry = -1;
        if (!through && !slot.media.plainOutsideHit(hitInstance, material)) {
            // Copies for the call to change: a variable whose address a call
            // takes lives in memory all through the loop.
            const Material* surfaceMaterial = material;
            i32 surfaceUvEntry = -1;
            through = !slot.media.onSurfaceHit(hitInstance, surfaceMaterial, surfaceUvEntry,
                                               math::Vec2f(rh.hit.u, rh.hit.v), i32(rh.hit.primitiveId));
            material = surfaceMaterial;
            uvEntry = surfaceUvEntry;
        }
        slot.material = material;
        slot.uvEntry = uvEntry;
        if (through) {
            if (++slot.passThroughs > kMaxPassThroughs) {
                // Stacked coincident surfaces: the path ends rather than
                // holding the worker.
                h.fate = kEnd | freeQueue;
                continue;
            }
            passThrough(slot);
            h.fate = traceQueue;
            continue;
        }
        if (material == nullptr) {
            h.fate = kEnd | freeQueue;
            continue;
        }

        h.fate = kShade;
        ShadingRecord& record = worker.record(s);
        h.record = &record;
        const u32 memo = rh.hit.instanceId & (kLaneMeshMemos - 1);
        if (memoInstance[memo] != hitInstance || memoMaterial[memo] != material) {
            memoInstance[memo] = hitInstance;
            memoMaterial[memo] = material;
            memoMesh[memo] = laneMesh(hitInstance->intersector, *hitInstance, material);
        }
        if (const Mesh* mesh = memoMesh[memo]) {
            const bool evaluated = material->contextFree == 0;
            math::Vec2f* uvs = evaluated || passesReadUvs ? slot.uvs : nullptr;
            *nextJob++ = MeshHitJob{mesh, hitInstance, &rh, material, &slot.hit, uvs,
                                    evaluated ? &h.localPoint : nullptr, &record.frame, &h.front};
        } else {
            // The lanes write the local point of every hit that reads it; an
            // intersector of another kind may leave it be.
            h.localPoint = math::Vec3f(0.0f, 0.0f, 0.0f);
            h.front = hitInstance->intersector->hitDetails(h.localPoint, slot.hit, record.frame, slot.uvs, rh,
                                                           *hitInstance, material);
        }
    }
    hitDetailsLanes(jobs, u32(nextJob - jobs));

    for (u32 i = 0; i < n; ++i) {
        const BatchHit& h = hits[i];
        const u32 s = h.slot;
        SampleSlot& slot = slots[s];
        if (h.fate != kShade) {
            if ((h.fate & kEnd) != 0)
                finishSample(worker, slot);
            b.append(h.fate & ~kEnd, s);
            continue;
        }
        const Instance* hitInstance = slot.instance;
        const Material* material = slot.material;
        const i32 uvEntry = slot.uvEntry;
        ShadingRecord& record = *h.record;
        if (uvEntry >= 0 && uvEntry < i32(kMediumEntries)) {
            const MediumEntry& entry = slot.media.entries[uvEntry];
            if (entry.instance != nullptr && entry.instance->intersector != nullptr)
                entry.instance->intersector->hitUvChannels(slot.uvs, slot.hit.geometricNormal, entry.entryUv,
                                                           u32(entry.entryPrim));
        }
        // A material that evaluates nothing never reads the shading point.
        if (material->contextFree == 0)
            slot.evalContext->setShadingPoint(hitInstance, slot.uvs, h.localPoint.data(), record.frame,
                                              hitInstance->intersector->bounds);
        slot.sideSelector = 0;

        slot.depth = u8(slot.depth + (slot.sharpness != -1.0f ? 1 : 0));
        const float oldSharp = slot.pathSharpness;
        if (slot.depth > 2) {
            slot.pathSharpness = combineRoughness(oldSharp, slot.sharpness);
            if (slot.sharpness >= 0.0f) {
                float blur = 1.0f - slot.sharpness;
                const float f = (std::fabs(oldSharp) - 0.73f) * 3.7037039f;
                if (f > 0.0f)
                    blur = std::min(blur, 1.0f - std::min(f, 1.0f) * causticSharpness);
                slot.causticBlur = std::max(slot.causticBlur, blur);
            }
        }
        const float sharpFactor =
            std::clamp((std::fabs(slot.pathSharpness) - kGlossySharpness) * 1.8867923f, 0.0f, 1.0f);
        record.context = slot.evalContext;
        record.instance = hitInstance;
        record.wavelengths = slot.wavelengths;
        record.pathSmoothness = slot.causticBlur;
        record.detailWeight = sharpFactor;
        record.recordFlags = (h.front ? u32(kRecordHitDetails) : 0u) |
                             (std::fabs(oldSharp) >= kGlossySharpness ? u32(kRecordSolverPath) : 0u);

        const bool emitter = (material->flags & kMaterialEmitter) != 0;
        if (emitter && slot.media.subsurface()) {
            finishSample(worker, slot);
            b.append(freeQueue, s);
            continue;
        }
        if (slot.media.attenuates() && !attenuateSegment(slot, h.oldMaterial)) {
            finishSample(worker, slot);
            b.append(freeQueue, s);
            continue;
        }
        if (sharpFactor > 0.0f && material->bevelSamples != 0) {
            slot.bevelNormalSum = slot.bevelPlaneSum = math::Vec3f(0, 0, 0);
            slot.probesLeft = slot.probeCount = material->bevelSamples;
            slot.planeHits = 0;
            b.append(bevelQueue, s);
        } else {
            b.append(shadeQueue, s);
        }
    }
    b.consume(hitQueue, n);
    return true;
}

bool Solver::runBevel(Thread& worker, bool draining)
{
    SampleBlock& b = *worker.block;
    const u32 n = b.batch(bevelQueue, draining);
    if (n == 0)
        return false;
    u16 slots[kBatchSize];
    TraceRayHit probes[kBatchSize];
    for (u32 i = 0; i < n; ++i) {
        slots[i] = b.entry(bevelQueue, i);
        SampleSlot& slot = b.slots[slots[i]];
        const float d = slot.material->bevelRadius;
        const math::Vec4f xi = slot.random.randomFloat4();
        const float phi = 6.2831855f * xi.x;
        const float r = 2.0f * d * std::sqrt((1.0f - xi.y) * xi.y);
        const math::Vec3f P = slot.hit.point;
        const math::Vec3f S = P + math::Vec3f(r * std::cos(phi), r * std::sin(phi), (1.0f - 2.0f * xi.y) * d);
        const math::Vec3f a = unitOrAxis(P - S);
        const ShadingFrame axis = ShadingFrame::fromNormal(a);
        // Concentric mapping of (xi.z, xi.w) onto the unit disk.
        const float sx = 2.0f * xi.z - 1.0f, sy = 2.0f * xi.w - 1.0f;
        float u = 0.0f, v = 0.0f;
        if (sx != 0.0f || sy != 0.0f) {
            float radius, theta;
            if (std::fabs(sx) > std::fabs(sy)) {
                radius = sx;
                theta = 0.7853982f * (sy / sx);
            } else {
                radius = sy;
                theta = 1.5707964f - 0.7853982f * (sx / sy);
            }
            u = radius * std::cos(theta);
            v = radius * std::sin(theta);
        }
        const math::Vec3f target = P + (axis.tangent * u + axis.bitangent * v) * d;
        const math::Vec3f dir = target - S;
        TraceRayHit& probe = probes[i];
        probe.ray.originX = S.x;
        probe.ray.originY = S.y;
        probe.ray.originZ = S.z;
        probe.ray.nearDistance = kSmallestNormal;
        probe.ray.directionX = dir.x;
        probe.ray.directionY = dir.y;
        probe.ray.directionZ = dir.z;
        probe.ray.time = 1.0f;
        probe.ray.farDistance = 2.0f;
        probe.ray.mask = 1;
        probe.ray.flags = 0;
        probe.hit.geometryId = probe.hit.primitiveId = probe.hit.instanceId = kInvalidGeometryId;
    }
    b.consume(bevelQueue, n);
    world->intersectRays(IntersectArguments{}, probes, n);
    worker.counters[statRays] += n;
    for (u32 i = 0; i < n; ++i) {
        const u32 s = slots[i];
        SampleSlot& slot = b.slots[s];
        const TraceRayHit& probe = probes[i];
        const float d = slot.material->bevelRadius;
        const math::Vec3f P = slot.hit.point;
        const math::Vec3f nrm = slot.hit.geometricNormal;
        const math::Vec3f origin = rayOrigin(probe.ray);
        const math::Vec3f dir = rayDirection(probe.ray);
        const math::Vec3f rayDir = rayDirection(slot.ray.ray);
        if (probe.hit.geometryId == kInvalidGeometryId) {
            const float dn = math::dot(dir, nrm);
            if (dn != 0.0f) {
                const float t = math::dot(P - origin, nrm) / dn;
                const math::Vec3f q = origin + dir * t - P;
                if (t > 0.0f && math::dot(q, q) < d * d && math::dot(dir, rayDir) > 0.0f) {
                    slot.bevelPlaneSum += unitOrAxis(q);
                    ++slot.planeHits;
                }
            }
        } else if (probe.hit.instanceId < view.instanceCount()) {
            const Instance* other = view.instanceOf(probe.hit.instanceId);
            const math::Vec3f h = origin + dir * probe.ray.farDistance;
            const math::Vec3f hp = h - P;
            const bool sameObjectOk = slot.material->bevelSelfOnly == 0 || other == slot.instance;
            const Material* otherMaterial = other != nullptr ? other->materialOf(probe.hit.primitiveId) : nullptr;
            if (other != nullptr && other->intersector != nullptr && sameObjectOk && otherMaterial != nullptr &&
                otherMaterial->bevelSamples != 0 && math::dot(hp, hp) < d * d) {
                math::Vec3f m;
                other->intersector->hitNormal(m, probe, *other);
                if (math::dot(m, nrm) > -0.75f) {
                    const math::Vec3f view = -rayDir;
                    if (math::dot(view, m) < 1e-6f) {
                        const float vn = math::dot(view, nrm);
                        const float den = vn - math::dot(view, m);
                        const float wgt = std::fabs(den) < 1e-9f ? 0.0f : vn / den;
                        math::Vec3f bent = unitOrAxis(nrm * (1.0f - wgt) + m * wgt);
                        bent = rotateAxisAngle(bent, unitOrAxis(math::cross(view, bent)), 0.0017453293f);
                        m = bent;
                    }
                    const float q = math::dot(hp, hp) / (d * d);
                    const float q2 = q * q;
                    slot.bevelNormalSum += m * (1.0f - q2 * q2);
                }
            }
        }
        if (--slot.probesLeft > 0) {
            b.append(bevelQueue, s);
            continue;
        }
        const math::Vec3f sum = slot.bevelNormalSum;
        if (math::dot(sum, sum) > 1e-9f) {
            math::Vec3f N = sum / math::length(sum);
            if (slot.planeHits > 0)
                N = unitOrAxis(N + unitOrAxis(slot.bevelPlaneSum) * (float(slot.planeHits) / float(slot.probeCount)));
            if (math::dot(N, nrm) >= 1e-6f) {
                ShadingRecord& record = worker.record(s);
                record.frame = ShadingFrame::fromNormalTangent(N, record.frame.tangent);
                slot.evalContext->setShadingFrame(record.frame);
            }
        }
        b.append(shadeQueue, s);
    }
    return true;
}

} // namespace ox::tovra::orvane::cpu
