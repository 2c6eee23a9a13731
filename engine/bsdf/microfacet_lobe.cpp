// Sampling and evaluation of a BsdfMSA lobe (single precision, the orvane
// path): the diffuse stand-in, reflection at a given microfacet normal, the
// reflection-or-refraction choice, the complete lobe sampler and the lobe
// evaluation. Directions are turned into the lobe frame by the sample's
// anisotropy rotation first; sampled directions are turned back.

#include "engine/bsdf/microfacet_lobe.h"

#include <cmath>

#include <ox/sin_cos.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/sampling/random_manager.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

constexpr float kInvPi = 0.31830987f;

float dot(const math::Vec3f& a, const math::Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A vector of zero or NaN length comes back unchanged, which avoids a division by zero.
// evaluateLobe meets this when wo and wi cancel at equal indices; its test on dot(wo, h) then
// rejects the zero vector.
math::Vec3f normalised(const math::Vec3f& v)
{
    const float len = std::sqrt(dot(v, v));
    return len > 0.0f ? v * (1.0f / len) : v;
}

// Needs a unit h, which keeps the length of v. The result can point below the surface, so callers
// test its z before using it.
math::Vec3f mirror(const math::Vec3f& v, const math::Vec3f& h) { return h * (2.0f * dot(v, h)) - v; }

// Falls linearly with roughness: 0.001 gives 0.99901 and 1 gives 0.01. Over that range it stays
// positive, clear of the 0 that diffuse results carry and of the -1 that marks straight passage.
float sampleSpecularity(const MsaLobeContext& lobe) { return 1.0f - 0.99f * maxRoughness(lobe); }

const Lanes8* laneWavelengths(const MsaLobeContext& lobe)
{
    return lobe.record != nullptr && lobe.record->wavelengths != nullptr ? &lobe.record->wavelengths->wavelength
                                                                           : nullptr;
}

// Without a record the weight is 0, so the `smooth` tests below then depend on the lobe's
// specularity alone.
float detailWeightOf(const MsaLobeContext& lobe) { return lobe.record != nullptr ? lobe.record->detailWeight : 0.0f; }

// A far-side index was given to beginShading.
bool hasFarSideIndex(const MsaLobeContext& lobe)
{
    return lobe.record != nullptr && (lobe.record->recordFlags & kRecordNoFarSideIndex) == 0;
}

// Multiple-scattering compensation of a conductor lobe: adds the tabulated
// loss, coloured by F0, to the weight lanes and returns the pdf factor (1/E).
// dir is the sampled (or given) direction, wo the outgoing one.
float lobeConductorCompensation(Lanes8& weight, float pdf, const Lanes8& f0, const math::Vec3f& dir,
                                const math::Vec3f& wo, const float rough[2], float blend)
{
    return reflectCompensationF(weight.data(), pdf, f0.data(), dir.data(), wo.data(), rough, blend);
}

// The dielectric's: scales the weight lanes by `scale`, adds the tabulated
// loss when multiple scattering is on, and returns the pdf factor (1/E).
// etaI is the index on wo's side, etaT the other side's; a positive own index
// replaces etaT.
float lobeDielectricCompensation(Lanes8& weight, const math::Vec3f& dir, const math::Vec3f& wo, const float rough[2],
                                 float etaI, float etaT, float ownIor, float scale, bool multiScattering)
{
    return dielectricCompensationF(weight.data(), dir.data(), wo.data(), rough, etaI, etaT, ownIor, scale,
                                   multiScattering);
}

} // namespace

