/*
 * Models light that enters a surface diffusely and then walks through the interior. parse and
 * setInputs store the inputs and read their constant values; setupLobe later turns these, or
 * connected inputs evaluated at the shading point, into per-lane extinction and scattering and
 * hands them to the shading record by pointer. The evaluate and sample functions cover only the
 * entry through the surface, a cosine-weighted lobe below it with weight 1, in single and double
 * precision.
 */
#include "engine/bsdf/bssdf_rw.h"

#include <cmath>

#include "engine/bsdf/interior_medium.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

float cephesExp(float x)
{
    // The clamp keeps the result within the range of a float. A NaN fails the first comparison and
    // is treated as the upper limit.
    x = x < 88.37626f ? x : 88.37626f;
    x = x > -88.37626f ? x : -88.37626f;
    // exp(x) = 2^n exp(g), n = round(x / ln 2), g = x - n ln 2 (ln 2 in two parts).
    float fx = std::floor(x * 1.44269504088896341f + 0.5f);
    // The first part of ln 2 has few significant bits, so its product with fx is exact and g keeps
    // its precision. For x = 1, fx is 1 and g is 0.3069; exp(g) = 1.3591, doubled, gives 2.7183.
    const float g = x - fx * 0.693359375f - fx * -2.12194440e-4f;
    const float z = g * g;
    float y = 1.9875691500e-4f;
    y = y * g + 1.3981999507e-3f;
    y = y * g + 8.3334519073e-3f;
    y = y * g + 4.1665795894e-2f;
    y = y * g + 1.6666665459e-1f;
    y = y * g + 5.0000001201e-1f;
    // The polynomial covers the terms from g^2 upwards; g and 1 are added last, so that the small
    // terms are summed first.
    y = y * z + g + 1.0f;
    return std::ldexp(y, static_cast<int>(fx));
}

namespace {

constexpr float kInvPi = 0.31830987f;

// Caps each channel at 1 and drops alpha. Negative values pass through, and a NaN becomes 1
// because fmin returns the other operand.
void capColour(float out[3], const math::RgbaT<double>& c)
{
    out[0] = std::fmin(static_cast<float>(c.r), 1.0f);
    out[1] = std::fmin(static_cast<float>(c.g), 1.0f);
    out[2] = std::fmin(static_cast<float>(c.b), 1.0f);
}

} // namespace

void BssdfRW::parse(tovra_sdk::Node node)
{
    const tovra_sdk::Node& n = node;
    setInputs(n["radius"], n["scale"], n["color"], n["anisotropy"]);
}

void BssdfRW::setInputs(tovra_sdk::Input radius, tovra_sdk::Input scaleIn, tovra_sdk::Input color,
                        tovra_sdk::Input anisotropyIn)
{
    // The inputs have to be stored before readParameters runs, as it reads them from the members.
    radiusInput = radius;
    scaleInput = scaleIn;
    colorInput = color;
    anisotropyInput = anisotropyIn;
    scale = static_cast<float>(scaleInput.asReal(false));
    readParameters();
}

void BssdfRW::readParameters()
{
    capColour(colour, colorInput.asRgba(false));
    capColour(radiusColour, radiusInput.asRgba(false));
    // The result is held within 0.999999 of zero on both sides, so an input of 1 never reaches 1
    // exactly.
    const double g = anisotropyInput.asReal(false);
    // NaN clamps to 0.
    anisotropy = g >= -0.999999 ? (g <= 0.999999 ? static_cast<float>(g) : 0.999999f) : (g < 0.0 ? -0.999999f : 0.0f);
}

