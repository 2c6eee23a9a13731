// The standard material's per-sample layer walk: for a layered material the
// light's way through coat, medium and inner lobe is drawn once per shading
// sample, before any direction is sampled or evaluated, and kept in the
// record's StdSampleState. Sampling and evaluation read it.
//
// Random numbers are drawn in a fixed order (the coat pairs, the inner walk,
// one spare value, the medium), so a path's decisions repeat when its sample
// sequence repeats. A sample that cannot be walked is terminated by clearing
// the record's wavelength-set reference; sampling and evaluation then give
// nothing.

#include <cfloat>
#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/material_std.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

// Absorption of a lane whose transmittance is (numerically) zero.
constexpr float kOpaqueAbsorption = 27.631021f;

void terminate(ShadingRecord& record) { record.wavelengths = nullptr; }

bool finite(float x) { return std::isfinite(x); }

float clampUnit(float x) { return finite(x) ? (x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x)) : 0.0f; }

// Keeps a layer medium usable whatever its inputs gave: absorption lanes
// non-negative and finite, colour, albedo and anisotropy in range, lengths
// non-negative. Non-finite values would otherwise reach the weights.
void sanitiseMedium(StdLayerMedium& m)
{
    float sum = 0.0f;
    for (int k = 0; k < kLaneCount; ++k) {
        float s = m.absorption[k];
        if (!(s >= 0.0f))
            s = std::isnan(s) ? kOpaqueAbsorption : 0.0f;
        else if (!(s <= kOpaqueAbsorption))
            s = kOpaqueAbsorption;
        m.absorption[k] = s;
        sum += s;
        m.scatteringColour[k] = clampUnit(m.scatteringColour[k]);
    }
    if (!finite(m.meanAbsorption) || m.meanAbsorption < 0.0f)
        m.meanAbsorption = sum * 0.125f;
    m.albedo = clampUnit(m.albedo);
    const float g = finite(m.anisotropy) ? m.anisotropy : 0.0f;
    m.anisotropy = g < -1.0f ? -1.0f : (g > 1.0f ? 1.0f : g);
    if (!(m.thickness >= 0.0f) || !finite(m.thickness))
        m.thickness = 0.0f;
    if (!(m.maxPathLength >= 0.0f) || !finite(m.maxPathLength))
        m.maxPathLength = m.thickness * 10.555f;
}

// A probability from the medium, kept in [0, 1] (a non-finite one counts as
// no scattering).
float probability(float p) { return finite(p) ? (p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p)) : 1.0f; }

// Cosine-distributed reflection of a lobe turned diffuse, from a given pair
// (the form the diffuse sampler draws).
void diffuseFromPair(BsdfSample& out, const MsaLobeContext& lobe, const math::Vec2f& u)
{
    out.pdf = 0.0f;
    out.record = lobe.record;
    const float cosTheta = std::sqrt(1.0f - u.x);
    if (!(cosTheta >= 1e-6f))
        return;
    const float sinTheta = std::sqrt(u.x);
    const float phi = 6.2831855f * u.y;
    out.pdf = cosTheta * 0.31830987f;
    out.weight = lobe.ownEta;
    out.direction = math::Vec3f(std::sin(phi) * sinTheta, std::cos(phi) * sinTheta, cosTheta);
    out.enteredSide = nullptr;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
}

const Lanes8* laneWavelengths(const ShadingRecord& record)
{
    return record.wavelengths != nullptr ? &record.wavelengths->wavelength : nullptr;
}

} // namespace

void drawSamplePairs(math::Vec2f dest[8], const math::Vec2f& first, RandomManager& random)
{
    dest[0] = first;
    for (int i = 1; i < 8; ++i)
        dest[i] = random.sampleFloat2();
}

void MaterialStd::setupSample(ShadingRecord& record, RandomManager* pathSample, double)
{
    if (!hasLayer())
        return;
    if (innerBsdf == &subsurface && (record.recordFlags & kRecordNoFarSideIndex) == 0)
        return;
    if (pathSample == nullptr) {
        terminate(record); // nothing to draw the walk from
        return;
    }
    prepareLayerWalk(record, *pathSample);
}

