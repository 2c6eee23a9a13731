#pragma once
// The per-hit state of one specular lobe (SpecularLobeState), filled by
// MicrofacetGGX::setupLobeState from the lobe's parameters and read by the
// rough-interface sampling and evaluation (rough_interface.h), and the
// conductor index of a reflectance colour.

#include <ox/types.h>

#include "engine/bsdf/microfacet_ggx.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

struct ShadingRecord;
struct WavelengthSet;

struct SpecularLobeState {
    const Lanes8* etaOut = nullptr; // index lanes on the incident side (the caller's)
    const Lanes8* etaIn = nullptr;  // index lanes on the other side (`n`, or the caller's)
    // The caller's shading record (set before the set-up): its evaluation
    // context, wavelength set, path roughness (pathSmoothness) and loss blend
    // (detailWeight) are read.
    ShadingRecord* context = nullptr;
    const Lanes8* k = nullptr;      // `kValues` for conductors, null for dielectrics
    Lanes8 n{};                     // own index per lane (or a finished reflectance, presetReflectance)
    Lanes8 kValues{};               // own extinction per lane
    float roughness[2] = {};        // after the path rule
    float specularity = 0.0f;       // 1 - 0.99 max(roughness) before the path rule; 0.01 rough override
    float rotation = 0.0f;          // radians
    float filmThickness = 0.0f;     // nm
    float filmIor = 1.0f;
    u8 lane = 0;                    // the lane a dispersive refraction follows
    u8 presetReflectance = 0;       // `n` holds a per-lane reflectance (rough conductor override)
};

// A conductor's (n, k) per lane from a reflectance colour: R = the colour
// through the lanes' reflectance basis, clamped to [0, 1]; r = min(R, 0.999),
// t = the lane's edge tint; n = (2 sqrt r + r + 1)/(1 - r) (1 - t) +
// (1 - r)/(1 + r) t, k = sqrt((r (n + 1)^2 - (n - 1)^2)/(1 - r)), 0 when the
// radicand is not positive.
void conductorFromReflectance(const WavelengthSet& wavelengths, Lanes8& n, Lanes8& k, const float rgb[3]);

// The path-roughness rule: a lobe never looks smoother than the path that
// reaches it (a = the largest roughness met so far on the path).
float regulariseRoughness(float c, float a);

} // namespace ox::tovra
