// MaterialLayer: the per-hit entry points of the legacy solvers' layered
// material. beginShading fills the layered state (coverage, medium values,
// the coat's and the inner lobe's contexts); the walk, sampling and
// evaluation are handed to the routines of the material's configuration.
// Without a layer every operation is the embedded substrate's.

#include <cmath>
#include <new>

#include "engine/bsdf/shading_terms.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/materials/material_layer.h"
#include "engine/materials/medium_record.h"
#include "engine/sampling/random_manager.h"
#include "engine/spectral/fresnel.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

// Prepares a layered hit once and lets the later calls work from the result. The LayerShadingState
// lies directly behind the ShadingRecord in the same memory, so whoever provides the record must
// reserve room for both. With a layer, beginShading has to succeed before setupSampleD, sampleD,
// evaluateD or albedo read that state. These calls pick their routine from the same configuration
// flags, testing the subsurface first. A null wavelengths pointer in the record marks a vertex
// with nothing to compute, and they return early on it.
LayerShadingState& MaterialLayer::layerState(ShadingRecord& record)
{
    return *reinterpret_cast<LayerShadingState*>(reinterpret_cast<unsigned char*>(&record) + sizeof(ShadingRecord));
}

// Compares the inner lobe's address with the member each configuration expects. A null innerBsdf
// matches none of them, so a failed build gives false in every branch.
bool MaterialLayer::configurationBuilt() const
{
    // The coat over the random-walk subsurface; two interfaces (a coat over
    // a dielectric with a depth, a sheet), whose second one transmits; the
    // coat over a substrate lobe (a conductor, dielectric or complex
    // substrate, or Oren-Nayar).
    if (subsurfaceBase)
        return innerBsdf == &subsurface;
    if (twoInterfaces())
        return innerBsdf == &base && base.transmits();
    return innerBsdf == &base || innerBsdf == &orenNayar;
}

