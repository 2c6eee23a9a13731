/*
 * Estimates the light that three kinds of connection carry: a camera vertex to a light sample, a
 * light vertex to the lens, and a camera vertex to a light vertex. Each estimator checks the depth
 * rules, sets up the connection, evaluates its lobes, sums the weighted lobe products and only
 * then traces the shadow segment, whose transmittance scales the result. The connection and the
 * shadow output belong to the worker's thread record, so one connection must be finished before
 * the next is set up. Light samples and vertex connections return eight lane values for the camera
 * path, while lens connections write straight into the render state. TikiEngineMisQueries answers
 * the density questions the weights ask, and its densities must match the ones the samplers use.
 */
#include "engine/tiki/tiki_estimators.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/shading_frame.h"
#include "engine/lights/emitter.h"
#include "engine/materials/material.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_caustics.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_steps.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

namespace {

// Lobes below this density are skipped before any weight is computed for them; a lobe whose weight
// comes out below kMinWeight is dropped as well.
constexpr double kMinLobePdf = 1e-6;
constexpr float kMinWeight = 1e-9f;

math::Vec3d wide(const math::Vec3f& v) { return math::Vec3d(double(v.x), double(v.y), double(v.z)); }
math::Vec3f slim(const math::Vec3d& v) { return math::Vec3f(float(v.x), float(v.y), float(v.z)); }

// The flag is tested before the cast, so a material that is not an emitter gives null instead of a
// wrongly typed pointer.
const Emitter* emitterOf(const Material* material)
{
    return material != nullptr && (material->flags & kMaterialEmitter) != 0 ? static_cast<const Emitter*>(material)
                                                                           : nullptr;
}

const Emitter* emitterOf(const LightRecord* light)
{
    return light != nullptr ? emitterOf(light->emitter) : nullptr;
}

bool isLens(const TikiVertex* v) { return v != nullptr && v->kind == TikiVertexKind::Camera; }

// The light path's origin below a light vertex.
const TikiVertex* lightOrigin(const TikiVertex& v)
{
    const TikiVertex* p = &v;
    while (p->parent != nullptr)
        p = p->parent;
    return p;
}

const Emitter* lightPathEmitter(const TikiVertex& lightVertex)
{
    // Null when the material at the light path's root is not an emitter; callers then leave out
    // the emitter's blend and spectrum factors.
    return emitterOf(lightOrigin(lightVertex)->material);
}

double emitterArea(const TikiVertex& onLight) { return Emitter::instanceArea(onLight.instance); }

// A stand-in for the state that reached a vertex: what a shadow segment from
// it needs (its material, interface and medium).
TikiPathState stateAt(const TikiVertex& v)
{
    TikiPathState s;
    s.material = v.material;
    s.interface = v.interface;
    s.medium = v.medium;
    // The state's vertex pointer is mutable, so the const has to be cast away. The state refers to
    // v and must not outlive it.
    s.vertex = const_cast<TikiVertex*>(&v);
    return s;
}

// The shading-normal correction of a light-side lobe.
double shadingNormalFactor(const TikiLobe& lobe, const TikiVertex& v, const math::Vec3d& connectionDirection,
                           double farCosine)
{
    // The lobe's own normal is used when it has a shading record, else the vertex's facing normal.
    const math::Vec3d n = lobe.component != nullptr ? wide(lobe.component->frame.normal) : wide(v.facingNormal);
    const math::Vec3d wIn = v.incoming;
    // The ratio is |n.in| * |far cosine| over |n.out| * |normal.in|. With 0.9, 0.5, 0.6 and 0.5 it
    // is 0.45 / 0.30 = 1.5. When n equals the vertex normal and the far cosine is taken against
    // it, the terms cancel to 1.
    const double numerator = std::fabs(math::dot(n, wIn)) * std::fabs(farCosine);
    const double denominator = std::fabs(math::dot(n, connectionDirection)) * std::fabs(math::dot(wide(v.normal), wIn));
    // At grazing angles the ratio would blow up or divide by zero, so the upper limit of the clamp
    // is returned directly.
    if (denominator < 1e-6)
        return 64.0;
    return std::clamp(numerator / denominator, 1.0 / 64.0, 64.0);
}

} // namespace

// Gives the factor by which guiding changes the emitter's direction density. The direction is
// mapped back to the 2D sample that would produce it, and the guide's density is read there. The
// neutral 1 comes back without guiding, for a light without an index or a guide, and for a
// direction that has no such sample.
double tikiEmissionGuideDensity(const TikiGuiding* guiding, const LightRecord* light, const Emitter& emitter,
                                const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame)
{
    if (guiding == nullptr || light == nullptr || light->index == ~u32(0) || guiding->guideIndexOf(light->index) < 0)
        return 1.0;
    math::Vec2d sample;
    return emitter.directionSampleOf(sample, local, point, frame) ? guiding->sampleDensity(light->index, sample) : 1.0;
}