void MaterialStd::prepareLayerWalk(ShadingRecord& record, RandomManager& random) const
{
    StdSampleState& st = sampleState(record);
    st.record = &record;
    if (record.wavelengths == nullptr)
        return;
    const bool inherit = mediumInherited(st);
    const bool absorb = hasMedium != 0 && !inherit;
    const bool scatter = hasScattering != 0 && !inherit;
    StdLayerMedium& medium = st.medium;
    sanitiseMedium(medium);

    // The coat microfacet the outgoing direction meets.
    st.walkWo = turnToLobe(record.woLocal, st.coatLobe.rotation);
    drawSamplePairs(st.coatPairs, random.sampleFloat2(), random);
    u32 attempts = 0;
    const float cosC = coat.sampleNormal(st.coatNormal, attempts, st.walkWo, st.coatLobe, st.coatPairs);
    if (!(cosC >= 1e-6f)) {
        terminate(record);
        return;
    }
    if (st.coatSkipped) {
        st.coatFresnel = Lanes8{};
    } else {
        // A coat without a scalar index (a tabulated one) uses its own lanes.
        const Lanes8 coatIndex = coat.ownIor > 0.0f ? Lanes8::splat(coat.ownIor) : st.coatLobe.ownEta;
        fresnelSpectral(st.coatFresnel, cosC, *st.coatLobe.outerEta, coatIndex, nullptr, st.coatLobe.kappaRef,
                        laneWavelengths(record), st.coatLobe.filmThickness, st.coatLobe.filmIor,
                        coat.ggx.reflectanceMode != 0);
    }

    // The inner walk.
    st.hasBaseReflectance = false;
    if (innerBsdf == &base && hasSubstrate == 0) {
        StdSheetWalk& sheet = st.innerWalk.sheet;
        sheet.wo = turnToLobe(record.woLocal, st.coatLobe.rotation);
        if (!(sheet.wo.z >= 1e-6f)) {
            terminate(record);
            return;
        }
        drawSamplePairs(sheet.pairs, random.sampleFloat2(), random);
        if (!(coat.sampleNormal(sheet.normal, attempts, sheet.wo, st.coatLobe, sheet.pairs) >= 1e-6f)) {
            terminate(record);
            return;
        }
        if (!coat.sampleReflection(sheet.reflection, Lanes8{}, sheet.wo, sheet.normal, st.coatLobe)) {
            terminate(record);
            return;
        }
        (void)random.sampleFloat();
    } else if (innerBsdf == &base) {
        StdBaseWalk& walk = st.innerWalk.base;
        const auto& lobe = *reinterpret_cast<const MsaLobeContext*>(st.innerLobe);
        walk.wo = turnToLobe(record.woLocal, lobe.rotation);
        if (lobe.diffuse != 0) {
            // One pair, kept as the first of the walk's pairs so that the
            // scattering set-up samples the same diffuse lobe.
            const math::Vec2f pair = random.sampleFloat2();
            for (math::Vec2f& p : walk.pairs)
                p = pair;
            diffuseFromPair(walk.inner, lobe, pair);
            if (!(walk.inner.pdf >= 1e-6f)) {
                terminate(record);
                return;
            }
            walk.reflectance = lobe.ownEta;
        } else {
            if (!(walk.wo.z >= 1e-6f)) {
                terminate(record);
                return;
            }
            drawSamplePairs(walk.pairs, random.sampleFloat2(), random);
            const float cosB = base.sampleNormal(walk.normal, attempts, walk.wo, lobe, walk.pairs);
            if (!(cosB >= 1e-6f)) {
                terminate(record);
                return;
            }
            fresnelSpectral(walk.reflectance, cosB, *lobe.outerEta, *lobe.innerEta, nullptr, lobe.kappaRef,
                            laneWavelengths(record), lobe.filmThickness, lobe.filmIor, base.ggx.reflectanceMode != 0);
            if (!base.sampleReflection(walk.inner, walk.reflectance, walk.wo, walk.normal, lobe)) {
                terminate(record);
                return;
            }
        }
        st.hasBaseReflectance = true;
    } else if (innerBsdf == &orenNayar) {
        StdBaseWalk& walk = st.innerWalk.base;
        const auto& lobe = *reinterpret_cast<const OrenNayarLobeContext*>(st.innerLobe);
        if (!(record.woLocal.z >= 1e-6f)) {
            terminate(record);
            return;
        }
        walk.wo = record.woLocal;
        walk.pairs[0] = random.sampleFloat2();
        for (int i = 1; i < 8; ++i)
            walk.pairs[i] = walk.pairs[0];
        walk.reflectance = lobe.reflectance;
        if (!orenNayar.sample(walk.inner, lobe, record.woLocal, random.sampleFloat2())) {
            terminate(record);
            return;
        }
        st.hasBaseReflectance = true;
    }
    (void)random.sampleFloat();

    // The medium on the way in.
    if (!absorb) {
        medium.alongPathTransmittance = Lanes8::splat(1.0f);
        medium.noScatter = 1.0f;
        medium.storedRandom = 0.0f;
    } else {
        medium.storedRandom = random.sampleFloat();
        (void)random.sampleFloat();
        float length = 0.0f;
        const float q = probability(layerPathProbability(length, medium, record.woLocal));
        medium.noScatter = q;
        if (q > 0.0f) {
            if (std::fabs(length) < 1e-12f || !finite(length))
                medium.alongPathTransmittance = Lanes8::splat(1.0f);
            else
                beerLambert(medium.alongPathTransmittance, medium.absorption, length);
        } else {
            medium.alongPathTransmittance = Lanes8::splat(1.0f); // never read: every path scatters
        }
        if (scatter && !prepareLayerScattering(record, record.woLocal, random.sampleFloat2())) {
            terminate(record);
            return;
        }
    }

    // The probability of reflecting at the coat.
    const Lanes8& F = st.coatFresnel;
    float P = 0.0f;
    if (scatter || !st.hasBaseReflectance) {
        P = F.mean();
    } else {
        const Lanes8& B = st.innerWalk.base.reflectance;
        float sum = 0.0f;
        for (int k = 0; k < kLaneCount; ++k) {
            const float d = F[k] + (1.0f - F[k]) * B[k];
            // A lane that neither reflects at the coat nor below it adds
            // nothing (0/0 would make the whole mean undefined).
            if (d > 0.0f)
                sum += F[k] / d;
        }
        P = sum * 0.125f;
    }
    st.coatReflectProbability = clampChoiceProbability(P);
}