float BssdfRW::setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8* outerEta, const Lanes8* innerEta,
                         i32 /*lane*/, u8 /*withMedium*/) const
{
    // The cast is unchecked: the caller must pass an RwLobeContext. The record receives pointers
    // into it, so the lobe has to live as long as the record's medium is in use.
    RwLobeContext& lobe = *static_cast<RwLobeContext*>(out);
    record->recordFlags |= kRecordInteriorWalk;
    lobe.record = record;
    lobe.kappaRef = nullptr;
    lobe.outerEta = outerEta;

    if (innerEta != nullptr) {
        // The interior is described elsewhere; only mark the walk.
        lobe.innerEta = innerEta;
        record->absorptionLanes = nullptr;
        record->mediumKind = kMediumRandomWalk;
        record->phaseAnisotropy = anisotropy;
        return anisotropy;
    }

    // The interior has the index of the outside.
    lobe.outerCopy = *outerEta;
    // Points at the copy inside this same lobe, so a lobe copied elsewhere would still refer to
    // the original's storage.
    lobe.innerEta = &lobe.outerCopy;

    float albedoRgb[3] = {colour[0], colour[1], colour[2]};
    float radiusRgb[3] = {radiusColour[0], radiusColour[1], radiusColour[2]};
    // A connected input replaces the constant read earlier. Its value has not been through
    // capColour; the clamp after the conversion to lanes bounds it.
    if (colorInput.connected())
        evalColourInput(albedoRgb, record->context, colorInput);
    if (radiusInput.connected())
        evalColourInput(radiusRgb, record->context, radiusInput);

    const WavelengthSet& set = *record->wavelengths;
    const Lanes8 A = lanesClamp(reflectanceLanes(set, albedoRgb[0], albedoRgb[1], albedoRgb[2]), 0.0f, 1.0f);
    const Lanes8 R = lanesClamp(reflectanceLanes(set, radiusRgb[0], radiusRgb[1], radiusRgb[2]), 0.0f, 1.0f);
    const float d = scale * 0.01f;
    for (int k = 0; k < kLaneCount; ++k) {
        // The mean free path never drops below 1e-6 (a black radius is opaque).
        const float mfp = R[k] * d;
        // With scale 1 and R = 0.5 the mean free path is 0.005 and the extinction 200.
        lobe.extinction[k] = 1.0f / (mfp > 1e-6f ? mfp : 1e-6f);
        lobe.albedo[k] = A[k];
        // Single-scattering albedo from the multiple-scattering one:
        // 1 - exp(-5.09406 A + 2.61188 A^2 - 4.31805 A^3).
        float x = ((2.61188f - 4.31805f * A[k]) * A[k] - 5.09406f) * A[k];
        x = x < 88.37626f ? (x > -88.37626f ? x : -88.37626f) : 88.37626f;
        const float alpha = 1.0f - cephesExp(x);
        lobe.scattering[k] = alpha * lobe.extinction[k];
    }
    // This field is given the whole extinction, with scattering included, not the difference of
    // the two.
    record->absorptionLanes = &lobe.extinction;
    record->scatteringLanes = &lobe.scattering;
    record->mediumKind = kMediumRandomWalk;
    record->phaseAnisotropy = anisotropy;
    return anisotropy;
}

bool BssdfRW::evaluate(EvaluationEntry& entry, const math::Vec3f& wi) const
{
    // Directions above or almost along the surface are refused, and so is NaN, because the test is
    // negated.
    if (!(wi.z < -1e-6f)) {
        entry.pdf = 0.0f;
        return false;
    }
    entry.pdf = std::fabs(wi.z) * kInvPi;
    entry.weight = Lanes8::splat(1.0f);
    entry.specularity = 0.0f;
    return true;
}

bool BssdfRW::evaluateD(EvaluationEntryD& entry, const math::Vec3d& wi, const math::Vec3d& wo) const
{
    // Unlike the single-precision version, a refusal leaves the entry untouched, so the caller
    // must go by the return value.
    if (!(wi.z < -1e-6))
        return false;
    entry.pdf = std::fabs(wi.z) / M_PI;
    // The reverse density uses wo's cosine without an absolute value, which presumes a wo above
    // the surface.
    entry.reversePdf = wo.z / M_PI;
    entry.weight = Lanes8::splat(1.0f);
    entry.reverseWeight = Lanes8::splat(1.0f);
    entry.specularity = 0.0f;
    return true;
}

void BssdfRW::sample(BsdfSample& out, const RwLobeContext& lobe, const math::Vec2f& u) const
{
    // Taking the square root of u.x as the sine spreads points evenly over the unit disk, which
    // makes the density cos / pi. For u = (0.25, 0) the sine is 0.5, the cosine 0.866 and the pdf
    // 0.276.
    const float sinT = std::sqrt(u.x);
    const float cosT = std::sqrt(1.0f - u.x);
    if (!(cosT >= 1e-6f)) {
        // Only the pdf is written here, so a caller has to test it before using any other field.
        out.pdf = 0.0f;
        return;
    }
    const float phi = 6.2831855f * u.y;
    out.direction = math::Vec3f(-std::sin(phi) * sinT, -std::cos(phi) * sinT, -cosT);
    out.pdf = cosT * kInvPi;
    out.weight = Lanes8::splat(1.0f);
    out.enteredSide = lobe.innerEta;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    out.record = lobe.record;
}

bool BssdfRW::sampleD(BsdfSampleEntryD& out, const RwLobeContext& lobe, const math::Vec2d& u, bool frontOnly) const
{
    // Every direction this lobe produces lies below the surface, so a request for the front side
    // alone has no sample.
    if (frontOnly)
        return false;
    const double sinT = std::sqrt(u.x);
    const double cosT = std::sqrt(1.0 - u.x);
    if (!(cosT >= 1e-6))
        return false;
    const double phi = 2.0 * M_PI * u.y;
    out.direction = math::Vec3d(-std::sin(phi) * sinT, -std::cos(phi) * sinT, -cosT);
    out.pdf = cosT / M_PI;
    // No wo is passed in, so the reverse density is not worked out here; evaluateD computes it
    // from wo.
    out.reversePdf = 0.0;
    out.weight = Lanes8::splat(1.0f);
    out.reverseWeight = Lanes8::splat(1.0f);
    out.enteredSide = lobe.innerEta;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    out.record = lobe.record;
    return true;
}

} // namespace ox::tovra
