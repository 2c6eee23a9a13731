// The parameters of a specular lobe (MicrofacetGGX's data): configuration
// from the material's nodes, the per-hit roughness and the lobe state the
// rough-interface routines read.

#include "engine/bsdf/specular_lobe.h"

#include <cfloat>
#include <cmath>

#include "engine/bsdf/interior_medium.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/complex_ior.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

namespace {

using tovra_sdk::Input;
using tovra_sdk::Node;

// Both tests are ordered so that NaN falls to the lower bound. The result stays in [0.001, 1], so
// a stored roughness is never zero.
float clampRoughness(float r) { return r >= 0.001f ? (r <= 1.0f ? r : 1.0f) : 0.001f; }

} // namespace

// A negative index in nTable marks "no index given"; setupLobeState tests for it.
MicrofacetGGX::MicrofacetGGX()
{
    roughness[0] = roughness[1] = FLT_MAX;
    for (int i = 0; i < 256; ++i) {
        nTable[i] = -FLT_MAX;
        kTable[i] = 0.0f;
    }
}

// ---- configuration ---------------------------------------------------------------------

void MicrofacetGGX::configureComplex(const ComplexIorSpectrum& ior, Input roughnessIn, Input anisotropyIn,
                                     Input rotationIn, Node thinFilm, u8 dielectricIn)
{
    roughnessInput = roughnessIn;
    anisotropyInput = anisotropyIn;
    rotationInput = rotationIn;
    complexIor = ior;
    colorInput = Input();
    reflectanceMode = 0;
    dielectric = dielectricIn != 0 ? 1 : 0;
    // Runs last because it reads the inputs stored above.
    readConductorInputs(thinFilm);
}

void MicrofacetGGX::configureReflectance(Input colour, Input roughnessIn, Input anisotropyIn, Input rotationIn,
                                         Node thinFilm)
{
    roughnessInput = roughnessIn;
    anisotropyInput = anisotropyIn;
    rotationInput = rotationIn;
    complexIor.reset();
    colorInput = colour;
    dielectric = 0;
    reflectanceMode = 1;
    readConductorInputs(thinFilm);
}

void MicrofacetGGX::configureDielectricComplex(const ComplexIorSpectrum& ior, Input roughnessIn, Input anisotropyIn,
                                               Input rotationIn, Node thinFilm, bool dispersionIn)
{
    roughnessInput = roughnessIn;
    anisotropyInput = anisotropyIn;
    rotationInput = rotationIn;
    complexIor = ior;
    iorInput = Input();
    dielectric = 1;
    reflectanceMode = 0;
    readDielectricInputs(thinFilm, Input(), dispersionIn);
}

void MicrofacetGGX::configureDielectric(Input roughnessIn, Input anisotropyIn, Input rotationIn, Input ior,
                                        Input abbeIn, Node thinFilm, bool dispersionIn, bool noIor)
{
    roughnessInput = roughnessIn;
    anisotropyInput = anisotropyIn;
    rotationInput = rotationIn;
    complexIor.reset();
    // A null input makes readDielectricInputs leave the negative mark in nTable, which
    // setupLobeState turns into an index-matched interface.
    iorInput = noIor ? Input() : ior;
    dielectric = 1;
    reflectanceMode = 0;
    readDielectricInputs(thinFilm, abbeIn, dispersionIn);
}

void MicrofacetGGX::readConductorInputs(Node thinFilm)
{
    // Only a constant colour can be turned into tables here. A connected one varies over the
    // surface, so setupLobeState converts it at each hit.
    if (!colorInput.connected()) {
        const math::RgbaT<double> c = colorInput.asRgba(false);
        // Capped at 1 only: the basis clamps each bin.
        const float rgb[3] = {std::fmin(static_cast<float>(c.r), 1.0f), std::fmin(static_cast<float>(c.g), 1.0f),
                              std::fmin(static_cast<float>(c.b), 1.0f)};
        float reflectance[256];
        rgbToSpectrum256(reflectance, rgb, rgbSpectraOf(colorInput.node()));
        conductorTablesFromReflectance(nTable, kTable, reflectance);
    }
    readThinFilm(thinFilm);
    setupRoughness();
    dispersion = 0;
}

void MicrofacetGGX::readDielectricInputs(Node thinFilm, Input abbeIn, bool dispersionIn)
{
    readThinFilm(thinFilm);
    setupRoughness();
    // An Abbe number of 100 stands for no dispersion: setConstantIor, setupLobeState and iorAt all
    // test abbe < 100. Given values are held to [5, 100], NaN becoming 5.
    if (abbeIn.isNull()) {
        abbe = 100.0f;
    } else {
        const float v = static_cast<float>(abbeIn.asReal(false));
        abbe = v > 5.0f ? (v < 100.0f ? v : 100.0f) : 5.0f;
    }
    // Must be set, like abbe, before setConstantIor, which reads both to decide between a flat
    // table and a curve.
    dispersion = dispersionIn ? 1 : 0;
    if (iorInput.isNull()) {
        for (float& n : nTable)
            n = -FLT_MAX;
    } else {
        setConstantIor(static_cast<float>(iorInput.asReal(false)));
    }
    colorInput = Input();
}

