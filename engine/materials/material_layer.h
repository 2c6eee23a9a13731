#pragma once
// MaterialLayer: the layered material of the legacy solvers, built from the
// layered node types ("conductor", "dielectric", "orenNayar", "subsurface",
// "sheet", "complexMaterial", "complexSheet") when the scene is not prepared
// for the orvane solver. It is a microfacet coat (with an optional absorbing
// and scattering medium under it) over an inner lobe, or a thin sheet of two
// interfaces, or, without a layer, a plain substrate carried by `substrate`.
//
// Built and re-parsed on the thread that updates the render scene; prepared
// before shading; read-only while rendering.

#include <ox/math.h>
#include <ox/types.h>
#include <tovra_sdk/handles.h>

#include "engine/bsdf/phase.h"
#include "engine/materials/layer_inputs.h"
#include "engine/materials/material.h"
#include "engine/materials/substrate.h"

namespace ox::tovra {

class RandomManager;

// One interface of the layer walk: the direction met (lobe frame), the
// microfacet normal drawn for it, the reflectance there, and the record of
// the reflection the walk made off it.
struct LayerInterfaceEvent {
    math::Vec3d direction;
    math::Vec3d normal;
    double cosine = 0.0;
    Lanes8 fresnel{};
    BsdfSampleEntryD reflection{};
    BsdfSampleEntryD refraction{};
    double reflectProbability = 0.0;
    bool reflects = false;
};

// The layered material's part of a shading record, placed right after the
// ShadingRecord base part. beginShading fills the per-hit values and the two
// lobe contexts; the walk (setupSampleD) records its decisions; sampling and
// evaluation only read them. A walk that cannot go on clears the record's
// wavelength set, after which the vertex yields nothing.
struct LayerShadingState {
    float surfaceOpacityValue = 1.0f;
    bool skipLayer = false;      // this sample passes the coat by
    bool innerOpaque = false;    // the inner lobe does not transmit
    bool mediumOn = false;       // the walk's medium switch
    bool scatteringOn = false;   // the walk's scattering switch (implies mediumOn)
    bool scatteredMade = false;  // the walk drew a usable scattering event on the way down
    bool secondSmoother = false; // the second interface is smoother than the first
    float firstSmoothness = 1.0f;  // interface smoothness of the first and second lobes
    float secondSmoothness = 1.0f; // (1 for an index-matched interface)
    float scatteringAnisotropy = 0.0f;
    float thickness = 1.0f;
    float maxPathLength = 10.555f;
    float meanAbsorption = 0.0f;
    float scatteringAlbedo = 0.0f;
    Lanes8 mediumAbsorption{};
    Lanes8 scatteringColor{};
    Lanes8 mediumTransmittance = Lanes8::splat(1.0f); // along wo, down through the medium
    Lanes8 scatterTransmittance = Lanes8::splat(1.0f); // down, scattered once into phase.phaseUpper
    float noScatterProbability = 1.0f;
    float scatterChoice = 0.0f;
    double scatterChoice2 = 0.0;
    math::Vec2f firstPairs[8];
    math::Vec2f secondPairs[8];
    math::Vec2f scatterPairs[8];
    // The coat and the inner lobe; for two interfaces, the interface the
    // path meets first (the base when the far side's index is known) and the
    // other one, met along the direction the first one refracted the path
    // into.
    LayerInterfaceEvent firstEvent;
    LayerInterfaceEvent secondEvent;
    // The scattering event on the way down: the phase function drawn about
    // wo (phaseUpper, expressed pointing up, continues toward the inner lobe;
    // -phaseLower turns back up), and the inner lobe's reflection of the path
    // that continued.
    PhaseSplitSample phase;
    LayerInterfaceEvent scatteredEvent;
    // For a diffuse inner lobe under a coat: per lane, the share of the
    // light leaving the inner lobe that comes back to it (reflected down by
    // the coat's underside, across the medium both ways) times the lobe's
    // reflectance; 0 when nothing returns.
    Lanes8 innerReturn{};
    alignas(32) MsaLobeContext coatLobe;
    alignas(32) unsigned char baseLobe[kSubstrateLobeRoom]; // the inner lobe's context
};

// The index record of one side of a surface: real index and extinction per
// lane.
struct LayerSideRecord {
    Lanes8 eta{};
    Lanes8 kappa{};
};

class MaterialLayer : public Material, public LayerFields {
public:
    // Base constructor, empty handles and lobes, `substrate` from the same
    // node, then parse (a failure is kept in buildFailed).
    explicit MaterialLayer(const tovra_sdk::Node& node);
    ~MaterialLayer() override;

    // Re-reads the material from its node; true when it can be rendered.
    // False, with buildFailed set and an error logged, for an emitter or a
    // lambert node and for a node left with neither layer nor substrate;
    // false when the substrate reader refuses the node.
    bool parse();

    // The state size, the prepared flag and the layer medium's tables.
    void prepare() override;

