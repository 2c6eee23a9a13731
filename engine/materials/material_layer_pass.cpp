// MaterialLayer: straight rays through a layer whose inner lobe is its
// `base` (a sheet's back face or a transmitting substrate). Shadow and
// transparency rays ask for the transmittance of the layer straight on: the
// medium's attenuation along the ray, the reflectance of the two interfaces
// at a fixed cosine, and the material's own opacity. An inner lobe of any
// other kind stops straight rays.

#include <cmath>
#include <new>

#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/material_layer.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

// Turns a straight ray into a spectral weight and the side record it continues on. passThrough
// checks and casts its untyped arguments, passThroughLayer rebuilds a temporary shading state from
// the material's constants and inputs, and sheetTransmittance combines medium and interfaces. The
// lobes have to be set up before sheetTransmittance runs, because it reads their index pointers
// and film values. A null record means the ray stops. Opacity is applied last, so its uncovered
// share gets through even when the layer itself blocks.
constexpr float kLnTiny = -27.631021115928547f; // ln 1e-12

// NaN fails the first comparison and becomes 0, so an invalid input cannot spread into the weight.
float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

// The untyped pointers have fixed meanings once a layer exists: extra is a WavelengthSet, fallback
// and preferred are LayerSideRecords. The returned pointer is one of those two records, so it
// lives as long as the caller's record does.
const void* MaterialLayer::passThrough(Lanes8& outWeight, RandomManager* pathSample, double& outDistance,
                                       const Instance* instance, const math::Vec3f& direction, const Hit* hit,
                                       const ShadingFrame* frame, const math::Vec2f* uvChannels,
                                       const void* fallback, const void* preferred, const void* extra, float mode)
{
    if (!hasLayer())
        return Material::passThrough(outWeight, pathSample, outDistance, instance, direction, hit, frame,
                                     uvChannels, fallback, preferred, extra, mode);
    const auto* wavelengths = static_cast<const WavelengthSet*>(extra);
    if (wavelengths == nullptr || frame == nullptr || fallback == nullptr) {
        // The layer's transmittance is spectral and needs the shading frame's
        // cosine; a ray that brings neither cannot be weighted, so it stops.
        outWeight = Lanes8::splat(0.0f);
        outDistance = 0.0;
        return nullptr;
    }
    // Shared materials keep no per-thread state: a context of its own.
    EvaluateContext context(instance, uvChannels, true);
    // Results go to locals first, so a refused ray leaves the caller with zero weight and zero
    // distance rather than half-written values.
    Lanes8 through;
    double distance = 0.0;
    const LayerSideRecord* side =
        passThroughLayer(through, wavelengths, distance, &context, direction, *frame,
                         *static_cast<const LayerSideRecord*>(fallback),
                         static_cast<const LayerSideRecord*>(preferred), mode);
    if (side == nullptr) {
        outWeight = Lanes8::splat(0.0f);
        outDistance = 0.0;
        return nullptr;
    }
    outWeight = through;
    outDistance = distance;
    return side;
}

