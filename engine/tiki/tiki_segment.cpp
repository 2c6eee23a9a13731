/*
 * Steps a light or camera path from one vertex to the next inside a shared tree of pooled
 * vertices. traceLightSegment drives a light segment: it builds the ray, intersects the scene,
 * samples a free flight if the medium scatters, and then makes either a medium vertex or a surface
 * vertex. Both kinds copy the arriving state first, then compute throughput and path pdf, and
 * finally take over the path's chain of unfinished vertices. Failure travels through
 * TikiSegmentArgs: a null return with stop set ends the path, while a null return without it means
 * an interface was crossed and the search goes on. emitFromLight starts a light path, and
 * sampleLightLobes turns a finished surface vertex into candidates for the next segment.
 */
#include "engine/tiki/tiki_segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"
#include "engine/lights/emitter.h"
#include "engine/materials/material.h"
#include "engine/materials/medium_record.h"
#include "engine/sampling/random_manager.h"
#include "engine/scene/engine_scene.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_ray_offset.h"

namespace ox::tovra {

namespace {

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(double(v.x), double(v.y), double(v.z));
}

math::Vec3f narrow(const math::Vec3d& v)
{
    return math::Vec3f(float(v.x), float(v.y), float(v.z));
}

// The vector l is given in the frame's own axes, with z along the normal, so (0, 0, 1) maps to
// f.normal.
math::Vec3d toWorld(const ShadingFrame& f, const math::Vec3d& l)
{
    return widen(f.tangent) * l.x + widen(f.bitangent) * l.y + widen(f.normal) * l.z;
}

float laneSum(const float* lanes)
{
    float s = 0.0f;
    for (int k = 0; k < 8; ++k)
        s += lanes[k];
    return s;
}

// The direction pdf a new vertex's segment contributes and the vertex whose
// path pdf it continues: a pass-through state continues the segment that
// reached the pass-through vertex.
void pdfSource(const TikiPathState& state, const TikiVertex& from, double& directionPdf, const TikiVertex*& owner)
{
    if (state.passThrough != nullptr) {
        const TikiVertex* p = static_cast<const TikiVertex*>(state.passThrough);
        directionPdf = p->directionPdf;
        // A pass-through vertex got its own directionPdf and pdfOwner from this same function, so
        // several pass-throughs in a row still resolve to the last vertex that really scattered.
        owner = p->pdfOwner != nullptr ? p->pdfOwner : p->parent;
    } else {
        directionPdf = state.pdfFactors[0];
        owner = state.vertex != nullptr ? state.vertex : &from;
    }
}

// The product is kept in extended range because multiplying one factor per segment would soon
// leave the range of a double. A null owner leaves the factor standing alone.
ExtendedDouble pathPdfOf(double factor, const TikiVertex* owner)
{
    ExtendedDouble pdf(factor);
    if (owner != nullptr)
        pdf.multiply(owner->pathPdf);
    return pdf;
}

// Step 1 of every member: the arriving state into the vertex.
void copyStateIntoVertex(TikiVertex& vertex, const TikiVertex& from, const TikiPathState& state)
{
    vertex.incoming = state.direction;
    vertex.interface = state.interface;
    vertex.medium = state.medium;
    // The surface set-up reads vertex.material as the material the path travels in and then
    // overwrites it, so this copy has to happen before setupLightSurfaceVertex runs.
    vertex.material = state.material;
    vertex.diffuseBounces = state.diffuseBounces;
    vertex.specularBounces = state.specularBounces;
    vertex.lobeSpecularity = state.lobeSpecularity;
    vertex.arrivingFlags = state.flags;
    vertex.parent = const_cast<TikiVertex*>(&from);
    // A vertex reached straight from the path's origin has no earlier lobe to combine with, so it
    // restarts at -1.
    vertex.specularity = from.depth == 1 ? -1.0f : tikiCombineSpecularity(from.specularity, state.lobeSpecularity);
    // The weights look past pass-throughs: a pass-through state hands on
    // what reached the vertex it passed.
    const TikiVertex* through = static_cast<const TikiVertex*>(state.passThrough);
    if (through != nullptr) {
        vertex.arrivingCosine = through->arrivingCosine;
        vertex.reversePdf = through->reversePdf;
        for (int k = 0; k < 8; ++k)
            vertex.reverseValue[k] = through->reverseValue[k];
        vertex.arrivingSpecularity = through->arrivingSpecularity;
        vertex.causticTrack = through->causticTrack;
    } else {
        vertex.arrivingCosine = state.directionWeight;
        vertex.reversePdf = state.pdfFactors[1];
        for (int k = 0; k < 8; ++k)
            vertex.reverseValue[k] = state.companion[k];
        vertex.arrivingSpecularity = state.lobeSpecularity;
        vertex.causticTrack = state.causticTrack;
    }
    // Lane pointer 0 is extinction and 1 is scattering. A medium that only absorbs leaves both
    // arriving pointers null, although its extinction still dims the segment in
    // segmentTransmittance.
    const bool scatters = state.mediumLanes[1] != nullptr;
    vertex.arrivingExtinction = scatters ? state.mediumLanes[0] : nullptr;
    vertex.arrivingScattering = scatters ? state.mediumLanes[1] : nullptr;
}

// Moves the whole chain of crossed interfaces from the path to the vertex that ends the segment,
// leaving the path with an empty chain for the next one.
void linkUnfinished(TikiPath& path, TikiVertex& vertex)
{
    vertex.unfinished = path.unfinished;
    path.unfinished = nullptr;
}

// Places a vertex where the free flight ended. The throughput is divided by u, the density of
// stopping at that distance, and the same u enters the path pdf, so the two must change together.
TikiVertex* makeMediumVertex(TikiSegmentArgs& args, const TikiFreeFlight& flight)
{
    TikiPath& path = *args.path;
    TikiVertex& from = *args.from;
    const TikiPathState& state = *args.state;
    TikiVertex* v = allocateVertex(path, from, state, false);
    if (v == nullptr) {
        args.stop = true;
        return nullptr;
    }
    copyStateIntoVertex(*v, from, state);
    v->kind = TikiVertexKind::Medium;
    const double d = flight.distance;
    v->position = args.ray.origin + args.ray.direction * d;
    v->distance = d;
    v->inverseDistance2 = 1.0 / (d * d);
    // Replaces the material copied from the state: a scattering event in the medium crosses no
    // surface, so the previous vertex's material carries on.
    v->material = from.material;
    v->insideIndex = kTikiNone;
    v->eventMedium = state.medium;
    v->phase = state.medium != nullptr ? state.medium->anisotropy : 0.0f;
    v->flags = 0;
    const float* ext = state.mediumLanes[0];
    float t[8];
    double u = 0.0;
    for (int k = 0; k < 8; ++k) {
        t[k] = ext != nullptr ? std::exp(-ext[k] * float(d)) : 1.0f;
        const double e = ext != nullptr ? double(ext[k]) : 0.0;
        // This is the density of stopping at d averaged over the lanes, using the weights the lane
        // was picked with, or one eighth each when no lane was picked.
        u += flight.channelWeights ? double(flight.weights[k]) * e * t[k] : 0.125 * e * t[k];
    }
    // Written as a negated comparison so that a NaN density is rejected too, before anything is
    // divided by it.
    if (!(u > 1e-24)) {
        // No density to have stopped here: a degenerate medium.
        removeVertex(path, *v);
        args.stop = true;
        return nullptr;
    }
    // With extinction 0.5 in every lane and d = 2, t is 0.368 and u is 0.184, so t / u gives 2,
    // the reciprocal of the extinction. The scattering coefficient is not multiplied in here.
    for (int k = 0; k < 8; ++k)
        v->weights[k] = float(double(state.throughput[k]) * from.weights[k] * t[k] / u);
    double directionPdf = 0.0;
    const TikiVertex* owner = nullptr;
    pdfSource(state, from, directionPdf, owner);
    v->directionPdf = directionPdf;
    v->pdfOwner = owner;
    // A point in a medium has no surface to tilt, so the inverse squared distance alone converts
    // the direction pdf; finishSurfaceVertex multiplies in a cosine as well.
    v->pathPdf = pathPdfOf(v->inverseDistance2 * u * directionPdf, owner);
    linkUnfinished(path, *v);
    return v;
}

} // namespace