// Returning false means the state may not have been constructed, so the layered calls must not
// follow. On success the record also holds the indices the path continues with, as far as the
// configuration sets them.
bool MaterialLayer::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                 const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                                 i32 tag, u8 skipBend)
{
    if (!hasLayer())
        return substrate.beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend);
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    // An unprepared or failed build, or a hit without a near index, has
    // nothing to set up.
    if (innerBsdf == nullptr || etaNear == nullptr || record.wavelengths == nullptr)
        return false;

    // Constructing in place clears whatever an earlier hit left behind the record. It comes after
    // the early returns and before the first write to the state.
    LayerShadingState& s = *new (&layerState(record)) LayerShadingState();
    s.innerOpaque = !innerBsdf->transmits();
    if (s.innerOpaque)
        record.recordFlags |= kRecordNoFarSideIndex;
    // This reads the flag after an opaque inner lobe may have set it, so a layer over an opaque
    // lobe is handled as front. Reading it earlier would send such hits to the back-side set-up.
    const bool front = (record.recordFlags & kRecordNoFarSideIndex) != 0;
    EvaluateContext* context = record.context;
    const WavelengthSet& set = *record.wavelengths;

    // Coverage: one number decides whether this sample meets the coat.
    s.surfaceOpacityValue =
        surfaceOpacityInput.connected() && context ? unitInput(context, surfaceOpacityInput) : surfaceOpacity;
    s.skipLayer = false;
    // A number is drawn only when coverage is not full. With coverage 0.3, a draw of 0.45 skips
    // the coat and 0.1 meets it. Without a random source the coat is met.
    if (!(s.surfaceOpacityValue >= 1.0f) && pathSample != nullptr)
        s.skipLayer = pathSample->sampleDouble() >= static_cast<double>(s.surfaceOpacityValue);

    if (anisotropyInput.connected() && context) {
        // Maps the unit input to the range -1 to 1, so 0.75 becomes 0.5 and 0.5 means no preferred
        // direction.
        const float g = 2.0f * unitInput(context, anisotropyInput) - 1.0f;
        s.scatteringAnisotropy = g > -1.0f ? (g < 1.0f ? g : 1.0f) : -1.0f;
    } else {
        s.scatteringAnisotropy = scatteringAnisotropy;
    }

    // Only a complex-index coat has a physical thickness (scene units).
    float thickness = 1.0f;
    if (coat.ggx.hasComplexIor()) {
        if (thicknessInput.connected() && context) {
            context->setInput(thicknessInput);
            context->setEvaluationMode(1, 0);
            const float t = context->evalFloat();
            // A connected input is already in scene units and is held between 1e-8 and 0.01; NaN
            // falls to the lower bound.
            thickness = t > 1e-8f ? (t < 0.01f ? t : 0.01f) : 1e-8f;
        } else {
            const double t = thicknessInput.asReal(true);
            // The plain number is scaled by 1e-6: 500 becomes 0.0005, and the limit of 10000 meets
            // the same 0.01 ceiling as the connected input. Here zero is allowed.
            thickness = static_cast<float>((t > 0.0 ? (t < 10000.0 ? t : 10000.0) : 0.0) * 1e-6);
        }
    }
    s.thickness = thickness;
    // The cap scales with the thickness, so it takes effect at the same angle for thin and thick
    // coats.
    s.maxPathLength = static_cast<float>(static_cast<double>(thickness) * 10.555);

    if (hasMedium) {
        if (transmittanceInput.connected() && context) {
            const Lanes8 t = colourLanes(context, transmittanceInput, set);
            float sum = 0.0f;
            for (int k = 0; k < kLaneCount; ++k) {
                // Over an opaque inner lobe light crosses the medium on the way in and again on
                // the way out. Half the coefficient over twice the length gives the same
                // attenuation as one full crossing.
                float a = absorptionOfTransmittance(t[k]);
                if (!innerBsdf->transmits())
                    a *= 0.5f;
                s.mediumAbsorption[k] = a;
                sum += a;
            }
            s.meanAbsorption = sum * 0.125f;
        } else {
            s.mediumAbsorption = gatherBins(absorptionTable, set);
            s.meanAbsorption = meanAbsorption;
        }
        if (hasScattering) {
            s.scatteringAlbedo =
                albedoInput.connected() && context ? unitInput(context, albedoInput) : scatteringAlbedo;
            s.scatteringColor = scatteringColorInput.connected() && context
                                    ? colourLanes(context, scatteringColorInput, set)
                                    : gatherBins(scatteringColorTable, set);
        } else {
            s.scatteringAlbedo = 0.0f;
        }
    }

    // The lobes: which index lies on each side of the coat and of the inner
    // lobe depends on the configuration and on whether the far side is
    // known. A skipped coat takes the index of the medium around it, so it
    // neither reflects nor refracts.
    const Lanes8* near = etaNear;
    const Lanes8* far = etaAfter;
    MsaLobeContext& coatLobe = s.coatLobe;
    const Lanes8* coatOwn = &coatLobe.ownEta;
    // The skip values must be written after setupLobe, or the set-up could overwrite them. Since
    // coatOwn points at ownEta, an inner lobe set up afterwards sees the replaced index too.
    // Clearing kappa removes the absorbing part of the index, which would otherwise still reflect.
    const auto setupCoat = [&](const Lanes8* outer, const Lanes8* inner, const Lanes8* skipTo, bool clearKappa) {
        coat.setupLobe(&coatLobe, &record, outer, inner, tag, 0);
        if (s.skipLayer && skipTo != nullptr) {
            coatLobe.ownEta = *skipTo;
            coatLobe.filmIor = (*skipTo)[coatLobe.lane & 7];
            if (clearKappa)
                coatLobe.ownKappa = Lanes8{};
        }
    };
    LobeContext* innerLobe = newInnerLobeContext(s.baseLobe, innerBsdf, base, subsurface);
    const auto setupInner = [&](const Lanes8* outer, const Lanes8* inner, u8 withMedium) {
        innerBsdf->setupLobe(innerLobe, &record, outer, inner, tag, withMedium);
    };

    // Subsurface hits are complete here and return, so the record updates at the end of the method
    // do not apply to them.
    if (subsurfaceBase) {
        if (front) {
            setupCoat(near, near, near, true);
            setupInner(coatOwn, nullptr, 1);
            record.etaNear = near;
            record.etaAfter = innerLobe->innerEta;
        } else {
            coat.setupLobe(&coatLobe, &record, far, far, tag, 1);
            // The far index can be null on this side; a skipped coat then keeps its own index.
            if (s.skipLayer && far != nullptr) {
                coatLobe.ownEta = *far;
                coatLobe.filmIor = (*far)[coatLobe.lane & 7];
            }
            setupInner(coatOwn, far, 1);
            record.etaNear = near;
        }
        return true;
    }
    if (innerBsdf == &orenNayar) {
        setupCoat(near, near, near, true);
        setupInner(coatOwn, far, 1);
        return true;
    }
    const bool transmits = innerBsdf->transmits();
    if (transmits) {
        if (front) {
            // From the front the coat comes first. Over a base with depth, the inner lobe leads
            // from the coat's own index back to the near medium, which makes the pair a slab.
            if (depthBase) {
                setupCoat(near, nullptr, near, false);
                setupInner(coatOwn, near, 1);
            } else if (hasSubstrate) {
                setupCoat(near, nullptr, near, false);
                setupInner(coatOwn, nullptr, 1);
            } else {
                setupCoat(near, near, near, false);
                // A plain sheet has the near medium on both sides of both lobes, so a ray leaves
                // it in the medium it came from.
                setupInner(near, near, 1);
                // The cast relies on the subsurface and Oren-Nayar cases having returned above.
                // The copy must follow setupCoat, which may have changed the film index for a
                // skipped coat.
                static_cast<MsaLobeContext*>(innerLobe)->filmIor = coatLobe.filmIor;
            }
        } else {
            // From the back the ray meets the inner lobe first, so near becomes the inner lobe's
            // outer side and the coat leads out to the last medium.
            if (depthBase) {
                setupCoat(coatOwn, near, far, false);
                setupInner(near, coatOwn, 0);
            } else if (hasSubstrate) {
                setupCoat(coatOwn, far, far, false);
                setupInner(near, coatOwn, 0);
            } else {
                setupCoat(far, far, far, false);
                setupInner(near, far, 0);
            }
        }
    } else if (depthBase) {
        setupCoat(near, nullptr, near, false);
        setupInner(coatOwn, nullptr, 0);
    } else {
        setupCoat(near, near, near, true);
        setupInner(coatOwn, far, 1);
    }

    record.etaNear = near;
    if (!transmits) {
        record.absorptionLanes = nullptr;
        record.etaAfter = near;
    } else {
        // The index after the layer is the inner side of the lobe met last: the inner lobe from
        // the front, the coat from the back. With an opaque inner lobe the path stays in the near
        // medium.
        record.etaAfter = front ? innerLobe->innerEta : coatLobe.innerEta;
    }
    record.scatteringLanes = nullptr;
    return true;
}