void MicrofacetGGX::setConstantIor(float ior)
{
    float n = ior > 0.1f ? ior : 0.1f;
    n = n < 8.0f ? n : 8.0f;
    for (float& v : nTable)
        v = n;
    // Bins run evenly from 380 nm (bin 0) to 725 nm (bin 255). With n = 1.5 and abbe = 50, B is
    // about 5234.5, so the index falls from about 1.521 in bin 0 to about 1.495 in bin 255.
    if (dispersion != 0 && abbe < 100.0f) {
        // Cauchy's two-term curve through n at 589.3 nm with the Abbe number's
        // F-C spread.
        const float B = (n - 1.0f) / abbe * 523453.78f;
        for (int b = 0; b < 256; ++b) {
            const float t = static_cast<float>(b) * 0.003921569f;
            const float lambda = (1.0f - t) * 380.0f + t * 725.0f;
            nTable[b] = n - B * 2.8795666e-6f + B / (lambda * lambda);
        }
    }
}

void MicrofacetGGX::setThinFilm(float ior, float thickness, float minimum, float maximum)
{
    filmIor = ior > 0.1f ? (ior < 8.0f ? ior : 8.0f) : 0.1f;
    filmThickness = thickness;
    // The minimum is bounded first because the maximum is then raised to it, so the range is never
    // reversed: 500 and 200 give 500 and 500.
    filmThicknessMin = minimum > 0.0f ? (minimum < 1000000.0f ? minimum : 1000000.0f) : 0.0f;
    filmThicknessMax = maximum > filmThicknessMin ? (maximum < 1000000.0f ? maximum : 1000000.0f) : filmThicknessMin;
}

void MicrofacetGGX::readThinFilm(Node thinFilm)
{
    // Without a film the thickness input is cleared too, so setupLobeState finds nothing connected
    // and keeps thickness 0.
    if (thinFilm.isNull()) {
        thicknessInput = Input();
        filmThickness = 0.0f;
        filmThicknessMin = 0.0f;
        filmThicknessMax = 1000000.0f;
        return;
    }
    const Node& film = thinFilm;
    thicknessInput = film["thickness"];
    const float thickness = static_cast<float>(thicknessInput.asReal(false));
    float minimum = 0.0f, maximum = 1.0f;
    // A texture value in [0, 1] is later stretched over minimum to maximum. The range stays 0 to 1
    // unless the connected node is a thicknessMap that brings its own.
    if (thicknessInput.connected()) {
        const Node map = thicknessInput.output().node();
        if (!map.isNull() && map.isTypeOf(String("thicknessMap"))) {
            minimum = static_cast<float>(map["min"].asReal(false));
            maximum = static_cast<float>(map["max"].asReal(false));
        }
    }
    setThinFilm(static_cast<float>(film["ior"].asReal(false)), thickness, minimum, maximum);
}

void MicrofacetGGX::setupRoughness()
{
    const float r = clampRoughness(static_cast<float>(roughnessInput.asReal(false)) * 0.01f);
    roughness[0] = roughness[1] = r;
    rotation = 0.0f;
    // With a textured anisotropy the stored pair stays isotropic, since evalRoughness applies the
    // stretch per hit; stretching here as well would apply it twice.
    if (anisotropyInput.connected()) {
        constantRoughness = 0;
        rotation = static_cast<float>(rotationInput.asReal(false) * 0.017453292519943295);
        return;
    }
    // The flag lets evalRoughness return the stored pair without evaluating an input. A connected
    // rotation clears it only further down, once the anisotropy is known to be positive, because
    // turning an isotropic lobe changes nothing.
    constantRoughness = roughnessInput.connected() ? 0 : 1;
    const float a = static_cast<float>(anisotropyInput.asReal(false)) * 0.009999999776482582f;
    anisotropy = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
    if (!(anisotropy > 0.0f))
        return;
    rotation = static_cast<float>(rotationInput.asReal(false) * 0.017453292519943295);
    if (rotationInput.connected())
        constantRoughness = 0;
    // One axis is multiplied by h and the other divided by it, so their product stays r * r unless
    // a clamp acts. For r = 0.2 and anisotropy 0.8, h is about 0.727 and the pair about 0.145 and
    // 0.275.
    const float h = std::sqrt(std::sqrt(1.0f - 0.9f * anisotropy));
    roughness[0] = clampRoughness(r * h);
    roughness[1] = clampRoughness(r / h);
}

