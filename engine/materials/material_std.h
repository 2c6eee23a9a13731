#pragma once
// MaterialStd: the standard material the orvane solver shades with, built from
// the layered node types ("conductor", "dielectric", "orenNayar",
// "subsurface", "sheet", "complexMaterial", "complexSheet").
//
// Two configurations:
//   - plain: no layer; the inner BSDF (`base`, `orenNayar` or `subsurface`) is
//     the whole material;
//   - layered: a microfacet coat over the inner BSDF with an optional medium
//     between them (absorbing, optionally scattering), a coverage and, for
//     complex-index coats, a thickness. Without a substrate the layer is a
//     thin sheet whose inner BSDF is `base`, read from the same layer node.
//
// Per shading sample the solver calls beginShading (material_std_setup.cpp),
// setupSample (the layer walk, material_std_walk.cpp), then sample
// (material_std_sample.cpp) or evaluate (material_std_evaluate.cpp). The walk
// decides the light's way through coat, medium and inner lobe once per sample
// and stores it in the record's StdSampleState; sampling and evaluation read
// it. Construction and prepare live in material_std.cpp.
//
// The material and its lobes are read-only while rendering; every per-hit
// operation writes only the record it is handed.

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/bsdf_msa.h"
#include "engine/bsdf/bssdf_rw.h"
#include "engine/bsdf/oren_nayar.h"
#include "engine/bsdf/phase.h"
#include "engine/materials/layer_inputs.h"
#include "engine/materials/material.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class RandomManager;

// The layer medium of one shading sample.
struct StdLayerMedium {
    Lanes8 scatteredTransmittance{};   // S: transmittance of the path scattered in the layer
    PhaseSplitSample phase;            // the scattering event drawn by prepareLayerScattering
    Lanes8 alongPathTransmittance{};   // transmittance along the unscattered path
    float noScatter = 1.0f;            // ν: probability that the path is not scattered
    float storedRandom = 0.0f;         // r1: decides scattering on the way in
    float innerNoScatter[2] = {};      // ν1, ν2: along the first and second inner sample
    float innerPathLength[2] = {};     // ℓ1, ℓ2
    Lanes8 scatteringColour{};         // C
    Lanes8 absorption{};               // σ per lane
    float thickness = 1.0f;
    float maxPathLength = 10.555f;
    float meanAbsorption = 0.0f;
    float albedo = 0.0f;
    float anisotropy = 0.0f;
};

// Room for the inner lobe context of the layered configuration (base or
// Oren-Nayar).
inline constexpr u32 kStdInnerLobeRoom =
    sizeof(MsaLobeContext) > sizeof(OrenNayarLobeContext) ? sizeof(MsaLobeContext) : sizeof(OrenNayarLobeContext);

// The inner walks; one per sample, sharing one place in the state.
struct StdSheetWalk {
    math::Vec2f pairs[8];          // reused by prepareLayerScattering
    math::Vec3f wo;                // scratch: outgoing direction in the coat frame
    math::Vec3f normal;            // scratch: second coat microfacet normal
    BsdfSample reflection;         // scratch: reflection sample at that normal
};
struct StdBaseWalk {
    math::Vec2f pairs[8];          // Oren-Nayar: only the first is drawn
    math::Vec3f wo;                // outgoing direction in the base frame
    math::Vec3f normal;            // base microfacet normal
    BsdfSample inner;              // the first inner sample (reflection off the inner BSDF)
    Lanes8 reflectance{};          // base reflectance lanes
};

// The layered configuration's part of the shading record.
struct StdSampleState {
    const Lanes8* etaNearCopy = nullptr; // the near-side index array given to beginShading
    const Lanes8* etaExit = nullptr;     // index array of the far medium after crossing the surface
    ShadingRecord* record = nullptr;     // back-reference, written by the walk
    MsaLobeContext coatLobe;
    math::Vec3f walkWo;                  // wo in the coat's anisotropy frame
    math::Vec3f coatNormal;              // coat microfacet normal sampled for walkWo
    Lanes8 coatFresnel{};                // coat reflectance at coatNormal
    float coatReflectProbability = 0.0f; // P
    math::Vec2f coatPairs[8];            // pairs for sampling coatNormal
    float layerWeight = 1.0f;            // coverage of the layer for this sample
    bool coatSkipped = false;            // the coat is absent for this sample
    bool innerOpaque = false;            // the inner BSDF does not transmit
    bool hasBaseReflectance = false;     // the walk produced base reflectance lanes
    StdLayerMedium medium;
    BsdfSample secondInner;              // the second inner sample (prepareLayerScattering)
    union InnerWalk {
        StdSheetWalk sheet;
        StdBaseWalk base;
        alignas(32) unsigned char subsurfaceLobe[sizeof(RwLobeContext)];
        InnerWalk() {}
    } innerWalk;
    alignas(32) unsigned char innerLobe[kStdInnerLobeRoom]; // LobeContext of base or orenNayar
};

// The event of sampleMediumEvent.
struct StdMediumEvent {
    bool scattered = false;
    float weight = 0.0f;        // (1 - P) f when scattered, else P
    Lanes8 transmittance{};
    math::Vec3f direction;
};

