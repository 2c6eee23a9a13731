// MaterialStd: begin-shading (lobe set-up and the per-sample layer values),
// the shadow-ray opacity, the interior queries and the small per-sample
// queries (albedo, clear fraction, medium record).

#include <cmath>
#include <new>

#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/layer_inputs.h"
#include "engine/materials/material_std.h"
#include "engine/materials/medium_record.h"
#include "engine/materials/substrate.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

float maxOf(const float pair[2]) { return pair[0] > pair[1] ? pair[0] : pair[1]; }

// The cosine is fixed at 1, so the result depends on the lobe and wavelengths but not on the view.
// Both index pointers are dereferenced without a test, so the caller must rule out null first, as
// albedo does; a null set is allowed.
void rgbFresnelAtNormal(Lanes8& out, const MsaLobeContext& lobe, const WavelengthSet* set, bool colourConductor)
{
    fresnelSpectral(out, 1.0f, *lobe.outerEta, *lobe.innerEta, nullptr, nullptr, set ? &set->wavelength : nullptr,
                    lobe.filmThickness, lobe.filmIor, colourConductor);
}

} // namespace

// ---- begin-shading --------------------------------------------------------------------

bool MaterialStd::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                               const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                               i32 tag, u8 skipBend)
{
    // The base class goes first because it can refuse the hit; nothing of the layer state exists
    // until it has agreed.
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    // An unprepared or failed build, or a hit without a near index, has
    // nothing to set up.
    if (innerBsdf == nullptr || etaNear == nullptr || record.wavelengths == nullptr)
        return false;
    // Nothing is allocated here: the lobe state is built in the bytes directly behind the record.
    // Whoever provides the record must leave enough aligned room there for a StdSampleState, or
    // for the inner lobe context of a plain material.
    unsigned char* room = reinterpret_cast<unsigned char*>(&record) + sizeof(ShadingRecord);

    // A plain material needs its one lobe and no layer state. setupSample returns at once for it,
    // so no walk is drawn either.
    if (!hasLayer()) {
        LobeContext* lobe = newInnerLobeContext(room, innerBsdf, base, subsurface);
        innerBsdf->setupLobe(lobe, &record, etaNear, etaAfter, tag, 1);
        return true;
    }

    StdSampleState& s = *new (room) StdSampleState;
    s.record = &record;
    s.innerOpaque = !innerBsdf->transmits();
    // Must come before farMissing is read: an opaque inner lobe then takes the far-side-missing
    // route even when etaAfter was given. setupSample and sampleLayeredSubsurface test the same
    // flag later.
    if (s.innerOpaque)
        record.recordFlags |= kRecordNoFarSideIndex;
    const bool farMissing = (record.recordFlags & kRecordNoFarSideIndex) != 0;
    EvaluateContext* context = record.context;
    const WavelengthSet& set = *record.wavelengths;

    // Coverage: one number decides whether this sample meets the coat.
    s.layerWeight =
        surfaceOpacityInput.connected() && context ? unitInput(context, surfaceOpacityInput) : surfaceOpacity;
    s.coatSkipped = false;
    // A draw is consumed only when the weight is below 1, so changing coverage to or from 1 shifts
    // all later random numbers of the path. With weight 0.3 a draw of 0.2 keeps the coat and 0.5
    // skips it. Without a sampler the coat is kept.
    if (s.layerWeight < 1.0f && pathSample != nullptr)
        s.coatSkipped = pathSample->sampleDouble() >= static_cast<double>(s.layerWeight);

    StdLayerMedium& m = s.medium;
    if (anisotropyInput.connected() && context) {
        // Maps the unit input to [-1, 1]: 0.5 gives 0 and 0.75 gives 0.5. The comparisons are
        // arranged so that NaN ends up at -1.
        const float g = 2.0f * unitInput(context, anisotropyInput) - 1.0f;
        m.anisotropy = g > -1.0f ? (g < 1.0f ? g : 1.0f) : -1.0f;
    } else {
        // Taken unclamped; prepareLayerWalk brings it into range through sanitiseMedium before the
        // walk uses it.
        m.anisotropy = scatteringAnisotropy;
    }

    // Thickness in scene units; only a complex-index coat has one.
    float thickness = 1.0f;
    if (coat.ggx.hasComplexIor()) {
        if (thicknessInput.connected() && context) {
            context->setInput(thicknessInput);
            context->setEvaluationMode(1, 0);
            const float t = context->evalFloat();
            thickness = t > 1e-8f ? (t < 0.01f ? t : 0.01f) : 1e-8f; // NaN gives the thinnest
        } else {
            // The fixed value is clamped to 0..10000 and then scaled by 1e-6, so 50 becomes 5e-5
            // and the upper limit is the same 0.01 as for a connected input. The lower limit
            // differs: 0 here, 1e-8 there. NaN gives 0.
            const double t = thicknessInput.asReal(true);
            thickness = static_cast<float>((t > 0.0 ? (t < 10000.0 ? t : 10000.0) : 0.0) * 1e-6);
        }
    }
    m.thickness = thickness;
    // Path lengths are thickness divided by a cosine and grow without bound towards grazing;
    // sampleLayered cuts them off at this value.
    m.maxPathLength = thickness * kMaxPathRatio;

    if (hasMedium) {
        if (transmittanceInput.connected() && context) {
            const Lanes8 t = colourLanes(context, transmittanceInput, set);
            float sum = 0.0f;
            for (int k = 0; k < kLaneCount; ++k) {
                float a = absorptionOfTransmittance(t[k]);
                // Over an opaque inner lobe light crosses the layer twice, in and back out, so
                // each crossing gets half the absorption. For transmittance 0.25 at thickness 1
                // along the normal, each crossing passes 0.5 and both together 0.25.
                if (s.innerOpaque)
                    a *= 0.5f;
                m.absorption[k] = a;
                sum += a;
            }
            // The factor is one over the eight lanes and has to follow kLaneCount.
            m.meanAbsorption = sum * 0.125f;
        } else {
            m.absorption = gatherBins(absorptionTable, set);
            m.meanAbsorption = meanAbsorption;
        }
        if (hasScattering) {
            m.albedo = albedoInput.connected() && context ? unitInput(context, albedoInput) : scatteringAlbedo;
            m.scatteringColour = scatteringColorInput.connected() && context
                                     ? colourLanes(context, scatteringColorInput, set)
                                     : gatherBins(scatteringColorTable, set);
        } else {
            m.albedo = 0.0f;
        }
    }

    // The lobes: which index lies on each side of the coat and of the inner
    // lobe depends on the inner lobe and on whether the far side is known.
    // A skipped coat takes the index of the side it would face, so that it
    // reflects nothing.
    s.etaNearCopy = etaNear;
    MsaLobeContext& coatLobe = s.coatLobe;
    // Points into the lobe inside the record's state and is no copy. An index that match writes
    // there is therefore what the inner lobe sees through this pointer.
    const Lanes8* coatIndex = &coatLobe.ownEta;
    const auto setupCoat = [&](const Lanes8* outer, const Lanes8* inner) {
        coat.setupLobe(&coatLobe, &record, outer, inner, tag, 0);
    };
    // Does nothing unless the coat was skipped. Call it between setupCoat and setupInner: after
    // the first so that its values are the last written, before the second so that the inner lobe
    // is set up against the replaced index. prepareLayerWalk zeroes coatFresnel for the same
    // samples, which keeps both views of a skipped coat in agreement.
    const auto match = [&](const Lanes8* x, bool noExtinction) {
        if (!s.coatSkipped || x == nullptr)
            return;
        coatLobe.ownEta = *x;
        // The film index is a single number, so it is taken from the lobe's own lane; the mask
        // keeps the subscript within the eight lanes.
        coatLobe.filmIor = (*x)[coatLobe.lane & 7];
        if (noExtinction)
            coatLobe.ownKappa = Lanes8{};
    };
    // A random walk keeps its lobe with the rest of its walk state.
    LobeContext* innerLobe = newInnerLobeContext(
        innerBsdf == &subsurface ? static_cast<void*>(s.innerWalk.subsurfaceLobe) : static_cast<void*>(s.innerLobe),
        innerBsdf, base, subsurface);
    const auto setupInner = [&](const Lanes8* outer, const Lanes8* inner) {
        innerBsdf->setupLobe(innerLobe, &record, outer, inner, tag, 1);
    };

    if (innerBsdf == &subsurface) {
        record.recordFlags |= kRecordInteriorWalk;
        // With the far side missing, the path comes from outside: coat first, then the inner lobe
        // below it. Otherwise it is already within, and both sides of the coat take etaAfter.
        // setupSample draws no walk in that second case, and sampleLayeredSubsurface samples the
        // inner lobe directly.
        if (farMissing) {
            setupCoat(etaNear, etaNear);
            match(etaNear, true);
            setupInner(coatIndex, nullptr);
            s.etaExit = innerLobe->innerEta;
        } else {
            setupCoat(etaAfter, etaAfter);
            match(etaAfter, false);
            setupInner(coatIndex, etaAfter);
        }
    } else if (innerBsdf == &orenNayar) {
        setupCoat(etaNear, etaNear);
        match(etaNear, true);
        setupInner(coatIndex, etaAfter);
    } else if (!s.innerOpaque) {
        if (farMissing) {
            if (hasSubstrate) {
                setupCoat(etaNear, nullptr);
                match(etaNear, false);
                setupInner(coatIndex, nullptr);
            } else {
                // A sheet has the same surroundings on both sides, so both lobes lie between
                // etaNear and etaNear; sampleSheet likewise leaves with etaNear.
                setupCoat(etaNear, etaNear);
                match(etaNear, false);
                setupInner(etaNear, etaNear);
                // Has to follow both match and setupInner, so that the inner lobe ends with the
                // coat's final film index, including one replaced for a skipped coat.
                static_cast<MsaLobeContext*>(innerLobe)->filmIor = coatLobe.filmIor;
            }
            s.etaExit = innerLobe->innerEta;
        } else {
            if (hasSubstrate) {
                // Here the order of the surfaces is reversed: the inner lobe lies between etaNear
                // and the coat, and the coat between its own index and etaAfter. The exit index is
                // therefore the coat's inner side.
                setupCoat(coatIndex, etaAfter);
                match(etaAfter, false);
                setupInner(etaNear, coatIndex);
            } else {
                setupCoat(etaAfter, etaAfter);
                match(etaAfter, false);
                setupInner(etaNear, etaAfter);
            }
            s.etaExit = coatLobe.innerEta;
        }
    } else {
        setupCoat(etaNear, etaNear);
        match(etaNear, true);
        setupInner(coatIndex, etaAfter);
        // An opaque inner lobe can only send light back to the side it came from.
        s.etaExit = etaNear;
    }
    return true;
}

