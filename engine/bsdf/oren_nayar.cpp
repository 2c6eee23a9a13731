/*
 * Evaluates and samples a rough diffuse reflection whose roughness enters as one squared-width
 * number. parse reads the node's constants once; setupLobe then fills a lobe context per hit,
 * replacing connected inputs by their values there, and the evaluate and sample methods work from
 * that context. All four draw or assume cosine-distributed directions, so the weight is the
 * reflectance times the Oren-Nayar factor. The f64 pair also supplies the reverse density and
 * weight.
 */
#include "engine/bsdf/oren_nayar.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

constexpr float kInvPi = 0.31830987f;
constexpr double kInvPiD = 0.3183098861837907;
constexpr float kTwoPi = 6.28318548f;
constexpr double kTwoPiD = 6.283185307179586;

// Drops the sign, so a direction below the surface counts like its mirror image above; telling the
// sides apart is up to the caller. The cap at 1 keeps rounding from feeding acos a value outside
// its domain, and a NaN becomes 1 as well.
float cosOf(float z)
{
    const float c = std::fabs(z);
    return c < 1.0f ? c : 1.0f;
}

double cosOfD(double z)
{
    const double c = std::fabs(z);
    return c < 1.0 ? c : 1.0;
}

// 4 x³ written as x·x·4x.
double cubeTimesFour(double x) { return x * x * (4.0 * x); }

} // namespace

// s = 0 gives a = 1 and b = 0, the Lambertian case. The largest s that parse produces, 4, gives a
// of about 0.538 and b of about 0.440.
void orenNayarTerms(double s, double& a, double& b)
{
    a = 1.0 - 0.5 * s / (s + 0.33);
    b = 0.45 * s / (s + 0.09);
}

float orenNayarFactor(float cosIn, float cosOut, float s)
{
    // Negligible roughness skips the trigonometry; a NaN ends here too.
    if (!(s >= 1e-6f))
        return 1.0f;
    const float thetaI = std::acos(cosOf(cosIn));
    const float thetaO = std::acos(cosOf(cosOut));
    const float alpha = thetaI > thetaO ? thetaI : thetaO;
    const float beta = thetaI > thetaO ? thetaO : thetaI;
    const float a = 1.0f - 0.5f * s / (s + 0.33f);
    const float b = 0.45f * s / (s + 0.09f);
    // The difference of the polar angles, on purpose (see the header).
    const float c = std::cos(thetaO - thetaI);
    return a + b * (c > 0.0f ? c : 0.0f) * std::sin(alpha) * std::tan(beta);
}

// Has to follow the same formula as orenNayarFactor, which writes the two terms out in f32.
double orenNayarFactorD(double cosIn, double cosOut, double s)
{
    if (!(s >= 1e-6))
        return 1.0;
    const double thetaI = std::acos(cosOfD(cosIn));
    const double thetaO = std::acos(cosOfD(cosOut));
    const double alpha = thetaI > thetaO ? thetaI : thetaO;
    const double beta = thetaI > thetaO ? thetaO : thetaI;
    double a = 0.0;
    double b = 0.0;
    orenNayarTerms(s, a, b);
    const double c = std::cos(thetaO - thetaI);
    return a + b * (c > 0.0 ? c : 0.0) * std::sin(alpha) * std::tan(beta);
}

bool BsdfOrenNayar::parse(const sdk::Node& node)
{
    reflectanceInput = nodeInput(node, "reflectance");
    gdInput = nodeInput(node, "gd");
    // Read even when the input is connected, because setupLobe falls back on this colour when it
    // has no evaluation context.
    const math::RgbaT<double> c = reflectanceInput.asRgba(true);
    colour[0] = static_cast<float>(c.r);
    colour[1] = static_cast<float>(c.g);
    colour[2] = static_cast<float>(c.b);
    // A connected input is evaluated per hit instead. The constant is in per cent: 50 becomes 0.5
    // and then 4 * 0.125 = 0.5.
    if (!gdInput.connected()) {
        const double x = gdInput.asReal(true) * 0.01;
        // NaN gives 0.
        const double clamped = x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
        sigma2 = cubeTimesFour(clamped);
    }
    return true;
}

