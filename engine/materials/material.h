#pragma once
// Material: the base of every material kind. The render scene builds one per
// material node, re-parses it when the node changes and prepares it before
// rendering; while rendering it is shared, unlocked and read-only, and every
// per-hit operation writes only into the records it is handed.
//
// Per path vertex a solver calls beginShading, then setupSample (or
// setupSampleD), then any number of evaluations and one sampling call on the
// same ShadingRecord. The orvane solver uses the float family (sample,
// evaluate), the tile solvers the double family (sampleD, evaluateD, with
// reverse values). Spectral values are eight lanes (Lanes8) on the path's
// WavelengthSet.
//
// The virtual operations keep a fixed slot order; only append.

#include <ox/math.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/shading_frame.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"

namespace ox::tovra {

class EvaluateContext;
class RandomManager;
struct Hit;
struct Instance;
struct MediumRecord;
struct WavelengthSet;
class WavelengthSetTable;

// Bits of Material::flags.
enum MaterialFlag : u8 {
    kMaterialPrepared = 0x02,
    kMaterialTranslucent = 0x20, // light passes without refraction: opacity connected or below 1
    kMaterialClear = 0x40,       // a smooth, fully transmissive dielectric part
    kMaterialAutoBoolean = 0x80,
};

// Bits of Material::lobeSides.
enum LobeSide : u8 {
    kReflectSide = 0x01,  // lobes above the shading surface
    kTransmitSide = 0x02, // lobes below it
};

class Material {
public:
    // Keeps the node and, for nodes of type "material", reads the id colour
    // (r, g and b limited to at most 1). Kinds call parseNode from their own
    // parse.
    explicit Material(const tovra_sdk::Node& node);
    virtual ~Material();

    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Re-reads the base inputs (opacity, priority, bevel, normal input and UV
    // channel) from node; sets `dirty`. Nothing is read from nodes that are
    // not of type "material".
    void parseNode(const tovra_sdk::Node& node);

    // ---- virtual operations, in slot order ------------------------------

    // Finishes the material for rendering and sets the prepared flag (the
    // base does nothing).
    virtual void prepare();

    // Converts the kind's constant colours for every set of the render's
    // wavelength table (null: drops what an earlier call kept), so that hits
    // read the lanes instead of converting again. The solver calls it after
    // prepare and before any worker shades; prepare drops the lanes. True
    // when the kind kept lanes (they take memory, which the solver bounds).
    // The base keeps none.
    virtual bool prepareWavelengths(const WavelengthSetTable* table);

    // Starts shading a hit: far-side index, coverage, normal input and bend,
    // woLocal. False when the hit cannot be shaded from the side of wo
    // (woLocal is then left as it was). The record's frame, context,
    // instance, wavelengths, pathSmoothness, detailWeight and solver flag bits
    // are filled by the caller first. pathSample and tag are passed on to the
    // kinds that use them.
    virtual bool beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                              const math::Vec3f& geometricNormal, const Lanes8* etaNear, const Lanes8* etaAfter,
                              i32 tag, u8 skipBend);

    // The tile solvers' straight transmission through an opacity-cut
    // surface. Returns preferred (or fallback when preferred is null) with the
    // transmitted weight in outWeight and 0 in outDistance when light passes;
    // null when the surface blocks. mode >= 0 always blocks (weight 0).
    // extra is the kind's own: a kind whose straight transmittance is
    // spectral (the layered material) reads the path's WavelengthSet there,
    // so callers pass it.
    virtual const void* passThrough(Lanes8& outWeight, RandomManager* pathSample, double& outDistance,
                                    const Instance* instance, const math::Vec3f& direction, const Hit* hit,
                                    const ShadingFrame* frame, const math::Vec2f* uvChannels,
                                    const void* fallback, const void* preferred, const void* extra, float mode);