// ---- shadow rays ------------------------------------------------------------------------

float MaterialStd::opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                           const Lanes8* nearEta, const Lanes8* farEta, u8 lane)
{
    // The base class's result is returned on every path below; this override changes outTint
    // alone. An early return leaves the tint as the base class set it.
    const float result = Material::opacity(outTint, cosine, context, wavelengths, nearEta, farEta, lane);
    lane &= 7;

    if (hasLayer() && !hasSubstrate && innerBsdf != nullptr) {
        // A sheet: light passes the coat where it is absent or transmits,
        // and the medium where it neither absorbs nor scatters.
        const float c = hasScattering ? scatteringAlbedo : 0.0f;
        // With c at 1 and f at 1 the formulas below would give zero in every lane, so they are not
        // evaluated.
        if (hasScattering && c == 1.0f && mediumOpacityMode != Inherit)
            return result;
        const float e =
            surfaceOpacityInput.connected() && context ? unitInput(context, surfaceOpacityInput) : surfaceOpacity;
        // The share of the surface the medium covers: all of it, or, when its opacity is
        // inherited, only where the coat is.
        const float f = mediumOpacityMode != Inherit ? 1.0f : e;
        float cosT;
        const float etaOuter = nearEta != nullptr ? (*nearEta)[3] : 1.0f;
        const float F = fresnelDielectricCos(cosT, cosine, etaOuter, coat.ownIor);
        // With F 0.04 and coverage 0.5 this is 0.96 * 0.5 + 0.5 = 0.98.
        const float coatPass = (1.0f - F) * e + (1.0f - e);
        if (hasMedium) {
            if (wavelengths == nullptr)
                return result;
            Lanes8 sigma;
            // Not halved as in beginShading: a shadow ray crosses the sheet once.
            if (transmittanceInput.connected() && context) {
                const Lanes8 t = colourLanes(context, transmittanceInput, *wavelengths);
                for (int k = 0; k < kLaneCount; ++k)
                    sigma[k] = absorptionOfTransmittance(t[k]);
            } else {
                sigma = gatherBins(absorptionTable, *wavelengths);
            }
            // Grazing, edge-on or NaN cosines take the longest path.
            float L = cosine > 0.0f ? 1.0f / cosine : kMaxPathRatio;
            if (!(L <= kMaxPathRatio))
                L = kMaxPathRatio;
            Lanes8 T;
            if (std::fabs(L) >= 1e-12f)
                beerLambert(T, sigma, L);
            else
                T = Lanes8::splat(1.0f);
            // With T 0.5, c 0.2, f 0.5 and coatPass 0.98, the covered half passes 0.5 * 0.8 * 0.5
            // = 0.2 and the bare half 0.5, which gives 0.7 * 0.98 = 0.686.
            for (int k = 0; k < kLaneCount; ++k)
                outTint[k] = (T[k] * (1.0f - c) * f + (1.0f - f)) * coatPass;
        } else {
            outTint = Lanes8::splat(coatPass * ((1.0f - c) * f + (1.0f - f)));
        }
        return result;
    }

    if (!hasLayer() && innerBsdf == &base && base.transmits() && nearEta != nullptr) {
        float pair[2];
        base.ggx.evalRoughness(pair, context);
        // A rough surface transmits nothing to shadow rays.
        if (0.99f * maxOf(pair) > 0.004999995f)
            return result;
        const float eta1 = (*nearEta)[lane];
        float eta2 = farEta != nullptr ? (*farEta)[lane]
                     : wavelengths != nullptr ? base.ggx.iorAt(*wavelengths, lane)
                                              : base.ggx.nTable[0];
        // A lobe without an index of its own matches its surroundings.
        if (!(eta2 > 0.0f))
            eta2 = eta1;
        float cosT;
        // The smaller index always goes first, so a shadow ray gets the same value from either
        // side and total reflection cannot arise. Indices 1 and 1.5 at normal incidence give F
        // 0.04 and pass 0.96; equal indices pass everything.
        const float F = fresnelDielectricCos(cosT, cosine, eta1 < eta2 ? eta1 : eta2, eta1 < eta2 ? eta2 : eta1);
        const float through = 1.0f - F;
        if (through >= 1e-9f) {
            outTint = Lanes8::splat(through);
            Lanes8 tint;
            // The tint call comes last in the condition because it needs the wavelengths and fills
            // the lanes that are multiplied in next.
            if (base.medium.inverseDepth == 0.0f && wavelengths != nullptr &&
                base.medium.tint(tint, context, *wavelengths))
                outTint *= tint;
        }
    }
    return result;
}