// ---- per shading point ---------------------------------------------------------------------

float MicrofacetGGX::evalRoughness(float out[2], EvaluateContext* context) const
{
    // Writes the pair to out and returns the rotation in radians, starting from the values
    // setupRoughness stored and replacing whatever is textured.
    out[0] = roughness[0];
    out[1] = roughness[1];
    if (constantRoughness != 0)
        return rotation;
    if (roughnessInput.connected()) {
        // A texture gives the roughness itself, not per cent.
        const float t = clampRoughness(evalRealInput(context, roughnessInput));
        // This overwrites any stretch held in the stored pair, so a constant anisotropy has to be
        // applied again below.
        out[0] = out[1] = t;
    }
    float h;
    if (anisotropyInput.connected()) {
        float d = evalRealInput(context, anisotropyInput);
        d = d > 0.0f ? (d < 1.0f ? d : 1.0f) : 0.0f;
        // Zero or NaN anisotropy leaves the pair isotropic, so the rotation texture need not be
        // evaluated.
        if (!(d > 0.0f))
            return rotation;
        h = std::sqrt(std::sqrt(1.0f - 0.9f * d));
    } else {
        if (!(anisotropy > 0.0f))
            return rotation;
        if (!roughnessInput.connected()) {
            // The stored pair already holds the anisotropy.
            return rotationInput.connected() ? evalRealInput(context, rotationInput) * 6.2831855f : rotation;
        }
        h = std::sqrt(std::sqrt(1.0f - 0.9f * anisotropy));
    }
    const float rx = out[0], ry = out[1];
    out[0] = clampRoughness(h * rx);
    out[1] = clampRoughness(ry / h);
    // A rotation texture in [0, 1] spans a full turn.
    return rotationInput.connected() ? evalRealInput(context, rotationInput) * 6.2831855f : rotation;
}

// Raises a lobe's roughness c according to the path's value a; for c and a up to 1 it never lowers
// c, and a negative a leaves it unchanged. The branches meet at a = 0.1 and a = 0.5, so the result
// does not jump there.
float regulariseRoughness(float c, float a)
{
    if (a <= 0.1f)
        return c > a ? c : a;
    if (a <= 0.5f) {
        c = c > 0.1f ? c : 0.1f;
        // The blend weight e grows from 0.04 at a = 0.1 to 1 at a = 0.5. For a = 0.3 and c = 0.1,
        // e is 0.36 and the result 0.64 * 0.1 + 0.36 * 0.3 = 0.172.
        const float e = (2.0f * a) * (2.0f * a);
        if (c < a)
            c = (1.0f - e) * c + e * a;
        return c;
    }
    // Here the pull is towards 1, and a = 1 gives 1 for any c up to 1. With a = 0.8, e is 0.36: c
    // = 0.9 becomes 0.936, c = 0.6 becomes 0.872 and c = 0.3 becomes 0.8.
    const float e = (2.0f * a - 1.0f) * (2.0f * a - 1.0f);
    if (c >= a) {
        c = (1.0f - e) * c + e;
        return c > 0.99f ? 1.0f : c;
    }
    return c >= 0.5f ? (1.0f - e) * a + e : a;
}