void MaterialLayer::setupSampleD(void* vertex, ShadingRecord& record, double value)
{
    if (!hasLayer()) {
        substrate.setupSampleD(vertex, record, value);
        return;
    }
    if (record.wavelengths == nullptr || vertex == nullptr)
        return;
    BsdfSampleD& sample = *static_cast<BsdfSampleD*>(vertex);
    LayerShadingState& s = layerState(record);
    if (!configurationBuilt() || sample.randomManager == nullptr) {
        // A failed build (no inner lobe) or a caller without random numbers:
        // nothing to walk with, the vertex stays black.
        record.wavelengths = nullptr;
        return;
    }
    if (subsurfaceBase)
        walkSubsurface(sample, s, record);
    else if (depthBase)
        walkDepth(sample, s, record);
    else if (!hasSubstrate)
        walkPlain(sample, s, record);
    else
        walkSubstrate(sample, s, record);
}

void MaterialLayer::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    if (!hasLayer()) {
        substrate.sample(out, random, record);
        return;
    }
    // A zero pdf tells the caller there is no sample. Layered sampling goes through setupSampleD
    // and sampleD instead.
    out.pdf = 0.0f;
}

// With a layer the list stays untouched; layered evaluation is done in evaluateD.
void MaterialLayer::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                             const math::Vec3f& geometricNormal)
{
    if (!hasLayer())
        substrate.evaluate(list, record, wi, geometricNormal);
}

