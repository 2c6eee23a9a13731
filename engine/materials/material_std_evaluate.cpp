// The standard material's evaluation: the lobes that carry light from a given
// direction to the outgoing one, each as (pdf, weight, specularity), where pdf
// is the density with which sampling (material_std_sample.cpp) would produce
// that direction through the lobe and pdf times weight its contribution. The
// layered forms read the walk of the sample (material_std_walk.cpp) and give,
// term by term, the paths that sampling follows: reflection at the coat,
// single scattering in the layer, the inner lobe seen directly or after a
// scattering event, and, for a sheet, transmission out of its back.

#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/material_std.h"
#include "engine/runtime/assertion.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

bool terminated(const ShadingRecord& record) { return record.wavelengths == nullptr; }

float dot(const math::Vec3f& a, const math::Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

math::Vec3d widen(const math::Vec3f& v) { return math::Vec3d(v.x, v.y, v.z); }

// Beer-Lambert transmittance over the layer for a direction at cosine z,
// capped at the medium's longest path as the walk and sampling cap theirs.
void layerTransmittance(Lanes8& out, const StdLayerMedium& medium, float z)
{
    float length = medium.thickness / z;
    if (length > medium.maxPathLength)
        length = medium.maxPathLength;
    if (std::fabs(length) < 1e-12f)
        out = Lanes8::splat(1.0f);
    else
        beerLambert(out, medium.absorption, length);
}

// The coat's own reflection towards wi, unless the coat is skipped or
// mirror-like (a mirror is met only by sampling).
void addCoatReflection(EvaluationList& list, const BsdfMSA& coat, const StdSampleState& st, const math::Vec3f& wi,
                       ShadingRecord& record)
{
    const float coatSpecularity = 1.0f - 0.99f * maxRoughness(st.coatLobe);
    if (std::fabs(coatSpecularity) > 0.995f || st.coatSkipped)
        return;
    EvaluationEntry entry;
    coat.evaluateLobe(entry, wi, record.woLocal, st.coatLobe, st.coatReflectProbability);
    if (entry.pdf >= 1e-6f)
        addContribution(list, record, entry.pdf, entry.weight, coatSpecularity);
}

// (1 - F) / q per lane.
Lanes8 transmittedFraction(const Lanes8& F, float q)
{
    Lanes8 out;
    for (int k = 0; k < kLaneCount; ++k)
        out[k] = (1.0f - F[k]) / q;
    return out;
}

} // namespace

float layerPhaseSpecularity(float g)
{
    if (!(g >= 0.0f))
        return 0.0f;
    const float g4 = (g * g) * (g * g);
    return g4 < 0.995f ? g4 : 0.995f;
}

float layerPhaseDensity(float c, float g)
{
    const float k = schlickK(g);
    const float d = 1.0f - c * k;
    return (1.0f - k * k) / (12.566371f * (d * d));
}

void addContribution(EvaluationList& list, ShadingRecord& record, double pdf, const Lanes8& weight, float specularity)
{
    if (!(pdf >= 9.9999999747524271e-7) || !std::isfinite(pdf))
        return;
    for (int k = 0; k < kLaneCount; ++k)
        if (!std::isfinite(weight[k]))
            return;
    EvaluationEntry entry;
    entry.pdf = static_cast<float>(pdf);
    entry.weight = weight;
    entry.record = &record;
    entry.specularity = specularity;
    list.append(entry);
}

void sheetExitFresnel(Lanes8& out, float cosine, const MaterialStd& material, const StdSampleState& state)
{
    if (state.coatSkipped) {
        out = Lanes8{};
        return;
    }
    const MsaLobeContext& lobe = state.coatLobe;
    const Lanes8 coatIndex = material.coat.ownIor > 0.0f ? Lanes8::splat(material.coat.ownIor) : lobe.ownEta;
    const WavelengthSet* set = lobe.record != nullptr ? lobe.record->wavelengths : nullptr;
    fresnelSpectral(out, cosine, *lobe.outerEta, coatIndex, nullptr, nullptr, set ? &set->wavelength : nullptr,
                    lobe.filmThickness, lobe.filmIor, material.coat.ggx.reflectanceMode != 0);
}

