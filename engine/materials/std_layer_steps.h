#pragma once
// The standard material's layer steps: a thin scattering layer (optical
// depth, colour, Schlick phase function) between its surface interface (a
// BsdfMSA) and a substrate (a second BsdfMSA, an Oren-Nayar diffuse lobe or a
// random-walk subsurface lobe). Three steps are separate routines: the
// straight pass-through sample, the scattering event inside the layer with
// the substrate lobe the scattered direction meets, and the surface-lobe
// sample followed by the choice of what the layer does with a refracted path.
//
// StdLayerSteps holds the members these steps read and the small layer
// services they call; the material's shading slots grow around them.
//
// The per-sample state (StdLayerState) belongs to one path sample; the
// material and its lobes are only read, so every render thread calls these
// at once.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/bsdf/oren_nayar.h"
#include "engine/bsdf/specular_lobe.h"
#include "engine/materials/layer_inputs.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class RandomManager;

// The layer part of the standard material's per-sample state.
struct StdLayerRecord {
    Lanes8 spectrumA{};          // attenuation of the scattered path
    math::Vec3f directionA;      // scattered direction (layer frame)
    math::Vec3f directionB;      // direction of the transmitted path
    float scatterPdf = 0.0f;     // density of directionA
    float r = 0.0f;              // layer transmission factor
    float m = 0.0f;              // a uniform number for the layer event
    Lanes8 spectrumE{};          // spectrum of the event taken when e > f
    float e = 0.0f, f = 0.0f;    // cumulative event probabilities
    float results[4] = {};       // two transmissions and two path lengths
    Lanes8 colour{};             // layer colour
    Lanes8 depth{};              // layer optical depths
    float distance = 0.0f;       // layer thickness along the normal
    float g = 0.0f;              // phase anisotropy
};

// The standard material's per-sample state, as far as the layer steps use it.
struct StdLayerState : ShadingRecord {
    SpecularLobeState surfaceLobe;
    SpecularLobeState substrateLobe;
    OrenNayarLobeContext diffuseLobe;  // the diffuse substrate's context
    const void* substrateData = nullptr; // null: no substrate data for this sample
    u8 layerDisabled = 0;
    math::Vec3f surfaceDirA;           // directions handed to the surface sampler
    math::Vec3f surfaceDirB;
    float surfaceArgs[4] = {};         // the surface sampler's argument block
    float w = 0.0f;                    // probability mass the surface sampler keeps outside the layer
    StdLayerRecord layer;
    // Scratch of the substrate sample.
    math::Vec3f scratchNormal;
    BsdfSample scratchSample;
    Lanes8 scratchFresnel{};
    math::Vec3f scratchDirA, scratchDirB;
    float pairs[8][2] = {};            // pre-drawn pairs for the normal samplers
};

class StdLayerSteps {
public:
    // The medium-opacity modes of layer_inputs.h under short names.
    enum MediumOpacity : u32 {
        Inherit = kMediumOpacityInherit,
        Ignore = kMediumOpacityIgnore,
        Other = kMediumOpacityOther,
        Opaque = kMediumOpacityOpaque,
    };

    u8 layerAttenuates = 0;
    u8 secondLayer = 0;
    u8 substrate = 0;
    u32 mediumOpacity = Inherit;
    const Bsdf* currentSubstrate = nullptr;
    BsdfMSA surfaceBsdf;
    BsdfMSA substrateBsdf;
    BsdfOrenNayar orenNayar;
    BssdfRW subsurface;

    // ---- the three steps ----------------------------------------------------------------
    // Straight on: pdf 1, weights 1, dir -wi, entered side the given index
    // lanes (the surface lobe state's etaOut), smoothness 1, all lanes.
    void passThroughSampleF(BsdfSample& out, const math::Vec3f& wi, StdLayerState& state,
                            const Lanes8* etaOut) const;
    // A scattering event in the layer for wi and the substrate lobe its
    // direction meets; false when any draw fails.
    bool sampleLayerAndSubstrate(StdLayerState& state, const math::Vec3f& wi, const math::Vec2f& u) const;
    // The surface lobe, then the layer's choice for a refracted path. True:
    // the path continues through the layer with `weight` and `through`;
    // false: `out` is final (its pdf may be 0).
    bool sampleSurfaceThroughLayer(BsdfSample& out, RandomManager& sampler, Lanes8& through, float& weight,
                                   float& roughness, StdLayerState& state) const;

    // ---- layer services -------------------------------------------------------------------
    // Samples the surface lobe in single precision: reflection off the
    // surface with probability w, else refraction into the layer (out.ior
    // set). dirA is the incident direction.
    void sampleSurfaceLobeF(BsdfSample& out, const float* args, const math::Vec3f& dirA, const math::Vec3f& dirB,
                            float u, const SpecularLobeState& lobe, float w, StdLayerState& state) const;
    // Schlick phase scattering of wi inside the layer (g scaled by 0.9381);
    // writes directionA and scatterPdf.
    static void sampleLayerScatter(StdLayerRecord& layer, const math::Vec3d& wi, float g, const math::Vec2d& u);
    // Per lane min(exp(-depth) colour (2 when |cos1 - cos2| > 1e-16, else 1), 1).
    static void layerAttenuation(Lanes8& out, const Lanes8& depth, const Lanes8& colour, double cos1, double cos2,
                                 double distance);
    // Per lane min((exp(-depth) + 1/(|a.z| + b.z)) colour, 1); a divisor below
    // 1e-24 (or NaN) drops its term.
    static void layerTransmittance(Lanes8& out, const Lanes8& depth, const Lanes8& colour, const math::Vec3d& a,
                                   const math::Vec3d& b);
    // length = min(thickness / dir.z, maxLength); 1 without scattering in the
    // layer, else exp(-mean depth x length / thickness).
    static float layerPathTransmission(float& length, const StdLayerRecord& layer, const math::Vec3f& dir);
};

} // namespace ox::tovra
