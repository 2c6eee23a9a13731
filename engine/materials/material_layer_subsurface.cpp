// MaterialLayer: a coat over the random-walk subsurface lobe. From the front
// the path either reflects off the coat or crosses it (and the absorbing
// medium under it) into the interior, whose walk the solver runs; from
// inside, the walk's exit through the surface is the sample. Only the coat's
// glossy reflection and the exit have densities to evaluate.

#include <cmath>

#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double

bool frontEntry(const ShadingRecord& record) { return (record.recordFlags & kRecordNoFarSideIndex) != 0; }

} // namespace

void MaterialLayer::walkSubsurface(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    s.mediumOn = hasMedium != 0 && !(s.skipLayer && mediumOpacityMode == kMediumOpacityInherit);
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    LayerInterfaceEvent& first = s.firstEvent;
    const auto& lobe = *reinterpret_cast<const RwLobeContext*>(s.baseLobe);

    if (!frontEntry(record)) {
        // Leaving the interior: the walk's exit through the surface.
        first.direction = wo;
        if (!subsurface.sampleD(first.refraction, lobe, random.sampleDouble2(), sample.frontOnly != 0)) {
            record.wavelengths = nullptr;
            return;
        }
        s.secondEvent.direction = first.refraction.direction * -1.0;
        s.secondEvent.direction = turnToLobeD(s.secondEvent.direction, s.coatLobe.rotation);
        return;
    }

    first.direction = turnToLobeD(wo, s.coatLobe.rotation);
    drawInterfacePairs(s.firstPairs, random);
    math::Vec2d pairs[8];
    for (int i = 0; i < 8; ++i)
        pairs[i] = math::Vec2d(s.firstPairs[i].x, s.firstPairs[i].y);
    u32 attempts = 0;
    first.cosine = coat.sampleNormalD(first.normal, attempts, first.direction, s.coatLobe, pairs);
    if (!(first.cosine >= kTiny)) {
        record.wavelengths = nullptr;
        return;
    }
    if (s.skipLayer) {
        first.fresnel = Lanes8{};
        first.reflectProbability = 0.0;
        first.reflects = false;
    } else {
        coat.lobeFresnel(first.fresnel, static_cast<float>(first.cosine), s.coatLobe, true);
        first.reflectProbability = clampChoiceProbability(first.fresnel.mean());
        first.reflects = random.sampleDouble() < first.reflectProbability;
    }
    s.secondEvent.direction = wo;
    s.mediumTransmittance = Lanes8::splat(1.0f);
}

void MaterialLayer::sampleSubsurface(BsdfSampleD& out, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr || out.randomManager == nullptr)
        return;
    if (!frontEntry(record)) {
        BsdfSampleEntryD e = s.firstEvent.refraction;
        if (!(e.pdf >= kTiny))
            return;
        e.record = &record;
        out.append(e);
        return;
    }
    if (out.frontOnly != 0 && !(record.woLocal.z >= 1e-6f))
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    const double P1 = s.firstEvent.reflectProbability;
    const double u = out.randomManager->sampleDouble();
    BsdfSampleEntryD e{};
    e.record = &record;
    if (u < P1) {
        if (sampleCoatReflection(e, s, wo))
            out.append(e);
        return;
    }

    // Through the coat into the interior: the coat's choice probability
    // carries its reflectance, the medium attenuates along wo.
    Lanes8 T = Lanes8::splat(1.0f);
    if (s.mediumOn) {
        const float L0 = static_cast<float>(s.thickness / wo.z);
        const float L = L0 < s.maxPathLength ? L0 : s.maxPathLength;
        if (std::fabs(L) >= 1e-12f)
            beerLambert(T, s.mediumAbsorption, L);
    }
    const auto& lobe = *reinterpret_cast<const RwLobeContext*>(s.baseLobe);
    BsdfSampleEntryD S{};
    if (!subsurface.sampleD(S, lobe, out.randomManager->sampleDouble2(), out.frontOnly != 0))
        return;
    const double q = 1.0 - P1;
    e.pdf = S.pdf * q;
    e.reversePdf = S.reversePdf * q;
    e.weight = S.weight * T;
    e.reverseWeight = S.reverseWeight * T;
    e.direction = S.direction;
    e.enteredSide = S.enteredSide;
    e.lobe = S.lobe;
    e.specularity = combineRoughness(-1.0f, 0.0f);
    if (!(e.pdf >= kTiny))
        return;
    out.append(e);
}

void MaterialLayer::evaluateSubsurface(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                       ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    EvaluationEntryD e{};
    e.record = &record;
    if (wi.z >= kTiny) {
        if (!frontEntry(record) || s.skipLayer || !(maxRoughness(s.coatLobe) > 0.005f))
            return;
        if (!msaEvaluateReflection(coat, e, wi, wo, s.coatLobe, s.firstEvent.reflectProbability))
            return;
        e.record = &record;
        e.specularity = 1.0f - maxRoughness(s.coatLobe);
    } else {
        if (frontEntry(record) || !subsurface.evaluateD(e, wi, wo))
            return;
        e.record = &record;
        e.specularity = 0.0f;
    }
    if (e.pdf >= kTiny && e.reversePdf >= kTiny)
        list.append(e);
}

} // namespace ox::tovra