// The threshold tests the emitter's own density before guiding: a direction the emitter hardly
// samples gets 0 however strongly the guide favours it.
double tikiGuidedEmissionPdf(double emitterPdf, double guideDensity)
{
    return emitterPdf >= double(kTikiMinLobeWeight) ? emitterPdf * guideDensity : 0.0;
}

namespace {

TikiGuideCounters* guideCounters(TikiCameraPathContext& context)
{
    return context.thread != nullptr ? &context.thread->guideCounters : nullptr;
}

// `largest` is a technique weight, not an amount of light. Nothing is recorded while the worker's
// guideIndex is -1 or when no weight was positive.
void recordContribution(TikiCameraPathContext& context, float largest)
{
    TikiGuideCounters* counters = guideCounters(context);
    if (counters != nullptr && counters->guideIndex != -1 && largest > 0.0f)
        counters->raiseContribution(largest);
}

// Callers reach this only after their shadow segment came out clear, or when none had to be
// traced, so a blocked connection does not lower the recorded depth.
void lowerDepth(TikiCameraPathContext& context, u32 depth)
{
    TikiGuideCounters* counters = guideCounters(context);
    if (context.kernel != nullptr && context.kernel->rrGuiding && counters != nullptr)
        counters->lowerPathDepth(i32(depth));
}

// The fallback is the caller's local record, so the reference must not outlive the call. The
// worker's record is reused, and the next set-up overwrites it.
TikiConnection& connectionOf(TikiCameraPathContext& context, TikiConnection& fallback)
{
    return context.thread != nullptr ? context.thread->connection : fallback;
}

} // namespace

// ---- shared pieces ----

bool tikiLightSampleAllowed(const TikiKernelSettings& settings, u32 cameraDepth)
{
    // With uniqueUnion set, just one pair of depths contributes, and a light sample counts as
    // light depth 1. With depthImportanceContribution 3 and depthRadianceContribution 1, light
    // samples are taken at camera depth 3 and nowhere else.
    return !settings.uniqueUnion ||
           (i32(cameraDepth) == settings.depthImportanceContribution && settings.depthRadianceContribution == 1);
}

bool tikiLensAllowed(const TikiKernelSettings& settings, u32 lightDepth)
{
    // The mirror case of a light sample: the lens counts as camera depth 1, and the light vertex
    // must sit at the chosen light depth.
    return !settings.uniqueUnion ||
           (settings.depthImportanceContribution == 1 && i32(lightDepth) == settings.depthRadianceContribution);
}

bool tikiConnectionAllowed(const TikiKernelSettings& settings, i32 maxPathDepth, u32 cameraDepth, u32 lightDepth)
{
    // The length limit holds with or without uniqueUnion. With a limit of 6, camera depth 4 and
    // light depth 3 add up to 7 and are refused.
    if (maxPathDepth < i32(cameraDepth + lightDepth))
        return false;
    return !settings.uniqueUnion || (i32(cameraDepth) == settings.depthImportanceContribution &&
                                     i32(lightDepth) == settings.depthRadianceContribution);
}

double tikiSingleLaneScale(const TikiVertex& cameraVertex, const TikiVertex& lightVertex)
{
    // Both arriving states must carry the flag to get the factor of one eighth; a single one
    // leaves the scale at 1.
    return (cameraVertex.arrivingFlags & kTikiStateSingleLane) != 0 &&
                   (lightVertex.arrivingFlags & kTikiStateSingleLane) != 0
               ? 0.125
               : 1.0;
}

double tikiEmitterBlend(const Emitter* emitter, float s)
{
    if (emitter == nullptr || (emitter->emitterFlags & kSplitDiffuseSpecular) == 0)
        return 1.0;
    // Between the two specularity limits the blend grows with the square of the distance from
    // 0.55. At s = 0.65 it is 0.1 * 0.1 * 25 = 0.25, which gives 0.75 of the diffuse weight plus
    // 0.25 of the specular weight.
    double b = 0.0;
    if (s >= kTikiSpecularSpecularity)
        b = 1.0;
    else if (s > kTikiDiffuseSpecularity)
        b = double(s - 0.55f) * double(s - 0.55f) * 25.000006;
    return (1.0 - b) * emitter->diffuseWeight + b * emitter->specularWeight;
}

// Rises from r0 to r1, stays at 1 up to r2 and falls to 0 at r3. For ranges 1, 2, 8 and 10, a
// distance of 1.5 gives 0.5, 5 gives 1 and 9 gives 0.5. An equal pair makes a hard step instead of
// a division by zero.
double tikiRangeFade(double d, double r0, double r1, double r2, double r3)
{
    // Squared comparisons: the signs of the range distances do not matter.
    const double d2 = d * d;
    const double a0 = std::fabs(r0);
    const double a1 = std::fabs(r1);
    const double a2 = std::fabs(r2);
    const double a3 = std::fabs(r3);
    if (d2 < a0 * a0 || d2 > a3 * a3)
        return 0.0;
    if (d2 < a1 * a1)
        return a1 > a0 ? (d - a0) / (a1 - a0) : 1.0;
    if (d2 > a2 * a2)
        return a3 > a2 ? 1.0 - (d - a2) / (a3 - a2) : 1.0;
    return 1.0;
}