// Finds n and k whose Fresnel reflectance at normal incidence equals the colour. The reflectance
// alone does not fix both, so reflectanceWhite picks n between its two extremes and k follows from
// it.
void conductorFromReflectance(const WavelengthSet& set, Lanes8& n, Lanes8& k, const float rgb[3])
{
    const Lanes8 R = lanesClamp(reflectanceLanes(set, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
    for (int i = 0; i < kLaneCount; ++i) {
        // The cap keeps the divisions by 1 - r finite for a pure white.
        const float r = R[i] < 0.999f ? R[i] : 0.999f;
        const float t = set.reflectanceWhite[i];
        const float sr = std::sqrt(r);
        // For r = 0.25, t = 0 gives n = 3 and k = 0, while t = 1 gives n = 0.6 and k = 0.8; both
        // reflect 0.25 at normal incidence.
        n[i] = (2.0f * sr + r + 1.0f) / (1.0f - r) * (1.0f - t) + (1.0f - r) / (1.0f + r) * t;
        const float k2 = (r * (n[i] + 1.0f) * (n[i] + 1.0f) - (n[i] - 1.0f) * (n[i] - 1.0f)) / (1.0f - r);
        // At t = 0 the exact value is 0, and rounding can push it below; the test keeps the square
        // root from giving NaN.
        k[i] = k2 > 0.0f ? std::sqrt(k2) : 0.0f;
    }
}

// Fills the state for one hit. etaIn and k can point at lanes inside the state itself, so a
// member-wise copy would still refer to the original, and the lanes behind etaOut and
// etaInOverride must outlive the state.
void MicrofacetGGX::setupLobeState(SpecularLobeState& state, const Lanes8* etaOut, const Lanes8* etaInOverride,
                                   u8 lane) const
{
    ShadingRecord* record = state.context;
    EvaluateContext* context = record != nullptr ? record->context : nullptr;
    const WavelengthSet& set = *record->wavelengths;
    const float a = record->pathSmoothness;

    float pair[2];
    float angle;
    if (dielectric == 0 && a >= 1.0f) {
        // A conductor met by a fully rough path.
        state.specularity = 0.01f;
        // Without detail weight or a complex index, the reflectance itself goes into state.n and
        // the Fresnel inversion is skipped. presetReflectance = 1 tells readers that n is then not
        // a refractive index.
        if (record->detailWeight <= 0.0f && complexIor.empty()) {
            float rgb[3];
            evalColourInput(rgb, context, colorInput);
            state.presetReflectance = 1;
            state.etaOut = etaOut;
            state.rotation = 0.0f;
            state.roughness[0] = state.roughness[1] = 1.0f;
            state.n = lanesClamp(reflectanceLanes(set, rgb[0], rgb[1], rgb[2]), 0.0f, 1.0f);
            // Kept defined for the compensation tint and the Fresnel callers.
            state.kValues = Lanes8{};
            state.etaIn = &state.n;
            state.k = &state.kValues;
            state.filmThickness = 0.0f;
            state.filmIor = filmIor;
            state.lane = lane;
            return;
        }
        pair[0] = pair[1] = 1.0f;
        angle = 0.0f;
        state.presetReflectance = 0;
    } else {
        angle = evalRoughness(pair, context);
        state.presetReflectance = 0;
        // Taken before the regularisation, so it describes the material's own roughness and not
        // the path's influence. The factor 0.99 keeps it at 0.01 or more: roughness 0.2 gives
        // 0.802, roughness 1 gives 0.01.
        state.specularity = 1.0f - 0.99f * (pair[0] > pair[1] ? pair[0] : pair[1]);
        pair[0] = regulariseRoughness(pair[0], a);
        pair[1] = regulariseRoughness(pair[1], a);
    }

    float thickness = filmThickness;
    // The texture picks a point in the film's range: with limits 200 and 600, t = 0.25 gives 300.
    // NaN counts as 0.
    if (thicknessInput.connected()) {
        float t = evalRealInput(context, thicknessInput);
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        thickness = (1.0f - t) * filmThicknessMin + t * filmThicknessMax;
    }
    state.roughness[0] = pair[0];
    state.roughness[1] = pair[1];
    state.rotation = angle;
    state.filmThickness = thickness;
    state.filmIor = filmIor;
    state.lane = lane;
    state.etaOut = etaOut;

    if (dielectric == 0) {
        // Measured bins take precedence, then a textured colour inverted at this hit, then the
        // tables readConductorInputs prepared from a constant colour.
        if (!complexIor.empty()) {
            state.n = gatherBins(complexIor.nBins, set);
            state.kValues = gatherBins(complexIor.kBins, set);
        } else if (colorInput.connected()) {
            float rgb[3];
            evalColourInput(rgb, context, colorInput);
            conductorFromReflectance(set, state.n, state.kValues, rgb);
        } else {
            state.n = gatherBins(nTable, set);
            state.kValues = gatherBins(kTable, set);
        }
        state.etaIn = &state.n;
        state.k = &state.kValues;
        return;
    }

    if (!complexIor.empty()) {
        state.n = gatherBins(complexIor.nBins, set);
        state.kValues = gatherBins(complexIor.kBins, set);
    } else {
        // Without dispersion every bin holds the same index, so the first one serves all lanes.
        state.n = (dispersion != 0 && abbe < 100.0f) ? gatherBins(nTable, set) : Lanes8::splat(nTable[0]);
        state.kValues = Lanes8{};
    }
    if (state.n[0] < 0.0f && etaOut != nullptr)
        state.n = *etaOut; // no index given: the interface is index matched
    // k stays null for a dielectric even when the complex index has filled kValues.
    state.k = nullptr;
    // An override replaces only the pointer; state.n keeps the material's own index.
    state.etaIn = etaInOverride != nullptr ? etaInOverride : &state.n;
}

float MicrofacetGGX::iorAt(const WavelengthSet& wavelengths, u8 lane) const
{
    // The mask keeps the lookup inside the eight lanes, so the "no lane" value 255 reads lane 7.
    const int bin = wavelengths.bin[lane & 7];
    if (!complexIor.empty())
        return complexIor.nBins[bin];
    if (dispersion != 0 && abbe < 100.0f)
        return nTable[bin];
    // If no index was given, the negative mark is returned as it stands; the outer index is not
    // substituted as in setupLobeState.
    return nTable[0];
}

} // namespace ox::tovra