bool TikiScene::environment(Lanes8&, u32, const WavelengthSet&, const math::Vec3d&, const math::Vec2f&) const
{
    return false;
}

// ---- the engine's world ----

TikiWorldScene::TikiWorldScene(const EngineScene& scene)
    : TikiWorldScene(scene.world, scene.instances.data(), scene.instances.size(),
                     scene.groundInstance(), scene.worldData.radius)
{
}

bool TikiWorldScene::intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool) const
{
    const SceneIntersector& world = world_;
    if (!world.committed())
        return false;
    RayHit hit;
    // The search limit goes in through hit.t and the ids start out invalid, so an id that is still
    // invalid afterwards means a miss.
    hit.t = tfar;
    hit.primId = kInvalidGeometryId;
    hit.instanceIndex = kInvalidGeometryId;
    world.intersect(hit, Ray{ray.origin, ray.direction}, float(tnear), false);
    if (hit.primId == kInvalidGeometryId || hit.instanceIndex >= instanceCount_ || instances_ == nullptr)
        return false;
    const Instance* instance = instances_[hit.instanceIndex];
    if (instance == nullptr)
        return false;
    // Resetting the record leaves interface and uvChannels null, since nothing below fills them
    // in.
    out = TikiSceneHit{};
    out.distance = hit.t;
    out.instance = instance;
    out.material = instance->materialOf(hit.primId);
    out.primitive = hit.primId;
    out.uv = math::Vec2f(hit.u, hit.v);
    out.instanceFlags = instance->flags;
    out.ground = ground_ != nullptr && instance == ground_;
    out.lightAtInfinity = instance->lightEntry != nullptr && instance->lightEntry->distant != 0;
    // The surface's own world normals: geometric as reported, the shading
    // normal for the frame.
    math::Vec3f geometric = hit.ng;
    math::Vec3f shading = hit.ng;
    // The ground plane skips this call and keeps the intersector's normal for both vectors.
    if (!out.ground && instance->intersector != nullptr)
        instance->intersector->shadingNormal(shading, geometric, Ray{ray.origin, ray.direction}, hit,
                                             instance->inverseXform);
    const float g = std::sqrt(math::dot(geometric, geometric));
    const float s = std::sqrt(math::dot(shading, shading));
    // Zero-length normals cannot be normalised: the geometric one falls back to +z and the shading
    // one to the geometric one, so both leave here with a usable direction.
    out.normal = g > 0.0f ? geometric * (1.0f / g) : math::Vec3f(0.0f, 0.0f, 1.0f);
    out.shadingNormal = s > 0.0f ? shading * (1.0f / s) : out.normal;
    return true;
}