// Applies the bounce limits to the whole path a connection would make. It starts from the camera
// side's counters, adds the connecting lobe, then climbs the light path and adds the lobe that
// made each vertex. The result fades with the excess and is 0 once the excess reaches 1.
float connectionBounceWeight(const TikiVertex& vertex, float diffuse, float specular, float specularity,
                             float bouncesDiffuse, float bouncesSpecular)
{
    // Both limits at 1024 stand for no limit, so the walk up the light path is skipped.
    if (bouncesDiffuse == 1024.0f && bouncesSpecular == 1024.0f)
        return 1.0f;
    TikiBounceCounters counters{diffuse, specular};
    countBounce(counters, specularity);
    float x2 = bounceExcess2(counters, bouncesDiffuse, bouncesSpecular);
    const TikiVertex* v = &vertex;
    while (x2 < 1.0f) {
        // The lobe that made v (past pass-throughs) and the vertex it left.
        const float s = v->arrivingSpecularity;
        const TikiVertex* previous = v->pdfOwner != nullptr ? v->pdfOwner : v->parent;
        // The walk stops before counting the lobe of the vertex just after the emitter: leaving
        // the light is not a bounce.
        if (previous == nullptr || previous->kind == TikiVertexKind::Emitter)
            return 1.0f - x2;
        countBounce(counters, s);
        x2 = bounceExcess2(counters, bouncesDiffuse, bouncesSpecular);
        v = previous;
    }
    return 0.0f;
}

// Turns a solid-angle density into one per unit area at the light. A density of 0.5 with a far
// cosine of 0.8 at distance 2 becomes 0.5 * 0.8 / 4 = 0.1. A density already per area is returned
// as it is.
double tikiLightSampleAreaPdf(const LightChoice& sample, double farCosine, double inverseDistance2)
{
    if ((sample.sample.flags & LightSample::kPerArea) != 0)
        return sample.pdf;
    return sample.pdf * std::fabs(farCosine) * inverseDistance2;
}

// Both drawing a light sample and asking for its density build their point here. The two must see
// the same point, or the weights would use a density the sampler did not have.
LightChoicePoint tikiShadingPoint(const TikiVertex& vertex)
{
    LightChoicePoint p;
    const math::Vec3f position = slim(vertex.position);
    p.hit.setOffsetPoints(position, vertex.facingNormal, float(vertex.distance));
    p.hit.geometricNormal = vertex.facingNormal;
    const TikiBsdfRecord* bsdf = tikiBsdf(vertex);
    p.hit.shadingNormal = bsdf != nullptr ? bsdf->normal : vertex.facingNormal;
    p.normal = vertex.facingNormal;
    // A medium event has no surface to limit it, so both side bits are set.
    if (vertex.kind == TikiVertexKind::Medium) {
        p.kind = LightChoicePoint::kVolumePoint;
        p.materialFlags = 0x3;
    } else {
        const u8 sides = vertex.material != nullptr ? vertex.material->lobeSides : 0;
        // Only the two lobe side bits are passed on; the kTikiTransmitConnects bit is masked off.
        // A vertex without a material offers neither side.
        p.materialFlags = u8(sides & 0x3);
    }
    return p;
}

// ---- the weights' queries ----

double TikiEngineMisQueries::lightPdf(const TikiVertex& from, const TikiVertex& onLight, u64 mask, bool flip) const
{
    // A light that light selection can never choose: no light sample makes
    // the path, and the negative answer tells the emitter hit to keep it all.
    if (context_.lights == nullptr || onLight.instance == nullptr || onLight.instance->lightEntry == nullptr)
        return -1.0;
    const LightChoicePoint point = tikiShadingPoint(from);
    LightPdfQuery query;
    query.point = slim(from.position);
    query.normal = from.facingNormal;
    query.primitive = onLight.hit.primitive;
    query.flags = lobeFlags(point, flip);
    const double pdf = ox::tovra::lightPdf(*context_.lights, point, *onLight.instance->lightEntry, mask, flip, query);
    // Zero and negative answers pass through unchanged, so a negative one keeps its special
    // meaning for the caller.
    if ((query.flags & LightSample::kPerArea) != 0 || !(pdf > 0.0))
        return pdf;
    // A solid-angle density, turned into the area measure at the light.
    const math::Vec3d d = onLight.position - from.position;
    // d is not normalised, hence the division by its length for the cosine. A density of 2 seen
    // head-on at distance 2 becomes 2 * 1 / 4 = 0.5. Coincident points give 0 instead of a
    // division by zero.
    const double d2 = math::dot(d, d);
    if (!(d2 > 1e-24))
        return 0.0;
    const double cosine = std::fabs(math::dot(wide(onLight.normal), d)) / std::sqrt(d2);
    return pdf * cosine / d2;
}

