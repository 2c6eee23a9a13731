// The standard material's sampling: one continuation for a record prepared by
// beginShading and the layer walk. A plain material samples its inner lobe; a
// layered one completes the walk: reflection at the coat, or a passage through
// the layer that leaves in the direction of the pre-drawn inner response, with
// the coat transmission, the medium's transmittance and any scattering event
// folded into one weight.

#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/roughness.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/material_std.h"
#include "engine/runtime/assertion.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace {

bool terminated(const ShadingRecord& record) { return record.wavelengths == nullptr; }

// A sample whose values are not all finite is no sample.
void rejectNonFinite(BsdfSample& out)
{
    if (out.pdf == 0.0f)
        return;
    bool ok = std::isfinite(out.pdf) && std::isfinite(out.direction.x) && std::isfinite(out.direction.y) &&
              std::isfinite(out.direction.z);
    for (int k = 0; k < kLaneCount && ok; ++k)
        ok = std::isfinite(out.weight[k]);
    if (!ok)
        out.pdf = 0.0f;
}

} // namespace

void MaterialStd::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    out.pdf = 0.0f;
    if (terminated(record) || innerBsdf == nullptr)
        return;
    if (!hasLayer()) {
        if (innerBsdf == &base) {
            Lanes8 scratch;
            base.sampleLobe(out, scratch, random, *static_cast<const MsaLobeContext*>(plainLobe(record)),
                            record.woLocal);
            out.record = &record;
        } else if (innerBsdf == &orenNayar) {
            const math::Vec2f pair = random.sampleFloat2();
            if (!orenNayar.sample(out, *static_cast<const OrenNayarLobeContext*>(plainLobe(record)), record.woLocal,
                                  pair))
                out.pdf = 0.0f;
            else
                out.record = &record;
        } else if (innerBsdf == &subsurface) {
            const math::Vec2f pair = random.sampleFloat2();
            subsurface.sample(out, *static_cast<const RwLobeContext*>(plainLobe(record)), pair);
            out.record = &record;
        }
    } else if (innerBsdf == &subsurface) {
        sampleLayeredSubsurface(out, random, record);
    } else if (hasSubstrate != 0) {
        sampleLayered(out, random, record);
    } else {
        sampleSheet(out, random, record);
    }
    rejectNonFinite(out);
}

void MaterialStd::sampleD(BsdfSampleD&, ShadingRecord&) { recordAssertion("0"); }

bool MaterialStd::sampleLayerExit(BsdfSample& out, RandomManager& random, Lanes8& X, float& Q, float& specularity,
                                  ShadingRecord& record) const
{
    out.pdf = 0.0f;
    specularity = -1.0f;
    if (terminated(record))
        return false;
    const StdSampleState& st = sampleState(record);
    const StdLayerMedium& medium = st.medium;
    const bool absorb = hasMedium != 0 && !mediumInherited(st);
    const float P = st.coatReflectProbability;

    const float u = random.sampleFloat();
    coat.sampleGivenNormal(out, st.coatFresnel, st.walkWo, st.coatNormal, u, st.coatLobe, P);
    if (!(out.pdf >= 1e-6f)) {
        out.pdf = 0.0f;
        return false;
    }
    if (out.enteredSide == nullptr) {
        // Reflected at the coat: final.
        out.record = &record;
        specularity = 1.0f - 0.99f * maxRoughness(st.coatLobe);
        out.specularity = specularity;
        return false;
    }
    Q = 1.0f;
    if (!absorb) {
        X = Lanes8::splat(1.0f);
        return true;
    }
    const float nu = medium.noScatter;
    const float r1 = medium.storedRandom;
    if (nu > r1) {
        X = medium.alongPathTransmittance;
        Q = nu;
        return true;
    }

    // Scattered on the way in.
    const float v = layerPhaseSpecularity(medium.anisotropy);
    specularity = v;
    const float s = 1.0f - nu;
    Q = s;
    const PhaseSplitSample& phase = medium.phase;
    const float d = phase.phaseSplit;
    const float t = s > 0.0f ? (r1 - nu) / s : 1.0f;
    if (t >= d) {
        // Up towards the inner lobe, against phaseUpper.
        if (!(phase.phaseUpper.z >= 1e-6f)) {
            out.pdf = 0.0f;
            return false;
        }
        Q = (1.0f - d) * s;
        X = medium.scatteredTransmittance;
        out.direction = phase.phaseUpper * -1.0f;
        return true;
    }
    // Single scattering straight back out through the coat.
    const math::Vec3f& lower = phase.phaseLower;
    const math::Vec3f& wo = record.woLocal;
    layerScatterTransmittance(X, medium.absorption, medium.scatteringColour, math::Vec3d(lower.x, lower.y, lower.z),
                              math::Vec3d(wo.x, wo.y, wo.z), medium.thickness);
    if (!(-lower.z >= 1e-6f)) {
        out.pdf = 0.0f;
        return false;
    }
    out.enteredSide = nullptr;
    out.weight *= X;
    out.pdf = s * phase.phaseLowerDensity * (1.0f - P);
    out.direction = lower * -1.0f;
    out.specularity = v;
    out.lobe = kAllLanes;
    out.record = &record;
    return false;
}