// ---- segment rays ----

void lightSegmentRay(const TikiVertex& vertex, TikiRay& ray, const TikiPathState& state, const math::Vec3d* origin)
{
    math::Vec3d p = origin != nullptr ? *origin : vertex.position;
    if (vertex.kind == TikiVertexKind::Emitter || vertex.kind == TikiVertexKind::Surface) {
        math::Vec3f n = vertex.facingNormal;
        // The offset must go to the side the ray leaves on, or the ray would start behind its own
        // surface and hit it at once. With normal (0, 0, 1) and a direction of z = -0.5 the normal
        // turns to (0, 0, -1) and the origin moves down. Medium vertices lie on no surface and are
        // not moved.
        if (math::dot(state.direction, widen(n)) < 0.0)
            n = n * -1.0f;
        p = offsetRayOrigin(p, n);
    }
    ray.origin = p;
    ray.direction = state.direction;
}

void cameraSegmentRay(const TikiVertex& vertex, TikiRay& ray, const TikiPathState& state)
{
    if (vertex.depth == 1) {
        ray.origin = vertex.position;
        ray.direction = state.direction;
        return;
    }
    lightSegmentRay(vertex, ray, state, nullptr);
}

// ---- free flights ----

TikiFreeFlight sampleFreeFlight(const TikiPathState& state, const float* from, RandomManager& random, bool surface,
                                double hitDistance)
{
    TikiFreeFlight f;
    const float* ext = state.mediumLanes[0];
    const float* sca = state.mediumLanes[1];
    // Without both extinction and scattering the default flight goes back: inMedium false, no lane
    // chosen and no random number drawn.
    if (ext == nullptr || sca == nullptr)
        return f;
    if (state.mediumType == 1) {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k) {
            const float albedo = ext[k] <= 1e-24f ? 0.0f : sca[k] / ext[k];
            // Lanes are weighted by what the path carries times the albedo, so a lane that only
            // absorbs is not picked to place a scattering event unless the sum is so small that
            // the even split below takes over.
            f.weights[k] = state.throughput[k] * from[k] * albedo;
            sum += double(f.weights[k]);
        }
        for (int k = 0; k < 8; ++k)
            f.weights[k] = sum <= 1e-16 ? 0.125f : float(double(f.weights[k]) / sum);
        f.channelWeights = true;
        const double u1 = random.randomDouble();
        // Starts at the last lane because rounding can leave the running sum just below a draw
        // close to 1. With eight equal weights and u1 = 0.3 the sums run 0.125, 0.25, 0.375, which
        // picks lane 2.
        u32 channel = 7;
        double running = 0.0;
        for (u32 k = 0; k < 8; ++k) {
            running += double(f.weights[k]);
            if (running > u1) {
                channel = k;
                break;
            }
        }
        f.channel = channel;
        const double u2 = random.randomDouble();
        // Inverts the exponential distribution. Taking 1 - u2 turns a draw of 0 into distance 0
        // instead of the logarithm of zero.
        f.distance = -std::log(1.0 - u2) / double(ext[channel]);
        // With no surface ahead the limit is the largest double, so any finite flight ends inside
        // the medium.
        const double limit = surface ? hitDistance : kTikiNoSurface;
        f.inMedium = f.distance < limit;
        return f;
    }
    if (!surface)
        return f; // a grey medium samples no flight towards the sky
    double mean = 0.0;
    for (int k = 0; k < 8; ++k)
        mean += double(ext[k]);
    mean *= 0.125;
    const double u = random.randomDouble();
    // For a mean extinction of 0.5 and u = 0.5 the flight is 0.693 / 0.5, about 1.39. The floor
    // keeps the distance above zero, because makeMediumVertex divides by its square.
    f.distance = std::max(-std::log(1.0 - u) / mean, kTikiMinGreyFlight);
    f.inMedium = f.distance < hitDistance;
    return f;
}

