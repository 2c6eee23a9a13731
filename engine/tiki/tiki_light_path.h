#pragma once
// The Tiki's light paths: from the vertex startLightPath made on a light, the
// light path grows depth first into a tree (a vertex whose material yields
// several lobe samples continues along each of them), carries the light
// side's caustic track and leaves caustic photons in the worker's photon
// list: light that reached a diffuse-like surface along a sharp chain.
//
// Everything here runs on one worker and touches only its own records.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

class Material;
struct WavelengthSet;

// A vertex stores a photon when it was reached along a chain at least this
// sharp and its own material is at most the second value (diffuse-like).
inline constexpr float kTikiPhotonChainSpecularity = 0.85f;
inline constexpr float kTikiPhotonMaterialSpecularity = 0.55f;
// A photon whose every lane is this small carries nothing.
inline constexpr float kTikiPhotonMinLane = 1e-20f;
// No photon stored yet along the current light path.
inline constexpr u8 kTikiNoPhotonDepth = 255;

// Where a light-path surface vertex's lobes come from. Without `sample`
// they are the material's (sampleLightLobes with the material's scattering
// probability); a tool or test may hand its own lobes, in world space as
// sampleLightLobes leaves them.
struct TikiLightLobeSource {
    void (*sample)(TikiCameraPathContext& context, const TikiVertex& vertex, TikiLobeList& lobes,
                   const math::Vec2d& pair, void* user) = nullptr;
    void* user = nullptr;
};

// The photon a light-path vertex leaves: its throughput in CIE XYZ through
// the set's colour-matching rows, the direction back along the arriving ray,
// both normals and the position.
TikiPhoton makeTikiPhoton(const TikiVertex& vertex, const WavelengthSet& set);

// traceLightPath (tiki_kernels.h) with the lobes from `lobes`.
void traceLightPath(TikiCameraPathContext& context, TikiVertex& previous, bool first,
                    const TikiLightLobeSource& lobes);

} // namespace ox::tovra