// Fills the reflectance lanes for one cosine in one of three ways. A conductor passes its
// extinction, a dielectric with a positive ownIor puts that index on the far side in every lane,
// and any other dielectric uses the two index sets of the lobe. `forward` matters in the last case
// alone, where false swaps the sides.
void BsdfMSA::lobeFresnel(Lanes8& out, float cosine, const MsaLobeContext& lobe, bool forward) const
{
    const Lanes8* wavelengths = laneWavelengths(lobe);
    if (ggx.dielectric == 0) {
        fresnelSpectral(out, cosine, *lobe.outerEta, *lobe.innerEta, nullptr, lobe.kappaRef, wavelengths,
                        lobe.filmThickness, lobe.filmIor, ggx.reflectanceMode != 0);
        return;
    }
    if (ownIor > 0.0f) {
        fresnelSpectral(out, cosine, *lobe.outerEta, Lanes8::splat(ownIor), nullptr, nullptr, wavelengths,
                        lobe.filmThickness, lobe.filmIor, false);
        return;
    }
    if (forward)
        fresnelSpectral(out, cosine, *lobe.outerEta, *lobe.innerEta, nullptr, nullptr, wavelengths,
                        lobe.filmThickness, lobe.filmIor, false);
    else
        fresnelSpectral(out, cosine, *lobe.innerEta, *lobe.outerEta, nullptr, nullptr, wavelengths,
                        lobe.filmThickness, lobe.filmIor, false);
}

void BsdfMSA::sampleDiffuse(BsdfSample& sample, RandomManager& random, const MsaLobeContext& lobe) const
{
    const math::Vec2f u = random.sampleFloat2();
    const float cosTheta = std::sqrt(1.0f - u.x);
    // u.x at or next to 1 gives a grazing direction with a vanishing density. The pdf of 0 marks
    // the sample as failed, and the other fields are not written here.
    if (!(cosTheta >= 1e-6f)) {
        sample.pdf = 0.0f;
        return;
    }
    const float sinTheta = std::sqrt(u.x);
    float sinPhi, cosPhi;
    math::sinCosTurn(u.y, sinPhi, cosPhi);
    sample.pdf = cosTheta * kInvPi;
    // A diffuse lobe carries its reflectance in ownEta. The cosine and 1/π cancel against the pdf,
    // so this is the whole weight.
    sample.weight = lobe.ownEta;
    sample.direction = math::Vec3f(sinPhi * sinTheta, cosPhi * sinTheta, cosTheta);
    sample.enteredSide = nullptr;
    sample.specularity = 0.0f;
    sample.lobe = kAllLanes;
    sample.record = lobe.record;
}

// Reflects without choosing between reflection and refraction, so neither weight nor pdf carries a
// choice probability. On false the pdf keeps its earlier value, while the weight may already be
// overwritten; the caller has to go by the return value.
bool BsdfMSA::sampleReflection(BsdfSample& sample, const Lanes8& reflectance, const math::Vec3f& wo,
                               const math::Vec3f& h, const MsaLobeContext& lobe) const
{
    const math::Vec3f r = mirror(wo, h);
    if (!(r.z >= 1e-6f))
        return false;
    float pdf = microfacetReflectionTerm(sample.weight, reflectance, r.data(), wo.data(), h.data(), lobe.roughness);
    if (!(pdf >= 1e-6f))
        return false;
    sample.direction = turnFromLobe(r, lobe.rotation);
    sample.enteredSide = nullptr;
    sample.lobe = kAllLanes;
    sample.specularity = sampleSpecularity(lobe);
    sample.record = lobe.record;
    // Compensation works in the lobe frame, hence r and not sample.direction, which has been
    // turned back by now. It adds to the weight, so it has to follow microfacetReflectionTerm.
    if (ggx.dielectric == 0) {
        Lanes8 f0;
        conductorF0(f0, lobe.ownEta, lobe.ownKappa);
        pdf *= lobeConductorCompensation(sample.weight, pdf, f0, r, wo, lobe.roughness, detailWeightOf(lobe));
    } else {
        // Scale 1, as there is no choice probability to divide out. The mask keeps the lane index
        // within the eight lanes.
        pdf *= lobeDielectricCompensation(sample.weight, r, wo, lobe.roughness, (*lobe.outerEta)[lobe.lane & 7],
                                            (*lobe.innerEta)[lobe.lane & 7], ownIor, 1.0f, multiScattering);
    }
    sample.pdf = pdf;
    return true;
}