// Whether b is given decides two things: it is the record returned in place of a, and it reverses
// the order in which the coat and the inner lobe are met.
const LayerSideRecord* MaterialLayer::passThroughLayer(Lanes8& out, const WavelengthSet* wavelengths,
                                                       double& distance, EvaluateContext* context,
                                                       const math::Vec3f& direction, const ShadingFrame& frame,
                                                       const LayerSideRecord& a, const LayerSideRecord* b,
                                                       float opacityOverride) const
{
    if (!hasLayer() || innerBsdf != &base || wavelengths == nullptr)
        return nullptr;
    const LayerSideRecord* through = b != nullptr ? b : &a;

    // A state of its own for the call, with a record the lobe set-up reads.
    MaterialLayer::Record record{};
    record.context = context;
    record.wavelengths = wavelengths;
    record.frame = frame;
    LayerShadingState s{};

    math::Vec3f local(math::dot(direction, frame.tangent), math::dot(direction, frame.bitangent),
                      math::dot(direction, frame.normal));
    const float len = std::sqrt(math::dot(local, local));
    // Dividing by the length lets the direction be unnormalised. A zero direction gets cosine 0,
    // which sheetTransmittance refuses.
    const float cosine = len > 0.0f ? local.z / len : 0.0f;

    float u = constantOpacity;
    // A negative override means none was given. Otherwise it wins over both the constant and the
    // connected input, and it is used unclamped.
    if (opacityOverride >= 0.0f)
        u = opacityOverride;
    else if (opacityInput.connected() && context) {
        context->setInput(opacityInput);
        context->setEvaluationMode(1, 0);
        u = clampUnit(context->evalUnitFloat());
    }
    float c = surfaceOpacity;
    if (surfaceOpacityInput.connected() && context) {
        context->setInput(surfaceOpacityInput);
        context->setEvaluationMode(1, 0);
        c = clampUnit(context->evalUnitFloat());
    }

    if (hasMedium) {
        if (transmittanceInput.connected() && context) {
            context->setInput(transmittanceInput);
            context->setEvaluationMode(0, 0);
            float rgb[3];
            context->evalRgb(rgb);
            const Lanes8 T = lanesClamp(reflectanceLanes(*wavelengths, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
            const bool halve = !base.transmitsWithoutOwnIndex();
            float sum = 0.0f;
            for (int k = 0; k < kLaneCount; ++k) {
                // The second test is true for NaN, so NaN and near-zero transmittance both end at
                // a coefficient of about 27.63 instead of infinity.
                const float lnT = T[k] < 1e-12f || !(T[k] == T[k]) ? kLnTiny : std::log(T[k]);
                // Absorption is the negative logarithm of the transmittance, never below zero. A
                // lane of 0.25 gives 1.386, or 0.693 when halved.
                float coefficient = -lnT > 0.0f ? -lnT : 0.0f;
                if (halve)
                    coefficient *= 0.5f;
                s.mediumAbsorption[k] = coefficient;
                sum += coefficient;
            }
            s.meanAbsorption = sum * 0.125f;
        } else {
            s.mediumAbsorption = gatherBins(absorptionTable, *wavelengths);
            s.meanAbsorption = meanAbsorption;
        }
    }
    s.scatteringAlbedo = scatteringAlbedo;
    // With unit thickness the path is one over the cosine. The cap of 10.555 takes effect below a
    // cosine of about 0.095.
    s.thickness = 1.0f;
    s.maxPathLength = 10.555f;
    s.surfaceOpacityValue = c;

    // The two lobes, hero lane 3, in the order the ray meets them.
    constexpr i32 kHero = 3;
    MsaLobeContext& coatLobe = s.coatLobe;
    // The inner lobe's context is constructed inside raw storage of the state, so it must not
    // outlive s.
    MsaLobeContext& baseLobe = *new (s.baseLobe) MsaLobeContext();
    // This is the address of the coat's own index, not a copy. The inner lobe can be handed it as
    // a neighbouring side, and it stays valid while s exists.
    const Lanes8* coatOwn = &coatLobe.ownEta;
    const MsaLobeContext* first = &coatLobe;
    const MsaLobeContext* second = &baseLobe;
    if (base.transmits()) {
        if (b == nullptr) {
            coat.setupLobe(&coatLobe, &record, &a.eta, hasSubstrate ? nullptr : &a.eta, kHero, hasSubstrate ? 0 : 1);
            if (hasSubstrate) {
                base.setupLobe(&baseLobe, &record, coatOwn, nullptr, kHero, 1);
            } else if (depthBase) {
                base.setupLobe(&baseLobe, &record, coatOwn, &a.eta, kHero, 1);
            } else {
                base.setupLobe(&baseLobe, &record, &a.eta, &a.eta, kHero, 1);
                // This copy has to follow both set-ups, because it replaces the film index of the
                // inner lobe with the coat's, which must already be known.
                baseLobe.filmIor = coatLobe.filmIor;
            }
        } else {
            coat.setupLobe(&coatLobe, &record, hasSubstrate ? coatOwn : &b->eta, &b->eta, kHero, 1);
            if (hasSubstrate || depthBase)
                base.setupLobe(&baseLobe, &record, &a.eta, coatOwn, kHero, 1);
            else
                base.setupLobe(&baseLobe, &record, &a.eta, &b->eta, kHero, 1);
            first = &baseLobe;
            second = &coatLobe;
        }
    } else if (b == nullptr) {
        coat.setupLobe(&coatLobe, &record, &a.eta, nullptr, kHero, 0);
        base.setupLobe(&baseLobe, &record, coatOwn, nullptr, kHero, 0);
    } else {
        // The coat is not met: only its inner side is known.
        coatLobe.innerEta = &a.eta;
        base.setupLobe(&baseLobe, &record, &baseLobe.ownEta, nullptr, kHero, 0);
        first = &baseLobe;
        second = &coatLobe;
    }

    Lanes8 T;
    if (sheetTransmittance(T, wavelengths, s, *first, *second, cosine)) {
        // Opacity blends the layer with a clear gap: with u 0.75 and a lane of 0.4 the result is
        // 0.3 + 0.25 = 0.55.
        out = u >= 1.0f ? T : T * u + Lanes8::splat(1.0f - u);
        distance = 0.0;
        return through;
    }
    // A blocked layer still passes the gap, so u 0.75 leaves a weight of 0.25. Full or NaN opacity
    // leaves nothing and stops the ray.
    if (u >= 1.0f || !(u == u))
        return nullptr;
    out = Lanes8::splat(1.0f - u);
    distance = 0.0;
    return through;
}

// On false, out is left unwritten and the caller must not read it. The order of first and second
// matters, since the outer index is taken from first.
bool MaterialLayer::sheetTransmittance(Lanes8& out, const WavelengthSet* wavelengths, const LayerShadingState& s,
                                       const MsaLobeContext& first, const MsaLobeContext& second, float cosine) const
{
    // Written negated so that NaN is refused along with grazing and backward rays. It also keeps
    // the division by the cosine below finite.
    if (!(cosine >= 1e-6f))
        return false;
    if (hasSubstrate) {
        // A substrate closes the layer unless the ray's two outer sides match.
        const int hero = first.lane & 7;
        if (first.outerEta == nullptr || second.innerEta == nullptr ||
            std::fabs((*first.outerEta)[hero] - (*second.innerEta)[hero]) > 1e-6f)
            return false;
    }
    // A medium that scatters everything and covers the whole surface lets
    // no straight ray through.
    if (hasScattering && s.scatteringAlbedo == 1.0f && mediumOpacityMode != kMediumOpacityInherit)
        return false;
    const float e = s.surfaceOpacityValue;
    // A medium that inherits opacity covers the same share of the surface as the coat; in the
    // other modes it covers all of it.
    const float f = mediumOpacityMode != kMediumOpacityInherit ? 1.0f : e;

    Lanes8 T = Lanes8::splat(1.0f);
    if (hasMedium) {
        const float L0 = s.thickness / cosine;
        const float L = L0 < s.maxPathLength ? L0 : s.maxPathLength;
        if (std::fabs(L) >= 1e-12f)
            beerLambert(T, s.mediumAbsorption, L);
        if (hasScattering) {
            const float d = s.scatteringAlbedo;
            // The factor stays at 1 up to an albedo of 0.5, then falls linearly to 0 at 1. An
            // albedo of 0.75 gives 0.5.
            const float sd = d >= 0.5f ? 1.0f - 2.0f * (d - 0.5f) : 1.0f;
            T *= (d * std::exp(-s.meanAbsorption * L) + (1.0f - d)) * sd;
        }
        // The uncovered share passes the medium unattenuated: f 0.5 turns a lane of 0.4 into 0.7.
        T = T * f + Lanes8::splat(1.0f - f);
    }
    if (hasSubstrate) {
        out = Lanes8{};
        return true;
    }
    // Without an outer index there is no interface to evaluate, and with almost no coverage its
    // effect vanishes, so T keeps the medium's value alone.
    if (e > 1e-6f && first.outerEta != nullptr) {
        const Lanes8 inner = Lanes8::splat(coat.ownIor);
        Lanes8 F1, F2;
        // Both interfaces use the same pair of indices and the same cosine of 0.5; they differ by
        // the film of their own lobe.
        fresnelLanes(F1, 0.5f, *first.outerEta, inner, nullptr, nullptr, wavelengths, first.filmThickness,
                     first.filmIor, false);
        fresnelLanes(F2, 0.5f, *first.outerEta, inner, nullptr, nullptr, wavelengths, second.filmThickness,
                     second.filmIor, false);
        const float w = e >= 1.0f ? 1.0f : e;
        // Each interface removes its reflectance scaled by the coverage. With both at 0.04, full
        // coverage leaves 0.96 * 0.96 = 0.9216, and half coverage 0.98 * 0.98 = 0.9604.
        for (int k = 0; k < kLaneCount; ++k)
            T[k] *= (1.0f - w * F1[k]) * (1.0f - w * F2[k]);
    }
    out = T;
    return true;
}

} // namespace ox::tovra