// ---- interior queries ------------------------------------------------------------------

bool MaterialStd::interiorMedium(Lanes8& outFarEta, Lanes8& outAbsorption, ShadingRecord& record)
{
    if (innerBsdf != &base || !hasSubstrate || hasLayer() || !base.transmits() || record.etaAfter == nullptr)
        return false;
    // A negative first lane means no absorption is known. The other lanes are then left unwritten,
    // so callers must test lane 0 before reading the rest.
    if (record.absorptionLanes != nullptr)
        outAbsorption = *record.absorptionLanes;
    else
        outAbsorption[0] = -1.0f;
    outFarEta = *record.etaAfter;
    return true;
}

// True says that there is an interior, not that it absorbs: a missing wavelength set or absorption
// still returns true, with lane 0 at -1. On false, out is untouched.
bool MaterialStd::interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths)
{
    if (innerBsdf != &base || !hasSubstrate || !base.transmits())
        return false;
    if (wavelengths == nullptr || !base.medium.absorption(out, context, *wavelengths))
        out[0] = -1.0f;
    return true;
}

bool MaterialStd::interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext*, const WavelengthSet* wavelengths,
                              u8)
{
    if (innerBsdf != &base || !hasSubstrate || !base.transmits() || wavelengths == nullptr)
        return false;
    for (int k = 0; k < kLaneCount; ++k) {
        // Decided lane by lane; zero, negative and NaN indices all fall back to the near side.
        const float n = base.ggx.iorAt(*wavelengths, static_cast<u8>(k));
        // Without an index of its own the interior matches the near side.
        out[k] = n > 0.0f ? n : nearEta[k];
    }
    return true;
}