// Picks reflection when u < m and transmission otherwise, dividing the weight by the probability
// of the branch and multiplying the pdf by it. With m = 0.25 and u = 0.6 it transmits, with weight
// / 0.75 and pdf * 0.75. The pdf starts at 0, so each early return reads as a failed sample. R is
// changed in place in the smooth case. Multiple scattering is left to sampleGivenNormal.
void BsdfMSA::sampleWithNormal(BsdfSample& sample, Lanes8& R, const math::Vec3f& wo, const math::Vec3f& h,
                               const MsaLobeContext& lobe, float u, float P) const
{
    sample.pdf = 0.0f;
    sample.record = lobe.record;
    const math::Vec3f r = mirror(wo, h);
    float m = 1.0f;
    bool reflect = true;

    if (ggx.dielectric != 0) {
        const int lane = lobe.lane & 7;
        const float etaI = (*lobe.outerEta)[lane];
        const float etaT = (*lobe.innerEta)[lane];
        // A negative P asks for a probability derived from the mean reflectance. evaluateLobe
        // derives it the same way; if the two drift apart, evaluated densities no longer match the
        // sampled ones.
        m = P >= 0.0f ? P : clampChoiceProbability(R.mean());
        const bool smooth = lobe.specularity >= 0.995f && detailWeightOf(lobe) == 0.0f;
        const bool straight = std::fabs(etaI - etaT) <= 1e-6f || smooth;
        // Turns reflection off: with m = 0 every u in [0, 1] takes the straight branch below,
        // which smooth has already enabled, giving a pdf of 1 and a weight of 1 per lane before
        // the tint.
        if (smooth && hasFarSideIndex(lobe)) {
            R = Lanes8{};
            m = 0.0f;
        }
        if (straight && u >= m) {
            // Straight on without scattering.
            const float q = 1.0f - m;
            // This is the probability of a discrete event, not a density per solid angle. A lane
            // with R = 0.28 and q = 0.9 gets the weight 0.72 / 0.9 = 0.8.
            sample.pdf = q;
            for (int k = 0; k < kLaneCount; ++k)
                sample.weight[k] = (1.0f - R[k]) / q;
            // The tint applies under this same condition in both transmission branches here and in
            // evaluateLobe; they have to stay in step for sampled and evaluated weights to agree.
            if (medium.inverseDepth == 0.0f)
                sample.weight *= lobe.tint;
            // Non-null marks a crossing of the interface, while reflections store null. The
            // pointer refers to the lobe's index lanes and is not a copy, so those lanes have to
            // outlive the use of the sample.
            sample.enteredSide = lobe.innerEta;
            sample.direction = turnFromLobe(wo * -1.0f, lobe.rotation);
            // sampleGivenNormal recognises unscattered passage by this exact value and skips the
            // compensation.
            sample.specularity = -1.0f;
            sample.lobe = kAllLanes;
            return;
        }
        // Applies to refraction too: a normal whose mirrored direction dips below the surface is
        // dropped whichever way u falls. refractionTerm repeats the test, so evaluation rejects
        // the same normals.
        if (!(r.z >= 1e-6f))
            return;
        if (u >= m) {
            // Snell's law, with k the squared cosine on the far side. For indices 1 to 1.5 and c =
            // 0.8, k = 1 - 0.36 * 0.444 = 0.84. For 1.5 to 1 and c = 0.6, k = 1 - 0.64 * 2.25 =
            // -0.44, so no refracted direction exists. The negated comparison also stops a NaN.
            const float eta = etaI / etaT;
            const float c = dot(wo, h);
            const float k = 1.0f - (1.0f - c * c) * eta * eta;
            if (!(k >= 0.0f))
                return; // total internal reflection
            const math::Vec3f t = h * (c * eta - std::sqrt(k)) - wo * eta;
            if (t.z >= -1e-6f) {
                // The refracted direction would leave upwards: reflect instead.
                m = 1.0f;
            } else {
                float pdf;
                if (!refractionTerm(pdf, sample.weight, R, etaI, etaT, t, wo, h, lobe.roughness))
                    return;
                if (medium.inverseDepth == 0.0f)
                    sample.weight *= lobe.tint;
                const float q = 1.0f - m;
                sample.weight *= 1.0f / q;
                sample.pdf = pdf * q;
                sample.direction = turnFromLobe(t, lobe.rotation);
                sample.enteredSide = lobe.innerEta;
                // With dispersion the direction was bent by the indices of this lane, so the
                // sample is tagged with that lane alone. Otherwise it stands for all lanes.
                sample.lobe = ggx.dispersion != 0 ? static_cast<u8>(lobe.lane) : kAllLanes;
                sample.specularity = sampleSpecularity(lobe);
                reflect = false;
            }
        }
    } else if (!(r.z >= 1e-6f)) {
        return;
    }

    // Reflection goes on from here for conductors, for u < m, and for a refracted direction that
    // failed to point down. In the first and last case m is 1, which makes the scaling below
    // neutral.
    if (!reflect)
        return;
    const float pdf = microfacetReflectionTerm(sample.weight, R, r.data(), wo.data(), h.data(), lobe.roughness);
    if (!(pdf >= 1e-6f))
        return;
    sample.direction = turnFromLobe(r, lobe.rotation);
    sample.weight *= 1.0f / m;
    sample.pdf = pdf * m;
    sample.enteredSide = nullptr;
    sample.specularity = sampleSpecularity(lobe);
    sample.lobe = kAllLanes;
}

