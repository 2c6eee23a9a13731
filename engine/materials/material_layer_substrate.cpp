// MaterialLayer: a coat over a substrate lobe (a conductor, dielectric or
// complex-index substrate, or Oren-Nayar), with an absorbing medium between
// them. The coat does not bend the path here: light either reflects off the
// coat, or crosses it (losing the coat's reflectance on the way in and on the
// way out), is attenuated by the medium on both ways, and reflects off the
// inner lobe.
//
// The walk draws the coat's microfacet normal, the inner lobe's reflection
// and the coat's choice once per vertex; sampling follows them, evaluation
// reads the same values, so that for every walk the sampled density is the
// sum of the evaluated ones and both give the same f cos.
//
// The coat's transmission factors use the Fresnel term at the macroscopic
// cosine of each direction (1 - F(wo.z) on the way in, 1 - F(wi.z) on the
// way out): the same numbers in sampling and evaluation, and symmetric in the
// two directions, so the stack is reciprocal.

#include <cmath>

#include "engine/bsdf/shading_terms.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/lambert.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double

void pairsD(math::Vec2d out[8], const math::Vec2f in[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = math::Vec2d(in[i].x, in[i].y);
}

// Attenuation of the medium along a direction of cosine z.
Lanes8 mediumAlong(const LayerShadingState& s, double z)
{
    const float L0 = static_cast<float>(s.thickness / z);
    const float L = L0 < s.maxPathLength ? L0 : s.maxPathLength;
    Lanes8 t = Lanes8::splat(1.0f);
    if (std::fabs(L) >= 1e-12f)
        beerLambert(t, s.mediumAbsorption, L);
    return t;
}

} // namespace