bool TikiEngineMisQueries::pointLike(const TikiVertex& onLight) const
{
    return onLight.instance != nullptr && onLight.instance->intersector != nullptr &&
           onLight.instance->intersector->isPointLike();
}

// Must combine the emitter's density and the guide's the way directLighting does for its
// terms.emissionPdf, since both stand for the same act of emitting in that direction.
double TikiEngineMisQueries::emissionPdf(const TikiVertex& onLight, const math::Vec3d& direction) const
{
    const Emitter* emitter = emitterOf(onLight.material);
    if (emitter == nullptr)
        return 0.0;
    const ShadingFrame frame = ShadingFrame::fromNormal(onLight.normal);
    const math::Vec3f local = frame.toLocal(slim(direction));
    const LightRecord* light = onLight.instance != nullptr ? onLight.instance->lightEntry : nullptr;
    const TikiGuiding* guiding = context_.kernel != nullptr ? context_.kernel->guiding : nullptr;
    return tikiGuidedEmissionPdf(emitter->directionPdf(wide(local), onLight.position, frame),
                                 tikiEmissionGuideDensity(guiding, light, *emitter, wide(local), onLight.position,
                                                          frame));
}

// Without an instance or its shape there is nothing to sample by area, so the density is 0.
double TikiEngineMisQueries::emitterAreaPdf(const TikiVertex& onLight) const
{
    if (onLight.instance == nullptr || onLight.instance->intersector == nullptr)
        return 0.0;
    return onLight.instance->intersector->areaPdf(onLight.hit.primitive, *onLight.instance);
}

double TikiEngineMisQueries::cameraPdf(const math::Vec3d& direction) const
{
    const Camera* camera = context_.kernel != nullptr ? context_.kernel->camera : nullptr;
    return camera != nullptr ? camera->directionPdf(nullptr, nullptr, direction) : 0.0;
}

bool TikiEngineMisQueries::randomWalkComponent(const ShadingRecord* component) const
{
    return component != nullptr && component->mediumKind == kMediumRandomWalk;
}

bool TikiEngineMisQueries::turnCarries(const TikiVertex& reached, bool lightSample) const
{
    return tikiTurnCarries(reached, lightSample);
}

// ---- light samples ----

float directLightingAtVertex(float out[8], TikiCameraPathContext& context, TikiVertex& vertex)
{
    // Cleared first, so that each early return leaves defined lanes behind.
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    // No light sample at a medium event: a chromatic medium samples none, and
    // the connection set-up refuses every other one.
    if (vertex.kind == TikiVertexKind::Medium || context.lights == nullptr || context.kernel == nullptr)
        return 0.0f;
    // A vertex whose parent is the lens is lit directly; this choice goes into the mask that
    // limits which lights may be drawn.
    const bool direct = isLens(vertex.parent);
    const u64 mask = tikiBlockMask(vertex, direct);
    LightChoice sample;
    // The random numbers are stored on the vertex, so a second call with the same lights and mask
    // would draw from the same numbers instead of adding an independent sample.
    if (!sampleLight(*context.lights, tikiShadingPoint(vertex), sample, vertex.sample1D, vertex.sample2D.x,
                     vertex.sample2D.y, mask))
        return 0.0f;
    return directLighting(out, context, vertex, sample);
}