bool MaterialStd::prepareLayerScattering(ShadingRecord& record, const math::Vec3f& wo, const math::Vec2f& u) const
{
    StdSampleState& st = sampleState(record);
    StdLayerMedium& medium = st.medium;
    PhaseSplitSample& phase = medium.phase;
    sampleSchlickPhaseSplit(phase, math::Vec3d(wo.x, wo.y, wo.z), medium.anisotropy, math::Vec2d(u.x, u.y));
    if (!(phase.phaseUpperDensity >= 1e-6f) || !(phase.phaseUpper.z >= 1e-6f))
        return false;
    layerPathTransmittanceCos(medium.scatteredTransmittance, medium.absorption, medium.scatteringColour, wo.z,
                              phase.phaseUpper.z);
    if (innerBsdf == &subsurface)
        return true;

    u32 attempts = 0;
    math::Vec3f h;
    if (innerBsdf == &base && hasSubstrate == 0) {
        const math::Vec3f up = turnToLobe(phase.phaseUpper, st.coatLobe.rotation);
        if (!(coat.sampleNormal(h, attempts, up, st.coatLobe, st.innerWalk.sheet.pairs) >= 1e-6f))
            return false;
        // A sheet has no inner samples; these keep every later use inert.
        medium.innerNoScatter[0] = medium.innerNoScatter[1] = FLT_MAX;
        medium.innerPathLength[0] = medium.innerPathLength[1] = FLT_MAX;
        return true;
    }

    StdBaseWalk& walk = st.innerWalk.base;
    if (innerBsdf == &base) {
        const auto& lobe = *reinterpret_cast<const MsaLobeContext*>(st.innerLobe);
        if (lobe.diffuse != 0) {
            // The diffuse lobe answers the scattered direction as it answers
            // any other, so evaluation (which evaluates that lobe) agrees.
            diffuseFromPair(st.secondInner, lobe, walk.pairs[0]);
            if (!(st.secondInner.pdf >= 1e-6f))
                return false;
        } else {
            const math::Vec3f up = turnToLobe(phase.phaseUpper, lobe.rotation);
            const float cosB = base.sampleNormal(h, attempts, up, lobe, walk.pairs);
            if (!(cosB >= 1e-6f))
                return false;
            Lanes8 F;
            fresnelSpectral(F, cosB, *lobe.outerEta, *lobe.innerEta, nullptr, lobe.kappaRef, laneWavelengths(record),
                            lobe.filmThickness, lobe.filmIor, base.ggx.reflectanceMode != 0);
            if (!base.sampleReflection(st.secondInner, F, up, h, lobe))
                return false;
        }
    } else {
        const auto& lobe = *reinterpret_cast<const OrenNayarLobeContext*>(st.innerLobe);
        if (!orenNayar.sample(st.secondInner, lobe, phase.phaseUpper, walk.pairs[0]))
            return false;
    }
    float length = 0.0f;
    medium.innerNoScatter[0] = probability(layerPathProbability(length, medium, walk.inner.direction));
    medium.innerPathLength[0] = length;
    medium.innerNoScatter[1] = probability(layerPathProbability(length, medium, st.secondInner.direction));
    medium.innerPathLength[1] = length;
    return true;
}

} // namespace ox::tovra