// The share of the light the coat lets through at a macroscopic cosine.
static Lanes8 coatTransmission(const BsdfMSA& coat, const LayerShadingState& s, double cosine)
{
    if (s.skipLayer)
        return Lanes8::splat(1.0f);
    Lanes8 F;
    coat.lobeFresnel(F, static_cast<float>(cosine < 1.0 ? cosine : 1.0), s.coatLobe, true);
    Lanes8 t;
    for (int k = 0; k < kLaneCount; ++k) {
        const float v = 1.0f - F[k];
        t[k] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
    return t;
}

void MaterialLayer::walkSubstrate(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    const auto invalid = [&] { record.wavelengths = nullptr; };
    s.mediumOn = hasMedium != 0 && !(s.skipLayer && mediumOpacityMode == kMediumOpacityInherit);
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);

    // The coat: a visible normal and its reflectance.
    LayerInterfaceEvent& first = s.firstEvent;
    first.direction = turnToLobeD(wo, s.coatLobe.rotation);
    drawInterfacePairs(s.firstPairs, random);
    math::Vec2d pairs[8];
    pairsD(pairs, s.firstPairs);
    u32 attempts = 0;
    first.cosine = coat.sampleNormalD(first.normal, attempts, first.direction, s.coatLobe, pairs);
    if (!(first.cosine >= kTiny))
        return invalid();
    if (s.skipLayer)
        first.fresnel = Lanes8{};
    else
        coat.lobeFresnel(first.fresnel, static_cast<float>(first.cosine), s.coatLobe, true);
    const double v = random.randomDouble();

    // The inner lobe: the coat does not refract, so it meets wo itself.
    LayerInterfaceEvent& second = s.secondEvent;
    second.reflection = BsdfSampleEntryD{};
    if (innerBsdf == &base) {
        const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
        second.direction = turnToLobeD(wo, lobe.rotation);
        if (!(second.direction.z >= kTiny))
            return invalid();
        fillInterfacePairs(s.secondPairs,
                           math::Vec2f(static_cast<float>(sample.random[0]), static_cast<float>(sample.random[1])),
                           random);
        drawInterfacePairs(s.scatterPairs, random);
        BsdfSampleEntryD& r = second.reflection;
        if (lobe.diffuse != 0) {
            // A lobe turned diffuse reflects the cosine lobe of its colour.
            if (!sampleLambertD(r, wo, lobe.ownEta, s.secondPairs[0].x, s.secondPairs[0].y))
                return invalid();
            second.fresnel = lobe.ownEta;
            r.specularity = 0.0f;
        } else {
            pairsD(pairs, s.secondPairs);
            attempts = 0;
            second.cosine = base.sampleNormalD(second.normal, attempts, second.direction, lobe, pairs);
            if (!(second.cosine >= kTiny))
                return invalid();
            base.lobeFresnel(second.fresnel, static_cast<float>(second.cosine), lobe, true);
            const math::Vec3d mirrored = mirrorD(second.direction, second.normal);
            if (!(mirrored.z >= kTiny))
                return invalid();
            r.direction = turnFromLobeD(mirrored, lobe.rotation);
            if (maxRoughness(lobe) > 0.005f) {
                EvaluationEntryD e{};
                if (!msaEvaluateReflection(base, e, r.direction, wo, lobe, -1.0))
                    return invalid();
                r.pdf = e.pdf;
                r.reversePdf = e.reversePdf;
                r.weight = e.weight;
                r.reverseWeight = e.reverseWeight;
            } else {
                // A mirror: a discrete direction that evaluation never meets.
                r.pdf = 1.0;
                r.reversePdf = 1.0;
                r.weight = second.fresnel;
                r.reverseWeight = second.fresnel;
            }
            r.specularity = 1.0f - maxRoughness(lobe);
        }
        r.enteredSide = nullptr;
        r.lobe = kAllLanes;
    } else {
        const OrenNayarLobeContext& lobe = *reinterpret_cast<const OrenNayarLobeContext*>(s.baseLobe);
        second.direction = wo;
        if (!(second.direction.z >= kTiny))
            return invalid();
        s.secondPairs[0] = math::Vec2f(static_cast<float>(sample.random[0]), static_cast<float>(sample.random[1]));
        drawInterfacePairs(s.scatterPairs, random);
        second.fresnel = lobe.reflectance;
        if (!orenNayar.sampleD(second.reflection, lobe, wo, random.sampleDouble2()))
            return invalid();
        second.reflection.enteredSide = nullptr;
        second.reflection.specularity = 0.0f;
        second.reflection.lobe = kAllLanes;
    }

    // The medium along wo.
    s.noScatterProbability = 1.0f;
    s.scatterChoice = 0.0f;
    s.mediumTransmittance = Lanes8::splat(1.0f);
    if (s.mediumOn) {
        s.scatterChoice = static_cast<float>(random.sampleDouble());
        s.scatterChoice2 = random.sampleDouble();
        s.mediumTransmittance = mediumAlong(s, wo.z);
    }

    // The coat's share of what the two-interface stack reflects.
    float sum = 0.0f;
    for (int k = 0; k < kLaneCount; ++k) {
        const float F = first.fresnel[k], G = second.fresnel[k];
        const float d = F + (1.0f - F) * G;
        sum += d > 1e-24f ? F / d : 0.0f;
    }
    first.reflectProbability = clampChoiceProbability(sum * 0.125f);
    first.reflects = v < first.reflectProbability;
}

bool MaterialLayer::sampleCoatReflection(BsdfSampleEntryD& e, const LayerShadingState& s,
                                         const math::Vec3d& wo) const
{
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const math::Vec3d mirrored = mirrorD(first.direction, first.normal);
    if (!(mirrored.z >= kTiny) || !(P1 >= kTiny))
        return false;
    e.direction = turnFromLobeD(mirrored, s.coatLobe.rotation);
    if (maxRoughness(s.coatLobe) > 0.005f) {
        EvaluationEntryD c{};
        if (!msaEvaluateReflection(coat, c, e.direction, wo, s.coatLobe, P1))
            return false;
        e.pdf = c.pdf;
        e.reversePdf = c.reversePdf;
        e.weight = c.weight;
        e.reverseWeight = c.reverseWeight;
    } else {
        // A mirror: a discrete direction that evaluation never meets.
        e.pdf = P1;
        e.reversePdf = P1;
        for (int k = 0; k < kLaneCount; ++k)
            e.weight[k] = static_cast<float>(first.fresnel[k] / P1);
        e.reverseWeight = e.weight;
    }
    e.enteredSide = nullptr;
    e.lobe = kAllLanes;
    e.specularity = 1.0f - maxRoughness(s.coatLobe);
    return true;
}