// Fills out with the sample's light at the vertex. The return value is not light but the product
// of the two cosines, and 0 when nothing was added. The shadow segment comes after the weights, so
// no ray is spent on a sample that all lobes reject.
float directLighting(float out[8], TikiCameraPathContext& context, TikiVertex& vertex, const LightChoice& sample)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    if (context.kernel == nullptr || context.wavelengths == nullptr)
        return 0.0f;
    const TikiKernelSettings& settings = *context.kernel;
    if (!tikiLightSampleAllowed(settings, vertex.depth))
        return 0.0f;
    TikiConnection own;
    TikiConnection& c = connectionOf(context, own);
    if (!setupLightConnection(c, vertex, sample.sample))
        return 0.0f;
    evaluateCameraSideLobes(c);
    // One lobe with a usable density is enough to go on; without any, the emission and the
    // densities below need not be computed.
    bool any = false;
    for (u32 i = 0; i < c.nearLobes.count; ++i)
        any = any || c.nearLobes.lobes[i].pdf >= kMinLobePdf;
    if (!any)
        return 0.0f;

    // The flag is read from the instance being lit, not from the light. When it is off, the
    // segment is not traced at all, so neither blockers nor media reduce the sample.
    const bool traced = vertex.instance != nullptr && (vertex.instance->flags & RenderFlag::castShadows) != 0;
    const bool atInfinity = vertex.instance != nullptr && vertex.instance->intersector != nullptr &&
                            vertex.instance->intersector->atInfinity;
    const bool twoTechnique = !traced || atInfinity;

    const Emitter* emitter = emitterOf(sample.light);
    // A non-null emitter also proves that sample.light is not null, which the dereferences below
    // rely on.
    if (emitter == nullptr)
        return 0.0f;
    Lanes8 emission{};
    emitter->evalEmission(emission, *context.wavelengths, sample.sample);

    const Instance* lightInstance = static_cast<const Instance*>(sample.sample.instance);
    // The instance the sample names takes precedence; the light record's own instance is the
    // fallback, here and for the shape queries below.
    const double area = Emitter::instanceArea(lightInstance != nullptr ? lightInstance : sample.light->instance);
    // The weights and the estimate take the sample's pdf per unit area; a
    // surface that samples by solid angle (a rectangle near the point) is
    // turned into that measure with the connection's own geometry.
    const double samplePdf = tikiLightSampleAreaPdf(sample, c.farCosine, c.inverseDistance2);
    TikiLightSampleTerms terms;
    terms.pdf = samplePdf;
    const Instance* li = lightInstance != nullptr ? lightInstance : sample.light->instance;
    terms.pointLike = li != nullptr && li->intersector != nullptr && li->intersector->isPointLike();
    terms.areaPdf =
        li != nullptr && li->intersector != nullptr ? li->intersector->areaPdf(sample.sample.primitive, *li) : 0.0;
    {
        const ShadingFrame frame = ShadingFrame::fromNormal(sample.sample.normal);
        // The connection runs from the vertex to the light, so it is negated to get the direction
        // in which the light would have emitted towards the vertex.
        const math::Vec3f local = frame.toLocal(slim(-c.direction));
        terms.emissionPdf = tikiGuidedEmissionPdf(
            emitter->directionPdf(wide(local), wide(sample.sample.position), frame),
            tikiEmissionGuideDensity(settings.guiding, sample.light, *emitter, wide(local),
                                     wide(sample.sample.position), frame));
    }

    const TikiEngineMisQueries queries(context);
    double sum[8] = {};
    bool added = false;
    for (u32 i = 0; i < c.nearLobes.count; ++i) {
        const TikiLobe& lobe = c.nearLobes.lobes[i];
        if (lobe.pdf < kMinLobePdf)
            continue;
        // The counters are copied afresh for each lobe, so one lobe's bounce does not count
        // against the next.
        TikiBounceCounters counters{vertex.diffuseBounces, vertex.specularBounces};
        countBounce(counters, lobe.specularity);
        const float x2 = bounceExcess2(counters, context.bouncesDiffuse, context.bouncesSpecular);
        if (x2 >= 1.0f)
            continue;
        // Lobes near the bounce limit fade out instead of stopping abruptly: an excess of 0.25
        // keeps 0.75 of the lobe.
        double weight = 1.0 - double(x2);
        weight *= tikiEmitterBlend(emitter, lobe.specularity);
        weight *= causticWeightLightSample(settings, vertex, c, lobe.specularity, area);
        const float w = lightSampleWeight(settings, queries, c, i, twoTechnique, emission.data(), terms);
        if (w < kMinWeight)
            continue;
        weight *= double(w);
        for (int k = 0; k < 8; ++k)
            sum[k] += lobe.pdf * weight * double(lobe.value[k]);
        added = true;
    }
    // The positive density is also what makes the division in the scale below valid.
    if (!added || !(samplePdf > 0.0))
        return 0.0f;
    const bool inverse = (emitter->emitterFlags & kSourceSpectrum) != 0 && context.path != nullptr &&
                         context.path->lens != nullptr;
    // Converts the per-area density into the estimate's measure. A far cosine of 0.5 at distance 2
    // with a density of 0.25 gives 0.5 * 0.25 / 0.25 = 0.5.
    const double scale = std::fabs(c.farCosine) * c.inverseDistance2 / samplePdf;
    for (int k = 0; k < 8; ++k) {
        double v = double(vertex.weights[k]) * sum[k] * double(emission[k]) * scale;
        if (inverse)
            v *= double(context.path->lens->inverseCameraWeights[k]);
        out[k] = float(v);
    }

    TikiBlockLights* block = static_cast<TikiBlockLights*>(vertex.guidingBlock);
    const u32 lightIndex = sample.light->index;
    const bool direct = isLens(vertex.parent);
    // The sample is counted before its segment is traced and marked as seen only afterwards, so a
    // blocked sample leaves a count without a mark. An index of all ones has no slot in the block.
    if (block != nullptr && lightIndex != ~u32(0)) {
        if (direct)
            block->countDl(lightIndex);
        else
            block->countDa(lightIndex);
    }
    if (traced) {
        if (settings.shadowScene == nullptr || context.path == nullptr || context.thread == nullptr) {
            // out already holds the unshadowed light here, so it has to be cleared before giving
            // up.
            for (int k = 0; k < 8; ++k)
                out[k] = 0.0f;
            return 0.0f;
        }
        const TikiPathState state = stateAt(vertex);
        if (!traceShadowSegment(c, context.thread->shadow, context.wavelengths, *settings.shadowScene, *context.path,
                                &state)) {
            for (int k = 0; k < 8; ++k)
                out[k] = 0.0f;
            return 0.0f;
        }
        for (int k = 0; k < 8; ++k)
            out[k] *= context.thread->shadow.transmittance[k];
    }
    // Reached by samples whose segment was clear and also by untraced ones, which count as seen.
    if (block != nullptr && lightIndex != ~u32(0)) {
        if (direct)
            block->markDlSeen(lightIndex);
        else
            block->markDaSeen(lightIndex);
    }
    lowerDepth(context, vertex.depth);
    return float(std::fabs(c.nearCosine) * std::fabs(c.farCosine));
}

