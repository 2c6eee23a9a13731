/*
 * Decides whether a path goes on and turns a vertex's sampled lobes into the state of its next
 * segment. cleanLobes first chooses between passing straight through and scattering; for
 * scattering, sampleMaterialLobes appends lobes with local directions and cleanSampledLobes turns
 * them to world space, after which nextPathState can take one. A rejected lobe stays in the list
 * with a sampling weight of 0, so the weight must be tested before the lobe is used. A specularity
 * of -1 marks a straight pass-through all along this chain. The functions keep no state between
 * calls: counters, lists and random streams belong to the caller.
 */
#include "engine/tiki/tiki_steps.h"

#include <algorithm>
#include <cmath>

#include "engine/materials/material.h"
#include "engine/materials/medium_record.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/tiki/tiki_segment.h"

namespace ox::tovra {

namespace {

float survival(u32 depth, float x, float m, u32 alwaysBelow, float floor)
{
    // Written as a negated comparison so that a NaN throughput ends the path too.
    if (!(m >= 1e-9f))
        return 0.0f;
    if (depth < alwaysBelow || x >= kTikiSurvivingSpecularity)
        return 1.0f;
    // With x = 0.5 and m = 0.2 this gives 0.5 * 0.2 + 0.5 = 0.6; from depth 16 on the plain 0.2 is
    // used and the floor takes over.
    if (depth < 16)
        m = (1.0f - x) * m + x;
    return m > floor ? std::min(m, 0.99f) : floor;
}

math::Vec3d toWorld(const ShadingFrame& f, const math::Vec3d& l)
{
    // Each float axis is widened before it is multiplied, so the sums keep double precision.
    return math::Vec3d(double(f.tangent.x) * l.x + double(f.bitangent.x) * l.y + double(f.normal.x) * l.z,
                       double(f.tangent.y) * l.x + double(f.bitangent.y) * l.y + double(f.normal.y) * l.z,
                       double(f.tangent.z) * l.x + double(f.bitangent.z) * l.y + double(f.normal.z) * l.z);
}

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(double(v.x), double(v.y), double(v.z));
}

float laneSum(const float* lanes)
{
    float s = 0.0f;
    for (int k = 0; k < 8; ++k)
        s += lanes[k];
    return s;
}

bool lanesDiffer(const float* lanes)
{
    for (int k = 1; k < 8; ++k)
        if (lanes[k] != lanes[0])
            return true;
    return false;
}

// The material a lobe without an interface record travels in. Such a path
// keeps no inside list, so only a solid in the world is told apart: the lobe
// is in the vertex's material when it refracts in through the front or
// reflects off the back, else in the world (none). Keeping the vertex's
// material regardless would leave a path out of a glass ball "in" the glass,
// whose priority then hides every lower surface beyond.
const Material* materialBeyond(const TikiVertex& vertex, const TikiLobeEntry& lobe)
{
    if (vertex.material == nullptr || vertex.kind == TikiVertexKind::Medium)
        return vertex.material;
    const bool front = (vertex.flags & kTikiVertexFront) != 0;
    const bool inside = front == (lobe.transmission != 0) && (vertex.material->flags & kTikiMaterialNoInside) == 0;
    return inside ? vertex.material : nullptr;
}

} // namespace

float survivalProbability(u32 depth, float specularity, float maxThroughput)
{
    return survival(depth, specularity, maxThroughput, 4, 0.35f);
}

float survivalProbabilityLight(u32 depth, float specularity, float maxThroughput)
{
    return survival(depth, specularity, maxThroughput, 3, 0.125f);
}

void countBounce(TikiBounceCounters& counters, float x)
{
    if (!(x >= 0.0f))
        return;
    // The middle range adds one bounce in total: 0.6 gives t = 0.25, so 0.75 diffuse and 0.25
    // specular.
    if (x <= kTikiDiffuseSpecularity) {
        counters.diffuse += 1.0f;
    } else if (x >= kTikiSpecularSpecularity) {
        counters.specular += 1.0f;
    } else {
        const float t = (x - kTikiDiffuseSpecularity) * 5.0000005f;
        counters.diffuse += 1.0f - t;
        counters.specular += t;
    }
}

float bounceExcess2(const TikiBounceCounters& counters, float bouncesDiffuse, float bouncesSpecular)
{
    // Each excess is clamped before the sum, so room left in one counter cannot pay for the other.
    // Half a bounce over one limit and a quarter over the other give 0.75² = 0.5625.
    const float e = std::max(0.0f, counters.diffuse - bouncesDiffuse) + std::max(0.0f, counters.specular - bouncesSpecular);
    return e * e;
}