// Adds multiple scattering to what sampleWithNormal drew. It hands over a copy of the reflectance
// because that method may zero it, so the caller's lanes stay as computed.
void BsdfMSA::sampleGivenNormal(BsdfSample& sample, const Lanes8& reflectance, const math::Vec3f& wo,
                                const math::Vec3f& h, float u, const MsaLobeContext& lobe, float P) const
{
    Lanes8 R = reflectance;
    sampleWithNormal(sample, R, wo, h, lobe, u, P);
    if (!(sample.pdf >= 1e-6f))
        return;
    // sampleWithNormal stored the direction turned back, but wo is in the lobe frame; the
    // compensation needs both in one frame.
    const math::Vec3f dir = turnToLobe(sample.direction, lobe.rotation);
    if (ggx.dielectric == 0) {
        Lanes8 f0;
        conductorF0(f0, lobe.ownEta, lobe.ownKappa);
        sample.pdf *= lobeConductorCompensation(sample.weight, sample.pdf, f0, dir, wo, lobe.roughness,
                                                  detailWeightOf(lobe));
    } else if (sample.specularity != -1.0f) {
        // The choice probability is already in weight and pdf, so the scale is 1.
        const int lane = lobe.lane & 7;
        sample.pdf *= lobeDielectricCompensation(sample.weight, dir, wo, lobe.roughness, (*lobe.outerEta)[lane],
                                                   (*lobe.innerEta)[lane], ownIor, 1.0f, multiScattering);
    }
}

// Samples the whole lobe: turn wo, draw a normal, take Fresnel at its cosine, then choose and
// compensate. When no usable normal is found, the pdf is 0 and `reflectance` is left as passed in.
void BsdfMSA::sampleLobe(BsdfSample& sample, Lanes8& reflectance, RandomManager& random, const MsaLobeContext& lobe,
                         const math::Vec3f& wo) const
{
    sample.record = lobe.record;
    if (lobe.diffuse != 0) {
        reflectance = lobe.ownEta;
        sampleDiffuse(sample, random, lobe);
        return;
    }
    const math::Vec3f woLobe = turnToLobe(wo, lobe.rotation);
    // These numbers are drawn before sampleNormalDrawing, which receives the generator as well.
    // Changing the order would assign the random sequence differently.
    const math::Vec2f pair = random.sampleFloat2();
    const float u = random.sampleFloat();
    math::Vec3f h;
    u32 attempts = 0;
    const float cosine = sampleNormalDrawing(h, attempts, random, woLobe, lobe, pair);
    if (!(cosine >= 1e-6f)) {
        sample.pdf = 0.0f;
        return;
    }
    lobeFresnel(reflectance, cosine, lobe, true);
    // The -1 makes sampleWithNormal derive the choice probability from the reflectance.
    sampleGivenNormal(sample, reflectance, woLobe, h, u, lobe, -1.0f);
}