// ---- the lens ----

void connectToCamera(TikiCameraPathContext& context, TikiVertex& lightVertex, const math::Vec3d& lens)
{
    if (context.kernel == nullptr || context.kernel->camera == nullptr || context.lightPath == nullptr ||
        context.path == nullptr || context.wavelengths == nullptr)
        return;
    const TikiKernelSettings& settings = *context.kernel;
    // Medium events are not connected to the lens, and the flags tested next need an instance.
    if (lightVertex.kind == TikiVertexKind::Medium || lightVertex.instance == nullptr)
        return;
    const u32 flags = lightVertex.instance->flags;
    // The surface must be visible, both in general and to the camera, and must not be a shadow
    // catcher, or it may not appear in the image this way.
    if ((flags & RenderFlag::visible) == 0 || (flags & RenderFlag::captureShadows) != 0 ||
        (flags & RenderFlag::visibleToCamera) == 0)
        return;
    if (!tikiLensAllowed(settings, lightVertex.depth))
        return;

    const TikiVertex* origin = lightOrigin(lightVertex);
    const Emitter* emitter = emitterOf(origin->material);
    double fade = 1.0;
    if (emitter != nullptr && (emitter->emitterFlags & kHasRamp) != 0) {
        // The distance is the straight line from the light path's origin to this vertex, whatever
        // bounces lie between. A vertex outside the range ends the work before any lobe is
        // evaluated.
        const double d = std::sqrt(math::dot(lightVertex.position - origin->position,
                                             lightVertex.position - origin->position));
        fade = tikiRangeFade(d, emitter->rampInStart, emitter->rampInEnd, emitter->rampOutStart, emitter->rampOutEnd);
        if (!(fade > 0.0))
            return;
    }

    TikiConnection own;
    TikiConnection& c = connectionOf(context, own);
    if (!setupCameraConnection(c, *settings.camera, lightVertex, lens))
        return;
    // The lens is the near end of this connection and has no lobes, so the light vertex's lobes
    // are found in farLobes and the direction points from the lens to the vertex.
    evaluateLightSideLobes(c);

    const TikiEngineMisQueries queries(context);
    const TikiVertex& lensVertex = context.path->vertices[0];
    double sum[8] = {};
    bool added = false;
    float largest = 0.0f;
    for (u32 i = 0; i < c.farLobes.count; ++i) {
        const TikiLobe& lobe = c.farLobes.lobes[i];
        if (lobe.pdf < kMinLobePdf)
            continue;
        // The camera side starts with zero bounces, because the light vertex is seen directly from
        // the lens.
        double weight = connectionBounceWeight(lightVertex, 0.0f, 0.0f, lobe.specularity, context.bouncesDiffuse,
                                               context.bouncesSpecular);
        if (!(weight > 0.0))
            continue;
        weight *= causticLobeFilter(settings, lightVertex, lobe.specularity);
        // At depth 2 the vertex is lit straight by the emitter, so its lobe takes the emitter's
        // diffuse or specular weight just as a light sample's lobe does.
        if (lightVertex.depth == 2)
            weight *= tikiEmitterBlend(emitter, lobe.specularity);
        const float w = lightTracingWeight(settings, queries, c, lensVertex, i);
        if (w < kMinWeight)
            continue;
        weight *= double(w) * shadingNormalFactor(lobe, lightVertex, c.direction, c.farCosine);
        largest = std::max(largest, w);
        for (int k = 0; k < 8; ++k)
            sum[k] += lobe.pdf * weight * double(lobe.value[k]);
        added = true;
    }
    if (!added || settings.shadowScene == nullptr || context.thread == nullptr)
        return;
    // The segment starts at the lens, where no surface state exists, so none is passed.
    if (!traceShadowSegment(c, context.thread->shadow, context.wavelengths, *settings.shadowScene, *context.path,
                            nullptr))
        return;

    float importance[8];
    settings.camera->vignetting(importance, c.direction, context.lightPath->heroLane);
    // The lens end has no lobe to carry its cosine, so the near cosine enters here explicitly.
    const double scale = std::fabs(c.nearCosine) * c.inverseDistance2 * double(context.lightPath->laneScale) * fade;
    const bool inverse = emitter != nullptr && (emitter->emitterFlags & kSourceSpectrum) != 0 &&
                         context.path->lens != nullptr;
    double value[8];
    for (int k = 0; k < 8; ++k) {
        value[k] = double(importance[k]) * lensVertex.weights[k] * context.thread->shadow.transmittance[k] *
                   lightVertex.weights[k] * sum[k] * scale;
        if (inverse)
            value[k] *= context.path->lens->inverseCameraWeights[k];
    }
    const WavelengthSet& set = *context.wavelengths;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // The eight lanes are folded into XYZ with the colour matching values of the wavelengths in
    // use, because the render state takes a finished colour.
    for (int k = 0; k < 8; ++k) {
        x += value[k] * set.cmfX[k];
        y += value[k] * set.cmfY[k];
        z += value[k] * set.cmfZ[k];
    }
    // The sample belongs to the pixel the light vertex projects to, so it is added here and not
    // returned to the camera path. Negative positions are refused before the conversion to
    // unsigned. Raster (12.75, 3.25) gives pixel (12, 3) and offset (0.75, 0.25).
    if (settings.state != nullptr && c.raster.x >= 0.0f && c.raster.y >= 0.0f) {
        const math::Vec2u pixel(u32(c.raster.x), u32(c.raster.y));
        const math::Vec2f offset(c.raster.x - float(pixel.x), c.raster.y - float(pixel.y));
        addSample(*settings.state, float(x), float(y), float(z), pixel, offset);
    }
    recordContribution(context, largest);
}