void MaterialLayer::sampleSubstrate(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || out.randomManager == nullptr)
        return;
    if (out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f))
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    const LayerInterfaceEvent& first = s.firstEvent;
    const double P1 = first.reflectProbability;
    const double u = out.randomManager->sampleDouble();

    BsdfSampleEntryD e{};
    e.record = &record;
    e.lobe = kAllLanes;
    e.enteredSide = nullptr;
    if (u < P1) {
        if (sampleCoatReflection(e, s, wo))
            out.append(e);
        return;
    }

    // Through the coat, off the inner lobe, and back out.
    const double t = 1.0 - P1;
    if (!(t >= kTiny))
        return;
    const BsdfSampleEntryD& A = s.secondEvent.reflection;
    const math::Vec3d y = A.direction;
    if (!(y.z >= kTiny) || !(A.pdf >= kTiny))
        return;
    Lanes8 factor = coatTransmission(coat, s, wo.z) * coatTransmission(coat, s, y.z);
    if (s.mediumOn)
        factor = factor * s.mediumTransmittance * mediumAlong(s, y.z);
    const float inv = static_cast<float>(1.0 / t);
    e.pdf = A.pdf * t;
    e.reversePdf = A.reversePdf * t;
    e.weight = A.weight * factor * Lanes8::splat(inv);
    e.reverseWeight = A.reverseWeight * factor * Lanes8::splat(inv);
    e.direction = y;
    e.specularity = A.specularity;
    if (!(e.pdf >= kTiny))
        return;
    out.append(e);
}

void MaterialLayer::evaluateSubstrate(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                      ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || !(wi.z >= kTiny))
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    if (!(wo.z >= kTiny))
        return;
    const double P1 = s.firstEvent.reflectProbability;
    const auto add = [&](const EvaluationEntryD& e) {
        if (e.pdf >= kTiny && e.reversePdf >= kTiny)
            list.append(e);
    };

    // The coat's glossy reflection (a mirror-like coat is left to sampling).
    if (!s.skipLayer && maxRoughness(s.coatLobe) > 0.005f) {
        EvaluationEntryD c{};
        if (msaEvaluateReflection(coat, c, wi, wo, s.coatLobe, P1)) {
            c.record = &record;
            c.specularity = 1.0f - maxRoughness(s.coatLobe);
            add(c);
        }
    }

    const double t = 1.0 - P1;
    if (!(t >= kTiny))
        return;
    EvaluationEntryD b{};
    float smoothness = 0.0f;
    bool made = false;
    if (innerBsdf == &base) {
        const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
        made = msaEvaluateReflection(base, b, wi, wo, lobe, -1.0);
        smoothness = lobe.diffuse != 0 ? 0.0f : 1.0f - maxRoughness(lobe);
    } else {
        made = orenNayar.evaluateD(b, wi, wo, *reinterpret_cast<const OrenNayarLobeContext*>(s.baseLobe));
    }
    if (!made)
        return;
    Lanes8 factor = coatTransmission(coat, s, wo.z) * coatTransmission(coat, s, wi.z);
    if (s.mediumOn)
        factor = factor * mediumAlong(s, wo.z) * mediumAlong(s, wi.z);
    const Lanes8 scale = factor * Lanes8::splat(static_cast<float>(1.0 / t));
    b.pdf *= t;
    b.reversePdf *= t;
    b.weight = b.weight * scale;
    b.reverseWeight = b.reverseWeight * scale;
    b.record = &record;
    b.specularity = smoothness;
    add(b);
}

} // namespace ox::tovra