    // A shading record with room for the layered state (or, without a
    // layer, for the substrate's lobe context).
    struct Record : ShadingRecord {
        alignas(32) unsigned char room[sizeof(LayerShadingState) > kSubstrateLobeRoom ? sizeof(LayerShadingState)
                                                                                       : kSubstrateLobeRoom];
    };

    // ---- shading entry points (material_layer_shading.cpp) --------------------------
    bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                      const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter, i32 tag,
                      u8 skipBend) override;
    void setupSampleD(void* vertex, ShadingRecord& record, double value) override;
    // The float family belongs to the orvane solver's materials: with a layer
    // no sample and no contribution.
    void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record) override;
    void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                  const math::Vec3f& geometricNormal) override;
    void sampleD(BsdfSampleD& out, ShadingRecord& record) override;
    void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                   ShadingRecord& record) override;
    bool albedo(Lanes8& out, ShadingRecord& record) override;
    // The inside of the glass under the layer (or of the plain substrate):
    // its index, for a path that meets the surface again from within.
    // Nothing where the stack gives back onto the world (a sheet on its own,
    // a coat over a dielectric with a depth), nor for an opaque or diffuse
    // inner lobe.
    void fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths) override;

    // ---- the coat over a substrate (material_layer_substrate.cpp) -------------------
    // The walk: a coat normal and its reflectance, the inner lobe's
    // reflection, the medium's transmittance along wo and the coat's choice.
    void walkSubstrate(BsdfSampleD& sample, LayerShadingState& state, ShadingRecord& record) const;
    void sampleSubstrate(BsdfSampleD& out, LayerShadingState& state, ShadingRecord& record) const;
    void evaluateSubstrate(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                           ShadingRecord& record) const;

    // ---- the coat over the random-walk subsurface (material_layer_subsurface.cpp) -----
    // From the front: the coat's normal, reflectance and choice; from inside
    // (no far side unknown): the walk's exit through the surface.
    void walkSubsurface(BsdfSampleD& sample, LayerShadingState& state, ShadingRecord& record) const;
    // From the front: a coat reflection or the entry into the walk; from
    // inside: the exit the walk drew.
    void sampleSubsurface(BsdfSampleD& out, LayerShadingState& state, ShadingRecord& record) const;
    // The coat's glossy reflection (front), or the walk's exit (inside).
    void evaluateSubsurface(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                            ShadingRecord& record) const;
    // Off the coat at the walk's normal, chosen with probability P1: the
    // entry, or false when none.
    bool sampleCoatReflection(BsdfSampleEntryD& out, const LayerShadingState& state, const math::Vec3d& wo) const;

    // ---- two interfaces: a sheet, or a coat over a dielectric with a depth -----------
    // (material_layer_sheet.cpp) The first interface (the coat, or the base
    // when the far side's index is known) reflects or refracts the path into
    // the layer at a microfacet normal, the medium attenuates or scatters it,
    // the second interface reflects it back up (out through the first one)
    // or refracts it through the stack. A sheet's interfaces are
    // index-matched (its scalar index only prices their reflectance), so its
    // path goes on straight; a coat over a dielectric bends at both.
    void walkPlain(BsdfSampleD& sample, LayerShadingState& state, ShadingRecord& record) const;
    void walkDepth(BsdfSampleD& sample, LayerShadingState& state, ShadingRecord& record) const;
    // The scattered branch of the walk: one phase event about d (the path's
    // direction in the layer, reversed), and the second interface met by the
    // path that goes on. False when the phase function leaves no direction
    // towards the second interface.
    bool scatterPlain(LayerShadingState& state, ShadingRecord& record, const math::Vec3d& d, double u,
                      const math::Vec2d& pair) const;
    bool scatterDepth(LayerShadingState& state, ShadingRecord& record, const math::Vec3d& d, double u,
                      const math::Vec2d& pair) const;
    void samplePlain(BsdfSampleD& out, LayerShadingState& state, ShadingRecord& record) const;
    void sampleDepth(BsdfSampleD& out, LayerShadingState& state, ShadingRecord& record) const;
    void evaluatePlainReflection(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                                 ShadingRecord& record) const;
    void evaluatePlainTransmission(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                                   ShadingRecord& record) const;
    void evaluateDepthReflection(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                                 ShadingRecord& record) const;
    void evaluateDepthTransmission(EvaluationListD& list, const math::Vec3d& wi, LayerShadingState& state,
                                   ShadingRecord& record) const;

    // ---- straight rays (material_layer_pass.cpp) ---------------------------------------
    // The pass-through slot: without a layer the Material base answers; with
    // one, passThroughLayer with fallback as the near side record a and
    // preferred as the far one b (both LayerSideRecord), mode as the opacity
    // override, and `extra` as the path's WavelengthSet. Without a
    // wavelength set or a shading frame the layer cannot be crossed: the ray
    // stops (weight 0, null).
    const void* passThrough(Lanes8& outWeight, RandomManager* pathSample, double& outDistance,
                            const Instance* instance, const math::Vec3f& direction, const Hit* hit,
                            const ShadingFrame* frame, const math::Vec2f* uvChannels, const void* fallback,
                            const void* preferred, const void* extra, float mode) override;
    // The straight-through transmittance of a layer whose inner lobe is
    // `base`, for shadow and transparency rays. direction: world space,
    // pointing back along the ray (its cosine in the shading frame is used);
    // a: the near side, b: the far side or null; opacityOverride: used
    // instead of the opacity input when 0 or more. Returns the side the ray
    // continues in (b when given, else a) with the transmittance in out and 0
    // in distance, or null when the surface stops the ray. Callers use the
    // Material pass-through slot for a material without a layer (null here).
    const LayerSideRecord* passThroughLayer(Lanes8& out, const WavelengthSet* wavelengths, double& distance,
                                            EvaluateContext* context, const math::Vec3f& direction,
                                            const ShadingFrame& frame, const LayerSideRecord& a,
                                            const LayerSideRecord* b, float opacityOverride) const;
    // The layer's straight transmittance at a cosine from its medium values
    // (in state) and the two lobes in the order the ray meets them; false
    // when no straight transmittance exists.
    bool sheetTransmittance(Lanes8& out, const WavelengthSet* wavelengths, const LayerShadingState& state,
                            const MsaLobeContext& first, const MsaLobeContext& second, float cosine) const;

    // ---- shared helpers ---------------------------------------------------------------
    // The inner lobe's reflection of a path arriving along `arriving` (lobe
    // frame, pointing up), drawn with the state's second pairs (a
    // microfacet base) or `pair` (Oren-Nayar); false when none.
    bool reflectOffInner(LayerInterfaceEvent& event, const math::Vec3d& arriving, LayerShadingState& state,
                         const math::Vec2d& pair) const;
    // The light that the coat reflects back down on its way out is not
    // lost: it meets the inner lobe again, which sends its share back up.
    // The factor 1 / (1 - R) per lane sums those returns for a path off the
    // inner lobe from wo to wi (lobe frame, both pointing up), R being what
    // one round trip keeps: the coat's reflectance seen from below, the
    // medium's attenuation both ways and the inner lobe's reflectance.
    // Symmetric in wo and wi, so the stack stays reciprocal; 1 where the
    // coat is passed by or the medium scatters.
    Lanes8 innerReturnFactor(const LayerShadingState& state, const math::Vec3d& wo, const math::Vec3d& wi) const;
    // Whether the inner lobe reflects diffusely (Oren-Nayar, or a lobe
    // turned diffuse), so that the light coming back to it is spread over
    // the hemisphere whatever the directions of the path.
    bool innerDiffuse(const LayerShadingState& state) const;
    // L = min(thickness / direction.z, maxPathLength), reported; the
    // probability that the medium does not scatter along it.
    float noScatterProbability(float& pathLength, const LayerShadingState& state, const math::Vec3f& direction) const;
    // The configuration's walk, sampler and evaluator exist.
    bool configurationBuilt() const;

    bool hasLayer() const { return static_cast<bool>(layerNode); }
    // A stack of two interfaces: a coat over a dielectric with a depth, or a
    // sheet (no substrate).
    bool twoInterfaces() const { return subsurfaceBase == 0 && (depthBase != 0 || hasSubstrate == 0); }
    // The layered state of a record begun by this material.
    static LayerShadingState& layerState(ShadingRecord& record);

    // ---- members beyond the shared layer fields ------------------------------------
    u8 subsurfaceBase = 0;
    MaterialSubstrate substrate;
};