// ---- vertex to vertex ----

bool connectVertices(float out[8], TikiCameraPathContext& context, TikiVertex& cameraVertex, TikiVertex& l,
                     bool gathered)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    if (context.kernel == nullptr || context.lightPath == nullptr || context.path == nullptr)
        return false;
    const TikiKernelSettings& settings = *context.kernel;
    TikiVertex& cv = cameraVertex;
    if (!tikiConnectionAllowed(settings, context.maxPathDepth, cv.depth, l.depth))
        return false;
    TikiConnection own;
    TikiConnection& c = connectionOf(context, own);
    if (!setupVertexConnection(c, cv, l))
        return false;
    // Both ends are surfaces or events with their own lobes here, so the near and the far list are
    // both filled and later paired.
    evaluateConnectionLobes(c);

    const Emitter* emitter = lightPathEmitter(l);
    const TikiVertex* origin = lightOrigin(l);
    const double area = emitterArea(*origin);
    const TikiEngineMisQueries queries(context);

    // The medium the connection runs in: the camera vertex's.
    const float* extinction = nullptr;
    const float* scattering = nullptr;
    const MediumRecord* medium = tikiArrivingMedium(cv);
    // The index is checked to be non-negative before the cast, so a negative one cannot wrap into
    // a large value and match `pending` by chance. poolTop above 1 means a vertex beyond the lens
    // exists.
    if (c.nearCosine < 0.0 && cv.insideIndex == kTikiNone && cv.material != nullptr && cv.material->index >= 0 &&
        context.path->inside.pending == u32(cv.material->index) && context.path->poolTop > 1) {
        // Leaving through the far side of a surface the path is still crossing:
        // the medium of the first state below the lens.
        const TikiVertex& lens = context.path->vertices[0];
        if (lens.childCount > 0)
            medium = tikiArrivingMedium(context.path->vertices[lens.children[0]]);
    }
    // Scattering is looked up only beside extinction; a medium without extinction leaves both null
    // and attenuates nothing here.
    if (medium != nullptr && (medium->kind & kMediumRecordExtinction) != 0) {
        extinction = medium->extinction.data();
        if ((medium->kind & kMediumRecordScattering) != 0)
            scattering = medium->scattering.data();
    }
    float transmittance[8];
    // Without extinction, or at almost no distance, the lanes pass whole. In a scattering medium
    // under 0.0015 the factor depends on distance alone and is equal in all lanes. Otherwise it
    // falls off exponentially: extinction 2 over distance 0.5 gives exp(-1), about 0.37.
    for (int k = 0; k < 8; ++k) {
        if (extinction == nullptr || std::fabs(c.distance) < 1e-12) {
            transmittance[k] = 1.0f;
        } else if (scattering != nullptr && c.distance < 0.0015) {
            transmittance[k] = float(0.0146036 * std::pow(c.distance, 0.35));
        } else {
            transmittance[k] = float(std::exp(-double(extinction[k]) * c.distance));
        }
    }

    double sum[8] = {};
    bool added = false;
    float largest = 0.0f;
    // Every usable camera-side lobe is paired with every usable light-side lobe, since each pair
    // has its own bounce count, caustic filter and technique weight.
    for (u32 i = 0; i < c.nearLobes.count; ++i) {
        const TikiLobe& a = c.nearLobes.lobes[i];
        if (a.pdf < kMinLobePdf)
            continue;
        TikiBounceCounters counters{cv.diffuseBounces, cv.specularBounces};
        countBounce(counters, a.specularity);
        for (u32 j = 0; j < c.farLobes.count; ++j) {
            const TikiLobe& b = c.farLobes.lobes[j];
            if (b.pdf < kMinLobePdf)
                continue;
            // Caustic photons gathered here carry this light already.
            if (gathered && a.specularity <= kTikiDiffuseSpecularity && b.specularity * l.specularity >= 0.85f)
                continue;
            // The camera side's counters, with lobe a already counted, carry on into the light
            // path, so the limits apply to the full path and not to each half.
            double weight = connectionBounceWeight(l, counters.diffuse, counters.specular, b.specularity,
                                                   context.bouncesDiffuse, context.bouncesSpecular);
            if (!(weight > 0.0))
                continue;
            weight *= causticWeightConnection(settings, *context.lightPath, cv, l, a.specularity, b.specularity,
                                              c.distance, area);
            if (l.depth == 2)
                weight *= tikiEmitterBlend(emitter, b.specularity);
            // The weight is told about the medium only when it scatters; for a purely absorbing
            // one both pointers are null.
            const float w = connectionWeight(settings, queries, cv, l, c, i, j, scattering,
                                             scattering != nullptr ? extinction : nullptr);
            if (w < kMinWeight)
                continue;
            // The sign of the direction does not matter to the factor, which uses absolute
            // cosines; it is negated so that it leaves the light vertex.
            weight *= double(w) * shadingNormalFactor(b, l, -c.direction, c.farCosine);
            largest = std::max(largest, w);
            for (int k = 0; k < 8; ++k)
                sum[k] += a.pdf * b.pdf * double(a.value[k]) * double(b.value[k]) * weight *
                          double(transmittance[k]);
            added = true;
        }
    }
    if (!added)
        return false;
    // Neither end's cosine appears here, unlike in the light sample and lens scales, where one end
    // has no evaluated lobes to account for it.
    const double scale = c.inverseDistance2 * tikiSingleLaneScale(cv, l);
    const bool inverse = emitter != nullptr && (emitter->emitterFlags & kSourceSpectrum) != 0 &&
                         context.path->lens != nullptr;
    for (int k = 0; k < 8; ++k) {
        double v = double(l.weights[k]) * double(cv.weights[k]) * sum[k] * scale;
        if (inverse)
            v *= double(context.path->lens->inverseCameraWeights[k]);
        out[k] = float(v);
    }
    // out holds the unshadowed result, so it is cleared on this exit and on a blocked segment: a
    // false return then comes with zero lanes.
    if (settings.shadowScene == nullptr || context.thread == nullptr) {
        for (int k = 0; k < 8; ++k)
            out[k] = 0.0f;
        return false;
    }
    const TikiPathState state = stateAt(cv);
    if (!traceShadowSegment(c, context.thread->shadow, context.wavelengths, *settings.shadowScene, *context.path,
                            &state)) {
        for (int k = 0; k < 8; ++k)
            out[k] = 0.0f;
        return false;
    }
    for (int k = 0; k < 8; ++k)
        out[k] *= context.thread->shadow.transmittance[k];
    lowerDepth(context, cv.depth);
    recordContribution(context, largest);
    return true;
}

