#pragma once
// The medium inside an object bounded by a transmissive microfacet interface
// (BsdfMSA::Medium). It holds a transmittance colour that either tints every
// passage through the surface (no depth) or, with a depth, becomes a
// per-wavelength absorption coefficient; an optional scattering node (colour,
// albedo, anisotropy); or absorption taken from the extinction k of a
// tabulated complex index.
//
// Tables are indexed by wavelength bin (bin i at (1 - i/255) 380 nm +
// (i/255) 725 nm). Prepared while the scene is built; read-only afterwards.

#include <tovra_sdk/handles.h>

#include "engine/spectral/lanes.h"
#include "engine/spectral/rgb_basis.h"

namespace ox::tovra {

class EvaluateContext;
struct WavelengthSet;

// Reads a colour input at the hit: a connected input through the context (in
// colour mode), otherwise its stored value; red, green and blue as f32.
void evalColourInput(float rgb[3], EvaluateContext* context, const tovra_sdk::Input& input);
// Reads a real input at the hit (scalar mode when connected, unclamped).
float evalRealInput(EvaluateContext* context, const tovra_sdk::Input& input);
// The reflectance-basis spectrum of a colour over the 256 bins: each sample is
// 0 unless positive (a NaN gives 0), and at most 1.
void colourSpectrum256(float out[256], const float rgb[3], RgbSpectra spectra);

struct MsaMedium {
    tovra_sdk::Node scatteringNode;      // empty when the medium does not scatter
    tovra_sdk::Input transmittanceInput; // the transmittance colour input
    const float* extinctionSource = nullptr; // 256 k samples of the lobe's complex index, or null
    float scatteringTable[256] = {};     // per-bin scattering coefficients (1/scene unit)
    // Per-bin absorption (or extinction) coefficients; with no depth the
    // per-bin transmittance colour used as a tint.
    float absorptionTable[256] = {};
    double unitScale = 1.0;              // 10 / mean |scene scale| with a scattering node
    float depth = 0.0f;
    float inverseDepth = 0.0f;           // 1/depth, 0 without depth, -1 for complex-index absorption
    float anisotropy = 0.0f;             // phase anisotropy in [-1, 1]
    float transmittanceColor[3] = {1.0f, 1.0f, 1.0f};
    bool enabled = false;

    // Rebuilds the tables from the current inputs (transmittanceInput, depth,
    // extinctionSource) and the given scattering node.
    void prepare(tovra_sdk::Node scattering);

    // The tint lanes of one passage (the transmittance colour per lane). False,
    // writing nothing, when the medium is off. context may be null when the
    // transmittance input is not connected.
    bool tint(Lanes8& out, EvaluateContext* context, const WavelengthSet& wavelengths) const;
    // Absorption (or extinction) coefficients per lane; false when the medium
    // neither absorbs nor scatters.
    bool absorption(Lanes8& out, EvaluateContext* context, const WavelengthSet& wavelengths) const;
    // Scattering coefficients per lane; false without a scattering node.
    bool scattering(Lanes8& out, const WavelengthSet& wavelengths) const;
};

} // namespace ox::tovra