bool softBounceLimit(double& u, const TikiBounceCounters& counters, float bouncesDiffuse, float bouncesSpecular)
{
    const double e2 = bounceExcess2(counters, bouncesDiffuse, bouncesSpecular);
    if (!(e2 > 0.0))
        return true;
    // With e² = 0.25, a u of 0.1 ends the path, while 0.4 goes on as (0.4 - 0.25) / 0.75 = 0.2, so
    // the caller can use the same number again.
    if (u < e2)
        return false;
    // e² of 1 or more ended the path above; the rest of u is uniform again.
    u = (u - e2) / (1.0 - e2);
    return true;
}

float tikiCombineSpecularity(float a, float b)
{
    if (b == -1.0f)
        return a;
    if (a == -1.0f)
        return b;
    const float x = std::max(a, b);
    const float y = std::min(a, b);
    const float m = 1.0f - x;
    // The smaller value is damped by how far the larger is from 1, by half at the most: 0.8 and
    // 0.6 give (1 - 0.04) * 0.6 = 0.576. The order of the arguments does not matter, and two
    // absent values give -1.
    return std::max(0.5f, 1.0f - m * m) * y;
}

float tikiSpecularChance(float x)
{
    if (x <= kTikiDiffuseSpecularity)
        return 0.0f;
    if (x >= kTikiSpecularSpecularity)
        return 1.0f;
    const float d = x - kTikiDiffuseSpecularity;
    // The square meets both ends without a jump: 0 at 0.55, 0.25 at 0.65 and 1 at 0.75.
    return d * d * 25.000006f;
}

bool isVisible(const TikiScene& scene, const math::Vec3d& a, const math::Vec3d& b)
{
    const math::Vec3d d = b - a;
    const double r = std::sqrt(math::dot(d, d));
    // Returning here also keeps the division by r below away from zero.
    if (r < 1e-11)
        return true;
    TikiRay ray;
    ray.origin = a;
    ray.direction = d * (1.0 / r);
    TikiSceneHit hit;
    return !scene.intersect(hit, ray, 0.0, r, false);
}

void sampleMaterialLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler, const math::Vec2d& u)
{
    // A vertex without a BSDF record, shading record or material appends nothing, and the list
    // stays as it was.
    TikiBsdfRecord* bsdf = tikiBsdf(vertex);
    if (bsdf == nullptr || bsdf->shading == nullptr || vertex.material == nullptr)
        return;
    BsdfSampleD out;
    out.random[0] = u.x;
    out.random[1] = u.y;
    out.randomManager = &sampler;
    const_cast<Material*>(vertex.material)->sampleD(out, *bsdf->shading);
    for (u32 i = 0; i < out.count; ++i) {
        const BsdfSampleEntryD& e = out.entry;
        TikiLobeEntry lobe;
        lobe.weights[0] = e.pdf;
        lobe.weights[1] = e.reversePdf;
        for (int k = 0; k < 8; ++k) {
            lobe.throughput[k] = e.weight[k];
            lobe.companion[k] = e.reverseWeight[k];
        }
        // Still local to the frame of the record chosen below; cleanSampledLobes reads that same
        // record to turn it, so the two must stay paired.
        lobe.direction = e.direction;
        lobe.specularity = e.specularity;
        lobe.lane = e.lobe < kTikiAllLanes ? u8(e.lobe) : kTikiAllLanes;
        lobe.record = e.record != nullptr ? e.record : bsdf->shading;
        // The sign of the local z alone tells the side, so this has to be read before the
        // direction is turned to world space.
        lobe.transmission = e.direction.z < 0.0 ? 1 : 0;
        // A lobe into the far side crosses the vertex's interface.
        lobe.interface = lobe.transmission != 0 ? vertex.interface : nullptr;
        lobe.component = bsdf->component;
        lobes.append(lobe);
    }
}

void cleanLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler)
{
    const TikiBsdfRecord* bsdf = tikiBsdf(vertex);
    const float a = bsdf != nullptr ? bsdf->opacity : 1.0f;
    // Passes through with probability 1 - a: at opacity 0.25, draws from 0.25 up do, with weight
    // 0.75. That probability cancels against the transparency, which is why the throughput below
    // is a plain 1.
    if (a < 1.0f && sampler.sampleDouble() >= a) {
        TikiLobeEntry lobe;
        lobe.weights[0] = lobe.weights[1] = double(1.0f - a);
        for (int k = 0; k < 8; ++k)
            lobe.throughput[k] = lobe.companion[k] = 1.0f;
        // Already in world space; this lobe returns without the clean-up, which would otherwise
        // have nothing to turn.
        lobe.direction = vertex.incoming;
        lobe.interface = vertex.interface;
        lobe.component = bsdf != nullptr ? bsdf->component : 0;
        lobe.lane = kTikiAllLanes;
        lobe.specularity = -1.0f;
        lobe.flag = 0;
        lobes.append(lobe);
        return;
    }
    // Lobes that were in the list before this call are left alone, as cleaning one twice would
    // turn its direction and scale its weights again.
    const u32 first = lobes.count;
    // The first vertex below the lens samples with the prepared (0,2) point.
    sampleMaterialLobes(vertex, lobes, sampler, vertex.sample2D);
    cleanSampledLobes(vertex, lobes, first, a);
}

void cleanSampledLobes(const TikiVertex& vertex, TikiLobeList& lobes, u32 first, float a)
{
    const math::Vec3d n = widen(vertex.facingNormal);
    const TikiBsdfRecord* bsdf = tikiBsdf(vertex);
    const math::Vec3d bsdfNormal = bsdf != nullptr ? widen(bsdf->normal) : n;
    for (u32 i = first; i < lobes.count; ++i) {
        TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue; // the path steps skip it
        // The incoming direction is in world space already, so such a lobe skips the turning, the
        // side tests and the opacity scaling.
        if (lobe.specularity == -1.0f) {
            lobe.direction = vertex.incoming;
            lobe.interface = vertex.interface;
            continue;
        }
        const ShadingFrame frame = lobe.record != nullptr ? lobe.record->frame : ShadingFrame{};
        math::Vec3d w = toWorld(frame, lobe.direction);
        double d = math::dot(w, n);
        const bool crosses = tikiLobeCrosses(lobe);
        // After the flip a positive d means "on the side the lobe should leave by" for reflected
        // and crossing lobes alike.
        if (crosses)
            d = -d;
        if (crosses && (lobe.component == 1 || lobe.component == 2))
            lobe.flag = 1;
        if (d < 1e-6) {
            // Directions within 1e-6 of the surface plane are dropped whatever their sharpness,
            // and so are diffuse lobes on the wrong side.
            if (d > -1e-6 || lobe.specularity < kTikiDiffuseSpecularity) {
                lobe.weights[0] = 0.0;
                continue;
            }
            // A sharp lobe just below the surface: mirrored about the turned
            // normal, darkened the less sharp it is.
            const double s = math::dot(w, n);
            // Turns the component along n from s to -s: s = -0.1 adds 0.2 n and ends at +0.1. The
            // result must also lie above the shading normal, or the lobe is dropped.
            w = w - n * (2.0 * s);
            if (math::dot(w, bsdfNormal) < 1e-6 || math::dot(bsdfNormal, n) < 1e-6) {
                lobe.weights[0] = 0.0;
                continue;
            }
            // Falls from 1 at 0.85 through 0.5 at 0.7 to about 0 at 0.55, where the test above
            // starts to drop lobes, so there is no step between darkened and dropped.
            const float scale =
                lobe.specularity >= 0.85f ? 1.0f : 1.0f - (0.85f - lobe.specularity) * 3.3333335f;
            for (int k = 0; k < 8; ++k)
                lobe.throughput[k] *= scale;
            lobe.flag = 1;
        }
        // A lobe that carries nothing in either direction of travel is dropped, even when the
        // other direction still has a value.
        if (laneSum(lobe.throughput) < 1e-6f || laneSum(lobe.companion) < 1e-6f) {
            lobe.weights[0] = 0.0;
            continue;
        }
        lobe.direction = w;
        // Scattering was chosen with probability a, so both densities include it. The throughput
        // is not scaled, since that choice already accounts for the opacity.
        lobe.weights[0] *= double(a);
        lobe.weights[1] *= double(a);
    }
}