// Gives the density and weight that sampling would have for a given pair of directions. The sign
// of wi.z selects reflection or transmission, and directions within 1e-6 of the horizon get
// neither. The pdf is zeroed first, so an early return means no contribution, whatever the weight
// then holds. P has to be the value used for sampling, negative for the derived one.
void BsdfMSA::evaluateLobe(EvaluationEntry& entry, const math::Vec3f& wiShading, const math::Vec3f& woShading,
                           const MsaLobeContext& lobe, float P, bool energyCompensation) const
{
    entry.pdf = 0.0f;
    entry.record = lobe.record;
    entry.specularity = sampleSpecularity(lobe);
    if (lobe.diffuse != 0) {
        entry.specularity = 0.0f;
        if (wiShading.z >= 1e-6f) {
            entry.pdf = kInvPi * wiShading.z;
            entry.weight = lobe.ownEta;
        }
        return;
    }
    const math::Vec3f wi = turnToLobe(wiShading, lobe.rotation);
    const math::Vec3f wo = turnToLobe(woShading, lobe.rotation);
    // A smooth lobe has no density to evaluate.
    if (!(maxRoughness(lobe) > 0.005f))
        return;
    const Lanes8* wavelengths = laneWavelengths(lobe);
    const float detail = detailWeightOf(lobe);

    if (ggx.dielectric == 0) {
        if (!(wi.z >= 1e-6f))
            return;
        const math::Vec3f h = normalised(wi + wo);
        Lanes8 R;
        fresnelSpectral(R, dot(wo, h), *lobe.outerEta, *lobe.innerEta, nullptr, lobe.kappaRef, wavelengths,
                        lobe.filmThickness, lobe.filmIor, ggx.reflectanceMode != 0);
        float pdf = microfacetReflectionTerm(entry.weight, R, wi.data(), wo.data(), h.data(), lobe.roughness);
        if (!(pdf >= 1e-6f))
            return;
        if (energyCompensation) {
            Lanes8 f0;
            conductorF0(f0, lobe.ownEta, lobe.ownKappa);
            pdf *= lobeConductorCompensation(entry.weight, pdf, f0, wi, wo, lobe.roughness, detail);
        }
        entry.pdf = pdf;
        return;
    }

    const int lane = lobe.lane & 7;
    const float etaI = (*lobe.outerEta)[lane];
    const float etaT = (*lobe.innerEta)[lane];
    const bool smooth = lobe.specularity >= 0.995f && detail == 0.0f;
    // Mirrors lobeFresnel: a positive ownIor replaces the far index for Fresnel, while the
    // refraction geometry below keeps etaT.
    const Lanes8 farLanes = ownIor > 0.0f ? Lanes8::splat(ownIor) : *lobe.innerEta;

    if (wi.z >= 1e-6f) {
        // Matches sampleWithNormal, which sets the reflection probability to 0 in this case.
        if (smooth && hasFarSideIndex(lobe))
            return;
        const math::Vec3f h = normalised(wi + wo);
        Lanes8 R;
        fresnelSpectral(R, dot(wo, h), *lobe.outerEta, farLanes, nullptr, lobe.kappaRef, wavelengths,
                        lobe.filmThickness, lobe.filmIor, ggx.reflectanceMode != 0);
        const float m = P >= 0.0f ? P : clampChoiceProbability(R.mean());
        if (!(m >= 1e-6f))
            return;
        const float pdf = microfacetReflectionTerm(entry.weight, R, wi.data(), wo.data(), h.data(), lobe.roughness);
        if (!(pdf >= 1e-6f))
            return;
        // The division by m happens once on either path: inside the compensation through its
        // scale, or directly. With m = 0.25 the weight grows fourfold and the pdf shrinks to a
        // quarter, so their product does not depend on m.
        float factor = 1.0f;
        if (energyCompensation)
            factor = lobeDielectricCompensation(entry.weight, wi, wo, lobe.roughness, etaI, etaT, ownIor, 1.0f / m,
                                                  multiScattering);
        else
            entry.weight *= 1.0f / m;
        entry.pdf = m * pdf * factor;
        return;
    }

    if (wi.z <= -1e-6f) {
        // Smooth transmission is sampled as a discrete straight event, which has no density for a
        // given direction.
        if (smooth)
            return;
        // By Snell's law this sum lies along the microfacet normal, but points down when the far
        // side is denser. For wo straight up, wi straight down and indices 1 and 1.5, z is 1 - 1.5
        // = -0.5, so the flip turns h upwards. With the indices exchanged it is +0.5 and needs no
        // flip.
        math::Vec3f h = normalised(wo * etaI + wi * etaT);
        if (etaT > etaI)
            h = h * -1.0f;
        const float c = dot(wo, h);
        // Rejects pairs that no upward-facing facet can connect, and the zero vector left by
        // cancelling directions.
        if (!(c >= 1e-6f))
            return;
        Lanes8 R;
        fresnelSpectral(R, c, *lobe.outerEta, farLanes, nullptr, lobe.kappaRef, wavelengths, lobe.filmThickness,
                        lobe.filmIor, ggx.reflectanceMode != 0);
        const float q = 1.0f - (P >= 0.0f ? P : clampChoiceProbability(R.mean()));
        if (!(q >= 1e-6f))
            return;
        float pdf;
        if (!refractionTerm(pdf, entry.weight, R, etaI, etaT, wi, wo, h, lobe.roughness))
            return;
        if (medium.inverseDepth == 0.0f)
            entry.weight *= lobe.tint;
        float factor = 1.0f;
        if (energyCompensation)
            factor = lobeDielectricCompensation(entry.weight, wi, wo, lobe.roughness, etaI, etaT, ownIor, 1.0f / q,
                                                  multiScattering);
        else
            entry.weight *= 1.0f / q;
        entry.pdf = q * pdf * factor;
    }
}