void segmentTransmittance(float out[8], const TikiPathState& state, double d, bool fromMediumVertex)
{
    const float* ext = state.mediumLanes[0];
    if (ext == nullptr) {
        for (int k = 0; k < 8; ++k)
            out[k] = 1.0f;
        return;
    }
    double length = d;
    // The replacement meets the true length at the threshold, so there is no visible jump: d =
    // 0.0015 gives about 0.0015, while d = 0.001 is stretched to about 0.0013.
    if (state.mediumLanes[1] != nullptr && !fromMediumVertex && state.mediumType == 1 && d < kTikiShortSegment)
        length = 0.0146036 * double(std::pow(float(d), 0.35f));
    for (int k = 0; k < 8; ++k)
        out[k] = float(std::exp(-double(ext[k]) * length));
}

// ---- the vertex array ----

TikiVertex* allocateVertex(TikiPath& path, TikiVertex& from, const TikiPathState& state, bool provisional)
{
    // A full array, or a vertex with no room for another child, ends the
    // branch: the last slot is never reused while its parent still points at it.
    if (path.full() || from.childCount >= kTikiMaxChildren)
        return nullptr;
    // Read before newVertex advances the pool, so that the index stored in the parent's child list
    // names the slot being handed out.
    const u32 index = path.poolTop;
    TikiVertex* v = path.newVertex();
    if (v == nullptr)
        return nullptr;
    from.children[from.childCount++] = index;
    v->childCount = 0;
    v->parent = &from;
    // A specularity of exactly -1 marks a pass-through, which does not count as a bounce: below a
    // vertex of depth 3 the new one has depth 3 after a pass-through and 4 otherwise.
    v->depth = from.depth + (state.lobeSpecularity == -1.0f ? 0u : 1u);
    // The kind is only a placeholder until the set-up decides; Provisional also tells
    // setupLightSurfaceVertex that the segment began at an explicitly given origin.
    v->kind = provisional ? TikiVertexKind::Provisional : TikiVertexKind::Unusable;
    return v;
}

void removeVertex(TikiPath& path, TikiVertex& vertex)
{
    // Lowering the count is enough, as the next allocateVertex writes over the freed entry. This
    // holds only when the vertex is its parent's newest child.
    if (vertex.parent != nullptr && vertex.parent->childCount > 0)
        --vertex.parent->childCount;
    // The slot returns to the pool only from the top; a vertex with others allocated after it
    // keeps its slot, so their indices stay valid.
    if (path.poolTop > 0 && &path.vertices[path.poolTop - 1] == &vertex) {
        --path.poolTop;
        --path.vertexCount;
    }
}

// ---- vertex creation ----

TikiVertex* finishSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiFreeFlight* flight)
{
    TikiPath& path = *args.path;
    const TikiVertex& from = *args.from;
    const TikiPathState& state = *args.state;
    const double cosine = std::fabs(math::dot(widen(vertex.normal), state.direction));
    // At grazing incidence the cosine would drive the path pdf towards zero, so the vertex is
    // dropped instead.
    if (cosine < 1e-6) {
        removeVertex(path, vertex);
        args.stop = true;
        return nullptr;
    }
    const double d = vertex.distance;
    float t[8];
    // Passing true turns off the short-segment rule, so that h below is measured over the true
    // length.
    segmentTransmittance(t, state, d, true);
    double h = 0.0;
    if (state.mediumLanes[1] != nullptr) {
        // h is the chance that the flight got this far, averaged with the weights that chose its
        // lane. With two lanes at weight 0.5 and transmittances 0.8 and 0.2, h is 0.5 and the
        // lanes end up scaled by 1.6 and 0.4.
        if (flight != nullptr && flight->channelWeights) {
            for (int k = 0; k < 8; ++k)
                h += double(flight->weights[k]) * t[k];
            if (h < 1e-16) {
                removeVertex(path, vertex);
                args.stop = true;
                return nullptr;
            }
        } else {
            for (int k = 0; k < 8; ++k)
                h += 0.125 * t[k];
        }
        // The probability h of passing stays that of the true length; only
        // the transmittance of a very short chromatic segment is replaced.
        segmentTransmittance(t, state, d, from.kind == TikiVertexKind::Medium);
    }
    double directionPdf = 0.0;
    const TikiVertex* owner = nullptr;
    pdfSource(state, from, directionPdf, owner);
    double factor = directionPdf;
    // In a scattering medium, reaching the surface was a random outcome, so h divides the
    // throughput and multiplies the pdf. Without scattering lanes h is still 0 and the
    // transmittance applies as plain attenuation.
    if (h != 0.0) {
        for (int k = 0; k < 8; ++k)
            vertex.weights[k] = float(double(from.weights[k]) * state.throughput[k] * t[k] / h);
        factor = directionPdf * h;
    } else {
        const bool extinction = state.mediumLanes[0] != nullptr;
        for (int k = 0; k < 8; ++k)
            vertex.weights[k] = from.weights[k] * state.throughput[k] * (extinction ? t[k] : 1.0f);
    }
    vertex.directionPdf = directionPdf;
    vertex.pdfOwner = owner;
    // The cosine over the squared distance converts the pdf from solid angle at the previous
    // vertex to area at this one.
    vertex.pathPdf = pathPdfOf(factor * cosine * vertex.inverseDistance2, owner);
    linkUnfinished(path, vertex);
    return &vertex;
}

