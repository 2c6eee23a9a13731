#include "engine/tiki/tiki_light_path.h"

#include <algorithm>
#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/lights/emitter.h"
#include "engine/materials/material.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_segment.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

namespace {

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(double(v.x), double(v.y), double(v.z));
}

float largestLane(const float* lanes)
{
    float m = lanes[0];
    for (int k = 1; k < 8; ++k)
        m = std::max(m, lanes[k]);
    return m;
}

// A branching vertex below eight open ones has no record to save the inside
// list in, so it follows one lobe: chosen uniformly among the usable ones,
// its pdf divided and its value multiplied by their number, which keeps the
// vertex's expected contribution. False when no lobe is usable.
bool keepOneLobe(TikiLobeList& lobes, RandomManager& sampler)
{
    u32 usable = 0;
    for (u32 i = 0; i < lobes.count; ++i)
        if (lobes.lobes[i].weights[0] >= double(kTikiMinLobeWeight))
            ++usable;
    if (usable == 0)
        return false;
    const u32 chosen = std::min(u32(sampler.sampleDouble() * double(usable)), usable - 1);
    u32 seen = 0;
    for (u32 i = 0; i < lobes.count; ++i) {
        TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue;
        if (seen++ != chosen) {
            lobe.weights[0] = 0.0;
            continue;
        }
        lobe.weights[0] /= double(usable);
        for (float& t : lobe.throughput)
            t *= float(usable);
    }
    return true;
}

// The light's material when it blends its light by the lobe's specularity.
const Emitter* blendingEmitter(const TikiVertex& origin)
{
    if (origin.kind != TikiVertexKind::Emitter || origin.material == nullptr ||
        (origin.material->flags & kMaterialEmitter) == 0)
        return nullptr;
    const Emitter* emitter = static_cast<const Emitter*>(origin.material);
    return (emitter->emitterFlags & kSplitDiffuseSpecular) != 0 ? emitter : nullptr;
}

void storePhoton(TikiCameraPathContext& context, const TikiVertex& vertex, TikiCaustics caustics)
{
    if (caustics == TikiCaustics::None || u32(context.lastPhotonDepth) <= vertex.depth ||
        !(vertex.specularity >= kTikiPhotonChainSpecularity) ||
        !(tikiMaterialSpecularity(vertex.material) <= kTikiPhotonMaterialSpecularity))
        return;
    bool carries = false;
    for (float w : vertex.weights)
        carries = carries || std::fabs(w) > kTikiPhotonMinLane;
    if (!carries)
        return;
    context.lastPhotonDepth = u8(std::min<u32>(vertex.depth, kTikiNoPhotonDepth));
    // A context without a worker (a path-step test) keeps no photons.
    if (context.thread != nullptr && context.wavelengths != nullptr)
        context.thread->photons.append(makeTikiPhoton(vertex, *context.wavelengths));
}

// A medium event: one phase-function lobe; no photon, no bounce limit.
void scatterInMedium(TikiCameraPathContext& context, TikiVertex& vertex, const math::Vec2d& pair,
                     const TikiLightLobeSource& source)
{
    if (i32(vertex.depth) + 1 >= context.maxPathDepth)
        return;
    RandomManager& sampler = *context.sampler;
    const float g = vertex.phase;
    const float s = std::fabs(g);
    TikiBounceCounters counters{vertex.diffuseBounces, vertex.specularBounces};
    countBounce(counters, s);
    // The state that reached the vertex: its medium's coefficients.
    const TikiPathState& arriving = context.lightState;
    const float* extinction = arriving.mediumLanes[0];
    const float* scattering = arriving.mediumLanes[1];
    TikiLobeEntry lobe;
    const double pdf = sampleSchlickPhase(lobe.direction, vertex.incoming, g, pair);
    if (!(pdf > 0.0))
        return;
    lobe.weights[0] = lobe.weights[1] = pdf;
    for (int k = 0; k < 8; ++k)
        lobe.throughput[k] = lobe.companion[k] = scattering != nullptr ? scattering[k] : 0.0f;
    lobe.specularity = s;
    lobe.lane = kTikiAllLanes;
    lobe.medium = arriving.medium;
    float q = 1.0f;
    if (arriving.mediumType == 1 && extinction != nullptr && scattering != nullptr) {
        float m = 0.0f;
        for (int k = 0; k < 8; ++k)
            m = std::max(m, extinction[k] > 1e-24f ? scattering[k] / extinction[k] : 0.0f);
        if (m < 1.0f) {
            if (sampler.sampleDouble() >= double(m))
                return;
            q = m;
        }
    }
    const TikiCausticTrack track = vertex.causticTrack;
    nextPathState(context.lightState, vertex, counters, nullptr, lobe, 1.0, q, &sampler);
    // The track goes on through the event like through any other lobe;
    // a fresh state would take it back to the light.
    context.lightState.causticTrack = track;
    context.lightState.causticTrack.advance(s, vertex.distance);
    traceLightPath(context, vertex, false, source);
}

} // namespace

