#pragma once
// MaterialSubstrate: a material of exactly one lobe, built from a substrate
// node: a "conductor", "dielectric" or "complexMaterial" (a microfacet
// interface, BsdfMSA), a "subsurface" (the random-walk crossing, BssdfRW) or
// an "orenNayar" (BsdfOrenNayar). The layered material builds one from its
// own node and hands every operation to it when the node has no layer. Both
// operation families: float for the orvane solver, double for the tile
// solvers.
//
// The kind's part of the shading record is the lobe context of the lobe in
// use, directly after the ShadingRecord base part (stateSize bytes in all);
// MaterialSubstrate::Record is a record with room for any of the three.

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/bsdf/oren_nayar.h"
#include "engine/materials/material.h"

namespace ox::tovra {

class RandomManager;

// Room for the largest lobe context of the three kinds.
inline constexpr u32 kSubstrateLobeRoom =
    sizeof(MsaLobeContext) > sizeof(RwLobeContext)
        ? (sizeof(MsaLobeContext) > sizeof(OrenNayarLobeContext) ? sizeof(MsaLobeContext)
                                                                  : sizeof(OrenNayarLobeContext))
        : (sizeof(RwLobeContext) > sizeof(OrenNayarLobeContext) ? sizeof(RwLobeContext)
                                                                 : sizeof(OrenNayarLobeContext));

// Starts the lobe context of inner (one of msa, randomWalk or an Oren-Nayar
// lobe) afresh at room, so nothing of an earlier hit survives in the fields a
// lobe leaves unwritten.
LobeContext* newInnerLobeContext(void* room, const Bsdf* inner, const BsdfMSA& msa, const BssdfRW& randomWalk);

class MaterialSubstrate : public Material {
public:
    // A shading record with room for the kind's part.
    struct Record : ShadingRecord {
        alignas(32) unsigned char lobeRoom[kSubstrateLobeRoom];
    };
    // The 32-byte aligned room then starts right at the end of the base part.
    static_assert(sizeof(ShadingRecord) % 32 == 0, "the lobe context follows the base part directly");

    // Base constructor, empty lobes, then parse.
    explicit MaterialSubstrate(const tovra_sdk::Node& node);
    ~MaterialSubstrate() override;

    // Re-reads the material from its node. False, reading nothing, when the
    // node is not a conductor, dielectric, complexMaterial, subsurface or
    // orenNayar.
    bool parse();

    // Picks the lobe in use and the state size; sets the prepared flag.
    void prepare() override;
    // The base beginShading, then the lobe's set-up into the record's lobe
    // part (outer side etaNear, inner side etaAfter when given, lane tag, the
    // interior medium written). False when the base refuses the hit or the
    // material is not prepared.
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    // One continuation from the lobe; pdf 0 when none. The random numbers
    // come from `random` in the lobe's order (microfacet: a pair, u, further
    // pairs; the others: one pair).
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    // One continuation with its reverse values, from out.random (and, for a
    // microfacet lobe, one more number from out.randomManager); nothing with
    // the flagged byte, or with frontOnly when the path arrives from below.
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override;
    // Appends at most one entry for wi (world space): nothing in the surface
    // plane, on a side without lobes, or across the geometric surface.
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;
    // Double form; the microfacet lobe evaluates its reflection only.
    void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                   ShadingRecord& record) override;
    // Microfacet: 1 in every lane for a smooth lobe (roughness at most
    // 0.005), else the Fresnel reflectance at normal incidence (a lobe turned
    // diffuse gives its colour); subsurface: the walk's albedo; Oren-Nayar:
    // its reflectance. False before prepare or beginShading.
    bool albedo(Lanes8& out, ShadingRecord& record) override;
    // A dielectric's inside: its index on the path's wavelengths, as its lobe
    // takes it, for a path that meets the surface again from within. Nothing
    // for the other kinds (nor for a dielectric without an index of its own).
    void fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths) override;

    // The lobe part of a record (directly after the base part).
    static LobeContext* lobeContext(ShadingRecord& record);

    BssdfRW subsurface;
    BsdfMSA base;
    BsdfOrenNayar orenNayar;
    const Bsdf* innerBsdf = nullptr; // the lobe in use; null until prepare
};

// The index inside the dielectric microfacet lobe `msa` on the wavelengths
// (per lane, as its set-up takes it) into out's index, with the record's kind
// set to a plain volume; false, out untouched, for a conductor or a
// dielectric without an index of its own.
bool dielectricInsideRecord(MediumRecord& out, const BsdfMSA& msa, const WavelengthSet& wavelengths);

// The albedo lanes of a single lobe for its context: the walk's albedo of a
// subsurface lobe, the reflectance of an Oren-Nayar lobe, the colour of a
// microfacet lobe turned diffuse, 1 for a smooth one (roughness at most
// 0.005), else its Fresnel reflectance at normal incidence. False without a
// lobe or without the lobe's index lanes.
bool singleLobeAlbedo(Lanes8& out, const Bsdf* lobeKind, const LobeContext* context, const BssdfRW& subsurface,
                      const BsdfOrenNayar& orenNayar, const BsdfMSA& microfacet, const WavelengthSet* wavelengths);

// ---- double-precision steps of the microfacet lobe ---------------------------------
// (They belong with BsdfMSA's sampling; the substrate is their first user.)

// One crossing sample of the lobe for wo (shading frame, wo.z > 0): a visible
// normal drawn from the pair u (up to seven more pairs drawn from `random`
// while it is rejected), then reflection or refraction at it chosen with one
// sampleDouble of `random` (the Fresnel mean, remapped, is the reflection
// probability; a conductor always reflects, and so does a dielectric at a
// normal through which no refraction leaves below the surface). Fills pdf,
// weight and their reverse values (energy compensation included), direction,
// enteredSide, specularity and lobe; the record pointer is left to the
// caller. A lobe turned diffuse samples the cosine lobe of its colour. False
// (entry unspecified) when no sample is made.
bool msaCrossingSamplePaired(const BsdfMSA& bsdf, BsdfSampleEntryD& out, RandomManager* random,
                             const MsaLobeContext& lobe, const math::Vec3d& wo, const double u[2]);

// The lobe's reflection for the pair (wi, wo in the shading frame): the
// density of wi given wo and the reverse one, both weights, energy
// compensation included. P is the reflection probability of a dielectric, or
// negative to take the remapped Fresnel mean; asCrossingSampler then takes
// the probability msaCrossingSamplePaired reflects with, which is 1 at a
// normal through which no refraction leaves below the surface. False when
// nothing (wi below the surface, a smooth lobe, a vanishing density).
bool msaEvaluateReflection(const BsdfMSA& bsdf, EvaluationEntryD& out, const math::Vec3d& wi, const math::Vec3d& wo,
                           const MsaLobeContext& lobe, double P, bool asCrossingSampler = false);

} // namespace ox::tovra