// Stores `first`, then seven pairs drawn with sampleFloat2, in order.
void drawSamplePairs(math::Vec2f dest[8], const math::Vec2f& first, RandomManager& random);
// Appends (pdf, weight, specularity) for the record when pdf reaches 1e-6 and
// every value is finite.
void addContribution(EvaluationList& list, ShadingRecord& record, double pdf, const Lanes8& weight, float specularity);
// Smoothness a scattering event in the layer medium leaves on a path:
// min(g^4, 0.995) for g >= 0, else 0.
float layerPhaseSpecularity(float g);
// The layer medium's phase density for cosine c between the scattered
// direction and the axis.
float layerPhaseDensity(float c, float g);

class MaterialStd : public Material, public LayerFields {
public:
    // The medium-opacity modes of layer_inputs.h under short names.
    enum MediumOpacity : u32 {
        Inherit = kMediumOpacityInherit,
        Ignore = kMediumOpacityIgnore,
        Other = kMediumOpacityOther,
        Opaque = kMediumOpacityOpaque,
    };

    // A shading record with room for either configuration's part.
    struct Record : ShadingRecord {
        alignas(32) unsigned char room[sizeof(StdSampleState) > kStdInnerLobeRoom + sizeof(RwLobeContext)
                                           ? sizeof(StdSampleState)
                                           : kStdInnerLobeRoom + sizeof(RwLobeContext)];
    };

    // Base constructor, empty handles and lobes, then parse (its result is
    // kept in buildFailed).
    explicit MaterialStd(const tovra_sdk::Node& node);
    ~MaterialStd() override;

    // ---- construction (material_std.cpp) -----------------------------------------
    bool parse();
    bool parseSubstrate();
    void prepare() override;

    // ---- shading set-up and queries (material_std_setup.cpp) ---------------------
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    float opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                  const Lanes8* nearEta, const Lanes8* farEta, u8 lane) override;
    bool interiorMedium(Lanes8& outFarEta, Lanes8& outAbsorption, ShadingRecord& record) override;
    bool interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths) override;
    bool interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext* context, const WavelengthSet* wavelengths,
                     u8 lane) override;

    // ---- the layer walk (material_std_walk.cpp) ----------------------------------
    void setupSample(ShadingRecord& record, RandomManager* pathSample, double value) override;
    void prepareLayerWalk(ShadingRecord& record, RandomManager& random) const;
    // A scattering event in the layer medium for wo (record's frame); false
    // when it cannot be drawn.
    bool prepareLayerScattering(ShadingRecord& record, const math::Vec3f& wo, const math::Vec2f& u) const;

    // ---- sampling (material_std_sample.cpp) --------------------------------------
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override; // not supported: soft assertion
    void sampleLayered(BsdfSample& out, RandomManager& random, ShadingRecord& record) const;
    void sampleLayeredSubsurface(BsdfSample& out, RandomManager& random, ShadingRecord& record) const;
    void sampleSheet(BsdfSample& out, RandomManager& random, ShadingRecord& record) const;
    // Reflection at the coat, or entry into the layer (true) with the
    // transmittance X and probability factor Q of the way in.
    bool sampleLayerExit(BsdfSample& out, RandomManager& random, Lanes8& X, float& Q, float& specularity,
                         ShadingRecord& record) const;
    bool sampleMediumEvent(StdMediumEvent& event, RandomManager& random, const StdLayerMedium& medium,
                           const math::Vec3f& direction) const;

    // ---- evaluation and per-sample queries (material_std_evaluate.cpp) -----------
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;
    void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                   ShadingRecord& record) override; // not supported: soft assertion
    void evaluateLayerFront(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const;
    void evaluateLayered(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const;
    void evaluateSheetTransmission(EvaluationList& list, const math::Vec3f& wi, ShadingRecord& record) const;
    float evaluateInner(EvaluationEntry& entry, const math::Vec3f& a, const math::Vec3f& b, EvaluationList& list,
                        ShadingRecord& record) const;
    bool albedo(Lanes8& out, ShadingRecord& record) override;
    float clearFraction(EvaluateContext* context) override;
    void fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths) override;

    // ---- shared helpers ------------------------------------------------------------
    // L = min(thickness / dir.z, maximum path length), stored; the probability
    // that the path is not scattered along it.
    float layerPathProbability(float& pathLength, const StdLayerMedium& medium, const math::Vec3f& direction) const;
    bool hasLayer() const { return static_cast<bool>(layerNode); }
    // A path that skipped the coat meets no medium of its own when the medium
    // inherits the coat's opacity.
    bool mediumInherited(const StdSampleState& st) const { return st.coatSkipped && mediumOpacityMode == Inherit; }
    // The record's parts.
    static StdSampleState& sampleState(ShadingRecord& record);
    static LobeContext* plainLobe(ShadingRecord& record);

    // The members are the layer fields (layer_inputs.h).
};

// Reflectance of a sheet's coat for light leaving through its back at the
// given cosine (from the coat's outer index into its own, no extinction); 0
// when the coat is skipped.
void sheetExitFresnel(Lanes8& out, float cosine, const MaterialStd& material, const StdSampleState& state);

} // namespace ox::tovra