// Connects the camera vertex to this light vertex and, by recursion, to every vertex below it. The
// light is added to inout, which is never cleared here, so the caller must set its starting value.
bool connectLightTree(float inout[8], TikiCameraPathContext& context, TikiVertex& cameraVertex,
                      TikiVertex& lightVertex, bool gathered)
{
    bool any = false;
    // A separate buffer is needed because connectVertices zeroes its output first and would wipe
    // what earlier vertices added.
    float part[8];
    if (connectVertices(part, context, cameraVertex, lightVertex, gathered)) {
        for (int k = 0; k < 8; ++k)
            inout[k] += part[k];
        any = true;
    }
    if (context.lightPath == nullptr)
        return any;
    for (u32 i = 0; i < lightVertex.childCount; ++i) {
        const u32 index = lightVertex.children[i];
        // Child indices at or beyond the pool's top do not name a live vertex and are skipped.
        if (index >= context.lightPath->poolTop)
            continue;
        // The call stands to the left of the ||; the other way round, the first success would
        // short-circuit and the remaining subtrees would never be connected.
        any = connectLightTree(inout, context, cameraVertex, context.lightPath->vertices[index], gathered) || any;
    }
    return any;
}

// ---- the camera path's hooks ----

void installTikiWeights(TikiPathHooks& hooks)
{
    // Both hooks capture nothing and take all they need from the context they are given. Without
    // kernel settings they return 1, which leaves the emitter hit at full weight.
    hooks.causticWeight = [](const TikiCameraPathContext& context, const TikiVertex& vertex) -> double {
        if (context.kernel == nullptr)
            return 1.0;
        return causticWeightEmitterHit(*context.kernel, vertex, emitterArea(vertex));
    };
    hooks.emitterHitWeight = [](const TikiCameraPathContext& context, const TikiVertex& vertex,
                                const float* emission) -> double {
        if (context.kernel == nullptr)
            return 1.0;
        // The queries object refers to the context, so it is built for each call and goes away
        // with it.
        const TikiEngineMisQueries queries(context);
        return emitterHitWeight(*context.kernel, queries, vertex, emission);
    };
}

} // namespace ox::tovra
