/*
 * Models a participating medium whose boundary neither bends nor weights a path. Parsing caches
 * the constant colours and densities and keeps the input handles. One shared routine then turns
 * them into per-wavelength scattering and extinction, evaluating connected inputs anew on each
 * call. Shading set-up, the interior absorption query and the medium record all draw on that
 * routine, so they agree on the coefficients. Sampling needs the shading set-up first, because it
 * passes on the far-side index pointer stored in the record.
 */
#include "engine/materials/volumetric.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Applied while the value is still 64 bits wide, so the narrowing to i32 cannot wrap.
constexpr i64 kPriorityLimit = 1000000;
constexpr double kDensityScale = 0.1;
constexpr double kMinScatteringDensity = 1e-5;
// At or below this extinction the albedo is set to 0 rather than divided out.
constexpr float kNegligibleExtinction = 1e-24f;

// Valid only for a record allocated with the stateSize that parse sets, since the cast itself
// checks nothing.
MaterialVolumetric::Record& volumetricRecord(ShadingRecord& record)
{
    return static_cast<MaterialVolumetric::Record&>(record);
}

// x at most 1; NaN gives 1.
float atMostOne(double x) { return x <= 1.0 ? static_cast<float>(x) : 1.0f; }

// 1 - clamp(c, 0, 1); NaN counts as 0 (full strength).
float complement(double c) { return 1.0f - (c > 0.0 ? (c < 1.0 ? static_cast<float>(c) : 1.0f) : 0.0f); }

// An input of 5 gives 0.5; 0 or a negative input gives the floor 1e-5.
float scatteringDensityOf(double value)
{
    const double d = value * kDensityScale;
    // NaN gives the floor.
    return static_cast<float>(d > kMinScatteringDensity ? d : kMinScatteringDensity);
}

// The spectral value of an RGB triple: the basis mix clamped to [0, 1].
Lanes8 spectral(const WavelengthSet& w, const math::Vec3f& c)
{
    return lanesClamp(reflectanceLanes(w, c.x, c.y, c.z), 0.0f, 1.0f);
}

} // namespace

MaterialVolumetric::MaterialVolumetric(const sdk::Node& n) : Material(n) { parse(); }

MaterialVolumetric::~MaterialVolumetric()
{
    absorptionDensityInput = sdk::Input();
    absorptionColorInput = sdk::Input();
    scatteringDensityInput = sdk::Input();
    scatteringColorInput = sdk::Input();
}

// Writes its fields anew, so it can run again after the node changes. The base parse comes first
// so that the values set here win over its own.
bool MaterialVolumetric::parse()
{
    parseNode(node);
    lobeSides = 0;

    // An input of 2000000 ends up as the base plus 1000000.
    const i64 p = nodeInput(node, "priority").asInt(true);
    priority = kVolumetricPriorityBase +
               static_cast<i32>(p < -kPriorityLimit ? -kPriorityLimit : (p > kPriorityLimit ? kPriorityLimit : p));

    minSmoothness = 0.0f;
    maxSmoothness = 0.0f;
    flags |= kMaterialTranslucent;
    flags &= static_cast<u8>(~kMaterialClear);

    scatteringColorInput = nodeInput(node, "scatteringColor");
    scatteringDensityInput = nodeInput(node, "scatteringDensity");
    absorptionColorInput = nodeInput(node, "absorptionColor");
    absorptionDensityInput = nodeInput(node, "absorptionDensity");

    // The values set on the inputs; connected inputs are evaluated per hit.
    const math::RgbaT<double> s = scatteringColorInput.asRgba();
    // Only the upper end is cut here; negative results are clamped after the spectral mix.
    scatteringColor = math::Vec3f(atMostOne(s.r), atMostOne(s.g), atMostOne(s.b));
    scatteringDensity = scatteringDensityOf(scatteringDensityInput.asReal());
    const float g = static_cast<float>(nodeInput(node, "anisotropy").asReal());
    // NaN becomes 1, because fmin returns its other operand.
    anisotropy = std::fmax(std::fmin(g, 1.0f), -1.0f);
    const math::RgbaT<double> a = absorptionColorInput.asRgba();
    // Stored inverted: a colour channel of 0.75 absorbs with strength 0.25, and white absorbs
    // nothing.
    absorptionComplement = math::Vec3f(complement(a.r), complement(a.g), complement(a.b));
    // Unlike scattering, this has no floor, so 0 gives a medium that only scatters.
    absorptionDensity = static_cast<float>(absorptionDensityInput.asReal() * kDensityScale);

    lobeCount = 1;
    stateSize = sizeof(Record);
    return true;
}

