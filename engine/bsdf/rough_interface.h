#pragma once
// Sampling and evaluation of a rough specular interface in double precision:
// the conductor or dielectric lobe of a BsdfMSA (its MicrofacetGGX holds the
// lobe's parameters) with the per-hit SpecularLobeState. The routines draw a
// visible microfacet normal, choose between reflection, refraction and the
// pass-through of an index-matched interface, form both-direction densities
// and weights with the GGX model and apply the energy compensation of the
// internal BSDF tables.
//
// Walter, Marschner, Li and Torrance 2007, "Microfacet Models for Refraction through Rough Surfaces", EGSR 2007.
//
// Records: the double-family sample entry (BsdfSampleEntryD) serves as the
// record of every routine here: pdf (density of `direction` given wi),
// reversePdf (density of wi given `direction`), weight / reverseWeight
// (f cos / pdf of each sampling direction), direction, enteredSide (the
// state's etaIn lanes when the direction crosses, null for reflections),
// specularity (1 - max roughness; -1 for a pass-through) and lobe (the lane
// a dispersive refraction follows, 255 otherwise; its high byte is 0).
//
// Frames: the lobe works in the shading frame turned about z by the state's
// rotation a. lobeSample, lobeSampleWith and the evaluations turn their input
// directions by +a; lobeSampleBoth, lobeSampleOne and lobeSampleReflection
// take wi and m already turned and turn only the stored direction back;
// lobeSampleTransmission turns nothing.
//
// Flags: transport selects the direction of transport (refraction multiplies
// the forward weight by (etaOut/etaIn)^2 with it, divides the reverse weight
// by that factor without it); cosineTable picks the conductor compensation's
// table.
//
// Pure functions of the BSDF, the state and the tables; any number of render
// threads call them at once. Nothing allocates.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/specular_lobe.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class RandomManager;

// The probability of choosing reflection for a lane-mean Fresnel term.
float reflectionProbability(float Fbar);

// GGX reflection of wi into wo through m; both pdfs stored when the forward
// pdf is at least 1e-6 (true), else the record's pdfs are left (false).
bool lobeReflectionPdf(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wo,
                       const math::Vec3d& wi, const math::Vec3d& m, const float rough[2]);
// GGX refraction of wi (side etaOut) into wo (side etaIn) through m, with the
// transport rule; an index-matched interface gives pdfs 1 and weights 1.
bool lobeRefractionPdf(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, float etaOut, float etaIn,
                       const math::Vec3d& wo, const math::Vec3d& wi, const math::Vec3d& m, const float rough[2],
                       bool transport);

// Both continuations at m (dielectric): the reflection and the refraction (or
// pass-through) record, each weighted by its choice probability.
bool lobeSampleBoth(const BsdfMSA& bsdf, BsdfSampleEntryD& reflection, BsdfSampleEntryD& refraction,
                    const Lanes8& F, const math::Vec3d& wi, const math::Vec3d& m, const SpecularLobeState& state,
                    bool transport);
// One continuation at m chosen with u; reflectProbability < 0: from F.
bool lobeSampleOne(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wi,
                   const math::Vec3d& m, const SpecularLobeState& state, double u, bool transport,
                   bool zeroFresnelOverride, float reflectProbability);
// The transmitted continuation at m (a total internal reflection when the
// refraction is impossible); no rotation.
bool lobeSampleTransmission(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wi,
                            const math::Vec3d& m, const SpecularLobeState& state, bool transport);
// The mirror continuation at m, compensated.
bool lobeSampleReflection(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wi,
                          const math::Vec3d& m, const SpecularLobeState& state, bool transport, bool cosineTable);
// lobeSampleOne followed by the energy compensation.
bool lobeSampleOneCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wi,
                              const math::Vec3d& m, double u, const SpecularLobeState& state, bool transport,
                              bool zeroFresnelOverride, bool cosineTable, float reflectProbability);
// The Fresnel term at m (into F), then one compensated continuation.
bool lobeSampleFresnel(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const math::Vec3d& wi,
                       const math::Vec3d& m, double u, const SpecularLobeState& state, bool transport,
                       bool cosineTable);
// The complete sampler: a visible normal from u (retried with the sampler's
// float pairs), the choice number from the sampler's next double.
bool lobeSample(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, RandomManager& sampler,
                const SpecularLobeState& state, const math::Vec3d& wi, const double u[2], bool transport,
                bool cosineTable);
// The complete sampler with eight pre-drawn pairs for the normal and u for
// the choice.
bool lobeSampleWith(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const SpecularLobeState& state,
                    const math::Vec3d& wi, const float pairs[8][2], double u, bool transport, bool cosineTable);

// Status of lobeSampleBothCompensated.
enum LobeBothStatus : u32 {
    kLobeBothValid = 0,
    kLobeNoReflection = 1,
    kLobeNoRefraction = 2,
    kLobeNeither = 3,
    kLobeSamplingFailed = 4,
    kLobeBelowNormal = 5,
};
u32 lobeSampleBothCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& reflection, BsdfSampleEntryD& refraction,
                              const Lanes8& F, const math::Vec3d& wi, const math::Vec3d& m,
                              const SpecularLobeState& state, bool transport);
// lobeSampleTransmission, compensated; a total internal reflection gives
// pdf -1 and false.
bool lobeSampleTransmissionCompensated(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F,
                                       const math::Vec3d& wi, const math::Vec3d& m, const SpecularLobeState& state,
                                       bool transport);

// The lobe's densities and weights for the pair (wo, wi) in the shading
// frame; rec.pdf 0 means no contribution. reflectProbability < 0: from F.
void lobeEvaluate(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const math::Vec3d& wo, const math::Vec3d& wi,
                  const SpecularLobeState& state, bool transport, bool cosineTable, float reflectProbability);
// The reflection part alone (F written).
bool lobeEvaluateReflection(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const math::Vec3d& wo,
                            const math::Vec3d& wi, const SpecularLobeState& state, bool transport, bool cosineTable);
// Reflection through the half vector h with a given F (turned frame).
bool lobeReflectionFresnel(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, const Lanes8& F, const math::Vec3d& wo,
                           const math::Vec3d& wi, const math::Vec3d& h, const SpecularLobeState& state,
                           bool transport, bool cosineTable);
// The transmission part alone (F written).
bool lobeEvaluateTransmission(const BsdfMSA& bsdf, BsdfSampleEntryD& rec, Lanes8& F, const math::Vec3d& wo,
                              const math::Vec3d& wi, const SpecularLobeState& state, bool transport);

} // namespace ox::tovra