// The record is filled only for a coat over the transmitting or opaque base substrate without
// depth. In the other layered configurations out keeps what the caller put there.
void MaterialLayer::fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths)
{
    if (!hasLayer()) {
        substrate.fillMediumRecord(out, context, wavelengths);
        return;
    }
    // A coat over a dielectric with a depth is a slab of that medium which
    // gives back onto the near side: the path inside is in the world again.
    if (out == nullptr || wavelengths == nullptr || hasSubstrate == 0 || subsurfaceBase != 0 || depthBase != 0 ||
        innerBsdf != &base)
        return;
    dielectricInsideRecord(*out, base, *wavelengths);
}

void MaterialLayer::sampleD(BsdfSampleD& out, ShadingRecord& record)
{
    if (!hasLayer()) {
        substrate.sampleD(out, record);
        return;
    }
    if (record.wavelengths == nullptr || !configurationBuilt())
        return;
    if (subsurfaceBase)
        sampleSubsurface(out, layerState(record), record);
    else if (depthBase)
        sampleDepth(out, layerState(record), record);
    else if (!hasSubstrate)
        samplePlain(out, layerState(record), record);
    else
        sampleSubstrate(out, layerState(record), record);
}

void MaterialLayer::evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                              ShadingRecord& record)
{
    if (!hasLayer()) {
        substrate.evaluateD(list, wi, geometricNormal, record);
        return;
    }
    // With frontOnly set, a viewer below the surface has a negative cosine and gets no
    // contribution. Otherwise both sides count, and grazing or NaN angles are dropped.
    const float c = list.frontOnly != 0 ? record.woLocal.z : std::fabs(record.woLocal.z);
    if (!(c >= 1e-6f))
        return;
    math::Vec3d local;
    if (buildFailed || !localDirectionD(local, wi, geometricNormal, record))
        return;
    if (record.wavelengths == nullptr || !configurationBuilt())
        return;
    // This is the float 1e-6 widened to double, so the incoming direction is cut off at the same
    // value as the outgoing one above.
    constexpr double kTiny = 9.9999999747524271e-7;
    if (!(local.z >= kTiny) && !(local.z <= -kTiny))
        return; // in the surface plane
    if (subsurfaceBase) {
        evaluateSubsurface(list, local, layerState(record), record);
        return;
    }
    if (twoInterfaces()) {
        LayerShadingState& s = layerState(record);
        // Directions near the plane are already gone, so anything that is not a reflection lies
        // clearly below the surface and is a transmission.
        const bool reflection = local.z >= kTiny;
        if (depthBase)
            reflection ? evaluateDepthReflection(list, local, s, record) : evaluateDepthTransmission(list, local, s, record);
        else
            reflection ? evaluatePlainReflection(list, local, s, record) : evaluatePlainTransmission(list, local, s, record);
        return;
    }
    // The substrate configuration reflects only.
    if (local.z >= kTiny)
        evaluateSubstrate(list, local, layerState(record), record);
}