TikiVertex* createLightSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiSceneHit* hit,
                                     const TikiFreeFlight* flight)
{
    TikiPath& path = *args.path;
    const TikiVertex& from = *args.from;
    const TikiVertexKind provisional = vertex.kind;
    copyStateIntoVertex(vertex, from, *args.state);
    vertex.kind = provisional;
    if (!setupLightSurfaceVertex(vertex, path, *args.sampler, *args.wavelengths, *args.scene, hit, args.ray)) {
        if (vertex.kind == TikiVertexKind::IgnoredInterface) {
            // Crossed without scattering: it stays, off the tree, on the
            // chain of unfinished vertices; the segment goes on.
            if (vertex.parent != nullptr && vertex.parent->childCount > 0)
                --vertex.parent->childCount;
            vertex.unfinished = path.unfinished;
            path.unfinished = &vertex;
            return nullptr;
        }
        removeVertex(path, vertex);
        args.stop = true;
        return nullptr;
    }
    // A path that has just left an emitter must not end on an instance standing for a light at
    // infinity.
    const Material* source = from.material;
    if (source != nullptr && (source->flags & kMaterialEmitter) != 0 && hit != nullptr && hit->lightAtInfinity) {
        removeVertex(path, vertex);
        args.stop = true;
        return nullptr;
    }
    return finishSurfaceVertex(args, vertex, flight);
}

TikiVertex* createLightMediumVertex(TikiSegmentArgs& args, const TikiFreeFlight& flight)
{
    return makeMediumVertex(args, flight);
}

// Adds a BSDF record to the shared medium vertex, so that the next camera step can read the
// wavelengths and the running diffuseness from it as it would at a surface.
TikiVertex* createCameraMediumVertex(TikiSegmentArgs& args, const TikiFreeFlight& flight)
{
    TikiVertex* v = makeMediumVertex(args, flight);
    if (v == nullptr)
        return nullptr;
    void* block = args.path->scratch(kTikiMediumRecordBytes);
    if (block == nullptr) {
        removeVertex(*args.path, *v);
        args.stop = true;
        return nullptr;
    }
    std::memset(block, 0, kTikiMediumRecordBytes);
    // The record is built in place inside the scratch block, so kTikiMediumRecordBytes must stay
    // at least as large as TikiBsdfRecord.
    TikiBsdfRecord* record = new (block) TikiBsdfRecord();
    record->wavelengths = args.wavelengths;
    const TikiBsdfRecord* previous = tikiBsdf(*args.from);
    if (args.mis != 0) {
        // A negative specularity marks a pass-through and counts as fully specular, adding no
        // diffuseness. Otherwise the running maximum is kept: 0.3 so far and a lobe of specularity
        // 0.4 give 0.6.
        const float s = args.state->lobeSpecularity < 0.0f ? 1.0f : args.state->lobeSpecularity;
        record->diffuseness = std::max(previous != nullptr ? previous->diffuseness : 0.0f, 1.0f - s);
    }
    v->bsdf = record;
    return v;
}

// Returns null in two ways: skip set means the caller may carry on past this hit, stop set means
// the path is over. An ignored interface is kept on the unfinished chain, while an invisible hit
// gives its vertex back.
TikiVertex* createCameraSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiSceneHit* hit, bool& skip)
{
    TikiPath& path = *args.path;
    const TikiVertex& from = *args.from;
    skip = false;
    copyStateIntoVertex(vertex, from, *args.state);
    if (!setupHitVertex(vertex, path, *args.sampler, *args.wavelengths, *args.scene, args.ray, hit, args.mis)) {
        switch (vertex.kind) {
        case TikiVertexKind::IgnoredInterface:
            if (vertex.parent != nullptr && vertex.parent->childCount > 0)
                --vertex.parent->childCount;
            vertex.unfinished = path.unfinished;
            path.unfinished = &vertex;
            skip = true;
            return nullptr;
        case TikiVertexKind::Unusable:
            removeVertex(path, vertex);
            args.stop = true;
            return nullptr;
        case TikiVertexKind::Invisible:
            removeVertex(path, vertex);
            skip = true;
            return nullptr;
        default:
            break; // an emitter or the environment: finished as a surface vertex
        }
    }
    // No flight is passed on, so in a scattering medium the chance of passing is the plain mean of
    // the eight transmittances.
    return finishSurfaceVertex(args, vertex, nullptr);
}