void MaterialStd::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                           const math::Vec3f& geometricNormal)
{
    if (terminated(record) || innerBsdf == nullptr || !(std::fabs(record.woLocal.z) >= 1e-6f))
        return;
    math::Vec3f local = record.frame.toLocal(wi);
    const float length = std::sqrt(dot(local, local));
    if (!(length > 0.0f))
        return;
    local = local * (1.0f / length);
    if (local.z >= 1e-6f) {
        if ((lobeSides & kReflectSide) == 0)
            return;
    } else if ((lobeSides & kTransmitSide) == 0 || !(local.z < -1e-6f)) {
        return;
    }
    if (!(dot(wi, geometricNormal) * local.z >= 0.0f))
        return;
    const bool front = local.z >= 1e-6f;

    EvaluationEntry entry;
    if (!hasLayer()) {
        if (innerBsdf == &base) {
            const auto& lobe = *static_cast<const MsaLobeContext*>(plainLobe(record));
            base.evaluateLobe(entry, local, record.woLocal, lobe, -1.0f);
            if (entry.pdf >= 1e-6f)
                addContribution(list, record, entry.pdf, entry.weight, 1.0f - maxRoughness(lobe));
        } else if (innerBsdf == &orenNayar) {
            entry.pdf = 0.0f;
            orenNayar.evaluate(entry, local, record.woLocal,
                               *static_cast<const OrenNayarLobeContext*>(plainLobe(record)));
            if (entry.pdf >= 1e-6f)
                addContribution(list, record, entry.pdf, entry.weight, 0.0f);
        } else if (innerBsdf == &subsurface) {
            entry.pdf = 0.0f;
            subsurface.evaluate(entry, local);
            if (entry.pdf >= 1e-6f)
                addContribution(list, record, entry.pdf, entry.weight, 0.0f);
        }
        return;
    }

    if (innerBsdf == &subsurface) {
        const bool noFarSide = (record.recordFlags & kRecordNoFarSideIndex) != 0;
        if (front) {
            if (noFarSide)
                evaluateLayerFront(list, local, record);
        } else if (!noFarSide) {
            entry.pdf = 0.0f;
            subsurface.evaluate(entry, local);
            if (entry.pdf >= 1e-6f)
                addContribution(list, record, entry.pdf, entry.weight, 0.0f);
        }
    } else if (hasSubstrate != 0) {
        if (front)
            evaluateLayered(list, local, record);
    } else if (front) {
        evaluateLayerFront(list, local, record);
    } else {
        evaluateSheetTransmission(list, local, record);
    }
}

void MaterialStd::evaluateD(EvaluationListD&, const math::Vec3d&, const math::Vec3d&, ShadingRecord&)
{
    recordAssertion("0");
}

