// MaterialLayer: a coat over the random-walk subsurface lobe. From the front
// the path either reflects off the coat or crosses it (and the absorbing
// medium under it) into the interior, whose walk the solver runs; from
// inside, the walk's exit through the surface is the sample. Only the coat's
// glossy reflection and the exit have densities to evaluate.

#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/lobe_frame.h"
#include "engine/materials/material_layer.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

// Tests in this file have the form x >= kTiny or its negation, so a NaN fails them just as a too
// small value does and the sample or entry is dropped.
constexpr double kTiny = 9.9999999747524271e-7; // 1e-6 as f32, compared in double

// True for a path that meets the surface from the front, false for one leaving the interior. The
// walk, sampling and evaluation all branch on this flag, so it must not change between them for
// one vertex: the walk fills different state for each side.
bool frontEntry(const ShadingRecord& record) { return (record.recordFlags & kRecordNoFarSideIndex) != 0; }

} // namespace

// Fills s for sampleSubsurface and evaluateSubsurface, so it has to run before both. A failed draw
// clears record.wavelengths, which makes both return without adding an entry.
void MaterialLayer::walkSubsurface(BsdfSampleD& sample, LayerShadingState& s, ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    RandomManager& random = *sample.randomManager;
    // A skipped coat takes the medium with it when the opacity mode is inherit, and scattering
    // needs the medium, so it is then off too.
    s.mediumOn = hasMedium != 0 && !(s.skipLayer && mediumOpacityMode == kMediumOpacityInherit);
    s.scatteringOn = s.mediumOn && hasScattering != 0;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    LayerInterfaceEvent& first = s.firstEvent;
    const auto& lobe = *reinterpret_cast<const RwLobeContext*>(s.baseLobe);

    if (!frontEntry(record)) {
        // Leaving the interior: the walk's exit through the surface.
        first.direction = wo;
        // The exit is drawn here and kept in first.refraction, which sampleSubsurface copies
        // without drawing again. The coat's choice and the medium's values stay unwritten on this
        // path; the interior branches of sampling and evaluation do not read them.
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
        // With zero here the test u < P1 in sampleSubsurface fails and q becomes 1, so the full
        // density goes to the paths that cross.
        first.reflectProbability = 0.0;
        first.reflects = false;
    } else {
        coat.lobeFresnel(first.fresnel, static_cast<float>(first.cosine), s.coatLobe, true);
        // One choice serves all lanes, so it uses their mean: lanes split evenly between 0.02 and
        // 0.06 give 0.04 before the clamp.
        first.reflectProbability = clampChoiceProbability(first.fresnel.mean());
        first.reflects = random.sampleDouble() < first.reflectProbability;
    }
    s.secondEvent.direction = wo;
    s.mediumTransmittance = Lanes8::splat(1.0f);
    s.noScatterProbability = 1.0f;
    if (s.mediumOn) {
        float L = 0.0f;
        s.noScatterProbability = noScatterProbability(L, s, record.woLocal);
        // For a length near zero the transmittance keeps the ones set above, the same cutoff as in
        // layerMediumAlong.
        if (std::fabs(L) >= 1e-12f)
            beerLambert(s.mediumTransmittance, s.mediumAbsorption, L);
    }
}