// Shared by sampling and evaluation so that both accept the same geometry. On false pdf is not
// written, and callers pass it uninitialised, so they have to check the result first.
bool BsdfMSA::refractionTerm(float& pdf, Lanes8& weight, const Lanes8& R, float etaI, float etaT,
                             const math::Vec3f& t, const math::Vec3f& wo, const math::Vec3f& h,
                             const float rough[2]) const
{
    // Requires t below the surface, h not below it, t on the far side of the facet, and a bend of
    // no more than a right angle from straight passage.
    if (!(t.z <= -1e-6f) || !(h.z >= 0.0f) || !(dot(t, h) <= 0.0f) || !(dot(wo, t) <= 0.0f))
        return false;
    // At matching indices the direction does not bend and the refraction density degenerates, so
    // unit values stand in for it.
    if (std::fabs(etaI - etaT) <= 1e-6f) {
        pdf = 1.0f;
        weight = Lanes8::splat(1.0f);
        return true;
    }
    const float c = dot(wo, h);
    const float ratio = etaI / etaT;
    if (!((1.0f - c * c) * ratio * ratio <= 1.0f))
        return false; // total internal reflection (or NaN)
    // Both wo and the reversed t have to mirror to directions above the surface, which restricts
    // the facet from either side.
    if (!(mirror(wo, h).z >= 1e-6f) || !(mirror(t * -1.0f, h).z >= 1e-6f))
        return false;
    const float p = microfacetRefractionTerm(weight, R, t.data(), wo.data(), h.data(), rough, etaI, etaT);
    if (!(p >= 1e-6f))
        return false;
    pdf = p;
    return true;
}

} // namespace ox::tovra