// ---- per-sample queries ---------------------------------------------------------------

bool MaterialStd::albedo(Lanes8& out, ShadingRecord& record)
{
    // A walk that failed clears the wavelength reference, so a terminated sample has no albedo.
    if (record.wavelengths == nullptr || innerBsdf == nullptr)
        return false;
    const bool colourConductor = base.ggx.reflectanceMode != 0;

    if (hasLayer()) {
        if (!hasSubstrate || innerBsdf == &subsurface)
            return false;
        // Needs the finished walk, which writes storedRandom and noScatter. The test below repeats
        // the choice in sampleLayerExit and must stay in step with it. With noScatter 0.6,
        // phaseSplit 0.5 and storedRandom 0.7, the rescaled draw is 0.1 / 0.4 = 0.25, below the
        // split, so light goes back up; with 0.9 it is 0.75 and the inner lobe is met.
        const StdSampleState& s = sampleState(record);
        const StdLayerMedium& m = s.medium;
        // Scattered on the way in and sent back up: the inner lobe is not met.
        if (m.storedRandom >= m.noScatter && 1.0f - m.noScatter > 0.0f &&
            m.phase.phaseSplit > (m.storedRandom - m.noScatter) / (1.0f - m.noScatter))
            return false;
        if (innerBsdf == &orenNayar) {
            out = std::launder(reinterpret_cast<const OrenNayarLobeContext*>(s.innerLobe))->reflectance;
            return true;
        }
        const MsaLobeContext& lobe = *std::launder(reinterpret_cast<const MsaLobeContext*>(s.innerLobe));
        // A diffuse lobe keeps its colour in ownEta, which diffuseFromPair also uses as the sample
        // weight.
        if (lobe.diffuse != 0) {
            out = lobe.ownEta;
            return true;
        }
        if (lobe.outerEta == nullptr || lobe.innerEta == nullptr)
            return false;
        rgbFresnelAtNormal(out, lobe, record.wavelengths, colourConductor);
        return true;
    }

    return singleLobeAlbedo(out, innerBsdf, plainLobe(record), subsurface, orenNayar, base, record.wavelengths);
}

float MaterialStd::clearFraction(EvaluateContext*)
{
    // All or nothing: there is no partial value between a smooth, index-free base and any other.
    return base.transmitsWithoutOwnIndex() && base.minSmoothness() >= 0.995f ? 1.0f : 0.0f;
}

void MaterialStd::fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths)
{
    if (out == nullptr || wavelengths == nullptr)
        return;
    // Assigned rather than combined, so flags from an earlier use of the record are dropped. The
    // index lanes may keep old values and must be filled by the caller beforehand.
    out->kind = kMediumRecordVolume;
    for (int k = 0; k < kLaneCount; ++k) {
        const int bin = wavelengths->bin[k];
        const float n = base.ggx.hasComplexIor() ? base.ggx.complexIor.nBins[bin] : base.ggx.nTable[bin];
        // An unset index (no index of its own) leaves the record's own.
        if (n > 0.0f)
            out->index[k] = n;
    }
    // The flag is what makes the extinction lanes valid. They may have been written without it,
    // when lane 0 came back negative or NaN.
    if (base.medium.absorption(out->extinction, context, *wavelengths) && out->extinction[0] >= 0.0f)
        out->kind |= kMediumRecordExtinction;
}

} // namespace ox::tovra
