/*
 * Turns a transmittance colour, a depth, a complex index and a scattering node into 256-bin
 * wavelength tables, then gathers those bins into the path's eight lanes. prepare must run before
 * the lane queries and again after an input changes. It also sets inverseDepth, which picks the
 * mode: 0 for a tint, positive for absorption over a depth, -1 for a complex index. A connected
 * transmittance colour gets no table; tint and absorption evaluate it at the hit.
 */
#include "engine/bsdf/interior_medium.h"

#include <cmath>

#include "engine/geometry/evaluate_context.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

// Bin i's wavelength in metres, with i/255 taken as i * 0.00392156886 in f32.
double binWavelengthMetres(int i)
{
    const float a = static_cast<float>(i) * 0.00392156886f;
    return (1.0 - a) * 3.8e-7 + a * 7.25e-7;
}

// Absorption coefficient of a transmittance value over the unit depth:
// -ln(t)/depth, with a fully opaque lane at 1e24 instead of infinity.
float absorptionOf(float t, float inverseDepth)
{
    // The negated test sends a NaN to the cap as well.
    if (!(t >= 1e-24f))
        return 1e24f;
    // The upper limit on t leaves a clear lane with about 1e-6 * inverseDepth. For t = 0.5 and
    // depth 2 the result is 0.693 * 0.5 = 0.347.
    const float a = -std::log(t < 0.999999f ? t : 0.999999f) * inverseDepth;
    return a > 0.0f ? a : 0.0f;
}

} // namespace

void evalColourInput(float rgb[3], EvaluateContext* context, const tovra_sdk::Input& input)
{
    // A connected input without a context falls through to its stored value.
    if (context != nullptr && input.connected()) {
        context->setInput(input);
        context->setEvaluationMode(0, 0);
        context->evalRgb(rgb);
        return;
    }
    const math::RgbaT<double> c = input.asRgba(false);
    rgb[0] = static_cast<float>(c.r);
    rgb[1] = static_cast<float>(c.g);
    rgb[2] = static_cast<float>(c.b);
}

float evalRealInput(EvaluateContext* context, const tovra_sdk::Input& input)
{
    if (context != nullptr && input.connected()) {
        context->setInput(input);
        context->setEvaluationMode(1, 0);
        return context->evalFloat();
    }
    return static_cast<float>(input.asReal(false));
}

void colourSpectrum256(float out[256], const float rgb[3], RgbSpectra spectra)
{
    reflectanceSamplesFromRgb(out, rgb[0], rgb[1], rgb[2], spectra);
}