    // Far-side index and interior absorption of a refracting kind; false (the
    // base) when the kind does not refract. outAbsorption lane 0 = -1: none.
    virtual bool interiorMedium(Lanes8& outFarEta, Lanes8& outAbsorption, ShadingRecord& record);
    // Interior absorption coefficients; false when the kind has no interior.
    virtual bool interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths);
    virtual bool interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext* context,
                             const WavelengthSet* wavelengths, u8 lane);

    // Opacity in [0, 1] for a ray arriving at |cosine| to the normal;
    // outTint lane 0 = -1 means no tint. The base evaluates the opacity input
    // in the given context (scalar mode), or returns constantOpacity.
    virtual float opacity(Lanes8& outTint, float cosine, EvaluateContext* context, const WavelengthSet* wavelengths,
                          const Lanes8* nearEta, const Lanes8* farEta, u8 lane);

    virtual void setupSampleD(void* vertex, ShadingRecord& record, double value);
    virtual void setupSample(ShadingRecord& record, RandomManager* pathSample, double value);

    // One continuation; out.pdf = 0 when none (the base never samples).
    virtual void sample(BsdfSample& out, RandomManager& random, ShadingRecord& record);
    // One continuation of the double family, appended to out (count
    // incremented); nothing when none.
    virtual void sampleD(BsdfSampleD& out, ShadingRecord& record);
    // Appends the contributions for wi (world space) to list.
    virtual void evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                          const math::Vec3f& geometricNormal);
    virtual void evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                           ShadingRecord& record);

    // Unused by the solvers; zeros.
    virtual math::Vec4f spareA();
    virtual math::Vec4f spareB();

    // The hit's albedo lanes; false when the kind gives none.
    virtual bool albedo(Lanes8& out, ShadingRecord& record);
    virtual float clearFraction(EvaluateContext* context);
    virtual bool isVolumetric() const;
    // Fills the medium record a path pushes when it enters the material.
    virtual void fillMediumRecord(MediumRecord* out, EvaluateContext* context, const WavelengthSet* wavelengths);
    // Starts loading what beginShading (or an emitter's evaluation) reads
    // first for a path on `set`, so that a stage can ask for a whole batch
    // before shading any of it. Nothing by default.
    virtual void prefetchLanes(const WavelengthSet& set) const;

    // ---- base services for the kinds -------------------------------------

    // Applies the normal input (when connected, UV source or not) and the
    // normal bend (when wo lies below the shading normal) to frame. Returns
    // true when it bent the normal.
    bool adjustShadingFrame(ShadingFrame& frame, EvaluateContext* context, const math::Vec3f& wo,
                            const math::Vec3f& geometricNormal, u8 skipBend) const;

    // wi in the record's frame (normalised, f32 frame widened to f64). False
    // when the side it lies on has no lobes, when it lies within 1e-6 of the
    // surface, or when wi lies on different sides of the geometric and the
    // shading surface.
    bool localDirectionD(math::Vec3d& out, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                         const ShadingRecord& record) const;

    bool prepared() const { return (flags & kMaterialPrepared) != 0; }
    bool translucent() const { return (flags & kMaterialTranslucent) != 0; }

    // ---- fields ----------------------------------------------------------
    tovra_sdk::Node node;
    tovra_sdk::Node uvNode;          // texture at the end of the normal input's uvCoord chain
    tovra_sdk::Input normalInput;    // "normal" when connected
    tovra_sdk::Input opacityInput;   // "opacity"
    i64 uvChannel = -1;              // 0..15, or -2 for a named UV resolved per mesh
    i32 index = -1;                  // position in the render scene's material table
    u8 bevelSamples = 0;
    float bevelRadius = 0.0f;        // scene units
    u8 bevelSelfOnly = 0;
    // 1 while shading this material reads nothing from the evaluation context
    // (kinds that can tell set it when prepared; a parse clears it): the
    // solver may then leave the context's shading point unset.
    u8 contextFree = 0;
    // 1 once prepared when the material is exactly a MaterialLambert: the
    // lane stages' quick test (unprepared, they ask the type).
    u8 laneKind = 0;
    math::Vec4f idColor{0.0f, 0.0f, 0.0f, 1.0f};
    i32 priority = 0;                // [-1000000, 1000000]
    float minSmoothness = -1.0f;     // -1: unset
    float maxSmoothness = -1.0f;
    i32 lobeCount = -1;
    u32 stateSize = ~u32(0);         // bytes of the kind's ShadingRecord
    u8 flags = 0;
    u8 lobeSides = 0;
    u8 buildFailed = 0;
    u8 dirty = 1;
    float constantOpacity = 1.0f;    // used when opacityInput is not connected
};

// The normal evaluated from a normal input, made usable: normalised when its
// squared length is at least the smallest normal f32, otherwise the signed
// unit axis of its largest-magnitude component (ties go to x, then y; + for
// a component >= 0).
math::Vec3f usableNormal(const math::Vec3f& n);

} // namespace ox::tovra