// `out` has to point to an OrenNayarLobeContext, since the cast is unchecked. The record may be
// null: constants then replace the inputs, and the reflectance is 0 for want of wavelengths.
float BsdfOrenNayar::setupLobe(LobeContext* out, ShadingRecord* record, const Lanes8*, const Lanes8*, i32, u8) const
{
    auto& lobe = *static_cast<OrenNayarLobeContext*>(out);
    lobe.record = record;
    EvaluateContext* context = record ? record->context : nullptr;

    float rgb[3] = {colour[0], colour[1], colour[2]};
    if (context && reflectanceInput.connected()) {
        // The context holds the current input and mode, so both are set before the value is read.
        context->setInput(reflectanceInput);
        context->setEvaluationMode(0, 0);
        context->evalRgb(rgb);
    }
    if (record && record->wavelengths)
        lobe.reflectance = lanesClamp(reflectanceLanes(*record->wavelengths, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
    else
        lobe.reflectance = Lanes8::splat(0.0f);

    if (context && gdInput.connected()) {
        context->setInput(gdInput);
        context->setEvaluationMode(1, 0);
        // The same cubic as in parse, so a connected 0.5 and a constant 50 per cent give equal
        // roughness.
        const float g = context->evalUnitFloat();
        lobe.sigma2 = g * g * (4.0f * g);
    } else {
        lobe.sigma2 = static_cast<float>(sigma2);
    }
    return 1.0f;
}

// On false the pdf is the one field written.
bool BsdfOrenNayar::evaluate(EvaluationEntry& entry, const math::Vec3f& wi, const math::Vec3f& wo,
                             const OrenNayarLobeContext& lobe) const
{
    const float ci = cosOf(wi.z);
    if (!(ci >= 1e-6f)) {
        entry.pdf = 0.0f;
        return false;
    }
    // The BRDF's cosine and 1/π cancel against the pdf.
    entry.pdf = ci * kInvPi;
    entry.weight = lobe.reflectance * orenNayarFactor(ci, wo.z, lobe.sigma2);
    entry.record = lobe.record;
    entry.specularity = 0.0f;
    return true;
}

bool BsdfOrenNayar::evaluateD(EvaluationEntryD& entry, const math::Vec3d& wi, const math::Vec3d& wo,
                              const OrenNayarLobeContext& lobe) const
{
    const double ci = cosOfD(wi.z);
    if (!(ci >= 1e-6)) {
        entry.pdf = 0.0;
        return false;
    }
    entry.pdf = ci * kInvPiD;
    entry.reversePdf = cosOfD(wo.z) * kInvPiD;
    const float f = static_cast<float>(orenNayarFactorD(ci, wo.z, lobe.sigma2));
    entry.weight = lobe.reflectance * f;
    // Equal to the forward weight because swapping the two directions leaves the factor unchanged.
    entry.reverseWeight = entry.weight;
    entry.record = lobe.record;
    entry.specularity = 0.0f;
    return true;
}

// Needs u.x in [0, 1]. For u.x = 0.36 the sine is 0.6, the cosine 0.8 and the pdf about 0.255. All
// fields are written even when the result is false.
bool BsdfOrenNayar::sample(BsdfSample& out, const OrenNayarLobeContext& lobe, const math::Vec3f& wo,
                           const math::Vec2f& u) const
{
    const float sinT = std::sqrt(u.x);
    const float cosT = std::sqrt(1.0f - u.x);
    const float phi = kTwoPi * u.y;
    out.direction = math::Vec3f(std::sin(phi) * sinT, std::cos(phi) * sinT, cosT);
    out.pdf = cosT * kInvPi;
    out.weight = lobe.reflectance * orenNayarFactor(cosT, wo.z, lobe.sigma2);
    out.enteredSide = nullptr;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    out.record = lobe.record;
    return out.pdf >= 1e-6f;
}

bool BsdfOrenNayar::sampleD(BsdfSampleEntryD& out, const OrenNayarLobeContext& lobe, const math::Vec3d& wo,
                            const math::Vec2d& u) const
{
    const double sinT = std::sqrt(u.x);
    const double cosT = std::sqrt(1.0 - u.x);
    const double phi = kTwoPiD * u.y;
    out.direction = math::Vec3d(std::sin(phi) * sinT, std::cos(phi) * sinT, cosT);
    out.pdf = cosT * kInvPiD;
    out.reversePdf = cosOfD(wo.z) * kInvPiD;
    const float f = static_cast<float>(orenNayarFactorD(cosT, wo.z, lobe.sigma2));
    out.weight = lobe.reflectance * f;
    out.reverseWeight = out.weight;
    out.enteredSide = nullptr;
    out.specularity = 0.0f;
    out.lobe = kAllLanes;
    out.record = lobe.record;
    // The reverse density has to pass as well, so a grazing wo fails here although sample would
    // accept it.
    return out.pdf >= 1e-6 && out.reversePdf >= 1e-6;
}

} // namespace ox::tovra