TikiVertex* traceLightSegment(TikiSegmentArgs& args, const math::Vec3d* origin)
{
    args.stop = false;
    lightSegmentRay(*args.from, args.ray, *args.state, origin);
    double start = 0.0;
    for (;;) {
        // Each round ends in a vertex, in a stop or at an ignored interface. Only a real hit can
        // be ignored, so a ray that meets nothing always leaves the loop and hit.distance is valid
        // below.
        TikiSceneHit hit;
        const bool found = args.scene->intersect(hit, args.ray, start, kTikiFarHit, false);
        TikiFreeFlight flight;
        if (args.state->mediumLanes[1] != nullptr) {
            flight = sampleFreeFlight(*args.state, args.from->weights, *args.sampler, found, hit.distance);
            if (flight.inMedium)
                return createLightMediumVertex(args, flight);
        }
        TikiVertex* v = allocateVertex(*args.path, *args.from, *args.state, origin != nullptr);
        if (v == nullptr) {
            args.stop = true;
            return nullptr;
        }
        TikiVertex* made = createLightSurfaceVertex(args, *v, found ? &hit : nullptr, &flight);
        if (made != nullptr || args.stop)
            return made;
        // The ray keeps its origin and only its near limit moves up, so distances at later hits
        // still measure the whole segment from the starting vertex.
        start = hit.distance;
    }
}

// ---- light paths ----

bool emitFromLight(TikiVertex& vertex, TikiPathState& state, const WavelengthSet& set, const TikiLightPoint& point,
                   double selectionPdf, double u0, double u1, double guidePdf)
{
    vertex.kind = TikiVertexKind::Emitter;
    vertex.position = point.position;
    vertex.depth = 1;
    vertex.specularity = -1.0f;
    // The floor keeps the divisions by the area pdf finite for a point that reports none.
    const double areaPdf = point.areaPdf > 1e-24 ? point.areaPdf : 1e-24;
    vertex.pathPdf = ExtendedDouble(areaPdf);
    vertex.instance = point.instance;
    vertex.material = point.emitter;
    vertex.hit.primitive = point.primitive;
    vertex.hit.uv = point.uv;
    vertex.normal = point.normal;
    vertex.facingNormal = point.normal;
    if (point.light != nullptr && point.light->distant != 0)
        vertex.lightFlags |= kTikiLightAtInfinity;
    // The vertex is already partly filled when this returns false, so callers must go by the
    // return value. The negated comparisons also turn away NaN pdfs.
    if (point.emitter == nullptr || !(selectionPdf > 0.0) || !(guidePdf > 0.0))
        return false;
    const ShadingFrame frame = ShadingFrame::fromNormal(point.normal);
    Lanes8 sampled{};
    math::Vec3d origin;
    math::Vec3d direction;
    const double directionPdf = point.emitter->sampleDirection(sampled, origin, point.position, direction, frame, u0, u1);
    if (!(directionPdf >= 1e-6))
        return false;
    EmissionPoint at;
    at.instance = point.instance;
    at.position = point.position;
    at.normal = point.normal;
    at.uv = point.uv;
    at.primitive = point.primitive;
    Lanes8 emission{};
    point.emitter->emissionAtSample(emission, set, at, narrow(direction), nullptr);
    for (int k = 0; k < 8; ++k)
        vertex.weights[k] = float(double(emission[k]) / areaPdf);
    TikiLobeEntry lobe;
    // A guided sample's direction has the emitter's pdf times the guide's.
    lobe.weights[0] = selectionPdf * directionPdf * guidePdf;
    lobe.weights[1] = 1.0;
    for (int k = 0; k < 8; ++k) {
        // The selection pdf is missing from the vertex's pathPdf, which holds the area pdf alone,
        // and travels in the lobe instead. With selection 0.25, direction 0.5 and guide 2,
        // weights[0] is 0.25 and the sampled lanes are divided by 0.5; the direction pdf is not
        // divided out here.
        lobe.throughput[k] = float(double(sampled[k]) / (selectionPdf * guidePdf));
        lobe.companion[k] = lobe.throughput[k];
    }
    lobe.direction = direction;
    lobe.specularity = 0.0f; // the engine's emitters emit diffusely or as a cone: no sharper class
    lobe.lane = kTikiAllLanes;
    nextPathState(state, vertex, TikiBounceCounters{}, nullptr, lobe, math::dot(widen(point.normal), direction), 1.0f,
                  nullptr);
    return true;
}

