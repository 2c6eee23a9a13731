#pragma once
// The steps every Tiki kernel shares: the roulette probability, the bounce
// counters and their soft limit, the visibility query, the clean-up of a
// vertex's sampled lobes and the state a lobe hands to the next segment.
//
// Everything here works on one worker's records only.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

class RandomManager;
struct ShadingRecord;
struct WavelengthSet;

inline constexpr float kTikiMinLobeWeight = 9.999999974752427e-7f; // 1e-6 as a float
inline constexpr float kTikiBelowPointFour = 0.39999998f;          // the float just below 0.4
inline constexpr float kTikiDeltaSpecularity = 0.995f;
inline constexpr u8 kTikiAllLanes = 255;

// Bounce counters of a path: diffuse and specular, blended between.
struct TikiBounceCounters {
    float diffuse = 0.0f;
    float specular = 0.0f;
};

// One sampled lobe of a vertex.
struct TikiLobeEntry {
    double weights[2] = {0.0, 0.0}; // sampling pdf, reverse pdf
    float throughput[8] = {};
    float companion[8] = {};         // the reverse values
    math::Vec3d direction{0.0, 0.0, 0.0}; // local in its frame until cleaned, then world space
    const TikiInterface* interface = nullptr; // set: the lobe crosses the surface
    float specularity = 0.0f;       // -1: straight pass-through
    u8 lane = kTikiAllLanes;        // the one lane the lobe carries, or all
    u8 flag = 0;                    // set by cleanLobes; becomes kTikiStateLobeFlag
    u8 component = 0;               // kind of the producing component (1 and 2 are flagged kinds)
    u8 transmission = 0;            // the lobe leaves below the surface
    const ShadingRecord* record = nullptr; // the component's record (its frame)
    const MediumRecord* medium = nullptr;  // the medium the lobe enters, when known
};

// The lobe crosses the surface: it carries an interface record, or (where the
// scene gives no records) it leaves below the surface.
inline bool tikiLobeCrosses(const TikiLobeEntry& lobe) { return lobe.interface != nullptr || lobe.transmission != 0; }

struct TikiLobeList {
    TikiLobeEntry lobes[kTikiMaxLobes];
    u32 count = 0;

    // False, writing nothing, when the list is full.
    bool append(const TikiLobeEntry& lobe)
    {
        if (count >= kTikiMaxLobes)
            return false;
        lobes[count++] = lobe;
        return true;
    }
};

// The Tiki's own fields of a vertex's BSDF record, at the front of its scratch
// block; the material's own ShadingRecord follows at `shading`.
struct TikiBsdfRecord {
    float diffuseness = 0.0f; // read by the material's evaluation in "ptmis"
    float weight = 1.0f;
    float opacity = 1.0f;
    u8 component = 0;
    u8 flags = 0;             // kTikiBsdfLobeFlag: scattering here marks the state
    math::Vec3f normal{0.0f, 0.0f, 1.0f}; // shading normal
    const WavelengthSet* wavelengths = nullptr;
    ShadingRecord* shading = nullptr;
};
inline constexpr u8 kTikiBsdfLobeFlag = 0x8;

// Roulette: 0 for a throughput below 1e-9 (or not a number); 1 for depth
// below 4 or specularity of at least 0.93; the throughput, pulled towards 1
// by the specularity below depth 16, capped at 0.99 and floored at 0.35.
float survivalProbability(u32 depth, float specularity, float maxThroughput);
// The light and photon paths' variant: depth below 3, floor 0.125.
float survivalProbabilityLight(u32 depth, float specularity, float maxThroughput);

// Adds a bounce of specularity x: diffuse up to 0.55, specular from 0.75,
// split linearly between; a negative x counts nothing.
void countBounce(TikiBounceCounters& counters, float specularity);

// The squared excess of the counters over the limits ("bouncesDiffuse",
// "bouncesSpecular").
float bounceExcess2(const TikiBounceCounters& counters, float bouncesDiffuse, float bouncesSpecular);
// The soft bounce limit: false (the path ends) when e² > 0 and u < e²;
// otherwise true, with u rescaled to (u - e²) / (1 - e²) when e² > 0.
bool softBounceLimit(double& u, const TikiBounceCounters& counters, float bouncesDiffuse, float bouncesSpecular);

// Combined specularity of a vertex (a) and a lobe (b), -1 meaning absent.
float tikiCombineSpecularity(float a, float b);

// A material's specularity, which decides where caustic photons are stored
// and gathered: the largest smoothness of its lobes (0 diffuse to 1 mirror).
// A material that states none counts as sharp, so no photon lands on it.
float tikiMaterialSpecularity(const Material* material);

// The chance that a lobe of specularity x keeps a specular ray class:
// 0 up to 0.55, 1 from 0.75, (x - 0.55)² × 25.000006 between.
float tikiSpecularChance(float specularity);

// A ray segment test; the scene supplies it (see tiki_segment.h).
class TikiScene;
// Visible when the two points are closer than 1e-11, else when one ray from
// a towards b, limited to their distance, hits nothing.
bool isVisible(const TikiScene& scene, const math::Vec3d& a, const math::Vec3d& b);

// The material's sampled lobes at a vertex for the pair `u`, appended to
// `lobes` with their directions local to their records' frames. The engine's
// materials give one continuation per call.
void sampleMaterialLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler, const math::Vec2d& u);

// The material's lobes at a camera-path vertex, cleaned for the path steps:
// the pass-through choice by opacity (one 1D draw, only when the opacity is
// below 1), world directions, grazing lobes dropped or mirrored, both weights
// scaled by the opacity. The material samples with the vertex's 2D sample.
// Appends to `lobes`.
void cleanLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler);
// The clean-up of cleanLobes for lobes already in the list (from index
// `first` on), with opacity a.
void cleanSampledLobes(const TikiVertex& vertex, TikiLobeList& lobes, u32 first, float opacity);
// A vertex's BSDF record (null when it has none).
inline TikiBsdfRecord* tikiBsdf(const TikiVertex& vertex) { return static_cast<TikiBsdfRecord*>(vertex.bsdf); }

// The state a lobe hands to the next segment. `p` is the survival
// probability (the throughput lanes are divided by it); `sampler` may be
// null (no ray-class draw).
void nextPathState(TikiPathState& out, const TikiVertex& vertex, const TikiBounceCounters& counters,
                   const TikiInterface* interface, const TikiLobeEntry& lobe, double directionWeight, float p,
                   RandomManager* sampler);

} // namespace ox::tovra