TikiPhoton makeTikiPhoton(const TikiVertex& vertex, const WavelengthSet& set)
{
    TikiPhoton p;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    for (int k = 0; k < 8; ++k) {
        x += vertex.weights[k] * set.cmfX[k];
        y += vertex.weights[k] * set.cmfY[k];
        z += vertex.weights[k] * set.cmfZ[k];
    }
    p.xyz = math::Vec3f(x, y, z);
    p.direction = math::Vec3f(float(-vertex.incoming.x), float(-vertex.incoming.y), float(-vertex.incoming.z));
    p.facingNormal = vertex.facingNormal;
    p.surfaceNormal = vertex.normal;
    p.position = math::Vec3f(float(vertex.position.x), float(vertex.position.y), float(vertex.position.z));
    return p;
}

void traceLightPath(TikiCameraPathContext& context, TikiVertex& previous, bool first)
{
    traceLightPath(context, previous, first, TikiLightLobeSource{});
}

void traceLightPath(TikiCameraPathContext& context, TikiVertex& previous, bool /*first*/,
                    const TikiLightLobeSource& source)
{
    if (context.lightPath == nullptr || context.sampler == nullptr || context.scene == nullptr ||
        context.wavelengths == nullptr)
        return;
    TikiPath& path = *context.lightPath;
    RandomManager& sampler = *context.sampler;
    // The segment starts at the previous vertex itself: the lights a light
    // path starts at emit from the point they sampled, and the distance to it
    // is the one the new vertex's pdf needs.
    TikiSegmentArgs args;
    args.path = &path;
    args.from = &previous;
    args.sampler = &sampler;
    args.wavelengths = context.wavelengths;
    args.scene = context.scene;
    args.state = &context.lightState;
    TikiVertex* v = traceLightSegment(args);
    if (v == nullptr)
        return;
    // The vertex keeps the track of the state that reached it.
    v->causticTrack = context.lightState.causticTrack;

    // The first vertex after the light takes the sampler's third light pair.
    const math::Vec2d pair = v->depth == 2 && context.tikiSampler != nullptr ? context.tikiSampler->lightPairs[2]
                                                                             : sampler.sampleDouble2();
    if (v->kind == TikiVertexKind::Medium) {
        scatterInMedium(context, *v, pair, source);
        return;
    }
    if (v->kind != TikiVertexKind::Surface)
        return;

    v->guidingBlock = nullptr;
    TikiGuiding* guiding = context.kernel != nullptr ? context.kernel->guiding : nullptr;
    if (context.dlGuiding && previous.kind == TikiVertexKind::Emitter && context.camera != nullptr &&
        guiding != nullptr) {
        math::Vec2f raster;
        double distance = 0.0;
        if (context.camera->project(raster, distance, v->position) && raster.x >= 0.0f && raster.y >= 0.0f)
            v->guidingBlock = guiding->blockAt(u32(raster.x), u32(raster.y));
    }

    TikiLobeList lobes;
    if (source.sample != nullptr) {
        source.sample(context, *v, lobes, pair, source.user);
    } else {
        const TikiBsdfRecord* record = tikiBsdf(*v);
        sampleLightLobes(*v, lobes, sampler, record != nullptr ? record->opacity : 1.0f, &pair);
    }
    const u32 n = lobes.count;
    bool branched = false;
    if (n >= 2) {
        branched = path.pushBranch();
        if (!branched && !keepOneLobe(lobes, sampler))
            return;
    }

    const Emitter* blend = blendingEmitter(previous);
    const TikiCaustics caustics = context.kernel != nullptr ? context.kernel->caustics : TikiCaustics::All;
    const TikiBounceCounters arrived{v->diffuseBounces, v->specularBounces};
    for (u32 i = 0; i < n; ++i) {
        TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue;
        if (lobe.specularity != -1.0f) {
            if (i32(v->depth) + 1 >= context.maxPathDepth)
                continue;
            storePhoton(context, *v, caustics);
        }
        // Each lobe counts from the counters that reached the vertex.
        TikiBounceCounters counters = arrived;
        countBounce(counters, lobe.specularity);
        double u = sampler.sampleDouble();
        // Past the bounce limits the vertex ends: none of its later lobes goes on.
        if (!softBounceLimit(u, counters, context.bouncesDiffuse, context.bouncesSpecular))
            break;
        const float t = tikiCombineSpecularity(v->specularity, lobe.specularity);
        const float q = survivalProbabilityLight(v->depth, t, largestLane(lobe.throughput));
        if (!(u < double(q)))
            continue;
        const TikiInterface* crossed = nullptr;
        if (lobe.interface != nullptr) {
            const u32 hitId = v->material != nullptr && v->material->index >= 0 ? u32(v->material->index) : kTikiNone;
            crossed = insideListCross(path.inside, context.scene->materials(), context.scene->materialCount(),
                                      v->material, v->interface, lobe.interface, v->insideIndex, hitId, v->instance);
        }
        if (blend != nullptr && lobe.specularity != -1.0f) {
            const float k = tikiSpecularChance(lobe.specularity);
            const float f = (1.0f - k) * blend->diffuseWeight + k * blend->specularWeight;
            for (float& value : lobe.throughput)
                value *= f;
        }
        nextPathState(context.lightState, *v, counters, crossed, lobe,
                      std::fabs(math::dot(lobe.direction, widen(v->normal))), q, nullptr);
        context.lightState.causticTrack = v->causticTrack;
        context.lightState.causticTrack.advance(lobe.specularity, v->distance);
        traceLightPath(context, *v, false, source);
        if (branched)
            path.restoreBranch();
    }
    if (branched)
        path.popBranch();
}

} // namespace ox::tovra