// Adds at most one entry per call; each early return leaves the list as it was.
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
    // carries its reflectance, the medium attenuates along wo. A scattering
    // medium is crossed by its own odds: straight on, or scattered once by
    // the phase function about wo, back up through the coat or on into the
    // interior (whose entry does not depend on the scattered direction).
    const double q = 1.0 - P1;
    Lanes8 T = s.mediumOn ? s.mediumTransmittance : Lanes8::splat(1.0f);
    // Stays at -1 on an unscattered path, a value layerScatterSmoothness cannot return, as its
    // results lie between 0 and 0.995.
    float smoothness = -1.0f;
    if (s.scatteringOn) {
        RandomManager& random = *out.randomManager;
        // Drawn before the scatter test, so straight and scattered paths use up the same random
        // numbers up to that point.
        const math::Vec2d pair = random.sampleDouble2();
        const double P = s.noScatterProbability;
        if (random.sampleDouble() >= P) {
            math::Vec3d d;
            sampleSchlickPhase(d, wo, s.scatteringAnisotropy, pair);
            smoothness = layerScatterSmoothness(s.scatteringAnisotropy);
            // Directions are measured about wo, so positive z means going on inward and negative z
            // means turned back. The outgoing direction is the negation: d = (0.6, 0, -0.8) leaves
            // along (-0.6, 0, 0.8).
            if (d.z < 0.0) {
                const math::Vec3d x = d * -1.0;
                if (!(x.z >= kTiny))
                    return;
                // With P1 = 0.04 and P = 0.7 the factor is 0.96 * 0.3 = 0.288 times the phase
                // density. evaluateSubsurface forms the same product, so change both together.
                e.pdf = q * (1.0 - P) * schlickPhaseDensity(wo, d, s.scatteringAnisotropy);
                e.reversePdf = e.pdf;
                Lanes8 up;
                layerScatterTransmittanceCos(up, s.mediumAbsorption, s.scatteringColor, wo.z, x.z);
                e.weight = up * coatTransmission(coat, s, x.z);
                e.reverseWeight = e.weight * Lanes8::splat(static_cast<float>(wo.z / x.z));
                e.direction = x;
                e.enteredSide = nullptr;
                e.lobe = kAllLanes;
                e.specularity = smoothness;
                if (e.pdf >= kTiny)
                    out.append(e);
                return;
            }
            // Replaces the straight transmittance with that of the bent path. Going on inward
            // alters just T and smoothness; neither P nor the phase density enters the pdf below.
            layerPathTransmittanceCos(T, s.mediumAbsorption, s.scatteringColor, wo.z, d.z);
        }
    }
    const auto& lobe = *reinterpret_cast<const RwLobeContext*>(s.baseLobe);
    BsdfSampleEntryD S{};
    if (!subsurface.sampleD(S, lobe, out.randomManager->sampleDouble2(), out.frontOnly != 0))
        return;
    // Unlike sampleSubstrate, the weight is not divided by q and has no coat transmission for wo:
    // q itself stands for that loss. With P1 = 0.04 the pdf is 0.96 * S.pdf and the weight is
    // S.weight * T.
    e.pdf = S.pdf * q;
    e.reversePdf = S.reversePdf * q;
    e.weight = S.weight * T;
    e.reverseWeight = S.reverseWeight * T;
    e.direction = S.direction;
    e.enteredSide = S.enteredSide;
    e.lobe = S.lobe;
    e.specularity = combineRoughness(smoothness, 0.0f);
    if (!(e.pdf >= kTiny))
        return;
    out.append(e);
}

// A front path can add two separate entries for one wi, the medium's scattering and the coat's
// reflection. Crossing into the interior adds none.
void MaterialLayer::evaluateSubsurface(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& s,
                                       ShadingRecord& record) const
{
    if (record.wavelengths == nullptr)
        return;
    const math::Vec3d wo(record.woLocal.x, record.woLocal.y, record.woLocal.z);
    EvaluationEntryD e{};
    e.record = &record;
    if (wi.z >= kTiny) {
        if (!frontEntry(record))
            return;
        if (s.scatteringOn) {
            // Scattered straight back up through the coat.
            const double P = s.noScatterProbability;
            EvaluationEntryD x{};
            // Negating wi gives back the d that sampling drew, so both evaluate the phase function
            // for the same pair.
            x.pdf = (1.0 - s.firstEvent.reflectProbability) * (1.0 - P) *
                    schlickPhaseDensity(wo, wi * -1.0, s.scatteringAnisotropy);
            x.reversePdf = x.pdf;
            Lanes8 up;
            layerScatterTransmittanceCos(up, s.mediumAbsorption, s.scatteringColor, wo.z, wi.z);
            x.weight = up * coatTransmission(coat, s, wi.z);
            x.reverseWeight = x.weight * Lanes8::splat(static_cast<float>(wo.z / wi.z));
            x.record = &record;
            x.specularity = layerScatterSmoothness(s.scatteringAnisotropy);
            if (x.pdf >= kTiny && x.reversePdf >= kTiny)
                list.append(x);
        }
        // This threshold has to match the one in sampleCoatReflection, which below it samples a
        // discrete mirror direction that has no density to report here.
        if (s.skipLayer || !(maxRoughness(s.coatLobe) > 0.005f))
            return;
        // Passing the choice probability puts it into the coat's density, as sampleCoatReflection
        // does.
        if (!msaEvaluateReflection(coat, e, wi, wo, s.coatLobe, s.firstEvent.reflectProbability))
            return;
        e.record = &record;
        e.specularity = 1.0f - maxRoughness(s.coatLobe);
    } else {
        // From the front, a wi below the surface gets no entry; from inside, it is the walk's
        // exit.
        if (frontEntry(record) || !subsurface.evaluateD(e, wi, wo))
            return;
        e.record = &record;
        e.specularity = 0.0f;
    }
    if (e.pdf >= kTiny && e.reversePdf >= kTiny)
        list.append(e);
}

} // namespace ox::tovra