void MaterialStd::sampleLayered(BsdfSample& out, RandomManager& random, ShadingRecord& record) const
{
    Lanes8 X;
    float Q = 1.0f, exitSpecularity = -1.0f;
    if (!sampleLayerExit(out, random, X, Q, exitSpecularity, record))
        return;
    const StdSampleState& st = sampleState(record);
    const StdLayerMedium& medium = st.medium;
    const bool inherit = mediumInherited(st);
    const bool absorb = hasMedium != 0 && !inherit;
    const bool scatter = hasScattering != 0 && absorb;

    const BsdfSample& inner = medium.storedRandom < medium.noScatter ? st.innerWalk.base.inner : st.secondInner;
    float specularity = combineRoughness(exitSpecularity, inner.specularity);
    math::Vec3f direction = inner.direction;
    float pdf = inner.pdf;

    if (scatter) {
        StdMediumEvent event;
        if (!sampleMediumEvent(event, random, medium, direction)) {
            out.pdf = 0.0f;
            return;
        }
        if (event.scattered) {
            specularity = combineRoughness(specularity, layerPhaseSpecularity(medium.anisotropy));
            pdf = event.weight;
        } else {
            // Leaving unscattered was itself a choice of this probability;
            // evaluation counts it in its density too.
            pdf *= event.weight;
        }
        X *= event.transmittance;
        direction = event.direction;
        if (!(direction.z >= 1e-6f)) {
            out.pdf = 0.0f;
            return;
        }
    } else if (absorb) {
        float length = medium.thickness / direction.z;
        if (length > medium.maxPathLength)
            length = medium.maxPathLength;
        if (!(std::fabs(length) < 1e-12f)) {
            Lanes8 t;
            X *= beerLambert(t, medium.absorption, length);
        }
    }

    out.pdf = (1.0f - st.coatReflectProbability) * Q * pdf;
    out.weight = inner.weight * out.weight * X;
    out.direction = direction;
    out.enteredSide = nullptr;
    out.specularity = specularity;
    out.lobe = kAllLanes;
    out.record = &record;
}

void MaterialStd::sampleLayeredSubsurface(BsdfSample& out, RandomManager& random, ShadingRecord& record) const
{
    const StdSampleState& st = sampleState(record);
    const auto& lobe = *reinterpret_cast<const RwLobeContext*>(st.innerWalk.subsurfaceLobe);
    if ((record.recordFlags & kRecordNoFarSideIndex) != 0) {
        Lanes8 X;
        float Q = 1.0f, exitSpecularity = -1.0f;
        if (!sampleLayerExit(out, random, X, Q, exitSpecularity, record))
            return;
        BsdfSample walk;
        subsurface.sample(walk, lobe, random.sampleFloat2());
        if (!(walk.pdf >= 1e-6f)) {
            out.pdf = 0.0f;
            return;
        }
        // Entered from outside: the way in is not divided by Q.
        out.pdf = (1.0f - st.coatReflectProbability) * walk.pdf;
        out.weight = out.weight * walk.weight * X;
        out.enteredSide = walk.enteredSide;
        out.direction = walk.direction;
        out.lobe = walk.lobe;
    } else {
        subsurface.sample(out, lobe, random.sampleFloat2());
        if (!(out.pdf >= 1e-6f)) {
            out.pdf = 0.0f;
            return;
        }
        out.enteredSide = record.etaAfter;
    }
    out.specularity = 0.0f;
    out.record = &record;
}

void MaterialStd::sampleSheet(BsdfSample& out, RandomManager& random, ShadingRecord& record) const
{
    Lanes8 X;
    float Q = 1.0f, exitSpecularity = -1.0f;
    if (!sampleLayerExit(out, random, X, Q, exitSpecularity, record))
        return;
    const StdLayerMedium& medium = sampleState(record).medium;
    if (medium.noScatter > medium.storedRandom) {
        // Not scattered: straight on through the sheet.
        out.weight *= X;
        out.specularity = -1.0f;
    } else {
        // Scattered on the way in, the path leaves through the sheet's back
        // along phaseUpper reversed, crossing the coat there once more; its
        // density is that of the phase sample (Q is a probability, not a
        // density).
        const PhaseSplitSample& phase = medium.phase;
        Lanes8 F2;
        sheetExitFresnel(F2, phase.phaseUpper.z, *this, sampleState(record));
        if (!(1.0f - clampChoiceProbability(F2.mean()) >= 1e-6f)) {
            out.pdf = 0.0f; // the back of the coat reflects everything
            return;
        }
        out.pdf *= (1.0f - medium.noScatter) * phase.phaseUpperDensity;
        for (int k = 0; k < kLaneCount; ++k)
            out.weight[k] *= X[k] * (1.0f - F2[k]);
        out.specularity = exitSpecularity;
        (void)Q;
    }
    out.record = &record;
    out.lobe = kAllLanes;
    out.enteredSide = record.etaNear;
}

} // namespace ox::tovra