// One scratch block holds the record, then the material's shading state and, when leaving, the
// inside index. The caller must already have set the vertex's position, incoming direction,
// medium, facing normal and front flag, since all of them are read here.
bool prepareVertexBsdf(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                       const TikiSceneHit& hit, const Material* arrivingIn)
{
    const Material* material = vertex.material;
    if (material == nullptr)
        return false;
    // Rounds up to a multiple of 32 so that the shading state starts on such an offset: 100 bytes
    // would become 128, and 160 would stay 160.
    const u64 head = (sizeof(TikiBsdfRecord) + 31) & ~u64(31);
    // The size never drops below a ShadingRecord, even when the material states none (all ones) or
    // a smaller one, so the object built there fits.
    const u64 size = material->stateSize != ~u32(0) && material->stateSize > sizeof(ShadingRecord)
                         ? material->stateSize
                         : sizeof(ShadingRecord);
    // A path leaving the material through its back keeps the index of the
    // inside behind the shading state: the material's lobes hold on to it.
    const bool leaving = arrivingIn != nullptr && arrivingIn == material && (vertex.flags & kTikiVertexFront) == 0;
    const u64 tail = (size + 31) & ~u64(31);
    const u64 bytes = leaving ? head + tail + sizeof(Lanes8) : head + size;
    unsigned char* block = static_cast<unsigned char*>(path.scratch(bytes));
    if (block == nullptr)
        return false;
    std::memset(block, 0, bytes);
    TikiBsdfRecord* record = new (block) TikiBsdfRecord();
    ShadingRecord* shading = new (block + head) ShadingRecord();
    record->shading = shading;
    record->wavelengths = &set;
    vertex.bsdf = record;
    // The shading normal is turned to the facing normal's side before the frame is built;
    // otherwise a hit from behind would shade in a frame pointing away from the path.
    const ShadingFrame frame = ShadingFrame::fromNormal(record->normal = [&] {
        math::Vec3f n = hit.shadingNormal;
        if (math::dot(n, vertex.facingNormal) < 0.0f)
            n = n * -1.0f;
        return n;
    }());
    if (vertex.context != nullptr) {
        const float position[3] = {float(vertex.position.x), float(vertex.position.y), float(vertex.position.z)};
        vertex.context->setShadingPoint(hit.instance, hit.uvChannels, position, frame, nullptr);
    }
    shading->frame = frame;
    shading->context = vertex.context;
    shading->instance = hit.instance;
    shading->wavelengths = &set;
    Material* m = const_cast<Material*>(material);
    const math::Vec3f wo = narrow(vertex.incoming) * -1.0f;
    // Refracting and metal kinds read the index on the path's side: the
    // medium's it travels in, else vacuum; the far side is the material's.
    // A path inside the material it meets (it refracted in, or was reflected
    // within) is on the material's side, with the world beyond: without that
    // its way out would bend as a way in.
    static const Lanes8 vacuum = Lanes8::splat(1.0f);
    const Lanes8* near = vertex.medium != nullptr ? &vertex.medium->index : &vacuum;
    const Lanes8* far = nullptr;
    if (leaving) {
        MediumRecord inside;
        m->fillMediumRecord(&inside, vertex.context, &set);
        // Only a material that names its inside has an index to leave from.
        if (inside.kind != 0) {
            // The index is copied into the scratch block because the local record dies with this
            // scope while the shading keeps the pointer. far must take the old near before near is
            // replaced.
            Lanes8* index = new (block + head + tail) Lanes8(inside.index);
            far = near;
            near = index;
        }
    }
    if (!m->beginShading(*shading, &sampler, wo, vertex.facingNormal, near, far, i32(path.heroLane), 0))
        return false;
    // The per-sample set-up takes a sample object (the layered walk draws its
    // interface choices through it), never the vertex.
    BsdfSampleD walk;
    const math::Vec2d pair = sampler.randomDouble2();
    walk.random[0] = pair.x;
    walk.random[1] = pair.y;
    walk.randomManager = &sampler;
    m->setupSampleD(&walk, *shading, 0.0);
    record->opacity = shading->coverage;
    return true;
}