// Bytes of a record shaded with a layer over `inner`: the record's base part,
// the layered state up to the inner lobe's context, and that context.
u32 layerStateSize(const Bsdf& inner);

// Smoothness of an interface for the walk's bookkeeping: -1 for an
// index-matched interface, else 1 minus the larger roughness scaled down as
// the index ratio approaches 1.
float interfaceSmoothness(const MsaLobeContext& lobe);

// Smoothness of a path the medium scattered: near specular only for a
// strongly forward phase function (g^4, at most 0.995; 0 for g <= 0).
float layerScatterSmoothness(float g);

// The share of the light the coat lets through at a macroscopic cosine, 1 - F
// per lane in [0, 1] (all of it when the sample passes the coat by).
Lanes8 coatTransmission(const BsdfMSA& coat, const LayerShadingState& s, double cosine);

// The coat's reflectance for light leaving a diffuse lobe under it, spread
// over the hemisphere by cosine, with the medium's attenuation there and
// back: per lane, the share of that light the coat sends back down.
Lanes8 coatDiffuseReturn(const BsdfMSA& coat, const LayerShadingState& s);

// The medium's straight attenuation along a direction of cosine z: Beer-Lambert
// over min(thickness / z, maxPathLength) (none for a vanishing length).
Lanes8 layerMediumAlong(const LayerShadingState& s, double cosine);

// The first pair from sampleFloat2, then seven from randomFloat2.
void drawInterfacePairs(math::Vec2f pairs[8], RandomManager& random);
// The given first pair, then seven from randomFloat2.
void fillInterfacePairs(math::Vec2f pairs[8], const math::Vec2f& first, RandomManager& random);

} // namespace ox::tovra