// False means no albedo is available and out should not be used. The wavelengths test comes first,
// so it holds for a material without a layer as well.
bool MaterialLayer::albedo(Lanes8& out, ShadingRecord& record)
{
    if (record.wavelengths == nullptr)
        return false;
    if (!hasLayer())
        return substrate.albedo(out, record);
    if (subsurfaceBase)
        return false;
    const LayerShadingState& s = layerState(record);
    if (!depthBase) {
        if (!hasSubstrate) {
            // When the medium inherits the surface opacity, a sample that skipped the coat has
            // skipped the medium too, so there is no scattering colour to report.
            if ((s.skipLayer && mediumOpacityMode == kMediumOpacityInherit) || !hasScattering)
                return false;
            out = s.scatteringColor;
            return true;
        }
        if (innerBsdf != &base)
            return false;
        const MsaLobeContext& lobe = *reinterpret_cast<const MsaLobeContext*>(s.baseLobe);
        // A rough substrate reports its reflectance at normal incidence. At a roughness of 0.005
        // or below it falls through to white, as a base with depth does.
        if (maxRoughness(lobe) > 0.005f) {
            if (lobe.outerEta == nullptr || lobe.innerEta == nullptr)
                return false;
            fresnelLanes(out, 1.0f, *lobe.outerEta, *lobe.innerEta, nullptr, nullptr, record.wavelengths,
                         lobe.filmThickness, lobe.filmIor, base.ggx.reflectanceMode != 0);
            return true;
        }
    }
    out = Lanes8::splat(1.0f);
    return true;
}

// ---- helpers ----------------------------------------------------------------------------

float MaterialLayer::noScatterProbability(float& pathLength, const LayerShadingState& s,
                                          const math::Vec3f& direction) const
{
    // Expects direction.z above zero. A zero cosine gives an infinite length, which the cap
    // catches, but a negative one would pass the comparison as a negative path length. pathLength
    // is written before any return, so it is valid even without scattering.
    const float L = s.thickness / direction.z;
    pathLength = L < s.maxPathLength ? L : s.maxPathLength;
    if (!hasScattering)
        return 1.0f;
    const float c = s.scatteringAlbedo;
    if (c >= 1.0f)
        return 0.0f;
    const float m = s.meanAbsorption;
    // Without absorption the exponential is 1 and the bracket below sums to 1, so this is the same
    // formula without the call to exp.
    if (m == 0.0f)
        return 1.0f - c;
    // With an albedo of 0.5 and an optical depth of 1 this is (0.5 * 0.368 + 0.5) * 0.5, about
    // 0.342.
    return (c * std::exp(-pathLength * m) + (1.0f - c)) * (1.0f - c);
}

// Rates an interface by roughness and index contrast: the weaker the contrast, the less roughness
// counts. The result -1 means there is no interface to rate, either because a side is unknown or
// because the indices match.
float interfaceSmoothness(const MsaLobeContext& lobe)
{
    if (lobe.outerEta == nullptr || lobe.innerEta == nullptr)
        return -1.0f;
    const int lane = lobe.lane & 7;
    const float no = (*lobe.outerEta)[lane], ni = (*lobe.innerEta)[lane];
    if (std::fabs(no - ni) <= 1e-6f)
        return -1.0f;
    float r = no / ni;
    // Inverting makes the ratio at least 1, so entering and leaving the denser side rate alike.
    if (r < 1.0f)
        r = 1.0f / r;
    const float rho = maxRoughness(lobe);
    if (r >= 1.5f)
        return 1.0f - rho;
    if (r >= 1.1f)
        return 1.0f - rho * ((r - 1.1f) * 2.25f + 0.1f);
    return 1.0f - rho * (r - 1.0f);
}

// The array must hold eight pairs. The seven after the first are drawn in any case, so the random
// sequence advances equally whether or not the caller uses them.
void fillInterfacePairs(math::Vec2f pairs[8], const math::Vec2f& first, RandomManager& random)
{
    pairs[0] = first;
    for (int i = 1; i < 8; ++i)
        pairs[i] = random.randomFloat2();
}

void drawInterfacePairs(math::Vec2f pairs[8], RandomManager& random)
{
    // The first pair comes from sampleFloat2 and the rest from randomFloat2. It has to be drawn
    // before the others to keep the order of draws.
    const math::Vec2f first = random.sampleFloat2();
    fillInterfacePairs(pairs, first, random);
}

} // namespace ox::tovra