bool setupLightSurfaceVertex(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                             const TikiScene& scene, const TikiSceneHit* hit, const TikiRay& ray)
{
    // Read before the kind is reset to Unusable, which makes every early return below a rejection
    // unless a branch says otherwise.
    const bool provisional = vertex.kind == TikiVertexKind::Provisional;
    vertex.flags = 0;
    vertex.kind = TikiVertexKind::Unusable;
    if (hit == nullptr)
        return false;
    vertex.position = ray.origin + ray.direction * hit->distance;
    vertex.hit.primitive = hit->primitive;
    vertex.hit.uv = hit->uv;
    // The instance must carry bits 0x100 and 0x20 and lack 0x80 to receive a light path: flags of
    // 0x120 pass, 0x1a0 do not.
    if ((hit->instanceFlags & 0x100u) == 0)
        return false;
    if ((hit->instanceFlags & 0x80u) != 0 || (hit->instanceFlags & 0x20u) == 0)
        return false;
    if (hit->ground || hit->material == nullptr || (hit->material->flags & kMaterialEmitter) != 0)
        return false;
    const Material* hitMaterial = hit->material;
    const u32 hitIndex = hitMaterial->index >= 0 ? u32(hitMaterial->index) : kTikiNone;
    // Saved before the pick replaces vertex.material, because prepareVertexBsdf compares the two
    // to tell whether the path is leaving.
    const Material* arrivingIn = vertex.material; // the material the path travels in
    const TikiInsidePick pick = insideListPick(path.inside, hitIndex, hitMaterial, hitMaterial, vertex.material);
    if (pick.ignored) {
        vertex.kind = TikiVertexKind::IgnoredInterface;
        return false;
    }
    vertex.insideIndex = pick.index;
    vertex.material = pick.material != nullptr ? pick.material : hitMaterial;
    vertex.instance = hit->instance;
    vertex.interface = hit->interface;
    vertex.kind = TikiVertexKind::Surface;
    vertex.normal = hit->normal;
    const bool front = math::dot(widen(hit->normal), ray.direction) < 0.0;
    vertex.facingNormal = front ? hit->normal : hit->normal * -1.0f;
    if (front)
        vertex.flags |= kTikiVertexFront;
    double d = hit->distance;
    const TikiVertex* previous = vertex.parent;
    // For the first segment from a light at infinity the scene's radius stands in for the
    // distance, which then feeds the transmittance and the inverse square. The vertex position
    // remains the real hit point.
    if (provisional && previous != nullptr && (previous->lightFlags & kTikiLightAtInfinity) != 0)
        d = scene.boundingRadius();
    // Guards the division below, and also rejects the case above for a scene that leaves
    // boundingRadius at its default of 0.
    if (d < 1e-24) {
        vertex.kind = TikiVertexKind::Unusable;
        return false;
    }
    vertex.distance = d;
    vertex.inverseDistance2 = 1.0 / (d * d);
    return prepareVertexBsdf(vertex, path, sampler, set, *hit, arrivingIn);
}

void sampleLightLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler, float a,
                      const math::Vec2d* pair)
{
    // With probability 1 - a the path goes straight on. For a = 0.3 a draw of 0.6 passes with
    // weight 0.7, and the throughput stays 1 because the chance and its density cancel. At a = 1
    // no number is drawn.
    if (a < 1.0f && sampler.randomDouble() >= double(a)) {
        TikiLobeEntry lobe;
        lobe.weights[0] = lobe.weights[1] = double(1.0f - a);
        for (int k = 0; k < 8; ++k)
            lobe.throughput[k] = lobe.companion[k] = 1.0f;
        lobe.direction = vertex.incoming;
        lobe.specularity = -1.0f;
        lobes.append(lobe);
        return;
    }
    // Lobes already in the list belong to earlier calls and must not be corrected or scaled again.
    const u32 first = lobes.count;
    sampleMaterialLobes(vertex, lobes, sampler, pair != nullptr ? *pair : sampler.randomDouble2());
    const math::Vec3d n = widen(vertex.facingNormal);
    const math::Vec3d wi = vertex.incoming * -1.0; // back along the arriving ray
    for (u32 i = first; i < lobes.count; ++i) {
        TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < 1e-6)
            continue;
        if (lobe.specularity == -1.0f) {
            lobe.direction = vertex.incoming;
            continue;
        }
        const ShadingFrame frame = lobe.record != nullptr ? lobe.record->frame : ShadingFrame{};
        const math::Vec3d w = toWorld(frame, lobe.direction);
        // The cosine is taken against the geometric side and negated for transmission, so a lobe
        // whose world direction ends up on the wrong side of the surface is discarded. Its zero
        // weight marks it dead, but it stays in the list.
        double c = math::dot(n, w);
        if (lobe.transmission != 0)
            c = -c;
        if (c < 1e-6) {
            lobe.weights[0] = 0.0;
            continue;
        }
        // Light paths carry importance the other way: the adjoint of the
        // shading normal's correction.
        const math::Vec3d ln = widen(frame.normal);
        // The factor is 1 when shading and geometric normals agree. With 0.6 for the shading
        // normal against wi, c = 0.8, 0.5 for the shading normal against w and 0.8 for n against
        // wi, it is 0.48 / 0.4 = 1.2. The clamp bounds spikes near grazing angles.
        const double denominator = std::fabs(math::dot(ln, w)) * std::fabs(math::dot(n, wi));
        const double k =
            denominator < 1e-6 ? 64.0 : std::clamp(std::fabs(math::dot(ln, wi)) * c / denominator, 1.0 / 64.0, 64.0);
        for (int j = 0; j < 8; ++j) {
            lobe.throughput[j] = float(lobe.throughput[j] * k);
            lobe.companion[j] = float(lobe.companion[j] * k);
        }
        if (laneSum(lobe.throughput) < 1e-6f || laneSum(lobe.companion) < 1e-6f) {
            lobe.weights[0] = 0.0;
            continue;
        }
        lobe.direction = w;
        // Only the pdfs take the scattering probability; in the throughput it cancels against the
        // chance of having reached this branch.
        lobe.weights[0] *= double(a);
        lobe.weights[1] *= double(a);
    }
}

} // namespace ox::tovra