void MaterialStd::evaluateLayerFront(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const
{
    if (terminated(record) || !(wi.z >= 1e-6f))
        return;
    const StdSampleState& st = sampleState(record);
    const StdLayerMedium& medium = st.medium;
    const bool inherit = mediumInherited(st);
    const bool scatter = hasScattering != 0 && hasMedium != 0 && !inherit;
    const math::Vec3f& wo = record.woLocal;
    const float P = st.coatReflectProbability;

    addCoatReflection(list, coat, st, wi, record);
    const float q = 1.0f - P;
    if (!(q >= 1e-6f) || !scatter)
        return;
    const float s = 1.0f - medium.noScatter;
    if (!(s > 1e-6f))
        return;
    const Lanes8 Fq = transmittedFraction(st.coatFresnel, q);
    const math::Vec3f back = wi * -1.0f;
    Lanes8 T;
    layerScatterTransmittance(T, medium.absorption, medium.scatteringColour, widen(back), widen(wo), medium.thickness);
    addContribution(list, record, double(layerPhaseDensity(dot(back, wo), medium.anisotropy)) * s * q, T * Fq,
                    layerPhaseSpecularity(medium.anisotropy));
}

void MaterialStd::evaluateLayered(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const
{
    if (terminated(record) || !(wi.z >= 1e-6f))
        return;
    const StdSampleState& st = sampleState(record);
    const StdLayerMedium& medium = st.medium;
    const bool inherit = mediumInherited(st);
    const bool absorb = hasMedium != 0 && !inherit;
    const bool scatter = hasScattering != 0 && absorb;
    const math::Vec3f& wo = record.woLocal;
    const float P = st.coatReflectProbability;

    addCoatReflection(list, coat, st, wi, record);
    const float q = 1.0f - P;
    if (!(q >= 1e-6f))
        return;
    const Lanes8 Fq = transmittedFraction(st.coatFresnel, q);
    Lanes8 To = Lanes8::splat(1.0f), Ti = Lanes8::splat(1.0f);
    if (absorb) {
        layerTransmittance(To, medium, wo.z);
        layerTransmittance(Ti, medium, wi.z);
    }
    const StdBaseWalk& walk = st.innerWalk.base;
    const float nu = medium.noScatter;
    const float v = layerPhaseSpecularity(medium.anisotropy);
    const float g = medium.anisotropy;

    if (scatter) {
        const float s = 1.0f - nu;
        const float d = medium.phase.phaseSplit;
        const float nu1 = medium.innerNoScatter[0], nu2 = medium.innerNoScatter[1];
        if (s > 1e-6f) {
            // Single scattering back out through the coat.
            const math::Vec3f back = wi * -1.0f;
            Lanes8 T;
            layerScatterTransmittance(T, medium.absorption, medium.scatteringColour, widen(back), widen(wo),
                                      medium.thickness);
            addContribution(list, record, double(layerPhaseDensity(dot(back, wo), g)) * s * q, T * Fq, v);

            // Scattered on the way in, then the inner lobe, then straight out.
            // The walk's ν2 belongs to the walk's own exit direction; the way
            // out towards this light is unscattered with the light's own
            // probability, as sampling finds it for a path leaving there.
            float exitLength = 0.0f;
            const float nuLight = layerPathProbability(exitLength, medium, wi);
            if (nu2 > 1e-6f && nuLight > 1e-6f) {
                const math::Vec3f& up = medium.phase.phaseUpper;
                const math::Vec3f b =
                    innerBsdf == &base
                        ? turnToLobe(up, reinterpret_cast<const MsaLobeContext*>(st.innerLobe)->rotation)
                        : up;
                EvaluationEntry e;
                const float es = evaluateInner(e, wi, b, list, record);
                if (e.pdf >= 1e-6f)
                    addContribution(list, record, double(1.0f - d) * q * s * nuLight * e.pdf,
                                    Fq * medium.scatteredTransmittance * e.weight * Ti, es < v ? es : v);
            }
            // Scattered on the way in and again on the way out.
            if (1.0f - nu2 > 1e-6f) {
                const BsdfSample& second = st.secondInner;
                Lanes8 T;
                layerPathTransmittance(T, medium.absorption, medium.scatteringColour, widen(wi),
                                       widen(second.direction), medium.thickness);
                addContribution(list, record,
                                double(layerPhaseDensity(dot(second.direction, wi), g)) * (1.0f - d) * q * s *
                                    (1.0f - nu2),
                                Fq * medium.scatteredTransmittance * second.weight * T,
                                second.specularity < v ? second.specularity : v);
            }
        }
        // Straight to the inner lobe, scattered on the way out.
        if (nu > 1e-6f) {
            const BsdfSample& first = walk.inner;
            Lanes8 T;
            layerPathTransmittance(T, medium.absorption, medium.scatteringColour, widen(wi), widen(first.direction),
                                   medium.thickness);
            addContribution(list, record,
                            double(layerPhaseDensity(dot(first.direction, wi), g)) * nu * (1.0f - nu1) * q,
                            To * Fq * first.weight * T, first.specularity < v ? first.specularity : v);
        }
    }

    // The inner lobe seen directly.
    EvaluationEntry e;
    const float es = evaluateInner(e, wi, walk.wo, list, record);
    if (e.pdf >= 1e-6f && nu > 1e-6f) {
        // Unscattered on the way out towards the light (see above).
        float exitLength = 0.0f;
        const float nu1 = scatter ? layerPathProbability(exitLength, medium, wi) : 1.0f;
        Lanes8 w = e.weight * Fq;
        if (absorb)
            w = w * Ti * To;
        addContribution(list, record, double(nu) * q * nu1 * e.pdf, w, es);
    }
}

float MaterialStd::evaluateInner(EvaluationEntry& entry, const math::Vec3f& a, const math::Vec3f& b,
                                 EvaluationList&, ShadingRecord& record) const
{
    entry.pdf = 0.0f;
    entry.record = &record;
    const StdSampleState& st = sampleState(record);
    if (innerBsdf == &base) {
        const auto& lobe = *reinterpret_cast<const MsaLobeContext*>(st.innerLobe);
        const math::Vec3f shading = turnFromLobe(b, lobe.rotation);
        base.evaluateLobe(entry, a, shading, lobe, -1.0f);
        if (!(entry.pdf >= 1e-6f))
            return 0.0f;
        return lobe.diffuse != 0 ? 0.0f : 1.0f - maxRoughness(lobe);
    }
    if (innerBsdf == &orenNayar)
        orenNayar.evaluate(entry, a, b, *reinterpret_cast<const OrenNayarLobeContext*>(st.innerLobe));
    return 0.0f;
}

void MaterialStd::evaluateSheetTransmission(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const
{
    if (terminated(record) || hasScattering == 0 || hasMedium == 0)
        return;
    const StdSampleState& st = sampleState(record);
    if (mediumInherited(st))
        return;
    const StdLayerMedium& medium = st.medium;
    const math::Vec3f back = wi * -1.0f;
    // The phase lobe lies around the record's outgoing direction, as the
    // walk drew it.
    const math::Vec3f& wo = record.woLocal;
    const float c = dot(back, wo);
    Lanes8 L;
    layerPathTransmittance(L, medium.absorption, medium.scatteringColour, widen(back), widen(wo), medium.thickness);
    const float q = 1.0f - st.coatReflectProbability;
    if (!(q >= 1e-24f))
        return;
    const Lanes8 Fq = transmittedFraction(st.coatFresnel, q);

    Lanes8 F2;
    sheetExitFresnel(F2, -wi.z, *this, st);
    // The back of the coat is crossed without a choice: (1 - F2) weighs the
    // path and the density is the phase lobe's, as sampling draws it.
    if (!(1.0f - clampChoiceProbability(F2.mean()) >= 1e-6f))
        return;
    Lanes8 w;
    for (int k = 0; k < kLaneCount; ++k)
        w[k] = (1.0f - F2[k]) * Fq[k] * L[k];
    addContribution(list, record, double(1.0f - medium.noScatter) * layerPhaseDensity(c, medium.anisotropy) * q, w,
                    layerPhaseSpecularity(medium.anisotropy));
}

} // namespace ox::tovra