void MsaMedium::prepare(tovra_sdk::Node scattering)
{
    // The complex index takes precedence: this branch returns before depth, colour or scattering
    // node is looked at. With k = 3 at 550 nm a bin gets about 6.9e7 per metre.
    if (extinctionSource != nullptr) {
        // Absorption from the imaginary part of the complex index: 4 pi k / lambda.
        for (int i = 0; i < 256; ++i)
            absorptionTable[i] = static_cast<float>(12.566371 * extinctionSource[i] / binWavelengthMetres(i));
        inverseDepth = -1.0f;
        enabled = true;
        return;
    }
    // A zero, negative or NaN depth gives 0, which selects the tint mode.
    inverseDepth = depth > 1e-24f ? 1.0f / depth : 0.0f;
    scatteringNode = scattering;

    if (transmittanceInput.isNull()) {
        enabled = false;
        return;
    }
    const math::RgbaT<double> rgba = transmittanceInput.asRgba(true);
    // fmin returns its other argument for a NaN, so a NaN channel becomes 1; negative channels
    // pass through.
    const float colour[3] = {std::fmin(static_cast<float>(rgba.r), 1.0f), std::fmin(static_cast<float>(rgba.g), 1.0f),
                             std::fmin(static_cast<float>(rgba.b), 1.0f)};
    const bool connected = transmittanceInput.connected();
    const bool hasScattering = !scatteringNode.isNull();
    const RgbSpectra spectra = rgbSpectraOf(transmittanceInput.node());
    // Constant white without scattering changes nothing, so the medium is switched off. The exact
    // comparison also catches channels above 1, which were just cut to 1.
    if (colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && !connected && !hasScattering) {
        enabled = false;
        return;
    }
    enabled = true;
    for (int c = 0; c < 3; ++c)
        transmittanceColor[c] = colour[c];

    unitScale = 1.0;
    if (hasScattering) {
        const math::VecT<3, double> s = scatteringNode.scene().scale();
        const double mean = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0;
        // A mean scale of 2 gives 5; the floor keeps a collapsed scene scale from dividing by
        // zero.
        unitScale = 10.0 / (mean > 1e-8 ? mean : 1e-8);
    }

    if (!connected) {
        float samples[256];
        colourSpectrum256(samples, colour, spectra);
        // Without a depth the bins keep the colour itself, which tint hands out unchanged.
        for (int i = 0; i < 256; ++i)
            absorptionTable[i] = inverseDepth != 0.0f ? absorptionOf(samples[i], inverseDepth) : samples[i];
    }

    if (hasScattering) {
        const math::RgbaT<double> sc = scatteringNode["color"].asRgba(true);
        const float sColour[3] = {std::fmin(static_cast<float>(sc.r), 1.0f), std::fmin(static_cast<float>(sc.g), 1.0f),
                                  std::fmin(static_cast<float>(sc.b), 1.0f)};
        float spectrum[256];
        colourSpectrum256(spectrum, sColour, spectra);
        // Albedo 0.5 at scene scale 1 gives strength 5, so a bin with colour 0.8 scatters 4 per
        // unit.
        const double albedo = scatteringNode["albedo"].asReal(true) * unitScale;
        const float strength = albedo > 0.0 ? static_cast<float>(albedo) : 0.0f;
        const double g = scatteringNode["anisotropy"].asReal(true);
        anisotropy = static_cast<float>(g < -1.0 ? -1.0 : (g > 1.0 ? 1.0 : g));
        for (int i = 0; i < 256; ++i) {
            scatteringTable[i] = strength * spectrum[i];
            // This needs the absorption bins filled above. A tint table must stay a colour, and
            // for a connected colour absorption() adds the scattering at the hit.
            if (!connected && inverseDepth != 0.0f) {
                // Absorption becomes extinction.
                const float e = absorptionTable[i] + scatteringTable[i];
                absorptionTable[i] = e < 1e24f ? e : 1e24f;
            }
        }
    }
}

bool MsaMedium::tint(Lanes8& out, EvaluateContext* context, const WavelengthSet& wavelengths) const
{
    if (!enabled)
        return false;
    if (transmittanceInput.connected()) {
        float rgb[3];
        evalColourInput(rgb, context, transmittanceInput);
        out = lanesClamp(reflectanceLanes(wavelengths, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
        return true;
    }
    // These bins are a colour only while inverseDepth is 0, which is not tested here.
    out = gatherBins(absorptionTable, wavelengths);
    return true;
}

bool MsaMedium::absorption(Lanes8& out, EvaluateContext* context, const WavelengthSet& wavelengths) const
{
    const bool hasScattering = !scatteringNode.isNull();
    // Compared with zero, not for being positive, because the complex-index mode stores -1.
    if (enabled && inverseDepth != 0.0f) {
        if (extinctionSource == nullptr && transmittanceInput.connected()) {
            float rgb[3];
            evalColourInput(rgb, context, transmittanceInput);
            const Lanes8 t = lanesClamp(reflectanceLanes(wavelengths, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
            for (int k = 0; k < kLaneCount; ++k)
                out[k] = absorptionOf(t[k], inverseDepth);
            if (hasScattering)
                out += gatherBins(scatteringTable, wavelengths);
            return true;
        }
        out = gatherBins(absorptionTable, wavelengths);
        return true;
    }
    // Without a usable absorption, extinction is the scattering alone.
    if (hasScattering) {
        out = gatherBins(scatteringTable, wavelengths);
        return true;
    }
    return false;
}

bool MsaMedium::scattering(Lanes8& out, const WavelengthSet& wavelengths) const
{
    if (scatteringNode.isNull())
        return false;
    out = gatherBins(scatteringTable, wavelengths);
    return true;
}

} // namespace ox::tovra