void nextPathState(TikiPathState& out, const TikiVertex& vertex, const TikiBounceCounters& counters,
                   const TikiInterface* interface, const TikiLobeEntry& lobe, double directionWeight, float p,
                   RandomManager* sampler)
{
    TikiPathState s;
    s.direction = lobe.direction;
    for (int k = 0; k < 8; ++k)
        s.companion[k] = lobe.companion[k];
    // The medium beyond a crossed interface, else the one the lobe names,
    // else the one the path is in at the vertex.
    const MediumRecord* medium = interface != nullptr ? interface->media[0]
                                 : lobe.medium != nullptr ? lobe.medium
                                                          : vertex.medium;
    s.material = interface != nullptr && interface->material != nullptr ? interface->material
                                                                        : materialBeyond(vertex, lobe);
    s.interface = interface;
    s.crossed = interface;
    // A medium without extinction is not recorded, so the state keeps its default medium fields.
    if (medium != nullptr && (medium->kind & kMediumRecordExtinction) != 0) {
        s.medium = medium;
        // These point into the medium's record and are not copies, so the record must outlive the
        // state.
        s.mediumLanes[0] = medium->extinction.data();
        s.mediumLanes[1] = (medium->kind & kMediumRecordScattering) != 0 ? medium->scattering.data() : nullptr;
        s.mediumType = lanesDiffer(s.mediumLanes[0]) ||
                               (s.mediumLanes[1] != nullptr && lanesDiffer(s.mediumLanes[1]))
                           ? 1
                           : 0;
    }
    s.directionWeight = directionWeight;
    s.vertex = const_cast<TikiVertex*>(&vertex);
    s.diffuseBounces = counters.diffuse;
    s.specularBounces = counters.specular;
    s.lobeSpecularity = lobe.specularity;
    // A survival probability of 0 gives a zero throughput instead of a division by zero. Otherwise
    // survivors make up for ended paths: 0.2 at p = 0.5 becomes 0.4.
    const double inverseP = p > 0.0f ? 1.0 / double(p) : 0.0;
    for (int k = 0; k < 8; ++k)
        s.throughput[k] = float(double(lobe.throughput[k]) * inverseP);

    const u16 arriving = vertex.arrivingFlags;
    u16 flags = 0;
    if (!tikiLobeCrosses(lobe))
        flags |= kTikiStateLastLobeNoInterface;
    if (lobe.flag != 0)
        flags |= kTikiStateLobeFlag;
    if ((arriving & kTikiStateSingleLane) != 0)
        flags |= kTikiStateSingleLane;
    if (lobe.lane < 8) {
        // One lane carries the path from here: eight times its value.
        flags |= kTikiStateSingleLane;
        // The factor keeps the mean over the eight lanes: a lane of 0.5 becomes 4, and 4 / 8 is
        // 0.5 again.
        const float v = s.throughput[lobe.lane] * 8.0f;
        for (int k = 0; k < 8; ++k)
            s.throughput[k] = k == lobe.lane ? v : 0.0f;
    }
    if ((arriving & kTikiStateMediumLanes) != 0 || s.mediumLanes[1] != nullptr)
        flags |= kTikiStateMediumLanes;
    // The absolute value brings in the pass-through's -1. Such lobes have no usable density over
    // directions, so only the survival probability enters the factors.
    if (std::fabs(lobe.specularity) > kTikiDeltaSpecularity) {
        s.pdfFactors[0] = double(p);
        s.pdfFactors[1] = 1.0;
    } else {
        s.pdfFactors[0] = double(p) * lobe.weights[0];
        s.pdfFactors[1] = lobe.weights[1];
    }

    // Class 1 is final and takes no further draw. Classes 2 (reflected) and 3 (crossing) are set
    // once from 0 and last until a draw turns the path to 1; a pass-through keeps the arriving
    // class.
    u16 rayClass = arriving & kTikiRayClassMask;
    if (lobe.specularity != -1.0f) {
        if (sampler != nullptr && rayClass != 1) {
            const double u = sampler->sampleDouble();
            if (u >= double(tikiSpecularChance(lobe.specularity)))
                rayClass = 1; // a diffuse choice, kept for the rest of the path
            else if (rayClass == 0)
                rayClass = tikiLobeCrosses(lobe) ? 3 : 2;
        }
    } else {
        s.passThrough = &vertex;
    }
    s.flags = u16(flags | rayClass);
    copyPathState(out, s);
}

float tikiMaterialSpecularity(const Material* material)
{
    // The negated comparison also sends a negative or NaN smoothness to 1, as for a null material.
    if (material == nullptr || !(material->maxSmoothness >= 0.0f))
        return 1.0f;
    return std::min(material->maxSmoothness, 1.0f);
}

} // namespace ox::tovra