// Each quantity starts from its parsed constant and is replaced only when its input is connected
// and a context is given; a null context therefore yields the constants.
void MaterialVolumetric::coefficients(Lanes8& sigmaS, Lanes8& sigmaT, EvaluateContext* context,
                                      const WavelengthSet& wavelengths) const
{
    math::Vec3f scatterRgb = scatteringColor;
    if (context && scatteringColorInput.connected()) {
        context->setInput(scatteringColorInput);
        context->setEvaluationMode(0, 0);
        scatterRgb = context->evalRgb();
    }
    float scatterDensity = scatteringDensity;
    if (context && scatteringDensityInput.connected()) {
        context->setInput(scatteringDensityInput);
        context->setEvaluationMode(1, 0);
        // Connected values take the same scale and floor as parsed ones.
        scatterDensity = scatteringDensityOf(context->evalFloat());
    }
    math::Vec3f absorbRgb = absorptionComplement;
    if (context && absorptionColorInput.connected()) {
        context->setInput(absorptionColorInput);
        context->setEvaluationMode(0, 0);
        const math::Vec3f c = context->evalRgb();
        absorbRgb = math::Vec3f(complement(c.x), complement(c.y), complement(c.z));
    }
    float absorbDensity = absorptionDensity;
    if (context && absorptionDensityInput.connected()) {
        context->setInput(absorptionDensityInput);
        context->setEvaluationMode(1, 0);
        absorbDensity = static_cast<float>(context->evalFloat() * kDensityScale);
    }

    sigmaS = spectral(wavelengths, scatterRgb) * scatterDensity;
    // Extinction is absorption plus scattering. With lane colours 0.8 and 0.25 and scaled
    // densities 0.5 and 0.2, sigmaS is 0.4 and sigmaT is 0.05 + 0.4 = 0.45.
    sigmaT = spectral(wavelengths, absorbRgb) * absorbDensity + sigmaS;
}

void MaterialVolumetric::prepare() { flags |= kMaterialPrepared; }

bool MaterialVolumetric::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                      const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                      const Lanes8* etaAfter, i32 tag, u8 skipBend)
{
    if (!Material::beginShading(record, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend))
        return false;
    record.recordFlags |= kRecordInteriorWalk;
    // With a far-side index supplied, the medium fields below are not filled in.
    if (etaAfter) {
        record.absorptionLanes = nullptr;
        return true;
    }
    Record& r = volumetricRecord(record);
    // The boundary does not change the index.
    r.eta = etaNear ? *etaNear : Lanes8::splat(1.0f);
    // Points into the record itself, as do the lane pointers below, so they last only as long as
    // this record stays in place.
    r.etaAfter = &r.eta;
    if (r.wavelengths) {
        coefficients(r.scattering, r.extinction, r.context, *r.wavelengths);
    } else {
        r.scattering = Lanes8{};
        r.extinction = Lanes8{};
    }
    // Despite the field's name, these lanes hold the full extinction, scattering included.
    r.absorptionLanes = &r.extinction;
    r.scatteringLanes = &r.scattering;
    r.phaseAnisotropy = anisotropy;
    r.mediumKind = kMediumVolumetric;
    return true;
}

bool MaterialVolumetric::interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths)
{
    if (!wavelengths) {
        // Without wavelengths, a negative first lane is the only thing written; the call still
        // reports true.
        out[0] = -1.0f;
        return true;
    }
    Lanes8 sigmaS{};
    coefficients(sigmaS, out, context, *wavelengths);
    return true;
}

bool MaterialVolumetric::interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext*, const WavelengthSet*, u8)
{
    out = nearEta;
    return true;
}

float MaterialVolumetric::opacity(Lanes8& outTint, float cosine, EvaluateContext* context,
                                  const WavelengthSet* wavelengths, const Lanes8* nearEta, const Lanes8* farEta,
                                  u8 lane)
{
    const float o = Material::opacity(outTint, cosine, context, wavelengths, nearEta, farEta, lane);
    // Must follow the base call, which is handed the same tint; only its opacity is kept.
    outTint = Lanes8::splat(1.0f);
    return o;
}

// Deterministic: probability and weight are both 1, so throughput is unchanged. A woLocal of (0,
// 0, 1) continues as (0, 0, -1).
void sampleStraightThrough(BsdfSample& out, ShadingRecord& record)
{
    out.pdf = 1.0f;
    out.weight = Lanes8::splat(1.0f);
    out.direction = -record.woLocal;
    out.enteredSide = record.etaAfter;
    out.specularity = -1.0f;
    out.lobe = kAllLanes;
    out.record = &record;
}

void MaterialVolumetric::sample(BsdfSample& out, RandomManager&, ShadingRecord& record)
{
    sampleStraightThrough(out, record);
}

bool MaterialVolumetric::isVolumetric() const { return true; }

void MaterialVolumetric::fillMediumRecord(MediumRecord* out, EvaluateContext* context,
                                          const WavelengthSet* wavelengths)
{
    if (!out)
        return;
    if (wavelengths) {
        out->kind = kMediumRecordVolume | kMediumRecordExtinction | kMediumRecordScattering;
        coefficients(out->scattering, out->extinction, context, *wavelengths);
    } else {
        // Without wavelengths there are no coefficients to publish.
        out->kind = kMediumRecordVolume;
        out->scattering = Lanes8{};
        out->extinction = Lanes8{};
    }
    // Single-scattering albedo per lane: 0.4 over 0.45 gives about 0.89. The threshold also
    // prevents division by zero.
    for (int k = 0; k < kLaneCount; ++k)
        out->albedo[k] = out->extinction[k] > kNegligibleExtinction ? out->scattering[k] / out->extinction[k] : 0.0f;
    out->anisotropy = anisotropy;
    out->index = Lanes8::splat(1.0f);
}

} // namespace ox::tovra
